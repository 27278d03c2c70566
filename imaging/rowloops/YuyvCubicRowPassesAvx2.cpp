// AVX2 cubic row passes of the packed YUV 4:2:2 resize (variant 4 on
// processors with AVX2): eight lanes where the SSE2 passes have four, with the
// weights of every column computed once per call instead of once per row. Each
// lane performs the single-precision steps of YuyvCubicRowXValue and
// YuyvCubicRowYValue in their order; no multiply-add is fused.
#include <immintrin.h>

#include <cstring>

#include "imaging/core/TargetLevel.h"
#include "imaging/core/WidePaths.h"
#include "imaging/rowloops/YuyvRowPasses.h"

namespace qn::imaging {

namespace {

// Destination pixel of each luma lane and destination pair of each chroma
// lane within a group (see YuyvCubicColumnGroup).
constexpr int32_t kLumaLane[8] = {0, 1, 4, 5, 2, 3, 6, 7};
constexpr int32_t kChromaLanePair[8] = {0, 2, 0, 2, 1, 3, 1, 3};

struct Weights3 {
    float a, b, c;
};

// The weights of position t, with the single-precision steps of the passes.
Weights3 WeightsOf(float t) {
    const float a = t + 1.0f;
    const float b = (t * 0.5f) * a;
    const float c = ((t - 1.0f) * 0.3333333f) * b;
    return {a, b, c};
}

}  // namespace

int32_t BuildYuyvCubicColumns(int32_t n, const uint32_t* lumaOffsets, const float* lumaT, const float* chromaT,
                              int64_t rowBytes, YuyvCubicColumnGroup* groups) {
    const int32_t count = n / 4;
    for (int32_t g = 0; g < count; ++g) {
        YuyvCubicColumnGroup& gr = groups[g];
        const uint32_t* lo = lumaOffsets + 8 * g;
        // Window w (0..3) serves destination pixels 2w and 2w + 1; register r
        // holds windows 2r and 2r + 1 in its two lanes.
        for (int32_t w = 0; w < 4; ++w) {
            const int64_t first = lo[2 * w];
            const int64_t d = int64_t{lo[2 * w + 1]} - first;
            if (d < 0 || d > 8 || first - 2 + 16 > rowBytes) return g;
            uint8_t* mask = gr.lumaShuffles[w / 2] + 16 * (w % 2);
            // Words tap 0 of both pixels, tap 1 of both, ...: taps at bytes
            // 0, 2, 4, 6 of the window for the first pixel, d further on for
            // the second; the high bytes zero.
            for (int32_t tap = 0; tap < 4; ++tap) {
                for (int32_t pixel = 0; pixel < 2; ++pixel) {
                    mask[4 * tap + 2 * pixel] = static_cast<uint8_t>(2 * tap + pixel * d);
                    mask[4 * tap + 2 * pixel + 1] = 0x80;
                }
            }
        }
        for (int32_t m = 0; m < 8; ++m) {
            const Weights3 lw = WeightsOf(lumaT[8 * g + kLumaLane[m]]);
            gr.lumaA[m] = lw.a;
            gr.lumaB[m] = lw.b;
            gr.lumaC[m] = lw.c;
            const Weights3 cw = WeightsOf(chromaT[4 * g + kChromaLanePair[m]]);
            gr.chromaA[m] = cw.a;
            gr.chromaB[m] = cw.b;
            gr.chromaC[m] = cw.c;
        }
    }
    return count;
}

namespace {

QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256i LoadWindows(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

struct Weights8 {
    __m256 a, b, c;
};

QN_TARGET_AVX2 QN_ALWAYS_INLINE Weights8 LoadWeights(const float* a, const float* b, const float* c) {
    return {_mm256_load_ps(a), _mm256_load_ps(b), _mm256_load_ps(c)};
}

QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256 Combine(const Weights8& w, __m256 p0, __m256 d1, __m256 d2, __m256 d3) {
    return _mm256_add_ps(_mm256_add_ps(p0, _mm256_mul_ps(w.a, d1)),
                         _mm256_add_ps(_mm256_mul_ps(w.b, d2), _mm256_mul_ps(w.c, d3)));
}

// Horizontal order of the third difference: ((p3 - p2) - p2) + (p1 - d2).
QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256 CubicX(const Weights8& w, __m256 p0, __m256 p1, __m256 p2, __m256 p3) {
    const __m256 d1 = _mm256_sub_ps(p1, p0);
    const __m256 d2 = _mm256_sub_ps(_mm256_sub_ps(p2, p1), d1);
    const __m256 d3 = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(p3, p2), p2), _mm256_sub_ps(p1, d2));
    return Combine(w, p0, d1, d2, d3);
}

// The differences of four buffered rows, which depend on the rows alone (two
// destination rows of one window share them). Vertical order of the third:
// (e4 - d2) + ((e2 - e3) - e3).
struct Differences {
    __m256 e1, d1, d2, d3;
};

QN_TARGET_AVX2 QN_ALWAYS_INLINE Differences VerticalDifferences(__m256 e1, __m256 e2, __m256 e3, __m256 e4) {
    const __m256 d1 = _mm256_sub_ps(e2, e1);
    const __m256 d2 = _mm256_sub_ps(_mm256_sub_ps(e3, e2), d1);
    const __m256 d3 = _mm256_add_ps(_mm256_sub_ps(e4, d2), _mm256_sub_ps(_mm256_sub_ps(e2, e3), e3));
    return {e1, d1, d2, d3};
}

QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256 LowWordsToFloat(__m256i v) {
    return _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(v, _mm256_setzero_si256()));
}

QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256 HighWordsToFloat(__m256i v) {
    return _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(v, _mm256_setzero_si256()));
}

}  // namespace

QN_TARGET_AVX2 void YuyvCubicRowXGroups_Avx2(const uint8_t* src, int32_t groups, const uint32_t* lumaOffsets,
                                             const uint32_t* chromaOffsets, const YuyvCubicColumnGroup* columns,
                                             float* luma, float* chroma) {
    for (int32_t g = 0; g < groups; ++g) {
        const YuyvCubicColumnGroup& gr = columns[g];
        const uint32_t* lo = lumaOffsets + 8 * g;
        // Words of each window: tap 0 of both pixels, tap 1, tap 2, tap 3.
        const __m256i x = _mm256_shuffle_epi8(LoadWindows(src + lo[0] - 2, src + lo[2] - 2),
                                              _mm256_load_si256(reinterpret_cast<const __m256i*>(gr.lumaShuffles[0])));
        const __m256i y = _mm256_shuffle_epi8(LoadWindows(src + lo[4] - 2, src + lo[6] - 2),
                                              _mm256_load_si256(reinterpret_cast<const __m256i*>(gr.lumaShuffles[1])));
        const __m256i taps01 = _mm256_unpacklo_epi32(x, y);  // taps 0 and 1 of pixels 0, 1, 4, 5 | 2, 3, 6, 7
        const __m256i taps23 = _mm256_unpackhi_epi32(x, y);
        _mm256_store_ps(luma + 8 * g,
                        CubicX(LoadWeights(gr.lumaA, gr.lumaB, gr.lumaC), LowWordsToFloat(taps01),
                               HighWordsToFloat(taps01), LowWordsToFloat(taps23), HighWordsToFloat(taps23)));

        // The sixteen bytes from the pair before each chroma pair hold the U
        // taps in bytes 1, 5, 9, 13 and the V taps in 3, 7, 11, 15.
        const uint32_t* co = chromaOffsets + 4 * g;
        const __m256i c01 = _mm256_srli_epi16(LoadWindows(src + co[0] - 4, src + co[1] - 4), 8);
        const __m256i c23 = _mm256_srli_epi16(LoadWindows(src + co[2] - 4, src + co[3] - 4), 8);
        const __m256i lowTaps = _mm256_unpacklo_epi16(c01, c23);  // taps 0, 1 of U 0, U 2, V 0, V 2 | pairs 1, 3
        const __m256i highTaps = _mm256_unpackhi_epi16(c01, c23);
        _mm256_storeu_ps(chroma + 8 * g,
                         CubicX(LoadWeights(gr.chromaA, gr.chromaB, gr.chromaC), LowWordsToFloat(lowTaps),
                                HighWordsToFloat(lowTaps), LowWordsToFloat(highTaps), HighWordsToFloat(highTaps)));
    }
}

