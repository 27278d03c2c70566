// Bilinear row passes: every variant's member against a test-side form of its
// arithmetic (integers exact, F32 in the precision and order of each variant),
// over the widths that reach every remainder of the vector forms, with source
// rows against guard pages and canaries around destinations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <random>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ProcessorDetect.h"
#include "imaging/core/WorkMemory.h"
#include "imaging/rowloops/BilinearRowLoops.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using testing::GuardedBuffer;
using testing::GuardSide;

// ---------------------------------------------------------------- member tables

struct IntMembers {
    // Both tables below are filled by position, so the order of these fields is the column order
    // of kInt. Several fields share a function type, so swapping two of them here or in a table
    // row still compiles and would only show up as a failed comparison.
    LinearRowXU8Fn xC4U8;
    LinearRowXC3U8Fn xC3U8;
    LinearRowXU8Fn xC1U8;
    // The two vertical members count differently: yU8 and yU16 take a number of elements, while
    // yC3of4U8 and yC3of4U16 take a number of pixels, reading three packed elements and stepping
    // four in the destination for each.
    LinearRowYU8Fn yU8;
    LinearRowYU8Fn yC3of4U8;
    LinearRowXU16Fn xC4U16;
    LinearRowXC3U16Fn xC3U16;
    LinearRowXU16Fn xC1U16;
    LinearRowYU16Fn yU16;
    LinearRowYU16Fn yC3of4U16;
};

// Indexed by the variant numbers that RunnableVariants yields, so row order matters. Rows 0 and 1
// hold the same integer members, and rows 3 and 4 share one xC3U16 member; those repeats are
// checked once per variant number.
const IntMembers kInt[kVariantCount] = {
    {LinearRowXC4U8_V01, LinearRowXC3U8_V01, LinearRowXC1U8_V01, LinearRowYU8_V01, LinearRowYC3of4U8_V01,
     LinearRowXC4U16_V01, LinearRowXC3U16_V01, LinearRowXC1U16_V01, LinearRowYU16_V01, LinearRowYC3of4U16_V01},
    {LinearRowXC4U8_V01, LinearRowXC3U8_V01, LinearRowXC1U8_V01, LinearRowYU8_V01, LinearRowYC3of4U8_V01,
     LinearRowXC4U16_V01, LinearRowXC3U16_V01, LinearRowXC1U16_V01, LinearRowYU16_V01, LinearRowYC3of4U16_V01},
    {LinearRowXC4U8_V2, LinearRowXC3U8_V2, LinearRowXC1U8_V2, LinearRowYU8_V2, LinearRowYC3of4U8_V2, LinearRowXC4U16_V2,
     LinearRowXC3U16_V2, LinearRowXC1U16_V2, LinearRowYU16_V2, LinearRowYC3of4U16_V2},
    {LinearRowXC4U8_V3, LinearRowXC3U8_V3, LinearRowXC1U8_V3, LinearRowYU8_V3, LinearRowYC3of4U8_V3, LinearRowXC4U16_V3,
     LinearRowXC3U16_V34, LinearRowXC1U16_V3, LinearRowYU16_V3, LinearRowYC3of4U16_V3},
    {LinearRowXC4U8_V4, LinearRowXC3U8_V4, LinearRowXC1U8_V4, LinearRowYU8_V4, LinearRowYC3of4U8_V4, LinearRowXC4U16_V4,
     LinearRowXC3U16_V34, LinearRowXC1U16_V4, LinearRowYU16_V4, LinearRowYC3of4U16_V4},
};

// Selects which rounding steps the float reference reproduces. Double rounds once, at the final
// cast; Single rounds after each operation; DoubleWithFloatComplement rounds 1 - w to float first
// and does the rest in double. For w = 2^-30 the float complement is 1.0, while the double one
// keeps 1 - 2^-30.
enum class Eval { Double, Single, DoubleWithFloatComplement };

// Pairs each float member with the evaluation it has to match bit for bit. A member moved to
// another precision or order needs its Eval changed along with it.
struct FloatMembers {
    LinearRowXF32Fn xC4;
    LinearRowXC3F32Fn xC3;
    LinearRowXF32Fn xC1;
    LinearRowYF32Fn y;
    LinearRowYF32Fn yC3of4;
    // One value covers both the four-channel and the three-channel horizontal members, so within a
    // variant these two must evaluate alike.
    Eval xC4C3, xC1Eval, yEval, yC3of4Eval;
};

