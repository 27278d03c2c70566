// ResizeBgraImage end to end in every variant: results against a
// double-precision bilinear reference, variants identical, alpha untouched,
// guard pages around sources and canaries around destinations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ResizeBgraDrivers.h"
#include "imaging/interp/KernelTable.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using testing::CanaryImage;
using testing::FillPattern;
using testing::GuardedImage;
using testing::GuardSide;

// A guarded BGRA image with its pixel size. Rows are packed, so the tests pass w * 4 as the source
// step, for example 2880 for 720 pixels. The fill seed grows by one per row, which gives
// neighbouring rows different seeds and lets a resize that picks the wrong row show up.
struct Source {
    Source(int32_t w, int32_t h, GuardSide side, uint32_t seed) : image(h, w * 4, side), width(w), height(h) {
        for (int32_t r = 0; r < h; ++r) FillPattern(image.row(r), static_cast<size_t>(w) * 4, seed + r);
    }
    GuardedImage image;
    int32_t width, height;
};

// Destination rows pre-filled with a pattern whose alpha bytes must survive.
struct Target {
    // The step is 12 bytes longer than a row, so a driver that assumes packed rows or writes past
    // the row width lands in the gap. Reset() needs image, width and height, which are all
    // initialised before the constructor body runs.
    Target(int32_t w, int32_t h) : image(h, w * 4, w * 4 + 12), width(w), height(h) { Reset(); }
    void Reset() {
        // The fill is a plain function of byte position and row, (x * 7 + r) modulo 256, so the
        // two checks below recompute it instead of keeping a copy. Changing the formula here means
        // changing it in both of them.
        for (int32_t r = 0; r < height; ++r) {
            for (int32_t x = 0; x < width * 4; ++x) image.row(r)[x] = static_cast<uint8_t>(x * 7 + r);
        }
    }
    ::testing::AssertionResult AlphaKept() const {
        // Alpha is byte 3 of a pixel, so the scan starts at 3 and steps by 4. In row 0 the first
        // alpha must still be 3 * 7 = 21.
        for (int32_t r = 0; r < height; ++r) {
            for (int32_t x = 3; x < width * 4; x += 4) {
                if (image.row(r)[x] != static_cast<uint8_t>(x * 7 + r)) {
                    return ::testing::AssertionFailure() << "alpha of pixel " << x / 4 << " row " << r;
                }
            }
        }
        // The memory around the rows is checked last, so a damaged alpha byte is reported with its
        // pixel before any wider damage.
        return image.Intact();
    }
    ::testing::AssertionResult Untouched() const {
        // Unlike AlphaKept() this covers the colour bytes too, for calls that must fail before
        // their first write.
        for (int32_t r = 0; r < height; ++r) {
            for (int32_t x = 0; x < width * 4; ++x) {
                if (image.row(r)[x] != static_cast<uint8_t>(x * 7 + r)) {
                    return ::testing::AssertionFailure() << "byte " << x << " of row " << r << " written";
                }
            }
        }
        return image.Intact();
    }
    // Joins the rows without their 12-byte gaps, so results can be compared whole. The alpha bytes
    // are included, and they compare equal between targets of one size because the same pattern
    // was put there.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> v;
        for (int32_t r = 0; r < height; ++r) v.insert(v.end(), image.row(r), image.row(r) + width * 4);
        return v;
    }
    CanaryImage image;
    int32_t width, height;
};

// Calls variant v directly through the table, independent of the variant selected for the process,
// so one test can run several variants and compare them. The caller must pass a v that the host
// can execute.
int32_t Entry(int32_t v, const uint8_t* src, int32_t sw, int32_t sh, int32_t sstep, int32_t rx, int32_t ry, int32_t rw,
              int32_t rh, uint8_t* dst, int32_t dstep, int32_t dw, int32_t dh, double xf, double yf, int32_t kind) {
    return kResizeBgraImageTable.slot[v](src, sw, sh, sstep, rx, ry, rw, rh, dst, dstep, dw, dh, xf, yf, kind);
}

