// Supersampling kernels of every type, layout and variant: the worked
// examples as golden values, the status paths, the float arithmetic (exact
// copies, split rules by destination address, NaN reaching exactly the
// walked pixels, the variant-specific lane reduction), and the agreement
// between variants where their arithmetic is the same.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/core/SupersampleCarry.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"
#include "tests/imaging/supersample/SupersampleTestSupport.h"

namespace qn::imaging {
namespace {

using testing::CallKernel;
using testing::Image;
using testing::Layout;
using testing::NextRandom;
using testing::Pitch;

constexpr Layout kLayouts[] = {Layout::C1, Layout::C3, Layout::C4};
const char* Name(Layout l) { return l == Layout::C1 ? "C1" : (l == Layout::C3 ? "C3" : "C4"); }

// One source row band replicated into every channel of a layout (C3 with
// stride 4, its fourth elements 77), run through one kernel; returns channel
// values per destination pixel and checks that C3 kept the fourth element.
template <typename T>
std::vector<double> RunRows(int32_t v, int32_t type, Layout layout, const std::vector<std::vector<double>>& rows,
                            int32_t dstWidth, int32_t dstHeight, double xRatio, double yRatio, double area,
                            int32_t fractionCase) {
    const int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
    const int32_t pitch = Pitch(layout, 4);
    Image<T> src(w, h, pitch);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < pitch; ++c)
                src.at(x, y, c) = static_cast<T>(layout == Layout::C3 && c == 3 ? 77 : rows[y][x]);
    Image<T> dst(dstWidth, dstHeight, pitch);
    for (auto& e : dst.data) e = static_cast<T>(33);
    EXPECT_EQ(CallKernel(v, type, layout, src.data.data(), dst.data.data(), src.step(), dst.step(), w, h, dstWidth,
                         dstHeight, xRatio, yRatio, area, 4, fractionCase),
              kStatusOk);
    std::vector<double> out;
    for (int32_t y = 0; y < dstHeight; ++y) {
        for (int32_t x = 0; x < dstWidth; ++x) {
            for (int32_t c = 1; c < testing::Channels(layout); ++c) {
                EXPECT_EQ(dst.at(x, y, c), dst.at(x, y, 0)) << "channels differ";
            }
            if (layout == Layout::C3) {
                EXPECT_EQ(dst.at(x, y, 3), static_cast<T>(33)) << "fourth element written";
            }
            out.push_back(static_cast<double>(dst.at(x, y, 0)));
        }
    }
    return out;
}

std::vector<double> Resample(int32_t v, int32_t type, Layout layout, const std::vector<std::vector<double>>& rows,
                             int32_t dstWidth, int32_t dstHeight, double xRatio, double yRatio, double area,
                             int32_t fractionCase) {
    if (type == 0) return RunRows<uint8_t>(v, 0, layout, rows, dstWidth, dstHeight, xRatio, yRatio, area, fractionCase);
    if (type == 1)
        return RunRows<uint16_t>(v, 1, layout, rows, dstWidth, dstHeight, xRatio, yRatio, area, fractionCase);
    return RunRows<float>(v, 2, layout, rows, dstWidth, dstHeight, xRatio, yRatio, area, fractionCase);
}

TEST(ImagingSupersampleKernels, WorkedExamplesInEveryTypeLayoutAndVariant) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> rows;
        int32_t w, h;
        double xRatio, yRatio, area;
        int32_t fractionCase;
        std::vector<double> integer;  // U8 and U16
        std::vector<double> real;     // F32
    };
    const Case cases[] = {
        {"2x2 blocks",
         {{0, 0, 1, 1, 0, 1, 255, 255}, {0, 1, 1, 0, 0, 1, 255, 255}},
         4,
         1,
         2,
         2,
         0.25,
         0,
         {0, 1, 1, 255},
         {0.25, 0.75, 0.5, 255}},
        {"2/3 across",
         {{30, 60, 90, 120, 150, 180}},
         4,
         1,
         1.5,
         1,
         0.6666666666666666,
         2,
         {40, 80, 130, 170},
         {40, 80, 130, 170}},
        {"0.4 across",
         {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
         4,
         1,
         2.5,
         1,
         0.4,
         2,
         {18, 42, 68, 92},
         {18, 42, 68, 92}},
        {"2.5 down, rows 0-1 whole + 2 half, 2 half + 3-4 whole",
         {{10}, {20}, {30}, {40}, {50}},
         1,
         2,
         1,
         2.5,
         0.4,
         1,
         {18, 42},
         {18, 42}},
        {"1 x 1 copy", {{7, 9}, {250, 0}}, 2, 2, 1, 1, 1.0, 0, {7, 9, 250, 0}, {7, 9, 250, 0}},
    };
    for (const Case& c : cases) {
        for (int32_t v : testing::RunnableVariants()) {
            for (Layout layout : kLayouts) {
                for (int32_t type = 0; type < 3; ++type) {
                    SCOPED_TRACE(::testing::Message()
                                 << c.name << " variant " << v << " " << Name(layout) << " type " << type);
                    const auto out =
                        Resample(v, type, layout, c.rows, c.w, c.h, c.xRatio, c.yRatio, c.area, c.fractionCase);
                    EXPECT_EQ(out, type == 2 ? c.real : c.integer);
                }
            }
        }
    }
}

