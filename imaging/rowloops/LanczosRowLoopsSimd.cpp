// Lanczos-3 row passes of variants 2, 3 and 4 (SSE2; variant 4 widens U8
// pixels with SSSE3 byte shuffles, which gives the same values).
//
//  - Passes without edge handling, C4 and C3: one destination pixel a vector
//    (its channels in the lanes), the six products added as
//    ((t0+t1)+(t2+t3))+(t4+t5). C3 with stride 4 reads whole four-element
//    pixels (the fourth lane is dropped); with stride 3 the last tap is read
//    as exactly three elements.
//  - Passes without edge handling, C1: two columns a step, each reduced as
//    E + O in the form its place in the weight table gives (see
//    LanczosRowLoops.h); a last single column in scalar code, same form.
//  - Passes with edge handling: the few edge pixels in scalar code (V3 F32 in
//    double), the interior run handed to the pass without edge handling.
//  - Vertical passes: four elements a vector from aligned buffer loads; the
//    integer conversion adds 0.5 + 2^-23 in float, truncates and saturates
//    (U8 through the signed 16-bit range, U16 with the 32768 bias); the last
//    one to three elements are computed one by one.
#include <emmintrin.h>
#include <tmmintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/core/TargetLevel.h"
#include "imaging/rowloops/FloatLanesSse2.h"
#include "imaging/rowloops/LanczosEdgeWalk.h"
#include "imaging/rowloops/LanczosRowLoops.h"

namespace qn::imaging {
namespace {

using lanczos::EdgeLimits;
using lanczos::Order;

using float_lanes::kRoundF;
using float_lanes::Load4;

// Two floats from a 4-byte aligned address, in the low lanes (upper lanes 0).
QN_ALWAYS_INLINE __m128 Load2f(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// ------------------------------------------------------------ horizontal

struct Weights6 {
    __m128 w[6];
};

QN_ALWAYS_INLINE Weights6 Broadcast6(const float* w) {
    const __m128 w03 = _mm_loadu_ps(w);
    const __m128 w45 = Load2f(w + 4);
    return {{_mm_shuffle_ps(w03, w03, 0x00), _mm_shuffle_ps(w03, w03, 0x55), _mm_shuffle_ps(w03, w03, 0xAA),
             _mm_shuffle_ps(w03, w03, 0xFF), _mm_shuffle_ps(w45, w45, 0x00), _mm_shuffle_ps(w45, w45, 0x55)}};
}

QN_ALWAYS_INLINE __m128 Tree(const Weights6& w, __m128 v0, __m128 v1, __m128 v2, __m128 v3, __m128 v4, __m128 v5) {
    const __m128 t0 = _mm_mul_ps(w.w[0], v0), t1 = _mm_mul_ps(w.w[1], v1);
    const __m128 t2 = _mm_mul_ps(w.w[2], v2), t3 = _mm_mul_ps(w.w[3], v3);
    const __m128 t4 = _mm_mul_ps(w.w[4], v4), t5 = _mm_mul_ps(w.w[5], v5);
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(t0, t1), _mm_add_ps(t2, t3)), _mm_add_ps(t4, t5));
}

// Exactly three elements (two, then one) as floats; the fourth lane is 0.
template <typename T>
QN_ALWAYS_INLINE __m128 Load3(const T* p) {
    if constexpr (sizeof(T) == 4) {
        return _mm_movelh_ps(Load2f(reinterpret_cast<const float*>(p)),
                             _mm_load_ss(reinterpret_cast<const float*>(p) + 2));
    } else {
        return _mm_setr_ps(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 0.0f);
    }
}

QN_ALWAYS_INLINE void Store3(float* out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}

// Six whole four-element tap pixels starting at p - 8 (four elements apart).
struct Taps6 {
    __m128 v[6];
};

template <typename T>
QN_ALWAYS_INLINE Taps6 LoadTaps4(const T* p) {
    const __m128i z = _mm_setzero_si128();
    if constexpr (sizeof(T) == 1) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 8));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8));
        const __m128i a = _mm_unpacklo_epi8(lo, z), b = _mm_unpackhi_epi8(lo, z);
        const __m128i c = _mm_unpacklo_epi8(hi, z);
        return {{_mm_cvtepi32_ps(_mm_unpacklo_epi16(a, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(a, z)),
                 _mm_cvtepi32_ps(_mm_unpacklo_epi16(b, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(b, z)),
                 _mm_cvtepi32_ps(_mm_unpacklo_epi16(c, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(c, z))}};
    } else if constexpr (sizeof(T) == 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 8));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        return {{_mm_cvtepi32_ps(_mm_unpacklo_epi16(a, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(a, z)),
                 _mm_cvtepi32_ps(_mm_unpacklo_epi16(b, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(b, z)),
                 _mm_cvtepi32_ps(_mm_unpacklo_epi16(c, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(c, z))}};
    } else {
        return {{Load4(p - 8), Load4(p - 4), Load4(p), Load4(p + 4), Load4(p + 8), Load4(p + 12)}};
    }
}

// The same six taps of a U8 row widened with byte shuffles (variant 4).
QN_TARGET_V4 QN_ALWAYS_INLINE Taps6 LoadTaps4U8Ssse3(const uint8_t* p) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 8));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i m0 = _mm_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1);
    const __m128i m1 = _mm_setr_epi8(4, -1, -1, -1, 5, -1, -1, -1, 6, -1, -1, -1, 7, -1, -1, -1);
    const __m128i m2 = _mm_setr_epi8(8, -1, -1, -1, 9, -1, -1, -1, 10, -1, -1, -1, 11, -1, -1, -1);
    const __m128i m3 = _mm_setr_epi8(12, -1, -1, -1, 13, -1, -1, -1, 14, -1, -1, -1, 15, -1, -1, -1);
    return {{_mm_cvtepi32_ps(_mm_shuffle_epi8(lo, m0)), _mm_cvtepi32_ps(_mm_shuffle_epi8(lo, m1)),
             _mm_cvtepi32_ps(_mm_shuffle_epi8(lo, m2)), _mm_cvtepi32_ps(_mm_shuffle_epi8(lo, m3)),
             _mm_cvtepi32_ps(_mm_shuffle_epi8(hi, m0)), _mm_cvtepi32_ps(_mm_shuffle_epi8(hi, m1))}};
}

