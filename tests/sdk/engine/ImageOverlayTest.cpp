// The overlay of BGRA graphics on YUYV, the mosaic and the safe-margin frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/engine/ImageProcess.h"
#include "tests/sdk/engine/ImageProcessFixture.h"

namespace {

using namespace qn::engine::testing;

// ------------------------------------------------------------------ overlay

// The overlay written plainly from its formulas.
void ReferenceOverlay(const Image& src, const QnRect& r, int32_t left, int32_t width, std::vector<uint8_t>& dst,
                      int32_t dstPitch, int32_t x, int32_t y) {
    // Only the vertical extent comes from r. The left edge and width arrive already lowered, so
    // the caller decides the rounding and this reference stays free of it.
    const int32_t height = r.bottom - r.top;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* s = src.row(r.top + row) + left * 4;
        uint8_t* d = dst.data() + static_cast<size_t>(y + row) * dstPitch + x * 2;
        for (int32_t g = 0; g < width / 8; ++g) {
            // Alpha is judged for eight pixels at once. A group with no alpha is skipped because
            // blending at weight 0 still changes a byte: (99 x 255) >> 8 is 98, not 99. A
            // transparent pixel in a group with some alpha does go through that blend.
            bool anyAlpha = false;
            for (int i = 0; i < 8; ++i) anyAlpha |= s[(g * 8 + i) * 4 + 3] != 0;
            if (!anyAlpha) continue;
            for (int i = 0; i < 8; ++i) {
                const uint8_t* px = s + (g * 8 + i) * 4;
                // Both pixels of a pair take their chroma from the even one. For i = 5 this points
                // at pixel 4, whose V then goes into the odd pixel's chroma byte, weighted by
                // pixel 5's own alpha.
                const uint8_t* even = s + (g * 8 + (i & ~1)) * 4;
                const int a = px[3];
                const int luma = LumaOf(px[0], px[1], px[2]);
                const int chroma = (i & 1) == 0 ? UOf(even[0], even[1], even[2]) : VOf(even[0], even[1], even[2]);
                uint8_t* dp = d + (g * 8 + i) * 2;
                dp[0] = Weigh(luma, dp[0], a);
                dp[1] = Weigh(chroma, dp[1], a);
            }
        }
    }
}

TEST(OverlayBgraOnYuyv, EqualsThePlainFormulaAndMovesOddValuesToEven) {
    // The last three numbers are what the arguments should become. In the third case left 9, width
    // 17 and x 9 turn into 8, 16 and 8, while top and y keep their odd values. The last case ends
    // exactly at the right edge of both images, 712 + 8 = 720.
    struct Case {
        int32_t left, top, width, height, x, y;
        int32_t evenLeft, evenWidth, evenX;
    } cases[] = {
        {0, 0, 8, 2, 0, 0, 0, 8, 0},     {8, 1, 16, 3, 16, 2, 8, 16, 16},     {9, 0, 17, 2, 9, 1, 8, 16, 8},
        {0, 0, 720, 3, 0, 0, 0, 720, 0}, {712, 2, 8, 1, 712, 4, 712, 8, 712},
    };
    const int32_t srcW = 720, srcH = 5, dstW = 720, dstH = 6;
    for (const Case& c : cases) {
        // The second round adds 32 bytes to both pitches, so code that derives a row's start from
        // the width instead of the pitch lands in the wrong place.
        for (const int32_t extra : {0, 32}) {
            SCOPED_TRACE(::testing::Message() << "left " << c.left << " width " << c.width << " pitch +" << extra);
            Image src(srcH, srcW * 4 + extra, 71);
            // Some fully transparent groups and some partly transparent pixels.
            for (int32_t r = 0; r < srcH; ++r)
                for (int32_t p = 0; p < srcW; ++p) {
                    uint8_t& a = src.row(r)[p * 4 + 3];
                    if ((p / 8) % 3 == 1) a = 0;
                    if (p % 5 == 0) a = 255;
                }
            const int32_t dstPitch = dstW * 2 + extra;
            const Image dst0(dstH, dstPitch, 72);
            std::vector<uint8_t> expected = dst0.bytes;
            const QnRect rect = Rect(c.left, c.top, c.width, c.height);
            ReferenceOverlay(src, rect, c.evenLeft, c.evenWidth, expected, dstPitch, c.evenX, c.y);
            // Both copies end at an inaccessible page, so an access past the last byte of either
            // image faults instead of passing unnoticed.
            GuardedCopy gsrc(src.bytes), gdst(dst0.bytes);
            ASSERT_EQ(CImageProcess::OverlayBgraOnYuyv(gsrc.data(), srcW, srcH, src.pitch, rect, gdst.data(), dstPitch,
                                                       dstW, dstH, c.x, c.y),
                      1u);
            // The whole buffer is compared, so a stray write outside the rectangle or into the row
            // padding fails too.
            EXPECT_EQ(gdst.bytes(), expected);
        }
    }
}

