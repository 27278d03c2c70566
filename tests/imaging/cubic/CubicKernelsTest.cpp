// Cubic kernels: the four-row ring (a recording row set), the kernel tables'
// cubic slots, and resizes through ResizeBgraImage against a direct double-precision
// cubic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/interp/CubicKernelWalk.h"
#include "imaging/interp/CubicKernels.h"
#include "imaging/interp/KernelTable.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using testing::RunnableVariants;

// ---------------------------------------------------------------- ring walk

// Recording passes: a filtered buffer holds the filtered row's offset; the
// vertical pass records the four offsets it combines.
struct Record {
    const float* base = nullptr;
    // Begins with one empty list for the first destination row. SpyY opens the next list when a
    // row is complete, so filtered[i] belongs to destination row i and one empty list remains at
    // the end.
    std::vector<std::vector<int32_t>> filtered{{}};
    std::vector<std::vector<int32_t>> combined;
};
// The row functions are plain function pointers without a context argument, so they reach the
// current record through this pointer. It must be set before the walk starts.
Record* gRecord = nullptr;

void SpyX(const float* row, int32_t, const int32_t*, const float*, float* out) {
    const int32_t offset = static_cast<int32_t>(row - gRecord->base);
    // Leaves the row's offset in the buffer itself. SpyY can then tell which row a buffer holds,
    // however the walk has exchanged the four buffers in between.
    out[0] = static_cast<float>(offset);
    gRecord->filtered.back().push_back(offset);
}
// Differs from SpyX by one more integer argument, which the recording does not need.
void SpyXC3(const float* row, int32_t w, int32_t, const int32_t* o, const float* t, float* out) {
    SpyX(row, w, o, t, out);
}
void SpyY(float*, int32_t, float, const float* a, const float* b, const float* c, const float* d) {
    // Reads back the marks left by SpyX, in the order in which the walk passes the buffers, so a
    // wrong rotation shows up as wrong offsets.
    gRecord->combined.push_back({int32_t(a[0]), int32_t(b[0]), int32_t(c[0]), int32_t(d[0])});
    gRecord->filtered.emplace_back();
}
// Every entry records in the same way, so the result does not depend on which horizontal or
// vertical form the walk picks.
const CubicRowSet<float> kSpyRows = {SpyX, SpyXC3, SpyX, SpyY, SpyY};

struct RingCase {
    const char* name;
    // Distance in elements between neighbouring rows; negative for bottom-up images.
    int32_t step;
    std::vector<int32_t> rows;      // base row index of each destination row
    std::vector<int32_t> filtered;  // rows filtered for each destination row (the first includes the initial three)
};

TEST(ImagingCubicKernel, RingFiltersOnlyTheRowsThatComeIntoReach) {
    // An advance of k rows needs k new rows, up to 4: from base 1 to base 2 only row 4 is new,
    // while from 1 to 5 the window moves from rows 0..3 to 4..7 and nothing can be kept. The first
    // destination row counts 4, the initial three and one more. With a step of zero it counts 7,
    // the initial three and all four.
    const RingCase cases[] = {
        {"single row", 10, {5}, {4}},
        {"enlargement of four rows", 10, {1, 1, 1, 1, 1, 1, 1, 1}, {4, 0, 0, 0, 0, 0, 0, 0}},
        {"advances of 0, 1, 2, 3", 10, {1, 1, 2, 4, 7}, {4, 0, 1, 2, 3}},
        {"advances of 4 and more", 10, {1, 5, 11, 30}, {4, 4, 4, 4}},
        {"bottom-up", -10, {1, 2, 4, 7, 12}, {4, 1, 2, 3, 4}},
        {"step of zero", 0, {0, 0, 0}, {7, 0, 0}},
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> image(1);  // offsets are only recorded, never read
        Record rec;
        rec.base = image.data();
        gRecord = &rec;
        std::vector<int32_t> offsets;
        // Row indices become element offsets: row 5 with step 10 gives 50, and with step -10 gives
        // -50.
        for (int32_t r : c.rows) offsets.push_back(r * c.step);
        std::vector<float> weights(offsets.size(), 0.5f);
        float cols[1] = {0.0f};
        int32_t colOffsets[1] = {0};
        float b0[4], b1[4], b2[4], b3[4];
        float dst[1];
        CubicWalk(kSpyRows, true, image.data(), dst, c.step, 1, 1, static_cast<int32_t>(offsets.size()), offsets.data(),
                  colOffsets, weights.data(), cols, b0, b1, b2, b3, 0, 0);
        // The record is local to this pass, so the global must not keep pointing to it.
        gRecord = nullptr;
        ASSERT_EQ(rec.combined.size(), offsets.size());
        for (size_t i = 0; i < offsets.size(); ++i) {
            // The number of rows filtered shows that rows still in the ring are reused instead of
            // being computed again.
            EXPECT_EQ(static_cast<int32_t>(rec.filtered[i].size()), c.filtered[i]) << "row " << i;
            const int32_t o = offsets[i], s = c.step;
            // For offset 50 and step 10 the rows combined are 40, 50, 60 and 70: one before the
            // base, the base and two after it. This holds for reused rows as well as new ones.
            EXPECT_EQ(rec.combined[i], (std::vector<int32_t>{o - s, o, o + s, o + 2 * s})) << "row " << i;
        }
    }
}

