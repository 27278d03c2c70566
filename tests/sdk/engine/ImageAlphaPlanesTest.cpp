// Alpha, key and colour planes, the smoothing of keyed pixels and the
// anti-aliasing of alpha edges, on small hand-made pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/engine/ImageProcess.h"
#include "tests/sdk/engine/ImageProcessFixture.h"

namespace {

using namespace qn::engine::testing;
using qn::imaging::testing::AllocatorSpy;

// A 4x3 BGRA picture (pitch 20: four bytes of padding a row) whose pixel
// (x, y) is (blue 10x+y, green 50+x, red 100+y, alpha 40x+60y).
std::vector<uint8_t> SmallBgra() {
    // The padding value 0xEE lets a test notice a write past the fourth pixel of a row. The
    // largest alpha is 40 * 3 + 60 * 2 = 240, so no value wraps in its byte.
    std::vector<uint8_t> img(20 * 3, 0xEE);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &img[y * 20 + x * 4];
            p[0] = static_cast<uint8_t>(10 * x + y);
            p[1] = static_cast<uint8_t>(50 + x);
            p[2] = static_cast<uint8_t>(100 + y);
            p[3] = static_cast<uint8_t>(40 * x + 60 * y);
        }
    return img;
}

TEST(AlphaPlanes, ReadTheAlphaOfTheRectangleRowByRow) {
    const auto img = SmallBgra();
    const QnRect rect = Rect(1, 1, 3, 2);
    // The outputs start with high bits set, so a match shows that the whole word is written and
    // not just its low byte. The results are packed: three values for the first row of the
    // rectangle, then three for the second, without the picture's pitch.
    std::vector<uint16_t> p16(6, 0xABCD);
    std::vector<uint32_t> p32(6, 0xABCDEF);
    std::vector<uint8_t> luma(12, 0x77);
    ASSERT_EQ(CImageProcess::GetAlphaPlane16(img.data(), 4, 3, 20, rect, p16.data()), 1u);
    ASSERT_EQ(CImageProcess::GetAlphaPlane32(img.data(), 4, 3, 20, rect, p32.data()), 1u);
    ASSERT_EQ(CImageProcess::GetAlphaAsLuma(img.data(), 4, 3, 20, rect, luma.data()), 1u);
    // The rectangle covers columns 1 to 3 of rows 1 and 2, so the first value is 40 * 1 + 60 * 1 =
    // 100 and the last 40 * 3 + 60 * 2 = 240.
    const int alphas[6] = {100, 140, 180, 160, 200, 240};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p16[i], alphas[i]) << i;
        EXPECT_EQ(p32[i], static_cast<uint32_t>(alphas[i])) << i;
        // The scaling maps alpha 0 to 255 onto luma 16 to 235 and cuts off the fraction: alpha 100
        // gives 101.9 and so 101.
        EXPECT_EQ(luma[2 * i], static_cast<uint8_t>(16.0f + 0.859f * alphas[i])) << i;
        EXPECT_EQ(luma[2 * i + 1], 0x77) << "chroma bytes are left alone";
    }
    std::vector<uint8_t> opaque(4, 255);
    ASSERT_EQ(CImageProcess::GetAlphaAsLuma(opaque.data(), 1, 1, 4, Rect(0, 0, 1, 1), luma.data()), 1u);
    EXPECT_EQ(luma[0], 235);
}

TEST(AlphaPlanes, KeyPlaneRoundTripMarksTheWordsAndFillsSetOnlyTheirBytes) {
    auto img = SmallBgra();
    std::vector<uint16_t> plane(12, 0);
    // Unlike the packed planes above, the key plane has the size of the picture, and each alpha
    // lands at its pixel's own position. Pixel (2, 0) with alpha 80 becomes 0x8050 in word 2, and
    // words outside the rectangle keep their zero.
    ASSERT_EQ(CImageProcess::PutAlphaIntoKeyPlane(img.data(), 4, 3, 20, Rect(2, 0, 2, 3), plane.data()), 1u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(plane[y * 4 + x], x >= 2 ? (40 * x + 60 * y) | 0x8000 : 0) << x << "," << y;

    // Back into a picture whose rows are width x 4 bytes; the marker bit is dropped.
    std::vector<uint8_t> target(16 * 3, 0);
    // The pitch of 8 is that of the plane, four words of two bytes. The rectangle starts at row 1,
    // so the marked words of row 0 must not reach the target.
    ASSERT_EQ(CImageProcess::PutKeyPlaneIntoAlpha(plane.data(), 4, 3, 8, Rect(2, 1, 2, 2), target.data()), 1u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target[y * 16 + x * 4 + 3], x >= 2 && y >= 1 ? 40 * x + 60 * y : 0) << x << "," << y;

    // The two fills cross at pixel (3, 2), which must end with alpha 7 and colour 1, 2, 3. That
    // holds only if each fill leaves the bytes of the other alone.
    ASSERT_EQ(CImageProcess::FillAlpha(img.data(), 4, 3, 20, Rect(0, 2, 4, 1), 7), 1u);
    ASSERT_EQ(CImageProcess::FillBgr(img.data(), 4, 3, 20, Rect(3, 0, 1, 3), 1, 2, 3), 1u);
    const auto before = SmallBgra();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = &img[y * 20 + x * 4];
            const uint8_t* q = &before[y * 20 + x * 4];
            EXPECT_EQ(p[3], y == 2 ? 7 : q[3]);
            EXPECT_EQ(p[0], x == 3 ? 1 : q[0]);
            EXPECT_EQ(p[1], x == 3 ? 2 : q[1]);
            EXPECT_EQ(p[2], x == 3 ? 3 : q[2]);
        }
    // Byte 16 follows directly on pixel 3 of row 0, the last one FillBgr writes in that row.
    EXPECT_EQ(img[16], 0xEE) << "padding untouched";
}