TEST(ImagingSupersampleKernels, SixteenBitValuesNearTheTop) {
    for (int32_t v : testing::RunnableVariants()) {
        SCOPED_TRACE(v);
        // 1,2,2,2 -> 2.25 -> 2; 1,1,2,2 -> 2 (a half goes up); 65535 x 4 -> 65535;
        // 32768 and 65535 across -> 49152 (unsigned).
        EXPECT_EQ(
            Resample(v, 1, Layout::C1, {{1, 2, 1, 1, 65535, 65535}, {2, 2, 2, 2, 65535, 65535}}, 3, 1, 2, 2, 0.25, 0),
            (std::vector<double>{2, 2, 65535}));
        EXPECT_EQ(Resample(v, 1, Layout::C4, {{32768, 65535}}, 1, 1, 2, 1, 0.5, 0), (std::vector<double>{49152}));
        // 2/3 both ways on a constant 3 x 3 source of 40000 and 65535.
        for (double c : {40000.0, 65535.0}) {
            const std::vector<std::vector<double>> rows(3, std::vector<double>(3, c));
            EXPECT_EQ(Resample(v, 1, Layout::C3, rows, 2, 2, 1.5, 1.5, (2.0 / 3) * (2.0 / 3), 3),
                      (std::vector<double>(4, c)));
        }
        // Sums rounded above the mean saturate instead of wrapping: a column
        // of 1,202 rows of 65535 averaged with yRatio 600.5.
        const std::vector<std::vector<double>> tall(1202, std::vector<double>{65535});
        for (double out : Resample(v, 1, Layout::C1, tall, 1, 2, 1, 600.5, 1 / 600.5, 1)) EXPECT_EQ(out, 65535);
    }
}

TEST(ImagingSupersampleKernels, StatusPaths) {
    for (int32_t v : testing::RunnableVariants()) {
        for (Layout layout : kLayouts) {
            for (int32_t type = 0; type < 3; ++type) {
                SCOPED_TRACE(::testing::Message() << v << " " << Name(layout) << " " << type);
                std::vector<uint8_t> src(256, 9), dst(256, 0x5A);
                testing::AllocatorSpy spy;
                // A fraction case outside 0..3: -6, nothing allocated or written.
                EXPECT_EQ(CallKernel(v, type, layout, src.data(), dst.data(), 64, 64, 4, 4, 2, 2, 2, 2, 0.25, 4, 4),
                          kStatusBadSize);
                EXPECT_EQ(spy.allocations(), 0);
                // No rows: 0, nothing written, the row released.
                EXPECT_EQ(CallKernel(v, type, layout, src.data(), dst.data(), 64, 64, 4, 4, 2, 0, 2, 2, 0.25, 4, 0),
                          kStatusOk);
                EXPECT_EQ(spy.outstanding(), 0);
                // The accumulator refused: -9, nothing written.
                spy.FailFrom(0);
                EXPECT_EQ(CallKernel(v, type, layout, src.data(), dst.data(), 64, 64, 4, 4, 2, 2, 1.5, 1.5, 0.44, 4, 3),
                          kStatusNoMemory);
                for (uint8_t b : dst) ASSERT_EQ(b, 0x5A);
            }
        }
    }
}

