// Lanczos-3 weight builders of every processor variant, and the sampled
// kernel they read.
#include "imaging/supersample/Lanczos3Weights.h"

#include <emmintrin.h>

#include <cmath>

#include "imaging/core/TargetLevel.h"
#include "imaging/interp/KernelTable.h"

namespace qn::imaging {

// L(i / 100) for i = 0 .. 300, written to eight decimal places (entry 100 is a
// negative zero), then the guard entry.
alignas(16) constinit const float Lanczos3Table[kLanczos3TableEntries + 1] = {
    1.00000000f,  0.99981719f,  0.99926907f,  0.99835593f,  0.99707854f,  0.99543774f,  0.99343479f,  0.99107116f,
    0.98834860f,  0.98526901f,  0.98183489f,  0.97804850f,  0.97391278f,  0.96943063f,  0.96460551f,  0.95944083f,
    0.95394045f,  0.94810826f,  0.94194865f,  0.93546599f,  0.92866510f,  0.92155081f,  0.91412848f,  0.90640318f,
    0.89838088f,  0.89006704f,  0.88146782f,  0.87258941f,  0.86343807f,  0.85402042f,  0.84434319f,  0.83441335f,
    0.82423782f,  0.81382394f,  0.80317909f,  0.79231060f,  0.78122634f,  0.76993400f,  0.75844145f,  0.74675679f,
    0.73488796f,  0.72284341f,  0.71063137f,  0.69826019f,  0.68573844f,  0.67307454f,  0.66027725f,  0.64735508f,
    0.63431686f,  0.62117124f,  0.60792708f,  0.59459317f,  0.58117831f,  0.56769133f,  0.55414099f,  0.54053622f,
    0.52688581f,  0.51319844f,  0.49948296f,  0.48574796f,  0.47200218f,  0.45825425f,  0.44451272f,  0.43078604f,
    0.41708267f,  0.40341082f,  0.38977870f,  0.37619469f,  0.36266673f,  0.34920263f,  0.33581027f,  0.32249743f,
    0.30927145f,  0.29614016f,  0.28311053f,  0.27018979f,  0.25738502f,  0.24470302f,  0.23215052f,  0.21973385f,
    0.20745964f,  0.19533394f,  0.18336278f,  0.17155206f,  0.15990727f,  0.14843382f,  0.13713717f,  0.12602237f,
    0.11509412f,  0.10435715f,  0.09381592f,  0.08347469f,  0.07333750f,  0.06340817f,  0.05369032f,  0.04418736f,
    0.03490248f,  0.02583865f,  0.01699864f,  0.00838497f,  -0.00000000f, -0.00815418f, -0.01607572f, -0.02376293f,
    -0.03121435f, -0.03842873f, -0.04540505f, -0.05214256f, -0.05864054f, -0.06489867f, -0.07091672f, -0.07669481f,
    -0.08223311f, -0.08753207f, -0.09259231f, -0.09741467f, -0.10200013f, -0.10634997f, -0.11046558f, -0.11434853f,
    -0.11800056f, -0.12142362f, -0.12461984f, -0.12759149f, -0.13034099f, -0.13287102f, -0.13518427f, -0.13728370f,
    -0.13917229f, -0.14085333f, -0.14233011f, -0.14360611f, -0.14468493f, -0.14557026f, -0.14626595f, -0.14677592f,
    -0.14710422f, -0.14725500f, -0.14723253f, -0.14704110f, -0.14668514f, -0.14616913f, -0.14549765f, -0.14467528f,
    -0.14370675f, -0.14259681f, -0.14135024f, -0.13997187f, -0.13846658f, -0.13683930f, -0.13509491f, -0.13323840f,
    -0.13127476f, -0.12920895f, -0.12704596f, -0.12479077f, -0.12244838f, -0.12002371f, -0.11752179f, -0.11494751f,
    -0.11230581f, -0.10960151f, -0.10683950f, -0.10402457f, -0.10116149f, -0.09825497f, -0.09530962f, -0.09233005f,
    -0.08932082f, -0.08628634f, -0.08323110f, -0.08015937f, -0.07707538f, -0.07398339f, -0.07088737f, -0.06779135f,
    -0.06469924f, -0.06161486f, -0.05854191f, -0.05548402f, -0.05244470f, -0.04942736f, -0.04643530f, -0.04347174f,
    -0.04053976f, -0.03764234f, -0.03478234f, -0.03196251f, -0.02918549f, -0.02645381f, -0.02376987f, -0.02113595f,
    -0.01855422f, -0.01602676f, -0.01355540f, -0.01114205f, -0.00878838f, -0.00649594f, -0.00426619f, -0.00210047f,
    0.00000000f,  0.00203415f,  0.00400094f,  0.00589957f,  0.00772926f,  0.00948936f,  0.01117935f,  0.01279882f,
    0.01434745f,  0.01582504f,  0.01723149f,  0.01856680f,  0.01983109f,  0.02102457f,  0.02214752f,  0.02320033f,
    0.02418351f,  0.02509763f,  0.02594336f,  0.02672144f,  0.02743268f,  0.02807803f,  0.02865846f,  0.02917501f,
    0.02962883f,  0.03002109f,  0.03035306f,  0.03062608f,  0.03084148f,  0.03100074f,  0.03110530f,  0.03115671f,
    0.03115656f,  0.03110645f,  0.03100805f,  0.03086303f,  0.03067312f,  0.03044010f,  0.03016571f,  0.02985179f,
    0.02950013f,  0.02911260f,  0.02869101f,  0.02823725f,  0.02775319f,  0.02724068f,  0.02670161f,  0.02613787f,
    0.02555128f,  0.02494374f,  0.02431709f,  0.02367315f,  0.02301377f,  0.02234073f,  0.02165582f,  0.02096081f,
    0.02025741f,  0.01954736f,  0.01883232f,  0.01811394f,  0.01739381f,  0.01667353f,  0.01595464f,  0.01523860f,
    0.01452692f,  0.01382100f,  0.01312220f,  0.01243184f,  0.01175121f,  0.01108153f,  0.01042398f,  0.00977970f,
    0.00914975f,  0.00853517f,  0.00793692f,  0.00735592f,  0.00679305f,  0.00624910f,  0.00572484f,  0.00522095f,
    0.00473809f,  0.00427684f,  0.00383773f,  0.00342123f,  0.00302778f,  0.00265773f,  0.00231140f,  0.00198902f,
    0.00169082f,  0.00141693f,  0.00116746f,  0.00094244f,  0.00074186f,  0.00056567f,  0.00041376f,  0.00028596f,
    0.00018208f,  0.00010186f,  0.00004501f,  0.00001118f,  0.00000000f,
    0.0f,  // guard
};

namespace {

// One tap of V0: the interpolated weight in double (0 outside the support).
inline double TapWeightDouble(double x) {
    // The test is negated so that a NaN distance also returns 0 instead of reaching the integer
    // cast. Inside the support t is at most 300, so k + 1 never passes the guard entry at index
    // 301.
    if (!(x > -3.0 && x < 3.0)) return 0.0;
    // The kernel is even, so the sign is dropped before hundredths become table positions. For x =
    // -0.255, t is about 25.5 and k is 25, so the weight lies halfway between T[25] = 0.89006704
    // and T[26] = 0.88146782, about 0.885767.
    const double t = std::fabs(x) * 100.0;
    const int32_t k = static_cast<int32_t>(t);
    const double lo = Lanczos3Table[k];
    const double hi = Lanczos3Table[k + 1];
    return lo + (t - k) * (hi - lo);
}

// One tap of V1, in single precision.
inline float TapWeightSingle(float x) {
    // The distance has already been rounded to float here. For the largest fraction below 1, tap 0
    // lies at -2.99999994, which rounds to -3.0f and so returns 0.
    if (!(x > -3.0f && x < 3.0f)) return 0.0f;
    const float t = std::fabs(x) * 100.0f;
    const int32_t k = static_cast<int32_t>(t);
    const float lo = Lanczos3Table[k];
    const float hi = Lanczos3Table[k + 1];
    return lo + (t - static_cast<float>(k)) * (hi - lo);
}

// Four taps of the vector builders: distances clamped to 3, each table pair
// read with one 64-bit load (the guard entry backs the lookup at 3.00).
QN_TARGET_V2 QN_ALWAYS_INLINE __m128 TapWeights4(__m128 x, const float* table) {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    // The constant 3 must stay the second operand: MINPS returns its second operand when either
    // one is NaN, so a NaN distance is treated as 3 and the table index stays within 0 to 300.
    const __m128 d = _mm_min_ps(_mm_and_ps(x, absMask), _mm_set1_ps(3.0f));
    const __m128 s = _mm_mul_ps(d, _mm_set1_ps(100.0f));
    // Truncation, not the rounding conversion, keeps phi in [0, 1). At the clamp s = 300, i = 300
    // and phi = 0, so the result is T[300] = 0 and taps outside the support get no weight without
    // a branch.
    const __m128i i = _mm_cvttps_epi32(s);
    const __m128 phi = _mm_sub_ps(s, _mm_cvtepi32_ps(i));
    alignas(16) int32_t idx[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(idx), i);
    const __m128 p01 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + idx[0])));
    const __m128 p1 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + idx[1])));
    const __m128 p2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + idx[2])));
    const __m128 p3 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + idx[3])));
    // (lo0 lo1 lo2 lo3) and (hi0 hi1 hi2 hi3)
    const __m128 a = _mm_unpacklo_ps(p01, p1);  // lo0 lo1 hi0 hi1
    const __m128 b = _mm_unpacklo_ps(p2, p3);   // lo2 lo3 hi2 hi3
    const __m128 lo = _mm_movelh_ps(a, b);
    // The operands are swapped because movehl puts the upper half of its second argument in the
    // low lanes; (a, b) would give hi2 hi3 hi0 hi1 and pair each lo with another tap's hi.
    const __m128 hi = _mm_movehl_ps(b, a);
    return _mm_add_ps(_mm_mul_ps(phi, _mm_sub_ps(hi, lo)), lo);
}