// Linear resize computed in double precision at the driver's positions
// (corners mapped to corners; the last source row and column pair with the
// one before), rounded to nearest. `origin` is the region's first pixel.
std::vector<uint8_t> ReferenceLinear(const uint8_t* origin, int32_t step, int32_t availW, int32_t availH, int32_t roiW,
                                     int32_t roiH, double xf, double yf, int32_t W, int32_t H) {
    // Distance between source positions for neighbouring destination pixels, chosen so that the
    // first and last pixels of both sides coincide. Halving 720 columns gives 719 / 359, about
    // 2.0028, not 2. A scaled size of 1 or less would make the divisor zero or negative, so the
    // step becomes 0 and the first pixel is used.
    const double sx = roiW * xf > 1 ? (roiW - 1) / (roiW * xf - 1) : 0.0;
    const double sy = roiH * yf > 1 ? (roiH - 1) / (roiH * yf - 1) : 0.0;
    // Zero-filled because the loops below write three channels per pixel; the alpha bytes stay 0
    // and WithinOne() skips them.
    std::vector<uint8_t> out(static_cast<size_t>(W) * H * 4, 0);
    for (int32_t i = 0; i < H; ++i) {
        const double py = i * sy;
        // The small bias keeps a position that should be whole from truncating one too low:
        // 718.9999999999 becomes row 719, not 718. The fraction is still taken from the unbiased
        // position, so it may come out a hair below zero, which the final rounding absorbs.
        int32_t r = static_cast<int32_t>(py + 1e-7);
        if (r > availH - 1) r = availH - 1;
        double fy = py - r;
        // The last row has no row below it to blend with, so the pair moves up by one and the
        // lower row gets the full weight. With 576 rows, r = 575 becomes the pair 574 and 575 at
        // weight 1. This needs availH of at least 2, as r would otherwise become -1; the column
        // step below has the same need for availW.
        if (r == availH - 1) {
            r -= 1;
            fy = 1.0;
        }
        for (int32_t j = 0; j < W; ++j) {
            const double px = j * sx;
            int32_t c = static_cast<int32_t>(px + 1e-7);
            if (c > availW - 1) c = availW - 1;
            double fx = px - c;
            if (c == availW - 1) {
                c -= 1;
                fx = 1.0;
            }
            for (int32_t k = 0; k < 3; ++k) {
                // Reads relative to the region's origin, and the row offset is widened to
                // ptrdiff_t before the multiplication so that it cannot overflow 32 bits.
                auto at = [&](int32_t rr, int32_t cc) {
                    return static_cast<double>(origin[static_cast<ptrdiff_t>(rr) * step + cc * 4 + k]);
                };
                // Blends along the row first, then between the rows, and rounds once at the end,
                // so no intermediate rounding enters the reference.
                const double top = at(r, c) * (1 - fx) + at(r, c + 1) * fx;
                const double bottom = at(r + 1, c) * (1 - fx) + at(r + 1, c + 1) * fx;
                out[(static_cast<size_t>(i) * W + j) * 4 + k] =
                    static_cast<uint8_t>(std::floor(top * (1 - fy) + bottom * fy + 0.5));
            }
        }
    }
    return out;
}

