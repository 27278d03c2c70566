// Picture adjustments on YUY2: what each setting does to luma and chroma, the
// ranges, and values that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/avfilters/core/PictureAdjustments.h"

namespace qn::av {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 4;

// A picture of one colour: luma y, chroma u and v.
std::vector<uint8_t> Picture(uint8_t y, uint8_t u, uint8_t v) {
    // YUY2 takes two bytes per pixel, so a picture is 16 x 4 x 2 = 128 bytes, with no padding
    // between rows.
    std::vector<uint8_t> p(kWidth * kHeight * 2);
    // Four bytes hold two neighbouring pixels in the order Y U Y V: each pixel has its own luma,
    // and the pair shares one u and one v.
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = y;
        p[i + 1] = u;
        p[i + 2] = y;
        p[i + 3] = v;
    }
    return p;
}

struct Yuv {
    int y, u, v;
};

// Runs the adjustments in place over a fresh one-colour picture, so calls don't build on each
// other's output. The components of `in` must lie within 0 to 255, as they are narrowed to bytes.
Yuv Adjusted(const PictureAdjustments& a, Yuv in) {
    auto p = Picture(static_cast<uint8_t>(in.y), static_cast<uint8_t>(in.u), static_cast<uint8_t>(in.v));
    a.Apply(p.data(), kWidth * 2, kWidth, kHeight);
    // Every pixel is treated alike: the last pair stands for all.
    const size_t last = p.size() - 4;
    EXPECT_EQ(p[0], p[last]);
    EXPECT_EQ(p[1], p[last + 1]);
    return {p[last], p[last + 1], p[last + 3]};
}

TEST(PictureAdjustmentsTest, EachSettingMovesLumaOrChroma) {
    // Chroma is measured from 128, so this colour has the offsets u +32 and v -28; the expected
    // values below follow from them.
    const Yuv grey{126, 160, 100};
    {
        PictureAdjustments a;
        const Yuv same = Adjusted(a, grey);
        EXPECT_EQ(same.y, 126);
        EXPECT_EQ(same.u, 160);
        EXPECT_EQ(same.v, 100);
    }
    {
        PictureAdjustments a;
        ASSERT_TRUE(a.SetBrightness(40.0f));
        const Yuv out = Adjusted(a, grey);
        EXPECT_EQ(out.y, 166);
        EXPECT_EQ(out.u, 160);
        // A setter replaces the earlier value and does not add to it: 126 - 255 is below zero and
        // ends at 0, not wrapped round.
        ASSERT_TRUE(a.SetBrightness(-255.0f));
        EXPECT_EQ(Adjusted(a, grey).y, 0);
    }
    {
        PictureAdjustments a;
        ASSERT_TRUE(a.SetContrast(2.0f));  // around black: 16 + 2 x (126 - 16)
        EXPECT_EQ(Adjusted(a, grey).y, 236);
        ASSERT_TRUE(a.SetContrast(0.0f));
        EXPECT_EQ(Adjusted(a, grey).y, 16);
    }
    {
        PictureAdjustments a;
        ASSERT_TRUE(a.SetSaturation(0.0f));
        const Yuv out = Adjusted(a, grey);
        EXPECT_EQ(out.y, 126);
        EXPECT_EQ(out.u, 128);
        EXPECT_EQ(out.v, 128);
        // Saturation scales the offsets from 128: 128 + 2 x 32 = 192 and 128 - 2 x 28 = 72.
        ASSERT_TRUE(a.SetSaturation(2.0f));
        EXPECT_EQ(Adjusted(a, grey).u, 192);
        EXPECT_EQ(Adjusted(a, grey).v, 72);
    }
    {
        // A quarter turn takes (u, v) - 128 = (32, -28) to (28, 32).
        PictureAdjustments a;
        ASSERT_TRUE(a.SetHue(90.0f));
        const Yuv out = Adjusted(a, grey);
        EXPECT_EQ(out.u, 156);
        EXPECT_EQ(out.v, 160);
    }
}

// A number out of range is accepted and stored as the nearest limit, with true returned. NaN has
// no nearest limit, so it returns false and the value set before stays.
TEST(PictureAdjustmentsTest, ValuesAreClampedToTheirRangesAndNumbersOnly) {
    PictureAdjustments a;
    EXPECT_TRUE(a.SetBrightness(1000.0f));
    EXPECT_TRUE(a.SetContrast(-3.0f));
    EXPECT_TRUE(a.SetHue(-400.0f));
    EXPECT_TRUE(a.SetSaturation(99.0f));
    AdjustmentValues v = a.Values();
    EXPECT_EQ(v.brightness, kMaxBrightness);
    EXPECT_EQ(v.contrast, kMinContrast);
    EXPECT_EQ(v.hue, kMinHue);
    EXPECT_EQ(v.saturation, kMaxSaturation);
    EXPECT_FALSE(a.SetBrightness(std::nanf("")));
    EXPECT_EQ(a.Values().brightness, kMaxBrightness);
}

}  // namespace
}  // namespace qn::av
