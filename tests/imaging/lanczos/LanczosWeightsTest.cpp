// Lanczos-3 weight builders: the sampled kernel reproduced bit for bit by its
// generating rule, the builders against emulations of their own arithmetic,
// the worked weight sets, and no read past the guard entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/interp/KernelTable.h"
#include "imaging/supersample/Lanczos3Weights.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using Builder = void (*)(const float*, int32_t, float*);

// These wrappers bind the shared table, so the three builders that take it as an argument fit the
// same signature as V0 and V1 and can be called by variant number.
void V2(const float* f, int32_t n, float* w) { BuildLanczos3Weights_V2(f, n, w, Lanczos3Table); }
void V3(const float* f, int32_t n, float* w) { BuildLanczos3Weights_V3(f, n, w, Lanczos3Table); }
void V4(const float* f, int32_t n, float* w) { BuildLanczos3Weights_V4(f, n, w, Lanczos3Table); }
const Builder kBuilders[5] = {BuildLanczos3Weights_V0, BuildLanczos3Weights_V1, V2, V3, V4};

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// The generating rule of the table entries.
float RuleEntry(int i) {
    // Entry 0 would divide zero by zero, so the limit value 1 is returned directly.
    if (i == 0) return 1.0f;
    const float x = static_cast<float>(i) / 100.0f;
    const float x3 = x / 3.0f;
    // The rounding steps are part of the rule: the product with pi is formed in double and cut to
    // float, the sine runs in double on that float, and each quotient is cut to float again.
    // Changing the precision of one step can change the last printed digit.
    const float a = static_cast<float>(M_PI * static_cast<double>(x));
    const float b = static_cast<float>(M_PI * static_cast<double>(x3));
    const float p = static_cast<float>(std::sin(double{a}) / double{a});
    const float q = static_cast<float>(std::sin(double{b}) / double{b});
    char text[32];
    // Printing to eight decimals and reading the text back gives the float nearest to an
    // eight-digit literal, so the table matches the rounded decimal, not the full product.
    std::snprintf(text, sizeof text, "%.8f", static_cast<double>(p * q));
    return std::strtof(text, nullptr);
}

TEST(ImagingLanczosTable, EveryEntryFollowsTheRuleAndAZeroGuardFollows) {
    for (int i = 0; i <= 300; ++i) {
        float expected = RuleEntry(i);
        // The exact zeros of the kernel: x = 1 (a negative zero), x = 2 and x = 3.
        if (i == 100) expected = -0.0f;
        // The rule doesn't yield clean zeros by itself. At i = 100 the float nearest to pi lies
        // slightly above pi, so the sine is slightly negative and the text would read -0.00000002.
        if (i == 200 || i == 300) expected = 0.0f;
        EXPECT_EQ(Bits(Lanczos3Table[i]), Bits(expected)) << "entry " << i;
    }
    EXPECT_TRUE(std::signbit(Lanczos3Table[100]));
    EXPECT_EQ(Bits(Lanczos3Table[300]), 0u);
    EXPECT_EQ(Bits(Lanczos3Table[301]), 0u);  // the guard

    const struct {
        int i;
        float value;
    } telling[] = {{0, 1.0f},           {1, 0.99981719f},   {50, 0.60792708f},  {99, 0.00838497f}, {137, -0.147255f},
                   {150, -0.13509491f}, {231, 0.03115671f}, {250, 0.02431709f}, {299, 0.00001118f}};
    for (const auto& t : telling) EXPECT_EQ(Lanczos3Table[t.i], t.value) << "entry " << t.i;
    for (int i = 0; i <= 300; ++i) {
        // Entry 137 is the lowest value of the whole table and entry 231 the highest beyond x = 2,
        // so these bounds fix the depth of the negative lobe and the height of the outer one.
        EXPECT_GE(Lanczos3Table[i], Lanczos3Table[137]) << "entry " << i;
        if (i > 200) {
            EXPECT_LE(Lanczos3Table[i], Lanczos3Table[231]) << "entry " << i;
        }
    }
}

// ---------------------------------------------------------------- emulation

const float* T = Lanczos3Table;

void EmulateV0(float f, float* out) {
    double raw[6];
    for (int k = 0; k < 6; ++k) {
        const double x = double(k - 2) - double(f);
        raw[k] = 0.0;
        // Taps at distance 3 or more keep weight 0 and never index the table. For f = 0.25, tap 0
        // lies at x = -2.25, so t = 225 and the weight is entry 225 with no interpolation.
        if (x > -3.0 && x < 3.0) {
            const double t = std::fabs(x) * 100.0;
            const int i = int(t);
            raw[k] = double(T[i]) + (t - i) * (double(T[i + 1]) - double(T[i]));
        }
    }
    const double s = ((((raw[0] + raw[1]) + raw[2]) + raw[3]) + raw[4]) + raw[5];
    // Each weight is rounded to float before the division, but the sum was built from the
    // unrounded doubles. Dividing raw[k] directly could give a different last bit.
    for (int k = 0; k < 6; ++k) out[k] = float(double(float(raw[k])) / s);
}

