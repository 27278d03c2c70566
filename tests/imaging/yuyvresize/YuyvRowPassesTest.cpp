// The row passes of the YUYV resize: exact values at their edges, the
// scalar and the SSE2 linear passes giving the same integers, and every lane
// of the SSE2 cubic passes giving the single-precision scalar value.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/WidePaths.h"
#include "imaging/core/WorkMemory.h"
#include "imaging/rowloops/YuyvRowPasses.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using testing::FillPattern;

// 32-byte aligned storage for tables and buffers.
template <typename T>
struct Aligned {
    explicit Aligned(size_t n, uint8_t fill = 0)
        : n(n), block(AllocAligned32(static_cast<int32_t>(n * sizeof(T) + 64))) {
        std::memset(block, fill, n * sizeof(T) + 64);
    }
    Aligned(Aligned&& other) noexcept : n(other.n), block(other.block) { other.block = nullptr; }
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
    ~Aligned() { FreeAligned(block); }
    T* data() const { return static_cast<T*>(block); }
    T& operator[](size_t i) const { return data()[i]; }
    size_t n;
    void* block;
};

// 16-bit values read in turn from `bytes` pattern bytes (wrapping around).
class Noise {
public:
    Noise(size_t bytes, uint32_t seed) : bytes_(bytes) { FillPattern(bytes_.data(), bytes_.size(), seed); }
    uint32_t Next16() {
        const uint32_t r = (uint32_t{bytes_[i_ % bytes_.size()]} << 8) | bytes_[(i_ + 1) % bytes_.size()];
        i_ += 2;
        return r;
    }
    // A cubic position, -1 .. 2.
    float NextT() { return -1.0f + 3.0f * static_cast<float>(Next16()) / 65535.0f; }

private:
    std::vector<uint8_t> bytes_;
    size_t i_ = 0;
};

using LinearX = void (*)(const uint8_t*, int32_t, const uint32_t*, const uint32_t*, const uint16_t*, const uint16_t*,
                         uint16_t*, uint16_t*, uint16_t*);
using LinearY = void (*)(uint8_t*, int32_t, int32_t, const uint16_t*, const uint16_t*, const uint16_t*, const uint16_t*,
                         const uint16_t*, const uint16_t*);
const LinearX kLinearX[] = {YuyvLinearRowX_V01, YuyvLinearRowX_V234};
const LinearY kLinearY[] = {YuyvLinearRowY_V01, YuyvLinearRowY_V234};

// One source pair of taps for pixel 0 and pair 0: left pair (Y0 U Y1 V) = a,
// right pair = b; luma taps at bytes 0 and 2, chroma at pairs 0 and 1.
struct LinearCase {
    uint8_t left, right;
    uint16_t w0, w1;
    uint16_t expected;
};

TEST(ImagingYuyvRowPasses, LinearHorizontalValuesAtTheEdges) {
    const LinearCase cases[] = {
        {200, 17, 16384, 0, 200 * 64},  // all weight on the left tap: 64 times it
        {0, 1, 8192, 8192, 32},         // a half of one unit: 32
        {255, 255, 16384, 0, 16320},    // 255 gives 16320 for every weight pair
        {255, 255, 1, 16383, 16320},   {255, 255, 9000, 7384, 16320},
    };
    for (const LinearX pass : kLinearX) {
        for (const LinearCase& c : cases) {
            // Pixel 0: taps at bytes 0 and 2; pair 0: U at 1 and 5, V at 3 and 7.
            const uint8_t src[8] = {c.left, c.left, c.right, c.left, c.right, c.right, 0, c.right};
            Aligned<uint32_t> lo(2), co(1);
            Aligned<uint16_t> lw(4), cw(2), y(2), u(1), v(1);
            lo[0] = lo[1] = 0;
            co[0] = 0;
            lw[0] = lw[2] = c.w0;
            lw[1] = lw[3] = c.w1;
            cw[0] = c.w0;
            cw[1] = c.w1;
            pass(src, 1, lo.data(), co.data(), lw.data(), cw.data(), y.data(), u.data(), v.data());
            EXPECT_EQ(y[0], c.expected);
            EXPECT_EQ(y[1], c.expected);
            EXPECT_EQ(u[0], c.expected);
            EXPECT_EQ(v[0], c.expected);
        }
    }
}

