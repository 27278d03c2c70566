// Lanczos-3 kernels: the six-row caches (recording row passes), the kernel
// tables' Lanczos slots, and resizes through the drivers against a direct
// double-precision Lanczos-3 with edge replication.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ResizeBgraDrivers.h"
#include "imaging/interp/KernelTable.h"
#include "imaging/interp/LanczosKernelWalk.h"
#include "imaging/interp/LanczosKernels.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

// ---------------------------------------------------------------- caches

// Recording passes over a float "image" that is never read: a filtered buffer
// holds the filtered row's offset; copies are recorded; the vertical pass
// records the six offsets it combines.
struct Record {
    // Recorded offsets are measured from this pointer in floats, so they may be negative for rows
    // above the region or for a bottom-up walk.
    const float* base = nullptr;
    // Starts with one empty group because Spy appends to the last group before a vertical pass has
    // run. SpyY opens the next group, so group i holds the rows filtered for destination row i,
    // and one more group is left open at the end.
    std::vector<std::vector<int32_t>> filtered{{}};
    // Grouped like the filtered rows, one counter per destination row, starting with a zero for
    // the first row.
    std::vector<int32_t> copies{0};
    std::vector<std::vector<int32_t>> combined;
};
// The row passes are plain function pointers without a context argument, so they reach the current
// record through this global. RunWalk sets it around the walk.
Record* gRecord = nullptr;

// Writes the row's own offset into the first element of the buffer as a tag. SpyY later reads the
// tags back, which shows what a buffer really holds, however the walk has rotated its buffer
// pointers.
void Spy(const float* row, float* out) {
    const int32_t offset = static_cast<int32_t>(row - gRecord->base);
    out[0] = static_cast<float>(offset);
    gRecord->filtered.back().push_back(offset);
}
void SpyX(const float* row, const int32_t*, const float*, float* out, int32_t, int32_t, int32_t) { Spy(row, out); }
void SpyXC3(const float* row, int32_t, const int32_t*, const float*, float* out, int32_t, int32_t, int32_t) {
    Spy(row, out);
}
void SpyIX(const float* row, const int32_t*, const float*, float* out, int32_t) { Spy(row, out); }
void SpyIXC3(const float* row, int32_t, const int32_t*, const float*, float* out, int32_t) { Spy(row, out); }
// Reads the tags of the six buffers in the order in which they are passed, so a wrong rotation
// shows up as a wrong sequence and not just as a wrong set. It then closes the groups of this
// destination row, since a vertical pass is the last step for a row.
void SpyY(float*, int32_t, const float*, const float* a, const float* b, const float* c, const float* d, const float* e,
          const float* f) {
    gRecord->combined.push_back(
        {int32_t(a[0]), int32_t(b[0]), int32_t(c[0]), int32_t(d[0]), int32_t(e[0]), int32_t(f[0])});
    gRecord->filtered.emplace_back();
    gRecord->copies.push_back(0);
}
// Really copies the data, n units of four bytes, so that a replicated buffer carries the tag of
// the row it repeats. Without that, the combined offsets of a window at the image edge could not
// be compared with Window.
int32_t SpyCopy(const void* from, void* to, int32_t n) {
    std::memcpy(to, from, size_t(n) * 4);
    ++gRecord->copies.back();
    return 0;
}
// The initialisers are positional, so the order must follow the members of the row set. The two
// vertical entries share SpyY, which makes the record independent of which one the walk picks.
const LanczosRowSet<float> kSpyRows = {SpyX, SpyXC3, SpyX, SpyY, SpyY, SpyCopy};
const LanczosInteriorRowSet<float> kSpyInteriorRows = {SpyIX, SpyIXC3, SpyIX, SpyY, SpyY};

// Geometry of one walk. Rows count from the region's top: roiY rows exist above it and availHeight
// rows from it downwards. A negative step stands for an image stored bottom-up.
struct Walk {
    int32_t step;
    int32_t roiY;
    int32_t availHeight;
    int32_t enlarge;
    std::vector<int32_t> rows;  // base row of each destination row
};