namespace {

// The weights of the row position t, with the scalar steps.
QN_TARGET_AVX2 QN_ALWAYS_INLINE Weights8 RowWeights(float t) {
    const __m256 tv = _mm256_set1_ps(t);
    const __m256 a = _mm256_add_ps(tv, _mm256_set1_ps(1.0f));
    const __m256 b = _mm256_mul_ps(_mm256_mul_ps(tv, _mm256_set1_ps(0.5f)), a);
    const __m256 c =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(tv, _mm256_set1_ps(1.0f)), _mm256_set1_ps(0.3333333f)), b);
    return {a, b, c};
}

struct GroupDifferences {
    Differences luma, chroma;
};

QN_TARGET_AVX2 QN_ALWAYS_INLINE GroupDifferences DifferencesOf(int32_t g, const float* const luma[4],
                                                               const float* const chroma[4]) {
    const int32_t e = 8 * g;
    return {VerticalDifferences(_mm256_load_ps(luma[0] + e), _mm256_load_ps(luma[1] + e), _mm256_load_ps(luma[2] + e),
                                _mm256_load_ps(luma[3] + e)),
            VerticalDifferences(_mm256_loadu_ps(chroma[0] + e), _mm256_loadu_ps(chroma[1] + e),
                                _mm256_loadu_ps(chroma[2] + e), _mm256_loadu_ps(chroma[3] + e))};
}

// Rounded, limited words of one group: luma lanes, then chroma lanes, in each
// 128-bit half.
QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256i GroupWords(const Weights8& w, const GroupDifferences& d) {
    const __m256 half = _mm256_set1_ps(0.5000001f);
    const __m256 l = Combine(w, d.luma.e1, d.luma.d1, d.luma.d2, d.luma.d3);
    const __m256 c = Combine(w, d.chroma.e1, d.chroma.d1, d.chroma.d2, d.chroma.d3);
    return _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_add_ps(l, half)), _mm256_cvttps_epi32(_mm256_add_ps(c, half)));
}

// After the packs a group's 16 bytes hold luma of pixels 0, 1, 4, 5, U 0,
// U 2, V 0, V 2, luma of 2, 3, 6, 7, U 1, U 3, V 1, V 3; this puts them in
// the order Y0 U Y1 V of pairs 0 to 3 (in each 128-bit half).
QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256i PackedOrder() {
    return _mm256_setr_epi8(0, 4, 1, 6, 8, 12, 9, 14, 2, 5, 3, 7, 10, 13, 11, 15, 0, 4, 1, 6, 8, 12, 9, 14, 2, 5, 3, 7,
                            10, 13, 11, 15);
}

}  // namespace

QN_TARGET_AVX2 void YuyvCubicRowYGroups_Avx2(uint8_t* dst, int32_t groups, const float* t, const float* const luma[4],
                                             const float* const chroma[4]) {
    const Weights8 w = RowWeights(*t);
    const __m256i order = PackedOrder();
    int32_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        const __m256i bytes = _mm256_packus_epi16(GroupWords(w, DifferencesOf(g, luma, chroma)),
                                                  GroupWords(w, DifferencesOf(g + 1, luma, chroma)));
        // Quarters: group g low half, group g + 1 low half, g high, g + 1 high.
        const __m256i grouped = _mm256_permute4x64_epi64(bytes, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16 * g), _mm256_shuffle_epi8(grouped, order));
    }
    if (g < groups) {
        const __m256i words = GroupWords(w, DifferencesOf(g, luma, chroma));
        const __m256i grouped = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * g),
                         _mm256_castsi256_si128(_mm256_shuffle_epi8(grouped, order)));
    }
}

QN_TARGET_AVX2 void YuyvCubicRowYGroupsTwice_Avx2(uint8_t* dst0, uint8_t* dst1, int32_t groups, const float* t0,
                                                  const float* t1, const float* const luma[4],
                                                  const float* const chroma[4]) {
    const Weights8 w0 = RowWeights(*t0);
    const Weights8 w1 = RowWeights(*t1);
    const __m256i order = PackedOrder();
    for (int32_t g = 0; g < groups; ++g) {
        const GroupDifferences d = DifferencesOf(g, luma, chroma);
        // Quarters: row 0 low half, row 1 low half, row 0 high, row 1 high.
        const __m256i grouped =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(GroupWords(w0, d), GroupWords(w1, d)), 0xD8);
        const __m256i bytes = _mm256_shuffle_epi8(grouped, order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst0 + 16 * g), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst1 + 16 * g), _mm256_extracti128_si256(bytes, 1));
    }
}

}  // namespace qn::imaging