// Four bytes widened with a byte shuffle (variant 4).
QN_TARGET_V4 QN_ALWAYS_INLINE __m128 Load4U8Ssse3(const uint8_t* p) {
    int32_t bytes;
    std::memcpy(&bytes, p, 4);
    const __m128i m0 = _mm_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1);
    return _mm_cvtepi32_ps(_mm_shuffle_epi8(_mm_cvtsi32_si128(bytes), m0));
}

template <typename T>
QN_ALWAYS_INLINE void InteriorC4(const T* src, const int32_t* offsets, const float* weights, float* rowOut,
                                 int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const Taps6 t = LoadTaps4(src + offsets[i]);
        const Weights6 w = Broadcast6(weights + 6 * int64_t{i});
        _mm_store_ps(rowOut + 4 * int64_t{i}, Tree(w, t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5]));
    }
}

template <typename T>
QN_ALWAYS_INLINE void InteriorC3(const T* src, int32_t stride, const int32_t* offsets, const float* weights,
                                 float* rowOut, int32_t count) {
    if (stride != 3) {
        for (int32_t i = 0; i < count; ++i) {
            const Taps6 t = LoadTaps4(src + offsets[i]);
            const Weights6 w = Broadcast6(weights + 6 * int64_t{i});
            Store3(rowOut + 3 * int64_t{i}, Tree(w, t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5]));
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const T* p = src + offsets[i];
        const Weights6 w = Broadcast6(weights + 6 * int64_t{i});
        Store3(rowOut + 3 * int64_t{i},
               Tree(w, Load4(p - 6), Load4(p - 3), Load4(p), Load4(p + 3), Load4(p + 6), Load3(p + 9)));
    }
}

QN_TARGET_V4 void InteriorC4U8Ssse3(const uint8_t* src, const int32_t* offsets, const float* weights, float* rowOut,
                                    int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const Taps6 t = LoadTaps4U8Ssse3(src + offsets[i]);
        const Weights6 w = Broadcast6(weights + 6 * int64_t{i});
        _mm_store_ps(rowOut + 4 * int64_t{i}, Tree(w, t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5]));
    }
}

