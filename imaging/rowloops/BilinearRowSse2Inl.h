// SSE2 building blocks of the bilinear row passes, shared by the SSE2 members
// and inlined into the SSSE3 members of variant 4. Internal to rowloops/.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "imaging/core/TargetLevel.h"

namespace qn::imaging::bilinear_sse2 {

// 32768 * 16384 (the bias of both U16 samples, added back) + 8192 (rounding).
inline constexpr int32_t kU16BiasRound = 32768 * 16384 + 8192;

QN_ALWAYS_INLINE __m128i Load64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
QN_ALWAYS_INLINE __m128i Load32(const void* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}
QN_ALWAYS_INLINE int Load16Bits(const void* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
QN_ALWAYS_INLINE void Store32(void* p, __m128i v) {
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, sizeof x);
}
// A (left, right) weight pair in every 32-bit lane.
QN_ALWAYS_INLINE __m128i BroadcastPair(const uint16_t* pair) {
    int32_t v;
    std::memcpy(&v, pair, sizeof v);
    return _mm_set1_epi32(v);
}
// The vertical pair (16384 - w, w) in every 32-bit lane, for (upper, lower) lanes.
QN_ALWAYS_INLINE __m128i VerticalWeightPair(int32_t weight) {
    return _mm_set1_epi32(
        static_cast<int32_t>((static_cast<uint32_t>(weight) << 16) | static_cast<uint32_t>(16384 - weight)));
}
// Unsigned 32-bit lanes 0..65535 to unsigned 16-bit, without saturation.
QN_ALWAYS_INLINE __m128i PackU32ToU16(__m128i a, __m128i b) {
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32)), bias16);
}

// The left and right source pixels of one U8 destination pixel, left in bytes
// 0..Stride-1 and right from byte Stride; a stride-3 pair reads 6 bytes only.
template <int Stride>
QN_ALWAYS_INLINE __m128i LoadPixelPairU8(const uint8_t* p) {
    if constexpr (Stride == 4) {
        return Load64(p);
    } else {
        return _mm_unpacklo_epi32(Load32(p), _mm_cvtsi32_si128(Load16Bits(p + 4)));
    }
}

// Four 32-bit lanes (a * wL + b * wR + 128) >> 8 for the channels of one pixel
// (lanes past the third are unused for stride 3).
template <int Stride>
QN_ALWAYS_INLINE __m128i PixelXU8(__m128i pair, __m128i weights) {
    const __m128i w = _mm_unpacklo_epi8(pair, _mm_setzero_si128());
    const __m128i lr = _mm_unpacklo_epi16(w, _mm_srli_si128(w, 2 * Stride));
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(lr, weights), _mm_set1_epi32(128)), 8);
}

// Four 32-bit lanes (a * wL + b * wR + 8192) >> 14 of a four-channel U16 pixel.
QN_ALWAYS_INLINE __m128i PixelXC4U16(const uint16_t* p, __m128i weights) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                    _mm_set1_epi16(static_cast<int16_t>(0x8000)));
    const __m128i lr = _mm_unpacklo_epi16(v, _mm_unpackhi_epi64(v, v));
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(lr, weights), _mm_set1_epi32(kU16BiasRound)), 14);
}

// Eight U8 vertical results (16-bit lanes) from upper and lower buffer lanes;
// w2 holds 2w with w below 16384 (see BilinearRowSse2.cpp).
QN_ALWAYS_INLINE __m128i BlendYU8x8(__m128i u, __m128i l, __m128i w2) {
    __m128i d = _mm_sub_epi16(l, u);
    d = _mm_add_epi16(d, d);
    const __m128i q = _mm_mulhi_epi16(d, w2);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(u, _mm_set1_epi16(32)), q), 6);
}

// A weight of 16384 is weight 0 on the exchanged rows.
QN_ALWAYS_INLINE void NormaliseVerticalU8(int32_t* weight, const uint16_t** upper, const uint16_t** lower) {
    if (*weight >= 16384) {
        std::swap(*upper, *lower);
        *weight = 0;
    }
}