::testing::AssertionResult WithinOne(const std::vector<uint8_t>& got, const std::vector<uint8_t>& ref) {
    // The loop is bounded by got, so ref must be at least as long. A difference of one level is
    // accepted because the kernels need not round as the double arithmetic does; equality between
    // variants is a separate and stricter check.
    for (size_t i = 0; i < got.size(); ++i) {
        if (i % 4 == 3) continue;
        if (std::abs(int{got[i]} - int{ref[i]}) > 1) {
            return ::testing::AssertionFailure()
                   << "element " << i << " (pixel " << i / 4 << "): " << int{got[i]} << " vs " << int{ref[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- linear

TEST(ImagingBgraResize, FrameResizesMatchADoubleReferenceInEveryVariantAlike) {
    Source src(720, 576, GuardSide::End, 3);
    struct Size {
        int32_t w, h;
    };
    // Two reductions and one enlargement, by 0.5, 0.75 and 1.5 in both directions.
    for (Size s : {Size{360, 288}, Size{540, 432}, Size{1080, 864}}) {
        SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
        const double xf = s.w / 720.0, yf = s.h / 576.0;
        const std::vector<uint8_t> ref =
            ReferenceLinear(src.image.TopDown(), 2880, 720, 576, 720, 576, xf, yf, s.w, s.h);
        // Declared outside both loops below, so the runs with and without the AVX2 pass are held
        // to the same bytes as well as the variants among themselves.
        std::vector<uint8_t> first;
        // Variant 4 with and without its AVX2 pass; the other variants have none.
        for (const bool wide : testing::WidePathSettings())
            for (int32_t v : testing::RunnableVariants()) {
                // The wide setting matters for variant 4 alone; running the others again would
                // repeat the same work.
                if (wide && v != 4) continue;
                testing::WidePathScope scope(wide);
                SCOPED_TRACE(::testing::Message() << "variant " << v << (wide ? " with AVX2" : ""));
                Target dst(s.w, s.h);
                // The destination size passed is 10 larger than the scaled region in both
                // directions, while the buffer holds just s.w by s.h pixels. The driver must
                // therefore stop at the scaled size, and a row that runs on would hit the gap or
                // the canaries.
                ASSERT_EQ(Entry(v, src.image.TopDown(), 720, 576, 2880, 0, 0, 720, 576, dst.image.TopDown(),
                                dst.image.step(), s.w + 10, s.h + 10, xf, yf, kInterpLinear),
                          kStatusOk);
                EXPECT_TRUE(dst.AlphaKept());
                const std::vector<uint8_t> got = dst.Bytes();
                EXPECT_TRUE(WithinOne(got, ref));
                if (first.empty()) {
                    first = got;
                } else {
                    EXPECT_EQ(got, first) << "differs from variant 0";
                }
            }
    }
    QN_NOTE_IF_NO_AVX2();
}

// The step is 719 / 359, so destination column 359 falls on source column 719, and row 287 on row
// 575 in the same way. These corners are compared exactly, without the tolerance of one, because a
// full-weight pixel needs no rounding. One variant is enough, as the test above holds the variants
// equal.
TEST(ImagingBgraResize, HalvingEndsExactlyOnTheLastSourceColumnAndRow) {
    Source src(720, 576, GuardSide::End, 9);
    Target dst(360, 288);
    ASSERT_EQ(Entry(0, src.image.TopDown(), 720, 576, 2880, 0, 0, 720, 576, dst.image.TopDown(), dst.image.step(), 360,
                    288, 0.5, 0.5, kInterpLinear),
              kStatusOk);
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(dst.image.row(287)[359 * 4 + k], src.image.row(575)[719 * 4 + k]);
        EXPECT_EQ(dst.image.row(0)[k], src.image.row(0)[k]);
    }
}

TEST(ImagingBgraResize, EnginePerFieldCallsAgreeInEveryVariantAndKeepAlpha) {
    // The engine's field-by-field road: each field on its own with doubled row
    // steps, the second one row further down, here 640x480 to 720x576.
    Source src(640, 480, GuardSide::End, 21);
    std::vector<uint8_t> first;
    for (int32_t v : testing::RunnableVariants()) {
        SCOPED_TRACE(v);
        Target dst(720, 576);
        // Doubling both steps makes a call see every second row. Field 1 begins one row down, so
        // its 240th source row is frame row 1 + 2 * 239 = 479, the last one before the guard page.
        const int32_t sPitch = 2560, dPitch = dst.image.step();
        for (int32_t field = 0; field < 2; ++field) {
            ASSERT_EQ(Entry(v, src.image.TopDown() + field * sPitch, 640, 240, 2 * sPitch, 0, 0, 640, 240,
                            dst.image.TopDown() + field * dPitch, 2 * dPitch, 720, 288, 720.0 / 640.0, 288.0 / 240.0,
                            kInterpLinear),
                      kStatusOk);
        }
        // Checked after both fields, so it also catches one field's call disturbing rows that
        // belong to the other.
        EXPECT_TRUE(dst.AlphaKept());
        if (first.empty()) {
            first = dst.Bytes();
        } else {
            EXPECT_EQ(dst.Bytes(), first);
        }
    }
    // Factor 1 per field (the output path's usual case) copies the frame.
    Source frame(720, 576, GuardSide::End, 5);
    for (int32_t v : testing::RunnableVariants()) {
        Target dst(720, 576);
        for (int32_t field = 0; field < 2; ++field) {
            // With factor 1 the step is 719 / 719 = 1 across and 287 / 287 = 1 down, so positions
            // are whole and blending must return the source bytes unchanged.
            ASSERT_EQ(Entry(v, frame.image.TopDown() + field * 2880, 720, 288, 5760, 0, 0, 720, 288,
                            dst.image.TopDown() + field * dst.image.step(), 2 * dst.image.step(), 720, 288, 1.0, 1.0,
                            kInterpLinear),
                      kStatusOk);
        }
        for (int32_t r = 0; r < 576; ++r) {
            for (int32_t x = 0; x < 720 * 4; ++x) {
                // Alpha is left out of the copy: the destination keeps its own, which AlphaKept()
                // confirms below.
                if (x % 4 == 3) continue;
                ASSERT_EQ(dst.image.row(r)[x], frame.image.row(r)[x]) << "variant " << v << " row " << r;
            }
        }
        EXPECT_TRUE(dst.AlphaKept());
    }
}

TEST(ImagingBgraResize, BottomUpSourcesAndRegionsAtTheEdgesReadOnlyTheImage) {
    // A region at x > 0 and y > 0 reaching the right and bottom edges, from a
    // top-down source ending at a guard page and from the same image stored
    // bottom-up with its first memory row at a guard page.
    const int32_t w = 37, h = 23;
    Source top(w, h, GuardSide::End, 40);
    GuardedImage bottom(h, w * 4, GuardSide::Start);
    // Image row r goes to memory row h - 1 - r, so walking from the last memory row with a
    // negative step yields the same picture as the top-down source.
    for (int32_t r = 0; r < h; ++r) std::memcpy(bottom.row(h - 1 - r), top.image.row(r), w * 4);
    // 5 + 32 = 37 and 4 + 19 = 23, so the region ends exactly on the right and bottom edges and a
    // read one pixel further leaves the image.
    const int32_t rx = 5, ry = 4, rw = 32, rh = 19;
    for (double f : {0.37, 1.0, 1.7}) {
        // Scaled sizes are cut to whole pixels: 0.37 gives 11 x 7 from 11.84 x 7.03, and 1.7 gives
        // 54 x 32 from 54.4 x 32.3. The bias keeps a product that lands just under a whole number
        // from losing a pixel.
        const int32_t W = static_cast<int32_t>(rw * f + 1e-7), H = static_cast<int32_t>(rh * f + 1e-7);
        const std::vector<uint8_t> ref =
            ReferenceLinear(top.image.row(ry) + rx * 4, w * 4, w - rx, h - ry, rw, rh, f, f, W, H);
        for (int32_t v : testing::RunnableVariants()) {
            SCOPED_TRACE(::testing::Message() << "factor " << f << " variant " << v);
            Target a(W, H), b(W, H);
            // The 99 x 99 region is larger than what remains of the image and must be clipped to
            // 32 x 19 before the step is worked out. The bottom-up call passes the clipped size
            // itself, so equal results show that clipping happened in the right place.
            ASSERT_EQ(Entry(v, top.image.TopDown(), w, h, w * 4, rx, ry, 99, 99, a.image.TopDown(), a.image.step(), W,
                            H, f, f, kInterpLinear),
                      kStatusOk);
            ASSERT_EQ(Entry(v, bottom.BottomUp(), w, h, -w * 4, rx, ry, rw, rh, b.image.TopDown(), b.image.step(), W, H,
                            f, f, kInterpLinear),
                      kStatusOk);
            EXPECT_EQ(a.Bytes(), b.Bytes());
            EXPECT_TRUE(WithinOne(a.Bytes(), ref));
            EXPECT_TRUE(a.AlphaKept());
        }
    }
}

TEST(ImagingBgraResize, RegionEndingAboveTheLastRowReproducesItsBottomRow) {
    // The bottom destination row pairs with the image's last row at weight 0.
    Source src(12, 8, GuardSide::End, 2);
    for (int32_t v : testing::RunnableVariants()) {
        Target dst(12, 7);
        // The step is 6 / 6 = 1, so destination row 6 sits on source row 6. Row 7 still exists in
        // the image, so the pair is rows 6 and 7 and nothing of row 7 may show in the result.
        ASSERT_EQ(Entry(v, src.image.TopDown(), 12, 8, 48, 0, 0, 12, 7, dst.image.TopDown(), dst.image.step(), 12, 7,
                        1.0, 1.0, kInterpLinear),
                  kStatusOk);
        for (int32_t r = 0; r < 7; ++r) {
            for (int32_t x = 0; x < 48; ++x) {
                if (x % 4 != 3) {
                    ASSERT_EQ(dst.image.row(r)[x], src.image.row(r)[x]) << v;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- nearest

TEST(ImagingBgraResize, NearestCopiesPixelCentresAndWritesUpwardForNegativeSteps) {
    Source src(10, 6, GuardSide::End, 8);
    for (int32_t v : testing::RunnableVariants()) {
        SCOPED_TRACE(v);
        // Halving to an odd width: pixel j takes source pixel 2j + 1.
        Target half(5, 3);
        // The centre of destination pixel j maps to (j + 0.5) / 0.5 = 2j + 1, so j = 4 takes
        // column 9, the last one, and rows 0 to 2 take source rows 1, 3 and 5.
        ASSERT_EQ(Entry(v, src.image.TopDown(), 10, 6, 40, 0, 0, 10, 6, half.image.TopDown(), half.image.step(), 5, 3,
                        0.5, 0.5, kInterpNearest),
                  kStatusOk);
        for (int32_t r = 0; r < 3; ++r) {
            for (int32_t j = 0; j < 5; ++j) {
                for (int32_t k = 0; k < 3; ++k) {
                    ASSERT_EQ(half.image.row(r)[4 * j + k], src.image.row(2 * r + 1)[4 * (2 * j + 1) + k]);
                }
            }
        }
        EXPECT_TRUE(half.AlphaKept());
        // Doubling into a destination addressed bottom-up: row y lands at dst + y * step.
        Target twice(20, 12);
        ASSERT_EQ(Entry(v, src.image.TopDown(), 10, 6, 40, 0, 0, 10, 6, twice.image.BottomUp(), -twice.image.step(), 20,
                        12, 2.0, 2.0, kInterpNearest),
                  kStatusOk);
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 20; ++x) {
                for (int32_t k = 0; k < 3; ++k) {
                    // Output row y is found at memory row 11 - y because of the negative step. Its
                    // source row is (y + 0.5) / 2 cut to a whole number, so y = 5 gives 2.75 and
                    // row 2, the same as y / 2.
                    ASSERT_EQ(twice.image.row(11 - y)[4 * x + k], src.image.row(y / 2)[4 * (x / 2) + k]);
                }
            }
        }
        EXPECT_TRUE(twice.AlphaKept());
    }
}

TEST(ImagingBgraResize, ForcedSizesReadNothingPastTheImage) {
    // One destination pixel forced from a region whose scaled size is just
    // below one half: its centre lies past the region, it takes the last pixel.
    Source src(4, 2, GuardSide::End, 13);
    for (int32_t v : testing::RunnableVariants()) {
        for (int32_t kind : {kInterpNearest, kInterpLinear}) {
            Target dst(1, 1);
            // The region is the image's last pixel, at column 3 of row 1. For nearest, the centre
            // maps to 0.5 / 0.49999995, just above 1, which is index 1 in a region of one pixel;
            // unclamped, that would read beyond the row and into the guard page. For linear there
            // is no second column or row to pair with.
            ASSERT_EQ(Entry(v, src.image.TopDown(), 4, 2, 16, 3, 1, 1, 1, dst.image.TopDown(), dst.image.step(), 1, 1,
                            0.5 - 5e-8, 0.5 - 5e-8, kind),
                      kStatusOk);
            for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(dst.image.row(0)[k], src.image.row(1)[12 + k]);
            EXPECT_TRUE(dst.AlphaKept());
        }
    }
}

// ---------------------------------------------------------------- kinds, failures, planes

TEST(ImagingBgraResize, KindsWithoutKernelsAndSupersamplingRouteCleanly) {
    Source src(16, 16, GuardSide::End, 1);
    for (int32_t v = 0; v < kVariantCount; ++v) {
        if (!HostCanRunVariant(v)) continue;
        SCOPED_TRACE(v);
        for (int32_t kind : {kInterpCubic, kInterpLanczos3}) {
            Target dst(16, 16);
            // Slots 15 and 21 are the first of the cubic and Lanczos groups in the kernel table.
            const int32_t slot = kind == kInterpCubic ? 15 : 21;
            const int32_t status = Entry(v, src.image.TopDown(), 16, 16, 64, 0, 0, 16, 16, dst.image.TopDown(),
                                         dst.image.step(), 16, 16, 1.0, 1.0, kind);
            // The expected status follows from the variant's own table, so the test holds whether
            // or not a variant has the kernel. Without one, the call must fail before it writes a
            // byte.
            if (KernelSlotAddress(kKernelTables[v], slot) == nullptr) {
                EXPECT_EQ(status, kStatusBadKind);
                EXPECT_TRUE(dst.Untouched());
            } else {
                EXPECT_EQ(status, kStatusOk);
            }
        }
        // Kind 8 with a factor above 1 ends in the general driver's kind check.
        Target dst(32, 32);
        // Only the horizontal factor exceeds 1 here, so a single enlarging direction is enough to
        // keep the call away from the supersampling driver.
        EXPECT_EQ(Entry(v, src.image.TopDown(), 16, 16, 64, 0, 0, 16, 16, dst.image.TopDown(), dst.image.step(), 32, 32,
                        1.5, 1.0, kInterpSupersample),
                  kStatusBadKind);
        EXPECT_TRUE(dst.Untouched());
        // With both factors at most 1 it is the supersampling driver's call.
        Target a(8, 16);
        const int32_t status = Entry(v, src.image.TopDown(), 16, 16, 64, 0, 0, 16, 16, a.image.TopDown(),
                                     a.image.step(), 8, 16, 0.5, 1.0, kInterpSupersample);
        // Starts with the same pattern as a, so bytes that neither call writes, alpha included,
        // compare equal.
        Target b(8, 16);
        int32_t (*const drivers[kVariantCount])(const void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                int32_t, void*, int32_t, int32_t, int32_t, double, double, int32_t,
                                                int32_t, int32_t, int32_t) = {
            ResizeImageSupersample_V0, ResizeImageSupersample_V1, ResizeImageSupersample_V2, ResizeImageSupersample_V3,
            ResizeImageSupersample_V4};
        // The status is compared with that of the driver called directly, not with kStatusOk, so
        // the test checks the routing and leaves the driver's own verdict to others.
        EXPECT_EQ(status, drivers[v](src.image.TopDown(), 16, 16, 64, 0, 0, 16, 16, b.image.TopDown(), b.image.step(),
                                     8, 16, 0.5, 1.0, 4, 3, 0, 0));
        EXPECT_EQ(a.Bytes(), b.Bytes());
    }
}

TEST(ImagingBgraResize, AllocationFailuresLeaveTheDestinationUntouched) {
    Source src(64, 48, GuardSide::End, 6);
    for (int32_t v : testing::RunnableVariants()) {
        for (int32_t kind : {kInterpNearest, kInterpLinear}) {
            SCOPED_TRACE(::testing::Message() << "variant " << v << " kind " << kind);
            Target dst(100, 70);
            // The callbacks are the operation, a reset of the destination and the check made on
            // it. The reset has to restore the exact pattern, since Untouched() compares against
            // it.
            EXPECT_TRUE(testing::ExpectCleanAllocationFailures(
                [&] {
                    return Entry(v, src.image.TopDown(), 64, 48, 256, 0, 0, 64, 48, dst.image.TopDown(),
                                 dst.image.step(), 100, 70, 1.5, 1.4, kind);
                },
                [&] { dst.Reset(); }, [&] { return dst.Untouched(); }));
        }
    }
}

TEST(ImagingBgraResize, PlanarDataIsOneChannelPerPlane) {
    // Three planes resized at once equal three one-channel resizes.
    const int32_t w = 21, h = 17, W = 30, H = 11;
    std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(w * h));
    for (int p = 0; p < 3; ++p) FillPattern(planes[p].data(), planes[p].size(), 100 + p);
    int32_t (*const drivers[kVariantCount])(const void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                            void*, int32_t, int32_t, int32_t, double, double, double, double, int32_t,
                                            int32_t, int32_t, int32_t, int32_t, int32_t) = {
        ResizeImageInterpolated_V0, ResizeImageInterpolated_V1, ResizeImageInterpolated_V2, ResizeImageInterpolated_V3,
        ResizeImageInterpolated_V4};
    for (int32_t v : testing::RunnableVariants()) {
        for (int32_t kind : {kInterpNearest, kInterpLinear}) {
            std::vector<std::vector<uint8_t>> out(3, std::vector<uint8_t>(W * H, 1));
            std::vector<std::vector<uint8_t>> single(3, std::vector<uint8_t>(W * H, 1));
            // For planar data the source and destination arguments point to arrays of plane
            // pointers, not to pixels.
            const void* srcPlanes[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
            void* dstPlanes[3] = {out[0].data(), out[1].data(), out[2].data()};
            // The region starts at (2, 3) and is 19 x 14, so it ends on the right and bottom edges
            // of the 21 x 17 planes.
            ASSERT_EQ(drivers[v](srcPlanes, w, h, w, 2, 3, 19, 14, dstPlanes, W, W, H, 1.5, 0.8, 0, 0, 0, 3, kElementU8,
                                 1, kind, 1),
                      kStatusOk);
            for (int p = 0; p < 3; ++p) {
                // The same region expressed differently: the pointer is moved 3 rows and 2 bytes
                // in and the image size reduced to match, so the region starts at (0, 0). Both
                // outputs begin filled with 1, so bytes that neither call writes still compare
                // equal.
                ASSERT_EQ(drivers[v](planes[p].data() + 3 * w + 2, w - 2, h - 3, w, 0, 0, 19, 14, single[p].data(), W,
                                     W, H, 1.5, 0.8, 0, 0, 1, 1, kElementU8, 0, kind, 1),
                          kStatusOk);
                EXPECT_EQ(out[p], single[p]) << "variant " << v << " plane " << p;
            }
        }
    }
}

}  // namespace
}  // namespace qn::imaging
