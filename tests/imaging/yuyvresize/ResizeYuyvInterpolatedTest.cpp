// ResizeYuyvImage with nearest, linear and cubic interpolation: identity,
// the mapping at the edges, bottom-up sources, reads kept inside the source
// image, agreement of the variants and a double-precision cubic reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/imaging/fixtures/ImagingFixtures.h"
#include "tests/imaging/yuyvresize/ResizeYuyvTestSupport.h"

namespace qn::imaging {
namespace {

using testing::CallVariant;
using testing::GuardedImage;
using testing::GuardSide;
using testing::RegionArgs;
using testing::ResizeArgs;
using testing::ResizeInto;
using testing::RunnableVariants;
using testing::SamePicture;
using testing::YuyvPicture;

// Supersampling is left out here: the one-row test enlarges by 1.5 and 3.0, while tests that add
// supersampling list it themselves and skip it when a factor is above 1.
const int32_t kInterpolatingKinds[] = {kInterpNearest, kInterpLinear, kInterpCubic};

// Labels one turn of the nested loops for SCOPED_TRACE, so a failed expectation tells which
// variant and kind produced it.
std::string Trace(int32_t variant, int32_t kind) {
    return "variant " + std::to_string(variant) + ", kind " + std::to_string(kind);
}

TEST(ImagingResizeYuyvInterpolated, FactorOneReproducesTheFrame) {
    const YuyvPicture src = testing::RandomPicture(720, 576, 11);
    for (const int32_t v : RunnableVariants()) {
        for (const int32_t kind : kInterpolatingKinds) {
            SCOPED_TRACE(Trace(v, kind));
            // RegionArgs takes x in pixel pairs but the width in pixels; y and the height are in
            // rows. At factor 1 both axes step by exactly one sample, so even cubic has to return
            // the source bytes unchanged.
            EXPECT_TRUE(SamePicture(ResizeInto(v, RegionArgs(src, 0, 0, 720, 576, 720, 576, 1.0, 1.0, kind)), src));
        }
    }
}

// A 4x2 source (the smallest that runs linear) placed against guard pages:
// the 8x4 upscale reads only its two rows and two pairs.
TEST(ImagingResizeYuyvInterpolated, FourByTwoUpscaleReadsOnlyItsRowsAndPairs) {
    // Four pixels make two pairs, so a row is 8 bytes and the whole picture 16.
    const YuyvPicture content = testing::RandomPicture(4, 2, 12);
    for (const GuardSide side : {GuardSide::End, GuardSide::Start}) {
        GuardedImage img(2, 8, side);
        // One copy fills both rows, which relies on the guarded rows lying 8 bytes apart without
        // padding.
        std::memcpy(img.row(0), content.bytes.data(), 16);
        for (const int32_t v : RunnableVariants()) {
            SCOPED_TRACE(v);
            ResizeArgs a = RegionArgs(content, 0, 0, 4, 2, 8, 4, 2.0, 2.0, kInterpLinear);
            // Just the origin is replaced. The step that RegionArgs took from the packed picture
            // still fits, because the guarded copy has the same 8-byte rows.
            a.src = img.TopDown();
            const YuyvPicture out = ResizeInto(v, a);
            // Corner mapping: the corners land on the source corners.
            EXPECT_EQ(out.Y(0, 0), content.Y(0, 0));
            // Horizontally the step is (4 - 1) / (8 - 1) = 3/7, so pixel 7 lands on 7 * 3/7 = 3;
            // vertically it is 1/3, so row 3 lands on row 1.
            EXPECT_EQ(out.Y(7, 3), content.Y(3, 1));
            EXPECT_EQ(out.U(0, 0), content.U(0, 0));
            // Chroma is mapped over pairs, not pixels: two pairs become four with step 1/3, and
            // pair 3 lands on pair 1.
            EXPECT_EQ(out.V(3, 3), content.V(1, 1));
            // The corners check the mapping; this comparison with an unguarded source covers the
            // samples between them.
            EXPECT_TRUE(
                SamePicture(out, ResizeInto(v, RegionArgs(content, 0, 0, 4, 2, 8, 4, 2.0, 2.0, kInterpLinear))));
        }
    }
}

TEST(ImagingResizeYuyvInterpolated, NearestHalvingTakesTheOddSamples) {
    const YuyvPicture src = testing::RandomPicture(64, 32, 13);
    for (const int32_t v : RunnableVariants()) {
        SCOPED_TRACE(v);
        // Nearest is expected to follow sample centres, not the corner mapping: (k + 0.5) / 0.5 =
        // 2k + 1. Pixel 0 therefore comes from source pixel 1, where the corner mapping would give
        // 0, and pixel 31 from 63.
        const YuyvPicture out = ResizeInto(v, RegionArgs(src, 0, 0, 64, 32, 32, 16, 0.5, 0.5, kInterpNearest));
        for (int32_t j = 0; j < 16; ++j) {
            for (int32_t k = 0; k < 32; ++k) ASSERT_EQ(out.Y(k, j), src.Y(2 * k + 1, 2 * j + 1)) << k << "," << j;
            // The same rule applied to pairs: 32 source pairs become 16, and each output pair
            // takes both U and V from one odd source pair.
            for (int32_t i = 0; i < 16; ++i) {
                ASSERT_EQ(out.U(i, j), src.U(2 * i + 1, 2 * j + 1)) << i << "," << j;
                ASSERT_EQ(out.V(i, j), src.V(2 * i + 1, 2 * j + 1)) << i << "," << j;
            }
        }
    }
}

TEST(ImagingResizeYuyvInterpolated, OneRowRegionFillsEveryDestinationRow) {
    const YuyvPicture src = testing::RandomPicture(32, 8, 14);
    for (const int32_t v : RunnableVariants()) {
        for (const int32_t kind : kInterpolatingKinds) {
            SCOPED_TRACE(Trace(v, kind));
            // With a region height of 1 the vertical step is (1 - 1) / (3 - 1) = 0, so all three
            // output rows map to source row 3. Cubic may load neighbouring rows, but at offset 0
            // they have zero weight. A row is 36 pixels, hence the 72 bytes compared.
            const YuyvPicture out = ResizeInto(v, RegionArgs(src, 2, 3, 24, 1, 36, 3, 1.5, 3.0, kind));
            EXPECT_EQ(std::memcmp(out.row(0), out.row(1), 72), 0);
            EXPECT_EQ(std::memcmp(out.row(0), out.row(2), 72), 0);
        }
    }
}

// The same picture stored bottom-up (origin at the last row in memory,
// negative step) gives the same result, for regions inside the image too.
TEST(ImagingResizeYuyvInterpolated, BottomUpSourceEqualsTopDown) {
    const YuyvPicture src = testing::SmoothPicture(40, 24, 15);
    GuardedImage flipped(24, 80, GuardSide::End);
    // Picture row 0 goes to memory row 23 and row 23 to memory row 0, so walking back from the
    // last row in memory meets the rows in picture order.
    for (int32_t r = 0; r < 24; ++r) std::memcpy(flipped.row(23 - r), src.row(r), 80);
    struct Region {
        int32_t x, y, w, h, dw, dh;
        double xf, yf;
    };
    // The columns are x in pairs, then y, width and height, destination size and factors. The
    // second region starts at pixel 8 and row 5, so a wrong sign or origin in the row arithmetic
    // shows up as different content.
    const Region regions[] = {
        {0, 0, 40, 24, 60, 40, 1.5, 1.6}, {4, 5, 24, 15, 16, 9, 0.6, 0.6}, {6, 10, 28, 14, 30, 20, 1.1, 1.4}};
    for (const int32_t v : RunnableVariants()) {
        for (const int32_t kind : {kInterpNearest, kInterpLinear, kInterpCubic, kInterpSupersample}) {
            for (const Region& g : regions) {
                // Supersampling is exercised here for reductions; of these three regions that
                // leaves the one with factors 0.6.
                if (kind == kInterpSupersample && (g.xf > 1 || g.yf > 1)) continue;
                SCOPED_TRACE(Trace(v, kind) + ", region y " + std::to_string(g.y));
                const ResizeArgs down = RegionArgs(src, g.x, g.y, g.w, g.h, g.dw, g.dh, g.xf, g.yf, kind);
                ResizeArgs up = down;
                // Origin and step have to change together: a negative step from the top-down
                // origin would walk out of the image. The region's y stays the same because it
                // counts from the picture's top row in both layouts.
                up.src = flipped.BottomUp();
                up.srcStep = -flipped.step();
                EXPECT_TRUE(SamePicture(ResizeInto(v, up), ResizeInto(v, down)));
            }
        }
    }
}

// Regions touching the right and bottom edges with x > 0, and forced sizes
// (a width raised to 2, a height raised to 1), read nothing outside the
// source image: its last row ends at a guard page (or its first row starts
// at one), and any read beyond faults.
struct EdgeCase {
    const char* what;
    // x counts pairs while srcWidth, w and dstWidth count pixels. In a 64-pixel image, x = 16 with
    // w = 32 covers pixels 32 to 63 and so touches the right edge.
    int32_t srcWidth, srcHeight, x, y, w, h, dstWidth, dstHeight;
    double xf, yf;
};

// The oversized region starts at pixel 40 and row 12, leaving 24 pixels and 4 rows of the 100 by
// 30 asked for. In the forced cases the scaled size truncates too low: 4 * 0.4 = 1.6 gives width
// 1, raised to 2, and 1 * 0.6 gives height 0, raised to 1. A width of 62 makes 31 pairs, so pair
// 30 is the last.
const EdgeCase kEdgeCases[] = {
    {"right-bottom quarter, up", 64, 16, 16, 8, 32, 8, 48, 10, 1.5, 1.25},
    {"right-bottom quarter, down", 64, 16, 16, 8, 32, 8, 16, 4, 0.5, 0.5},
    {"right-bottom quarter, odd factors", 64, 16, 16, 8, 32, 8, 26, 5, 0.77, 0.61},
    {"right-bottom quarter, identity", 64, 16, 16, 8, 32, 8, 32, 8, 1.0, 1.0},
    {"region wider than the rest of the row", 64, 16, 20, 12, 100, 30, 24, 4, 1.0, 1.0},
    {"forced sizes at the right-bottom corner", 64, 16, 30, 15, 4, 1, 8, 8, 0.4, 0.6},
    {"forced one-pair region at the corner", 62, 16, 30, 15, 2, 1, 8, 8, 0.75, 0.5},
    {"forced sizes at the top-left corner", 64, 16, 0, 0, 2, 1, 8, 8, 0.75, 0.5},
    {"whole image, up", 64, 16, 0, 0, 64, 16, 160, 40, 2.5, 2.5},
    {"last pair, up", 62, 16, 30, 0, 2, 16, 6, 16, 3.0, 1.0},
};

TEST(ImagingResizeYuyvInterpolated, EdgeRegionsReadNothingOutsideTheImage) {
    for (const EdgeCase& c : kEdgeCases) {
        const YuyvPicture content = testing::RandomPicture(c.srcWidth, c.srcHeight, 16);
        // Each side catches one direction: End stops reads past the last row, Start stops reads
        // before the first. The wide loads of a vector path can stray either way.
        for (const GuardSide side : {GuardSide::End, GuardSide::Start}) {
            GuardedImage img(c.srcHeight, 2 * c.srcWidth, side);
            std::memcpy(img.row(0), content.bytes.data(), content.bytes.size());
            for (const int32_t v : RunnableVariants()) {
                for (const int32_t kind : {kInterpNearest, kInterpLinear, kInterpCubic, kInterpSupersample}) {
                    if (kind == kInterpSupersample && (c.xf > 1 || c.yf > 1)) continue;
                    SCOPED_TRACE(std::string(c.what) + ", " + Trace(v, kind));
                    ResizeArgs a = RegionArgs(content, c.x, c.y, c.w, c.h, c.dstWidth, c.dstHeight, c.xf, c.yf, kind);
                    a.src = img.TopDown();
                    // The destination is guarded as well, by canary bytes around it, so a forced
                    // size that wrote too many samples is noticed. CallVariant is used directly
                    // because this test needs its own destination and the returned status.
                    testing::CanaryImage dst(c.dstHeight, 2 * c.dstWidth);
                    a.dst = dst.row(0);
                    a.dstStep = dst.step();
                    EXPECT_EQ(CallVariant(v, a), kStatusOk);
                    // The picture's content is not compared here. A stray read ends the test by
                    // faulting, and a stray write shows up in the canaries.
                    EXPECT_TRUE(dst.Intact());
                }
            }
        }
    }
}

// Nearest and linear are integer paths: the same bytes in every variant.
TEST(ImagingResizeYuyvInterpolated, NearestAndLinearIdenticalInAllVariants) {
    const YuyvPicture src = testing::RandomPicture(100, 40, 17);
    struct Case {
        int32_t x, y, w, h, dw, dh;
        double xf, yf;
    };
    // The factors mix strong and slight scaling in both directions, one axis left at 1.0, and a
    // 6x3 region enlarged about tenfold. Some scaled sizes do not fill the destination: 100 * 0.37
    // gives 37 pixels in a 38-pixel row.
    const Case cases[] = {{0, 0, 100, 40, 250, 100, 2.5, 2.5},  {0, 0, 100, 40, 38, 14, 0.37, 0.35},
                          {10, 4, 60, 30, 90, 45, 1.5, 1.5},    {20, 7, 60, 33, 46, 29, 0.77, 0.88},
                          {0, 0, 100, 40, 102, 41, 1.02, 1.03}, {14, 0, 72, 40, 14, 40, 0.2, 1.0},
                          {2, 1, 6, 3, 54, 30, 9.0, 10.0},      {0, 0, 100, 40, 196, 60, 1.96, 1.5}};
    for (const int32_t kind : {kInterpNearest, kInterpLinear}) {
        for (const Case& c : cases) {
            const ResizeArgs a = RegionArgs(src, c.x, c.y, c.w, c.h, c.dw, c.dh, c.xf, c.yf, kind);
            // Variant 0 sets the expected bytes. Integer arithmetic leaves no rounding freedom
            // between variants, so no tolerance is given.
            const YuyvPicture reference = ResizeInto(0, a);
            for (const int32_t v : RunnableVariants()) {
                SCOPED_TRACE(Trace(v, kind) + ", destination " + std::to_string(c.dw));
                EXPECT_TRUE(SamePicture(ResizeInto(v, a), reference));
            }
        }
    }
}

// ---------------------------------------------------------------- cubic reference

// The corner mapping of one axis with the window moved inwards at the
// image's edges; `start` is the region's first sample in the image.
struct Window {
    // The window covers second - 1 to second + 2. Near the region's left or top edge second - 1
    // can be -1, which is a real image sample when the region does not start at the image's edge.
    int32_t second;  // region-relative index of the window's second sample
    // Position measured from the second sample: about 0 to 1 normally, down to -1 in a window
    // moved off the image's start and up to 2 in one moved off its end.
    double t;
};

// Needs at least four samples in the image along this axis. For count 96, factor 1.5 and start 0
// the step is 95 / 143, about 0.664. k = 0 gives second 1 and t = -1, which is sample 0; k = 1
// gives second 1 and t about -0.336; k = 143 reaches sample 95 through second 93 and t = 2.
Window CubicWindow(int32_t k, int32_t count, double factor, int32_t start, int32_t imageCount) {
    const double scaled = count * factor;
    // The step uses the unrounded scaled size, so 96 * 0.6 = 57.6 gives 95 / 56.6. At a scaled
    // size of 1 or less the divisor would be zero or negative, so the step is 0 and everything
    // maps to the region's first sample.
    const double step = scaled > 1.0 ? (count - 1) / (scaled - 1.0) : 0.0;
    // The limit is the image's last sample expressed relative to the region, not the region's own
    // last sample, so a window may reach past the region but not past the image.
    const int32_t last = imageCount - start - 1;
    const double v = std::min(k * step, static_cast<double>(last));
    // The small addition lets a product that falls just short of a whole number, such as
    // 2.99999999, count as 3; otherwise the window could be chosen one sample too early.
    const int32_t c = static_cast<int32_t>(v + 1e-7);
    if (c >= last) return {last - 2, 2.0};
    // Only the image's edges move the window, not the region's. With start 20 in 40 rows, last is
    // 19: c = 0 keeps second 0 and reads image row 19 above the region, while c = 18 becomes
    // second 17 so that the window ends at 19.
    const int32_t second = start + c == 0 ? c + 1 : c == last - 1 ? c - 1 : c;
    return {second, v - second};
}

// Lagrange cubic through (-1, p0) .. (2, p3) at t, in double precision.
double Lagrange(const double p[4], double t) {
    // At a whole t from -1 to 2 three terms vanish and one sample is returned exactly, so moved
    // windows still reproduce edge samples. At t = 0.5 the weights are -1/16, 9/16, 9/16 and
    // -1/16, so 0, 255, 255, 0 overshoots to about 287.
    return -p[0] * t * (t - 1) * (t - 2) / 6 + p[1] * (t + 1) * (t - 1) * (t - 2) / 2 -
           p[2] * (t + 1) * t * (t - 2) / 2 + p[3] * (t + 1) * t * (t - 1) / 6;
}

// The cubic resize computed directly: each destination sample from the 4x4
// source samples of its windows.
YuyvPicture CubicReference(const YuyvPicture& src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t outPairs,
                           int32_t outRows, double xf, double yf) {
    YuyvPicture out(2 * outPairs, outRows);
    const auto sample = [&](int32_t row, int32_t byte) { return static_cast<double>(src.row(row)[byte]); };
    for (int32_t j = 0; j < outRows; ++j) {
        const Window wy = CubicWindow(j, h, yf, y, src.height);
        // byteOf turns a region-relative sample index into a byte offset in the row, which lets
        // luma, U and V share one routine. It interpolates across four rows first and then down
        // the four results.
        const auto value = [&](auto byteOf, Window wx) {
            double across[4];
            for (int32_t a = 0; a < 4; ++a) {
                double p[4];
                for (int32_t b = 0; b < 4; ++b) p[b] = sample(y + wy.second - 1 + a, byteOf(wx.second - 1 + b));
                across[a] = Lagrange(p, wx.t);
            }
            // Rounding comes before the clamp, and the clamp before the conversion: cubic
            // overshoot can leave 0 to 255, and converting such a double to uint8_t is undefined.
            const double r = std::floor(Lagrange(across, wy.t) + 0.5);
            return static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
        };
        for (int32_t k = 0; k < 2 * outPairs; ++k) {
            // Luma is indexed in pixels, so the region's start in pairs is doubled. Pixel p sits
            // at byte 2p.
            const Window wx = CubicWindow(k, w, xf, 2 * x, src.width);
            out.row(j)[2 * k] = value([&](int32_t px) { return 2 * (2 * x + px); }, wx);
        }
        for (int32_t i = 0; i < outPairs; ++i) {
            // Chroma has its own window over pairs, with half the count and the undoubled start.
            // Pair m holds U at byte 4m + 1 and V at 4m + 3, so x = 8 with m = 2 reads U at byte
            // 41.
            const Window wx = CubicWindow(i, w / 2, xf, x, src.width / 2);
            out.row(j)[4 * i + 1] = value([&](int32_t m) { return 4 * (x + m) + 1; }, wx);
            out.row(j)[4 * i + 3] = value([&](int32_t m) { return 4 * (x + m) + 3; }, wx);
        }
    }
    return out;
}

TEST(ImagingResizeYuyvInterpolated, CubicWithinOneOfADirectReferenceAndAcrossVariants) {
    const YuyvPicture src = testing::RandomPicture(96, 40, 18);
    struct Case {
        const char* what;
        int32_t x, y, w, h, dw, dh;
        double xf, yf;
    };
    const Case cases[] = {
        {"whole image, up", 0, 0, 96, 40, 144, 60, 1.5, 1.5},
        {"whole image, down to odd pairs", 0, 0, 96, 40, 58, 24, 0.6, 0.6},
        {"inside, using samples left of and above the region", 8, 6, 40, 20, 70, 35, 1.75, 1.75},
        {"right-bottom edge with x > 0", 24, 20, 48, 20, 62, 26, 1.3, 1.3},
        {"one pair upscaled", 20, 10, 2, 4, 14, 28, 7.0, 7.0},
        {"factor one", 0, 0, 96, 40, 96, 40, 1.0, 1.0},
        {"wide enough for several strips of groups", 0, 0, 96, 40, 602, 50, 6.28, 1.25},
    };
    for (const Case& c : cases) {
        const ResizeArgs a = RegionArgs(src, c.x, c.y, c.w, c.h, c.dw, c.dh, c.xf, c.yf, kInterpCubic);
        // Counts the pairs actually produced, which can be fewer than the destination holds: 96 *
        // 0.6 = 57.6 truncates to 57 pixels, or 28 pairs, in a 58-pixel row. The 1e-7 keeps a
        // product just below a whole number from losing a pixel.
        const int32_t outPairs = std::min(c.dw, static_cast<int32_t>(c.w * c.xf + 1e-7)) / 2;
        const int32_t outRows = std::min(c.dh, static_cast<int32_t>(c.h * c.yf + 1e-7));
        const YuyvPicture reference = CubicReference(src, c.x, c.y, c.w, c.h, outPairs, outRows, c.xf, c.yf);
        // Starts empty for each case and takes the first result from variant 2 or above, which the
        // later ones must then match byte for byte.
        YuyvPicture simd(0, 0);
        // Variant 4 with and without its AVX2 passes; the other variants have none.
        for (const bool wide : testing::WidePathSettings())
            for (const int32_t v : RunnableVariants()) {
                if (wide && v != 4) continue;
                // The scope has to outlive the resize call below, so it is declared in the loop
                // body and ends with each turn.
                testing::WidePathScope scope(wide);
                SCOPED_TRACE(std::string(c.what) + ", variant " + std::to_string(v) + (wide ? " with AVX2" : ""));
                const YuyvPicture full = ResizeInto(v, a);
                YuyvPicture out(2 * outPairs, outRows);
                // Only the produced area is compared with the reference, since the destination may
                // be larger.
                for (int32_t r = 0; r < outRows; ++r) std::memcpy(out.row(r), full.row(r), out.step());
                // Besides the largest difference, the number of differing bytes is limited to
                // about one in fifty plus one: for 144x60, 17280 bytes allow 346. A systematic
                // bias of one would pass the first check but not this.
                const testing::Difference d = testing::Compare(out, reference);
                EXPECT_LE(d.largest, 1);
                // Differences of one are rare: rounding at the half.
                EXPECT_LE(d.count * 50, static_cast<int64_t>(out.bytes.size()) + 50);
                // Variants 2 to 4 run the same SSE2 passes, variant 4's AVX2 passes the same steps.
                if (v >= 2) {
                    if (simd.bytes.empty())
                        simd = full;
                    else
                        EXPECT_TRUE(SamePicture(full, simd));
                }
            }
    }
    QN_NOTE_IF_NO_AVX2();
}

// ---------------------------------------------------------------- work memory

TEST(ImagingResizeYuyvInterpolated, AllocationFailureAtEachBlockGivesNoMemory) {
    const YuyvPicture src = testing::RandomPicture(64, 16, 19);
    for (const int32_t v : RunnableVariants()) {
        for (const int32_t kind : {kInterpNearest, kInterpLinear, kInterpCubic, kInterpSupersample}) {
            SCOPED_TRACE(Trace(v, kind));
            testing::CanaryImage dst(12, 2 * 40);
            // Both factors are below 1, so supersampling can run with the same arguments as the
            // other kinds.
            ResizeArgs a = RegionArgs(src, 2, 1, 54, 15, 40, 12, 0.7, 0.8, kind);
            a.dst = dst.row(0);
            a.dstStep = dst.step();
            // The three callbacks are the call under test, the refill of the destination with a
            // known byte, and the check that nothing was written. A resize that wrote rows before
            // its last allocation would fail here even if it returned the right status.
            EXPECT_TRUE(testing::ExpectCleanAllocationFailures([&] { return CallVariant(v, a); },
                                                               [&] { dst.FillRows(0x6B); },
                                                               [&]() -> ::testing::AssertionResult {
                                                                   if (!dst.Intact()) return dst.Intact();
                                                                   return dst.RowsHold(0, 80, 0x6B);
                                                               }));
        }
    }
}

}  // namespace
}  // namespace qn::imaging
