// Bilinear row passes of variant 4 that use SSSE3. They give the same integers
// as every other variant:
//  - U8 horizontal: (a*wL + b*wR + 128) >> 8 == a*64 + (((b - a)*wR + 128) >> 8)
//    because wL + wR = 16384 makes a*16384 a multiple of 256; the second term
//    is exactly the rounding high product of (b - a)*64 and 2*wR (pmulhrsw);
//    for wR = 16384 the doubled weight saturates to 32767, which still gives
//    exactly (b - a)*64 because |b - a| < 256. a*64 and (b - a)*64 come from
//    one multiply-add of the byte pairs each.
//  - U16 one-channel horizontal and U16 vertical: full 32-bit products of the
//    unsigned 16-bit lanes, the two of each output summed with the horizontal add.
//  - U8 C3of4 vertical: the SSE2 arithmetic on the packed three-element buffers
//    (the final (x + 32) >> 6 as the rounding high product of x and 512),
//    sixteen pixels a step, the bytes then spread to four-byte pixels by shuffles.
#include <tmmintrin.h>

#include "imaging/core/TargetLevel.h"
#include "imaging/rowloops/BilinearRowLoops.h"
#include "imaging/rowloops/BilinearRowSse2Inl.h"

namespace qn::imaging {

using namespace bilinear_sse2;

namespace {

// Horizontal C3 U8, stride 4, four destination pixels: the left and right
// source pixels of pixels 0,1 in `s01` and of 2,3 in `s23` (8 bytes each),
// the four weight pairs in `w4`. Returns the six results of pixels 0,1 and of
// 2,3 in lanes 0..5.
struct C3U8Quad {
    __m128i r01;
    __m128i r23;
};

QN_TARGET_V4 QN_ALWAYS_INLINE C3U8Quad BlendC3U8Quad(__m128i s01, __m128i s23, __m128i wr01, __m128i wr23) {
    // Byte pairs (left, right) of channels 0..2 of both pixels.
    const __m128i pairs = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 8, 12, 9, 13, 10, 14, -1, -1, -1, -1);
    const __m128i k64 = _mm_setr_epi8(64, 0, 64, 0, 64, 0, 64, 0, 64, 0, 64, 0, 64, 0, 64, 0);
    const __m128i kDiff = _mm_setr_epi8(-64, 64, -64, 64, -64, 64, -64, 64, -64, 64, -64, 64, -64, 64, -64, 64);
    const __m128i p01 = _mm_shuffle_epi8(s01, pairs);
    const __m128i p23 = _mm_shuffle_epi8(s23, pairs);
    const __m128i a01 = _mm_maddubs_epi16(p01, k64);
    const __m128i a23 = _mm_maddubs_epi16(p23, k64);
    const __m128i d01 = _mm_maddubs_epi16(p01, kDiff);
    const __m128i d23 = _mm_maddubs_epi16(p23, kDiff);
    return {_mm_add_epi16(a01, _mm_mulhrs_epi16(d01, wr01)), _mm_add_epi16(a23, _mm_mulhrs_epi16(d23, wr23))};
}

QN_TARGET_V4 QN_ALWAYS_INLINE __m128i LoadTwoPairs(const uint8_t* p, const uint8_t* q) {
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(Load64(p)), reinterpret_cast<const double*>(q)));
}

// The doubled right weights (saturated to 32767) of pixels (0, 1) and (2, 3) of
// a group of four, each in three lanes.
QN_TARGET_V4 QN_ALWAYS_INLINE void RightWeights(const uint16_t* xWeights, __m128i* wr01, __m128i* wr23) {
    __m128i w4 = _mm_load_si128(reinterpret_cast<const __m128i*>(xWeights));
    w4 = _mm_adds_epi16(w4, w4);
    *wr01 = _mm_shuffle_epi8(w4, _mm_setr_epi8(2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, -1, -1, -1, -1));
    *wr23 = _mm_shuffle_epi8(w4, _mm_setr_epi8(10, 11, 10, 11, 10, 11, 14, 15, 14, 15, 14, 15, -1, -1, -1, -1));
}

QN_TARGET_V4 QN_ALWAYS_INLINE void StoreC3U8Quad(uint16_t* out, const C3U8Quad& q) {
    // Eight elements a store; the last two of each are overwritten by the next
    // store or land in the buffer's slack.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), q.r01);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 6), q.r23);
}

QN_TARGET_V4 QN_ALWAYS_INLINE void RowXC3U8TailSse2(const uint8_t* src, int32_t i, int32_t width,
                                                    const int32_t* xOffsets, const uint16_t* xWeights,
                                                    uint16_t* rowOut) {
    for (; i < width; ++i) {
        const __m128i p = PixelXU8<4>(LoadPixelPairU8<4>(src + xOffsets[i]), BroadcastPair(xWeights + 2 * i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rowOut + 3 * i), _mm_packs_epi32(p, p));
    }
}

