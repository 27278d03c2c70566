// Kernel tables, nearest-neighbour kernels and linear kernels, called directly
// with hand-made tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/WidePaths.h"
#include "imaging/core/WorkMemory.h"
#include "imaging/interp/KernelTable.h"
#include "imaging/interp/LinearKernelWalk.h"
#include "imaging/interp/LinearKernels.h"
#include "imaging/interp/NearestKernels.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

// Turns kernels of different signatures into one pointer type, so that they fit the same arrays
// and can be compared with what KernelSlotAddress returns.
template <typename Fn>
const void* Addr(Fn fn) {
    return reinterpret_cast<const void*>(fn);
}

// ---------------------------------------------------------------- table audit

TEST(ImagingKernelTable, EveryNearestAndLinearSlotHoldsItsVariantsKernel) {
    // The order is that of slots 0 to 8: C3, C1, then C4, each as U8, U16 and F32.
    const void* nearestV01[9] = {
        Addr(ResizeNearestC3U8_V01), Addr(ResizeNearestC3U16_V01), Addr(ResizeNearestC3F32_V01),
        Addr(ResizeNearestC1U8_V01), Addr(ResizeNearestC1U16_V01), Addr(ResizeNearestC1F32_V01),
        Addr(ResizeNearestC4U8_V01), Addr(ResizeNearestC4U16_V01), Addr(ResizeNearestC4F32_V01)};
    // The C4 entries are shared with the array for variants 3 and 4, as one C4 kernel serves
    // variants 2 to 4; C3 and C1 have a V2 of their own.
    const void* nearestV2[9] = {
        Addr(ResizeNearestC3U8_V2),   Addr(ResizeNearestC3U16_V2),   Addr(ResizeNearestC3F32_V2),
        Addr(ResizeNearestC1U8_V2),   Addr(ResizeNearestC1U16_V2),   Addr(ResizeNearestC1F32_V2),
        Addr(ResizeNearestC4U8_V234), Addr(ResizeNearestC4U16_V234), Addr(ResizeNearestC4F32_V234)};
    const void* nearestV34[9] = {
        Addr(ResizeNearestC3U8_V34),  Addr(ResizeNearestC3U16_V34),  Addr(ResizeNearestC3F32_V34),
        Addr(ResizeNearestC1U8_V34),  Addr(ResizeNearestC1U16_V34),  Addr(ResizeNearestC1F32_V34),
        Addr(ResizeNearestC4U8_V234), Addr(ResizeNearestC4U16_V234), Addr(ResizeNearestC4F32_V234)};
    // Maps five variants to three sets: 0 and 1 share one, 2 stands alone, 3 and 4 share the last.
    const void* const* nearest[kVariantCount] = {nearestV01, nearestV01, nearestV2, nearestV34, nearestV34};
    // Linear kernels differ in every variant. Their order within a row is that of slots 9 to 14,
    // Cn before C1.
    const void* linear[kVariantCount][6] = {
        {Addr(ResizeLinearCnU8_V0), Addr(ResizeLinearCnU16_V0), Addr(ResizeLinearCnF32_V0), Addr(ResizeLinearC1U8_V0),
         Addr(ResizeLinearC1U16_V0), Addr(ResizeLinearC1F32_V0)},
        {Addr(ResizeLinearCnU8_V1), Addr(ResizeLinearCnU16_V1), Addr(ResizeLinearCnF32_V1), Addr(ResizeLinearC1U8_V1),
         Addr(ResizeLinearC1U16_V1), Addr(ResizeLinearC1F32_V1)},
        {Addr(ResizeLinearCnU8_V2), Addr(ResizeLinearCnU16_V2), Addr(ResizeLinearCnF32_V2), Addr(ResizeLinearC1U8_V2),
         Addr(ResizeLinearC1U16_V2), Addr(ResizeLinearC1F32_V2)},
        {Addr(ResizeLinearCnU8_V3), Addr(ResizeLinearCnU16_V3), Addr(ResizeLinearCnF32_V3), Addr(ResizeLinearC1U8_V3),
         Addr(ResizeLinearC1U16_V3), Addr(ResizeLinearC1F32_V3)},
        {Addr(ResizeLinearCnU8_V4), Addr(ResizeLinearCnU16_V4), Addr(ResizeLinearCnF32_V4), Addr(ResizeLinearC1U8_V4),
         Addr(ResizeLinearC1U16_V4), Addr(ResizeLinearC1F32_V4)},
    };
    for (int32_t v = 0; v < kVariantCount; ++v) {
        for (int32_t s = 0; s < 9; ++s) {
            EXPECT_EQ(KernelSlotAddress(kKernelTables[v], s), nearest[v][s]) << v << "/" << s;
        }
        for (int32_t s = 0; s < 6; ++s) {
            EXPECT_EQ(KernelSlotAddress(kKernelTables[v], 9 + s), linear[v][s]) << v << "/" << 9 + s;
        }
        // Slots 15..32 exist in every table (filled or still empty).
        for (int32_t s = 15; s < kKernelSlotCount; ++s) (void)KernelSlotAddress(kKernelTables[v], s);
        // An index just outside either end of the table must give null, not the address of a
        // neighbouring field.
        EXPECT_EQ(KernelSlotAddress(kKernelTables[v], -1), nullptr);
        EXPECT_EQ(KernelSlotAddress(kKernelTables[v], kKernelSlotCount), nullptr);
    }
}