QN_TARGET_V4 void InteriorC3U8Ssse3(const uint8_t* src, int32_t stride, const int32_t* offsets, const float* weights,
                                    float* rowOut, int32_t count) {
    if (stride != 3) {
        for (int32_t i = 0; i < count; ++i) {
            const Taps6 t = LoadTaps4U8Ssse3(src + offsets[i]);
            const Weights6 w = Broadcast6(weights + 6 * int64_t{i});
            Store3(rowOut + 3 * int64_t{i}, Tree(w, t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5]));
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = src + offsets[i];
        const Weights6 w = Broadcast6(weights + 6 * int64_t{i});
        Store3(rowOut + 3 * int64_t{i}, Tree(w, Load4U8Ssse3(p - 6), Load4U8Ssse3(p - 3), Load4U8Ssse3(p),
                                             Load4U8Ssse3(p + 3), Load4U8Ssse3(p + 6), Load3(p + 9)));
    }
}

// One C1 column: E + O in the even form (t0+t4)+t2, (t1+t5)+t3 or the odd
// form (t0+t2)+t4, (t1+t3)+t5.
template <bool kEvenForm, typename T>
QN_ALWAYS_INLINE float ColumnC1(const T* p, const float* w) {
    float t[6];
    for (int k = 0; k < 6; ++k) t[k] = w[k] * static_cast<float>(p[k - 2]);
    if constexpr (kEvenForm) {
        return ((t[0] + t[4]) + t[2]) + ((t[1] + t[5]) + t[3]);
    } else {
        return ((t[0] + t[2]) + t[4]) + ((t[1] + t[3]) + t[5]);
    }
}

// Two elements of p and two of q as floats (p0, p1, q0, q1).
template <typename T>
QN_ALWAYS_INLINE __m128 Load2x2(const T* p, const T* q) {
    if constexpr (sizeof(T) == 4) {
        return _mm_movelh_ps(Load2f(reinterpret_cast<const float*>(p)), Load2f(reinterpret_cast<const float*>(q)));
    } else if constexpr (sizeof(T) == 2) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, q, 4);
        const __m128i w = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(a)), _mm_cvtsi32_si128(int32_t(b)));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, _mm_setzero_si128()));
    } else {
        uint16_t a, b;
        std::memcpy(&a, p, 2);
        std::memcpy(&b, q, 2);
        const __m128i z = _mm_setzero_si128();
        const __m128i w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(a | (uint32_t(b) << 16))), z);
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, z));
    }
}

// (E_a, O_a, E_b, O_b) of a pair to (E_a + O_a, E_b + O_b), stored as 8 bytes.
QN_ALWAYS_INLINE void StorePair(float* out, __m128 r) {
    const __m128 e = _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 o = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_add_ps(e, o));
}

// C1: pairs of columns; the first of a pair takes the even form when the
// weight pointer is 16-byte aligned at entry, the second the other form; a
// last single column takes the even form. With an aligned pointer the pair's
// weights are three 16-byte units (a0..a3 | a4 a5 b0 b1 | b2..b5) and the taps
// are read as runs of four and two (a) and two and four (b); 8 bytes past a
// boundary the runs are swapped between the columns.
template <typename T>
QN_ALWAYS_INLINE void InteriorC1(const T* src, const int32_t* offsets, const float* weights, float* rowOut,
                                 int32_t count) {
    const bool aligned = (reinterpret_cast<uintptr_t>(weights) & 15) == 0;
    int32_t i = 0;
    if (aligned) {
        for (; i + 2 <= count; i += 2) {
            const float* w = weights + 6 * int64_t{i};
            const T* pa = src + offsets[i];
            const T* pb = src + offsets[i + 1];
            const __m128 a03 = _mm_mul_ps(Load4(pa - 2), _mm_loadu_ps(w));
            const __m128 mid = _mm_mul_ps(Load2x2(pa + 2, pb - 2), _mm_loadu_ps(w + 4));
            const __m128 b25 = _mm_mul_ps(Load4(pb), _mm_loadu_ps(w + 8));
            const __m128 x = _mm_shuffle_ps(a03, mid, _MM_SHUFFLE(3, 2, 1, 0));
            const __m128 y = _mm_shuffle_ps(mid, b25, _MM_SHUFFLE(1, 0, 1, 0));
            const __m128 z = _mm_shuffle_ps(a03, b25, _MM_SHUFFLE(3, 2, 3, 2));
            StorePair(rowOut + i, _mm_add_ps(_mm_add_ps(x, y), z));
        }
    } else {
        for (; i + 2 <= count; i += 2) {
            const float* w = weights + 6 * int64_t{i};
            const T* pa = src + offsets[i];
            const T* pb = src + offsets[i + 1];
            const __m128 wEnds = _mm_movelh_ps(Load2f(w), Load2f(w + 10));
            const __m128 ends = _mm_mul_ps(Load2x2(pa - 2, pb + 2), wEnds);
            const __m128 a25 = _mm_mul_ps(Load4(pa), _mm_loadu_ps(w + 2));
            const __m128 b03 = _mm_mul_ps(Load4(pb - 2), _mm_loadu_ps(w + 6));
            const __m128 x = _mm_shuffle_ps(ends, b03, _MM_SHUFFLE(1, 0, 1, 0));
            const __m128 y = _mm_shuffle_ps(a25, ends, _MM_SHUFFLE(3, 2, 1, 0));
            const __m128 z = _mm_shuffle_ps(a25, b03, _MM_SHUFFLE(3, 2, 3, 2));
            StorePair(rowOut + i, _mm_add_ps(_mm_add_ps(x, y), z));
        }
    }
    if (i < count) rowOut[i] = ColumnC1<true>(src + offsets[i], weights + 6 * int64_t{i});
}