// ---------------------------------------------------------------- float arithmetic

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(ImagingSupersampleKernels, FloatCopiesAreExactAndNegativeZeroBecomesPositive) {
    uint32_t seed = 3;
    for (int32_t v : testing::RunnableVariants()) {
        for (Layout layout : kLayouts) {
            for (int32_t offset : {0, 1, 2, 3}) {  // destination at every float position in 16 bytes
                SCOPED_TRACE(::testing::Message() << v << " " << Name(layout) << " offset " << offset);
                const int32_t pitch = Pitch(layout, 4), w = 13, h = 3;
                Image<float> src(w, h, pitch);
                for (auto& e : src.data) e = static_cast<float>(static_cast<int32_t>(NextRandom(seed))) / 1024.0f;
                src.at(5, 1, 0) = -0.0f;
                std::vector<float> dst(size_t(w) * pitch * h + 8, 1.0f);
                ASSERT_EQ(CallKernel(v, 2, layout, src.data.data(), dst.data() + offset, src.step(), src.step(), w, h,
                                     w, h, 1, 1, 1.0, 4, 0),
                          kStatusOk);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        for (int32_t c = 0; c < testing::Channels(layout); ++c) {
                            const float got = dst[offset + (size_t(y) * w + x) * pitch + c];
                            const float want = src.at(x, y, c) == 0.0f ? 0.0f : src.at(x, y, c);
                            ASSERT_EQ(Bits(got), Bits(want)) << x << "," << y << "," << c;
                        }
            }
        }
    }
}

TEST(ImagingSupersampleKernels, FloatConversionSplitsByDestinationAddress) {
    const float alone = static_cast<float>(9.0 * 0.4);   // 3.5999999
    const float block = 9.0f * static_cast<float>(0.4);  // 3.6000001
    ASSERT_NE(alone, block);
    struct Case {
        int32_t width, offset;  // destination floats, start in floats past a 16-byte boundary
        int32_t blockBegin, blockEnd;
    };
    const Case cases[] = {{20, 0, 0, 16}, {10, 0, 0, 0}, {20, 2, 2, 18}, {11, 1, 3, 11}, {18, 1, 3, 11}};
    for (int32_t v : testing::RunnableVariants()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "variant " << v << " width " << c.width << " offset " << c.offset);
            std::vector<float> src(c.width, 9.0f);
            alignas(16) float storage[40];
            float* dst = storage + c.offset;
            ASSERT_EQ(CallKernel(v, 2, Layout::C1, src.data(), dst, 0, 0, c.width, 1, c.width, 1, 1, 1, 0.4, 1, 0),
                      kStatusOk);
            for (int32_t k = 0; k < c.width; ++k) {
                const bool inBlock = v != 0 && k >= c.blockBegin && k < c.blockEnd;
                EXPECT_EQ(Bits(dst[k]), Bits(inBlock ? block : alone)) << k;
            }
        }
    }
    // Four channels, 2 x 5 blocks summing to 9 with areaScale 0.1: the three-
    // channel member stores 3F666666 everywhere, the four-channel member
    // 3F666667 in its blocks.
    for (int32_t v : testing::RunnableVariants()) {
        for (int32_t offset : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "variant " << v << " offset " << offset);
            Image<float> src(8, 5, 4);
            for (int32_t p = 0; p < 4; ++p)
                for (int32_t c = 0; c < 4; ++c) src.at(2 * p, 0, c) = 9.0f;
            alignas(16) float c4[24], c3[24];
            ASSERT_EQ(
                CallKernel(v, 2, Layout::C4, src.data.data(), c4 + offset, src.step(), 64, 8, 5, 4, 1, 2, 5, 0.1, 4, 0),
                0);
            ASSERT_EQ(CallKernel(v, 2, Layout::C3, src.data.data(), c3, src.step(), 64, 8, 5, 4, 1, 2, 5, 0.1, 4, 0),
                      0);
            for (int32_t k = 0; k < 16; ++k) {
                const bool inBlock = v != 0 && (offset == 0 || (k >= 3 && k < 11));
                EXPECT_EQ(Bits(c4[offset + k]), inBlock ? 0x3F666667u : 0x3F666666u) << k;
                if (k % 4 != 3) {
                    EXPECT_EQ(Bits(c3[k]), 0x3F666666u) << k;
                }
            }
        }
    }
}