// Shared body of V2 (distances (k - 2) - f) and V3/V4 (distances ((-f) - 2) + k).
template <bool kFromNegated>
QN_TARGET_V2 QN_ALWAYS_INLINE void BuildVector(const float* fractions, int32_t count, float* weights,
                                               const float* table) {
    // Six taps need two vectors, so lanes 6 and 7 are filler: their weights are computed, then
    // left out of both the sum and the stores.
    const __m128 k03 = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 k45 = _mm_setr_ps(4.0f, 5.0f, 6.0f, 7.0f);
    const __m128 m03 = _mm_setr_ps(-2.0f, -1.0f, 0.0f, 1.0f);
    const __m128 m45 = _mm_setr_ps(2.0f, 3.0f, 4.0f, 5.0f);
    for (int32_t j = 0; j < count; ++j) {
        const __m128 f = _mm_set1_ps(fractions[j]);
        __m128 x03, x45;
        if constexpr (kFromNegated) {
            // The subtraction of 2 is rounded before k is added, unlike (k - 2) - f. For f = 1e-7
            // the value -2.0000001 rounds to -2, so tap 2 gets distance 0 where the other form
            // gives -1e-7.
            const __m128 x0 = _mm_sub_ps(_mm_sub_ps(_mm_setzero_ps(), f), _mm_set1_ps(2.0f));
            x03 = _mm_add_ps(x0, k03);
            x45 = _mm_add_ps(x0, k45);
        } else {
            x03 = _mm_sub_ps(m03, f);
            x45 = _mm_sub_ps(m45, f);
        }
        const __m128 w03 = TapWeights4(x03, table);
        const __m128 w45 = TapWeights4(x45, table);
        alignas(16) float w[8];
        _mm_store_ps(w, w03);
        _mm_store_ps(w + 4, w45);
        float sum = 0.0f;
        // Float addition is not associative, so this order is part of the result: adding w[2]
        // before w[3] can change the last bit of the sum and, through it, the weights.
        sum += w[0];
        sum += w[1];
        sum += w[3];
        sum += w[2];
        sum += w[4];
        sum += w[5];
        const __m128 vs = _mm_set1_ps(sum);
        const __m128 n03 = _mm_div_ps(w03, vs);
        const __m128 n45 = _mm_div_ps(w45, vs);
        float* out = weights + 6 * static_cast<int64_t>(j);
        // Three two-float stores write exactly six floats. Two full vector stores would spill two
        // floats into the next coordinate's weights, and past the end of the array for the last
        // one.
        _mm_storel_pi(reinterpret_cast<__m64*>(out), n03);
        _mm_storeh_pi(reinterpret_cast<__m64*>(out + 2), n03);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 4), n45);
    }
}

}  // namespace

