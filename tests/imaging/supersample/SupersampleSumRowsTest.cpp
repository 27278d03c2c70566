// Band sums: every member over widths 0..17 and bands of 1..3 rows equals the
// element-wise sums; the adding members (variants 0, 1) add to what the
// accumulator holds, the storing ones (2..4) replace only the entries they
// own; slots a member does not own keep their contents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/rowloops/SupersampleSumRows.h"
#include "tests/imaging/supersample/SupersampleTestSupport.h"

namespace qn::imaging {
namespace {

using testing::NextRandom;

// Base of the old contents of an integer accumulator: slot k starts at kSentinel + k, so
// neighbouring slots differ and a value kept, moved or added to by mistake shows up in the
// comparison.
constexpr uint32_t kSentinel = 0xDEADBEEFu;

// One band-sum member with its layout; pitch 0 for C3 means "stride argument".
template <typename E, typename A>
struct Member {
    const char* name;
    int32_t pitch;       // 1 (C1), 4 (C4), or the C3 stride
    bool threeChannels;  // C3: slot 3 of a 4-element pixel is not owned
    bool adds;           // variants 0, 1
    // Used by the C1 and C4 members: source, row step in bytes, width in pixels, row count,
    // accumulator. Each table entry sets one of the two pointers and leaves the other null.
    void (*plain)(const E*, int32_t, int32_t, int32_t, A*);
    // The same arguments followed by the stride in elements, for which CheckMember passes pitch.
    void (*strided)(const E*, int32_t, int32_t, int32_t, A*, int32_t);
};

// Float elements are multiples of 1/8 from -125 to 125, so sums of three rows plus the starting
// value are exact in float. That lets CheckMember compare with ASSERT_EQ whatever order a member
// adds in.
template <typename E>
E RandomElement(uint32_t& s) {
    // The remainder is cast to signed before 1000 is taken off; in unsigned arithmetic a remainder
    // of 0 would wrap to a huge value instead of giving -1000 / 8 = -125.
    if constexpr (std::is_same_v<E, float>)
        return static_cast<float>(static_cast<int32_t>(NextRandom(s) % 2001) - 1000) / 8.0f;
    else
        return static_cast<E>(NextRandom(s));
}

// Runs one member on fresh data for every band height and width, then recomputes each slot from
// the source and the saved starting contents. At width 0 there is no slot to compare, so that pass
// just makes the call.
template <typename E, typename A>
void CheckMember(const Member<E, A>& m) {
    SCOPED_TRACE(m.name);
    // The seed restarts for each member, so members with the same element type and pitch see the
    // same images.
    uint32_t seed = 99;
    for (int32_t rows = 1; rows <= 3; ++rows) {
        for (int32_t width = 0; width <= 17; ++width) {
            SCOPED_TRACE(::testing::Message() << "rows " << rows << " width " << width);
            const int32_t pitch = m.pitch;
            // The three extra elements make the step larger than the packed row, so a member that
            // ignores the step reads wrong values from the second row on. Width 5 at pitch 4 gives
            // 23 elements. The max keeps a row non-empty at width 0.
            const int32_t rowElements = std::max(width, 1) * pitch + 3;  // a ragged row end
            std::vector<E> src(size_t(rowElements) * rows);
            for (auto& e : src) e = RandomElement<E>(seed);
            // 32-byte-aligned accumulator with a sentinel pattern.
            std::vector<A> storage(size_t(width) * pitch + 16);
            // Accumulator elements are 4 bytes, so at most 7 are skipped to reach a 32-byte
            // boundary. The 16 spare elements cover that and leave at least 9 behind the last
            // slot.
            A* acc = storage.data();
            while (reinterpret_cast<uintptr_t>(acc) % 32 != 0) ++acc;
            // A copy of the starting contents, needed after the call both as the base of the
            // adding members and to prove that slots not owned were left alone.
            std::vector<A> before(size_t(width) * pitch);
            for (size_t k = 0; k < before.size(); ++k) {
                if constexpr (std::is_same_v<A, float>)
                    before[k] = static_cast<float>(k % 5) + 0.5f;
                else
                    before[k] = kSentinel + static_cast<uint32_t>(k);
                acc[k] = before[k];
            }
            // The step is passed in bytes, not elements: 23 elements of uint16_t are 46 bytes.
            if (m.plain)
                m.plain(src.data(), rowElements * int32_t(sizeof(E)), width, rows, acc);
            else
                m.strided(src.data(), rowElements * int32_t(sizeof(E)), width, rows, acc, pitch);
            for (int32_t p = 0; p < width; ++p) {
                for (int32_t c = 0; c < pitch; ++c) {
                    const size_t k = size_t(p) * pitch + c;
                    // At pitch 3 the channel index never reaches 3, so every slot is owned; at
                    // pitch 4 a C3 member must leave every fourth slot as it was.
                    const bool owned = !(m.threeChannels && c >= 3);
                    if (!owned) {
                        ASSERT_EQ(acc[k], before[k]) << "slot " << k;
                        continue;
                    }
                    // Adding members start from the old contents, storing ones from zero, so an
                    // old value left in by a storing member fails the comparison.
                    A expect = m.adds ? before[k] : A{};
                    if constexpr (std::is_same_v<A, float>) {
                        // Storing one-channel float members sum their tail columns in double and
                        // round once at the end. At width 17 the tail is column 16; at width 15
                        // the mask gives 0 and every column is tail. With these small multiples of
                        // 1/8 both ways agree; the 2^24 case in the last test tells them apart.
                        if (!m.adds && pitch == 1 && p >= (width & ~15)) {
                            double s = 0.0;  // the columns past the last group of 16
                            for (int32_t r = 0; r < rows; ++r) s += src[size_t(r) * rowElements + k];
                            expect = static_cast<float>(s);
                        } else {
                            for (int32_t r = 0; r < rows; ++r) expect = expect + src[size_t(r) * rowElements + k];
                        }
                    } else {
                        // Unsigned 32-bit arithmetic, the same modulo 2^32 as the accumulator.
                        for (int32_t r = 0; r < rows; ++r) expect += src[size_t(r) * rowElements + k];
                    }
                    ASSERT_EQ(acc[k], expect) << "slot " << k;
                }
            }
        }
    }
}

// Each entry's pitch, channel flag and adding flag must match the member it names, since
// CheckMember derives the expected sums from them.
TEST(ImagingSupersampleSumRows, EveryMemberMatchesElementWiseSums) {
    using U8 = Member<uint8_t, uint32_t>;
    using U16 = Member<uint16_t, uint32_t>;
    using F32 = Member<float, float>;
    // C3U8_V01 is listed at strides 3 and 4, so one function is checked both with packed pixels
    // and with a fourth slot it must skip.
    const U8 u8[] = {
        {"C1U8_V0", 1, false, true, SupersampleSumRowsC1U8_V0, nullptr},
        {"C1U8_V1", 1, false, true, SupersampleSumRowsC1U8_V1, nullptr},
        {"C4U8_V0", 4, false, true, SupersampleSumRowsC4U8_V0, nullptr},
        {"C4U8_V1", 4, false, true, SupersampleSumRowsC4U8_V1, nullptr},
        {"C3U8_V01 s3", 3, true, true, nullptr, SupersampleSumRowsC3U8_V01},
        {"C3U8_V01 s4", 4, true, true, nullptr, SupersampleSumRowsC3U8_V01},
        {"C1U8_V2", 1, false, false, SupersampleSumRowsC1U8_V2, nullptr},
        {"C1U8_V3", 1, false, false, SupersampleSumRowsC1U8_V3, nullptr},
        {"C1U8_V4", 1, false, false, SupersampleSumRowsC1U8_V4, nullptr},
        {"C4U8_V2", 4, false, false, SupersampleSumRowsC4U8_V2, nullptr},
        {"C4U8_V4", 4, false, false, SupersampleSumRowsC4U8_V4, nullptr},
        {"C3U8_V2 s3", 3, true, false, nullptr, SupersampleSumRowsC3U8_V2},
        {"C3U8_V3 s4", 4, true, false, nullptr, SupersampleSumRowsC3U8_V3},
        {"C3U8_V4 s4", 4, true, false, nullptr, SupersampleSumRowsC3U8_V4},
    };
    for (const auto& m : u8) CheckMember(m);
    const U16 u16[] = {
        {"C1U16_V0", 1, false, true, SupersampleSumRowsC1U16_V0, nullptr},
        {"C1U16_V1", 1, false, true, SupersampleSumRowsC1U16_V1, nullptr},
        {"C4U16_V0", 4, false, true, SupersampleSumRowsC4U16_V0, nullptr},
        {"C4U16_V1", 4, false, true, SupersampleSumRowsC4U16_V1, nullptr},
        {"C3U16_V01 s4", 4, true, true, nullptr, SupersampleSumRowsC3U16_V01},
        {"C1U16_V3", 1, false, false, SupersampleSumRowsC1U16_V3, nullptr},
        {"C4U16_V2", 4, false, false, SupersampleSumRowsC4U16_V2, nullptr},
        {"C3U16_V4 s3", 3, true, false, nullptr, SupersampleSumRowsC3U16_V4},
        {"C3U16_V2 s4", 4, true, false, nullptr, SupersampleSumRowsC3U16_V2},
    };
    for (const auto& m : u16) CheckMember(m);
    // The float tail rule in CheckMember applies to C1F32_V2 and C1F32_V4, the storing entries
    // here with pitch 1.
    const F32 f32[] = {
        {"C1F32_V0", 1, false, true, SupersampleSumRowsC1F32_V0, nullptr},
        {"C1F32_V1", 1, false, true, SupersampleSumRowsC1F32_V1, nullptr},
        {"C4F32_V0", 4, false, true, SupersampleSumRowsC4F32_V0, nullptr},
        {"C4F32_V1", 4, false, true, SupersampleSumRowsC4F32_V1, nullptr},
        {"C3F32_V0 s4", 4, true, true, nullptr, SupersampleSumRowsC3F32_V0},
        {"C3F32_V1 s3", 3, true, true, nullptr, SupersampleSumRowsC3F32_V1},
        {"C1F32_V2", 1, false, false, SupersampleSumRowsC1F32_V2, nullptr},
        {"C1F32_V4", 1, false, false, SupersampleSumRowsC1F32_V4, nullptr},
        {"C4F32_V3", 4, false, false, SupersampleSumRowsC4F32_V3, nullptr},
        {"C3F32_V2 s4", 4, true, false, nullptr, SupersampleSumRowsC3F32_V2},
        {"C3F32_V4 s3", 3, true, false, nullptr, SupersampleSumRowsC3F32_V4},
    };
    for (const auto& m : f32) CheckMember(m);
}

TEST(ImagingSupersampleSumRows, SixteenBitSumsAreExactUpTo65537RowsAndWrapBeyond) {
    // A zero step reads the same row again: 65,537 rows of 65,535.
    const uint16_t row[1] = {65535};
    // 65,537 * 65,535 is 2^32 - 1, the largest value a slot holds. One more row of 65,535 brings
    // it to 2^32 + 65,534, which wraps to 65,534. The second call must follow the first on the
    // same accumulator.
    for (auto* sum : {SupersampleSumRowsC1U16_V0, SupersampleSumRowsC1U16_V1}) {
        alignas(32) uint32_t acc[4] = {0, 0, 0, 0};
        sum(row, 0, 1, 65537, acc);
        EXPECT_EQ(acc[0], 4294967295u);
        sum(row, 0, 1, 1, acc);
        EXPECT_EQ(acc[0], 65534u);
    }
    // The nonzero start shows that this member stores: had it added, 7 + 4294967295 would wrap to
    // 6.
    alignas(32) uint32_t acc[4] = {7, 7, 7, 7};
    SupersampleSumRowsC1U16_V4(row, 0, 1, 65537, acc);
    EXPECT_EQ(acc[0], 4294967295u);
}

TEST(ImagingSupersampleSumRows, NegativeStepAndOneRowBands) {
    // Bottom-up rows give the sums of the same rows laid out top-down; a band
    // of one row is that row.
    uint32_t seed = 5;
    // Three rows of 40 bytes, each ten four-channel pixels.
    std::vector<uint8_t> img(3 * 40);
    for (auto& b : img) b = static_cast<uint8_t>(NextRandom(seed));
    alignas(32) uint32_t down[40] = {}, up[40] = {}, one[40] = {};
    SupersampleSumRowsC4U8_V2(img.data(), 40, 10, 3, down);
    // Starts at the last row, byte 80, and steps back 40 bytes per row, so the rows are read in
    // the order 2, 1, 0.
    SupersampleSumRowsC4U8_V2(img.data() + 80, -40, 10, 3, up);
    // This member adds, so the zeroed accumulator is what makes the result equal the middle row.
    SupersampleSumRowsC4U8_V1(img.data() + 40, 40, 10, 1, one);
    for (int k = 0; k < 40; ++k) {
        EXPECT_EQ(down[k], up[k]);
        EXPECT_EQ(one[k], img[40 + k]);
    }
    // The tail columns of the one-channel float member: 2^24 + 1 + 1.
    std::vector<float> f(3 * 17);
    for (int c = 0; c < 17; ++c) {
        // In float, 2^24 + 1 rounds back to 2^24, so adding the two ones singly changes nothing.
        // In double the sum is 2^24 + 2, which float can hold. Columns 0 to 15 therefore expect
        // 16777216 and the tail column 16 expects 16777218.
        f[c] = 16777216.0f;
        f[17 + c] = 1.0f;
        f[34 + c] = 1.0f;
    }
    alignas(32) float sums[32] = {};
    SupersampleSumRowsC1F32_V3(f.data(), 17 * 4, 17, 3, sums);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(sums[c], 16777216.0f) << c;
    EXPECT_EQ(sums[16], 16777218.0f);
}

}  // namespace
}  // namespace qn::imaging