TEST(AlphaPlanes, GreyPartialAlphaTurnsOnlyPixelsStrictlyBetweenTheBoundsGrey) {
    auto img = SmallBgra();
    ASSERT_EQ(CImageProcess::GreyPartialAlpha(img.data(), 4, 3, 20, Rect(0, 0, 4, 3), 200, 60, 0), 1u);
    const auto before = SmallBgra();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const int a = 40 * x + 60 * y;
            const uint8_t* p = &img[y * 20 + x * 4];
            const uint8_t* q = &before[y * 20 + x * 4];
            // Both bounds occur in the picture: pixel (0, 1) has alpha 60 and pixel (2, 2) has
            // alpha 200, and both keep their colour. A grey pixel takes its green value for blue
            // and red, so green itself never changes.
            const bool grey = a > 60 && a < 200;
            EXPECT_EQ(p[0], grey ? q[1] : q[0]) << x << "," << y;
            EXPECT_EQ(p[2], grey ? q[1] : q[2]) << x << "," << y;
            EXPECT_EQ(p[1], q[1]);
        }
}

TEST(AlphaPlanes, EveryOperationRefusesNullBuffersAndRectanglesThatDoNotFit) {
    auto img = SmallBgra();
    std::vector<uint16_t> p16(64);
    std::vector<uint32_t> p32(64);
    std::vector<uint8_t> p8(128);
    // The first two rectangles are larger than the 4x3 picture. The other two have a size that
    // would fit, but their offset carries them over the edge: 3 + 2 columns and 2 + 2 rows.
    const QnRect bad[] = {Rect(0, 0, 5, 1), Rect(0, 0, 1, 4), Rect(3, 0, 2, 1), Rect(0, 2, 1, 2)};
    for (const QnRect& r : bad) {
        EXPECT_EQ(CImageProcess::GetAlphaPlane16(img.data(), 4, 3, 20, r, p16.data()), 0u);
        EXPECT_EQ(CImageProcess::GetAlphaPlane32(img.data(), 4, 3, 20, r, p32.data()), 0u);
        EXPECT_EQ(CImageProcess::GetAlphaAsLuma(img.data(), 4, 3, 20, r, p8.data()), 0u);
        EXPECT_EQ(CImageProcess::GreyPartialAlpha(img.data(), 4, 3, 20, r, 255, 0, 0), 0u);
        EXPECT_EQ(CImageProcess::PutAlphaIntoKeyPlane(img.data(), 4, 3, 20, r, p16.data()), 0u);
        EXPECT_EQ(CImageProcess::PutKeyPlaneIntoAlpha(p16.data(), 4, 3, 8, r, img.data()), 0u);
        EXPECT_EQ(CImageProcess::FillAlpha(img.data(), 4, 3, 20, r, 1), 0u);
        EXPECT_EQ(CImageProcess::FillBgr(img.data(), 4, 3, 20, r, 1, 1, 1), 0u);
    }
    const QnRect ok = Rect(0, 0, 1, 1);
    EXPECT_EQ(CImageProcess::GetAlphaPlane16(img.data(), 4, 3, 20, ok, nullptr), 0u);
    EXPECT_EQ(CImageProcess::GetAlphaPlane32(nullptr, 4, 3, 20, ok, p32.data()), 0u);
    EXPECT_EQ(CImageProcess::GetAlphaAsLuma(img.data(), 4, 3, 20, ok, nullptr), 0u);
    EXPECT_EQ(CImageProcess::GreyPartialAlpha(nullptr, 4, 3, 20, ok, 255, 0, 0), 0u);
    EXPECT_EQ(CImageProcess::PutAlphaIntoKeyPlane(img.data(), 4, 3, 20, ok, nullptr), 0u);
    EXPECT_EQ(CImageProcess::PutKeyPlaneIntoAlpha(nullptr, 4, 3, 8, ok, img.data()), 0u);
    EXPECT_EQ(CImageProcess::FillAlpha(nullptr, 4, 3, 20, ok, 1), 0u);
    EXPECT_EQ(CImageProcess::FillBgr(nullptr, 4, 3, 20, ok, 1, 1, 1), 0u);
    // One comparison at the end covers all the calls that write into the picture, since a single
    // changed byte from a refused call would remain visible here.
    EXPECT_EQ(img, SmallBgra());
}