// Edge-handling pass of V2-V4: left-edge pixels in the order t0..t3, t5, t4,
// right-edge pixels forward, in float (kDoubleEdges: in double); the interior
// run through `interior(first, n)`.
template <bool kDoubleEdges, typename T, typename InteriorFn>
QN_ALWAYS_INLINE void EdgeRow(const T* src, int32_t S, int32_t C, const int32_t* offsets, const float* weights,
                              float* rowOut, int32_t count, int32_t left, int32_t right, InteriorFn interior) {
    const EdgeLimits lim = lanczos::Limits(S, left, right);
    auto leftEdge = [&](int32_t i) {
        lanczos::Pixel<kDoubleEdges, Order::LeftEdge, true>(src, offsets[i], S, C, lim.lo, lim.hi,
                                                            weights + 6 * int64_t{i}, rowOut + C * int64_t{i});
    };
    auto rightEdge = [&](int32_t i) {
        lanczos::Pixel<kDoubleEdges, Order::Forward, true>(src, offsets[i], S, C, lim.lo, lim.hi,
                                                           weights + 6 * int64_t{i}, rowOut + C * int64_t{i});
    };
    auto run = [&](int32_t first, int32_t n) {
        interior(offsets + first, weights + 6 * int64_t{first}, rowOut + C * int64_t{first}, n);
    };
    lanczos::EdgeWalk(offsets, count, S, left, right, lim, leftEdge, rightEdge, run);
}

// ------------------------------------------------------------ vertical

struct VWeights {
    __m128 w[6];
};

QN_ALWAYS_INLINE VWeights BroadcastV(const float* w) {
    return {{_mm_set1_ps(w[0]), _mm_set1_ps(w[1]), _mm_set1_ps(w[2]), _mm_set1_ps(w[3]), _mm_set1_ps(w[4]),
             _mm_set1_ps(w[5])}};
}

// ((((0 + p0) + p1) + p2) + p3) + p4) + p5 over four lanes.
template <bool kSignedZero>
QN_ALWAYS_INLINE __m128 VSum(const VWeights& w, __m128 v0, __m128 v1, __m128 v2, __m128 v3, __m128 v4, __m128 v5) {
    __m128 s = _mm_mul_ps(w.w[0], v0);
    if constexpr (kSignedZero) s = _mm_add_ps(_mm_setzero_ps(), s);
    s = _mm_add_ps(s, _mm_mul_ps(w.w[1], v1));
    s = _mm_add_ps(s, _mm_mul_ps(w.w[2], v2));
    s = _mm_add_ps(s, _mm_mul_ps(w.w[3], v3));
    s = _mm_add_ps(s, _mm_mul_ps(w.w[4], v4));
    return _mm_add_ps(s, _mm_mul_ps(w.w[5], v5));
}