void EmulateV1(float f, float* out) {
    float w[6];
    for (int k = 0; k < 6; ++k) {
        const float x = float(k - 2) - f;
        w[k] = 0.0f;
        if (x > -3.0f && x < 3.0f) {
            const float t = std::fabs(x) * 100.0f;
            const int i = int(t);
            w[k] = T[i] + (t - float(i)) * (T[i + 1] - T[i]);
        }
    }
    const float s = ((((w[0] + w[1]) + w[2]) + w[3]) + w[4]) + w[5];
    for (int k = 0; k < 6; ++k) out[k] = w[k] / s;
}

// V2 forms the distances as (k - 2) - f, V3 and V4 as ((-f) - 2) + k.
void EmulateVector(float f, bool negatedFirst, float* out) {
    float w[6];
    for (int k = 0; k < 6; ++k) {
        // The two formulas round differently. With f = 0.01 and k = 2 the first gives exactly -f,
        // while the second passes through a value near -2 and keeps f only to the precision of
        // floats of that size.
        const float x = negatedFirst ? ((-f) - 2.0f) + float(k) : float(k - 2) - f;
        // Clamping replaces the range test of the scalar variants. A tap beyond the support gets i
        // = 300 and phi = 0, so it reads entries 300 and 301, both zero, and its weight is 0.
        const float d = std::fmin(std::fabs(x), 3.0f);
        const float s = d * 100.0f;
        const int i = int(s);
        const float phi = s - float(i);
        w[k] = phi * (T[i + 1] - T[i]) + T[i];
    }
    float s = 0.0f;
    // Tap 3 is added before tap 2. The order affects the rounding of the sum and through it all
    // six weights.
    for (int k : {0, 1, 3, 2, 4, 5}) s += w[k];
    for (int k = 0; k < 6; ++k) out[k] = w[k] / s;
}

void Emulate(int variant, float f, float* out) {
    if (variant == 0) return EmulateV0(f, out);
    if (variant == 1) return EmulateV1(f, out);
    EmulateVector(f, variant >= 3, out);
}

std::vector<float> Fractions() {
    // The first five values are addressed by position in the tests below (weights at 0, 6, 12, 18
    // and 24), so new fractions belong after them.
    std::vector<float> f = {0.0f, -1e-7f, 0.25f, 0.5f, 0.75f, 0.999999f, 0.01f, 0.005f, 0.995f};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // The cap is the largest float below 1, in case the distribution rounds a draw up to 1.0f.
    for (int i = 0; i < 3000; ++i) f.push_back(std::fmin(u(rng), 0.99999994f));
    return f;
}

TEST(ImagingLanczosWeights, EveryVariantFollowsItsOwnArithmeticBitForBit) {
    const std::vector<float> f = Fractions();
    for (int v = 0; v < 5; ++v) {
        SCOPED_TRACE(v);
        std::vector<float> w(6 * f.size());
        kBuilders[v](f.data(), int32_t(f.size()), w.data());
        int mismatches = 0;
        // The limit is checked between fractions, so a broken variant reports a few full weight
        // sets instead of thousands of lines.
        for (size_t j = 0; j < f.size() && mismatches < 5; ++j) {
            float e[6];
            Emulate(v, f[j], e);
            for (int k = 0; k < 6; ++k) {
                if (Bits(w[6 * j + k]) != Bits(e[k])) {
                    ADD_FAILURE() << "fraction " << f[j] << " tap " << k << ": " << w[6 * j + k] << " != " << e[k];
                    ++mismatches;
                }
            }
        }
    }
}

