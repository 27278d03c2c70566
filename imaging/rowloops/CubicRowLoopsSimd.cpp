// Cubic row passes of variants 1 to 4 (the forms are listed in
// CubicRowForms.h). Variants 1-4 run their body forms four lanes a vector: one
// pixel a vector for C4 and C3 (coefficients of four pixels computed at once),
// four pixels a vector for C1 (taps gathered and transposed), four buffer
// elements a vector for the vertical passes (C3of4 gathers them into whole
// pixels and writes only three elements of each). Variant 1 keeps to SSE float
// operations with scalar integer conversions; variants 2-4 convert with SSE2.
// Every lane takes the rounded steps of its form, so results are those of the
// scalar forms; the integer conversions clamp before truncating, NaN giving 0,
// as the tails do.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "imaging/core/TargetLevel.h"
#include "imaging/rowloops/CubicRowForms.h"
#include "imaging/rowloops/CubicRowLoops.h"
#include "imaging/rowloops/FloatLanesSse2.h"

namespace qn::imaging {
namespace {

using namespace cubic_rows;
using float_lanes::Load4;  // SSE2 conversions

// ------------------------------------------------------------------ vector forms
//
// Only SSE (level 1) float operations are used for the cubic itself, so the
// same helpers serve variant 1; integer conversions and loads that need SSE2
// are kept to the SSE2 helpers below.

// The V-form coefficients for four weights at once: each lane takes the
// scalar form's rounded steps.
struct CubicK {
    __m128 k1, k2, k3;
};

template <Form F>
inline CubicK VectorK(__m128 t) {
    CubicK k;
    k.k1 = _mm_add_ps(t, _mm_set1_ps(1.0f));
    k.k2 = _mm_mul_ps(_mm_mul_ps(t, _mm_set1_ps(0.5f)), k.k1);
    const __m128 tm1 = _mm_sub_ps(t, _mm_set1_ps(1.0f));
    if constexpr (F == Form::WX) {
        k.k3 = _mm_mul_ps(tm1, _mm_mul_ps(k.k2, _mm_set1_ps(kThirdF)));
    } else {
        k.k3 = _mm_mul_ps(_mm_mul_ps(tm1, _mm_set1_ps(kThirdF)), k.k2);
    }
    return k;
}

// Lane j of every coefficient, broadcast (one pixel's weights).
template <int J>
inline CubicK LaneK(const CubicK& k) {
    constexpr int kSel = J * 0x55;
    return {_mm_shuffle_ps(k.k1, k.k1, kSel), _mm_shuffle_ps(k.k2, k.k2, kSel), _mm_shuffle_ps(k.k3, k.k3, kSel)};
}

// VX, VY or WX over four lanes (WX differs from VX in its coefficients only).
template <Form F>
inline __m128 EvalV(__m128 a, __m128 b, __m128 c, __m128 d, const CubicK& k) {
    const __m128 d1 = _mm_sub_ps(b, a);
    const __m128 d2 = _mm_sub_ps(_mm_sub_ps(c, b), d1);
    __m128 d3;
    if constexpr (F == Form::VY) {
        d3 = _mm_add_ps(_mm_sub_ps(d, d2), _mm_sub_ps(_mm_sub_ps(b, c), c));
    } else {
        d3 = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(d, c), c), _mm_sub_ps(b, d2));
    }
    return _mm_add_ps(_mm_add_ps(a, _mm_mul_ps(k.k1, d1)), _mm_add_ps(_mm_mul_ps(k.k2, d2), _mm_mul_ps(k.k3, d3)));
}

// SQ over four lanes with one weight.
inline __m128 EvalSq(__m128 a, __m128 b, __m128 c, __m128 d, float t) {
    const float k1s = 1.0f + t;
    const float k2s = (t * k1s) * 0.5f;
    const float k3s = ((t - 1.0f) * k2s) / 3.0f;
    const __m128 d1 = _mm_sub_ps(b, a);
    const __m128 d2 = _mm_sub_ps(_mm_sub_ps(c, d1), b);
    const __m128 d3 = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(_mm_sub_ps(d, d2), c), c), b);
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(k3s), d3), _mm_mul_ps(_mm_set1_ps(k2s), d2)),
                                 _mm_mul_ps(_mm_set1_ps(k1s), d1)),
                      a);
}