// ---------------------------------------------------------------- nearest

using NearestFn = NearestKernelFn;

// Runs a nearest kernel of each variant over one random table and compares
// with the direct gather, element patterns of `E`.
template <typename E>
void CheckNearestAgainstGather(const NearestFn (&fns)[kVariantCount], int32_t group, int32_t pixelStride, int32_t width,
                               int32_t height, bool bottomUp) {
    // The seed leaves out the direction, so the upward run uses the same pixels and tables as the
    // downward one of equal shape.
    std::mt19937 rng(static_cast<uint32_t>(width * 131 + height + group));
    const int32_t srcW = 13, srcH = 7;
    // Group 1 is single-channel, group 2 has four channels, and any other value means three
    // channels placed pixelStride elements apart.
    const int32_t pixel = group == 1 ? 1 : (group == 2 ? 4 : pixelStride);
    std::vector<E> source(static_cast<size_t>(srcW) * srcH * pixel);
    for (auto& e : source) e = static_cast<E>(rng());
    const int32_t srcStep = srcW * pixel;
    std::vector<int32_t> rows(height), cols(width);
    // Row and column table entries are offsets in elements, already multiplied by the row step and
    // the pixel size, so a kernel only has to add them.
    for (auto& r : rows) r = static_cast<int32_t>(rng() % srcH) * srcStep;
    for (auto& c : cols) c = static_cast<int32_t>(rng() % srcW) * pixel;
    const int32_t dstPixel = group == 1 ? 1 : (group == 2 ? 4 : pixelStride);
    // Three spare elements after each row keep the canary and reveal a kernel that writes beyond
    // its width.
    const int32_t dstStep = width * dstPixel + 3;
    const E canary = static_cast<E>(0x5A5A5A5A);
    std::vector<E> expect(static_cast<size_t>(dstStep) * height, canary);
    for (int32_t y = 0; y < height; ++y) {
        // Only the destination is turned over: table entry 0 fills the last row in memory, while
        // the source offsets stay as they are.
        const int32_t row = bottomUp ? height - 1 - y : y;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t n = group == 1 ? 1 : (group == 2 ? 4 : 3);
            // For three channels in a wider pixel, the elements after the third are left out and
            // stay canaries in the expected image.
            for (int32_t k = 0; k < n; ++k) {
                expect[static_cast<size_t>(row) * dstStep + x * dstPixel + k] =
                    source[static_cast<size_t>(rows[y]) + cols[x] + k];
            }
        }
    }
    for (int32_t v : testing::RunnableVariants()) {
        std::vector<E> out(expect.size(), canary);
        // An upward run starts at the last row in memory and passes a negative step, so the
        // kernel's first row lands at the bottom.
        E* first = out.data() + (bottomUp ? static_cast<size_t>(height - 1) * dstStep : 0);
        fns[v](source.data(), first, bottomUp ? -dstStep : dstStep, width, height, rows.data(), cols.data(),
               pixelStride);
        // Comparing the whole buffer covers the copied pixels, the untouched channels and the gaps
        // between rows at once.
        ASSERT_EQ(std::memcmp(out.data(), expect.data(), out.size() * sizeof(E)), 0)
            << "variant " << v << " group " << group << " width " << width;
    }
}