// The eight-lane sum of a run, reduced the way variant 4 (adjacent pairs) or
// variants 1-3 (alternate lanes) do.
float LaneSplit(const std::vector<float>& e, int64_t a, int64_t count, float s, bool adjacent) {
    const int64_t q = (4 - a % 4) % 4;
    int64_t i = 0;
    for (; i < q; ++i) s += e[a + i];
    float lo[4] = {s, 0, 0, 0}, hi[4] = {0, 0, 0, 0};
    for (; i + 8 <= count; i += 8)
        for (int l = 0; l < 4; ++l) {
            lo[l] += e[a + i + l];
            hi[l] += e[a + i + 4 + l];
        }
    for (int l = 0; l < 4; ++l) lo[l] += hi[l];
    float r = adjacent ? (lo[0] + lo[1]) + (lo[2] + lo[3]) : (lo[0] + lo[2]) + (lo[1] + lo[3]);
    for (; i < count; ++i) r += e[a + i];
    return r;
}

TEST(ImagingSupersampleKernels, LongOneChannelRunsFollowTheVariantsReduction) {
    // Block sum of 12: 2^24, 1, -2^24, 1 and zeros is 1 in variant 4 and 2 in
    // variants 1-3 (variant 0 sums in double: 2); with 10 columns one by one: 1.
    const float big = 16777216.0f;
    for (int32_t v : testing::RunnableVariants()) {
        SCOPED_TRACE(v);
        std::vector<float> row(12, 0.0f);
        row[0] = big, row[1] = 1, row[2] = -big, row[3] = 1;
        float out = -1;
        ASSERT_EQ(CallKernel(v, 2, Layout::C1, row.data(), &out, 0, 0, 12, 1, 1, 1, 12, 1, 1.0, 1, 0), 0);
        EXPECT_EQ(out, v == 4 ? 1.0f : 2.0f);
        ASSERT_EQ(CallKernel(v, 2, Layout::C1, row.data(), &out, 0, 0, 10, 1, 1, 1, 10, 1, 1.0, 1, 0), 0);
        EXPECT_EQ(out, v == 0 ? 2.0f : 1.0f);
    }
    // The four-channel member adds whole entries one by one in every variant.
    for (int32_t v : testing::RunnableVariants()) {
        std::vector<float> row(48, 0.0f), out(4, -1.0f);
        for (int c = 0; c < 4; ++c) row[c] = big, row[4 + c] = 1, row[8 + c] = -big, row[12 + c] = 1;
        ASSERT_EQ(CallKernel(v, 2, Layout::C4, row.data(), out.data(), 0, 0, 12, 1, 1, 1, 12, 1, 1.0, 4, 0), 0);
        for (float o : out) EXPECT_EQ(o, v == 0 ? 2.0f : 1.0f) << v;
    }
    // Fractional runs (xRatio 11.75 and 12.3) over random magnitudes: each
    // pixel equals the emulated sum of its variant.
    uint32_t seed = 17;
    std::vector<float> row(80);
    for (auto& e : row) e = static_cast<float>(NextRandom(seed) % 1000000) * ((NextRandom(seed) & 1) ? 1e3f : 1e-3f);
    for (double ratio : {11.75, 12.3}) {
        SpanWalk walk(ratio);
        std::vector<SpanStep> steps;
        for (int p = 0; p < 6; ++p) steps.push_back(p == 0 ? walk.First() : walk.Next());
        for (int32_t v : {1, 2, 3, 4}) {
            if (!HostCanRunVariant(v)) continue;
            SCOPED_TRACE(::testing::Message() << "ratio " << ratio << " variant " << v);
            float out[6];
            ASSERT_EQ(CallKernel(v, 2, Layout::C1, row.data(), out, 0, 0, 80, 1, 6, 1, ratio, 1, 1.0, 1, 2), 0);
            for (int p = 0; p < 6; ++p) {
                const SpanStep& s = steps[p];
                float sum = s.hasTop ? static_cast<float>(static_cast<double>(row[s.topUnit]) * s.top) : 0.0f;
                sum = s.wholeCount >= 11 ? LaneSplit(row, s.firstWhole, s.wholeCount, sum, v == 4) : [&] {
                    float t = sum;
                    for (int64_t u = 0; u < s.wholeCount; ++u) t += row[s.firstWhole + u];
                    return t;
                }();
                if (s.hasBottom) sum += static_cast<float>(static_cast<double>(row[s.bottomUnit]) * s.bottom);
                EXPECT_EQ(Bits(out[p]), Bits(sum)) << p;
            }
        }
    }
}