// Unlike kInt, rows 0 and 1 differ here. Row 3 mixes evaluations: its xC4 and xC3 are Double, xC1
// and y are Single, and yC3of4 uses the float complement.
const FloatMembers kFloat[kVariantCount] = {
    {LinearRowXC4F32_V0, LinearRowXC3F32_V0, LinearRowXC1F32_V0, LinearRowYF32_V0, LinearRowYC3of4F32_V0, Eval::Double,
     Eval::Double, Eval::Double, Eval::Double},
    {LinearRowXC4F32_V1, LinearRowXC3F32_V1, LinearRowXC1F32_V1, LinearRowYF32_V1, LinearRowYC3of4F32_V1, Eval::Single,
     Eval::Single, Eval::Single, Eval::Single},
    {LinearRowXC4F32_V24, LinearRowXC3F32_V24, LinearRowXC1F32_V2, LinearRowYF32_V2, LinearRowYC3of4F32_V2,
     Eval::Single, Eval::Single, Eval::Single, Eval::Single},
    {LinearRowXC4F32_V3, LinearRowXC3F32_V3, LinearRowXC1F32_V3, LinearRowYF32_V3, LinearRowYC3of4F32_V3, Eval::Double,
     Eval::Single, Eval::Single, Eval::DoubleWithFloatComplement},
    {LinearRowXC4F32_V24, LinearRowXC3F32_V24, LinearRowXC1F32_V4, LinearRowYF32_V4, LinearRowYC3of4F32_V4,
     Eval::Single, Eval::Single, Eval::Single, Eval::Single},
};

// ---------------------------------------------------------------- reference arithmetic

uint16_t RefXU8(uint32_t a, uint32_t b, uint32_t wl, uint32_t wr) {
    // Weights sum to 16384 (2^14), so a shift by 8 leaves the pixel scaled by 64, with six
    // fraction bits for the vertical pass. The largest result is (255 * 16384 + 128) >> 8 = 16320,
    // which fits 16 bits.
    return static_cast<uint16_t>((a * wl + b * wr + 128) >> 8);
}
uint16_t RefXU16(uint32_t a, uint32_t b, uint32_t wl, uint32_t wr) {
    // The full 14 weight bits are removed here, since a 16-bit sample leaves no room for fraction
    // bits. The sum peaks at 65535 * 16384 + 8192, below 2^32, so unsigned 32-bit arithmetic
    // cannot wrap.
    return static_cast<uint16_t>((a * wl + b * wr + 8192) >> 14);
}
uint8_t RefYU8(uint32_t u, uint32_t l, uint32_t w) {
    // The shift by 20 removes 14 weight bits and the 6 fraction bits left by RefXU8 together;
    // 524288 is half of 2^20. With both rows at 16320 the result is 255 for any weight, so no
    // clamp is needed.
    return static_cast<uint8_t>((u * (16384 - w) + l * w + 524288) >> 20);
}
uint16_t RefYU16(uint32_t u, uint32_t l, uint32_t w) {
    // Here w is the weight of the lower row, so 0 returns the upper row unchanged and 16384 the
    // lower one.
    return static_cast<uint16_t>((u * (16384 - w) + l * w + 8192) >> 14);
}
float RefXF32(float a, float b, float t, Eval e) {
    if (e == Eval::Single) {
        // Difference, product and sum are each held in a float, in that order. Rewriting this as a
        // * (1 - t) + b * t would round differently and break the bit comparison.
        const float d = b - a;
        const float p = d * t;
        return p + a;
    }
    // Reached for every Eval other than Single; the horizontal pass has no separate
    // float-complement form.
    return static_cast<float>(double{a} + (double{b} - double{a}) * double{t});
}
float RefYF32(float u, float l, float w, Eval e) {
    switch (e) {
        case Eval::Single: {
            // The vertical form weights both rows and adds the products, unlike the horizontal
            // one, which scales a difference. The two can differ in the last bit, so the
            // references are not interchangeable.
            const float c = 1.0f - w;
            const float p1 = u * c;
            const float p2 = l * w;
            return p1 + p2;
        }
        case Eval::DoubleWithFloatComplement: {
            // Only the complement is rounded to float; both products and their sum stay in double
            // until the cast.
            const float c = 1.0f - w;
            return static_cast<float>(double{u} * double{c} + double{l} * double{w});
        }
        case Eval::Double:
            break;
    }
    return static_cast<float>(double{u} * (1.0 - double{w}) + double{l} * double{w});
}