TEST(OverlayBgraOnYuyv, OpaqueWhiteOverBlackGivesLuma234AndTransparentGroupsLeaveTheDestination) {
    // One row of 16 pixels, just two groups: 64 source bytes at four a pixel and 32 destination
    // bytes at two a pixel.
    std::vector<uint8_t> src(16 * 4, 0), dst(32);
    for (int p = 0; p < 8; ++p) std::memset(&src[p * 4], 255, 4);  // first group opaque white, second transparent
    for (int i = 0; i < 32; i += 2) {
        dst[i] = 16;
        dst[i + 1] = 128;
    }
    // The value differs from the black around it and would drop to 98 if the group were blended at
    // weight 0, so it shows that the group is really skipped.
    dst[16] = 99;  // a destination byte under the transparent group
    ASSERT_EQ(CImageProcess::OverlayBgraOnYuyv(src.data(), 16, 1, 64, Rect(0, 0, 16, 1), dst.data(), 32, 16, 1, 0, 0),
              1u);
    // White gives luma ((220 x 255) >> 8) + 16 = 235. Even at alpha 255 the shift by 8 divides by
    // 256, so the result is one lower.
    EXPECT_EQ(dst[0], 234);  // (235 x 255) >> 8
    // The chroma of white is 128, the same as the destination's, yet the weighting brings it to
    // 127.
    EXPECT_EQ(dst[1], (128 * 255) >> 8);
    EXPECT_EQ(dst[16], 99);
    EXPECT_EQ(dst[17], 128);
}

TEST(OverlayBgraOnYuyv, RefusesUnalignedPlacesAndRectanglesThatDoNotFit) {
    std::vector<uint8_t> src(32 * 4 * 4), dst(32 * 2 * 4);
    // Each case breaks one condition and keeps the rest valid. Left 4, x 4 and width 12 are even,
    // so lowering to even leaves them alone and they fail for not being multiples of 8. The last
    // two overrun by sums: 24 + 16 is over 32 columns, and 3 + 2 is over 4 rows.
    struct Case {
        QnRect rect;
        int32_t x, y;
    } cases[] = {
        {Rect(4, 0, 8, 1), 0, 0},    // left 4
        {Rect(0, 0, 8, 1), 4, 0},    // destination x 4
        {Rect(0, 0, 12, 1), 0, 0},   // width 12
        {Rect(0, 0, 8, 5), 0, 0},    // higher than the source
        {Rect(24, 0, 16, 1), 0, 0},  // past the source's right edge
        {Rect(0, 0, 8, 2), 0, 3},    // past the destination's bottom
    };
    for (const Case& c : cases)
        EXPECT_EQ(CImageProcess::OverlayBgraOnYuyv(src.data(), 32, 4, 128, c.rect, dst.data(), 64, 32, 4, c.x, c.y), 0u)
            << c.rect.left << " " << c.x;
    // The rectangle and place are acceptable here, which leaves the null source as the only reason
    // to refuse.
    EXPECT_EQ(CImageProcess::OverlayBgraOnYuyv(nullptr, 32, 4, 128, Rect(0, 0, 8, 1), dst.data(), 64, 32, 4, 0, 0), 0u);
}

// ------------------------------------------------------------------ mosaic

uint16_t Word(const Image& img, int32_t x, int32_t y) {
    // The copy through memcpy reads two bytes without any alignment demand. On a little-endian
    // machine the low byte is the luma and the high byte the chroma, which the masks in
    // ReferenceMosaic rely on.
    uint16_t w;
    std::memcpy(&w, img.row(y) + 2 * x, 2);
    return w;
}