// Spreads the three C3 or C1 kernels over the five variant indexes, with V2 in the middle and the
// others used twice.
#define QN_NEAREST_FNS(layout, type)                                                                            \
    {                                                                                                           \
        ResizeNearest##layout##type##_V01, ResizeNearest##layout##type##_V01, ResizeNearest##layout##type##_V2, \
            ResizeNearest##layout##type##_V34, ResizeNearest##layout##type##_V34                                \
    }
// The C4 kernels come in two versions only, so variants 2 to 4 all point to V234.
#define QN_NEAREST_C4_FNS(type)                                                                 \
    {                                                                                           \
        ResizeNearestC4##type##_V01, ResizeNearestC4##type##_V01, ResizeNearestC4##type##_V234, \
            ResizeNearestC4##type##_V234, ResizeNearestC4##type##_V234                          \
    }

// These arrays are indexed by variant number, so tests can loop over RunnableVariants and call the
// matching kernel.
const NearestFn kC3U8[kVariantCount] = QN_NEAREST_FNS(C3, U8);
const NearestFn kC3U16[kVariantCount] = QN_NEAREST_FNS(C3, U16);
const NearestFn kC3F32[kVariantCount] = QN_NEAREST_FNS(C3, F32);
const NearestFn kC1U8[kVariantCount] = QN_NEAREST_FNS(C1, U8);
const NearestFn kC1U16[kVariantCount] = QN_NEAREST_FNS(C1, U16);
const NearestFn kC1F32[kVariantCount] = QN_NEAREST_FNS(C1, F32);
const NearestFn kC4U8[kVariantCount] = QN_NEAREST_C4_FNS(U8);
const NearestFn kC4U16[kVariantCount] = QN_NEAREST_C4_FNS(U16);
const NearestFn kC4F32[kVariantCount] = QN_NEAREST_C4_FNS(F32);

TEST(ImagingNearestKernel, EveryMemberIsTheSameGatherOddWidthsAndUpwardRowsIncluded) {
    for (int32_t width : {1, 2, 3, 4, 5, 7, 8, 9}) {
        for (int32_t height : {1, 3}) {
            for (bool bottomUp : {false, true}) {
                SCOPED_TRACE(::testing::Message() << width << "x" << height << (bottomUp ? " up" : ""));
                // Stride 3 is packed, 4 leaves one element per pixel unused and 5 leaves two, so a
                // kernel that assumes one pixel size fails on another.
                for (int32_t stride : {3, 4, 5}) {
                    CheckNearestAgainstGather<uint8_t>(kC3U8, 0, stride, width, height, bottomUp);
                    CheckNearestAgainstGather<uint16_t>(kC3U16, 0, stride, width, height, bottomUp);
                    // The float kernels run on random 32-bit integers, so the comparison is one of
                    // bit patterns and NaNs need no special care.
                    CheckNearestAgainstGather<uint32_t>(kC3F32, 0, stride, width, height, bottomUp);
                }
                CheckNearestAgainstGather<uint8_t>(kC1U8, 1, 1, width, height, bottomUp);
                CheckNearestAgainstGather<uint16_t>(kC1U16, 1, 1, width, height, bottomUp);
                CheckNearestAgainstGather<uint32_t>(kC1F32, 1, 1, width, height, bottomUp);
                CheckNearestAgainstGather<uint8_t>(kC4U8, 2, 4, width, height, bottomUp);
                CheckNearestAgainstGather<uint16_t>(kC4U16, 2, 4, width, height, bottomUp);
                CheckNearestAgainstGather<uint32_t>(kC4F32, 2, 4, width, height, bottomUp);
            }
        }
    }
}