TEST(ImagingYuyvRowPasses, LinearVerticalRoundsHalvesUpAndKeepsFullScale) {
    for (const LinearY pass : kLinearY) {
        Aligned<uint16_t> a(8), b(8), ua(4), ub(4), va(4), vb(4);
        for (int i = 0; i < 2; ++i) a[i] = 32;
        ua[0] = va[0] = 32;
        uint8_t dst[4];
        pass(dst, 1, 0, a.data(), b.data(), ua.data(), ub.data(), va.data(), vb.data());
        EXPECT_EQ(dst[0], 1);  // 32 = half of 64: rounded up
        EXPECT_EQ(dst[1], 1);
        for (int i = 0; i < 2; ++i) a[i] = b[i] = 16320;
        ua[0] = ub[0] = va[0] = vb[0] = 16320;
        for (const int32_t w : {0, 1, 8192, 16383, 16384}) {
            pass(dst, 1, w, a.data(), b.data(), ua.data(), ub.data(), va.data(), vb.data());
            for (const uint8_t byte : dst) EXPECT_EQ(byte, 255) << "w " << w;
        }
        // Weight 0 returns the first row's sample exactly.
        a[0] = 77 * 64;
        b[0] = 3 * 64;
        pass(dst, 1, 0, a.data(), b.data(), ua.data(), ub.data(), va.data(), vb.data());
        EXPECT_EQ(dst[0], 77);
        pass(dst, 1, 16384, a.data(), b.data(), ua.data(), ub.data(), va.data(), vb.data());
        EXPECT_EQ(dst[0], 3);
    }
}

TEST(ImagingYuyvRowPasses, LinearPassesWriteExactlyTheirPairs) {
    for (size_t p = 0; p < 2; ++p) {
        for (const int32_t n : {-1, 0, 1, 2, 3, 7, 8, 9}) {
            SCOPED_TRACE(n);
            const int32_t pairs = n > 0 ? n : 0;
            std::vector<uint8_t> src(4 * 12);
            FillPattern(src.data(), src.size(), 5);
            Aligned<uint32_t> lo(20), co(10);
            Aligned<uint16_t> lw(40), cw(20);
            for (int32_t j = 0; j < 20; ++j) {
                lo[j] = 2 * static_cast<uint32_t>(j);
                lw[2 * j] = 10000;
                lw[2 * j + 1] = 6384;
            }
            for (int32_t k = 0; k < 10; ++k) {
                co[k] = 4 * static_cast<uint32_t>(k);
                cw[2 * k] = 4000;
                cw[2 * k + 1] = 12384;
            }
            // Row buffers with a canary right after the written elements.
            Aligned<uint16_t> y(24, 0xEE), u(12, 0xEE), v(12, 0xEE);
            kLinearX[p](src.data(), n, lo.data(), co.data(), lw.data(), cw.data(), y.data(), u.data(), v.data());
            EXPECT_EQ(y[2 * pairs], 0xEEEE);
            EXPECT_EQ(u[pairs], 0xEEEE);
            EXPECT_EQ(v[pairs], 0xEEEE);
            if (n <= 0) {
                EXPECT_EQ(y[0], 0xEEEE);
            }
            testing::GuardedBuffer dst(static_cast<size_t>(4 * pairs), testing::GuardSide::End);
            testing::CanaryImage canary(1, pairs > 0 ? 4 * pairs : 4);
            canary.FillRows(0x11);
            kLinearY[p](canary.row(0), n, 5000, y.data(), y.data(), u.data(), u.data(), v.data(), v.data());
            EXPECT_TRUE(canary.Intact());
            if (pairs == 0) {
                EXPECT_TRUE(canary.RowsHold(0, 4, 0x11));
            }
            if (pairs > 0) kLinearY[p](dst.data(), n, 5000, y.data(), y.data(), u.data(), u.data(), v.data(), v.data());
        }
    }
}

