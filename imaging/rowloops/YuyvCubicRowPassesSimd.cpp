// Cubic row passes of the packed YUV 4:2:2 resize (SSE2, two pixel pairs per
// iteration; the vertical pass takes four while they last). The cubic is evaluated in Newton's
// forward-difference form in single precision, in the same order as the scalar helpers of YuyvRowPasses.h, so
// that every lane gives the scalar result.
#include "imaging/rowloops/YuyvRowPasses.h"

#include <emmintrin.h>

#include <cstring>

namespace qn::imaging {

namespace {

inline __m128i Load64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Weights a, b, c of position t.
struct CubicWeights {
    __m128 a, b, c;
};

inline CubicWeights Weights(__m128 t) {
    const __m128 a = _mm_add_ps(t, _mm_set1_ps(1.0f));
    const __m128 b = _mm_mul_ps(_mm_mul_ps(t, _mm_set1_ps(0.5f)), a);
    const __m128 c = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(t, _mm_set1_ps(1.0f)), _mm_set1_ps(0.3333333f)), b);
    return {a, b, c};
}

inline __m128 Combine(const CubicWeights& w, __m128 p0, __m128 d1, __m128 d2, __m128 d3) {
    return _mm_add_ps(_mm_add_ps(p0, _mm_mul_ps(w.a, d1)), _mm_add_ps(_mm_mul_ps(w.b, d2), _mm_mul_ps(w.c, d3)));
}

// Horizontal order of the third difference: ((p3 - p2) - p2) + (p1 - d2).
inline __m128 CubicX(const CubicWeights& w, __m128 p0, __m128 p1, __m128 p2, __m128 p3) {
    const __m128 d1 = _mm_sub_ps(p1, p0);
    const __m128 d2 = _mm_sub_ps(_mm_sub_ps(p2, p1), d1);
    const __m128 d3 = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(p3, p2), p2), _mm_sub_ps(p1, d2));
    return Combine(w, p0, d1, d2, d3);
}

// Vertical order: (e4 - d2) + ((e2 - e3) - e3).
inline __m128 CubicY(const CubicWeights& w, __m128 e1, __m128 e2, __m128 e3, __m128 e4) {
    const __m128 d1 = _mm_sub_ps(e2, e1);
    const __m128 d2 = _mm_sub_ps(_mm_sub_ps(e3, e2), d1);
    const __m128 d3 = _mm_add_ps(_mm_sub_ps(e4, d2), _mm_sub_ps(_mm_sub_ps(e2, e3), e3));
    return Combine(w, e1, d1, d2, d3);
}

inline __m128 WordsLoToFloat(__m128i words) { return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128())); }

inline __m128 WordsHiToFloat(__m128i words) { return _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, _mm_setzero_si128())); }

// Two floats from p placed in lanes (p[0], p[1], p[0], p[1]).
inline __m128 Load2Twice(const float* p) {
    const __m128 x = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
    return _mm_movelh_ps(x, x);
}

// (lo[0], lo[1], hi[0], hi[1]).
inline __m128 Load2And2(const float* lo, const float* hi) {
    const __m128 x = _mm_loadh_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(hi));
    return _mm_loadl_pi(x, reinterpret_cast<const __m64*>(lo));
}

}  // namespace

void YuyvCubicRowX_V234(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets,
                        const float* lumaT, const float* chromaT, float* luma, float* u, float* v) {
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    for (int32_t k = 0; k + 2 <= n; k += 2) {
        const int32_t j = 2 * k;
        // Luma of four pixels: the eight bytes from the first tap hold the four
        // taps in bytes 0, 2, 4 and 6.
        const __m128i a = _mm_and_si128(
            _mm_unpacklo_epi64(Load64(src + lumaOffsets[j] - 2), Load64(src + lumaOffsets[j + 1] - 2)), lowByte);
        const __m128i b = _mm_and_si128(
            _mm_unpacklo_epi64(Load64(src + lumaOffsets[j + 2] - 2), Load64(src + lumaOffsets[j + 3] - 2)), lowByte);
        // Transpose the four groups of four taps.
        const __m128i lo = _mm_unpacklo_epi16(a, b);     // p0 j, p0 j+2, p1 j, p1 j+2, ...
        const __m128i hi = _mm_unpackhi_epi16(a, b);     // p0 j+1, p0 j+3, ...
        const __m128i t01 = _mm_unpacklo_epi16(lo, hi);  // p0 of j..j+3, p1 of j..j+3
        const __m128i t23 = _mm_unpackhi_epi16(lo, hi);  // p2, p3
        const CubicWeights lw = Weights(_mm_load_ps(lumaT + j));
        _mm_store_ps(luma + j,
                     CubicX(lw, WordsLoToFloat(t01), WordsHiToFloat(t01), WordsLoToFloat(t23), WordsHiToFloat(t23)));

        // Chroma of two pairs: the sixteen bytes from the first tap pair hold U
        // in the odd bytes 1, 5, 9, 13 and V in 3, 7, 11, 15.
        const __m128i ca =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + chromaOffsets[k] - 4)), 8);
        const __m128i cb =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + chromaOffsets[k + 1] - 4)), 8);
        const __m128i c01 = _mm_unpacklo_epi16(ca, cb);  // lanes of taps 0, 1: U k, U k+1, V k, V k+1
        const __m128i c23 = _mm_unpackhi_epi16(ca, cb);
        const CubicWeights cw = Weights(Load2Twice(chromaT + k));
        const __m128 r = CubicX(cw, WordsLoToFloat(c01), WordsHiToFloat(c01), WordsLoToFloat(c23), WordsHiToFloat(c23));
        _mm_storel_pi(reinterpret_cast<__m64*>(u + k), r);
        _mm_storeh_pi(reinterpret_cast<__m64*>(v + k), r);
    }
}

