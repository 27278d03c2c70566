// Bilinear row passes of variants 2 to 4 written with SSE2 (the x86-64
// baseline): the integer vector forms, the single-precision float forms and
// variant 3's double-precision float forms.
//
// Integer arithmetic, exact for the ranges the passes are given:
//  - U8 horizontal: 16-bit (left, right) lanes multiplied by the weight pair
//    and summed (pmaddwd); sums stay below 2^23.
//  - U16: samples are biased by -32768 so that the signed multiply-add applies;
//    because the two weights sum to 16384 the bias adds back as 32768 * 16384.
//  - U8 vertical: with D = lower - upper and w < 16384,
//      (u*(16384-w) + l*w + 2^19) >> 20 == (u + floor(D*w / 2^14) + 32) >> 6,
//    and floor(D*w / 2^14) is the high half of the 16-bit product (2D)*(2w).
//    A weight of 16384 is the same blend with the rows exchanged and weight 0.
#include <emmintrin.h>

#include <cstring>

#include "imaging/core/TargetLevel.h"
#include "imaging/rowloops/BilinearRowLoops.h"
#include "imaging/rowloops/BilinearRowSse2Inl.h"

namespace qn::imaging {

using namespace bilinear_sse2;

// ---------------------------------------------------------------- horizontal U8

namespace {

inline void RowXC4U8Sse2(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                         uint16_t* rowOut) {
    int32_t i = 0;
    // A four-channel pixel pair is eight adjacent bytes, so one 64-bit load per destination pixel
    // brings in left and right together and reads nothing past the right one.
    for (; i + 2 <= width; i += 2) {
        const __m128i p0 = PixelXU8<4>(Load64(src + xOffsets[i]), BroadcastPair(xWeights + 2 * i));
        const __m128i p1 = PixelXU8<4>(Load64(src + xOffsets[i + 1]), BroadcastPair(xWeights + 2 * i + 2));
        // Here i is even, so rowOut + 4 * i moves in steps of 16 bytes and the aligned store holds
        // as long as the buffer starts on a 16-byte boundary. The signed pack does not clamp,
        // since results reach at most 255 * 64 = 16320.
        _mm_store_si128(reinterpret_cast<__m128i*>(rowOut + 4 * i), _mm_packs_epi32(p0, p1));
    }
    if (i < width) {
        const __m128i p0 = PixelXU8<4>(Load64(src + xOffsets[i]), BroadcastPair(xWeights + 2 * i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rowOut + 4 * i), _mm_packs_epi32(p0, p0));
    }
}

template <int Stride>
inline void RowXC3U8Sse2Stride(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                               uint16_t* rowOut) {
    int32_t i = 0;
    for (; i + 2 <= width; i += 2) {
        const __m128i p0 =
            PixelXU8<Stride>(LoadPixelPairU8<Stride>(src + xOffsets[i]), BroadcastPair(xWeights + 2 * i));
        const __m128i p1 =
            PixelXU8<Stride>(LoadPixelPairU8<Stride>(src + xOffsets[i + 1]), BroadcastPair(xWeights + 2 * i + 2));
        const __m128i r = _mm_packs_epi32(p0, p1);
        // Four elements a store: the fourth lands in the next pixel's slot (or
        // the buffer's spare element) and is overwritten or unused.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rowOut + 3 * i), r);
        // This store has to follow the one above: for i = 0 they write elements 0..3 and 3..6, so
        // element 3 gets pixel 1's first channel only if the second store comes last. The next
        // iteration then overwrites element 6 in the same way.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rowOut + 3 * i + 3), _mm_unpackhi_epi64(r, r));
    }
    if (i < width) {
        const __m128i p0 =
            PixelXU8<Stride>(LoadPixelPairU8<Stride>(src + xOffsets[i]), BroadcastPair(xWeights + 2 * i));
        // Writes one element past the row: for width 5 the pixel starts at 12 and the store covers
        // 12..15, where the row ends at 14. The slack in the buffer is needed for this.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rowOut + 3 * i), _mm_packs_epi32(p0, p0));
    }
}

inline void RowXC1U8Sse2(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                         uint16_t* rowOut) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(128);
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        __m128i v = _mm_setzero_si128();
        // Each 16-bit unit is one pixel's left byte with its right byte above it, as the two lie
        // side by side in memory on little-endian x86. The lane number of the insert must be a
        // compile-time constant, which rules out a run-time index.
        v = _mm_insert_epi16(v, Load16Bits(src + xOffsets[i + 0]), 0);
        v = _mm_insert_epi16(v, Load16Bits(src + xOffsets[i + 1]), 1);
        v = _mm_insert_epi16(v, Load16Bits(src + xOffsets[i + 2]), 2);
        v = _mm_insert_epi16(v, Load16Bits(src + xOffsets[i + 3]), 3);
        v = _mm_insert_epi16(v, Load16Bits(src + xOffsets[i + 4]), 4);
        v = _mm_insert_epi16(v, Load16Bits(src + xOffsets[i + 5]), 5);
        v = _mm_insert_epi16(v, Load16Bits(src + xOffsets[i + 6]), 6);
        v = _mm_insert_epi16(v, Load16Bits(src + xOffsets[i + 7]), 7);
        const __m128i w0 = _mm_load_si128(reinterpret_cast<const __m128i*>(xWeights + 2 * i));
        const __m128i w1 = _mm_load_si128(reinterpret_cast<const __m128i*>(xWeights + 2 * i + 8));
        // Interleaving with zero widens the bytes to 16 bits in the order left, right, the order
        // of the weight pairs, so the multiply-add yields one 32-bit sum per pixel. Weights up to
        // 16384 are positive as signed 16-bit values, so no sign handling is needed.
        __m128i s0 = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0);
        __m128i s1 = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w1);
        // Same rounding and shift as BlendXU8 in the scalar file. A change has to be made there
        // and in the tail loop below as well, or variants and row positions would disagree.
        s0 = _mm_srli_epi32(_mm_add_epi32(s0, round), 8);
        s1 = _mm_srli_epi32(_mm_add_epi32(s1, round), 8);
        _mm_store_si128(reinterpret_cast<__m128i*>(rowOut + i), _mm_packs_epi32(s0, s1));
    }
    for (; i < width; ++i) {
        const uint8_t* p = src + xOffsets[i];
        // Up to seven pixels are left. The uint32_t weights make the sum unsigned, and as each
        // result is stored alone, nothing past the row's last element is written.
        rowOut[i] = static_cast<uint16_t>(
            (p[0] * uint32_t{xWeights[2 * i]} + p[1] * uint32_t{xWeights[2 * i + 1]} + 128u) >> 8);
    }
}

}  // namespace