TEST(ImagingLanczosWeights, WorkedWeightSetsAndSums) {
    const std::vector<float> f = Fractions();
    for (int v = 0; v < 5; ++v) {
        SCOPED_TRACE(v);
        std::vector<float> w(6 * f.size());
        kBuilders[v](f.data(), int32_t(f.size()), w.data());
        // f = 0: exactly the base sample.
        const float unit[6] = {0, 0, 1, 0, 0, 0};
        // Compared by value, so a negative zero passes here; taps 1 and 3 lie at distance 1, where
        // the table holds -0.0f.
        for (int k = 0; k < 6; ++k) EXPECT_EQ(w[k], unit[k]) << "tap " << k;
        // f just below an integer: near the base sample, tap 5 beyond the support.
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(w[6 + k], unit[k], 2e-7) << "tap " << k;
        EXPECT_EQ(Bits(w[6 + 5]), 0u);
        // 0.25, 0.5 and 0.75.
        const float q[6] = {0.030112285f, -0.13327464f, 0.89277083f, 0.27101055f, -0.067997284f, 0.0073782653f};
        // At f = 0.5 the distances are 2.5, 1.5 and 0.5 on each side, with table entries
        // 0.02431709, -0.13509491 and 0.60792708. Their doubled sum is 0.99429852, and 0.60792708
        // / 0.99429852 gives 0.611413.
        const float h[6] = {0.024456527f, -0.13586956f, 0.61141306f, 0.61141306f, -0.13586956f, 0.024456527f};
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(w[12 + k], q[k], 3e-8) << "0.25 tap " << k;
            EXPECT_NEAR(w[18 + k], h[k], 3e-8) << "0.5 tap " << k;
            EXPECT_NEAR(w[24 + k], q[5 - k], 3e-8) << "0.75 tap " << k;
            EXPECT_EQ(Bits(w[18 + k]), Bits(w[18 + 5 - k])) << "0.5 symmetric, tap " << k;
            if (v >= 3) {
                EXPECT_EQ(Bits(w[24 + k]), Bits(w[12 + 5 - k])) << "0.75 reversed";
            }
        }
        for (size_t j = 0; j < f.size(); ++j) {
            double sum = 0;
            for (int k = 0; k < 6; ++k) sum += w[6 * j + k];
            ASSERT_NEAR(sum, 1.0, 2e-7) << "fraction " << f[j];
        }
    }
}

TEST(ImagingLanczosWeights, VariantsThreeAndFourAgreeAndCountsAreHonoured) {
    const std::vector<float> f = Fractions();
    std::vector<float> w3(6 * f.size()), w4(6 * f.size());
    V3(f.data(), int32_t(f.size()), w3.data());
    V4(f.data(), int32_t(f.size()), w4.data());
    EXPECT_EQ(std::memcmp(w3.data(), w4.data(), w3.size() * 4), 0);

    for (int v = 0; v < 5; ++v) {
        SCOPED_TRACE(v);
        // One fraction writes six floats, so the eight that follow must keep -7. Counts of 0 and
        // -3 must leave all fourteen alone.
        std::vector<float> out(14, -7.0f);
        kBuilders[v](f.data(), 0, out.data());
        kBuilders[v](f.data(), -3, out.data());
        for (float x : out) EXPECT_EQ(x, -7.0f);
        kBuilders[v](f.data() + 2, 1, out.data());
        for (int k = 6; k < 14; ++k) EXPECT_EQ(out[k], -7.0f) << "count 1 wrote element " << k;
    }
}

// The vector builders read T[i] and T[i + 1] together, also at distance 3
// (i = 300): the table needs its guard entry and nothing past it is read.
TEST(ImagingLanczosWeights, VectorBuildersReadNothingPastTheGuardEntry) {
    using testing::GuardedBuffer;
    using testing::GuardSide;
    // The copy ends against the guard, so its last float is entry 301. The fractions 0 and -1e-7
    // put tap 5 at distance 3, which reads exactly that entry.
    GuardedBuffer table(sizeof Lanczos3Table, GuardSide::End);
    std::memcpy(table.data(), Lanczos3Table, sizeof Lanczos3Table);
    const float* guarded = reinterpret_cast<const float*>(table.data());
    const float f[4] = {0.0f, -1e-7f, 0.5f, 0.999f};
    float expected[24], got[24];
    for (auto* build : {BuildLanczos3Weights_V2, BuildLanczos3Weights_V3, BuildLanczos3Weights_V4}) {
        build(f, 4, expected, Lanczos3Table);
        build(f, 4, got, guarded);
        EXPECT_EQ(std::memcmp(expected, got, sizeof got), 0);
    }
}

TEST(ImagingLanczosWeights, EachVariantsDriverEntryReachesItsBuilder) {
    EXPECT_EQ(kLanczos3WeightBuilders[0].direct, &BuildLanczos3Weights_V0);
    EXPECT_EQ(kLanczos3WeightBuilders[1].direct, &BuildLanczos3Weights_V1);
    EXPECT_EQ(kLanczos3WeightBuilders[2].withTable, &BuildLanczos3Weights_V2);
    EXPECT_EQ(kLanczos3WeightBuilders[3].withTable, &BuildLanczos3Weights_V3);
    EXPECT_EQ(kLanczos3WeightBuilders[4].withTable, &BuildLanczos3Weights_V4);
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(kLanczos3WeightBuilders[v].table, Lanczos3Table);
        // Exactly one of the two pointers is set in each entry, so a caller can tell from a null
        // test which signature to use. The table pointer is set even where the direct form ignores
        // it.
        EXPECT_TRUE((kLanczos3WeightBuilders[v].direct == nullptr) ==
                    (kLanczos3WeightBuilders[v].withTable != nullptr));
    }
}

}  // namespace
}  // namespace qn::imaging
