// The library's interface: its exported symbols, the card guard of every
// export, the version export and the base layer's own work.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/base/ArgbToYuv.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/api/SdkFakes.h"

// Tests the library at two levels. From outside, it lists the built library's dynamic symbols and
// calls the exported functions, with the names and guarded calls coming from included lists. From
// inside, the BaseLayer fixture puts an API object on a mock board and a mock engine, whose shared
// journal shows which operations were reached and in what order. Results set in the journal tell a
// value passed through from one the API object makes up itself.
QN_SIM_TEST_ENVIRONMENT("sdkapi", 1);

namespace {

const char* const kExportNames[] = {
#include "tests/sdk/api/ExportNames.inc"
};

struct GuardedExport {
    const char* name;
    uint32_t (*call)(unsigned char* poison, uint32_t card);
};

const GuardedExport kGuardedExports[] = {
#include "tests/sdk/api/ExportTable.inc"
};

// The dynamic symbols of a library that `nm -D` lists with the option
// (--defined-only: what it exports; --undefined-only: what it takes from others).
std::set<std::string> DynamicSymbols(const std::string& library, const char* which = "--defined-only") {
    std::set<std::string> names;
    const std::string command = std::string("nm -D ") + which + " '" + library + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // An empty set cannot pass for success: one caller compares it with 180 names, the other
    // asserts that it is not empty.
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // The name is the line's last field.
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        // Defined symbols are listed with an address before the type letter and undefined ones
        // without, so the last space finds the name in both forms.
        const size_t space = text.find_last_of(' ');
        if (space != std::string::npos && space + 1 < text.size()) names.insert(text.substr(space + 1));
    }
    ::pclose(pipe);
    return names;
}

TEST(SdkLibrary, ExportsExactlyTheKitsFunctions) {
    const std::set<std::string> expected(std::begin(kExportNames), std::end(kExportNames));
    // The set drops duplicates, so a name listed twice shows up here as a wrong count.
    ASSERT_EQ(expected.size(), 180u);
    EXPECT_EQ(DynamicSymbols(QN_SDK_LIBRARY), expected);
}

TEST(SdkLibrary, TakesNothingFromFFmpegWhichTheRecorderLoadsAtRunTime) {
    const std::set<std::string> imported = DynamicSymbols(QN_SDK_LIBRARY, "--undefined-only");
    // Without this, a failed listing would leave the loop nothing to check and the test would
    // pass.
    ASSERT_FALSE(imported.empty());
    for (const std::string& name : imported) {
        // rfind with position 0 can match only at the start, so this tests for a prefix: a name
        // with "av" further in is accepted.
        EXPECT_FALSE(name.rfind("av", 0) == 0 || name.rfind("sws_", 0) == 0 || name.rfind("swr_", 0) == 0) << name;
    }
}

TEST(SdkLibrary, SdkVersionNeedsNoCard) {
    uint32_t version = 0;
    EXPECT_EQ(Quarnel_GetSdkVersion(&version), 1u);
    EXPECT_EQ(version, 0x40000u);
}

TEST(SdkLibrary, CardCountComesFromTheBus) {
    // Starts at a value other than the expected one, so the export has to write it.
    uint32_t count = 99;
    EXPECT_EQ(Quarnel_GetTotalCardNumber(&count), 1u);
    EXPECT_EQ(count, 1u);
}

// An index of 16 or more, or a card that is not open: 0, and nothing written.
TEST(SdkLibrary, GuardRefusesBadIndexAndUnopenedCardWithoutWriting) {
    alignas(16) static unsigned char poison[8192];
    // 16 is the first index out of range and 0xFFFFFFFF the largest; 3 is in range, but no card is
    // open there.
    for (uint32_t card : {16u, 0xFFFFFFFFu, 3u}) {
        for (const GuardedExport& e : kGuardedExports) {
            // Refilled before every call, so that a write is blamed on the export that made it.
            std::memset(poison, 0xA5, sizeof poison);
            EXPECT_EQ(e.call(poison, card), 0u) << e.name << " card " << card;
            bool untouched = true;
            for (unsigned char b : poison) untouched = untouched && b == 0xA5;
            EXPECT_TRUE(untouched) << e.name << " wrote through its arguments for card " << card;
        }
    }
    EXPECT_EQ(Quarnel_OpenCard(1, 16), 0u);
    EXPECT_EQ(Quarnel_OpenCard(1, 0xFFFFFFFFu), 0u);
}