void LinearRowXC4U8_V2(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                       uint16_t* rowOut) {
    // Variants 2 to 4 run one loop, so a change to RowXC4U8Sse2 reaches all three.
    RowXC4U8Sse2(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC4U8_V3(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                       uint16_t* rowOut) {
    RowXC4U8Sse2(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC4U8_V4(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                       uint16_t* rowOut) {
    RowXC4U8Sse2(src, width, xOffsets, xWeights, rowOut);
}

void LinearRowXC3U8_V2(const uint8_t* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                       const uint16_t* xWeights, uint16_t* rowOut) {
    // Any stride other than 4 is handled as 3, so another value would pick the wrong right pixels
    // without an error.
    if (stride == 4) {
        RowXC3U8Sse2Stride<4>(src, width, xOffsets, xWeights, rowOut);
    } else {
        RowXC3U8Sse2Stride<3>(src, width, xOffsets, xWeights, rowOut);
    }
}
void LinearRowXC3U8_V3(const uint8_t* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                       const uint16_t* xWeights, uint16_t* rowOut) {
    LinearRowXC3U8_V2(src, width, stride, xOffsets, xWeights, rowOut);
}

void LinearRowXC1U8_V2(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                       uint16_t* rowOut) {
    RowXC1U8Sse2(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC1U8_V3(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                       uint16_t* rowOut) {
    RowXC1U8Sse2(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC1U8_V4(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                       uint16_t* rowOut) {
    RowXC1U8Sse2(src, width, xOffsets, xWeights, rowOut);
}

// ---------------------------------------------------------------- horizontal U16

namespace {

inline void RowXC4U16Sse2(const uint16_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                          uint16_t* rowOut) {
    int32_t i = 0;
    for (; i + 2 <= width; i += 2) {
        const __m128i p0 = PixelXC4U16(src + xOffsets[i], BroadcastPair(xWeights + 2 * i));
        const __m128i p1 = PixelXC4U16(src + xOffsets[i + 1], BroadcastPair(xWeights + 2 * i + 2));
        // Results here reach 65535, which the signed 32-to-16 pack used for U8 rows would clamp to
        // 32767. SSE2 has no unsigned pack of that width, so PackU32ToU16 does the narrowing.
        _mm_store_si128(reinterpret_cast<__m128i*>(rowOut + 4 * i), PackU32ToU16(p0, p1));
    }
    if (i < width) {
        const __m128i p0 = PixelXC4U16(src + xOffsets[i], BroadcastPair(xWeights + 2 * i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rowOut + 4 * i), PackU32ToU16(p0, p0));
    }
}

// Four one-channel pixels: the (left, right) pairs as 32-bit units.
inline __m128i GatherPairsU16(const uint16_t* src, const int32_t* xOffsets) {
    // Each 4-byte load takes a left sample and the right one beside it. The interleaves keep the
    // pixels in ascending order, so the result L0 R0 L1 R1 L2 R2 L3 R3 lines up with the weight
    // table.
    const __m128i a = _mm_unpacklo_epi32(Load32(src + xOffsets[0]), Load32(src + xOffsets[1]));
    const __m128i b = _mm_unpacklo_epi32(Load32(src + xOffsets[2]), Load32(src + xOffsets[3]));
    return _mm_unpacklo_epi64(a, b);
}

inline void RowXC1U16Sse2(const uint16_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                          uint16_t* rowOut) {
    // Flipping the top bit equals subtracting 32768 once the lane is read as signed: 0 becomes
    // -32768 and 65535 becomes 32767. Without it pmaddwd would treat samples from 32768 up as
    // negative.
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    // One addition returns the bias, 32768 * 16384 = 536870912, and adds the rounding term 8192.
    // For two samples of 1000 the biased sum is -31768 * 16384 = -520486912; adding 536879104
    // gives 16392192, and the shift by 14 gives 1000.
    const __m128i round = _mm_set1_epi32(kU16BiasRound);
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m128i v0 = _mm_xor_si128(GatherPairsU16(src, xOffsets + i), bias);
        const __m128i v1 = _mm_xor_si128(GatherPairsU16(src, xOffsets + i + 4), bias);
        const __m128i w0 = _mm_load_si128(reinterpret_cast<const __m128i*>(xWeights + 2 * i));
        const __m128i w1 = _mm_load_si128(reinterpret_cast<const __m128i*>(xWeights + 2 * i + 8));
        // With weights summing to 16384 the total after the addition lies between 8192 and
        // 1073733632, so it is not negative and a logical shift is correct.
        const __m128i s0 = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(v0, w0), round), 14);
        const __m128i s1 = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(v1, w1), round), 14);
        _mm_store_si128(reinterpret_cast<__m128i*>(rowOut + i), PackU32ToU16(s0, s1));
    }
    for (; i < width; ++i) {
        const uint16_t* p = src + xOffsets[i];
        rowOut[i] = static_cast<uint16_t>(
            (p[0] * uint32_t{xWeights[2 * i]} + p[1] * uint32_t{xWeights[2 * i + 1]} + 8192u) >> 14);
    }
}

}  // namespace

void LinearRowXC4U16_V2(const uint16_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                        uint16_t* rowOut) {
    RowXC4U16Sse2(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC4U16_V3(const uint16_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                        uint16_t* rowOut) {
    RowXC4U16Sse2(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC4U16_V4(const uint16_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                        uint16_t* rowOut) {
    RowXC4U16Sse2(src, width, xOffsets, xWeights, rowOut);
}

void LinearRowXC1U16_V2(const uint16_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                        uint16_t* rowOut) {
    RowXC1U16Sse2(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC1U16_V3(const uint16_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                        uint16_t* rowOut) {
    RowXC1U16Sse2(src, width, xOffsets, xWeights, rowOut);
}

// ---------------------------------------------------------------- horizontal F32

namespace {

inline __m128 BlendXSingle4(__m128 a, __m128 b, __m128 t) {
    const __m128 d = _mm_sub_ps(b, a);
    const __m128 p = _mm_mul_ps(d, t);
    return _mm_add_ps(p, a);
}

// a + (b - a) * t in double precision, rounded once to float.
inline __m128 BlendXDouble4(__m128 a, __m128 b, __m128d t) {
    // The conversion reads only the two low lanes, so movehl first brings lanes 2 and 3 down for
    // the second half.
    const __m128d alo = _mm_cvtps_pd(a);
    const __m128d ahi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
    const __m128d blo = _mm_cvtps_pd(b);
    const __m128d bhi = _mm_cvtps_pd(_mm_movehl_ps(b, b));
    // One t serves both halves, which is right only when all four lanes share a weight, that is
    // for channels of one pixel. Four one-channel pixels would need two weight vectors.
    const __m128d rlo = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(blo, alo), t), alo);
    const __m128d rhi = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(bhi, ahi), t), ahi);
    return _mm_movelh_ps(_mm_cvtpd_ps(rlo), _mm_cvtpd_ps(rhi));
}

// Left pixel (elements 0..2, plus one more that exists) and right pixel of a
// three-channel pair; for stride 3 the right pixel's load stops at its third
// element.
template <int Stride>
inline void LoadC3F32(const float* p, __m128* a, __m128* b) {
    *a = _mm_loadu_ps(p);
    // The left load's fourth lane is p[3]: the pixel's own fourth element for stride 4, the right
    // pixel's first for stride 3. A plain load at p + 3 would read p[6], past the right pixel and,
    // for the last pair of a row, possibly past the row. So two elements and then one are loaded,
    // and lane 3 is zero.
    if constexpr (Stride == 4) {
        *b = _mm_loadu_ps(p + 4);
    } else {
        *b = _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p + 3)), _mm_load_ss(p + 5));
    }
}

template <bool Double>
inline void RowXC4F32Sse(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                         float* rowOut) {
    for (int32_t i = 0; i < width; ++i) {
        const float* p = src + xOffsets[i];
        const __m128 a = _mm_loadu_ps(p);
        const __m128 b = _mm_loadu_ps(p + 4);
        __m128 r;
        if constexpr (Double) {
            r = BlendXDouble4(a, b, _mm_set1_pd(static_cast<double>(xWeights[i])));
        } else {
            r = BlendXSingle4(a, b, _mm_set1_ps(xWeights[i]));
        }
        _mm_store_ps(rowOut + 4 * i, r);
    }
}

template <bool Double, int Stride>
inline void RowXC3F32SseStride(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                               float* rowOut) {
    // Pixels must go in ascending order, since each store spills a float into the next pixel's
    // first slot: pixel 0 writes 0..3, pixel 1 writes 3..6. The start 3 * i is on a 16-byte
    // boundary only for every fourth pixel, hence the unaligned store.
    for (int32_t i = 0; i < width; ++i) {
        __m128 a, b;
        LoadC3F32<Stride>(src + xOffsets[i], &a, &b);
        __m128 r;
        if constexpr (Double) {
            r = BlendXDouble4(a, b, _mm_set1_pd(static_cast<double>(xWeights[i])));
        } else {
            r = BlendXSingle4(a, b, _mm_set1_ps(xWeights[i]));
        }
        // The fourth float lands in the next pixel's slot or the spare element.
        _mm_storeu_ps(rowOut + 3 * i, r);
    }
}

template <bool Double>
inline void RowXC3F32Sse(const float* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                         const float* xWeights, float* rowOut) {
    if (stride == 4) {
        RowXC3F32SseStride<Double, 4>(src, width, xOffsets, xWeights, rowOut);
    } else {
        RowXC3F32SseStride<Double, 3>(src, width, xOffsets, xWeights, rowOut);
    }
}

// Four one-channel pixels: pairs fetched as 8-byte units, split into left and
// right vectors.
inline void GatherPairsF32(const float* src, const int32_t* xOffsets, __m128* a, __m128* b) {
    // x01 becomes L0 R0 L1 R1 and x23 becomes L2 R2 L3 R3; the shuffles then pick the even lanes
    // as left and the odd lanes as right samples. Fetching 8 bytes a pixel reads nothing past the
    // right sample.
    __m128 x01 = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(src + xOffsets[0]));
    x01 = _mm_loadh_pi(x01, reinterpret_cast<const __m64*>(src + xOffsets[1]));
    __m128 x23 = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(src + xOffsets[2]));
    x23 = _mm_loadh_pi(x23, reinterpret_cast<const __m64*>(src + xOffsets[3]));
    *a = _mm_shuffle_ps(x01, x23, _MM_SHUFFLE(2, 0, 2, 0));
    *b = _mm_shuffle_ps(x01, x23, _MM_SHUFFLE(3, 1, 3, 1));
}

inline void RowXC1F32Sse(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                         float* rowOut) {
    int32_t i = 0;
    for (; i + 4 <= width; i += 4) {
        __m128 a, b;
        GatherPairsF32(src, xOffsets + i, &a, &b);
        // Here each lane has its own weight, loaded straight from the table; i stays a multiple of
        // 4, which both aligned accesses need.
        _mm_store_ps(rowOut + i, BlendXSingle4(a, b, _mm_load_ps(xWeights + i)));
    }
    for (; i < width; ++i) {
        const float* p = src + xOffsets[i];
        // Up to three pixels, with the vector lanes' operations and roundings, so a pixel's value
        // does not depend on whether it falls in a group or in the tail.
        const float d = p[1] - p[0];
        const float m = d * xWeights[i];
        rowOut[i] = m + p[0];
    }
}

}  // namespace