// Stricter than ==: 0.0 and -0.0 count as different, and two NaNs with the same bits count as
// equal.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------- fixtures

const int32_t kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33};

// An aligned buffer of `n` elements plus the drivers' slack of 4 pixels.
template <typename T>
struct AlignedRow {
    // AllocAligned32 is given a count of 4-byte units, so the byte size is rounded up: five
    // uint16_t take 10 bytes and become 3 units. The slack has to be part of n, which is why
    // callers pass sizes such as (width + 4) * channels.
    explicit AlignedRow(int64_t n)
        : p(static_cast<T*>(AllocAligned32(static_cast<int32_t>((n * sizeof(T) + 3) / 4)))) {}
    ~AlignedRow() { FreeAligned(p); }
    // The destructor frees p, so a copy would free the same block twice.
    AlignedRow(const AlignedRow&) = delete;
    AlignedRow& operator=(const AlignedRow&) = delete;
    T* p;
};

// A source row of `pixels` pixels of `pixelElems` elements placed against a
// guard page at its end or its start, with random contents.
template <typename T>
struct GuardedRow {
    // The byte size is exactly that of the pixels, with no slack, so that an access beyond the row
    // on the guarded side lands on the guard page instead of passing unnoticed.
    GuardedRow(int32_t pixels, int32_t pixelElems, GuardSide side, std::mt19937& rng)
        : buffer(static_cast<size_t>(pixels) * pixelElems * sizeof(T), side),
          data(reinterpret_cast<T*>(buffer.data())) {
        const size_t n = static_cast<size_t>(pixels) * pixelElems;
        for (size_t i = 0; i < n; ++i) data[i] = Random(rng);
    }
    static T Random(std::mt19937& rng) {
        if constexpr (std::is_same_v<T, float>) {
            // The range includes negative values and a wide spread of exponents, which makes
            // differences in rounding order visible in the low bits.
            return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
        } else {
            // Keeps the low bits of the generator's output, so the whole range of T can occur,
            // including 0 and the maximum.
            return static_cast<T>(rng());
        }
    }
    // Must stay declared before data: members are initialised in declaration order, and data takes
    // its address from buffer.
    GuardedBuffer buffer;
    T* data;
};

// Offsets (left pixel index * stride) over a row of `pixels`, including the
// first and the last possible pair, and integer weight pairs including the
// extreme and halfway ones.
struct Taps {
    // Counted in elements, not bytes or pixels: pixel 10 at stride 4 is stored as 40.
    std::vector<int32_t> offsets;
    // Two entries per output pixel, left weight then right, adding up to 16384. Output pixel i
    // uses entries 2 * i and 2 * i + 1.
    std::vector<uint16_t> pairs;
    // The float passes use one value per output pixel, the weight of the right neighbour; the left
    // one follows from it.
    std::vector<float> fractions;
};

Taps MakeTaps(int32_t width, int32_t pixels, int32_t stride, std::mt19937& rng) {
    Taps t;
    // The upper bound is pixels - 2 because each tap also reads the pixel to its right. The row
    // therefore needs at least two pixels.
    std::uniform_int_distribution<int32_t> col(0, pixels - 2);
    std::uniform_int_distribution<int32_t> weight(0, 16384);
    const uint16_t special[][2] = {{16384, 0}, {0, 16384}, {8192, 8192}};
    for (int32_t i = 0; i < width; ++i) {
        // Output pixel 0 takes the last possible pair, so even a width of 1 reads up to the end of
        // the row; pixel 1 takes the first pair. With 12 pixels at stride 4 the first offset is
        // 40, and its right neighbour occupies elements 44 to 47, the last of 48.
        const int32_t c = i == 0 ? pixels - 2 : (i == 1 ? 0 : col(rng));
        t.offsets.push_back(c * stride);
        // Pixels 2, 3 and 4 get the fixed pairs, so all three appear only from a width of 5
        // upwards.
        if (i >= 2 && i < 5) {
            t.pairs.push_back(special[i - 2][0]);
            t.pairs.push_back(special[i - 2][1]);
        } else {
            const uint16_t w = static_cast<uint16_t>(weight(rng));
            // Deriving the left weight from the right one keeps the sum at exactly 16384, which
            // the reference formulas rely on to stay in range.
            t.pairs.push_back(static_cast<uint16_t>(16384 - w));
            t.pairs.push_back(w);
        }
        t.fractions.push_back(std::uniform_real_distribution<float>(0.0f, 1.0f)(rng));
    }
    return t;
}