QN_ALWAYS_INLINE uint8_t BlendYU8Scalar(uint32_t u, uint32_t l, uint32_t w) {
    return static_cast<uint8_t>((u * (16384u - w) + l * w + 0x80000u) >> 20);
}

QN_ALWAYS_INLINE void RowYU8Sse2(uint8_t* dst, int32_t count, int32_t weight, const uint16_t* upper,
                                 const uint16_t* lower) {
    NormaliseVerticalU8(&weight, &upper, &lower);
    const __m128i w2 = _mm_set1_epi16(static_cast<int16_t>(2 * weight));
    int32_t e = 0;
    for (; e + 16 <= count; e += 16) {
        const __m128i r0 = BlendYU8x8(_mm_load_si128(reinterpret_cast<const __m128i*>(upper + e)),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(lower + e)), w2);
        const __m128i r1 = BlendYU8x8(_mm_load_si128(reinterpret_cast<const __m128i*>(upper + e + 8)),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(lower + e + 8)), w2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + e), _mm_packus_epi16(r0, r1));
    }
    const uint32_t w = static_cast<uint32_t>(weight);
    for (; e < count; ++e) dst[e] = BlendYU8Scalar(upper[e], lower[e], w);
}

// Two pixels of three buffer elements each, spread to four lanes a pixel
// (lanes 3 and 7 carry the neighbouring element and are discarded).
QN_ALWAYS_INLINE __m128i LoadSpreadC3x2(const uint16_t* p) { return _mm_unpacklo_epi64(Load64(p), Load64(p + 3)); }

// Bytes 0..2 of every pixel from `r`, byte 3 from `old`.
QN_ALWAYS_INLINE __m128i MergeAlphaU8(__m128i r, __m128i old) {
    const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    return _mm_or_si128(_mm_andnot_si128(keep, r), _mm_and_si128(keep, old));
}

// Vertical C3of4 U8 from pixel `p` on: four pixels a step, then two, then one,
// each stored as whole pixels with the fourth byte put back.
QN_ALWAYS_INLINE void RowYC3of4U8Sse2From(uint8_t* dst, int32_t p, int32_t width, __m128i w2, const uint16_t* upper,
                                          const uint16_t* lower) {
    for (; p + 4 <= width; p += 4) {
        const __m128i ra = BlendYU8x8(LoadSpreadC3x2(upper + 3 * p), LoadSpreadC3x2(lower + 3 * p), w2);
        const __m128i rb = BlendYU8x8(LoadSpreadC3x2(upper + 3 * p + 6), LoadSpreadC3x2(lower + 3 * p + 6), w2);
        __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * p);
        _mm_storeu_si128(out, MergeAlphaU8(_mm_packus_epi16(ra, rb), _mm_loadu_si128(out)));
    }
    if (p + 2 <= width) {
        const __m128i ra = BlendYU8x8(LoadSpreadC3x2(upper + 3 * p), LoadSpreadC3x2(lower + 3 * p), w2);
        __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * p);
        _mm_storel_epi64(out, MergeAlphaU8(_mm_packus_epi16(ra, ra), Load64(out)));
        p += 2;
    }
    if (p < width) {
        const __m128i ra = BlendYU8x8(Load64(upper + 3 * p), Load64(lower + 3 * p), w2);
        uint8_t* out = dst + 4 * p;
        Store32(out, MergeAlphaU8(_mm_packus_epi16(ra, ra), Load32(out)));
    }
}

QN_ALWAYS_INLINE void RowYC3of4U8Sse2(uint8_t* dst, int32_t width, int32_t weight, const uint16_t* upper,
                                      const uint16_t* lower) {
    NormaliseVerticalU8(&weight, &upper, &lower);
    RowYC3of4U8Sse2From(dst, 0, width, _mm_set1_epi16(static_cast<int16_t>(2 * weight)), upper, lower);
}

}  // namespace qn::imaging::bilinear_sse2