// Four VY results plus the rounding constant, clamped to 0 .. max (NaN to 0)
// so that truncation gives exactly the scalar conversion.
template <typename T>
inline __m128 RoundedClamped(__m128 v) {
    constexpr float kMax = sizeof(T) == 1 ? 255.0f : 65535.0f;
    const __m128 s = _mm_add_ps(v, _mm_set1_ps(kRoundF));
    return _mm_min_ps(_mm_max_ps(s, _mm_setzero_ps()), _mm_set1_ps(kMax));
}

// Integer elements of four rounded, clamped lanes (SSE2).
template <typename T>
inline void StoreInt4Sse2(T* out, __m128 rc) {
    const __m128i i32 = _mm_cvttps_epi32(rc);
    if constexpr (sizeof(T) == 1) {
        const __m128i i16 = _mm_packs_epi32(i32, i32);
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(i16, i16));
        std::memcpy(out, &bytes, 4);
    } else {
        const __m128i i16 = _mm_packs_epi32(_mm_sub_epi32(i32, _mm_set1_epi32(32768)), i32);
        const int64_t words = _mm_cvtsi128_si64(_mm_add_epi16(i16, _mm_set1_epi16(static_cast<int16_t>(-32768))));
        std::memcpy(out, &words, 8);
    }
}

// The same with scalar conversions only (variant 1).
template <typename T>
inline void StoreInt4Sse1(T* out, __m128 rc) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, rc);
    for (int j = 0; j < 4; ++j) out[j] = static_cast<T>(static_cast<int32_t>(lanes[j]));
}

// Four elements of a vertical pass's result at out.
template <typename T, bool Sse2>
inline void StoreVertical4(T* out, __m128 v) {
    if constexpr (sizeof(T) == 4) {
        _mm_storeu_ps(reinterpret_cast<float*>(out), v);
    } else if constexpr (Sse2) {
        StoreInt4Sse2(out, RoundedClamped<T>(v));
    } else {
        StoreInt4Sse1(out, RoundedClamped<T>(v));
    }
}

// Whole-row vertical pass of variants 1-4: VY four elements at a time, SY for
// the last count & 3 elements.
template <typename T, bool Sse2>
inline void RowYVector(T* dst, int32_t count, float t, const float* a, const float* b, const float* c, const float* d) {
    if (count <= 0) return;
    const int32_t m = count & ~3;
    const CubicK k = VectorK<Form::VY>(_mm_set1_ps(t));
    for (int32_t e = 0; e < m; e += 4) {
        StoreVertical4<T, Sse2>(dst + e, EvalV<Form::VY>(_mm_loadu_ps(a + e), _mm_loadu_ps(b + e), _mm_loadu_ps(c + e),
                                                         _mm_loadu_ps(d + e), k));
    }
    for (int32_t e = m; e < count; ++e) StoreVertical<T, Form::SY>(dst + e, a[e], b[e], c[e], d[e], t);
}

// Three-of-four vertical pass of variants 1-4: buffer element e = 3p + j goes
// to destination element 4p + j. The body (VY, or SQ for F32) covers the first
// (3 width) & ~3 elements four at a time, gathered into whole pixels of up to
// four; the rest takes the tail form one element at a time. Only the three
// elements of each pixel are written.
template <typename T, bool Sse2>
inline void RowYC3of4Vector(T* dst, int32_t width, float t, const float* a, const float* b, const float* c,
                            const float* d) {
    if (width <= 0) return;
    constexpr bool kF32 = sizeof(T) == 4;
    const int32_t n = 3 * width;
    const int32_t m = n & ~3;
    const CubicK k = VectorK<Form::VY>(_mm_set1_ps(t));
    auto body = [&](int32_t e) {
        const __m128 va = _mm_loadu_ps(a + e), vb = _mm_loadu_ps(b + e);
        const __m128 vc = _mm_loadu_ps(c + e), vd = _mm_loadu_ps(d + e);
        if constexpr (kF32) {
            return EvalSq(va, vb, vc, vd, t);
        } else {
            return EvalV<Form::VY>(va, vb, vc, vd, k);
        }
    };
    // Twelve elements (four pixels) a step, then four or eight more.
    for (int32_t e = 0; e < m; e += 12) {
        const int32_t len = m - e < 12 ? m - e : 12;
        T tmp[12];
        for (int32_t q = 0; q < len; q += 4) StoreVertical4<T, Sse2>(tmp + q, body(e + q));
        T* out = dst + 4 * (e / 3);
        if (len == 12) {
            for (int32_t p = 0; p < 4; ++p) std::memcpy(out + 4 * p, tmp + 3 * p, 3 * sizeof(T));
        } else {
            for (int32_t q = 0; q < len; ++q) out[4 * (q / 3) + q % 3] = tmp[q];
        }
    }
    for (int32_t e = m; e < n; ++e) {
        T* out = dst + 4 * (e / 3) + e % 3;
        if constexpr (kF32) {
            StoreVertical<T, Form::SQ>(out, a[e], b[e], c[e], d[e], t);
        } else {
            StoreVertical<T, Form::SY>(out, a[e], b[e], c[e], d[e], t);
        }
    }
}