void LinearRowXC4F32_V24(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                         float* rowOut) {
    RowXC4F32Sse<false>(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC4F32_V3(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    RowXC4F32Sse<true>(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC3F32_V24(const float* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                         const float* xWeights, float* rowOut) {
    RowXC3F32Sse<false>(src, width, stride, xOffsets, xWeights, rowOut);
}
void LinearRowXC3F32_V3(const float* src, int32_t width, int32_t stride, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    RowXC3F32Sse<true>(src, width, stride, xOffsets, xWeights, rowOut);
}
void LinearRowXC1F32_V2(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    RowXC1F32Sse(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC1F32_V3(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    // Variant 3 works in single precision for one channel, though its four- and three-channel
    // members use double.
    RowXC1F32Sse(src, width, xOffsets, xWeights, rowOut);
}
void LinearRowXC1F32_V4(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    RowXC1F32Sse(src, width, xOffsets, xWeights, rowOut);
}

// ---------------------------------------------------------------- vertical U8

void LinearRowYU8_V2(uint8_t* dst, int32_t count, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    // By the identity at the top of the file, u = 8000, l = 6400 and w = 4096 give D = -1600, D *
    // w / 2^14 = -400 and (8000 - 400 + 32) >> 6 = 119, as the scalar formula does. The factor 2w
    // explains the limit on w: for 16384 it would be 32768, which no signed 16-bit lane holds.
    RowYU8Sse2(dst, count, weight, upper, lower);
}
void LinearRowYU8_V3(uint8_t* dst, int32_t count, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYU8Sse2(dst, count, weight, upper, lower);
}
void LinearRowYU8_V4(uint8_t* dst, int32_t count, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYU8Sse2(dst, count, weight, upper, lower);
}

void LinearRowYC3of4U8_V2(uint8_t* dst, int32_t width, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYC3of4U8Sse2(dst, width, weight, upper, lower);
}
void LinearRowYC3of4U8_V3(uint8_t* dst, int32_t width, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYC3of4U8Sse2(dst, width, weight, upper, lower);
}

// ---------------------------------------------------------------- vertical U16

namespace {

inline void RowYU16Sse2(uint16_t* dst, int32_t count, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    // The pair must hold the upper row's weight first, since the interleave below puts the upper
    // sample first in each 32-bit unit.
    const __m128i w = VerticalWeightPair(weight);
    const __m128i round = _mm_set1_epi32(kU16BiasRound);
    int32_t e = 0;
    for (; e + 8 <= count; e += 8) {
        const __m128i u = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(upper + e)), bias);
        const __m128i l = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(lower + e)), bias);
        // Interleaving puts each column's upper and lower sample side by side, so one multiply-add
        // does the whole vertical blend for four columns. The bias cancels as in the horizontal
        // pass because these two weights sum to 16384 as well.
        const __m128i s0 = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u, l), w), round), 14);
        const __m128i s1 = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u, l), w), round), 14);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + e), PackU32ToU16(s0, s1));
    }
    // In this function wl is the lower row's weight; in the scalar horizontal loops the same name
    // means the left pixel's.
    const uint32_t wl = static_cast<uint32_t>(weight);
    // At most seven elements, stored one by one, so nothing past dst[count - 1] is written; the
    // slack promised for the buffers does not extend to the destination.
    for (; e < count; ++e) {
        dst[e] = static_cast<uint16_t>((upper[e] * (16384u - wl) + lower[e] * wl + 8192u) >> 14);
    }
}