template <typename T>
QN_ALWAYS_INLINE __m128 VSumAt(const VWeights& w, int64_t e, const float* r0, const float* r1, const float* r2,
                               const float* r3, const float* r4, const float* r5) {
    return VSum<sizeof(T) == 4>(w, _mm_load_ps(r0 + e), _mm_load_ps(r1 + e), _mm_load_ps(r2 + e), _mm_load_ps(r3 + e),
                                _mm_load_ps(r4 + e), _mm_load_ps(r5 + e));
}

// Four sums converted: U8 in the low 4 bytes, U16 in the low 8 bytes.
QN_ALWAYS_INLINE __m128i ToU8x4(__m128 s) {
    const __m128i i32 = _mm_cvttps_epi32(_mm_add_ps(s, _mm_set1_ps(kRoundF)));
    const __m128i i16 = _mm_packs_epi32(i32, i32);
    return _mm_packus_epi16(i16, i16);
}
QN_ALWAYS_INLINE __m128i ToU16x4(__m128 s) {
    const __m128i i32 = _mm_cvttps_epi32(_mm_add_ps(s, _mm_set1_ps(kRoundF)));
    const __m128i biased = _mm_sub_epi32(i32, _mm_set1_epi32(32768));
    return _mm_add_epi16(_mm_packs_epi32(biased, biased), _mm_set1_epi16(-32768));
}

// Lanes of a group of four values as elements of the destination type.
template <typename T>
QN_ALWAYS_INLINE void Lanes(__m128 s, T out[4]) {
    if constexpr (sizeof(T) == 4) {
        _mm_storeu_ps(reinterpret_cast<float*>(out), s);
    } else if constexpr (sizeof(T) == 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), ToU16x4(s));
    } else {
        const int32_t bytes = _mm_cvtsi128_si32(ToU8x4(s));
        std::memcpy(out, &bytes, 4);
    }
}

// One value computed alone, in the lanes' arithmetic; U16 compared with 0 and 65535.
template <typename T>
QN_ALWAYS_INLINE T Single(const float* w, int64_t e, const float* r0, const float* r1, const float* r2, const float* r3,
                          const float* r4, const float* r5) {
    float s = 0.0f + w[0] * r0[e];
    s = s + w[1] * r1[e];
    s = s + w[2] * r2[e];
    s = s + w[3] * r3[e];
    s = s + w[4] * r4[e];
    s = s + w[5] * r5[e];
    if constexpr (sizeof(T) == 4) {
        return s;
    } else {
        const int32_t i = _mm_cvttss_si32(_mm_set_ss(s + kRoundF));
        if constexpr (sizeof(T) == 1) {
            const int32_t c = i < -32768 ? -32768 : i > 32767 ? 32767 : i;
            return static_cast<T>(c < 0 ? 0 : c > 255 ? 255 : c);
        } else {
            return static_cast<T>(i < 0 ? 0 : i > 65535 ? 65535 : i);
        }
    }
}

template <typename T>
QN_ALWAYS_INLINE void RowYSimd(T* dst, int32_t count, const float* weights, const float* r0, const float* r1,
                               const float* r2, const float* r3, const float* r4, const float* r5) {
    if (count <= 0) return;
    const VWeights w = BroadcastV(weights);
    const int64_t m = count & ~3;
    for (int64_t e = 0; e < m; e += 4) {
        Lanes<T>(VSumAt<T>(w, e, r0, r1, r2, r3, r4, r5), dst + e);
    }
    for (int64_t e = m; e < count; ++e) dst[e] = Single<T>(weights, e, r0, r1, r2, r3, r4, r5);
}

