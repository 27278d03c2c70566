// The demos' control texts: time codes, versions and serials as shown, and
// numbers read back from edits as "%d" and "%f" read them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "demos/common/DemoText.h"

namespace {

using namespace qn::demo;

// Values are packed with the first field in the highest byte: 0xFF3B3B18 splits into FF, 3B, 3B,
// 18, shown as 255, 59, 59, 24 with no range check. Version parts are not padded, while hex is
// padded to eight lower-case digits.
TEST(DemoText, ShownForms) {
    EXPECT_EQ(FormatTimeCode(0x01020304u), "01:02:03:04");
    EXPECT_EQ(FormatTimeCode(0), "00:00:00:00");
    EXPECT_EQ(FormatTimeCode(0xFF3B3B18u), "255:59:59:24") << "each byte as it is, at least two digits";
    EXPECT_EQ(FormatVersion(0x020105u), "2.1.5");
    EXPECT_EQ(FormatVersion(0xAB0C0D0Eu), "12.13.14") << "the top byte is not shown";
    EXPECT_EQ(FormatHex8(0x1234u), "00001234");
    EXPECT_EQ(FormatHex8(0xABCDEF01u), "abcdef01");
}

// Reading stops at the first character that cannot continue the number, and no digits at all gives
// nullopt rather than 0. Values beyond 32 bits saturate: 99999999999 reads as 2147483647.
TEST(DemoText, DecimalAsPercentD) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"100", 100},
        {"  42", 42},
        {"+7", 7},
        {"-5", -5},
        {"12abc", 12},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {"--5", std::nullopt},
        {"99999999999", std::numeric_limits<int32_t>::max()},
        {"-99999999999", std::numeric_limits<int32_t>::min()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScanDecimal(c.text), c.value) << '"' << c.text << '"';
    }
}

// There is no nullopt here: text without a number reads as 0, the same as a real zero.
TEST(DemoText, FloatAsPercentF) {
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"1", 1.0f},     {"1.5", 1.5f}, {" 0.25x", 0.25f}, {"-2", -2.0f},
        {"+3e1", 30.0f}, {"abc", 0.0f}, {"", 0.0f},        {"1e400", 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScanFloat(c.text), c.value) << '"' << c.text << '"';
    }
    // 1e39 fits a double but exceeds the float maximum of about 3.4e38, giving infinity, whereas
    // 1e400 exceeds even a double and reads as 0.
    EXPECT_TRUE(std::isinf(ScanFloat("1e39"))) << "beyond a float";
}

// The patterns come from the part after each bar, which is why *.flv and not *.Flv appears; the
// description's own bracketed list is dropped, and *.* becomes *.
TEST(DemoText, FileFilterBecomesDialogFilters) {
    EXPECT_EQ(FileDialogFilters("Media Files (*.dat; *.mpg;*.Flv)|*.dat; *.mpg ;*.flv|All Files(*.*)|*.*||"),
              "Media Files (*.dat *.mpg *.flv);;All Files (*)");
    EXPECT_EQ(FileDialogFilters("Pictures|*.tga||"), "Pictures (*.tga)");
    EXPECT_EQ(FileDialogFilters(""), "");
    EXPECT_EQ(FileDialogFilters("Dangling description"), "") << "a description without patterns is no entry";
}

}  // namespace