// Four consecutive elements as floats with scalar conversions (variant 1).
template <typename T>
inline __m128 Load4Sse1(const T* p) {
    if constexpr (sizeof(T) == 4) {
        return _mm_loadu_ps(reinterpret_cast<const float*>(p));
    } else {
        return _mm_setr_ps(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                           static_cast<float>(p[3]));
    }
}

// Exactly three elements as floats (fourth lane 0): nothing past them is read.
template <typename T>
inline __m128 Load3(const T* p) {
    return _mm_setr_ps(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 0.0f);
}

// The four taps p - s, p, p + s, p + 2s of one pixel, four lanes each (for
// three channels the fourth lane is discarded later). Stride 4 with U8 or U16
// takes the sixteen contiguous elements in wide loads.
template <typename T, bool Sse2, int S>
inline void PixelTaps(const T* p, __m128& a, __m128& b, __m128& c, __m128& d) {
    if constexpr (Sse2 && S == 4 && sizeof(T) == 1) {
        const __m128i z = _mm_setzero_si128();
        const __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 4));
        const __m128i ab = _mm_unpacklo_epi8(all, z), cd = _mm_unpackhi_epi8(all, z);
        a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(ab, z));
        b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(ab, z));
        c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(cd, z));
        d = _mm_cvtepi32_ps(_mm_unpackhi_epi16(cd, z));
    } else if constexpr (Sse2 && S == 4 && sizeof(T) == 2) {
        const __m128i z = _mm_setzero_si128();
        const __m128i ab = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 4));
        const __m128i cd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(ab, z));
        b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(ab, z));
        c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(cd, z));
        d = _mm_cvtepi32_ps(_mm_unpackhi_epi16(cd, z));
    } else if constexpr (Sse2) {
        a = Load4(p - S);
        b = Load4(p);
        c = Load4(p + S);
        d = S == 4 ? Load4(p + 2 * S) : Load3(p + 2 * S);
    } else {
        a = Load4Sse1(p - S);
        b = Load4Sse1(p);
        c = Load4Sse1(p + S);
        d = S == 4 ? Load4Sse1(p + 2 * S) : Load3(p + 2 * S);
    }
}

// Taps with a run-time spacing (variant 1's C3 passes use the stride as given).
template <typename T>
inline void PixelTapsAnyStride(const T* p, int32_t s, __m128& a, __m128& b, __m128& c, __m128& d) {
    a = Load3(p - s);
    b = Load3(p);
    c = Load3(p + s);
    d = Load3(p + 2 * s);
}

// Twelve floats of four three-channel pixels (lanes 0-2 of v0 .. v3).
inline void StorePacked3x4(float* out, __m128 v0, __m128 v1, __m128 v2, __m128 v3) {
    const __m128 t0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 0, 2, 2));  // v0[2] . v1[0] .
    const __m128 t2 = _mm_shuffle_ps(v2, v3, _MM_SHUFFLE(0, 0, 2, 2));  // v2[2] . v3[0] .
    _mm_storeu_ps(out, _mm_shuffle_ps(v0, t0, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(1, 0, 2, 1)));
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(t2, v3, _MM_SHUFFLE(2, 1, 2, 0)));
}

inline void StorePixel3(float* out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}

// One pixel of a four- or three-channel horizontal pass.
template <int Ch>
inline void StorePixel(float* out, __m128 v) {
    if constexpr (Ch == 4) {
        _mm_storeu_ps(out, v);
    } else {
        StorePixel3(out, v);
    }
}