TEST(ImagingNearestKernel, UniformTablesReadNoPixelPastTheLastOneNamed) {
    // Copies and exact halvings (tables stepping by one or two pixels) whose
    // last named pixel is the row's last, against a guard page.
    for (int32_t step : {1, 2}) {
        for (int32_t width = 1; width <= 11; ++width) {
            for (int32_t first : {0, 1}) {
                // The buffer ends with the last pixel named. Step 2, width 3 and first 1 name
                // pixels 1, 3 and 5, so six pixels are allocated.
                const int32_t pixels = first + step * (width - 1) + 1;
                // With the guard at the end, a load that reaches past the last named pixel faults
                // instead of passing unnoticed.
                testing::GuardedBuffer row(static_cast<size_t>(pixels) * 4, testing::GuardSide::End);
                testing::FillPattern(row.data(), row.size(), static_cast<uint32_t>(width));
                std::vector<int32_t> cols;
                for (int32_t x = 0; x < width; ++x) cols.push_back((first + step * x) * 4);
                // Both destination rows read source row 0, so the second row must repeat the
                // first.
                const int32_t rows[2] = {0, 0};
                for (int32_t v : testing::RunnableVariants()) {
                    std::vector<uint8_t> out(static_cast<size_t>(width) * 4 * 2, 0x3C);
                    kC3U8[v](row.data(), out.data(), width * 4, width, 2, rows, cols.data(), 4);
                    for (int32_t x = 0; x < width; ++x) {
                        for (int32_t k = 0; k < 4; ++k) {
                            // The fourth byte belongs to no channel of a C3 kernel and must keep
                            // its fill value, even when pixels are moved in blocks of four bytes.
                            const uint8_t want = k == 3 ? 0x3C : row.data()[cols[x] + k];
                            ASSERT_EQ(out[4 * x + k], want) << "step " << step << " width " << width;
                            ASSERT_EQ(out[4 * (width + x) + k], want);
                        }
                    }
                }
            }
        }
    }
}

TEST(ImagingNearestKernel, FloatElementsArriveBitForBit) {
    // Passing these through float arithmetic could change some of them, for instance by making the
    // signalling NaN quiet. A plain copy keeps them all.
    const uint32_t patterns[] = {0x7FC00001u /* quiet NaN with payload */, 0x7F800001u /* signalling NaN */,
                                 0x80000000u /* -0.0 */, 0x00000001u /* denormal */, 0xFF800000u};
    float src[5 * 4];
    for (int i = 0; i < 5; ++i) {
        // Copies raw bits, since a float assignment may alter a signalling NaN on some targets.
        // The shift by i and k moves the patterns across channels from pixel to pixel.
        for (int k = 0; k < 4; ++k) std::memcpy(&src[i * 4 + k], &patterns[(i + k) % 5], 4);
    }
    const int32_t rows[1] = {0};
    const int32_t cols[5] = {0, 4, 8, 12, 16};
    for (int32_t v : testing::RunnableVariants()) {
        float dst[5 * 4] = {};
        kC4F32[v](src, dst, 20, 5, 1, rows, cols, 4);
        EXPECT_EQ(std::memcmp(dst, src, sizeof dst), 0) << "C4 variant " << v;
        float dst3[5 * 4];
        std::memset(dst3, 0x11, sizeof dst3);
        kC3F32[v](src, dst3, 20, 5, 1, rows, cols, 4);
        for (int i = 0; i < 5; ++i) {
            // Twelve bytes are the three channels copied; the fourth float must still be the 0x11
            // fill.
            EXPECT_EQ(std::memcmp(&dst3[i * 4], &src[i * 4], 12), 0) << "C3 variant " << v;
            uint32_t fourth;
            std::memcpy(&fourth, &dst3[i * 4 + 3], 4);
            EXPECT_EQ(fourth, 0x11111111u);
        }
    }
}

// ---------------------------------------------------------------- linear: row cache

// Horizontal and vertical passes that record what the walk asks for.
struct SpyPasses {
    const uint8_t* src = nullptr;
    // One empty list is there from the start, so fetches made before the first blend have a place
    // to go.
    std::vector<std::vector<int64_t>> fetchesPerRow{std::vector<int64_t>{}};
    std::vector<std::pair<int64_t, int64_t>> blended;  // (upper, lower) row offsets

    // Stores the row's offset from src in the one-element buffer instead of pixels. Blend can then
    // tell which row a buffer holds, even if the walk has exchanged its buffers.
    void Fetch(const uint8_t* row, int64_t* buffer) {
        *buffer = row - src;
        fetchesPerRow.back().push_back(row - src);
    }
    // Counts as two fetches, so the totals do not depend on whether the walk asks for rows singly
    // or in pairs.
    void FetchTwo(const uint8_t* a, int64_t* bufA, const uint8_t* b, int64_t* bufB) {
        Fetch(a, bufA);
        Fetch(b, bufB);
    }
    // A blend ends a destination row: the pair is noted and a new list opened for the next row.
    // After the walk there is thus one list more than there are rows.
    void Blend(uint8_t*, uint16_t, const int64_t* upper, const int64_t* lower) {
        blended.emplace_back(*upper, *lower);
        fetchesPerRow.emplace_back();
    }
};