QN_TARGET_V4 void RowXC3U8Stride4Ssse3(const uint8_t* src, int32_t width, const int32_t* xOffsets,
                                       const uint16_t* xWeights, uint16_t* rowOut) {
    int32_t i = 0;
    for (; i + 4 <= width; i += 4) {
        __m128i wr01, wr23;
        RightWeights(xWeights + 2 * i, &wr01, &wr23);
        const C3U8Quad q = BlendC3U8Quad(LoadTwoPairs(src + xOffsets[i], src + xOffsets[i + 1]),
                                         LoadTwoPairs(src + xOffsets[i + 2], src + xOffsets[i + 3]), wr01, wr23);
        StoreC3U8Quad(rowOut + 3 * i, q);
    }
    RowXC3U8TailSse2(src, i, width, xOffsets, xWeights, rowOut);
}

QN_TARGET_V4 void RowXC3U8PairStride4Ssse3(const uint8_t* srcA, const uint8_t* srcB, int32_t width,
                                           const int32_t* xOffsets, const uint16_t* xWeights, uint16_t* rowOutA,
                                           uint16_t* rowOutB) {
    int32_t i = 0;
    for (; i + 4 <= width; i += 4) {
        __m128i wr01, wr23;
        RightWeights(xWeights + 2 * i, &wr01, &wr23);
        const int32_t o0 = xOffsets[i], o1 = xOffsets[i + 1], o2 = xOffsets[i + 2], o3 = xOffsets[i + 3];
        const C3U8Quad qa =
            BlendC3U8Quad(LoadTwoPairs(srcA + o0, srcA + o1), LoadTwoPairs(srcA + o2, srcA + o3), wr01, wr23);
        const C3U8Quad qb =
            BlendC3U8Quad(LoadTwoPairs(srcB + o0, srcB + o1), LoadTwoPairs(srcB + o2, srcB + o3), wr01, wr23);
        StoreC3U8Quad(rowOutA + 3 * i, qa);
        StoreC3U8Quad(rowOutB + 3 * i, qb);
    }
    RowXC3U8TailSse2(srcA, i, width, xOffsets, xWeights, rowOutA);
    RowXC3U8TailSse2(srcB, i, width, xOffsets, xWeights, rowOutB);
}

// BlendYU8x8 with (x + 32) >> 6 computed as the rounding high product of x and 512.
QN_TARGET_V4 QN_ALWAYS_INLINE __m128i BlendYU8x8Ssse3(__m128i u, __m128i l, __m128i w2) {
    __m128i d = _mm_sub_epi16(l, u);
    d = _mm_add_epi16(d, d);
    const __m128i x = _mm_add_epi16(u, _mm_mulhi_epi16(d, w2));
    return _mm_mulhrs_epi16(x, _mm_set1_epi16(512));
}

// ---------------------------------------------------------------- U16 with horizontal adds

// Sums of adjacent (value * weight) products: lanes 2k and 2k+1 of `v` and `w`.
QN_TARGET_V4 QN_ALWAYS_INLINE __m128i PairProductSumsU16(__m128i v, __m128i w) {
    const __m128i lo = _mm_mullo_epi16(v, w);
    const __m128i hi = _mm_mulhi_epu16(v, w);
    return _mm_hadd_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
}

}  // namespace

void LinearRowXC3U8_V4(const uint8_t* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                       const uint16_t* xWeights, uint16_t* rowOut) {
    if (stride == 4) {
        RowXC3U8Stride4Ssse3(src, width, xOffsets, xWeights, rowOut);
    } else {
        LinearRowXC3U8_V2(src, width, stride, xOffsets, xWeights, rowOut);
    }
}

void LinearRowXC3U8Pair_V4(const uint8_t* srcA, const uint8_t* srcB, int32_t width, int32_t stride,
                           const int32_t* xOffsets, const uint16_t* xWeights, uint16_t* rowOutA, uint16_t* rowOutB) {
    if (stride == 4) {
        RowXC3U8PairStride4Ssse3(srcA, srcB, width, xOffsets, xWeights, rowOutA, rowOutB);
    } else {
        LinearRowXC3U8_V2(srcA, width, stride, xOffsets, xWeights, rowOutA);
        LinearRowXC3U8_V2(srcB, width, stride, xOffsets, xWeights, rowOutB);
    }
}