// ---------------------------------------------------------------- slots

TEST(ImagingCubicKernel, EverySlotOfEveryVariantHoldsItsKernel) {
    using Fn = CubicKernelFn;
    // One row per variant. The columns follow the slot order: the Cn kernels for U8, U16 and F32,
    // then the C1 kernels for the same types.
    const Fn expected[kVariantCount][6] = {
        {ResizeCubicCnU8_V0, ResizeCubicCnU16_V0, ResizeCubicCnF32_V0, ResizeCubicC1U8_V0, ResizeCubicC1U16_V0,
         ResizeCubicC1F32_V0},
        {ResizeCubicCnU8_V1, ResizeCubicCnU16_V1, ResizeCubicCnF32_V1, ResizeCubicC1U8_V1, ResizeCubicC1U16_V1,
         ResizeCubicC1F32_V1},
        {ResizeCubicCnU8_V2, ResizeCubicCnU16_V2, ResizeCubicCnF32_V2, ResizeCubicC1U8_V2, ResizeCubicC1U16_V2,
         ResizeCubicC1F32_V2},
        {ResizeCubicCnU8_V3, ResizeCubicCnU16_V3, ResizeCubicCnF32_V3, ResizeCubicC1U8_V3, ResizeCubicC1U16_V3,
         ResizeCubicC1F32_V3},
        {ResizeCubicCnU8_V4, ResizeCubicCnU16_V4, ResizeCubicCnF32_V4, ResizeCubicC1U8_V4, ResizeCubicC1U16_V4,
         ResizeCubicC1F32_V4},
    };
    // The cubic kernels take slots 15 to 20 of each table, so k = 5 compares slot 20 with the
    // C1F32 kernel.
    for (int v = 0; v < kVariantCount; ++v)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(KernelSlotAddress(kKernelTables[v], 15 + k), reinterpret_cast<const void*>(expected[v][k]))
                << "variant " << v << " slot " << 15 + k;
}

// ---------------------------------------------------------------- through ResizeBgraImage

// Direct cubic at position x of a row or column of n samples: base clamped so
// that taps -1 .. +2 exist, Lagrange form in double.
double Cubic1(const double* s, int32_t n, double x) {
    // The small addition keeps a position that rounding left just below a whole number, such as
    // 6.99999999999, on base 7 instead of 6.
    int32_t b = static_cast<int32_t>(std::floor(x + 1e-7));
    // Together with the next line this needs n of at least 4. Near the edges the base stays put
    // and t leaves the range 0 to 1: x = 0 gives base 1 and t = -1, and x = n - 1 gives base n - 3
    // and t = 2.
    if (b < 1) b = 1;
    if (b > n - 3) b = n - 3;
    const double t = x - b;
    const double a = s[b - 1], p = s[b], c = s[b + 1], d = s[b + 2];
    // The weights sum to 1. At t = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625; at t = -1, 0,
    // 1 and 2 exactly one of them is 1, so samples are reproduced at their own positions.
    return a * (-t * (t - 1) * (t - 2) / 6) + p * ((t + 1) * (t - 1) * (t - 2) / 2) + c * (-(t + 1) * t * (t - 2) / 2) +
           d * ((t + 1) * t * (t - 1) / 6);
}