void YuyvCubicRowY_V234(uint8_t* dst, int32_t n, const float* t, const float* luma0, const float* luma1,
                        const float* luma2, const float* luma3, const float* u0, const float* u1, const float* u2,
                        const float* u3, const float* v0, const float* v1, const float* v2, const float* v3) {
    const CubicWeights w = Weights(_mm_set1_ps(*t));
    const __m128 half = _mm_set1_ps(0.5000001f);
    int32_t k = 0;
    // Four pairs a step while they last (the same lanes as two steps of two).
    for (; k + 4 <= n; k += 4) {
        const int32_t j = 2 * k;
        const __m128 l0 =
            CubicY(w, _mm_load_ps(luma0 + j), _mm_load_ps(luma1 + j), _mm_load_ps(luma2 + j), _mm_load_ps(luma3 + j));
        const __m128 l1 = CubicY(w, _mm_load_ps(luma0 + j + 4), _mm_load_ps(luma1 + j + 4), _mm_load_ps(luma2 + j + 4),
                                 _mm_load_ps(luma3 + j + 4));
        const __m128 uu =
            CubicY(w, _mm_loadu_ps(u0 + k), _mm_loadu_ps(u1 + k), _mm_loadu_ps(u2 + k), _mm_loadu_ps(u3 + k));
        const __m128 vv =
            CubicY(w, _mm_loadu_ps(v0 + k), _mm_loadu_ps(v1 + k), _mm_loadu_ps(v2 + k), _mm_loadu_ps(v3 + k));
        const __m128i lumaWords =
            _mm_packs_epi32(_mm_cvttps_epi32(_mm_add_ps(l0, half)), _mm_cvttps_epi32(_mm_add_ps(l1, half)));
        const __m128i uv = _mm_packs_epi32(_mm_cvttps_epi32(_mm_add_ps(uu, half)),
                                           _mm_cvttps_epi32(_mm_add_ps(vv, half)));  // U0..U3 V0..V3
        const __m128i uvWords = _mm_unpacklo_epi16(uv, _mm_srli_si128(uv, 8));       // U0 V0 U1 V1 ...
        const __m128i lo = _mm_unpacklo_epi16(lumaWords, uvWords);
        const __m128i hi = _mm_unpackhi_epi16(lumaWords, uvWords);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * k), _mm_packus_epi16(lo, hi));
    }
    for (; k + 2 <= n; k += 2) {
        const int32_t j = 2 * k;
        const __m128 l =
            CubicY(w, _mm_load_ps(luma0 + j), _mm_load_ps(luma1 + j), _mm_load_ps(luma2 + j), _mm_load_ps(luma3 + j));
        const __m128 c = CubicY(w, Load2And2(u0 + k, v0 + k), Load2And2(u1 + k, v1 + k), Load2And2(u2 + k, v2 + k),
                                Load2And2(u3 + k, v3 + k));
        const __m128i li = _mm_cvttps_epi32(_mm_add_ps(l, half));
        // U k, U k+1, V k, V k+1 -> U k, V k, U k+1, V k+1.
        const __m128i ci = _mm_shuffle_epi32(_mm_cvttps_epi32(_mm_add_ps(c, half)), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i words = _mm_packs_epi32(li, ci);  // Y0..Y3, U V U V
        const __m128i mixed = _mm_unpacklo_epi16(words, _mm_srli_si128(words, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * k), _mm_packus_epi16(mixed, mixed));
    }
}

}  // namespace qn::imaging