// Buffer element e of a three-of-four row goes to destination element 4 (e / 3) + e % 3.
template <typename T>
QN_ALWAYS_INLINE void RowYC3of4Simd(T* dst, int32_t width, const float* weights, const float* r0, const float* r1,
                                    const float* r2, const float* r3, const float* r4, const float* r5) {
    if (width <= 0) return;
    const VWeights w = BroadcastV(weights);
    const int64_t n = 3 * int64_t{width};
    int64_t e = 0;
    T* out = dst;  // pixel of buffer element e
    if constexpr (sizeof(T) == 1) {
        // Twelve values (four pixels) a step: three groups packed into 12 bytes.
        for (; e + 12 <= n; e += 12, out += 16) {
            const __m128i a =
                _mm_cvttps_epi32(_mm_add_ps(VSumAt<T>(w, e, r0, r1, r2, r3, r4, r5), _mm_set1_ps(kRoundF)));
            const __m128i b =
                _mm_cvttps_epi32(_mm_add_ps(VSumAt<T>(w, e + 4, r0, r1, r2, r3, r4, r5), _mm_set1_ps(kRoundF)));
            const __m128i c =
                _mm_cvttps_epi32(_mm_add_ps(VSumAt<T>(w, e + 8, r0, r1, r2, r3, r4, r5), _mm_set1_ps(kRoundF)));
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, c));
            const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(bytes));
            const uint32_t hi = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
            const uint16_t p0 = static_cast<uint16_t>(lo), p1 = static_cast<uint16_t>(lo >> 24);
            const uint16_t p2 = static_cast<uint16_t>(lo >> 48), p3 = static_cast<uint16_t>(hi >> 8);
            std::memcpy(out, &p0, 2);
            out[2] = static_cast<uint8_t>(lo >> 16);
            std::memcpy(out + 4, &p1, 2);
            out[6] = static_cast<uint8_t>(lo >> 40);
            std::memcpy(out + 8, &p2, 2);
            out[10] = static_cast<uint8_t>(hi);
            std::memcpy(out + 12, &p3, 2);
            out[14] = static_cast<uint8_t>(hi >> 24);
        }
    }
    for (; e + 4 <= n; e += 4) {
        T v[4];
        Lanes<T>(VSumAt<T>(w, e, r0, r1, r2, r3, r4, r5), v);
        for (int64_t k = 0; k < 4; ++k) dst[4 * ((e + k) / 3) + (e + k) % 3] = v[k];
    }
    // The last 0 to 3 values, read one by one (nothing past element n - 1).
    if (e < n) {
        float lane[6][4] = {};
        const float* r[6] = {r0, r1, r2, r3, r4, r5};
        for (int32_t b = 0; b < 6; ++b) {
            for (int64_t k = 0; e + k < n; ++k) lane[b][k] = r[b][e + k];
        }
        T v[4];
        Lanes<T>(VSum<sizeof(T) == 4>(w, _mm_loadu_ps(lane[0]), _mm_loadu_ps(lane[1]), _mm_loadu_ps(lane[2]),
                                      _mm_loadu_ps(lane[3]), _mm_loadu_ps(lane[4]), _mm_loadu_ps(lane[5])),
                 v);
        for (int64_t k = 0; e + k < n; ++k) dst[4 * ((e + k) / 3) + (e + k) % 3] = v[k];
    }
}

}  // namespace

// ------------------------------------------------------------ members

#define QN_LANCZOS_INTERIOR_SSE2(v, Suffix, T)                             \
    QN_LANCZOS_INTERIOR_ROWX(LanczosInteriorRowXC4##Suffix##_V##v, T) {    \
        InteriorC4(src, offsets, weights, rowOut, count);                  \
    }                                                                      \
    QN_LANCZOS_INTERIOR_ROWX_C3(LanczosInteriorRowXC3##Suffix##_V##v, T) { \
        InteriorC3(src, stride, offsets, weights, rowOut, count);          \
    }

#define QN_LANCZOS_INTERIOR_C1(v, Suffix, T)                            \
    QN_LANCZOS_INTERIOR_ROWX(LanczosInteriorRowXC1##Suffix##_V##v, T) { \
        InteriorC1(src, offsets, weights, rowOut, count);               \
    }

QN_LANCZOS_INTERIOR_SSE2(2, U8, uint8_t)
QN_LANCZOS_INTERIOR_SSE2(2, U16, uint16_t)
QN_LANCZOS_INTERIOR_SSE2(2, F32, float)
QN_LANCZOS_INTERIOR_SSE2(3, U8, uint8_t)
QN_LANCZOS_INTERIOR_SSE2(3, U16, uint16_t)
QN_LANCZOS_INTERIOR_SSE2(3, F32, float)
QN_LANCZOS_INTERIOR_SSE2(4, U16, uint16_t)
QN_LANCZOS_INTERIOR_SSE2(4, F32, float)

QN_LANCZOS_INTERIOR_ROWX(LanczosInteriorRowXC4U8_V4, uint8_t) {
    InteriorC4U8Ssse3(src, offsets, weights, rowOut, count);
}
QN_LANCZOS_INTERIOR_ROWX_C3(LanczosInteriorRowXC3U8_V4, uint8_t) {
    InteriorC3U8Ssse3(src, stride, offsets, weights, rowOut, count);
}