// The mosaic written from its rules.
void ReferenceMosaic(Image& img, const MosaicBlock& b) {
    int32_t left = static_cast<int32_t>(b.left) & ~1;
    // The right and bottom edges are inclusive, hence the + 1. Columns 5 to 60 become left 4 and
    // width 60 - 4 + 1 = 57, then 56, so the block holds whole pixel pairs.
    int32_t bw = static_cast<int32_t>(b.right) - left + 1;
    bw &= ~1;
    const int32_t bh = static_cast<int32_t>(b.bottom - b.top) + 1;
    int32_t cw = static_cast<int32_t>(b.cellWidth);
    int32_t ch = static_cast<int32_t>(b.cellHeight);
    // A cell width of 1 is left alone. Lowering it would give 0, and the column loop below would
    // never advance.
    if (cw >= 2 && (cw & 1)) --cw;
    cw = std::min(cw, bw);
    ch = std::min(ch, bh);
    // Samples come from this copy, so no cell can pick up pixels that an earlier cell has already
    // overwritten.
    const Image before = img;
    for (int32_t cy = 0; cy < bh; cy += ch)
        for (int32_t cx = 0; cx < bw; cx += cw) {
            // The sample sits at the middle of the cell, or of what is left of a cut-off one, and
            // its column offset is lowered to even. With width 56 and cells of 6, a full cell uses
            // offset 3, lowered to 2. The last cell starts at 54, where 54 + 3 passes the end, so
            // it uses (56 - 54) / 2 = 1, lowered to 0.
            int32_t hx = cw / 2;
            if (hx + cx >= bw) hx = (bw - cx) / 2;
            hx &= ~1;
            int32_t hy = ch / 2;
            if (hy + cy >= bh) hy = (bh - cy) / 2;
            const int32_t sx = left + cx + hx, sy = static_cast<int32_t>(b.top) + cy + hy;
            const uint16_t sample = Word(before, sx, sy);
            // The neighbour supplies the chroma for odd columns. It lies outside the block only
            // for a one-pixel cell in the last column, and there the sample stands in so that
            // nothing past the block is read.
            const uint16_t next = cx + hx + 1 < bw ? Word(before, sx + 1, sy) : sample;
            const uint16_t odd = static_cast<uint16_t>((next & 0xFF00) | (sample & 0xFF));
            for (int32_t y = cy; y < std::min(cy + ch, bh); ++y)
                for (int32_t x = cx; x < std::min(cx + cw, bw); ++x) {
                    // The first pixel of a cell takes the sample whole even in an odd column. This
                    // is what makes one-pixel cells reproduce the image, since an odd pixel then
                    // keeps its own V.
                    const uint16_t v = (x == cx && y == cy) || (x & 1) == 0 ? sample : odd;
                    std::memcpy(img.row(static_cast<int32_t>(b.top) + y) + 2 * (left + x), &v, 2);
                }
        }
}

TEST(ApplyMosaic, TwoByTwoCellsShowTheLowerLeftPixelsLumaAndItsPairsChroma) {
    Image img(4, 16, 81);
    const Image before = img;
    // The sample offsets are 2 / 2 = 1 in both directions. The column offset is lowered to 0 and
    // the row offset stays 1, which is why row 1 supplies the values.
    const MosaicBlock block{0, 1, 0, 3, 2, 2};  // rows 0-1, columns 0-3: two cells
    ASSERT_EQ(CImageProcess::ApplyMosaic(img.data(), 16, &block, 1), 1u);
    for (int32_t cell = 0; cell < 2; ++cell) {
        const uint8_t* pair = before.row(1) + cell * 4;  // the lower-left pixel and the one after it
        for (int32_t y = 0; y < 2; ++y) {
            const uint8_t* px = img.row(y) + cell * 4;
            EXPECT_EQ(px[0], pair[0]) << "even luma, cell " << cell << " row " << y;
            EXPECT_EQ(px[1], pair[1]) << "U";
            EXPECT_EQ(px[2], pair[0]) << "odd luma";
            EXPECT_EQ(px[3], pair[3]) << "V";
        }
    }
    EXPECT_EQ(std::memcmp(img.row(2), before.row(2), 32), 0) << "rows below the block stay";
    EXPECT_EQ(std::memcmp(img.row(0) + 8, before.row(0) + 8, 8), 0) << "columns right of it too";
}

TEST(ApplyMosaic, BlocksEqualTheRulesForEveryCellShape) {
    // The fields run top, bottom, left, right, cell width, cell height. The second block has 11
    // rows in cells of 2, so its last cell is one row high and samples that row.
    const MosaicBlock blocks[] = {
        {3, 40, 5, 60, 7, 5},      // odd left, odd cell width, partial last cells
        {10, 20, 100, 101, 2, 2},  // a block two pixels wide
        {0, 9, 0, 719, 720, 10},   // one cell over the whole width
        {30, 31, 200, 231, 4, 1}, {50, 57, 300, 307, 3, 8},
    };
    for (const MosaicBlock& b : blocks) {
        SCOPED_TRACE(::testing::Message()
                     << "block at " << b.left << "," << b.top << " cell " << b.cellWidth << "x" << b.cellHeight);
        Image img(64, 1440, 82);
        Image expected = img;
        ReferenceMosaic(expected, b);
        ASSERT_EQ(CImageProcess::ApplyMosaic(img.data(), 1440, &b, 1), 1u);
        EXPECT_EQ(img.bytes, expected.bytes);
    }
}