// Horizontal pass of Ch (4 or 3) channels, taps S elements apart (S = 0: the
// stride argument as given), over pixels [0, width): the body form on whole
// groups of four pixels (coefficients computed four at a time), pixels
// [bodyEnd, width) in the tail form one at a time. Vector tails use the body
// form; variant 1's use SX.
template <Form Body, Form Tail, typename T, bool Sse2, int Ch, int S>
inline void RowXVector(const T* src, int32_t width, int32_t stride, const int32_t* xOffsets, const float* xWeights,
                       float* rowOut) {
    if (width <= 0) return;
    const int32_t m = width & ~3;
    auto taps = [&](const T* p, __m128& a, __m128& b, __m128& c, __m128& d) {
        if constexpr (S == 0) {
            PixelTapsAnyStride(p, stride, a, b, c, d);
        } else {
            PixelTaps<T, Sse2, S>(p, a, b, c, d);
        }
    };
    int32_t i = 0;
    for (; i < m; i += 4) {
        const CubicK k = VectorK<Body>(_mm_loadu_ps(xWeights + i));
        __m128 a, b, c, d;
        taps(src + xOffsets[i], a, b, c, d);
        const __m128 v0 = EvalV<Body>(a, b, c, d, LaneK<0>(k));
        taps(src + xOffsets[i + 1], a, b, c, d);
        const __m128 v1 = EvalV<Body>(a, b, c, d, LaneK<1>(k));
        taps(src + xOffsets[i + 2], a, b, c, d);
        const __m128 v2 = EvalV<Body>(a, b, c, d, LaneK<2>(k));
        taps(src + xOffsets[i + 3], a, b, c, d);
        const __m128 v3 = EvalV<Body>(a, b, c, d, LaneK<3>(k));
        float* out = rowOut + Ch * i;
        if constexpr (Ch == 4) {
            _mm_storeu_ps(out, v0);
            _mm_storeu_ps(out + 4, v1);
            _mm_storeu_ps(out + 8, v2);
            _mm_storeu_ps(out + 12, v3);
        } else {
            StorePacked3x4(out, v0, v1, v2, v3);
        }
    }
    if constexpr (Tail == Body) {
        for (; i < width; ++i) {
            __m128 a, b, c, d;
            taps(src + xOffsets[i], a, b, c, d);
            StorePixel<Ch>(rowOut + Ch * i, EvalV<Body>(a, b, c, d, VectorK<Body>(_mm_set1_ps(xWeights[i]))));
        }
    } else {
        const int32_t s = S == 0 ? stride : S;
        RowX<Tail>(src, m, width, Ch, s, xOffsets, xWeights, rowOut);
    }
}

// One-channel horizontal pass: the body form over the first width & ~3
// pixels, four pixels a vector (their four taps gathered and transposed), the
// tail form after.
template <Form Body, Form Tail, typename T, bool Sse2>
inline void RowXC1Vector(const T* src, int32_t width, const int32_t* xOffsets, const float* xWeights, float* rowOut) {
    if (width <= 0) return;
    const int32_t m = width & ~3;
    for (int32_t i = 0; i < m; i += 4) {
        __m128 r0, r1, r2, r3;  // taps of pixels i .. i + 3
        if constexpr (Sse2 && sizeof(T) == 1) {
            int32_t w[4];
            for (int j = 0; j < 4; ++j) std::memcpy(&w[j], src + xOffsets[i + j] - 1, 4);
            const __m128i z = _mm_setzero_si128();
            const __m128i all = _mm_setr_epi32(w[0], w[1], w[2], w[3]);
            const __m128i lo = _mm_unpacklo_epi8(all, z), hi = _mm_unpackhi_epi8(all, z);
            r0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z));
            r1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z));
            r2 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z));
            r3 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z));
        } else if constexpr (Sse2) {
            r0 = Load4(src + xOffsets[i] - 1);
            r1 = Load4(src + xOffsets[i + 1] - 1);
            r2 = Load4(src + xOffsets[i + 2] - 1);
            r3 = Load4(src + xOffsets[i + 3] - 1);
        } else {
            r0 = Load4Sse1(src + xOffsets[i] - 1);
            r1 = Load4Sse1(src + xOffsets[i + 1] - 1);
            r2 = Load4Sse1(src + xOffsets[i + 2] - 1);
            r3 = Load4Sse1(src + xOffsets[i + 3] - 1);
        }
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);  // now taps a, b, c, d of the four pixels
        const CubicK k = VectorK<Body>(_mm_loadu_ps(xWeights + i));
        _mm_storeu_ps(rowOut + i, EvalV<Body>(r0, r1, r2, r3, k));
    }
    RowX<Tail>(src, m, width, 1, 1, xOffsets, xWeights, rowOut);
}

}  // namespace

// ------------------------------------------------------------------ variant 1