// Runs one walk over a single column and returns what the spies saw. Weights and column data are
// zero because the spies ignore them. With interior set, roiY, availHeight and enlarge are not
// passed on, so they have no effect there.
Record RunWalk(const Walk& w, bool interior = false) {
    std::vector<float> image(1);
    Record rec;
    rec.base = image.data();
    gRecord = &rec;
    std::vector<int32_t> offsets;
    // The walks take row positions as offsets already multiplied by the step, not as row numbers.
    for (int32_t r : w.rows) offsets.push_back(r * w.step);
    std::vector<float> weights(6 * offsets.size(), 0.0f);
    int32_t colOffsets[1] = {0};
    float cols[6] = {};
    float b[6][4];
    float dst[1];
    const int32_t h = int32_t(offsets.size());
    if (interior) {
        LanczosInteriorWalk(kSpyInteriorRows, true, image.data(), dst, w.step, 1, 1, h, offsets.data(), colOffsets,
                            weights.data(), cols, b[0], b[1], b[2], b[3], b[4], b[5], 0, 0);
    } else {
        LanczosWalk(kSpyRows, true, image.data(), dst, w.step, 1, 1, h, offsets.data(), colOffsets, weights.data(),
                    cols, b[0], b[1], b[2], b[3], b[4], b[5], 0, w.roiY, 1, w.availHeight, w.enlarge, 0, 0);
    }
    // The record is a local that is about to be returned, so the global must not keep pointing at
    // it.
    gRecord = nullptr;
    return rec;
}

// Rows base - 2 .. base + 3, held inside the image (rows -roiY .. H - 1), as offsets.
std::vector<int32_t> Window(const Walk& w, int32_t base) {
    std::vector<int32_t> rows;
    for (int32_t k = -2; k <= 3; ++k) {
        // The clamp works on row numbers and the step is applied afterwards, so the same code
        // serves negative steps. With step 10, roiY 1, height 9 and base 0, rows -2 to 3 become
        // -1, -1, 0, 1, 2, 3, giving -10, -10, 0, 10, 20, 30.
        rows.push_back(std::clamp(base + k, -w.roiY, w.availHeight - 1) * w.step);
    }
    return rows;
}

// A single destination row at base 0 isolates the first fill of the six buffers. The heights and
// tops cover windows cut off below, above, on both sides and not at all.
TEST(ImagingLanczosKernel, InitialFillOverAvailableHeightAndRegionTop) {
    for (int32_t H : {1, 2, 3, 9}) {
        for (int32_t roiY : {0, 1, 2, 5}) {
            for (int32_t enlarge : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << "height " << H << " top " << roiY << " enlarge " << enlarge);
                const Walk w{10, roiY, H, enlarge, {0}};
                const Record rec = RunWalk(w);
                ASSERT_EQ(rec.combined.size(), 1u);
                EXPECT_EQ(rec.combined[0], Window(w, 0));
                // Rows 0, 1, 2 as far as they exist, the rows above, then row 3.
                std::vector<int32_t> expected;
                // The order of the pushes matters, as the recorded sequence is compared as a
                // whole. For height 2, top 1 and no enlargement it is 0, 10, then -10, then 10
                // again for the replicated row 3.
                for (int32_t r = 0; r < std::min(H, 3); ++r) expected.push_back(r * 10);
                if (roiY >= 2) expected.push_back(-20);
                if (roiY >= 1) expected.push_back(-10);
                // Without the enlarge flag row 3 is filtered even when it only repeats the last
                // row. With the flag it is filtered if it exists and copied otherwise.
                if (enlarge == 0 || H > 3) expected.push_back(std::min(3, H - 1) * 10);
                EXPECT_EQ(rec.filtered[0], expected);
                // Copies fill what was not filtered, so both counts add up to six. Height 2, top 1
                // without enlargement gives 1 + 1 + 0 = 2 copies beside four filtered rows; with
                // enlargement the last row moves over, giving three and three.
                const int32_t copies = (H == 1   ? 2
                                        : H == 2 ? 1
                                                 : 0) +
                                       (roiY == 0   ? 2
                                        : roiY == 1 ? 1
                                                    : 0) +
                                       (enlarge != 0 && H <= 3 ? 1 : 0);
                EXPECT_EQ(rec.copies[0], copies);
            }
        }
    }
}