// Copies the weights into a 16-byte aligned block (the vector forms load them
// whole).
template <typename T>
std::unique_ptr<AlignedRow<T>> AlignedCopy(const std::vector<T>& v) {
    // The 16 extra elements let a vector load that begins at the last weights run past them and
    // stay inside the allocation. They are not filled here, so no result may depend on them.
    auto r = std::make_unique<AlignedRow<T>>(static_cast<int64_t>(v.size()) + 16);
    std::memcpy(r->p, v.data(), v.size() * sizeof(T));
    return r;
}

// ---------------------------------------------------------------- horizontal, integer

template <typename T>
void CheckHorizontal(int32_t variant, int32_t channels, int32_t stride, GuardSide side, int32_t width,
                     std::mt19937& rng) {
    // Small enough that random taps often hit neighbouring or repeated columns, and independent of
    // width: a wide output revisits the same source pixels.
    const int32_t pixels = 12;
    // The distance between neighbouring pixels in elements. With channels 3 and stride 4 the
    // source has a fourth element that is skipped; the output is packed by channels in either
    // case.
    const int32_t pixelElems = channels == 1 ? 1 : stride;
    GuardedRow<T> row(pixels, pixelElems, side, rng);
    const Taps taps = MakeTaps(width, pixels, pixelElems, rng);
    auto weights = AlignedCopy(taps.pairs);
    // Four extra output pixels leave room for vector stores that write past the last pixel. Only
    // the first width pixels are compared, so what lands in the slack does not matter.
    AlignedRow<uint16_t> out(int64_t{width + 4} * channels);
    const IntMembers& m = kInt[variant];
    if constexpr (std::is_same_v<T, uint8_t>) {
        if (channels == 4) m.xC4U8(row.data, width, taps.offsets.data(), weights->p, out.p);
        // Only the three-channel members take a stride, because they serve both packed and
        // four-element sources.
        if (channels == 3) m.xC3U8(row.data, width, stride, taps.offsets.data(), weights->p, out.p);
        if (channels == 1) m.xC1U8(row.data, width, taps.offsets.data(), weights->p, out.p);
    } else {
        if (channels == 4) m.xC4U16(row.data, width, taps.offsets.data(), weights->p, out.p);
        if (channels == 3) m.xC3U16(row.data, width, stride, taps.offsets.data(), weights->p, out.p);
        if (channels == 1) m.xC1U16(row.data, width, taps.offsets.data(), weights->p, out.p);
    }
    for (int32_t i = 0; i < width; ++i) {
        // The reference repeats the tap from the same offset: p[c] is the left sample and
        // p[pixelElems + c] the right one.
        const T* p = row.data + taps.offsets[i];
        for (int32_t c = 0; c < channels; ++c) {
            const uint32_t wl = taps.pairs[2 * i], wr = taps.pairs[2 * i + 1];
            const uint16_t want = std::is_same_v<T, uint8_t> ? RefXU8(p[c], p[pixelElems + c], wl, wr)
                                                             : RefXU16(p[c], p[pixelElems + c], wl, wr);
            ASSERT_EQ(out.p[i * channels + c], want) << "pixel " << i << " channel " << c;
        }
    }
}

TEST(ImagingBilinearRows, IntegerHorizontalPassesMatchTheFormulaInEveryVariant) {
    // One generator runs through all the loops, so the data of a case depends on every draw before
    // it. Reordering, adding or skipping cases changes the inputs of the later ones.
    std::mt19937 rng(12);
    for (int32_t v : testing::RunnableVariants()) {
        // End catches reads past the last pixel, Start catches reads before the first.
        for (GuardSide side : {GuardSide::End, GuardSide::Start}) {
            for (int32_t width : kWidths) {
                SCOPED_TRACE(::testing::Message()
                             << "variant " << v << " width " << width << (side == GuardSide::End ? " end" : " start"));
                CheckHorizontal<uint8_t>(v, 4, 4, side, width, rng);
                // Same member as the next call, but with a four-element source, so both accepted
                // strides are exercised.
                CheckHorizontal<uint8_t>(v, 3, 4, side, width, rng);
                CheckHorizontal<uint8_t>(v, 3, 3, side, width, rng);
                CheckHorizontal<uint8_t>(v, 1, 1, side, width, rng);
                CheckHorizontal<uint16_t>(v, 4, 4, side, width, rng);
                CheckHorizontal<uint16_t>(v, 3, 4, side, width, rng);
                CheckHorizontal<uint16_t>(v, 3, 3, side, width, rng);
                CheckHorizontal<uint16_t>(v, 1, 1, side, width, rng);
            }
        }
    }
}