#define QN_CUBIC_V1_TYPE(Suffix, T)                                                                     \
    QN_TARGET_V1 QN_CUBIC_ROWX(CubicRowXC4##Suffix##_V1, T) {                                           \
        RowXVector<Form::WX, Form::SX, T, false, 4, 4>(src, width, 4, xOffsets, xWeights, rowOut);      \
    }                                                                                                   \
    QN_TARGET_V1 QN_CUBIC_ROWX_C3(CubicRowXC3##Suffix##_V1, T) {                                        \
        RowXVector<Form::WX, Form::SX, T, false, 3, 0>(src, width, stride, xOffsets, xWeights, rowOut); \
    }                                                                                                   \
    QN_TARGET_V1 QN_CUBIC_ROWX(CubicRowXC1##Suffix##_V1, T) {                                           \
        RowXC1Vector<Form::WX, Form::SX, T, false>(src, width, xOffsets, xWeights, rowOut);             \
    }

QN_CUBIC_V1_TYPE(U8, uint8_t)
QN_CUBIC_V1_TYPE(U16, uint16_t)
QN_CUBIC_V1_TYPE(F32, float)

// ------------------------------------------------------------------ variants 2-4

#define QN_CUBIC_V234_TYPE(Suffix, T, v, C1Body)                                                      \
    QN_TARGET_V##v QN_CUBIC_ROWX(CubicRowXC4##Suffix##_V##v, T) {                                     \
        RowXVector<Form::VX, Form::VX, T, true, 4, 4>(src, width, 4, xOffsets, xWeights, rowOut);     \
    }                                                                                                 \
    QN_TARGET_V##v QN_CUBIC_ROWX_C3(CubicRowXC3##Suffix##_V##v, T) {                                  \
        if (stride == 4) {                                                                            \
            RowXVector<Form::VX, Form::VX, T, true, 3, 4>(src, width, 4, xOffsets, xWeights, rowOut); \
        } else {                                                                                      \
            RowXVector<Form::VX, Form::VX, T, true, 3, 3>(src, width, 3, xOffsets, xWeights, rowOut); \
        }                                                                                             \
    }                                                                                                 \
    QN_TARGET_V##v QN_CUBIC_ROWX(CubicRowXC1##Suffix##_V##v, T) {                                     \
        RowXC1Vector<C1Body, Form::SX, T, true>(src, width, xOffsets, xWeights, rowOut);              \
    }

#define QN_CUBIC_V234(v)                           \
    QN_CUBIC_V234_TYPE(U8, uint8_t, v, Form::VX)   \
    QN_CUBIC_V234_TYPE(U16, uint16_t, v, Form::VX) \
    QN_CUBIC_V234_TYPE(F32, float, v, Form::WX)

QN_CUBIC_V234(2)
QN_CUBIC_V234(3)
QN_CUBIC_V234(4)

// ------------------------------------------------------------------ vertical, variants 1-4

#define QN_CUBIC_Y_V1234(v, Sse2)                                                        \
    QN_TARGET_V##v QN_CUBIC_ROWY(CubicRowYU8_V##v, uint8_t) {                            \
        RowYVector<uint8_t, Sse2>(dst, count, weight, above, upper, lower, below);       \
    }                                                                                    \
    QN_TARGET_V##v QN_CUBIC_ROWY(CubicRowYU16_V##v, uint16_t) {                          \
        RowYVector<uint16_t, Sse2>(dst, count, weight, above, upper, lower, below);      \
    }                                                                                    \
    QN_TARGET_V##v QN_CUBIC_ROWY(CubicRowYF32_V##v, float) {                             \
        RowYVector<float, Sse2>(dst, count, weight, above, upper, lower, below);         \
    }                                                                                    \
    QN_TARGET_V##v QN_CUBIC_ROWY(CubicRowYC3of4U8_V##v, uint8_t) {                       \
        RowYC3of4Vector<uint8_t, Sse2>(dst, count, weight, above, upper, lower, below);  \
    }                                                                                    \
    QN_TARGET_V##v QN_CUBIC_ROWY(CubicRowYC3of4U16_V##v, uint16_t) {                     \
        RowYC3of4Vector<uint16_t, Sse2>(dst, count, weight, above, upper, lower, below); \
    }                                                                                    \
    QN_TARGET_V##v QN_CUBIC_ROWY(CubicRowYC3of4F32_V##v, float) {                        \
        RowYC3of4Vector<float, Sse2>(dst, count, weight, above, upper, lower, below);    \
    }

QN_CUBIC_Y_V1234(1, false)
QN_CUBIC_Y_V1234(2, true)
QN_CUBIC_Y_V1234(3, true)
QN_CUBIC_Y_V1234(4, true)

}  // namespace qn::imaging