TEST(ImagingYuyvRowPasses, LinearScalarAndSse2GiveTheSameIntegers) {
    constexpr int32_t kSrcPairs = 40;
    std::vector<uint8_t> src(4 * kSrcPairs);
    Noise noise(4096, 77);
    const auto nextWeight = [&] { return static_cast<uint16_t>(noise.Next16() % 16385); };
    for (int32_t round = 0; round < 200; ++round) {
        const int32_t n = 1 + round % 23;
        FillPattern(src.data(), src.size(), static_cast<uint32_t>(round));
        if (round % 7 == 0) std::memset(src.data(), 255, src.size());
        Aligned<uint32_t> lo(2 * n), co(n);
        Aligned<uint16_t> lw(4 * n), cw(2 * n);
        for (int32_t j = 0; j < 2 * n; ++j) {
            lo[j] = 2 * static_cast<uint32_t>((j * 7 + round) % (2 * kSrcPairs - 1));
            const uint16_t w = nextWeight();
            lw[2 * j] = static_cast<uint16_t>(16384 - w);
            lw[2 * j + 1] = w;
        }
        for (int32_t k = 0; k < n; ++k) {
            co[k] = 4 * static_cast<uint32_t>((k * 3 + round) % (kSrcPairs - 1));
            const uint16_t w = nextWeight();
            cw[2 * k] = static_cast<uint16_t>(16384 - w);
            cw[2 * k + 1] = w;
        }
        Aligned<uint16_t> y0(2 * n), u0(n), v0(n), y1(2 * n), u1(n), v1(n);
        YuyvLinearRowX_V01(src.data(), n, lo.data(), co.data(), lw.data(), cw.data(), y0.data(), u0.data(), v0.data());
        YuyvLinearRowX_V234(src.data(), n, lo.data(), co.data(), lw.data(), cw.data(), y1.data(), u1.data(), v1.data());
        ASSERT_EQ(std::memcmp(y0.data(), y1.data(), 4 * n), 0) << "round " << round;
        ASSERT_EQ(std::memcmp(u0.data(), u1.data(), 2 * n), 0) << "round " << round;
        ASSERT_EQ(std::memcmp(v0.data(), v1.data(), 2 * n), 0) << "round " << round;
        // The vertical pass over two different horizontal results.
        std::vector<uint8_t> src2(src.size());
        FillPattern(src2.data(), src2.size(), static_cast<uint32_t>(round + 1000));
        Aligned<uint16_t> y2(2 * n), u2(n), v2(n);
        YuyvLinearRowX_V01(src2.data(), n, lo.data(), co.data(), lw.data(), cw.data(), y2.data(), u2.data(), v2.data());
        const int32_t w = nextWeight();
        std::vector<uint8_t> d0(4 * n), d1(4 * n);
        YuyvLinearRowY_V01(d0.data(), n, w, y0.data(), y2.data(), u0.data(), u2.data(), v0.data(), v2.data());
        YuyvLinearRowY_V234(d1.data(), n, w, y0.data(), y2.data(), u0.data(), u2.data(), v0.data(), v2.data());
        ASSERT_EQ(d0, d1) << "round " << round;
    }
}

