// ResizeYuyvImage with supersampling (area averaging): the exact values at
// factors 1, 0.5 and 2/3, reads kept inside the region, constant pictures
// staying constant, and an exact area integral as reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "tests/imaging/fixtures/ImagingFixtures.h"
#include "tests/imaging/yuyvresize/ResizeYuyvTestSupport.h"

namespace qn::imaging {
namespace {

using testing::GuardedImage;
using testing::GuardSide;
using testing::RegionArgs;
using testing::ResizeArgs;
using testing::ResizeInto;
using testing::RunnableVariants;
using testing::SamePicture;
using testing::YuyvPicture;

// Adding 0.5 before truncation rounds halves up: a sum of 10 at area 0.25 is 2.5 and gives 3. The
// area is the product of the factors, so the largest sum of four, 1020, comes to 255 and still
// fits the byte.
uint8_t Scaled(double sum, double area) { return static_cast<uint8_t>(sum * area + 0.5); }

TEST(ImagingResizeYuyvSupersample, FactorOneReproducesTheRegion) {
    const YuyvPicture src = testing::RandomPicture(64, 20, 21);
    for (const int32_t v : RunnableVariants()) {
        SCOPED_TRACE(v);
        const YuyvPicture out = ResizeInto(v, RegionArgs(src, 4, 3, 40, 12, 40, 12, 1.0, 1.0, kInterpSupersample));
        // x = 4 pairs is 16 bytes into the source row, and 40 pixels are 80 bytes. Output row 0
        // must be source row 3.
        for (int32_t r = 0; r < 12; ++r) EXPECT_EQ(std::memcmp(out.row(r), src.row(r + 3) + 16, 80), 0) << r;
    }
}

// Regions at the origin and inside the image, with pair counts that are and
// are not multiples of four.
TEST(ImagingResizeYuyvSupersample, HalvingAveragesTwoByTwoLumaAndTwoPairsOfChroma) {
    const YuyvPicture src = testing::RandomPicture(64, 20, 22);
    struct Case {
        int32_t x, y, w, h;  // x in pairs (even)
    };
    for (const Case c : {Case{0, 0, 48, 16}, Case{2, 1, 44, 13}, Case{4, 2, 12, 3}}) {
        // The halves are whole-number divisions, so 13 rows give 6 and the last source row is
        // unused. The widths 24, 22 and 6 make 12, 11 and 3 output pairs, which covers both a
        // multiple of four and the remainders.
        const int32_t outWidth = c.w / 2, outRows = c.h / 2;
        for (const int32_t v : RunnableVariants()) {
            SCOPED_TRACE("variant " + std::to_string(v) + ", region x " + std::to_string(c.x));
            const YuyvPicture out =
                ResizeInto(v, RegionArgs(src, c.x, c.y, c.w, c.h, outWidth, outRows, 0.5, 0.5, kInterpSupersample));
            // x is in pairs, so luma starts at twice that many pixels.
            const int32_t px = 2 * c.x;
            for (int32_t j = 0; j < outRows; ++j) {
                const int32_t r = c.y + 2 * j;
                for (int32_t k = 0; k < outWidth; ++k) {
                    const double sum = src.Y(px + 2 * k, r) + src.Y(px + 2 * k + 1, r) + src.Y(px + 2 * k, r + 1) +
                                       src.Y(px + 2 * k + 1, r + 1);
                    ASSERT_EQ(out.Y(k, j), Scaled(sum, 0.25)) << k << "," << j;
                }
                for (int32_t i = 0; i < outWidth / 2; ++i) {
                    // An output pair averages two neighbouring source pairs on two rows: for x = 2
                    // and i = 3 these are pairs 8 and 9. U and V share the sum through a pointer
                    // to the accessor.
                    const int32_t m = c.x + 2 * i;
                    const auto sum = [&](uint8_t (YuyvPicture::*ch)(int32_t, int32_t) const) {
                        return static_cast<double>((src.*ch)(m, r)) + (src.*ch)(m + 1, r) + (src.*ch)(m, r + 1) +
                               (src.*ch)(m + 1, r + 1);
                    };
                    ASSERT_EQ(out.U(i, j), Scaled(sum(&YuyvPicture::U), 0.25)) << i << "," << j;
                    ASSERT_EQ(out.V(i, j), Scaled(sum(&YuyvPicture::V), 0.25)) << i << "," << j;
                }
            }
        }
    }
}

// xs = 1.5: destination sample 2q = (s[3q] + 0.5 s[3q+1]) * 2/3, 2q+1 =
// (0.5 s[3q+1] + s[3q+2]) * 2/3, for luma over pixels and chroma over pairs.
double TwoThirds(const uint8_t* s, int32_t n) {
    // Three source samples feed two outputs and the middle one is split between them. The result
    // is still unscaled, with a total weight of 1.5, so callers multiply by 2/3: constant 255
    // gives 382.5 and then 255 again.
    const int32_t q = n / 2;
    return n % 2 == 0 ? s[3 * q] + 0.5 * s[3 * q + 1] : 0.5 * s[3 * q + 1] + s[3 * q + 2];
}

TEST(ImagingResizeYuyvSupersample, TwoThirdsHorizontally) {
    const YuyvPicture src = testing::RandomPicture(24, 6, 23);
    const double xf = 2.0 / 3.0;
    for (const int32_t v : RunnableVariants()) {
        SCOPED_TRACE(v);
        const YuyvPicture out = ResizeInto(v, RegionArgs(src, 0, 0, 24, 6, 16, 6, xf, 1.0, kInterpSupersample));
        for (int32_t r = 0; r < 6; ++r) {
            // The interleaved row is split into planes because TwoThirds needs neighbouring
            // samples next to each other. 24 pixels become 16 and 12 pairs become 8; the last
            // outputs read indexes 23 and 11, the ends of the arrays.
            uint8_t luma[24], u[12], w[12];
            for (int32_t x = 0; x < 24; ++x) luma[x] = src.Y(x, r);
            for (int32_t m = 0; m < 12; ++m) {
                u[m] = src.U(m, r);
                w[m] = src.V(m, r);
            }
            for (int32_t k = 0; k < 16; ++k) ASSERT_EQ(out.Y(k, r), Scaled(TwoThirds(luma, k), xf)) << k;
            for (int32_t i = 0; i < 8; ++i) {
                ASSERT_EQ(out.U(i, r), Scaled(TwoThirds(u, i), xf)) << i;
                ASSERT_EQ(out.V(i, r), Scaled(TwoThirds(w, i), xf)) << i;
            }
        }
    }
}

TEST(ImagingResizeYuyvSupersample, TwoThirdsVertically) {
    const YuyvPicture src = testing::RandomPicture(16, 12, 24);
    const double yf = 2.0 / 3.0;
    for (const int32_t v : RunnableVariants()) {
        SCOPED_TRACE(v);
        const YuyvPicture out = ResizeInto(v, RegionArgs(src, 0, 0, 16, 12, 16, 8, 1.0, yf, kInterpSupersample));
        // Vertical averaging stays within one byte column, so luma and chroma need no separate
        // treatment and all 32 bytes of a row go through the same check. Output row 7 reads up to
        // source row 11.
        for (int32_t j = 0; j < 8; ++j)
            for (int32_t i = 0; i < 32; ++i) {
                uint8_t column[12];
                for (int32_t r = 0; r < 12; ++r) column[r] = src.row(r)[i];
                ASSERT_EQ(out.row(j)[i], Scaled(TwoThirds(column, j), yf)) << j << "," << i;
            }
    }
}

// ---------------------------------------------------------------- area reference

// Length of [a, b) within [s, s + 1).
double Overlap(double a, double b, int64_t s) {
    // The outer maximum turns a negative length into 0 when the two do not meet. [1.5, 3.0)
    // overlaps sample 1 by 0.5, sample 2 by 1 and sample 3 by 0.
    return std::max(0.0, std::min(b, static_cast<double>(s + 1)) - std::max(a, static_cast<double>(s)));
}

// Every destination sample as the exact area integral over its footprint
// (clipped to the region), scaled by the area and rounded.
YuyvPicture AreaReference(const YuyvPicture& src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t outPairs,
                          int32_t outRows, double xf, double yf) {
    const double xs = 1.0 / xf, ys = 1.0 / yf;
    YuyvPicture out(2 * outPairs, outRows);
    for (int32_t j = 0; j < outRows; ++j) {
        // Row j covers a span of 1/yf source rows. At yf = 0.75, row 1 covers 1.333 to 2.667 and
        // takes two thirds each of source rows 1 and 2.
        const double top = j * ys, bottom = (j + 1) * ys;
        // count is the number of samples the region has on this axis, pixels for luma and pairs
        // for chroma. Both use the same xs, because pairs shrink by the same factor as pixels.
        const auto integral = [&](int32_t count, auto byteOf, int32_t n) {
            const double left = n * xs, right = (n + 1) * xs;
            double sum = 0;
            // Starts at the sample containing the footprint's near edge and stops at its far edge
            // or the region's end, so samples beyond the region are not averaged in, even where
            // the image has them.
            for (int64_t r = static_cast<int64_t>(top); r < std::min<double>(bottom, h); ++r)
                for (int64_t s = static_cast<int64_t>(left); s < std::min<double>(right, count); ++s)
                    sum += Overlap(top, bottom, r) * Overlap(left, right, s) *
                           src.row(y + static_cast<int32_t>(r))[byteOf(static_cast<int32_t>(s))];
            // The cap comes before the conversion, so a sum that rounding pushes above 255 cannot
            // overflow the byte.
            return static_cast<uint8_t>(std::min(255.0, sum * xf * yf + 0.5));
        };
        for (int32_t k = 0; k < 2 * outPairs; ++k)
            out.row(j)[2 * k] = integral(
                w, [&](int32_t p) { return 2 * (2 * x + p); }, k);
        // Chroma is integrated over w / 2 pairs, with U and V at bytes 1 and 3 of their four-byte
        // pair.
        for (int32_t i = 0; i < outPairs; ++i) {
            out.row(j)[4 * i + 1] = integral(
                w / 2, [&](int32_t m) { return 4 * (x + m) + 1; }, i);
            out.row(j)[4 * i + 3] = integral(
                w / 2, [&](int32_t m) { return 4 * (x + m) + 3; }, i);
        }
    }
    return out;
}

TEST(ImagingResizeYuyvSupersample, WithinOneOfTheAreaIntegralAndAcrossVariants) {
    const YuyvPicture src = testing::RandomPicture(120, 60, 25);
    struct Case {
        int32_t x, y, w, h;
        double xf, yf;
    };
    const Case cases[] = {{0, 0, 120, 60, 0.5, 0.75},
                          {0, 0, 120, 60, 0.4, 0.6},
                          {0, 0, 120, 60, 2.0 / 3, 0.3},
                          {6, 5, 96, 50, 0.37, 0.9},
                          {10, 7, 80, 40, 0.35, 0.35},
                          {0, 0, 120, 60, 0.25, 1.0},
                          {2, 0, 116, 60, 0.93, 0.81},
                          {0, 0, 120, 60, 1.0, 0.45},
                          // Just above 1/3: carried fractions at or below 0.0000001.
                          {0, 0, 120, 60, 1 / 2.9999999, 1 / 2.9999999}};
    for (const Case& c : cases) {
        // Halving after the truncation drops an odd pixel: 96 * 0.37 = 35.52 gives 35 pixels,
        // hence 17 pairs and a 34-pixel destination.
        const int32_t outPairs = static_cast<int32_t>(c.w * c.xf + 1e-7) / 2;
        const int32_t outRows = static_cast<int32_t>(c.h * c.yf + 1e-7);
        // The destination is exactly the produced size, so the whole output can be compared with
        // the reference.
        const ResizeArgs a = RegionArgs(src, c.x, c.y, c.w, c.h, 2 * outPairs, outRows, c.xf, c.yf, kInterpSupersample);
        const YuyvPicture reference = AreaReference(src, c.x, c.y, c.w, c.h, outPairs, outRows, c.xf, c.yf);
        // Holds the first result of a variant from 1 up, and the later ones must equal it. Variant
        // 0 is held to the reference with its tolerance of one, not to these bytes.
        YuyvPicture single(0, 0);
        for (const int32_t v : RunnableVariants()) {
            SCOPED_TRACE("factors " + std::to_string(c.xf) + " x " + std::to_string(c.yf) + ", variant " +
                         std::to_string(v));
            const YuyvPicture out = ResizeInto(v, a);
            const testing::Difference d = testing::Compare(out, reference);
            // Sums that land on a half round either way (factors like 0.75 make many).
            EXPECT_LE(d.largest, 1);
            // Variants 1 to 4 accumulate in the same single-precision steps.
            if (v >= 1) {
                if (single.bytes.empty())
                    single = out;
                else
                    EXPECT_TRUE(SamePicture(out, single));
            }
        }
    }
}

// A full 720-pixel row at factor 0.5: the accumulator spans 363 pairs, but
// only the region's 360 pairs are read (the last row ends at a guard page).
TEST(ImagingResizeYuyvSupersample, SpanBeyondTheRegionReadsOnlyItsPairs) {
    const YuyvPicture content = testing::SmoothPicture(720, 576, 26);
    GuardedImage img(576, 1440, GuardSide::End);
    std::memcpy(img.row(0), content.bytes.data(), content.bytes.size());
    // At factor 0.5 each footprint covers whole samples and the scale 0.25 is exact in binary, so
    // exact equality is required here instead of a difference of at most one.
    const YuyvPicture reference = AreaReference(content, 0, 0, 720, 576, 180, 288, 0.5, 0.5);
    for (const int32_t v : RunnableVariants()) {
        SCOPED_TRACE(v);
        ResizeArgs a = RegionArgs(content, 0, 0, 720, 576, 360, 288, 0.5, 0.5, kInterpSupersample);
        // The guarded copy has the same 1440-byte rows, so the step set by RegionArgs stays valid.
        a.src = img.TopDown();
        EXPECT_TRUE(SamePicture(ResizeInto(v, a), reference));
    }
}

// Just above a factor of 1/3 the carried fraction of a footprint comes out
// at or below 0.0000001: the shared unit must not count twice.
TEST(ImagingResizeYuyvSupersample, ConstantPictureStaysConstantJustAboveOneThird) {
    const double factors[] = {1.0 / 2.9999999, 1.0 / 2.99999995, 0.33333334, 1.0 / 3 + 1e-9, 0.5000000001, 0.25000001};
    // Two values because each can hide an error: a sum that is too large may be capped at 255 and
    // go unnoticed there, while at 77 it changes the byte.
    for (const uint8_t value : {uint8_t{255}, uint8_t{77}}) {
        YuyvPicture src(720, 96);
        // Luma and chroma get the same value, so one search over all bytes checks every channel.
        std::memset(src.bytes.data(), value, src.bytes.size());
        for (const double f : factors) {
            for (const int32_t v : RunnableVariants()) {
                SCOPED_TRACE("factor " + std::to_string(f) + ", value " + std::to_string(value) + ", variant " +
                             std::to_string(v));
                // The width is rounded down to an even number to keep whole pairs. 720 *
                // 0.33333334 is just over 240 and gives 240; the height 96 gives 32.
                const int32_t w = static_cast<int32_t>(720 * f + 1e-7) & ~1;
                const int32_t h = static_cast<int32_t>(96 * f + 1e-7);
                // Both axes together, then each alone with the other at 1.0, so a failure points
                // to the horizontal or the vertical accumulation.
                for (const auto& [xf, yf] : {std::pair{f, f}, std::pair{f, 1.0}, std::pair{1.0, f}}) {
                    const int32_t dw = xf == 1.0 ? 720 : w;
                    const int32_t dh = yf == 1.0 ? 96 : h;
                    const YuyvPicture out =
                        ResizeInto(v, RegionArgs(src, 0, 0, 720, 96, dw, dh, xf, yf, kInterpSupersample));
                    const auto wrong =
                        std::find_if(out.bytes.begin(), out.bytes.end(), [&](uint8_t b) { return b != value; });
                    // The message is evaluated only when the expectation fails, so the end
                    // iterator is not dereferenced when all bytes match.
                    EXPECT_TRUE(wrong == out.bytes.end())
                        << "byte " << (wrong - out.bytes.begin()) << " is " << int{*wrong};
                }
            }
        }
    }
}

}  // namespace
}  // namespace qn::imaging
