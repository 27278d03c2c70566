// The caption: the picture steps on made-up glyph pictures (opaque pixels,
// the vertical smoothing, the placement and its cutting), and the caption
// drawn with the installed face (or QN_CAPTION_FONT).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "demos/common/OverlayPublish.h"
#include "demos/overlay/caption/CaptionPicture.h"
#include "demos/overlay/caption/CaptionText.h"

namespace qn::demo::overlay::caption::test {
namespace {

Picture Blank(uint32_t width, uint32_t height, uint32_t value = 0) {
    return Picture{width, height, std::vector<uint32_t>(std::size_t{width} * height, value)};
}

uint32_t At(const std::vector<uint32_t>& frame, uint32_t x, uint32_t y) {
    return frame[std::size_t{y} * kOverlayWidth + x];
}

TEST(CaptionPicture, ALitPixelBetweenTransparentRowsComesOutHalfOpaqueAndHalfBright) {
    Picture p = Blank(3, 3);
    p.pixels[1 * 3 + 1] = 0x00FFFFFFu;
    const std::vector<uint32_t> frame = CaptionFrame(p);
    // The picture (3 wide) starts at column (720 - 3) / 2 = 358.
    EXPECT_EQ(At(frame, 359, kCaptionTop + 1), 0x7F7F7F7Fu);
    EXPECT_EQ(At(frame, 359, kCaptionTop), 0u);
    EXPECT_EQ(At(frame, 359, kCaptionTop + 2), 0u);
}

TEST(CaptionPicture, EveryNonZeroPixelBecomesOpaqueAndZeroStaysTransparent) {
    const struct {
        uint32_t in, out;
    } cases[] = {{0u, 0u},
                 {1u, 0xFF000001u},
                 {0x00010000u, 0xFF010000u},
                 {0x01000000u, 0xFF000000u},
                 {0x00808080u, 0xFF808080u},
                 {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        Picture p = Blank(1, 1, c.in);
        MakeOpaque(p);
        EXPECT_EQ(p.pixels[0], c.out) << std::hex << c.in;
    }
}

TEST(CaptionPicture, SmoothingReadsTheUnchangedPictureAndLeavesTheFirstAndLastRows) {
    std::mt19937 random(7);
    Picture p = Blank(17, 9);
    for (uint32_t& v : p.pixels) v = random();
    const Picture before = p;
    SmoothVertically(p);
    const auto px = [](const Picture& q, uint32_t x, uint32_t y) { return q.pixels[y * q.width + x]; };
    for (uint32_t x = 0; x < p.width; ++x) {
        EXPECT_EQ(px(p, x, 0), px(before, x, 0));
        EXPECT_EQ(px(p, x, 8), px(before, x, 8));
        for (uint32_t y = 1; y < 8; ++y) {
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t a = (px(before, x, y - 1) >> shift) & 0xFF;
                const uint32_t b = (px(before, x, y) >> shift) & 0xFF;
                const uint32_t c = (px(before, x, y + 1) >> shift) & 0xFF;
                ASSERT_EQ((px(p, x, y) >> shift) & 0xFF, (a + 2 * b + c) / 4) << x << "," << y << " byte " << shift;
            }
        }
    }
}

// Where the picture lands: a table of widths, with the first and last column
// lit and the columns and rows lit in the frame.
TEST(CaptionPicture, PlacementCentresNarrowPicturesAndCutsWideOnesAtTheRight) {
    const struct {
        uint32_t width;
        uint32_t firstColumn, lastColumn;
    } cases[] = {{300, 210, 509}, {719, 0, 718}, {720, 0, 719}, {800, 0, 719}, {1, 359, 359}};
    for (const auto& c : cases) {
        Picture p = Blank(c.width, 122);
        for (uint32_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = i % c.width + 1;  // the column, from 1
        const std::vector<uint32_t> frame = PlaceInFrame(p);
        for (uint32_t y = 0; y < kOverlayHeight; ++y) {
            for (uint32_t x = 0; x < kOverlayWidth; ++x) {
                const bool inside = y >= 200 && y <= 321 && x >= c.firstColumn && x <= c.lastColumn;
                ASSERT_EQ(At(frame, x, y) != 0, inside) << "width " << c.width << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(At(frame, c.firstColumn, 200), 1u) << c.width;  // the picture's left edge first
    }
}

// Random sizes (up to 4,000 wide, taller than the frame too) and pixels: the
// frame stays 720 x 576 and nothing lands outside the caption's rows (the
// address checker sees any write beyond the frame).
TEST(CaptionPicture, RandomPicturesStayInsideTheFrame) {
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        Picture p = Blank(random() % 4001, random() % 500);
        for (uint32_t& v : p.pixels) v = random() & 0x00FFFFFFu;
        const std::vector<uint32_t> frame = CaptionFrame(p);
        ASSERT_EQ(frame.size(), kOverlayPixels);
        for (uint32_t y = 0; y < kOverlayHeight; ++y) {
            if (y >= kCaptionTop && y < kCaptionTop + p.height) continue;
            for (uint32_t x = 0; x < kOverlayWidth; ++x) ASSERT_EQ(At(frame, x, y), 0u) << x << "," << y;
        }
    }
}

TEST(CaptionText, TheCaptionIsNineCodePointsHeldAsUtf8) {
    const std::u32string text = CaptionCodePoints();
    ASSERT_EQ(text.size(), 9u);
    EXPECT_EQ(text[0], U'\u5B57');  // 字
    EXPECT_EQ(text[8], U'\u793A');  // 示
}

// The installed face (or QN_CAPTION_FONT): every one of the nine 30-column
// cells has ink, the tenth (columns 270-299) none.
TEST(CaptionText, TheRealFaceFillsNineCellsOfThirtyColumns) {
    const std::string font = CaptionFontFile();
    ASSERT_FALSE(font.empty()) << "no face found";
    const Picture p = DrawText(CaptionCodePoints(), font);
    ASSERT_EQ(p.width, 300u);
    ASSERT_EQ(p.height, 122u);
    for (uint32_t cell = 0; cell < 10; ++cell) {
        uint32_t lit = 0;
        for (uint32_t y = 0; y < p.height; ++y) {
            for (uint32_t x = cell * 30; x < cell * 30 + 30; ++x) {
                const uint32_t v = p.pixels[y * p.width + x];
                lit += v != 0 ? 1 : 0;
                if (v != 0) {
                    ASSERT_EQ(v & 0xFF, (v >> 8) & 0xFF);  // grey: (g, g, g), no alpha yet
                    ASSERT_EQ(v & 0xFF, (v >> 16) & 0xFF);
                    ASSERT_EQ(v >> 24, 0u);
                }
            }
        }
        if (cell < 9) {
            EXPECT_GT(lit, 20u) << "cell " << cell;
        } else {
            EXPECT_EQ(lit, 0u) << "the tenth cell";
        }
    }
}

TEST(CaptionText, QnCaptionFontOverridesTheSearch) {
    const std::string found = CaptionFontFile();
    ASSERT_FALSE(found.empty());
    ::setenv("QN_CAPTION_FONT", "/nowhere/face.ttf", 1);
    EXPECT_EQ(CaptionFontFile(), "/nowhere/face.ttf");
    // A file that does not open draws nothing.
    for (const uint32_t v : DrawText(CaptionCodePoints(), CaptionFontFile()).pixels) ASSERT_EQ(v, 0u);
    ::setenv("QN_CAPTION_FONT", found.c_str(), 1);
    EXPECT_EQ(CaptionFontFile(), found);
    const std::vector<uint32_t> frame = RenderCaptionFrame();
    EXPECT_GT(std::count_if(frame.begin(), frame.end(), [](uint32_t v) { return v != 0; }), 0);
    ::unsetenv("QN_CAPTION_FONT");
}

TEST(CaptionText, WithoutAFaceThePictureStaysBlackAndTheFrameTransparent) {
    const Picture p = DrawText(CaptionCodePoints(), "");
    EXPECT_EQ(p.width, 300u);
    const std::vector<uint32_t> frame = CaptionFrame(p);
    for (const uint32_t v : frame) ASSERT_EQ(v, 0u);
    // A file that is not a font draws nothing either.
    const Picture q = DrawText(CaptionCodePoints(), "/dev/null");
    for (const uint32_t v : q.pixels) ASSERT_EQ(v, 0u);
}

TEST(CaptionText, TheCaptionFrameLightsOnlyRows200To321AndColumns210To509) {
    const std::vector<uint32_t> frame = RenderCaptionFrame();
    uint32_t lit = 0;
    for (uint32_t y = 0; y < kOverlayHeight; ++y) {
        for (uint32_t x = 0; x < kOverlayWidth; ++x) {
            if (At(frame, x, y) == 0) continue;
            ++lit;
            ASSERT_TRUE(y >= 200 && y <= 321 && x >= 210 && x <= 509) << x << "," << y;
        }
    }
    EXPECT_GT(lit, 1000u);
}

}  // namespace
}  // namespace qn::demo::overlay::caption::test