TEST(ImagingYuyvRowPasses, CubicPositionsOnTapsReproduceThem) {
    // Taps p0..p3 = 10, 50, 200, 90 for pixel 0 (bytes 2, 4, 6, 8 from a base
    // at byte 4 minus 2) and for the U and V of pair 0.
    uint8_t src[4 * 6] = {};
    const uint8_t taps[4] = {10, 50, 200, 90};
    for (int q = 0; q < 4; ++q) {
        src[2 * q] = taps[q];      // luma of pixels 0..3 (second tap at offset 2)
        src[4 * q + 1] = taps[q];  // U of pairs 0..3 (second tap pair at offset 4)
        src[4 * q + 3] = taps[q];  // V
    }
    Aligned<uint32_t> lo(4), co(2);
    Aligned<float> lt(4), ct(2), y(4), u(2), v(2);
    const float positions[] = {0.0f, 1.0f, -1.0f};
    const float expected[] = {50.0f, 200.0f, 10.0f};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            lo[j] = 2;
            lt[j] = positions[i];
        }
        co[0] = co[1] = 4;
        ct[0] = ct[1] = positions[i];
        YuyvCubicRowX_V234(src, 2, lo.data(), co.data(), lt.data(), ct.data(), y.data(), u.data(), v.data());
        for (int j = 0; j < 4; ++j) EXPECT_EQ(y[j], expected[i]);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(u[k], expected[i]);
            EXPECT_EQ(v[k], expected[i]);
        }
    }
    // t = 2.0 gives the fourth tap up to the rounding of the third weight.
    EXPECT_FLOAT_EQ(YuyvCubicRowXValue(0, 0, 0, 255, 2.0f), 254.99998f);
    EXPECT_EQ(YuyvCubicRowXValue(0, 0, 0, 255, 2.0f), 255.0f * 0.99999994f);
    EXPECT_EQ(YuyvCubicStore(YuyvCubicRowXValue(0, 0, 0, 255, 2.0f)), 255);
}

TEST(ImagingYuyvRowPasses, CubicVerticalRoundsAndClampsOvershoot) {
    Aligned<float> rows[4] = {Aligned<float>(4), Aligned<float>(4), Aligned<float>(4), Aligned<float>(4)};
    const float up[4] = {0, 255, 255, 0};    // 286.875 at t = 0.5
    const float down[4] = {255, 0, 0, 255};  // -31.875 at t = 0.5
    const float t = 0.5f;
    EXPECT_FLOAT_EQ(YuyvCubicRowYValue(up[0], up[1], up[2], up[3], t), 286.875f);
    EXPECT_FLOAT_EQ(YuyvCubicRowYValue(down[0], down[1], down[2], down[3], t), -31.875f);
    for (int r = 0; r < 4; ++r) {
        rows[r][0] = rows[r][1] = up[r];    // luma of pair 0
        rows[r][2] = rows[r][3] = down[r];  // luma of pair 1
    }
    Aligned<float> uv[4] = {Aligned<float>(4), Aligned<float>(4), Aligned<float>(4), Aligned<float>(4)};
    for (int r = 0; r < 4; ++r) {
        uv[r][0] = up[r];
        uv[r][1] = down[r];
    }
    uint8_t dst[8];
    YuyvCubicRowY_V234(dst, 2, &t, rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), uv[0].data(),
                       uv[1].data(), uv[2].data(), uv[3].data(), uv[0].data(), uv[1].data(), uv[2].data(),
                       uv[3].data());
    const uint8_t expected[8] = {255, 255, 255, 255, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(dst, expected, 8), 0);
    // t = 0 returns the second row.
    const float zero = 0.0f;
    for (int r = 0; r < 4; ++r) rows[r][0] = rows[r][1] = rows[r][2] = rows[r][3] = static_cast<float>(r * 40 + 3);
    YuyvCubicRowY_V234(dst, 2, &zero, rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), rows[0].data(),
                       rows[1].data(), rows[2].data(), rows[3].data(), rows[0].data(), rows[1].data(), rows[2].data(),
                       rows[3].data());
    for (const uint8_t byte : dst) EXPECT_EQ(byte, 43);
    EXPECT_EQ(YuyvCubicStore(2.4999995f), 2);
    EXPECT_EQ(YuyvCubicStore(2.5f), 3);
    EXPECT_EQ(YuyvCubicStore(-0.9f), 0);
    EXPECT_EQ(YuyvCubicStore(255.4f), 255);
}