TEST(ApplyMosaic, OnePixelCellsAtTheFramesLastPixelReadNothingPastIt) {
    // The block ends at the last pixel of a frame whose end is a guard page.
    const int32_t width = 16, height = 4, pitch = width * 2;
    const Image img0(height, pitch, 83);
    GuardedCopy img(img0.bytes);
    // Rows 2 to 3 and columns 8 to 15, so the last cell is the final pixel of the buffer and has
    // no neighbour to read.
    const MosaicBlock block{2, 3, 8, 15, 1, 1};
    ASSERT_EQ(CImageProcess::ApplyMosaic(img.data(), pitch, &block, 1), 1u);
    EXPECT_EQ(img.bytes(), img0.bytes) << "one-pixel cells show each pixel itself";
}

TEST(ApplyMosaic, CountZeroSucceedsAndABadBlockFailsAfterTheEarlierOnes) {
    // A count of zero succeeds even with null pointers and a zero pitch. With a count of one, a
    // null image or a null block list fails.
    EXPECT_EQ(CImageProcess::ApplyMosaic(nullptr, 0, nullptr, 0), 1u);
    Image img(8, 64, 84);
    EXPECT_EQ(CImageProcess::ApplyMosaic(nullptr, 64, nullptr, 1), 0u);
    EXPECT_EQ(CImageProcess::ApplyMosaic(img.data(), 64, nullptr, 1), 0u);
    // The third block has a height of 3 - 4 + 1 = 0. It stands last so that the two valid blocks
    // are drawn before the failure is met, and the call returns 0 with their changes kept.
    const MosaicBlock blocks[] = {
        {0, 3, 0, 7, 4, 4},
        {0, 3, 9, 9, 2, 2},  // left 9 lowered to 8: width 2, then fine
        {4, 3, 0, 7, 2, 2},  // bottom above top: height below 1
    };
    Image expected = img;
    ReferenceMosaic(expected, blocks[0]);
    ReferenceMosaic(expected, blocks[1]);
    EXPECT_EQ(CImageProcess::ApplyMosaic(img.data(), 64, blocks, 3), 0u);
    EXPECT_EQ(img.bytes, expected.bytes) << "the blocks before the bad one stay done";
    const MosaicBlock noCell{0, 3, 0, 7, 0, 2};
    EXPECT_EQ(CImageProcess::ApplyMosaic(img.data(), 64, &noCell, 1), 0u) << "a cell of no width";
}

// ------------------------------------------------------------------ safe margins

TEST(DrawSafeMargins, PercentZeroThicknessOneDrawsATwoPixelBorder) {
    const int32_t w = 20, h = 10;
    std::vector<uint8_t> img(w * 2 * h, 0);
    // The pattern is four bytes, one YUYV pair, so it always covers two pixels side by side.
    const uint32_t pattern = 0x408A988A;
    ASSERT_EQ(CImageProcess::DrawSafeMargins(img.data(), w, h, pattern, 1, 0), 1u);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // A thickness argument of 1 is expected to give two columns and two rows on each side.
            const bool border = y < 2 || y >= h - 2 || x < 2 || x >= w - 2;
            uint32_t cell;
            std::memcpy(&cell, &img[(y * w + (x & ~1)) * 2], 4);
            EXPECT_EQ(cell, border ? pattern : 0u) << x << "," << y;
        }
}

TEST(DrawSafeMargins, SevenPercentOnAFullFrameAndTheSizeLimits) {
    const int32_t w = 720, h = 576;
    std::vector<uint8_t> img(w * 2 * h, 0);
    const uint32_t pattern = 0x11223344;
    ASSERT_EQ(CImageProcess::DrawSafeMargins(img.data(), w, h, pattern, 2, 7), 1u);
    // mx 50, my 40, inner 620 x 496, thickness 2.
    auto at = [&](int32_t x, int32_t y) {
        uint32_t cell;
        std::memcpy(&cell, &img[(y * w + (x & ~1)) * 2], 4);
        return cell;
    };
    // The percentages round down: 720 x 7 / 100 is 50 and 576 x 7 / 100 is 40. The frame therefore
    // spans columns 50 to 669 and rows 40 to 535, and everything outside it or inside its
    // two-pixel edge must stay 0. Columns go by two because a pattern covers a pair.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; x += 2) {
            const bool inFrame = y >= 40 && y < 536 && x >= 50 && x < 670;
            const bool edge = y < 42 || y >= 534 || x < 52 || x >= 668;
            ASSERT_EQ(at(x, y), inFrame && edge ? pattern : 0u) << x << "," << y;
        }
    // 720 x 576 was accepted above, so one more column or one more row is the first size refused,
    // even when the other dimension is small.
    EXPECT_EQ(CImageProcess::DrawSafeMargins(img.data(), 721, 10, pattern, 2, 7), 0u);
    EXPECT_EQ(CImageProcess::DrawSafeMargins(img.data(), 10, 577, pattern, 2, 7), 0u);
    EXPECT_EQ(CImageProcess::DrawSafeMargins(nullptr, 10, 10, pattern, 2, 7), 0u);
}

}  // namespace