void BuildLanczos3Weights_V0(const float* fractions, int32_t count, float* weights) {
    for (int32_t j = 0; j < count; ++j) {
        const double f = fractions[j];
        double raw[6];
        float stored[6];
        for (int32_t k = 0; k < 6; ++k) {
            raw[k] = TapWeightDouble(static_cast<double>(k - 2) - f);
            // Each tap is kept twice: the unrounded double goes into the sum, and the value
            // rounded to float becomes the numerator. Taking raw[k] as the numerator could change
            // the last bit of a weight.
            stored[k] = static_cast<float>(raw[k]);
        }
        // For f = 0.5 the taps are 0.02431709, -0.13509491, 0.60792708 and their mirror image,
        // with sum 0.99429852, so the stored weights are about 0.024457, -0.135870, 0.611413 and
        // the mirror, which add up to 1.
        const double sum = ((((raw[0] + raw[1]) + raw[2]) + raw[3]) + raw[4]) + raw[5];
        float* out = weights + 6 * static_cast<int64_t>(j);
        for (int32_t k = 0; k < 6; ++k) out[k] = static_cast<float>(stored[k] / sum);
    }
}

void BuildLanczos3Weights_V1(const float* fractions, int32_t count, float* weights) {
    for (int32_t j = 0; j < count; ++j) {
        const float f = fractions[j];
        float w[6];
        for (int32_t k = 0; k < 6; ++k) w[k] = TapWeightSingle(static_cast<float>(k - 2) - f);
        const float sum = ((((w[0] + w[1]) + w[2]) + w[3]) + w[4]) + w[5];
        float* out = weights + 6 * static_cast<int64_t>(j);
        for (int32_t k = 0; k < 6; ++k) out[k] = w[k] / sum;
    }
}