// ---------------------------------------------------------------- base layer's own work

class BaseLayer : public ::testing::Test {
protected:
    // The order of these members matters. The journal comes first because the mocks keep its
    // address and their destructors still write to it; members are destroyed in reverse, so it
    // goes last. The API object comes after the engine and board it is given.
    sdkfake::Journal journal;
    sdkfake::NiceBoard board{&journal, 0};
    sdkfake::NiceEngine engine{&journal, 0, &board, nullptr};
    CVq8800playSdkApi api{&engine, &board};
};

// The colour conversions are the base helper's (tested with it); the API
// object hands its arguments and results through unchanged.
TEST_F(BaseLayer, ColourConversionsAreTheBaseHelpers) {
    uint8_t y = 0, cb = 0, cr = 0;
    api.RgbToYCbCr(255, 0, 0, &y, &cb, &cr);
    EXPECT_EQ(y, 82u);
    EXPECT_EQ(cb, 90u);
    EXPECT_EQ(cr, 240u);

    // Six pixels form a picture 3 wide and 2 high, which covers an odd width. Both outputs start
    // zeroed, so words the conversion leaves alone compare equal too.
    const uint32_t source[6] = {0x00FF0000u, 0x000000FFu, 0x00FFFFFFu, 0u, 0u, 0u};
    uint32_t viaApi[4] = {}, direct[4] = {};
    api.ArgbToYuv422(source, viaApi, 3, 2);
    qn::base::ArgbToYuv422(source, direct, 3, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viaApi[i], direct[i]) << i;
}

TEST_F(BaseLayer, FixedResultsWhatEverTheTargetSays) {
    // With every mock answering 0, a result of 1 can only come from the API object itself.
    journal.SetDefaultResult(0);
    uint32_t value = 7;
    void* address = nullptr;
    uintptr_t base = 0;
    EXPECT_EQ(api.GetCardTypeNumber(&value), 1u);
    EXPECT_EQ(api.GetLocalMemoryBase(&base), 1u);
    EXPECT_EQ(api.CgGetBufferAddress(&address), 1u);
    EXPECT_EQ(api.SetVideoBlackLevel(0, 5), 1u);
    EXPECT_EQ(api.GetVideoBlackLevel(0, &value), 1u);
    // The journal writes an out value only after SetOut, so the 7 must survive both getters.
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(journal.Count("board.GetCardTypeNumber"), 1u);
    EXPECT_EQ(journal.Count("board.GetLocalMemoryBase"), 1u);
    EXPECT_EQ(journal.Count("engine.CgGetBufferAddress"), 1u);
}

TEST_F(BaseLayer, MemoryTestRestartsCaptureAfterAFailure) {
    journal.SetResult("board.MemoryTest", 0);
    EXPECT_EQ(api.MemoryTest(), 0u);
    std::vector<std::string> expected;
    // The expected order is four audio stops, four video stops, the memory test, four audio starts
    // and four video starts: 17 entries. Names() drops the arguments, so the four calls of a group
    // look alike here.
    for (const char* op : {"board.StopAudioCapture", "board.StopVideoCapture"}) {
        for (int i = 0; i < 4; ++i) expected.push_back(op);
    }
    expected.push_back("board.MemoryTest");
    for (const char* op : {"board.StartAudioCapture", "board.StartVideoCapture"}) {
        for (int i = 0; i < 4; ++i) expected.push_back(op);
    }
    EXPECT_EQ(journal.Names(), expected);
}

TEST_F(BaseLayer, PutRectangleGoesThroughSetRectangle) {
    const uint32_t pixels[4] = {};
    // 5 differs from the journal's default of 1, so getting it back proves that the result is the
    // one from CgSetRectangle.
    journal.SetResult("engine.CgSetRectangle", 5);
    EXPECT_EQ(api.CgPutRectangle(1, 2, 2, 2, pixels), 5u);
    EXPECT_EQ(journal.Count("engine.CgSetRectangle"), 1u);
}

}  // namespace