inline void RowYC3of4U16Sse2(uint16_t* dst, int32_t width, int32_t weight, const uint16_t* upper,
                             const uint16_t* lower) {
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i w = VerticalWeightPair(weight);
    const __m128i round = _mm_set1_epi32(kU16BiasRound);
    // The setr form lists lanes from the lowest, so the mask selects lanes 3 and 7, the fourth
    // elements of the two pixels.
    const __m128i keep = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    int32_t p = 0;
    for (; p + 2 <= width; p += 2) {
        // Two packed pixels, six buffer elements, are spread to lanes 0..2 and 4..6 to match the
        // destination layout. What lanes 3 and 7 hold does not matter, as the mask discards them.
        const __m128i u = _mm_xor_si128(LoadSpreadC3x2(upper + 3 * p), bias);
        const __m128i l = _mm_xor_si128(LoadSpreadC3x2(lower + 3 * p), bias);
        const __m128i s0 = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u, l), w), round), 14);
        const __m128i s1 = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u, l), w), round), 14);
        __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * p);
        const __m128i old = _mm_loadu_si128(out);
        const __m128i r = _mm_or_si128(_mm_andnot_si128(keep, PackU32ToU16(s0, s1)), _mm_and_si128(keep, old));
        _mm_storeu_si128(out, r);
    }
    if (p < width) {
        const uint32_t wl = static_cast<uint32_t>(weight);
        // The odd last pixel is written by element and its fourth is not touched at all. For width
        // 5 the loop stops at p = 4 and this fills dst[16..18] from buffer elements 12..14.
        for (int32_t c = 0; c < 3; ++c) {
            dst[4 * p + c] =
                static_cast<uint16_t>((upper[3 * p + c] * (16384u - wl) + lower[3 * p + c] * wl + 8192u) >> 14);
        }
    }
}

}  // namespace