struct RoiCase {
    const char* name;
    int32_t roiX, roiY, roiW, roiH, dstW, dstH;
};

TEST(ImagingCubicKernel, RegionsMatchADirectCubicWithinOne) {
    constexpr int32_t W = 24, H = 20;
    std::vector<uint8_t> src(W * H * 4);
    // Stays within 28 to 228, so the source needs no clamping. The channel shifts the phase, which
    // makes swapped channels visible.
    auto value = [](int32_t x, int32_t y, int ch) {
        return 128.0 + 100.0 * std::sin(0.35 * x + 0.9 * ch) * std::cos(0.27 * y - 0.4 * ch);
    };
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            for (int ch = 0; ch < 4; ++ch)
                src[(y * W + x) * 4 + ch] = static_cast<uint8_t>(std::lround(value(x, y, ch)));
    // The regions touch different image edges, so both the clamped base at a border and taps
    // beyond the region but inside the image are covered.
    const RoiCase cases[] = {
        {"whole image, enlarged", 0, 0, W, H, 41, 33},
        {"inside, reduced", 5, 4, 12, 10, 7, 6},
        {"top-left corner", 0, 0, 9, 8, 17, 15},
        {"bottom-right corner", W - 9, H - 8, 9, 8, 17, 15},
        {"right and bottom edges, reduced", 10, 9, W - 10, H - 9, 9, 8},
    };
    for (int32_t v : RunnableVariants()) {
        for (const RoiCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << "variant " << v << " " << c.name);
            testing::VariantScope scope(v);
            const double fx = double(c.dstW) / c.roiW, fy = double(c.dstH) / c.roiH;
            std::vector<uint8_t> dst(c.dstW * c.dstH * 4, 0xAA);
            const int32_t status =
                kResizeBgraImageTable.slot[v](src.data(), W, H, W * 4, c.roiX, c.roiY, c.roiW, c.roiH, dst.data(),
                                              c.dstW * 4, c.dstW, c.dstH, fx, fy, kInterpCubic);
            ASSERT_EQ(status, kStatusOk);
            // Maps the first and last destination pixels onto the first and last region samples.
            // For 9 samples enlarged to 17 the step is 8 / 16 = 0.5.
            const double sx = (c.roiW - 1) / (c.roiW * fx - 1.0);
            const double sy = (c.roiH - 1) / (c.roiH * fy - 1.0);
            int worst = 0;
            for (int32_t i = 0; i < c.dstH; ++i) {
                const double y = c.roiY + i * sy;
                for (int32_t j = 0; j < c.dstW; ++j) {
                    const double x = c.roiX + j * sx;
                    // Only three channels are resampled; the fourth is checked separately to keep
                    // its fill value.
                    for (int ch = 0; ch < 3; ++ch) {
                        double col[H];
                        for (int32_t r = 0; r < H; ++r) {
                            double row[W];
                            for (int32_t q = 0; q < W; ++q) row[q] = src[(r * W + q) * 4 + ch];
                            // Interpolates along the whole image row, not just the region, so
                            // pixels next to the region contribute where the image has them. The
                            // column of results is then interpolated at y.
                            col[r] = Cubic1(row, W, x);
                        }
                        double want = std::floor(Cubic1(col, H, y) + 0.5);
                        // The negative weights can push a result outside the byte range, so the
                        // reference is clamped after rounding.
                        want = want < 0 ? 0 : want > 255 ? 255 : want;
                        const int got = dst[(i * c.dstW + j) * 4 + ch];
                        worst = std::max(worst, std::abs(got - int(want)));
                    }
                    EXPECT_EQ(dst[(i * c.dstW + j) * 4 + 3], 0xAA) << "alpha of " << j << "," << i;
                }
            }
            EXPECT_LE(worst, 1);
        }
    }
}

