// Studio-range colour conversion of RGB pixels and ARGB pictures.
#include "sdk/base/ArgbToYuv.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qn::base::ArgbToYuv422;
using qn::base::RgbToYCbCr;

TEST(RgbToYCbCr, StudioRange) {
    struct Case {
        uint8_t r, g, b, y, cb, cr;
    };
    const Case cases[] = {
        {0, 0, 0, 16, 128, 128},  {255, 255, 255, 235, 128, 128}, {255, 0, 0, 82, 90, 240},
        {0, 255, 0, 145, 54, 34}, {0, 0, 255, 41, 240, 110},
    };
    for (const Case& c : cases) {
        uint8_t y = 0, cb = 0, cr = 0;
        RgbToYCbCr(c.r, c.g, c.b, &y, &cb, &cr);
        EXPECT_EQ(y, c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(cb, c.cb);
        EXPECT_EQ(cr, c.cr);
    }
}

TEST(ArgbToYuv422, PacksPairs) {
    const uint32_t black[2] = {0xFF000000u, 0x00000000u};
    uint32_t out = 0;
    ArgbToYuv422(black, &out, 2, 1);
    EXPECT_EQ(out, 0x80108010u);

    // Red then blue: Cb and Y of the first pixel, Cr and Y of the second.
    const uint32_t redBlue[2] = {0x00FF0000u, 0x000000FFu};
    ArgbToYuv422(redBlue, &out, 2, 1);
    EXPECT_EQ(out, (90u << 24) | (82u << 16) | (110u << 8) | 41u);
}

// An odd width must not read into the next row or past the picture: the last
// pair repeats the row's last pixel. Exactly-sized heap rows let the address
// checker see any over-read.
TEST(ArgbToYuv422, OddWidthRepeatsLastPixel) {
    const uint32_t width = 3, height = 2;
    std::vector<uint32_t> source = {0x00000000u, 0x00000000u, 0x00FFFFFFu,   // row 0: black, black, white
                                    0x00FF0000u, 0x00FF0000u, 0x00FF0000u};  // row 1: red
    std::vector<uint32_t> out(height * 2, 0);
    ArgbToYuv422(source.data(), out.data(), width, height);
    EXPECT_EQ(out[0], 0x80108010u);
    EXPECT_EQ(out[1], (128u << 24) | (235u << 16) | (128u << 8) | 235u);  // white, white
    EXPECT_EQ(out[3], (90u << 24) | (82u << 16) | (240u << 8) | 82u);     // red, red (not past the end)
}

}  // namespace