// Checks the steps after the first fill: an advance of n rows should bring in min(n, 6) new
// buffers, while the others are kept by rotation.
TEST(ImagingLanczosKernel, CacheTurnsByTheAdvanceAndFiltersOnlyNewRows) {
    struct Case {
        const char* name;
        Walk walk;
        // One entry fewer than the walk has rows. Entry i - 1 belongs to the step from row i - 1
        // to row i.
        std::vector<int32_t> filtered;  // rows filtered for each destination row after the first
    };
    // The counts follow from the differences of the base rows. In the first case 2, 2, 3, 5, 10,
    // 16, 25 advances by 0, 1, 2, 5, 6, 9, and the 9 is capped at 6 because the cache has six
    // buffers. Near the bottom, 9 to 11 still counts 2, although both new rows repeat row 11.
    const Case cases[] = {
        {"reduction: advances 0, 1, 2, 5, 6, 9", {10, 3, 40, 0, {2, 2, 3, 5, 10, 16, 25}}, {0, 1, 2, 5, 6, 6}},
        {"reduction near the bottom", {10, 0, 12, 0, {0, 3, 6, 9, 11}}, {3, 3, 3, 2}},
        {"bottom-up reduction", {-10, 3, 40, 0, {2, 2, 3, 5, 10, 16, 25}}, {0, 1, 2, 5, 6, 6}},
        {"enlargement", {10, 0, 6, 1, {0, 0, 1, 1, 2, 3, 3, 4, 5, 5}}, {0, 1, 0, 1, 1, 0, 1, 1, 0}},
        {"bottom-up enlargement", {-7, 2, 6, 1, {0, 1, 2, 3, 4, 5}}, {1, 1, 1, 1, 1}},
        {"enlargement flag with an advance of three rows", {10, 0, 20, 1, {0, 1, 4, 5}}, {1, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Record rec = RunWalk(c.walk);
        ASSERT_EQ(rec.combined.size(), c.walk.rows.size());
        for (size_t i = 0; i < c.walk.rows.size(); ++i) {
            // The combined rows must equal the clamped window whatever was cached, so this catches
            // stale buffers that the counts below would miss.
            EXPECT_EQ(rec.combined[i], Window(c.walk, c.walk.rows[i])) << "row " << i;
            if (i > 0) {
                // Counting the last row's filtered rows and copies: the replicated
                // bottom rows of an enlargement are copied, not filtered.
                EXPECT_EQ(int32_t(rec.filtered[i].size()) + rec.copies[i], c.filtered[i - 1]) << "row " << i;
            }
        }
    }
    // After the advance of 9 rows (16 -> 25) rows 20 to 22 were never read.
    const Record rec = RunWalk(cases[0].walk);
    for (const auto& rows : rec.filtered) {
        // The window of base 16 ends at row 19 and that of base 25 starts at row 23. With step 10
        // the skipped rows are the offsets 200 to 220.
        for (int32_t r : rows) EXPECT_TRUE(r < 200 || r > 220) << r;
    }
    // Enlargement: every source row is filtered once in the whole call.
    std::vector<int32_t> all;
    // The loop's range is a member of the returned temporary, and binding to it keeps the whole
    // record alive until the loop ends.
    for (const auto& rows : RunWalk(cases[3].walk).filtered) all.insert(all.end(), rows.begin(), rows.end());
    std::sort(all.begin(), all.end());
    // After sorting, equal offsets would be neighbours, so reaching the end means that no row was
    // filtered twice.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(ImagingLanczosKernel, InteriorCacheFiltersTheNewRowsFromTheHighestDown) {
    // Bases from 5 to 35 in 100 rows keep base - 2 to base + 3 inside the image, as the interior
    // walk receives no limits to clamp against. The advances are 0, 1, 2, 3, 4, 5, 6 and 9.
    const Walk w{10, 0, 100, 0, {5, 5, 6, 8, 11, 15, 20, 26, 35}};
    const Record rec = RunWalk(w, true);
    ASSERT_EQ(rec.combined.size(), w.rows.size());
    // The first fill runs upwards from row 3 to row 8, unlike the later steps, which start at the
    // highest new row.
    EXPECT_EQ(rec.filtered[0], (std::vector<int32_t>{30, 40, 50, 60, 70, 80}));
    // One count per advance, capped at six: the last advance of 9 rows replaces the whole cache.
    const size_t counts[] = {0, 1, 2, 3, 4, 5, 6, 6};
    for (size_t i = 0; i < w.rows.size(); ++i) {
        std::vector<int32_t> window;
        for (int32_t k = -2; k <= 3; ++k) window.push_back((w.rows[i] + k) * 10);
        EXPECT_EQ(rec.combined[i], window) << "row " << i;
        if (i > 0) {
            EXPECT_EQ(rec.filtered[i].size(), counts[i - 1]) << "row " << i;
        }
    }
    // An advance of 3 rows (5 -> 8... 8 -> 11) filters 11 + 3, + 2, + 1, highest first.
    EXPECT_EQ(rec.filtered[4], (std::vector<int32_t>{140, 130, 120}));
    // Bottom-up: the mirrored rows.
    const Walk up{-10, 0, 100, 0, w.rows};
    const Record mirrored = RunWalk(up, true);
    for (size_t i = 0; i < w.rows.size(); ++i) {
        ASSERT_EQ(mirrored.filtered[i].size(), rec.filtered[i].size());
        for (size_t k = 0; k < rec.filtered[i].size(); ++k) {
            // The same base rows with the step negated must give the same sequence of offsets with
            // the opposite sign, so the order is checked as well as the rows.
            EXPECT_EQ(mirrored.filtered[i][k], -rec.filtered[i][k]);
        }
    }
}

// ---------------------------------------------------------------- table audit

TEST(ImagingLanczosKernel, EverySlotHoldsItsVariantsKernel) {
// Lists the twelve kernels of one variant in slot order: the edge kernels before the interior
// ones, within these Cn before C1, and within those U8, U16, F32. The position in this list is
// what ties a kernel to its slot number.
#define QN_EXPECTED(v)                                                                                                 \
    {                                                                                                                  \
        reinterpret_cast<const void*>(ResizeLanczosCnU8_V##v), reinterpret_cast<const void*>(ResizeLanczosCnU16_V##v), \
            reinterpret_cast<const void*>(ResizeLanczosCnF32_V##v),                                                    \
            reinterpret_cast<const void*>(ResizeLanczosC1U8_V##v),                                                     \
            reinterpret_cast<const void*>(ResizeLanczosC1U16_V##v),                                                    \
            reinterpret_cast<const void*>(ResizeLanczosC1F32_V##v),                                                    \
            reinterpret_cast<const void*>(ResizeLanczosInteriorCnU8_V##v),                                             \
            reinterpret_cast<const void*>(ResizeLanczosInteriorCnU16_V##v),                                            \
            reinterpret_cast<const void*>(ResizeLanczosInteriorCnF32_V##v),                                            \
            reinterpret_cast<const void*>(ResizeLanczosInteriorC1U8_V##v),                                             \
            reinterpret_cast<const void*>(ResizeLanczosInteriorC1U16_V##v),                                            \
            reinterpret_cast<const void*>(ResizeLanczosInteriorC1F32_V##v)                                             \
    }
    const void* expected[5][12] = {QN_EXPECTED(0), QN_EXPECTED(1), QN_EXPECTED(2), QN_EXPECTED(3), QN_EXPECTED(4)};
#undef QN_EXPECTED
    for (int v = 0; v < 5; ++v) {
        // The list starts at slot 21, hence the index s - 21: slot 27 is compared with entry 6,
        // the first interior kernel.
        for (int s = 21; s <= 32; ++s) {
            EXPECT_EQ(KernelSlotAddress(kKernelTables[v], s), expected[v][s - 21]) << "variant " << v << " slot " << s;
        }
    }
}

// ---------------------------------------------------------------- interior kernels

// On a region whose every tap lies inside the image, the interior kernels of
// slots 27-32 compute what the kernels of slots 21-26 compute: in variants 2-4
// bit for bit (their edge passes hand such rows to the interior passes whole),
// in variants 0 and 1 up to the last bit of a horizontal sum.
template <typename T>
void CheckInteriorKernels(int v, int32_t mode, int32_t stride, double rowStep, int32_t enlarge) {
    SCOPED_TRACE(::testing::Message() << "variant " << v << " element size " << sizeof(T) << " mode " << mode
                                      << " stride " << stride << " row step " << rowStep);
    // The region starts three pixels in from the left and top. Taps reach two back and three
    // forward, so base 0 reads from pixel 1 of the image.
    constexpr int32_t kWidth = 40, kHeight = 30, kLeft = 3, kTop = 3;
    const bool single = mode == 1;
    // Source elements from one pixel to the next. Three-channel mode takes the stride, so its
    // pixels may be three or four elements apart.
    const int32_t P = single ? 1 : mode == 4 ? 4 : stride;
    // Floats per pixel in the row buffers. It differs from the source spacing when three channels
    // are taken from four-element pixels.
    const int32_t C = single ? 1 : mode == 3 ? 3 : 4;
    // Counted in elements, not bytes. The five extra elements keep the step from being equal to
    // the packed row width.
    const int32_t srcStep = kWidth * P + 5;
    std::vector<T> image(size_t(srcStep) * kHeight);
    std::mt19937 rng(51);
    for (T& e : image) {
        e = sizeof(T) == 4 ? T(float(rng() % 5000) * 0.05f) : T(rng() % (sizeof(T) == 1 ? 256 : 65536));
    }
    const T* origin = image.data() + kTop * srcStep + kLeft * P;
    // Sizes small enough for the far edges too. The last column is at int(18 * 0.77) = 13, so its
    // taps end at image column 3 + 13 + 3 = 19 of 40. With a row step of 1.3 the last row is 16
    // and its taps end at row 22 of 30.
    const int32_t W = 19, H = 14;
    std::vector<int32_t> rowOffsets(H), colOffsets(W);
    std::vector<float> rowFractions(H), colFractions(W);
    for (int32_t i = 0; i < H; ++i) {
        const double p = i * rowStep;
        // The whole part selects the source row and the fraction selects its weights. At i = 3 and
        // step 1.3 the position is 3.9, giving three row steps and a fraction of about 0.9.
        rowOffsets[i] = int32_t(p) * srcStep;
        rowFractions[i] = float(p - int32_t(p));
    }
    for (int32_t j = 0; j < W; ++j) {
        const double p = j * 0.77;
        colOffsets[j] = int32_t(p) * P;
        colFractions[j] = float(p - int32_t(p));
    }
    const Lanczos3WeightBuilder& build = kLanczos3WeightBuilders[v];
    std::vector<float> rowWeights(6 * H), colWeights(6 * W);
    for (auto [f, n, w] : {std::tuple{rowFractions.data(), H, rowWeights.data()},
                           std::tuple{colFractions.data(), W, colWeights.data()}}) {
        // A variant's builder comes in one of two forms, and the one that works from a table needs
        // that table handed in. Both kernels later get the same weights, so a difference in the
        // output cannot come from here.
        if (build.withTable != nullptr) {
            build.withTable(f, n, w, build.table);
        } else {
            build.direct(f, n, w);
        }
    }
    std::vector<float> buffers[6];
    // The eight spare floats are 32 bytes, enough for the alignment below to move the start by up
    // to 31 bytes and still leave (W + 4) * C floats.
    for (auto& b : buffers) b.assign(size_t(W + 4) * C + 8, 0.0f);
    float* b[6];
    for (int k = 0; k < 6; ++k) {
        b[k] = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(buffers[k].data()) + 31) & ~uintptr_t{31});
    }
    const int32_t dstStep = W * (single ? 1 : stride);
    // Both outputs start from the same value, so elements that neither kernel writes also compare
    // equal, and the value 3 marks the untouched fourth elements.
    std::vector<T> edge(size_t(dstStep) * H, T(3)), interior(size_t(dstStep) * H, T(3));
    const int32_t t = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : 2;
    const KernelTable& table = kKernelTables[v];
    // The table holds three multi-channel entries followed by three single-channel ones, with the
    // element type choosing within each group. The limits are what remains of the image to each
    // side of the origin: 3 left and above, 37 right and 27 down.
    table.lanczos->slot[(single ? 3 : 0) + t](origin, edge.data(), srcStep, dstStep, W, H, rowOffsets.data(),
                                              colOffsets.data(), rowWeights.data(), colWeights.data(), b[0], b[1], b[2],
                                              b[3], b[4], b[5], kLeft, kTop, kWidth - kLeft, kHeight - kTop, enlarge,
                                              single ? 1 : stride, mode);
    if (single) {
        table.interior->single[t](origin, interior.data(), srcStep, dstStep, W, H, rowOffsets.data(), colOffsets.data(),
                                  rowWeights.data(), colWeights.data(), b[0], b[1], b[2], b[3], b[4], b[5]);
    } else {
        table.interior->multi[t](origin, interior.data(), srcStep, dstStep, W, H, rowOffsets.data(), colOffsets.data(),
                                 rowWeights.data(), colWeights.data(), b[0], b[1], b[2], b[3], b[4], b[5], stride,
                                 mode);
    }
    // The byte comparison is deliberately stricter than a comparison of values: for floats it also
    // tells 0.0 from -0.0.
    if (v >= 2) {
        EXPECT_EQ(std::memcmp(edge.data(), interior.data(), edge.size() * sizeof(T)), 0);
    } else {
        for (size_t e = 0; e < edge.size(); ++e) {
            ASSERT_NEAR(double(edge[e]), double(interior[e]), sizeof(T) == 4 ? 1e-3 : 1.0) << "element " << e;
        }
    }
    // The fourth element of three-of-four pixels is left as it was.
    for (int32_t i = 0; mode == 3 && stride == 4 && i < H; ++i) {
        for (int32_t j = 0; j < W; ++j) ASSERT_EQ(interior[size_t(i) * dstStep + 4 * j + 3], T(3));
    }
}

TEST(ImagingLanczosKernel, InteriorKernelsMatchTheEdgeKernelsOnInteriorRegions) {
    for (int v = 0; v < 5; ++v) {
        // Kernels of a variant that the host cannot execute are skipped, since calling them could
        // stop the whole test program.
        if (!HostCanRunVariant(v)) {
            continue;
        }
        for (auto [mode, stride] : {std::pair{4, 4}, std::pair{3, 4}, std::pair{3, 3}, std::pair{1, 1}}) {
            // The enlarge flag goes with a row step below one: 1.3 is a reduction and 0.6 an
            // enlargement.
            for (auto [rowStep, enlarge] : {std::pair{1.3, 0}, std::pair{0.6, 1}}) {
                CheckInteriorKernels<uint8_t>(v, mode, stride, rowStep, enlarge);
                CheckInteriorKernels<uint16_t>(v, mode, stride, rowStep, enlarge);
                CheckInteriorKernels<float>(v, mode, stride, rowStep, enlarge);
            }
        }
    }
}

// ---------------------------------------------------------------- resizes

double Lanczos3(double x) {
    x = std::fabs(x);
    // The formula below would be 0 / 0 at zero, where the kernel's limit is 1.
    if (x < 1e-12) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = M_PI * x;
    // The product of sinc(x) and sinc(x / 3) over one denominator. At x = 0.5 it is 3 * 1 * 0.5 /
    // 2.467, about 0.608; at x = 1.5 it is about -0.135, the negative lobe that lets results
    // overshoot the input range.
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Source index and six weights of each destination coordinate, as the driver maps them.
struct Taps {
    // Counted from the region's edge, not the image's. Weight k belongs to the sample at index - 2
    // + k.
    int32_t index;
    double w[6];
};
std::vector<Taps> Map(int32_t roiExtent, double factor, int32_t count) {
    const double scaled = roiExtent * factor;
    // Ends are mapped to ends: 48 pixels halved give 47 / 23, about 2.043, so destination 23 lands
    // on source 47. The unrounded scaled size is used, so with a fractional size such as 22.1 the
    // last position falls short of the last source pixel. A scaled size of one or less keeps the
    // position at 0.
    const double step = scaled > 1.0 ? (roiExtent - 1) / (scaled - 1) : 0.0;
    std::vector<Taps> taps(count);
    double p = 0.0;
    for (int32_t j = 0; j < count; ++j, p += step) {
        Taps& t = taps[j];
        // The position is a running sum and may end just below a whole number. The small addend
        // makes 46.99999999 count as 47; the fraction is then slightly negative, which the weights
        // tolerate.
        t.index = int32_t(p + 1e-7);
        const double f = p - t.index;
        double sum = 0;
        for (int k = 0; k < 6; ++k) sum += t.w[k] = Lanczos3(k - 2 - f);
        // Six raw taps do not add up to exactly one; at a fraction of 0.5 they give about 0.994.
        // Dividing by the sum keeps a flat area at its value.
        for (double& x : t.w) x /= sum;
    }
    return taps;
}

// Direct separable Lanczos-3 over the whole source image with edge replication.
std::vector<double> Direct(const std::vector<double>& image, int32_t width, int32_t height, int32_t channels,
                           int32_t roiX, int32_t roiY, int32_t roiW, int32_t roiH, double xf, double yf, int32_t W,
                           int32_t H) {
    const std::vector<Taps> cols = Map(roiW, xf, W), rows = Map(roiH, yf, H);
    std::vector<double> out(size_t(W) * H * channels);
    for (int32_t i = 0; i < H; ++i) {
        for (int32_t j = 0; j < W; ++j) {
            for (int32_t c = 0; c < channels; ++c) {
                double s = 0;
                for (int a = 0; a < 6; ++a) {
                    // Clamping uses the image's limits and not the region's, so pixels outside the
                    // region but inside the image take part. With roiY 1 and index 0 the rows are
                    // 0, 0, 1, 2, 3, 4.
                    const int32_t y = std::clamp(roiY + rows[i].index - 2 + a, 0, height - 1);
                    for (int b = 0; b < 6; ++b) {
                        const int32_t x = std::clamp(roiX + cols[j].index - 2 + b, 0, width - 1);
                        s += rows[i].w[a] * cols[j].w[b] * image[(size_t(y) * width + x) * channels + c];
                    }
                }
                out[(size_t(i) * W + j) * channels + c] = s;
            }
        }
    }
    return out;
}

using ResizeFn = int32_t (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*,
                             int32_t, int32_t, int32_t, double, double, int32_t);
const ResizeFn kResizeBgra[5] = {ResizeBgraImage_V0, ResizeBgraImage_V1, ResizeBgraImage_V2, ResizeBgraImage_V3,
                                 ResizeBgraImage_V4};

struct Region {
    const char* name;
    int32_t width, height, roiX, roiY, roiW, roiH;
    double xf, yf;
};
// The regions differ in which edges the taps cross and in whether an axis shrinks or grows. In the
// fourth, 19 + 11 = 30 and 17 + 9 = 26, so the region ends exactly at the image's corner.
const Region kRegions[] = {
    {"whole image, halved", 48, 36, 0, 0, 48, 36, 0.5, 0.5},
    {"whole image, enlarged", 24, 20, 0, 0, 24, 20, 1.5, 2.0},
    {"inside, mixed", 40, 30, 9, 7, 17, 13, 1.3, 0.6},
    {"at the right and bottom edges", 30, 26, 19, 17, 11, 9, 0.8, 1.7},
    {"at the left and top edges by one", 30, 26, 1, 1, 12, 10, 1.0, 0.45},
    {"strong reduction", 64, 50, 3, 2, 60, 47, 0.2, 0.13},
};

TEST(ImagingLanczosKernel, BgraResizesMatchADirectLanczosWithinTwo) {
    std::mt19937 rng(41);
    for (int v = 0; v < 5; ++v) {
        if (!HostCanRunVariant(v)) continue;
        for (const Region& r : kRegions) {
            for (bool bottomUp : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "variant " << v << ", " << r.name << (bottomUp ? ", bottom-up" : ""));
                const int32_t step = r.width * 4 + 8;
                std::vector<uint8_t> src(size_t(step) * r.height);
                // Smooth gradients with a few sharp steps.
                for (int32_t y = 0; y < r.height; ++y) {
                    for (int32_t x = 0; x < r.width; ++x) {
                        for (int32_t c = 0; c < 4; ++c) {
                            const int32_t g = (x * 7 + y * 5 * (c + 1)) % 256;
                            src[size_t(y) * step + 4 * x + c] = uint8_t((x % 9 == 4 && c == 1) ? 255 - g : g);
                        }
                    }
                }
                // Three packed channels for the reference, held in the order in which the driver
                // sees the rows. The fourth byte is left out because it is checked separately.
                std::vector<double> image(size_t(r.width) * r.height * 3);
                for (int32_t y = 0; y < r.height; ++y) {
                    // A bottom-up call starts at the last row in memory and steps backwards, so
                    // its row 0 is memory row height - 1. The reference has to be flipped in the
                    // same way.
                    const int32_t my = bottomUp ? r.height - 1 - y : y;
                    for (int32_t x = 0; x < r.width; ++x) {
                        for (int32_t c = 0; c < 3; ++c) {
                            image[(size_t(y) * r.width + x) * 3 + c] = src[size_t(my) * step + 4 * x + c];
                        }
                    }
                }
                // Sizes are truncated: 9 * 1.7 = 15.3 gives 15. The addend protects products that
                // should be whole but come out slightly too small.
                const int32_t W = int32_t(r.roiW * r.xf + 1e-7), H = int32_t(r.roiH * r.yf + 1e-7);
                testing::CanaryImage dst(H, W * 4);
                // A known value in the rows makes it visible below whether the fourth byte of a
                // pixel was written.
                dst.FillRows(0x5c);
                const uint8_t* origin = bottomUp ? src.data() + size_t(step) * (r.height - 1) : src.data();
                ASSERT_EQ(kResizeBgra[v](origin, r.width, r.height, bottomUp ? -step : step, r.roiX, r.roiY, r.roiW,
                                         r.roiH, dst.TopDown(), dst.step(), W, H, r.xf, r.yf, kInterpLanczos3),
                          kStatusOk);
                EXPECT_TRUE(dst.Intact());
                const std::vector<double> ref =
                    Direct(image, r.width, r.height, 3, r.roiX, r.roiY, r.roiW, r.roiH, r.xf, r.yf, W, H);
                int32_t worst = 0;
                for (int32_t i = 0; i < H; ++i) {
                    for (int32_t j = 0; j < W; ++j) {
                        for (int32_t c = 0; c < 3; ++c) {
                            // Rounds to nearest and then clamps, because the negative lobes can
                            // push the exact result below 0 or above 255 beside a sharp step.
                            const double e = std::clamp(std::floor(ref[(size_t(i) * W + j) * 3 + c] + 0.5), 0.0, 255.0);
                            worst = std::max(worst, std::abs(dst.row(i)[4 * j + c] - int32_t(e)));
                        }
                        ASSERT_EQ(dst.row(i)[4 * j + 3], 0x5c) << "alpha of " << i << ", " << j;
                    }
                }
                // Checked once per image, so a failure reports the largest deviation instead of
                // the first one over the limit.
                EXPECT_LE(worst, 2);
            }
        }
    }
}

// The other element types and layouts through the general driver: U16 and
// F32 with four channels, one channel, and planar data.
TEST(ImagingLanczosKernel, OtherTypesAndLayoutsMatchTheDirectLanczos) {
    using Driver =
        int32_t (*)(const void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, void*, int32_t, int32_t,
                    int32_t, double, double, double, double, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    const Driver drivers[5] = {ResizeImageInterpolated_V0, ResizeImageInterpolated_V1, ResizeImageInterpolated_V2,
                               ResizeImageInterpolated_V3, ResizeImageInterpolated_V4};
    // Taps stay within columns 2 to 26 and rows 1 to 20 of the 30 by 24 image, so edge replication
    // plays no part and differences come from the type or layout.
    const Region r = {"inside", 30, 24, 4, 3, 20, 17, 1.4, 0.7};
    const int32_t W = int32_t(r.roiW * r.xf + 1e-7), H = int32_t(r.roiH * r.yf + 1e-7);
    for (int v = 0; v < 5; ++v) {
        if (!HostCanRunVariant(v)) continue;
        for (int32_t type : {1, 2}) {
            for (int32_t mode : {4, 3, 1}) {
                for (int32_t planar : {0, 1}) {
                    // Planar data is tested with three or four planes. The plane count below would
                    // turn a planar mode 1 into four planes.
                    if (planar && mode == 1) continue;
                    SCOPED_TRACE(::testing::Message()
                                 << "variant " << v << " type " << type << " mode " << mode << " planar " << planar);
                    // A plane holds one channel, so steps and buffers shrink accordingly and the
                    // plane loop takes over the remaining channels.
                    const int32_t channels = planar ? 1 : mode;
                    const int32_t planes = planar ? (mode == 3 ? 3 : 4) : 1;
                    const size_t esize = type == 1 ? 2 : 4;
                    // Steps are in bytes here, and the rows are packed without padding.
                    const int32_t srcStep = int32_t(r.width * channels * esize);
                    const int32_t dstStep = int32_t(W * channels * esize);
                    std::vector<std::vector<uint8_t>> s(planes), d(planes);
                    std::vector<std::vector<double>> image(planes);
                    for (int32_t p = 0; p < planes; ++p) {
                        s[p].resize(size_t(srcStep) * r.height);
                        d[p].resize(size_t(dstStep) * H);
                        image[p].resize(size_t(r.width) * r.height * channels);
                        for (size_t e = 0; e < image[p].size(); ++e) {
                            // The pattern repeats after 200 elements and is shifted by 11 per
                            // plane, so swapped planes would be noticed. The largest 16-bit value
                            // is 199 * 300 = 59700, which fits; floats reach 99.5.
                            const double value = double((e * 37 + p * 11) % 200) * (type == 1 ? 300.0 : 0.5);
                            image[p][e] = value;
                            if (type == 1) {
                                const uint16_t u = uint16_t(value);
                                std::memcpy(s[p].data() + 2 * e, &u, 2);
                            } else {
                                const float f = float(value);
                                std::memcpy(s[p].data() + 4 * e, &f, 4);
                            }
                        }
                    }
                    const void* srcPlanes[4] = {s[0].data(), planes > 1 ? s[1].data() : nullptr,
                                                planes > 2 ? s[2].data() : nullptr, planes > 3 ? s[3].data() : nullptr};
                    void* dstPlanes[4] = {d[0].data(), planes > 1 ? d[1].data() : nullptr,
                                          planes > 2 ? d[2].data() : nullptr, planes > 3 ? d[3].data() : nullptr};
                    // For planar data the driver gets the address of the array of plane pointers,
                    // otherwise the pixels themselves. The unused entries of that array are null.
                    const void* src = planar ? static_cast<const void*>(srcPlanes) : s[0].data();
                    void* dst = planar ? static_cast<void*>(dstPlanes) : d[0].data();
                    ASSERT_EQ(
                        drivers[v](src, r.width, r.height, srcStep, r.roiX, r.roiY, r.roiW, r.roiH, dst, dstStep, W, H,
                                   r.xf, r.yf, 0.0, 0.0, planar ? 0 : mode, mode, type, planar, kInterpLanczos3, 1),
                        kStatusOk);
                    for (int32_t p = 0; p < planes; ++p) {
                        const std::vector<double> ref = Direct(image[p], r.width, r.height, channels, r.roiX, r.roiY,
                                                               r.roiW, r.roiH, r.xf, r.yf, W, H);
                        for (size_t e = 0; e < ref.size(); ++e) {
                            double got;
                            if (type == 1) {
                                uint16_t u;
                                std::memcpy(&u, d[p].data() + 2 * e, 2);
                                got = u;
                                const double want = std::clamp(std::floor(ref[e] + 0.5), 0.0, 65535.0);
                                // 257 is 65535 / 255, so the tolerance is two steps of an 8-bit
                                // scale, the same bound as in the BGRA test.
                                ASSERT_NEAR(got, want, 2 * 257) << "plane " << p << " element " << e;
                            } else {
                                float f;
                                std::memcpy(&f, d[p].data() + 4 * e, 4);
                                // Floats are compared with the reference as it is, neither rounded
                                // nor clamped, so overshoots below zero have to match as well.
                                ASSERT_NEAR(f, ref[e], 0.5) << "plane " << p << " element " << e;
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qn::imaging