struct WalkCase {
    const char* name;
    int32_t srcStep;
    std::vector<int32_t> rowIndices;  // source row index of each destination row
    std::vector<int32_t> fetched;     // fetches per destination row (the first includes the initial one)
};

TEST(ImagingLinearKernel, RowCacheFetchesOnlyTheRowsThatComeIntoReach) {
    // In the mixed case the pairs are (0,1), (1,2), (3,4), (3,4) and (4,5). The first needs two
    // rows, the second only row 2, the jump two new ones, the repeat none and the last only row 5,
    // hence 2, 1, 2, 0, 1.
    const WalkCase cases[] = {
        {"enlargement", 100, {0, 0, 0, 1, 1, 2}, {2, 0, 0, 1, 0, 1}},
        {"reduction by two", 100, {0, 2, 4, 6}, {2, 2, 2, 2}},
        {"one row at a time", 100, {3, 4, 5}, {2, 1, 1}},
        {"mixed", 100, {0, 1, 3, 3, 4}, {2, 1, 2, 0, 1}},
        {"bottom-up enlargement", -100, {0, 0, 1, 1, 2}, {2, 0, 1, 0, 1}},
        {"bottom-up reduction", -100, {0, 2, 3, 5}, {2, 2, 1, 2}},
        {"step of zero", 0, {0, 0}, {3, 0}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        static const uint8_t base[1] = {};
        const uint8_t* src = base;
        std::vector<int32_t> offsets;
        // With a negative step the offsets are negative too: index 2 at step -100 gives -200, and
        // its partner row is at -300.
        for (int32_t r : c.rowIndices) offsets.push_back(r * c.srcStep);
        // Every weight is zero, yet the expected counts include the lower row of each pair: the
        // walk fetches it whatever its weight.
        std::vector<uint16_t> weights(offsets.size(), 0);
        SpyPasses spy;
        spy.src = src;
        // No row in these cases has offset -1, so a blend from a buffer that was never filled
        // would show up in the recorded pair.
        int64_t buf0 = -1, buf1 = -1;
        uint8_t dummy[1];
        LinearKernelWalk<uint8_t, int64_t, uint16_t>(src, dummy, c.srcStep, 0, static_cast<int32_t>(offsets.size()),
                                                     offsets.data(), weights.data(), &buf0, &buf1, spy);
        // This must hold before the loop, which indexes both records by destination row.
        ASSERT_EQ(spy.blended.size(), offsets.size());
        for (size_t y = 0; y < offsets.size(); ++y) {
            EXPECT_EQ(static_cast<int32_t>(spy.fetchesPerRow[y].size()), c.fetched[y]) << "row " << y;
            // The blended pair is always the row and the next one in the step's direction.
            EXPECT_EQ(spy.blended[y].first, offsets[y]) << "row " << y;
            EXPECT_EQ(spy.blended[y].second, int64_t{offsets[y]} + c.srcStep) << "row " << y;
        }
    }
}

// ---------------------------------------------------------------- linear: results

// An identity table for `n` pixels: index i, weight 0, with the last pixel
// taken as the pair (n - 2, n - 1) with full weight on the second.
struct IdentityTables {
    // Width and height must be at least 2, because the last pixel is expressed through the one
    // before it.
    IdentityTables(int32_t w, int32_t h, int32_t pixel, int32_t srcStep) {
        for (int32_t y = 0; y < h; ++y) {
            const bool last = y == h - 1;
            // A linear kernel reads the named row and the next one. Naming the last row itself
            // would reach past the image, so it is reached as the lower row of the pair before it.
            rows.push_back((last ? y - 1 : y) * srcStep);
            // Rows carry one weight, that of the lower row, on a scale where 16384 is one.
            rowW.push_back(last ? 16384 : 0);
            rowF.push_back(last ? 1.0f : 0.0f);
        }
        for (int32_t x = 0; x < w; ++x) {
            const bool last = x == w - 1;
            cols.push_back((last ? x - 1 : x) * pixel);
            // Integer columns carry a pair of weights, left then right, adding up to 16384. For w
            // = 11, column 10 uses index 9 with the pair 0, 16384.
            colW.push_back(last ? 0 : 16384);
            colW.push_back(last ? 16384 : 0);
            // Float columns carry a single weight, that of the right pixel, unlike the integer
            // pairs.
            colF.push_back(last ? 1.0f : 0.0f);
        }
    }
    std::vector<int32_t> rows, cols;
    std::vector<uint16_t> rowW, colW;
    std::vector<float> rowF, colF;
};

// Owns the two row buffers a linear kernel works in. The destructor frees both, so an object stays
// in its scope and is not copied.
struct Buffers {
    explicit Buffers(int64_t elements)
        : a(AllocAligned32(static_cast<int32_t>(elements))), b(AllocAligned32(static_cast<int32_t>(elements))) {}
    ~Buffers() {
        FreeAligned(a);
        FreeAligned(b);
    }
    void* a;
    void* b;
};

const LinearKernelFn kCnU8[kVariantCount] = {ResizeLinearCnU8_V0, ResizeLinearCnU8_V1, ResizeLinearCnU8_V2,
                                             ResizeLinearCnU8_V3, ResizeLinearCnU8_V4};
const LinearKernelFn kCnU16[kVariantCount] = {ResizeLinearCnU16_V0, ResizeLinearCnU16_V1, ResizeLinearCnU16_V2,
                                              ResizeLinearCnU16_V3, ResizeLinearCnU16_V4};
const LinearKernelFn kCnF32[kVariantCount] = {ResizeLinearCnF32_V0, ResizeLinearCnF32_V1, ResizeLinearCnF32_V2,
                                              ResizeLinearCnF32_V3, ResizeLinearCnF32_V4};
// The names end in L because kC1U8 and its relatives already denote the nearest kernels.
const LinearKernelFn kC1U8L[kVariantCount] = {ResizeLinearC1U8_V0, ResizeLinearC1U8_V1, ResizeLinearC1U8_V2,
                                              ResizeLinearC1U8_V3, ResizeLinearC1U8_V4};
const LinearKernelFn kC1U16L[kVariantCount] = {ResizeLinearC1U16_V0, ResizeLinearC1U16_V1, ResizeLinearC1U16_V2,
                                               ResizeLinearC1U16_V3, ResizeLinearC1U16_V4};
const LinearKernelFn kC1F32L[kVariantCount] = {ResizeLinearC1F32_V0, ResizeLinearC1F32_V1, ResizeLinearC1F32_V2,
                                               ResizeLinearC1F32_V3, ResizeLinearC1F32_V4};

// Identity tables reproduce the source in every layout, type and variant
// (integers exactly); a bottom-up walk of the same image gives the same rows.
template <typename E>
void CheckIdentity(const LinearKernelFn (&fns)[kVariantCount], int32_t pixelStride, int32_t channelMode,
                   bool bottomUp) {
    const int32_t w = 11, h = 6;
    // Single-channel images step by one element whatever pixelStride says; their callers here pass
    // 0.
    const int32_t pixel = channelMode == 1 ? 1 : pixelStride;
    const int32_t step = w * pixel;
    std::mt19937 rng(static_cast<uint32_t>(pixelStride * 10 + channelMode));
    std::vector<E> src(static_cast<size_t>(step) * h);
    for (auto& e : src) {
        if constexpr (std::is_same_v<E, float>) {
            e = std::uniform_real_distribution<float>(-5.0f, 5.0f)(rng);
        } else {
            e = static_cast<E>(rng());
        }
    }
    // The row offsets are built with the signed step, so in a bottom-up walk they lead from the
    // last row in memory back to the first.
    IdentityTables t(w, h, pixel, bottomUp ? -step : step);
    const bool intType = !std::is_same_v<E, float>;
    for (int32_t v : testing::RunnableVariants()) {
        Buffers buffers(int64_t{w + 4} * 4);
        // The fill value 7 marks elements a kernel must not touch, such as the fourth one when
        // three channels of four are processed.
        std::vector<E> dst(src.size(), E{7});
        // Source and destination are both entered at their last row with negative steps. The two
        // turns cancel, so the result can be compared with the source index by index.
        const E* origin = bottomUp ? src.data() + static_cast<size_t>(h - 1) * step : src.data();
        E* target = bottomUp ? dst.data() + static_cast<size_t>(h - 1) * step : dst.data();
        // Weights are passed untyped: integer kernels get the 16-bit tables, float kernels the
        // float ones. Handing over the wrong kind would compile but be misread, so the choice
        // follows the element type.
        fns[v](origin, target, bottomUp ? -step : step, bottomUp ? -step : step, w, h, t.rows.data(), t.cols.data(),
               intType ? static_cast<const void*>(t.rowW.data()) : t.rowF.data(),
               intType ? static_cast<const void*>(t.colW.data()) : t.colF.data(), buffers.a, buffers.b, pixelStride,
               channelMode);
        for (size_t i = 0; i < src.size(); ++i) {
            // With a stride of 4 and three channels, i % 4 == 3 is the element left alone; with
            // single-channel data each element is processed.
            const bool processed = channelMode == 1 || static_cast<int32_t>(i % pixel) < channelMode;
            if constexpr (std::is_same_v<E, float>) {
                // Single precision: a + (b - a) * 1 may miss b by a unit in the last place.
                ASSERT_FLOAT_EQ(dst[i], processed ? src[i] : E{7}) << "variant " << v << " element " << i;
            } else {
                ASSERT_EQ(dst[i], processed ? src[i] : E{7}) << "variant " << v << " element " << i;
            }
        }
    }
}

TEST(ImagingLinearKernel, IdentityTablesReproduceTheSourceAndKeepUnprocessedElements) {
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        // The last two numbers are the pixel stride and the channels processed: 4, 3 leaves a gap
        // in each pixel, while 3, 3 and 4, 4 fill it.
        CheckIdentity<uint8_t>(kCnU8, 4, 3, bottomUp);
        CheckIdentity<uint8_t>(kCnU8, 3, 3, bottomUp);
        CheckIdentity<uint8_t>(kCnU8, 4, 4, bottomUp);
        CheckIdentity<uint8_t>(kC1U8L, 0, 1, bottomUp);
        CheckIdentity<uint16_t>(kCnU16, 4, 3, bottomUp);
        CheckIdentity<uint16_t>(kCnU16, 4, 4, bottomUp);
        CheckIdentity<uint16_t>(kC1U16L, 0, 1, bottomUp);
        CheckIdentity<float>(kCnF32, 4, 3, bottomUp);
        CheckIdentity<float>(kCnF32, 3, 3, bottomUp);
        CheckIdentity<float>(kC1F32L, 0, 1, bottomUp);
    }
}