void LinearRowYU16_V2(uint16_t* dst, int32_t count, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYU16Sse2(dst, count, weight, upper, lower);
}
void LinearRowYU16_V3(uint16_t* dst, int32_t count, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYU16Sse2(dst, count, weight, upper, lower);
}

void LinearRowYC3of4U16_V2(uint16_t* dst, int32_t width, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYC3of4U16Sse2(dst, width, weight, upper, lower);
}
void LinearRowYC3of4U16_V3(uint16_t* dst, int32_t width, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYC3of4U16Sse2(dst, width, weight, upper, lower);
}
void LinearRowYC3of4U16_V4(uint16_t* dst, int32_t width, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYC3of4U16Sse2(dst, width, weight, upper, lower);
}

// ---------------------------------------------------------------- vertical F32

namespace {

// The complement c comes in ready-made, so 1 - w is computed and rounded once a row, and vectors
// and tail use the same value.
inline __m128 BlendYSingle4(__m128 u, __m128 l, __m128 c, __m128 w) {
    const __m128 p1 = _mm_mul_ps(u, c);
    const __m128 p2 = _mm_mul_ps(l, w);
    return _mm_add_ps(p1, p2);
}

inline float BlendYSingle(float u, float l, float c, float w) {
    const float p1 = u * c;
    const float p2 = l * w;
    return p1 + p2;
}

inline void RowYF32Sse(float* dst, int32_t count, float weight, const float* upper, const float* lower) {
    const float cs = 1.0f - weight;
    const __m128 c = _mm_set1_ps(cs);
    const __m128 w = _mm_set1_ps(weight);
    int32_t e = 0;
    for (; e + 8 <= count; e += 8) {
        const __m128 r0 = BlendYSingle4(_mm_load_ps(upper + e), _mm_load_ps(lower + e), c, w);
        const __m128 r1 = BlendYSingle4(_mm_load_ps(upper + e + 4), _mm_load_ps(lower + e + 4), c, w);
        _mm_storeu_ps(dst + e, r0);
        _mm_storeu_ps(dst + e + 4, r1);
    }
    // Fewer than eight elements remain, so at most one group of four fits. A count of 15 goes as
    // 0..7, then 8..11, then 12..14 one by one.
    if (e + 4 <= count) {
        _mm_storeu_ps(dst + e, BlendYSingle4(_mm_load_ps(upper + e), _mm_load_ps(lower + e), c, w));
        e += 4;
    }
    for (; e < count; ++e) dst[e] = BlendYSingle(upper[e], lower[e], cs, weight);
}

// Keeps lane 3 of `old`, lanes 0..2 of `r`, bit for bit.
inline __m128 MergeFourthF32(__m128 r, __m128 old) {
    // As a float the all-ones lane is a NaN, so the merge uses bitwise operations only; the cast
    // changes the type and not the bits.
    const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    return _mm_or_ps(_mm_andnot_ps(keep, r), _mm_and_ps(keep, old));
}

template <bool Double>
inline void RowYC3of4F32Sse(float* dst, int32_t width, float weight, const float* upper, const float* lower) {
    const float cs = 1.0f - weight;  // variant 3 rounds 1 - w to float first, too
    const __m128 c = _mm_set1_ps(cs);
    const __m128 w = _mm_set1_ps(weight);
    // This widens the already rounded cs. For a weight of 2^-30, cs is exactly 1, while the scalar
    // BlendYDouble keeps 1 - 2^-30, so variants 0 and 3 may differ in the last bit.
    const __m128d cd = _mm_set1_pd(static_cast<double>(cs));
    const __m128d wd = _mm_set1_pd(static_cast<double>(weight));
    for (int32_t p = 0; p < width; ++p) {
        // Four buffer elements: the pixel's three and the next one (or the spare).
        const __m128 u = _mm_loadu_ps(upper + 3 * p);
        const __m128 l = _mm_loadu_ps(lower + 3 * p);
        __m128 r;
        if constexpr (Double) {
            const __m128d rlo = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(u), cd), _mm_mul_pd(_mm_cvtps_pd(l), wd));
            const __m128d rhi = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(u, u)), cd),
                                           _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(l, l)), wd));
            r = _mm_movelh_ps(_mm_cvtpd_ps(rlo), _mm_cvtpd_ps(rhi));
        } else {
            r = BlendYSingle4(u, l, c, w);
        }
        float* out = dst + 4 * p;
        // Loading the old pixel and storing the merged one both stay within its four elements, so
        // the last pixel writes nothing past the row.
        _mm_storeu_ps(out, MergeFourthF32(r, _mm_loadu_ps(out)));
    }
}

}  // namespace