QN_LANCZOS_INTERIOR_C1(2, U8, uint8_t)
QN_LANCZOS_INTERIOR_C1(2, U16, uint16_t)
QN_LANCZOS_INTERIOR_C1(2, F32, float)
QN_LANCZOS_INTERIOR_C1(3, U8, uint8_t)
QN_LANCZOS_INTERIOR_C1(3, U16, uint16_t)
QN_LANCZOS_INTERIOR_C1(3, F32, float)
QN_LANCZOS_INTERIOR_C1(4, U8, uint8_t)
QN_LANCZOS_INTERIOR_C1(4, U16, uint16_t)
QN_LANCZOS_INTERIOR_C1(4, F32, float)

// Edge-handling passes: `dbl` selects double-precision edge pixels (V3 F32).
#define QN_LANCZOS_EDGE(v, Suffix, T, dbl)                                                \
    QN_LANCZOS_ROWX(LanczosRowXC4##Suffix##_V##v, T) {                                    \
        EdgeRow<dbl>(src, 4, 4, offsets, weights, rowOut, count, left, right,             \
                     [&](const int32_t* o, const float* w, float* out, int32_t n) {       \
                         LanczosInteriorRowXC4##Suffix##_V##v(src, o, w, out, n);         \
                     });                                                                  \
    }                                                                                     \
    QN_LANCZOS_ROWX_C3(LanczosRowXC3##Suffix##_V##v, T) {                                 \
        EdgeRow<dbl>(src, stride, 3, offsets, weights, rowOut, count, left, right,        \
                     [&](const int32_t* o, const float* w, float* out, int32_t n) {       \
                         LanczosInteriorRowXC3##Suffix##_V##v(src, stride, o, w, out, n); \
                     });                                                                  \
    }                                                                                     \
    QN_LANCZOS_ROWX(LanczosRowXC1##Suffix##_V##v, T) {                                    \
        EdgeRow<dbl>(src, 1, 1, offsets, weights, rowOut, count, left, right,             \
                     [&](const int32_t* o, const float* w, float* out, int32_t n) {       \
                         LanczosInteriorRowXC1##Suffix##_V##v(src, o, w, out, n);         \
                     });                                                                  \
    }

QN_LANCZOS_EDGE(2, U8, uint8_t, false)
QN_LANCZOS_EDGE(2, U16, uint16_t, false)
QN_LANCZOS_EDGE(2, F32, float, false)
QN_LANCZOS_EDGE(3, U8, uint8_t, false)
QN_LANCZOS_EDGE(3, U16, uint16_t, false)
QN_LANCZOS_EDGE(3, F32, float, true)
QN_LANCZOS_EDGE(4, U8, uint8_t, false)
QN_LANCZOS_EDGE(4, U16, uint16_t, false)
QN_LANCZOS_EDGE(4, F32, float, false)

#define QN_LANCZOS_VERTICAL(v)                                                                                        \
    QN_LANCZOS_ROWY(LanczosRowYU8_V##v, uint8_t) { RowYSimd(dst, count, weights, r0, r1, r2, r3, r4, r5); }           \
    QN_LANCZOS_ROWY(LanczosRowYU16_V##v, uint16_t) { RowYSimd(dst, count, weights, r0, r1, r2, r3, r4, r5); }         \
    QN_LANCZOS_ROWY(LanczosRowYF32_V##v, float) { RowYSimd(dst, count, weights, r0, r1, r2, r3, r4, r5); }            \
    QN_LANCZOS_ROWY(LanczosRowYC3of4U8_V##v, uint8_t) { RowYC3of4Simd(dst, count, weights, r0, r1, r2, r3, r4, r5); } \
    QN_LANCZOS_ROWY(LanczosRowYC3of4U16_V##v, uint16_t) {                                                             \
        RowYC3of4Simd(dst, count, weights, r0, r1, r2, r3, r4, r5);                                                   \
    }                                                                                                                 \
    QN_LANCZOS_ROWY(LanczosRowYC3of4F32_V##v, float) { RowYC3of4Simd(dst, count, weights, r0, r1, r2, r3, r4, r5); }

QN_LANCZOS_VERTICAL(2)
QN_LANCZOS_VERTICAL(3)
QN_LANCZOS_VERTICAL(4)

}  // namespace qn::imaging