TEST(ImagingLinearKernel, TwoByTwoEnlargedToFourByFourEndsOnTheLastSourceRow) {
    // One channel U8: destination rows 0..3 at positions 0, 1/3, 2/3, 1.
    const uint8_t src[4] = {0, 90, 180, 255};
    // With two source rows, row 0 is the only one that has a next row, so all four destination
    // rows name it and differ just in weight.
    const int32_t rows[4] = {0, 0, 0, 0};  // the last row uses index 0 with full weight
    const uint16_t rowW[4] = {0, 5461, 10922, 16384};
    const int32_t cols[4] = {0, 0, 0, 0};
    // Each left and right pair adds up to 16384: 10923 + 5461 and 5462 + 10922 stand for the
    // positions one third and two thirds along.
    const uint16_t colW[8] = {16384, 0, 10923, 5461, 5462, 10922, 0, 16384};
    for (int32_t v : testing::RunnableVariants()) {
        Buffers buffers(16);
        uint8_t dst[16] = {};
        kC1U8L[v](src, dst, 2, 4, 4, 4, rows, cols, rowW, colW, buffers.a, buffers.b, 0, 0);
        // The corners have a weight of zero or one in both directions, so they must equal the four
        // source samples exactly. The values between them depend on rounding and are not checked
        // here.
        EXPECT_EQ(dst[0], 0);
        EXPECT_EQ(dst[3], 90);
        EXPECT_EQ(dst[12], 180);
        EXPECT_EQ(dst[15], 255) << "variant " << v;
    }
}