TEST(SmoothKeyedPixels, AveragesKeyedPixelsWithTheirNeighboursInScanOrder) {
    // A 6x3 YUYV picture: only pixels 2 and 3 of row 1 can be smoothed.
    const int32_t w = 6, h = 3;
    std::vector<uint8_t> img(w * 2 * h);
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint16_t> key(w * h, 0);
    // The key must lie strictly between the last two arguments, 10 and 100. The zero keys
    // elsewhere fall outside and leave their pixels alone.
    key[1 * w + 2] = 50;  // inside (10, 100)
    key[1 * w + 3] = 50;
    key[1 * w + 1] = 50;  // column 1 is not walked
    const auto before = img;
    ASSERT_EQ(CImageProcess::SmoothKeyedPixels(img.data(), key.data(), w, h, 0, 100, 10), 1u);
    // The expected values are taken from the untouched copy, because the call works in place. A
    // row is 12 bytes, six pixels of two.
    auto b = [&](int row, int byte) { return static_cast<int>(before[row * 12 + byte]); };
    // Luma neighbours are two bytes away, but the next sample of the same chroma is four bytes
    // away. This is why column 1 is left out: its chroma is byte 3, and four bytes back would be
    // in the row above.
    const int y2 = (b(1, 4) + b(1, 2) + b(1, 6) + b(0, 4) + b(2, 4)) / 5;
    const int u2 = (b(1, 5) + b(1, 1) + b(1, 9) + b(0, 5) + b(2, 5)) / 5;
    EXPECT_EQ(img[12 + 4], y2);
    EXPECT_EQ(img[12 + 5], u2);
    // Pixel 3 sees the smoothed luma of pixel 2; its V pairs with pixels 1 and 5.
    EXPECT_EQ(img[12 + 6], (b(1, 6) + y2 + b(1, 8) + b(0, 6) + b(2, 6)) / 5);
    EXPECT_EQ(img[12 + 7], (b(1, 7) + b(1, 3) + b(1, 11) + b(0, 7) + b(2, 7)) / 5);
    // These are pixels 0, 1, 4 and 5 of the middle row. Pixel 1 has a key within the bounds, so
    // its unchanged bytes show that the walk starts at column 2.
    for (int i : {0, 1, 2, 3, 8, 9, 10, 11}) EXPECT_EQ(img[12 + i], before[12 + i]) << i;
    EXPECT_EQ(CImageProcess::SmoothKeyedPixels(nullptr, key.data(), w, h, 0, 100, 10), 0u);
}

// The anti-aliasing written plainly from a copy of the picture.
std::vector<uint8_t> ReferenceAntiAlias(const std::vector<uint8_t>& in, int32_t w, int32_t h) {
    // All reads come from the input and all writes go to the copy, so no pixel sees an already
    // smoothed neighbour. The outermost rows and columns lack some of their eight neighbours and
    // stay as copied.
    std::vector<uint8_t> out = in;
    for (int32_t y = 1; y < h - 1; ++y)
        for (int32_t x = 1; x < w - 1; ++x) {
            const uint8_t* self = &in[(y * w + x) * 4];
            int sum[3] = {0, 0, 0}, n = 0, alphas = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const uint8_t* q = &in[((y + dy) * w + x + dx) * 4];
                    // A transparent neighbour adds neither colour nor alpha, which keeps its
                    // invisible colour out of the result.
                    if (q[3] == 0) continue;
                    ++n;
                    alphas += q[3];
                    for (int c = 0; c < 3; ++c) sum[c] += q[c];
                }
            uint8_t* o = &out[(y * w + x) * 4];
            if (self[3] != 0) {
                // The pixel's own colour stands in for each transparent neighbour, so there are
                // always nine parts. With three visible neighbours the pixel counts 5 + 1 times.
                // Colour therefore does not darken at an edge, while alpha drops because missing
                // neighbours count as zero there.
                for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((self[c] * (8 - n) + self[c] + sum[c]) / 9);
                o[3] = static_cast<uint8_t>((self[3] + alphas) / 9);
            } else if (n == 0 || alphas < 101) {
                // A transparent pixel needs an alpha sum of at least 101 around it to become
                // visible. Below that its colour is cleared too.
                o[0] = o[1] = o[2] = o[3] = 0;
            } else {
                // Only visible neighbours are averaged, and n is at least 1 here. The alpha is a
                // tenth of the sum, so even eight opaque neighbours give just 2,040 / 10 = 204.
                for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>(sum[c] / n);
                o[3] = static_cast<uint8_t>(alphas / 10);
            }
        }
    return out;
}

