// Lanczos-3 row passes: every member against an emulation of its own
// summation order, bit for bit; the columns the edge walk reads; the vertical
// pass's rounding thresholds and the three-of-four scatter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "imaging/core/ProcessorDetect.h"
#include "imaging/rowloops/LanczosRowLoops.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using testing::GuardedBuffer;
using testing::GuardSide;

// ---------------------------------------------------------------- members

template <typename T>
using EdgeFn = void (*)(const T*, const int32_t*, const float*, float*, int32_t, int32_t, int32_t);
// The stride S follows the source pointer and counts elements, so one member serves both packed
// triples (S = 3) and triples held in four-element pixels (S = 4). The C4 and C1 signatures carry
// no stride because there it equals the channel count. Offsets count elements too: column x is
// passed as x * S.
template <typename T>
using EdgeC3Fn = void (*)(const T*, int32_t, const int32_t*, const float*, float*, int32_t, int32_t, int32_t);
// An interior pass gets no left or right bound, so it has nothing to clamp against. The caller
// must pick centres whose taps, x - 2 to x + 3, all lie inside the row.
template <typename T>
using InteriorFn = void (*)(const T*, const int32_t*, const float*, float*, int32_t);
template <typename T>
using InteriorC3Fn = void (*)(const T*, int32_t, const int32_t*, const float*, float*, int32_t);
// Destination and count come first, then one set of six weights shared by the whole row, then the
// six row buffers from top tap to bottom tap. The horizontal passes differ here: they take six
// weights for each pixel.
template <typename T>
using VerticalFn = void (*)(T*, int32_t, const float*, const float*, const float*, const float*, const float*,
                            const float*, const float*);

// One table per sample type, filled by position from QN_MEMBERS, so the field order here and the
// order in that macro must change together. Several fields share a type (xC4 and xC1, iC4 and iC1,
// y and y34), so swapping two of those would still compile and would test the wrong pass.
template <typename T>
struct Members {
    EdgeFn<T> xC4[5];
    EdgeC3Fn<T> xC3[5];
    EdgeFn<T> xC1[5];
    InteriorFn<T> iC4[5];
    InteriorC3Fn<T> iC3[5];
    InteriorFn<T> iC1[5];
    VerticalFn<T> y[5];
    VerticalFn<T> y34[5];
};