void LinearRowYF32_V2(float* dst, int32_t count, float weight, const float* upper, const float* lower) {
    RowYF32Sse(dst, count, weight, upper, lower);
}
void LinearRowYF32_V3(float* dst, int32_t count, float weight, const float* upper, const float* lower) {
    // Variant 3 is single precision here but double in LinearRowYC3of4F32_V3, so its results for
    // whole rows and for three-of-four rows may differ in the last bit.
    RowYF32Sse(dst, count, weight, upper, lower);
}
void LinearRowYF32_V4(float* dst, int32_t count, float weight, const float* upper, const float* lower) {
    RowYF32Sse(dst, count, weight, upper, lower);
}

void LinearRowYC3of4F32_V2(float* dst, int32_t width, float weight, const float* upper, const float* lower) {
    RowYC3of4F32Sse<false>(dst, width, weight, upper, lower);
}
void LinearRowYC3of4F32_V3(float* dst, int32_t width, float weight, const float* upper, const float* lower) {
    RowYC3of4F32Sse<true>(dst, width, weight, upper, lower);
}
void LinearRowYC3of4F32_V4(float* dst, int32_t width, float weight, const float* upper, const float* lower) {
    RowYC3of4F32Sse<false>(dst, width, weight, upper, lower);
}

}  // namespace qn::imaging