TEST(ImagingSupersampleKernels, NanReachesExactlyTheWalkedPixels) {
    // 12 x 12 one-channel float image, factor 0.75 both ways (ratio 4/3): a
    // NaN at (x, y) reaches destination (j, i) exactly when both spans cover
    // it by more than 1e-7.
    const double ratio = 1.0 / 0.75;
    const auto covers = [&](int32_t unit, int32_t d) {
        const double lo = std::max<double>(unit, d * ratio), hi = std::min<double>(unit + 1, (d + 1) * ratio);
        return hi - lo > 1e-6;
    };
    for (int32_t v : testing::RunnableVariants()) {
        for (const auto& [x, y] : {std::pair{4, 4}, std::pair{0, 0}, std::pair{7, 2}, std::pair{11, 11}}) {
            SCOPED_TRACE(::testing::Message() << "variant " << v << " at " << x << "," << y);
            std::vector<float> src(144, 1.0f), dst(81, 0.0f);
            src[size_t(y) * 12 + x] = std::numeric_limits<float>::quiet_NaN();
            ASSERT_EQ(CallKernel(v, 2, Layout::C1, src.data(), dst.data(), 48, 36, 12, 12, 9, 9, ratio, ratio,
                                 0.75 * 0.75, 1, 3),
                      0);
            for (int32_t i = 0; i < 9; ++i)
                for (int32_t j = 0; j < 9; ++j)
                    EXPECT_EQ(std::isnan(dst[size_t(i) * 9 + j]), covers(x, j) && covers(y, i)) << j << "," << i;
        }
        // A NaN in the fourth element of a three-channel pixel, or in a row
        // past the region, reaches nothing.
        std::vector<float> src(4 * 4 * 5, 2.0f), dst(4 * 2 * 2, 0.0f);
        src[(4 * 1 + 1) * 4 + 3] = std::numeric_limits<float>::quiet_NaN();
        for (int c = 0; c < 16; ++c) src[64 + c] = std::numeric_limits<float>::quiet_NaN();  // row 4
        ASSERT_EQ(CallKernel(v, 2, Layout::C3, src.data(), dst.data(), 64, 32, 4, 4, 2, 2, 2, 2.5, 0.2, 4, 1), 0);
        for (int k = 0; k < 16; ++k)
            if (k % 4 != 3) {
                EXPECT_FALSE(std::isnan(dst[k])) << k;
            }
    }
}

// Which source units a span takes, worked out from the exact footprint
// [p * ratio, (p + 1) * ratio) rather than by the kernels' carry walk: every
// unit it overlaps by more than 1e-7, and in span 0 the unit its end falls in.
bool SpanTakesUnit(double ratio, int32_t p, int32_t unit) {
    if (p == 0 && unit == static_cast<int32_t>(std::floor(ratio))) return true;
    const double lo = std::max<double>(unit, p * ratio), hi = std::min<double>(unit + 1, (p + 1) * ratio);
    return hi - lo > 1e-7;
}