// ---------------------------------------------------------------- vertical, integer

// Destination of `elements` elements at an aligned address or one element
// after it, surrounded by canaries; returns the pointer and checks them later.
template <typename T>
struct CanaryRow {
    // The 80 extra elements leave at least 16 canaries in front of start and, after rounding up
    // and the optional shift, at least 48 behind the row even for one-byte elements.
    CanaryRow(int32_t elements, bool aligned) : storage(elements + 64 + 16, Canary()) {
        uintptr_t base = reinterpret_cast<uintptr_t>(storage.data() + 16);
        base = (base + 15) & ~uintptr_t{15};
        // The shifted start is one element off a 16-byte boundary: 1 byte for uint8_t, 2 for
        // uint16_t and 4 for float.
        start = reinterpret_cast<T*>(base) + (aligned ? 0 : 1);
        count = elements;
    }
    static T Canary() {
        if constexpr (std::is_same_v<T, float>) return -7.25f;
        // Narrowed to 0xA5 for uint8_t, so each element type has its own constant value.
        return static_cast<T>(0xA5A5);
    }
    bool OutsideIntact() const {
        for (const T& e : storage) {
            // Elements inside the row are skipped here, so a member that leaves gaps in its own
            // row, as the three-of-four ones do, needs a separate check of those gaps.
            if (&e >= start && &e < start + count) continue;
            // The first element lies well before start and acts as the expected value. If a stray
            // write changed it alone, the intact canaries after it would no longer match, so that
            // is caught too.
            if (std::memcmp(&e, &storage[0], sizeof(T)) != 0) return false;
        }
        return true;
    }
    std::vector<T> storage;
    // Points into storage, so a copied CanaryRow would still refer to the original's elements.
    T* start;
    int32_t count;
};

template <typename T>
void CheckVertical(int32_t variant, bool threeOfFour, bool aligned, int32_t width, std::mt19937& rng) {
    const int32_t channels = threeOfFour ? 3 : 4;
    const int32_t elements = width * channels;
    AlignedRow<uint16_t> upper(int64_t{width + 4} * channels);
    AlignedRow<uint16_t> lower(int64_t{width + 4} * channels);
    // For 8-bit output the inputs are intermediate values, which never exceed 16320 (255 * 64);
    // larger ones could push RefYU8 past 255. For 16-bit output the full range is valid.
    const uint32_t maxValue = std::is_same_v<T, uint8_t> ? 16320 : 65535;
    for (int32_t e = 0; e < (width + 4) * channels; ++e) {
        upper.p[e] = static_cast<uint16_t>(rng() % (maxValue + 1));
        lower.p[e] = static_cast<uint16_t>(rng() % (maxValue + 1));
    }
    if (width > 1) {
        // Forces one element to full scale in both rows, where the result must be exactly 255 or
        // 65535 at every weight.
        upper.p[0] = static_cast<uint16_t>(maxValue);
        lower.p[0] = static_cast<uint16_t>(maxValue);
    }
    // Source rows are packed by three, but the destination has four elements per pixel, hence
    // width * 4 instead of elements.
    CanaryRow<T> dst(threeOfFour ? width * 4 : elements, aligned);
    // Covers both ends, their closest neighbours, the midpoint and an arbitrary value. The
    // destination is not reset between weights, so the canaries must survive all six calls.
    for (int32_t weight : {0, 1, 8192, 9999, 16383, 16384}) {
        const IntMembers& m = kInt[variant];
        if constexpr (std::is_same_v<T, uint8_t>) {
            (threeOfFour ? m.yC3of4U8 : m.yU8)(dst.start, threeOfFour ? width : elements, weight, upper.p, lower.p);
        } else {
            (threeOfFour ? m.yC3of4U16 : m.yU16)(dst.start, threeOfFour ? width : elements, weight, upper.p, lower.p);
        }
        ASSERT_TRUE(dst.OutsideIntact()) << "weight " << weight;
        for (int32_t p = 0; p < (threeOfFour ? width : elements); ++p) {
            for (int32_t c = 0; c < (threeOfFour ? 3 : 1); ++c) {
                // Maps a destination position to its source: pixel 2, channel 1 reads element 7
                // and is compared at destination element 9.
                const int32_t b = threeOfFour ? 3 * p + c : p;
                const T want = std::is_same_v<T, uint8_t> ? static_cast<T>(RefYU8(upper.p[b], lower.p[b], weight))
                                                          : static_cast<T>(RefYU16(upper.p[b], lower.p[b], weight));
                ASSERT_EQ(dst.start[threeOfFour ? 4 * p + c : p], want)
                    << "weight " << weight << " element " << p << "." << c;
            }
            if (threeOfFour) {
                // Still the canary from construction, which shows that the member neither writes
                // this element nor rewrites it with a computed value.
                ASSERT_EQ(dst.start[4 * p + 3], CanaryRow<T>::Canary()) << "fourth element of pixel " << p;
            }
        }
    }
}