// Every lane of the SSE2 passes equals the scalar single-precision steps.
TEST(ImagingYuyvRowPasses, CubicSse2LanesMatchTheScalarSteps) {
    constexpr int32_t kSrcPairs = 32;
    std::vector<uint8_t> src(4 * kSrcPairs);
    Noise noise(8192, 3);
    const auto nextT = [&] { return noise.NextT(); };
    for (int32_t round = 0; round < 100; ++round) {
        const int32_t n = 2 * (1 + round % 9);
        FillPattern(src.data(), src.size(), static_cast<uint32_t>(round + 100));
        Aligned<uint32_t> lo(2 * n), co(n);
        Aligned<float> lt(2 * n), ct(n), y(2 * n), u(n), v(n);
        for (int32_t j = 0; j < 2 * n; ++j) {
            lo[j] = 2 * static_cast<uint32_t>(1 + (j * 5 + round) % (2 * kSrcPairs - 3));
            lt[j] = nextT();
        }
        for (int32_t k = 0; k < n; ++k) {
            co[k] = 4 * static_cast<uint32_t>(1 + (k * 7 + round) % (kSrcPairs - 3));
            ct[k] = nextT();
        }
        YuyvCubicRowX_V234(src.data(), n, lo.data(), co.data(), lt.data(), ct.data(), y.data(), u.data(), v.data());
        for (int32_t j = 0; j < 2 * n; ++j) {
            const uint8_t* s = src.data() + lo[j];
            ASSERT_EQ(y[j], YuyvCubicRowXValue(s[-2], s[0], s[2], s[4], lt[j])) << j;
        }
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t* s = src.data() + co[k];
            ASSERT_EQ(u[k], YuyvCubicRowXValue(s[-3], s[1], s[5], s[9], ct[k])) << k;
            ASSERT_EQ(v[k], YuyvCubicRowXValue(s[-1], s[3], s[7], s[11], ct[k])) << k;
        }

        std::vector<Aligned<float>> rows;
        for (int r = 0; r < 12; ++r) {
            rows.emplace_back(2 * n);
            for (int32_t i = 0; i < 2 * n; ++i) rows.back()[i] = (nextT() + 1.0f) * 120.0f - 60.0f;
        }
        const float t = nextT();
        std::vector<uint8_t> dst(4 * n + 4, 0xCC);
        YuyvCubicRowY_V234(dst.data(), n, &t, rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(),
                           rows[4].data(), rows[5].data(), rows[6].data(), rows[7].data(), rows[8].data(),
                           rows[9].data(), rows[10].data(), rows[11].data());
        for (int32_t k = 0; k < n; ++k) {
            const auto value = [&](int base, int32_t i) {
                return YuyvCubicStore(
                    YuyvCubicRowYValue(rows[base][i], rows[base + 1][i], rows[base + 2][i], rows[base + 3][i], t));
            };
            ASSERT_EQ(dst[4 * k], value(0, 2 * k));
            ASSERT_EQ(dst[4 * k + 1], value(4, k));
            ASSERT_EQ(dst[4 * k + 2], value(0, 2 * k + 1));
            ASSERT_EQ(dst[4 * k + 3], value(8, k));
        }
        EXPECT_EQ(dst[4 * n], 0xCC);
    }
}