TEST(ImagingSupersampleKernels, SharedUnitsCoveredByAtMostOneTenMillionthAreLeftOut) {
    // Ratio 2 + 3e-8: the bottom parts of spans 1 and 2 are 6e-8 and 9e-8 of a
    // unit and are dropped, that of span 3 (1.2e-7) is kept. Ratio 3 - 3e-8:
    // the top part of span 1 is 3e-8 and is dropped. A NaN in one unit shows
    // which destination pixels took it, along columns and along rows.
    constexpr int32_t kSpans = 4;
    for (const double ratio : {2 + 3e-8, 3 - 3e-8}) {
        const int32_t units = static_cast<int32_t>(kSpans * ratio) + 2;
        for (int32_t v : testing::RunnableVariants()) {
            for (const bool alongRows : {false, true}) {
                for (int32_t unit = 0; unit < units; ++unit) {
                    SCOPED_TRACE(::testing::Message()
                                 << "ratio " << ratio << " variant " << v << (alongRows ? " rows" : " columns")
                                 << ", NaN in unit " << unit);
                    std::vector<float> src(size_t(units), 1.0f), dst(kSpans, 0.0f);
                    src[size_t(unit)] = std::numeric_limits<float>::quiet_NaN();
                    const int32_t status = alongRows ? CallKernel(v, 2, Layout::C1, src.data(), dst.data(), 4, 4, 1,
                                                                  units, 1, kSpans, 1.0, ratio, 1 / ratio, 1, 1)
                                                     : CallKernel(v, 2, Layout::C1, src.data(), dst.data(), 0, 0, units,
                                                                  1, kSpans, 1, ratio, 1.0, 1 / ratio, 1, 2);
                    ASSERT_EQ(status, 0);
                    for (int32_t p = 0; p < kSpans; ++p)
                        EXPECT_EQ(std::isnan(dst[size_t(p)]), SpanTakesUnit(ratio, p, unit)) << "pixel " << p;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- agreement between variants

TEST(ImagingSupersampleKernels, VariantsAgreeWhereTheirArithmeticDoes) {
    // Variants 1 to 3 run the same integer arithmetic (and 2, 3 the same float
    // arithmetic); variant 4 differs from 3 only in one-channel runs of 11 or
    // more. Random sources, every layout, type and fraction case.
    struct Geometry {
        double xFactor, yFactor;
    };
    const Geometry geometries[] = {{0.5, 0.5}, {0.25, 1.0 / 3},   {0.4, 0.5},     {0.75, 0.75},   {1 / 3.5, 0.8},
                                   {0.3, 0.3}, {1.0 / 12.5, 0.6}, {2.0 / 3, 1.0}, {0.5, 1.0 / 3}, {0.5, 0.4}};
    uint32_t seed = 41;
    for (const Geometry& g : geometries) {
        for (Layout layout : kLayouts) {
            for (int32_t type = 0; type < 3; ++type) {
                SCOPED_TRACE(::testing::Message()
                             << g.xFactor << "x" << g.yFactor << " " << Name(layout) << " " << type);
                const int32_t w = 53, h = 37, pitch = Pitch(layout, 4);
                const int32_t size = type == 0 ? 1 : (type == 1 ? 2 : 4);
                std::vector<uint8_t> src(size_t(w) * h * pitch * size);
                for (size_t k = 0; k < src.size(); k += size) {
                    const uint32_t r = NextRandom(seed);
                    if (type == 2) {
                        const float f = static_cast<float>(r % 100000) / 7.0f;
                        std::memcpy(&src[k], &f, 4);
                    } else {
                        std::memcpy(&src[k], &r, size);
                    }
                }
                const double xr = 1 / g.xFactor, yr = 1 / g.yFactor;
                const int32_t W = static_cast<int32_t>(w * g.xFactor + 1e-7),
                              H = static_cast<int32_t>(h * g.yFactor + 1e-7);
                const int32_t fc = (xr != std::trunc(xr) ? 2 : 0) + (yr != std::trunc(yr) ? 1 : 0);
                const int32_t columns = std::min(w, static_cast<int32_t>((W + 1) * xr) + 1);
                std::vector<std::vector<uint8_t>> out;
                for (int32_t v = 0; v < 5; ++v) {
                    out.emplace_back(size_t(W) * H * pitch * size + 64, 0xC3);
                    if (!HostCanRunVariant(v)) continue;
                    ASSERT_EQ(CallKernel(v, type, layout, src.data(), out[v].data(), w * pitch * size, W * pitch * size,
                                         columns, h, W, H, xr, yr, g.xFactor * g.yFactor, 4, fc),
                              0);
                }
                const bool longRuns = layout == Layout::C1 && xr >= 11;
                if (type != 2) {
                    EXPECT_EQ(out[1], out[2]);
                }
                if (HostCanRunVariant(3)) {
                    EXPECT_EQ(out[2], out[3]);
                }
                if (HostCanRunVariant(4) && !longRuns) {
                    EXPECT_EQ(out[3], out[4]);
                }
            }
        }
    }
}

}  // namespace
}  // namespace qn::imaging