TEST(ImagingBilinearRows, IntegerVerticalPassesMatchTheFormulaAndKeepTheFourthElement) {
    std::mt19937 rng(34);
    for (int32_t v : testing::RunnableVariants()) {
        for (bool aligned : {true, false}) {
            for (int32_t width : kWidths) {
                SCOPED_TRACE(::testing::Message()
                             << "variant " << v << " width " << width << (aligned ? " aligned" : " unaligned"));
                CheckVertical<uint8_t>(v, false, aligned, width, rng);
                CheckVertical<uint8_t>(v, true, aligned, width, rng);
                CheckVertical<uint16_t>(v, false, aligned, width, rng);
                CheckVertical<uint16_t>(v, true, aligned, width, rng);
            }
        }
    }
}

TEST(ImagingBilinearRows, IntegerRoundingExamples) {
    for (int32_t v : testing::RunnableVariants()) {
        SCOPED_TRACE(v);
        const IntMembers& m = kInt[v];
        alignas(16) uint8_t src8[8] = {0, 255, 0, 0, 0, 0, 0, 0};
        // Only the first pair is used; the rest of the 16 elements is padding for whole-vector
        // loads, as with the other arrays here.
        alignas(16) uint16_t half[16] = {8192, 8192};
        alignas(16) uint16_t row[16] = {};
        const int32_t zero = 0;
        // Halfway between 0 and 255: row value 8160, pixel 128.
        m.xC1U8(src8, 1, &zero, half, row);
        EXPECT_EQ(row[0], 8160);
        alignas(16) uint16_t other[16] = {8160};
        uint8_t px = 0;
        // Weight 0 selects the upper row alone: 8160 / 64 is 127.5, which the rounding term lifts
        // to 128.
        m.yU8(&px, 1, 0, row, other);
        EXPECT_EQ(px, 128);
        // Halfway between 0 and 65535 gives 32768.
        alignas(16) uint16_t src16[2] = {0, 65535};
        m.xC1U16(src16, 1, &zero, half, row);
        EXPECT_EQ(row[0], 32768);
        // 255 stays 255 through both passes with any weights.
        alignas(16) uint8_t white[8] = {255, 255, 255, 255, 255, 255, 255, 255};
        // An uneven pair that still sums to 16384, so a constant input must come through
        // unchanged.
        alignas(16) uint16_t odd[16] = {5, 16379};
        m.xC4U8(white, 1, &zero, odd, row);
        EXPECT_EQ(row[0], 16320);
        // The same row serves as upper and lower, so the weight 777 must cancel out.
        m.yU8(&px, 1, 777, row, row);
        EXPECT_EQ(px, 255);
    }
}

TEST(ImagingBilinearRows, ThreeChannelPassIgnoresTheFourthSourceElement) {
    std::mt19937 rng(5);
    for (int32_t v : testing::RunnableVariants()) {
        SCOPED_TRACE(v);
        std::vector<uint8_t> a(64), b;
        for (auto& x : a) x = static_cast<uint8_t>(rng());
        b = a;
        // Inverting guarantees that every fourth byte differs between a and b while the three
        // colour bytes stay equal.
        for (size_t i = 3; i < b.size(); i += 4) b[i] = static_cast<uint8_t>(~b[i]);
        const Taps taps = MakeTaps(9, 16, 4, rng);
        auto w = AlignedCopy(taps.pairs);
        AlignedRow<uint16_t> ra(13 * 3), rb(13 * 3);
        // Both calls share taps and weights, so a difference in output can only come from the
        // fourth bytes. Nine pixels is not a multiple of four or eight, so a remainder is covered
        // as well.
        kInt[v].xC3U8(a.data(), 9, 4, taps.offsets.data(), w->p, ra.p);
        kInt[v].xC3U8(b.data(), 9, 4, taps.offsets.data(), w->p, rb.p);
        EXPECT_EQ(std::memcmp(ra.p, rb.p, 9 * 3 * sizeof(uint16_t)), 0);
    }
}