QN_TARGET_V4 void LinearRowXC1U16_V4(const uint16_t* src, int32_t width, const int32_t* xOffsets,
                                     const uint16_t* xWeights, uint16_t* rowOut) {
    const __m128i round = _mm_set1_epi32(8192);
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m128i v0 =
            _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load32(src + xOffsets[i]), Load32(src + xOffsets[i + 1])),
                               _mm_unpacklo_epi32(Load32(src + xOffsets[i + 2]), Load32(src + xOffsets[i + 3])));
        const __m128i v1 =
            _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load32(src + xOffsets[i + 4]), Load32(src + xOffsets[i + 5])),
                               _mm_unpacklo_epi32(Load32(src + xOffsets[i + 6]), Load32(src + xOffsets[i + 7])));
        __m128i s0 = PairProductSumsU16(v0, _mm_load_si128(reinterpret_cast<const __m128i*>(xWeights + 2 * i)));
        __m128i s1 = PairProductSumsU16(v1, _mm_load_si128(reinterpret_cast<const __m128i*>(xWeights + 2 * i + 8)));
        s0 = _mm_srli_epi32(_mm_add_epi32(s0, round), 14);
        s1 = _mm_srli_epi32(_mm_add_epi32(s1, round), 14);
        _mm_store_si128(reinterpret_cast<__m128i*>(rowOut + i), PackU32ToU16(s0, s1));
    }
    for (; i < width; ++i) {
        const uint16_t* p = src + xOffsets[i];
        rowOut[i] = static_cast<uint16_t>(
            (p[0] * uint32_t{xWeights[2 * i]} + p[1] * uint32_t{xWeights[2 * i + 1]} + 8192u) >> 14);
    }
}

QN_TARGET_V4 void LinearRowYU16_V4(uint16_t* dst, int32_t count, int32_t weight, const uint16_t* upper,
                                   const uint16_t* lower) {
    const __m128i w = VerticalWeightPair(weight);
    const __m128i round = _mm_set1_epi32(8192);
    int32_t e = 0;
    for (; e + 8 <= count; e += 8) {
        const __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(upper + e));
        const __m128i l = _mm_load_si128(reinterpret_cast<const __m128i*>(lower + e));
        __m128i s0 = PairProductSumsU16(_mm_unpacklo_epi16(u, l), w);
        __m128i s1 = PairProductSumsU16(_mm_unpackhi_epi16(u, l), w);
        s0 = _mm_srli_epi32(_mm_add_epi32(s0, round), 14);
        s1 = _mm_srli_epi32(_mm_add_epi32(s1, round), 14);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + e), PackU32ToU16(s0, s1));
    }
    const uint32_t wl = static_cast<uint32_t>(weight);
    for (; e < count; ++e) {
        dst[e] = static_cast<uint16_t>((upper[e] * (16384u - wl) + lower[e] * wl + 8192u) >> 14);
    }
}

QN_TARGET_V4 void LinearRowYC3of4U8_V4(uint8_t* dst, int32_t width, int32_t weight, const uint16_t* upper,
                                       const uint16_t* lower) {
    NormaliseVerticalU8(&weight, &upper, &lower);
    const __m128i w2 = _mm_set1_epi16(static_cast<int16_t>(2 * weight));
    // Twelve packed bytes (four pixels) to four-byte pixels, byte 3 zero.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i spreadHigh = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t p = 0;
    for (; p + 16 <= width; p += 16) {
        const __m128i* u = reinterpret_cast<const __m128i*>(upper + 3 * p);
        const __m128i* l = reinterpret_cast<const __m128i*>(lower + 3 * p);
        const __m128i b0 = _mm_packus_epi16(BlendYU8x8Ssse3(_mm_load_si128(u + 0), _mm_load_si128(l + 0), w2),
                                            BlendYU8x8Ssse3(_mm_load_si128(u + 1), _mm_load_si128(l + 1), w2));
        const __m128i b1 = _mm_packus_epi16(BlendYU8x8Ssse3(_mm_load_si128(u + 2), _mm_load_si128(l + 2), w2),
                                            BlendYU8x8Ssse3(_mm_load_si128(u + 3), _mm_load_si128(l + 3), w2));
        const __m128i b2 = _mm_packus_epi16(BlendYU8x8Ssse3(_mm_load_si128(u + 4), _mm_load_si128(l + 4), w2),
                                            BlendYU8x8Ssse3(_mm_load_si128(u + 5), _mm_load_si128(l + 5), w2));
        const __m128i g0 = _mm_shuffle_epi8(b0, spread);
        const __m128i g1 = _mm_shuffle_epi8(_mm_alignr_epi8(b1, b0, 12), spread);
        const __m128i g2 = _mm_shuffle_epi8(_mm_alignr_epi8(b2, b1, 8), spread);
        const __m128i g3 = _mm_shuffle_epi8(b2, spreadHigh);
        __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * p);
        _mm_storeu_si128(out + 0, _mm_or_si128(g0, _mm_and_si128(keep, _mm_loadu_si128(out + 0))));
        _mm_storeu_si128(out + 1, _mm_or_si128(g1, _mm_and_si128(keep, _mm_loadu_si128(out + 1))));
        _mm_storeu_si128(out + 2, _mm_or_si128(g2, _mm_and_si128(keep, _mm_loadu_si128(out + 2))));
        _mm_storeu_si128(out + 3, _mm_or_si128(g3, _mm_and_si128(keep, _mm_loadu_si128(out + 3))));
    }
    RowYC3of4U8Sse2From(dst, p, width, w2, upper, lower);
}

}  // namespace qn::imaging