// Planar and one-channel data: each plane's result is the one-channel kernel's.
TEST(ImagingCubicKernel, ThreeOfFourAndWholeRowsAgreeOnTheirChannels) {
    // The same three channels are resized twice, once from pixels of four elements and once from
    // pixels of three, and the two results are compared.
    constexpr int32_t W = 8, H = 6, DW = 11, DH = 9;
    std::vector<float> src4(W * H * 4), src3(W * H * 3);
    for (int32_t p = 0; p < W * H; ++p)
        for (int ch = 0; ch < 4; ++ch) {
            const float value = float((p * 37 + ch * 11) % 97);
            src4[p * 4 + ch] = value;
            if (ch < 3) src3[p * 3 + ch] = value;
        }
    std::vector<int32_t> rowIdx(DH), col4(DW), col3(DW);
    std::vector<float> rowT(DH), colT(DW);
    for (int32_t i = 0; i < DH; ++i) {
        // Integer division gives bases 1, 1, 1, 2, 2, 2, 3, 3, 3. The last is H - 3, so the taps
        // from -1 to +2 stay within the six rows; the column bases likewise end at 5, which is W -
        // 3.
        rowIdx[i] = 1 + i * 3 / DH;
        // Runs from -1 to 2, the full range that t can take when a base is clamped at an edge.
        rowT[i] = -1.0f + 3.0f * i / (DH - 1);
    }
    for (int32_t j = 0; j < DW; ++j) {
        // Column offsets count elements, not pixels, so the two layouts need separate tables for
        // the same positions.
        col4[j] = (1 + j * 5 / DW) * 4;
        col3[j] = (1 + j * 5 / DW) * 3;
        colT[j] = -1.0f + 3.0f * j / (DW - 1);
    }
    for (int32_t v : RunnableVariants()) {
        const CubicKernelFn cn = kKernelTables[v].cubic->slot[2];
        std::vector<int32_t> rows4(DH), rows3(DH);
        for (int32_t i = 0; i < DH; ++i) {
            rows4[i] = rowIdx[i] * W * 4;
            rows3[i] = rowIdx[i] * W * 3;
        }
        std::vector<float> b(4 * (DW + 4) * 4 + 16);
        // Rounds up to a 16-byte boundary, which uses at most 3 of the 16 spare floats. Each
        // buffer is 60 floats, or 240 bytes, so the other three start on such a boundary too.
        float* a = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(b.data()) + 15) & ~uintptr_t{15});
        const int32_t span = (DW + 4) * 4;
        std::vector<float> dst4(DW * DH * 4, -5.0f), dst3(DW * DH * 3, -5.0f);
        // The last two arguments are the elements per pixel and the channels to process: 4 and 3
        // here, 3 and 3 in the second call. The row buffers can be shared because the calls run
        // one after the other.
        cn(src4.data(), dst4.data(), W * 4, DW * 4, DW, DH, rows4.data(), col4.data(), rowT.data(), colT.data(), a,
           a + span, a + 2 * span, a + 3 * span, 4, 3);
        cn(src3.data(), dst3.data(), W * 3, DW * 3, DW, DH, rows3.data(), col3.data(), rowT.data(), colT.data(), a,
           a + span, a + 2 * span, a + 3 * span, 3, 3);
        for (int32_t p = 0; p < DW * DH; ++p) {
            // Still the fill value, so the kernel has stepped over the fourth element instead of
            // writing it.
            EXPECT_EQ(dst4[p * 4 + 3], -5.0f) << "fourth element kept, variant " << v;
            for (int ch = 0; ch < 3; ++ch) {
                // Vertical forms differ (three-of-four F32 against whole rows), so
                // compare as values.
                EXPECT_NEAR(dst4[p * 4 + ch], dst3[p * 3 + ch], 1e-3f) << "variant " << v;
            }
        }
    }
}

}  // namespace
}  // namespace qn::imaging