TEST(ImagingBilinearRows, CountsOfZeroOrLessTouchNothing) {
    for (int32_t v : testing::RunnableVariants()) {
        SCOPED_TRACE(v);
        const IntMembers& m = kInt[v];
        const FloatMembers& f = kFloat[v];
        // Negative counts matter because a loop that tests for exactly zero, or a conversion to
        // unsigned, would run on from them.
        for (int32_t n : {0, -1, -100}) {
            // Null pointers: any access would fault.
            m.xC4U8(nullptr, n, nullptr, nullptr, nullptr);
            m.xC3U8(nullptr, n, 4, nullptr, nullptr, nullptr);
            m.xC3U8(nullptr, n, 3, nullptr, nullptr, nullptr);
            m.xC1U8(nullptr, n, nullptr, nullptr, nullptr);
            m.yU8(nullptr, n, 100, nullptr, nullptr);
            m.yC3of4U8(nullptr, n, 100, nullptr, nullptr);
            m.xC4U16(nullptr, n, nullptr, nullptr, nullptr);
            m.xC3U16(nullptr, n, 4, nullptr, nullptr, nullptr);
            m.xC1U16(nullptr, n, nullptr, nullptr, nullptr);
            m.yU16(nullptr, n, 100, nullptr, nullptr);
            m.yC3of4U16(nullptr, n, 100, nullptr, nullptr);
            f.xC4(nullptr, n, nullptr, nullptr, nullptr);
            f.xC3(nullptr, n, 4, nullptr, nullptr, nullptr);
            f.xC1(nullptr, n, nullptr, nullptr, nullptr);
            f.y(nullptr, n, 0.5f, nullptr, nullptr);
            f.yC3of4(nullptr, n, 0.5f, nullptr, nullptr);
        }
    }
    // Not a member of either table, so the loop above does not reach it and it is called by name.
    LinearRowXC3U8Pair_V4(nullptr, nullptr, 0, 4, nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- float

void CheckFloat(int32_t variant, int32_t width, std::mt19937& rng) {
    const FloatMembers& f = kFloat[variant];
    const int32_t pixels = 10;
    // Layout 0 is four channels, 1 is three channels out of four, 2 is three packed channels and 3
    // is a single channel.
    for (int32_t layout = 0; layout < 4; ++layout) {
        const int32_t channels = layout == 0 ? 4 : (layout == 3 ? 1 : 3);
        const int32_t stride = layout == 0 ? 4 : (layout == 1 ? 4 : (layout == 2 ? 3 : 1));
        GuardedRow<float> row(pixels, stride, GuardSide::End, rng);
        const Taps taps = MakeTaps(width, pixels, stride, rng);
        auto t = AlignedCopy(taps.fractions);
        AlignedRow<float> out(int64_t{width + 4} * channels);
        if (layout == 0) f.xC4(row.data, width, taps.offsets.data(), t->p, out.p);
        if (layout == 1 || layout == 2) f.xC3(row.data, width, stride, taps.offsets.data(), t->p, out.p);
        if (layout == 3) f.xC1(row.data, width, taps.offsets.data(), t->p, out.p);
        // Layouts 0 to 2 share the xC4C3 evaluation; the single-channel member has its own because
        // it may differ, as in variant 3.
        const Eval e = layout == 3 ? f.xC1Eval : f.xC4C3;
        for (int32_t i = 0; i < width; ++i) {
            const float* p = row.data + taps.offsets[i];
            for (int32_t c = 0; c < channels; ++c) {
                ASSERT_TRUE(SameBits(out.p[i * channels + c], RefXF32(p[c], p[stride + c], taps.fractions[i], e)))
                    << "layout " << layout << " pixel " << i << " channel " << c;
            }
        }
    }
    for (bool threeOfFour : {false, true}) {
        const int32_t channels = threeOfFour ? 3 : 4;
        AlignedRow<float> upper(int64_t{width + 4} * channels), lower(int64_t{width + 4} * channels);
        for (int32_t e = 0; e < (width + 4) * channels; ++e) {
            // Borrows only the static generator; no guarded buffer is created. The slack is filled
            // as well, so a vector load past the row reads initialised values.
            upper.p[e] = GuardedRow<float>::Random(rng);
            lower.p[e] = GuardedRow<float>::Random(rng);
        }
        for (bool aligned : {true, false}) {
            CanaryRow<float> dst(width * 4, aligned);
            for (float w : {0.0f, 0.3f, 0.5f, 0.7071f, 1.0f}) {
                (threeOfFour ? f.yC3of4 : f.y)(dst.start, threeOfFour ? width : width * 4, w, upper.p, lower.p);
                ASSERT_TRUE(dst.OutsideIntact());
                for (int32_t p = 0; p < width; ++p) {
                    for (int32_t c = 0; c < 4; ++c) {
                        const float got = dst.start[4 * p + c];
                        if (threeOfFour && c == 3) {
                            ASSERT_TRUE(SameBits(got, CanaryRow<float>::Canary()));
                            continue;
                        }
                        // Three-of-four sources are packed by three, whole-row sources have the
                        // same layout as the destination.
                        const int32_t b = threeOfFour ? 3 * p + c : 4 * p + c;
                        ASSERT_TRUE(
                            SameBits(got, RefYF32(upper.p[b], lower.p[b], w, threeOfFour ? f.yC3of4Eval : f.yEval)))
                            << "weight " << w << " element " << p << "." << c;
                    }
                }
            }
        }
    }
}

TEST(ImagingBilinearRows, FloatPassesFollowEachVariantsPrecisionAndOrder) {
    std::mt19937 rng(77);
    for (int32_t v : testing::RunnableVariants()) {
        for (int32_t width : kWidths) {
            SCOPED_TRACE(::testing::Message() << "variant " << v << " width " << width);
            CheckFloat(v, width, rng);
        }
    }
}

// The whole-row float vertical pass takes any element count, not only whole
// pixels: after its groups of eight and four, the last one to three elements.
TEST(ImagingBilinearRows, FloatVerticalPassWritesEveryElementOfAnyCount) {
    std::mt19937 rng(91);
    for (int32_t v : testing::RunnableVariants()) {
        const FloatMembers& f = kFloat[v];
        // CheckFloat only passes multiples of four elements to y, so the tails of one to three are
        // reached here; 15 is 8 + 4 + 3 and goes through each group size in one call.
        for (int32_t count = 1; count <= 15; ++count) {
            AlignedRow<float> upper(count + 4), lower(count + 4);
            for (int32_t e = 0; e < count + 4; ++e) {
                upper.p[e] = GuardedRow<float>::Random(rng);
                lower.p[e] = GuardedRow<float>::Random(rng);
            }
            for (bool aligned : {true, false}) {
                // Sized to the exact count, so a tail that stores a whole vector would overwrite
                // canaries and fail.
                CanaryRow<float> dst(count, aligned);
                f.y(dst.start, count, 0.3f, upper.p, lower.p);
                ASSERT_TRUE(dst.OutsideIntact()) << "variant " << v << " count " << count;
                for (int32_t e = 0; e < count; ++e) {
                    ASSERT_TRUE(SameBits(dst.start[e], RefYF32(upper.p[e], lower.p[e], 0.3f, f.yEval)))
                        << "variant " << v << " count " << count << " element " << e;
                }
            }
        }
    }
}

TEST(ImagingBilinearRows, FloatDoubleAndSingleEvaluationDiffer) {
    // Left 1.0, right 2^-30, t = 1.0: 2^-30 in double, 0.0 in single precision.
    const float tiny = std::ldexp(1.0f, -30);
    alignas(16) float src[8] = {1.0f, tiny};
    alignas(16) float t[4] = {1.0f};
    const int32_t zero = 0;
    for (int32_t v : testing::RunnableVariants()) {
        // Starts at -1, which is neither expected value, so a member that writes nothing also
        // fails.
        alignas(16) float out[8] = {-1.0f};
        kFloat[v].xC1(src, 1, &zero, t, out);
        EXPECT_EQ(out[0], kFloat[v].xC1Eval == Eval::Double ? tiny : 0.0f) << "variant " << v;
    }
}

}  // namespace
}  // namespace qn::imaging