// Variant 4's one-loop AVX2 pass (BGRA: three of four U8 elements at stride 4)
// gives the bytes of its separate passes: random tables whose rows stay,
// advance by one or jump, whose columns are two, one or no pixel apart (in
// some tables, from some column on, further apart than the 256-bit windows
// take), with full weight on the lower row at the end; top-down and bottom-up
// over a source whose last row in memory ends at a guard page.
TEST(ImagingLinearKernel, Avx2OneLoopPassGivesTheBytesOfTheSeparatePasses) {
    if (!HostHasAvx2()) GTEST_SKIP() << "processor without AVX2: the one-loop pass was not run";
    std::mt19937 rng(41);
    // Gives a number from 0 to n - 1, so n must be at least 1.
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    for (int32_t round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        const bool bottomUp = round % 2 == 1;
        // Every tenth round is 300 to 339 pixels wide, the others 1 to 48, so both long runs and
        // rows shorter than a vector occur.
        const int32_t w = round % 10 == 0 ? 300 + pick(40) : 1 + pick(48);
        const int32_t h = 1 + pick(12);
        // In two rounds of three this equals w and no wide gap occurs; otherwise the gaps may
        // begin at any column, even the first.
        const int32_t wideFrom = round % 3 == 0 ? pick(w) : w;  // columns from here on may be 3 apart
        std::vector<int32_t> colIndex(w);
        int32_t c = pick(2);
        for (int32_t x = 0; x < w; ++x) {
            colIndex[x] = c;
            // A step of 0 repeats a source pixel, 1 moves to the next and 2 skips one; a step of 3
            // is possible only from wideFrom on.
            c += x >= wideFrom ? pick(4) : pick(3);
        }
        std::vector<int32_t> rowIndex(h);
        int32_t r = pick(2);
        for (int32_t y = 0; y < h; ++y) {
            rowIndex[y] = r;
            r += pick(4);
        }
        // The last column also reads its right neighbour, so the width is at least its index plus
        // 2. The random extra pixel decides whether that neighbour is the final one of the row.
        const int32_t srcW = colIndex[w - 1] + 2 + pick(2);
        const int32_t srcH = rowIndex[h - 1] + 2 + pick(2);
        testing::GuardedImage src(srcH, srcW * 4, testing::GuardSide::End);
        for (int32_t y = 0; y < srcH; ++y)
            testing::FillPattern(src.row(y), size_t(srcW) * 4, uint32_t(round * 100 + y));
        const int32_t step = bottomUp ? -src.step() : src.step();
        const uint8_t* origin = bottomUp ? src.BottomUp() : src.TopDown();
        std::vector<int32_t> rows(h), cols(w);
        std::vector<uint16_t> rowW(h), colW(2 * size_t(w));
        for (int32_t y = 0; y < h; ++y) {
            // Multiplying by the signed step lets one index table serve both directions.
            rows[y] = rowIndex[y] * step;
            // Weights run from 0 to 16384 inclusive. In every fourth round the last row takes the
            // full weight, so its result comes entirely from the lower source row.
            rowW[y] = static_cast<uint16_t>(y == h - 1 && round % 4 == 0 ? 16384 : pick(16385));
        }
        for (int32_t x = 0; x < w; ++x) {
            cols[x] = colIndex[x] * 4;
            // About one column in five gets a weight of exactly zero or one; the left weight is
            // then derived, so that each pair adds up to 16384.
            const auto right = static_cast<uint16_t>(pick(5) == 0 ? 16384 * pick(2) : pick(16385));
            colW[2 * x] = static_cast<uint16_t>(16384 - right);
            colW[2 * x + 1] = right;
        }
        const int32_t dstStep = w * 4 + 8;
        std::vector<uint8_t> expected(size_t(dstStep) * h);
        // Both outputs start with the same pattern. Bytes that neither path writes therefore
        // agree, while a stray write by just one of them into a gap or a fourth byte shows as a
        // difference.
        testing::FillPattern(expected.data(), expected.size(), uint32_t(round));
        std::vector<uint8_t> got = expected;
        // The separate passes run first and fill the expected image, then the one-loop pass fills
        // the other. Both go through the same kernel, and the scope object selects the path for
        // one iteration.
        for (const bool wide : {false, true}) {
            testing::WidePathScope scope(wide);
            // Each path gets new row buffers, so the second cannot profit from rows the first left
            // behind.
            Buffers buffers(int64_t{w + 4} * 3);
            std::vector<uint8_t>& out = wide ? got : expected;
            ResizeLinearCnU8_V4(origin, out.data(), step, dstStep, w, h, rows.data(), cols.data(), rowW.data(),
                                colW.data(), buffers.a, buffers.b, 4, 3);
        }
        ASSERT_EQ(got, expected) << "width " << w << " height " << h << (bottomUp ? " bottom-up" : "");
    }
}

}  // namespace
}  // namespace qn::imaging