// Pastes the names in the order V0 to V4, which makes the array index the variant number that
// HostCanRunVariant and the emulations also take. QN_FIVE(LanczosRowXC4, U8) puts
// LanczosRowXC4U8_V0 at index 0.
#define QN_FIVE(prefix, suffix) \
    { prefix##suffix##_V0, prefix##suffix##_V1, prefix##suffix##_V2, prefix##suffix##_V3, prefix##suffix##_V4 }
#define QN_MEMBERS(S)                                                                                                \
    {                                                                                                                \
        QN_FIVE(LanczosRowXC4, S), QN_FIVE(LanczosRowXC3, S), QN_FIVE(LanczosRowXC1, S),                             \
            QN_FIVE(LanczosInteriorRowXC4, S), QN_FIVE(LanczosInteriorRowXC3, S), QN_FIVE(LanczosInteriorRowXC1, S), \
            QN_FIVE(LanczosRowY, S), QN_FIVE(LanczosRowYC3of4, S)                                                    \
    }

const Members<uint8_t> kU8 = QN_MEMBERS(U8);
const Members<uint16_t> kU16 = QN_MEMBERS(U16);
const Members<float> kF32 = QN_MEMBERS(F32);

// The primary template is declared but not defined, so a sample type without a table fails to link
// instead of picking up another type's members.
template <typename T>
const Members<T>& MembersOf();
template <>
const Members<uint8_t>& MembersOf() {
    return kU8;
}
template <>
const Members<uint16_t>& MembersOf() {
    return kU16;
}
template <>
const Members<float>& MembersOf() {
    return kF32;
}

// Comparing bit patterns separates results that == calls equal, such as 0.0f and -0.0f. The copy
// through memcpy reads the pattern without breaking the aliasing rules.
uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// 32-byte aligned float storage.
struct Floats {
    // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is rounded
    // up to 32 and one more block is added: n = 6 needs 24 bytes and gets 64. The fixed alignment
    // also makes the weight tests predictable, because a set of six floats is 24 bytes and so
    // even-numbered sets start on a 16-byte boundary while odd ones do not.
    explicit Floats(size_t n, float fill = 0.0f)
        : p(static_cast<float*>(std::aligned_alloc(32, ((n * 4 + 31) / 32 + 1) * 32))), size(n) {
        for (size_t i = 0; i < n; ++i) p[i] = fill;
    }
    ~Floats() { std::free(p); }
    // The destructor frees p, so a copy would free the same block twice. Arrays of Floats can
    // still be initialised from temporaries, since those are constructed in place.
    Floats(const Floats&) = delete;
    float* p;
    size_t size;
};

// ---------------------------------------------------------------- emulation

enum class Sum { DForward, FForward, DLeft, FLeft, DBackward, FBackward, Tree, EvenEO, OddEO };

// Float addition is not associative, so each form spells out its grouping in parentheses and these
// must not be rearranged: (1e8f + 1) - 1e8f gives 0, but (1e8f - 1e8f) + 1 gives 1. In the D forms
// the products are exact, as two 24-bit significands fit in a double, and rounding comes from the
// additions and the final conversion. In the F forms each product is rounded to float first.
float Emulate(Sum form, const float* w, const float* v) {
    double d[6];
    float f[6];
    for (int k = 0; k < 6; ++k) {
        d[k] = double(w[k]) * double(v[k]);
        f[k] = w[k] * v[k];
    }
    switch (form) {
        case Sum::DForward:
            return float(((((d[0] + d[1]) + d[2]) + d[3]) + d[4]) + d[5]);
        case Sum::FForward:
            return ((((f[0] + f[1]) + f[2]) + f[3]) + f[4]) + f[5];
        case Sum::DLeft:
            return float(((((d[0] + d[1]) + d[2]) + d[3]) + d[5]) + d[4]);
        case Sum::FLeft:
            return ((((f[0] + f[1]) + f[2]) + f[3]) + f[5]) + f[4];
        case Sum::DBackward:
            return float(((((d[5] + d[4]) + d[3]) + d[2]) + d[1]) + d[0]);
        case Sum::FBackward:
            return ((((f[5] + f[4]) + f[3]) + f[2]) + f[1]) + f[0];
        case Sum::Tree:
            return ((f[0] + f[1]) + (f[2] + f[3])) + (f[4] + f[5]);
        case Sum::EvenEO:
            return ((f[0] + f[4]) + f[2]) + ((f[1] + f[5]) + f[3]);
        case Sum::OddEO:
            return ((f[0] + f[2]) + f[4]) + ((f[1] + f[3]) + f[5]);
    }
    return 0;
}

// Form of the interior pass of `variant` for column `r` of a call of `n`
// columns whose weight pointer is `aligned` (16 bytes) at entry.
Sum InteriorForm(int variant, int channels, int32_t r, int32_t n, bool aligned) {
    if (variant == 0) return Sum::DBackward;
    if (variant == 1) return Sum::FBackward;
    if (channels != 1) return Sum::Tree;
    // The last column of an odd count has no partner and takes the EvenEO order whatever the
    // alignment, so this test has to come before the parity rule. With n = 5 and unaligned
    // weights, column 4 would otherwise get OddEO.
    if (n % 2 == 1 && r == n - 1) return Sum::EvenEO;
    // The order alternates from column to column, and the alignment of the first weight set
    // decides which one starts. Aligned weights give EvenEO, OddEO, EvenEO and so on; unaligned
    // weights start with OddEO.
    return ((r % 2 == 0) == aligned) ? Sum::EvenEO : Sum::OddEO;
}

template <typename T>
struct Row {
    std::vector<T> data;  // columns lo .. right-1, S elements each
    int32_t lo;           // first readable column (<= 0)
    const T* origin() const { return data.data() - int64_t{lo} * stride; }
    int32_t stride;
};

// Integer samples cover the full range of their type. Float samples run from -50 to 300, so
// negative values and values above 255 pass through the float members as well.
template <typename T>
T RandomSample(std::mt19937& rng) {
    if constexpr (sizeof(T) == 1) return T(rng() & 0xff);
    if constexpr (sizeof(T) == 2) return T(rng() & 0xffff);
    return std::uniform_real_distribution<float>(-50.0f, 300.0f)(rng);
}

// The weights are not normalised, so a set need not sum to 1. The bit comparisons don't depend on
// that, and the mixed signs make the order of the additions show up in the low bits.
std::vector<float> RandomWeights(std::mt19937& rng, int32_t count) {
    std::uniform_real_distribution<float> u(-0.2f, 1.0f);
    std::vector<float> w(6 * size_t(count));
    for (float& x : w) x = u(rng);
    return w;
}

// Non-decreasing base columns spread over 0 .. right-1 with both ends, for `count` pixels.
std::vector<int32_t> SpreadColumns(int32_t right, int32_t count) {
    std::vector<int32_t> x(count);
    for (int32_t i = 0; i < count; ++i) {
        // A single pixel would divide by zero, so it is placed at column 0. Otherwise the integer
        // division repeats or skips columns as needed: right = 5 with count = 11 gives 0 0 0 1 1 2
        // 2 2 3 3 4. The product is formed in 64 bits.
        x[i] = count == 1 ? 0 : int32_t((int64_t{i} * (right - 1)) / (count - 1));
    }
    return x;
}

// Expected row buffer of an edge-handling pass.
template <typename T>
std::vector<float> EmulateEdge(int variant, const T* src, int32_t S, int32_t C, const std::vector<int32_t>& x,
                               const float* weights, int32_t left, int32_t right) {
    // The leftmost tap sits at x - 2, so at most two columns before column 0 matter. Left values
    // of 2, 5 and 7 therefore give the same lower bound of -2, while 0 and 1 shorten the reach and
    // make the missing columns repeat the first readable one.
    const int32_t lo = left == 0 ? 0 : left == 1 ? -1 : -2;
    const int32_t n = int32_t(x.size());
    std::vector<float> out(size_t(n) * C);
    // A pixel counts as left-edge when x - 2 falls below lo: x = 0 and 1 when nothing lies to the
    // left, only x = 0 when one column does, and none from two columns on.
    auto isLeft = [&](int32_t xi) { return (left <= 1 && xi == 0) || (left == 0 && xi == 1); };
    // The interior run: the pixels after the left-edge ones with x < right - 3.
    int32_t first = 0;
    while (first < n && isLeft(x[first])) ++first;
    // The rightmost tap is x + 3, so x < right - 3 keeps it at or below the last column. Both
    // scans stop at the first pixel that fails, which gives correct runs only because the base
    // columns never decrease. On a narrow row the interior run may be empty.
    int32_t last = first;
    while (last < n && x[last] < right - 3) ++last;
    // Alignment is taken at the first interior pixel's weights, not at the start of the table: one
    // left-edge pixel moves the pointer by 24 bytes and flips the answer. For this reason the
    // caller must pass the same weight pointer that the member received, not a copy at another
    // address.
    const bool aligned = (reinterpret_cast<uintptr_t>(weights + 6 * int64_t{first}) & 15) == 0;
    // Variant 3 on float samples sums its edge pixels in double, while its interior run keeps the
    // float orders. A four-byte T stands for float here.
    const bool doubleEdges = variant == 3 && sizeof(T) == 4;
    for (int32_t i = 0; i < n; ++i) {
        Sum form;
        if (variant <= 1) {
            form = variant == 0 ? Sum::DForward : Sum::FForward;
        } else if (i < first) {
            form = doubleEdges ? Sum::DLeft : Sum::FLeft;
        } else if (i < last) {
            form = InteriorForm(variant, C, i - first, last - first, aligned);
        } else {
            form = doubleEdges ? Sum::DForward : Sum::FForward;
        }
        for (int32_t c = 0; c < C; ++c) {
            float v[6];
            for (int k = 0; k < 6; ++k) {
                // Taps outside the readable range repeat the nearest readable column. With left =
                // 0 and right = 9, x = 1 reads columns 0 0 1 2 3 4 and x = 8 reads 6 7 8 8 8 8.
                int32_t j = x[i] - 2 + k;
                if (j < lo) j = lo;
                if (j > right - 1) j = right - 1;
                v[k] = float(src[int64_t{j} * S + c]);
            }
            // The source advances by S per pixel but the output is packed by C, so three-channel
            // output has no gap even when the source has a fourth element.
            out[size_t(i) * C + c] = Emulate(form, weights + 6 * int64_t{i}, v);
        }
    }
    return out;
}

// Runs the edge member of (layout, variant) on `src`.
template <typename T>
void RunEdge(int layout, int variant, const T* src, int32_t S, const int32_t* offsets, const float* weights, float* out,
             int32_t count, int32_t left, int32_t right) {
    // The C4 and C1 calls drop S, so the caller must pass S equal to the layout for them; offsets
    // built with another stride would address the wrong pixels.
    const Members<T>& m = MembersOf<T>();
    if (layout == 4) m.xC4[variant](src, offsets, weights, out, count, left, right);
    if (layout == 3) m.xC3[variant](src, S, offsets, weights, out, count, left, right);
    if (layout == 1) m.xC1[variant](src, offsets, weights, out, count, left, right);
}

struct Geometry {
    int32_t left, right;
};
// Each pair is the number of columns before column 0 and the number from column 0 on. The list
// takes in rows narrower than six taps, down to a single column where taps clamp on the right for
// every pixel, and rows wide enough for an interior run.
const Geometry kGeometries[] = {{0, 5}, {0, 6}, {0, 7}, {0, 9}, {0, 23}, {1, 4}, {1, 5}, {1, 8}, {1, 17},
                                {2, 1}, {2, 2}, {2, 3}, {2, 6}, {2, 19}, {5, 1}, {5, 4}, {7, 12}};

template <typename T>
void CheckEdgePasses() {
    std::mt19937 rng(11);
    for (int variant = 0; variant < 5; ++variant) {
        // A skipped variant is simply not tested, so a pass on one host says nothing about it. The
        // generator is shared across the loops, so a skip also changes the random data that later
        // variants see.
        if (!HostCanRunVariant(variant)) continue;
        for (int layout : {4, 3, 1}) {
            for (int32_t S : layout == 3 ? std::vector<int32_t>{3, 4} : std::vector<int32_t>{layout}) {
                for (const Geometry& g : kGeometries) {
                    // The counts cover single pixels, fewer pixels than columns (columns skipped)
                    // and more pixels than columns (columns repeated), so the left, interior and
                    // right runs vary in length.
                    for (int32_t count : {1, 2, 3, g.right, 2 * g.right + 1, g.right / 2 + 2}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "variant " << variant << " C" << layout << " S " << S << " left " << g.left
                                     << " right " << g.right << " count " << count);
                        const int32_t C = layout;
                        const int32_t lo = g.left == 0 ? 0 : g.left == 1 ? -1 : -2;
                        std::vector<T> row(size_t(g.right - lo) * S);
                        for (T& e : row) e = RandomSample<T>(rng);
                        // The row holds exactly the columns lo to right - 1, and src points at
                        // column 0 inside it, so negative column numbers down to lo are valid
                        // indices.
                        const T* src = row.data() - int64_t{lo} * S;
                        const std::vector<int32_t> x = SpreadColumns(g.right, count);
                        std::vector<int32_t> offsets(x.size());
                        for (size_t i = 0; i < x.size(); ++i) offsets[i] = x[i] * S;
                        const std::vector<float> w = RandomWeights(rng, count);
                        Floats wt(w.size());
                        std::memcpy(wt.p, w.data(), w.size() * 4);
                        // Eight extra floats keep the fill value -1234.5, and the loop after the
                        // comparison uses them to detect a store past the last pixel.
                        Floats out(size_t(count) * C + 8, -1234.5f);
                        RunEdge<T>(layout, variant, src, S, offsets.data(), wt.p, out.p, count, g.left, g.right);
                        const std::vector<float> expected =
                            EmulateEdge<T>(variant, src, S, C, x, wt.p, g.left, g.right);
                        for (size_t e = 0; e < expected.size(); ++e) {
                            ASSERT_EQ(Bits(out.p[e]), Bits(expected[e]))
                                << "element " << e << ": " << out.p[e] << " != " << expected[e];
                        }
                        for (size_t e = expected.size(); e < out.size; ++e) {
                            ASSERT_EQ(out.p[e], -1234.5f) << "wrote past the row at " << e;
                        }
                    }
                }
            }
        }
    }
}