// Variant 4's AVX2 passes: every lane gives the scalar single-precision steps
// of the destination sample that the group's lane order assigns to it, the
// rise from the row above is the scalar difference, and the column data
// covers the leading groups whose taps fit their lanes' windows.
TEST(ImagingYuyvRowPasses, CubicAvx2GroupsMatchTheScalarStepsLaneByLane) {
    if (!YuyvCubicPassesUsable()) GTEST_SKIP() << "processor without AVX2 and FMA: the AVX2 passes were not run";
    // Destination pair of chroma lane m of a group; U in even lanes, V in odd.
    const auto chromaPair = [](int32_t g, int32_t m) { return 4 * g + 2 * (m / 4) + (m % 4) / 2; };
    constexpr int32_t kSrcPairs = 96;
    Noise noise(8192, 9);
    const auto next = [&] { return noise.Next16(); };
    const auto nextT = [&] { return noise.NextT(); };
    for (int32_t round = 0; round < 60; ++round) {
        const int32_t n = 4 + round % 19;
        Aligned<uint32_t> lo(2 * n), co(n);
        Aligned<float> lt(2 * n), ct(n);
        // Luma taps advancing 0, 1 or 2 pixels a destination pixel, chroma
        // taps 0 or 1 pair a destination pair; in some rounds one longer
        // step, which a lane's window may just hold (a lane's first taps 12
        // pixels or its pairs 4 pairs apart) or not.
        const int32_t lumaFarAt = round % 4 == 0 ? static_cast<int32_t>(next() % (2 * n - 1)) : -1;
        const int32_t chromaFarAt = round % 4 == 1 ? static_cast<int32_t>(next() % (n - 1)) : -1;
        const uint32_t far = static_cast<uint32_t>(round / 4 % 3);
        uint32_t pixel = 1;
        for (int32_t j = 0; j < 2 * n; ++j) {
            lo[j] = 2 * pixel;
            lt[j] = nextT();
            pixel += j == lumaFarAt ? 11 + far : next() % (lumaFarAt < 0 ? 3 : 2);
        }
        uint32_t pair = 1;
        for (int32_t k = 0; k < n; ++k) {
            co[k] = 4 * pair;
            ct[k] = nextT();
            pair += k == chromaFarAt ? 4 + far : next() % 2;
        }
        ASSERT_LT(lo[2 * n - 1] / 4 + 2, uint32_t{kSrcPairs});
        ASSERT_LT(co[n - 1] / 4 + 2, uint32_t{kSrcPairs});

        std::vector<YuyvCubicColumnGroup> columns(static_cast<size_t>(n / 4));
        YuyvCubicSpan span;
        const int32_t groups =
            BuildYuyvCubicColumns(n, lo.data(), co.data(), lt.data(), ct.data(), columns.data(), &span);
        int32_t expectGroups = n / 4;
        for (int32_t g = 0; g < n / 4 && expectGroups == n / 4; ++g)
            for (int32_t l = 0; l < 2; ++l) {
                // First taps of a luma lane within 12 bytes, the chroma pairs of a lane at most 4 apart.
                const int64_t base = lo[8 * g + 4 * l] / 2;
                for (int32_t v = 0; v < 4; ++v) {
                    const int64_t spread = int64_t{lo[8 * g + 4 * l + v] / 2} - base;
                    if (spread < 0 || spread > 12) expectGroups = g;
                }
                const int64_t apart = int64_t{co[4 * g + 2 * l + 1] / 4} - co[4 * g + 2 * l] / 4;
                if (apart < 0 || apart > 4) expectGroups = g;
            }
        ASSERT_EQ(groups, expectGroups) << "round " << round;
        if (groups == 0) continue;

        // Four source rows through the horizontal pass, each with the one before as the row above.
        Aligned<uint8_t> split(static_cast<size_t>(2 * YuyvCubicSplitRowBytes(span.pairs)));
        std::vector<std::vector<uint8_t>> src;
        std::vector<Aligned<float>> sets;
        std::vector<YuyvCubicGroupRow> rows;
        for (int32_t r = 0; r < 4; ++r) {
            src.emplace_back(4 * kSrcPairs);
            FillPattern(src.back().data(), src.back().size(), static_cast<uint32_t>(round * 4 + r + 300));
            sets.emplace_back(32 * groups);
        }
        for (int32_t r = 0; r < 4; ++r) {
            float* set = sets[r].data();
            rows.push_back({set, set + 8 * groups, set + 16 * groups, set + 24 * groups});
        }
        for (int32_t r = 0; r < 4; ++r) {
            YuyvCubicRowXGroups_Avx2(src[r].data(), groups, columns.data(), span, split.data(), rows[r],
                                     r > 0 ? &rows[r - 1] : nullptr);
            for (int32_t g = 0; g < groups; ++g) {
                for (int32_t m = 0; m < 8; ++m) {
                    const int32_t j = 8 * g + m;
                    const auto lumaAt = [&](int32_t row) {
                        const uint8_t* s = src[row].data() + lo[j];
                        return YuyvCubicRowXValue(s[-2], s[0], s[2], s[4], lt[j]);
                    };
                    const int32_t k = chromaPair(g, m);
                    const auto chromaAt = [&](int32_t row) {
                        const uint8_t* p = src[row].data() + co[k];
                        return m % 2 == 0 ? YuyvCubicRowXValue(p[-3], p[1], p[5], p[9], ct[k])
                                          : YuyvCubicRowXValue(p[-1], p[3], p[7], p[11], ct[k]);
                    };
                    ASSERT_EQ(rows[r].luma[j], lumaAt(r)) << "luma " << j;
                    ASSERT_EQ(rows[r].chroma[j], chromaAt(r)) << (m % 2 == 0 ? "U " : "V ") << k;
                    if (r == 0) continue;
                    ASSERT_EQ(rows[r].lumaRise[j], lumaAt(r) - lumaAt(r - 1)) << "luma rise " << j;
                    ASSERT_EQ(rows[r].chromaRise[j], chromaAt(r) - chromaAt(r - 1)) << "chroma rise " << k;
                }
            }
        }

        // The vertical pass over four rows of lane-ordered values (with
        // overshoot both ways) and their rises.
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t i = 0; i < 8 * groups; ++i) {
                rows[r].luma[i] = (nextT() + 1.0f) * 120.0f - 60.0f;
                rows[r].chroma[i] = (nextT() + 1.0f) * 120.0f - 60.0f;
                if (r == 0) continue;
                rows[r].lumaRise[i] = rows[r].luma[i] - rows[r - 1].luma[i];
                rows[r].chromaRise[i] = rows[r].chroma[i] - rows[r - 1].chroma[i];
            }
        const float t = nextT();
        std::vector<uint8_t> dst(16 * groups + 4, 0xCC);
        YuyvCubicRowYGroups_Avx2(dst.data(), groups, &t, rows.data());
        const auto value = [&](float* YuyvCubicGroupRow::*buffer, int32_t i) {
            return YuyvCubicStore(YuyvCubicRowYValue((rows[0].*buffer)[i], (rows[1].*buffer)[i], (rows[2].*buffer)[i],
                                                     (rows[3].*buffer)[i], t));
        };
        for (int32_t g = 0; g < groups; ++g) {
            for (int32_t m = 0; m < 8; ++m) {
                const int32_t j = 8 * g + m;  // destination pixel: byte 2j
                ASSERT_EQ(dst[2 * j], value(&YuyvCubicGroupRow::luma, j)) << "pixel " << j;
                const int32_t k = chromaPair(g, m);  // destination pair: U at 4k + 1, V at 4k + 3
                ASSERT_EQ(dst[4 * k + (m % 2 == 0 ? 1 : 3)], value(&YuyvCubicGroupRow::chroma, j)) << "pair " << k;
            }
        }
        EXPECT_EQ(dst[16 * groups], 0xCC);
        // Two destination rows of the same window in one pass: the rows of two single passes.
        const float t2 = nextT();
        std::vector<uint8_t> second(16 * groups + 4, 0xCC), both0(16 * groups + 4, 0xCC), both1 = both0;
        YuyvCubicRowYGroups_Avx2(second.data(), groups, &t2, rows.data());
        YuyvCubicRowYGroupsTwice_Avx2(both0.data(), both1.data(), groups, &t, &t2, rows.data());
        EXPECT_EQ(both0, dst);
        EXPECT_EQ(both1, second);
    }
}

}  // namespace
}  // namespace qn::imaging