// The caller supplies the table, which must hold all 302 entries because a distance of 3 or more
// reads entries 300 and 301 as a pair.
QN_TARGET_V2 void BuildLanczos3Weights_V2(const float* fractions, int32_t count, float* weights, const float* table) {
    BuildVector<false>(fractions, count, weights, table);
}

QN_TARGET_V2 void BuildLanczos3Weights_V3(const float* fractions, int32_t count, float* weights, const float* table) {
    BuildVector<true>(fractions, count, weights, table);
}

// Runs the same BuildVector instantiation as V3, so a change to its kFromNegated branch affects
// both.
QN_TARGET_V2 void BuildLanczos3Weights_V4(const float* fractions, int32_t count, float* weights, const float* table) {
    BuildVector<true>(fractions, count, weights, table);
}

// The position in the array is the variant number. The first slot takes a builder with a table
// argument and the second one without, and exactly one of the two is set in each entry, so a
// caller has to test which before calling.
constinit const Lanczos3WeightBuilder kLanczos3WeightBuilders[kVariantCount] = {
    {nullptr, BuildLanczos3Weights_V0, Lanczos3Table}, {nullptr, BuildLanczos3Weights_V1, Lanczos3Table},
    {BuildLanczos3Weights_V2, nullptr, Lanczos3Table}, {BuildLanczos3Weights_V3, nullptr, Lanczos3Table},
    {BuildLanczos3Weights_V4, nullptr, Lanczos3Table},
};

}  // namespace qn::imaging