TEST(AntiAliasAlphaEdges, HandWorkedPixelsOfAnOpaqueSquareOnTransparency) {
    // 5x5: an opaque grey 2x2 square at (1,1)-(2,2) (colour 90, alpha 255), all
    // else transparent with colour 200 (which must not leak in).
    const int32_t w = 5, h = 5;
    std::vector<uint8_t> img(w * h * 4);
    for (int i = 0; i < w * h; ++i) {
        const int x = i % w, y = i / w;
        const bool in = x >= 1 && x <= 2 && y >= 1 && y <= 2;
        // The hidden colour differs from the visible one so that a leak would show: a plain
        // average over the nine pixels around (1,1) would give (4 * 90 + 5 * 200) / 9 = 151
        // instead of 90.
        img[i * 4 + 0] = img[i * 4 + 1] = img[i * 4 + 2] = in ? 90 : 200;
        img[i * 4 + 3] = in ? 255 : 0;
    }
    ASSERT_EQ(CImageProcess::AntiAliasAlphaEdges(img.data(), w, h), 1u);
    auto px = [&](int x, int y) { return &img[(y * w + x) * 4]; };
    // (1,1): three opaque neighbours, five transparent: colour (90*5 + 90 + 270) / 9 = 90,
    // alpha (255 + 765) / 9 = 113.
    EXPECT_EQ(px(1, 1)[0], 90);
    EXPECT_EQ(px(1, 1)[3], 113);
    // (3,1): transparent with two opaque neighbours (sum 510 >= 101): colour 90, alpha 51.
    EXPECT_EQ(px(3, 1)[0], 90);
    EXPECT_EQ(px(3, 1)[3], 51);
    // (3,3): one opaque neighbour, alpha sum 255: colour 90, alpha 25.
    EXPECT_EQ(px(3, 3)[1], 90);
    EXPECT_EQ(px(3, 3)[3], 25);
    // The border is not touched.
    EXPECT_EQ(px(0, 0)[0], 200);
    EXPECT_EQ(px(4, 4)[3], 0);
}

TEST(AntiAliasAlphaEdges, EqualsTheReferenceAndTransparentPixelsWithLittleAlphaAroundBecomeBlack) {
    const int32_t w = 13, h = 9;
    std::vector<uint8_t> img(w * h * 4);
    FillPattern(img.data(), img.size(), 101);
    // The alphas that remain are 128 or more, so one visible neighbour is already enough to pass
    // the threshold of 101. The low-alpha case needs the pixel built by hand below.
    for (size_t i = 3; i < img.size(); i += 4)
        if (img[i] < 128) img[i] = 0;  // half the pixels transparent
    img[(4 * w + 4) * 4 + 3] = 0;      // a transparent pixel whose neighbours carry little alpha
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) img[((4 + dy) * w + 4 + dx) * 4 + 3] = dx == 1 && dy == 0 ? 100 : 0;
    // The reference has to be computed first, as the call overwrites the picture.
    const auto expected = ReferenceAntiAlias(img, w, h);
    ASSERT_EQ(CImageProcess::AntiAliasAlphaEdges(img.data(), w, h), 1u);
    EXPECT_EQ(img, expected);
    const uint8_t* lonely = &img[(4 * w + 4) * 4];
    EXPECT_EQ(lonely[0] | lonely[1] | lonely[2] | lonely[3], 0);
}

TEST(AntiAliasAlphaEdges, FailsWithoutTouchingThePictureWhenARowBufferCannotBeHad) {
    const int32_t w = 8, h = 6;
    std::vector<uint8_t> img(w * h * 4);
    FillPattern(img.data(), img.size(), 102);
    const auto before = img;
    // Failing the second allocation also shows that the first buffer is released on the way out,
    // as nothing may be outstanding. The picture is reused for both rounds, which works only
    // because a failed call leaves it as it was.
    for (const int failing : {0, 1}) {
        AllocatorSpy spy;
        spy.FailOnly(failing);
        EXPECT_EQ(CImageProcess::AntiAliasAlphaEdges(img.data(), w, h), 0u) << "allocation " << failing;
        EXPECT_EQ(spy.outstanding(), 0);
        EXPECT_EQ(img, before);
    }
    EXPECT_EQ(CImageProcess::AntiAliasAlphaEdges(nullptr, w, h), 0u);
}

}  // namespace