TEST(ImagingLanczosRowX, EdgePassesFollowTheirSummationOrdersBitForBit) {
    CheckEdgePasses<uint8_t>();
    CheckEdgePasses<uint16_t>();
    CheckEdgePasses<float>();
}

// With one-hot weights every output is the sample of one tap: the columns
// each tap reads, against the edge rule, with the row between guard pages.
template <typename T>
void CheckColumnsRead(GuardSide side) {
    for (int variant = 0; variant < 5; ++variant) {
        if (!HostCanRunVariant(variant)) continue;
        for (int layout : {4, 3, 1}) {
            for (int32_t S : layout == 3 ? std::vector<int32_t>{3, 4} : std::vector<int32_t>{layout}) {
                for (const Geometry& g : kGeometries) {
                    SCOPED_TRACE(::testing::Message() << "variant " << variant << " C" << layout << " S " << S
                                                      << " left " << g.left << " right " << g.right);
                    const int32_t lo = g.left == 0 ? 0 : g.left == 1 ? -1 : -2;
                    const int32_t columns = g.right - lo;
                    GuardedBuffer buffer(size_t(columns) * S * sizeof(T), side);
                    T* row = reinterpret_cast<T*>(buffer.data());
                    for (int32_t j = 0; j < columns; ++j) {
                        // Each column and channel gets its own value: real column 3, channel 1
                        // holds (3 + 4) * 8 + 1 = 57. The offset of 4 keeps column -2 positive,
                        // and the largest value, 26 * 8 + 3 = 211 at column 22, still fits in a
                        // uint8_t. A wider geometry could break that limit.
                        for (int32_t c = 0; c < S; ++c) row[j * S + c] = T((j + lo + 4) * 8 + c);
                    }
                    const T* src = row - int64_t{lo} * S;
                    // With more pixels than columns the spread hits every column from 0 to right -
                    // 1, so each base position is tried with each of the six taps.
                    const int32_t count = 2 * g.right + 3;
                    const std::vector<int32_t> x = SpreadColumns(g.right, count);
                    std::vector<int32_t> offsets(x.size());
                    for (size_t i = 0; i < x.size(); ++i) offsets[i] = x[i] * S;
                    for (int tap = 0; tap < 6; ++tap) {
                        Floats w(6 * size_t(count));
                        // The other five products are zero and the samples are small integers, so
                        // the sum is exact in any order and one expected value serves all
                        // variants.
                        for (int32_t i = 0; i < count; ++i) w.p[6 * i + tap] = 1.0f;
                        Floats out(size_t(count) * layout);
                        RunEdge<T>(layout, variant, src, S, offsets.data(), w.p, out.p, count, g.left, g.right);
                        for (int32_t i = 0; i < count; ++i) {
                            const int32_t j = std::min(std::max(x[i] - 2 + tap, lo), g.right - 1);
                            for (int32_t c = 0; c < layout; ++c) {
                                ASSERT_EQ(out.p[i * layout + c], float((j + 4) * 8 + c))
                                    << "pixel " << i << " (x " << x[i] << ") tap " << tap;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(ImagingLanczosRowX, EdgeWalkReadsTheReplicatedColumnsAndNothingOutsideTheImage) {
    for (GuardSide side : {GuardSide::Start, GuardSide::End}) {
        CheckColumnsRead<uint8_t>(side);
        CheckColumnsRead<uint16_t>(side);
        CheckColumnsRead<float>(side);
    }
}

// The source, offset and weight pointers are null, so a pass that read even one element before
// testing the count would fault. The fill values 9 and 7 show that nothing was stored.
TEST(ImagingLanczosRowX, CountsOfZeroOrLessReadAndWriteNothing) {
    float out[4] = {9, 9, 9, 9};
    for (int v = 0; v < 5; ++v) {
        if (!HostCanRunVariant(v)) continue;
        for (int32_t count : {0, -1, -100}) {
            kU8.xC4[v](nullptr, nullptr, nullptr, out, count, 0, 8);
            kU16.xC3[v](nullptr, 4, nullptr, nullptr, out, count, 1, 8);
            kF32.xC1[v](nullptr, nullptr, nullptr, out, count, 2, 8);
            kU8.iC4[v](nullptr, nullptr, nullptr, out, count);
            kU16.iC3[v](nullptr, 3, nullptr, nullptr, out, count);
            kF32.iC1[v](nullptr, nullptr, nullptr, out, count);
            uint8_t d8[4] = {7, 7, 7, 7};
            kU8.y[v](d8, count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            kU8.y34[v](d8, count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            for (uint8_t b : d8) EXPECT_EQ(b, 7);
        }
        for (float f : out) EXPECT_EQ(f, 9.0f);
    }
}

// ---------------------------------------------------------------- interior

template <typename T>
void CheckInteriorPasses() {
    std::mt19937 rng(23);
    for (int variant = 0; variant < 5; ++variant) {
        if (!HostCanRunVariant(variant)) continue;
        for (int layout : {4, 3, 1}) {
            for (int32_t S : layout == 3 ? std::vector<int32_t>{3, 4} : std::vector<int32_t>{layout}) {
                // Odd and even counts, and weight tables starting at an odd column.
                for (int32_t count : {1, 2, 3, 7, 16}) {
                    // Skipping one set moves the weight pointer by 24 bytes from a 32-byte
                    // boundary, which leaves it off a 16-byte boundary. That swaps the two
                    // alternating single-channel orders, so both starting cases are tested.
                    for (int32_t skip : {0, 1}) {
                        SCOPED_TRACE(::testing::Message() << "variant " << variant << " C" << layout << " S " << S
                                                          << " count " << count << " skip " << skip);
                        const int32_t columns = 40;
                        std::vector<T> row(size_t(columns) * S);
                        for (T& e : row) e = RandomSample<T>(rng);
                        // Centres in 2 .. columns-4, repeating and falling back.
                        std::vector<int32_t> offsets(count);
                        for (int32_t i = 0; i < count; ++i) {
                            // rng() % 35 gives 0 to 34, so the centre lies in 2 to 36 and its taps
                            // stay within columns 0 to 39. Unlike the edge passes, the interior
                            // pass is tested here with centres in no particular order.
                            offsets[i] = int32_t(2 + (rng() % (columns - 5))) * S;
                            if (i > 0 && rng() % 3 == 0) offsets[i] = offsets[i - 1];
                        }
                        const std::vector<float> w = RandomWeights(rng, count + skip);
                        Floats wt(w.size());
                        std::memcpy(wt.p, w.data(), w.size() * 4);
                        const float* weights = wt.p + 6 * skip;
                        Floats out(size_t(count) * layout + 8, -1234.5f);
                        const Members<T>& m = MembersOf<T>();
                        if (layout == 4) m.iC4[variant](row.data(), offsets.data(), weights, out.p, count);
                        if (layout == 3) m.iC3[variant](row.data(), S, offsets.data(), weights, out.p, count);
                        if (layout == 1) m.iC1[variant](row.data(), offsets.data(), weights, out.p, count);
                        const bool aligned = (reinterpret_cast<uintptr_t>(weights) & 15) == 0;
                        for (int32_t i = 0; i < count; ++i) {
                            const Sum form = InteriorForm(variant, layout, i, count, aligned);
                            for (int32_t c = 0; c < layout; ++c) {
                                float v[6];
                                for (int k = 0; k < 6; ++k) {
                                    v[k] = float(row[offsets[i] + (k - 2) * S + c]);
                                }
                                const float e = Emulate(form, weights + 6 * i, v);
                                ASSERT_EQ(Bits(out.p[i * layout + c]), Bits(e)) << "column " << i << " channel " << c;
                            }
                        }
                        for (size_t e = size_t(count) * layout; e < out.size; ++e) {
                            ASSERT_EQ(out.p[e], -1234.5f) << "wrote past the row at " << e;
                        }
                    }
                }
            }
        }
    }
}

TEST(ImagingLanczosInteriorRowX, PassesFollowTheirSummationOrdersBitForBit) {
    CheckInteriorPasses<uint8_t>();
    CheckInteriorPasses<uint16_t>();
    CheckInteriorPasses<float>();
}

// C3 with stride 3: a column whose last tap is the row's last pixel reads
// nothing past that pixel's third channel; with stride 4 the fourth element
// of every pixel has no effect.
TEST(ImagingLanczosInteriorRowX, ThreeChannelPassesReadOnlyTheirChannels) {
    for (int v = 0; v < 5; ++v) {
        if (!HostCanRunVariant(v)) continue;
        SCOPED_TRACE(v);
        // Nine packed pixels take 27 bytes and end against the guard. The last pixel starts at
        // byte 24, so a four-byte load there would touch byte 27 and fault.
        GuardedBuffer buffer(9 * 3, GuardSide::End);
        uint8_t* row = buffer.data();
        testing::FillPattern(row, 27, 5);
        const int32_t offsets[2] = {5 * 3, 5 * 3};  // taps 3 .. 8, the last pixel
        Floats w(12);
        for (int k = 0; k < 12; ++k) w.p[k] = 0.1f * float(k + 1);
        Floats out(6);
        kU8.iC3[v](row, 3, offsets, w.p, out.p, 2);
        kU8.xC3[v](row + 3 * 3, 3, offsets, w.p, out.p, 2, 3, 6);  // the edge pass on that row

        std::vector<uint16_t> wide(10 * 4);
        std::mt19937 rng(3);
        for (uint16_t& e : wide) e = uint16_t(rng());
        const int32_t o4[3] = {2 * 4, 4 * 4, 6 * 4};
        Floats a(9), b(9);
        kU16.iC3[v](wide.data(), 4, o4, w.p, a.p, 3);
        // XOR with a nonzero constant changes every fourth element for certain, which a fresh
        // random value would not. If any of them reached a sum, the two outputs could differ.
        for (size_t p = 3; p < wide.size(); p += 4) wide[p] = uint16_t(wide[p] ^ 0x5a5a);
        kU16.iC3[v](wide.data(), 4, o4, w.p, b.p, 3);
        EXPECT_EQ(std::memcmp(a.p, b.p, 9 * 4), 0);
    }
}

// ---------------------------------------------------------------- vertical

template <typename T>
T EmulateVertical(int variant, const float* w, const float* v) {
    constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
    auto clampTrunc = [](double r) -> T {
        // Written as a negated comparison so that NaN also becomes 0. Both limits are tested
        // before the conversion to integer, because converting an out-of-range value is undefined.
        if (!(r > 0)) return T(0);
        if (r >= kMax) return T(kMax);
        return T(int32_t(r));
    };
    if (variant == 0) {
        double s = double(w[0]) * double(v[0]);
        for (int k = 1; k < 6; ++k) s += double(w[k]) * double(v[k]);
        if constexpr (sizeof(T) == 4)
            return T(float(s));
        else
            return clampTrunc(s + 0.5000001);
    }
    // Variants 2 to 4 start from 0.0f, which turns a first product of -0.0 into +0.0. Variant 1
    // starts from the product itself and keeps the sign; the difference can show in float output
    // when all six products are negative zeros.
    float s = variant == 1 ? w[0] * v[0] : 0.0f + w[0] * v[0];
    for (int k = 1; k < 6; ++k) s = s + w[k] * v[k];
    if constexpr (sizeof(T) == 4) return T(s);
    if (variant == 1) return clampTrunc(double(s) + 0.5000001);
    // Here the bias is added in float, so the addition rounds before the truncation and may carry
    // a value up to the next integer. Variants 0 and 1 add theirs in double, where that rounding
    // is far finer.
    return clampTrunc(double(s + 0.50000012f));
}

template <typename T>
void CheckVertical() {
    std::mt19937 rng(31);
    const Members<T>& m = MembersOf<T>();
    // The upper ends, 70000 and 300, lie above the maxima of the two integer types and the lower
    // end is negative, so both clamps can be reached.
    const float range = sizeof(T) == 2 ? 70000.0f : 300.0f;
    std::uniform_real_distribution<float> u(-40.0f, range);
    for (int variant = 0; variant < 5; ++variant) {
        if (!HostCanRunVariant(variant)) continue;
        for (int32_t count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 33}) {
            for (bool c3of4 : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "variant " << variant << " count " << count << (c3of4 ? " C3of4" : ""));
                // For the three-of-four pass the count means pixels, and the row buffers hold
                // packed triples, so 3 * count floats are read. For the plain pass the count is
                // the number of elements.
                const int32_t n = c3of4 ? 3 * count : count;
                Floats r[6] = {Floats(n + 4), Floats(n + 4), Floats(n + 4),
                               Floats(n + 4), Floats(n + 4), Floats(n + 4)};
                for (auto& b : r) {
                    for (int32_t e = 0; e < n; ++e) {
                        // Some values near k + 0.5, the rest spread.
                        b.p[e] = rng() % 4 == 0 ? float(int(u(rng))) + 0.5f : u(rng);
                    }
                }
                float w[6];
                for (float& x : w) x = std::uniform_real_distribution<float>(-0.2f, 0.6f)(rng);
                if (rng() % 2) {
                    for (float& x : w) x = 0;
                    // About half the runs use this one-hot set, which passes row 2 through
                    // unchanged. Its k + 0.5 values then land directly on the rounding threshold
                    // instead of being blurred by the other rows.
                    w[2] = 1.0f;
                }
                const int32_t elements = c3of4 ? 4 * count : count;
                for (int32_t shift : {0, 1}) {  // destination on a 16-byte boundary, and 1 element past it
                    std::vector<T> storage(elements + 8, T(77));
                    T* dst = storage.data() + shift;
                    (c3of4 ? m.y34 : m.y)[variant](dst, count, w, r[0].p, r[1].p, r[2].p, r[3].p, r[4].p, r[5].p);
                    for (int32_t e = 0; e < n; ++e) {
                        float v[6];
                        for (int k = 0; k < 6; ++k) v[k] = r[k].p[e];
                        const T expected = EmulateVertical<T>(variant, w, v);
                        // Maps a packed source element to its place among four-element pixels: e =
                        // 7 is channel 1 of pixel 2 and lands at 4 * 2 + 1 = 9.
                        const int32_t at = c3of4 ? 4 * (e / 3) + e % 3 : e;
                        if constexpr (sizeof(T) == 4) {
                            ASSERT_EQ(Bits(dst[at]), Bits(expected)) << "element " << e;
                        } else {
                            ASSERT_EQ(dst[at], expected) << "element " << e;
                        }
                    }
                    for (int32_t p = 0; c3of4 && p < count; ++p) {
                        ASSERT_EQ(dst[4 * p + 3], T(77)) << "fourth element of pixel " << p;
                    }
                    for (size_t e = elements + shift; e < storage.size(); ++e) {
                        ASSERT_EQ(storage[e], T(77)) << "wrote past the row at " << e;
                    }
                }
            }
        }
    }
}

TEST(ImagingLanczosRowY, PassesFollowTheirSummationAndRoundingBitForBit) {
    CheckVertical<uint8_t>();
    CheckVertical<uint16_t>();
    CheckVertical<float>();
}

// Weights (0, 0, 1, 0, 0, 0): the destination is row 2 converted.
TEST(ImagingLanczosRowY, RoundingThresholdsOfEachVariant) {
    const float below1275 = std::nextafter(127.5f, 0.0f);
    const float below25 = std::nextafter(2.5f, 0.0f);
    struct Case {
        float value;
        int low;   // variants 0 and 1
        int high;  // variants 2 to 4
    };
    // Take below25 = 2.5 - 2^-22. Added in double, 0.5000001 gives about 2.99999986, which
    // truncates to 2. Added in float, 0.50000012f gives 3 - 2^-23, halfway between two floats, and
    // the tie goes to 3. Likewise 0.5 - 5 * 2^-25 reaches a tie that rounds up to 1, while 0.5 - 6
    // * 2^-25 gives exactly 1 - 2^-24 and stays 0.
    const Case cases[] = {
        {127.5f, 128, 128},
        {below1275, 127, 127},
        {300.0f, 255, 255},
        {-3.0f, 0, 0},
        {below25, 2, 3},
        {2.5f, 3, 3},
        {0.5f - 5 * std::ldexp(1.0f, -25), 0, 1},
        {0.5f - 4 * std::ldexp(1.0f, -25), 0, 1},
        {1.5f - std::ldexp(1.0f, -23), 1, 2},
        {3.5f - std::ldexp(1.0f, -22), 3, 4},
        {0.5f - 6 * std::ldexp(1.0f, -25), 0, 0},
    };
    const float w[6] = {0, 0, 1, 0, 0, 0};
    for (int v = 0; v < 5; ++v) {
        if (!HostCanRunVariant(v)) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "variant " << v << " value " << c.value);
            for (int32_t count : {4, 5}) {  // a group of four, and a last single value
                Floats r2(8, c.value), other(8, 17.0f);
                uint8_t d8[8] = {};
                kU8.y[v](d8, count, w, other.p, other.p, r2.p, other.p, other.p, other.p);
                for (int32_t e = 0; e < count; ++e) EXPECT_EQ(d8[e], v <= 1 ? c.low : c.high);
                float f[8] = {};
                kF32.y[v](f, count, w, other.p, other.p, r2.p, other.p, other.p, other.p);
                // Float output gets no bias and no clamp, so 300 and -3 must come back with their
                // bits unchanged.
                for (int32_t e = 0; e < count; ++e) EXPECT_EQ(Bits(f[e]), Bits(c.value));
            }
        }
        // U16: 70000 and -5 in the groups of four and in the remainder.
        Floats r2(12), other(12, 3.0f);
        // Low and high values alternate, so neighbouring elements clamp in opposite directions and
        // a result placed in the wrong position shows up. Seven elements make one group of four
        // and a remainder of three.
        for (int e = 0; e < 12; ++e) r2.p[e] = e % 2 ? -5.0f : 70000.0f;
        uint16_t d16[8] = {};
        kU16.y[v](d16, 7, w, other.p, other.p, r2.p, other.p, other.p, other.p);
        for (int e = 0; e < 7; ++e) EXPECT_EQ(d16[e], e % 2 ? 0 : 65535) << "variant " << v;
        uint16_t p16[12] = {};
        kU16.y34[v](p16, 3, w, other.p, other.p, r2.p, other.p, other.p, other.p);
        for (int e = 0; e < 9; ++e) EXPECT_EQ(p16[4 * (e / 3) + e % 3], e % 2 ? 0 : 65535);
    }
}

}  // namespace
}  // namespace qn::imaging
