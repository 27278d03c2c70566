// Cubic row passes of every variant. Each member evaluates the cubic in its
// variant's evaluation form, one rounded operation at a time (the build keeps
// floating-point contraction off, so no step is fused):
//
//   form  precision  coefficients                         d2, d3, v   (d1 = b - a)
//   DX    double     k1 = 1 + t, k2 = (t k1) 0.5,          d2 = (c - b) - d1, d3 = (((b - c) - c) + d) - d2
//                    k3 = ((t - 1) k2) / 3                 v = ((a + k3 d3) + k2 d2) + k1 d1
//   DY    double, k3 rounded to float     d3 = (((d - c) - c) + b) - d2, rest as DX
//   DQ    double, k1..k3 rounded to float d2 = (c - d1) - b, d3 = (((d - d2) - c) - c) + b,
//                                          v = ((k3 d3 + k2 d2) + k1 d1) + a
//   SX, SY, SQ   DX, DY, DQ in single precision
//   VX    single     k1 = t + 1, k2 = (t 0.5) k1, k3 = ((t - 1) 0.3333333) k2
//                    d2 = (c - b) - d1, d3 = ((d - c) - c) + (b - d2), v = (a + k1 d1) + (k2 d2 + k3 d3)
//   VY    as VX, d3 = (d - d2) + ((b - c) - c)
//   WX    as VX, k3 = (t - 1) (k2 0.3333333)
//
// Members and forms:
//   X C4, X C3        V0 DX; V1 WX for the first width & ~3 pixels, SX after; V2-V4 VX
//   X C1 U8, U16      V0 DX; V1 WX / SX; V2-V4 VX for the first width & ~3 pixels, SX after
//   X C1 F32          V0 DX; V1-V4 WX for the first width & ~3 pixels, SX after
//   Y (whole rows), Y C3of4 U8/U16
//                     V0 DY; V1-V4 VY for the first (elements & ~3), SY after
//   Y C3of4 F32       V0 DQ; V1-V4 SQ
// The C3 passes of V2-V4 place the taps 4 elements apart for stride 4 and 3
// apart for any other stride; V0 and V1 use the stride as given. The
// whole-row vertical passes and the C4 and C3 horizontal passes of V2-V4 run
// with SSE2 (four elements, or one pixel, a vector); the other members are scalar loops that keep the same
// per-element operation order as the vector forms, so results are identical.
#include "imaging/rowloops/CubicRowLoops.h"

#include <emmintrin.h>

#include <cstring>

namespace qn::imaging {
namespace {

enum class Form { DX, DY, DQ, SX, SY, SQ, VX, VY, WX };

constexpr float kThirdF = 0.3333333f;
constexpr double kRoundD = 0.5000001;
constexpr float kRoundF = 0.50000012f;  // 0.5 + 2^-23

template <Form F>
inline float Cubic(float af, float bf, float cf, float df, float tf) {
    if constexpr (F == Form::DX || F == Form::DY || F == Form::DQ) {
        const double a = af, b = bf, c = cf, d = df, t = tf;
        double k1 = 1.0 + t;
        double k2 = (t * k1) * 0.5;
        double k3 = ((t - 1.0) * k2) / 3.0;
        const double d1 = b - a;
        if constexpr (F == Form::DX) {
            const double d2 = (c - b) - d1;
            const double d3 = (((b - c) - c) + d) - d2;
            return static_cast<float>(((a + k3 * d3) + k2 * d2) + k1 * d1);
        } else if constexpr (F == Form::DY) {
            k3 = static_cast<float>(k3);
            const double d2 = (c - b) - d1;
            const double d3 = (((d - c) - c) + b) - d2;
            return static_cast<float>(((a + k3 * d3) + k2 * d2) + k1 * d1);
        } else {
            k1 = static_cast<float>(k1);
            k2 = static_cast<float>(k2);
            k3 = static_cast<float>(k3);
            const double d2 = (c - d1) - b;
            const double d3 = (((d - d2) - c) - c) + b;
            return static_cast<float>(((k3 * d3 + k2 * d2) + k1 * d1) + a);
        }
    } else if constexpr (F == Form::SX || F == Form::SY || F == Form::SQ) {
        const float a = af, b = bf, c = cf, d = df, t = tf;
        const float k1 = 1.0f + t;
        const float k2 = (t * k1) * 0.5f;
        const float k3 = ((t - 1.0f) * k2) / 3.0f;
        const float d1 = b - a;
        if constexpr (F == Form::SX) {
            const float d2 = (c - b) - d1;
            const float d3 = (((b - c) - c) + d) - d2;
            return ((a + k3 * d3) + k2 * d2) + k1 * d1;
        } else if constexpr (F == Form::SY) {
            const float d2 = (c - b) - d1;
            const float d3 = (((d - c) - c) + b) - d2;
            return ((a + k3 * d3) + k2 * d2) + k1 * d1;
        } else {
            const float d2 = (c - d1) - b;
            const float d3 = (((d - d2) - c) - c) + b;
            return ((k3 * d3 + k2 * d2) + k1 * d1) + a;
        }
    } else {
        const float a = af, b = bf, c = cf, d = df, t = tf;
        const float k1 = t + 1.0f;
        const float k2 = (t * 0.5f) * k1;
        const float k3 = F == Form::WX ? (t - 1.0f) * (k2 * kThirdF) : ((t - 1.0f) * kThirdF) * k2;
        const float d1 = b - a;
        const float d2 = (c - b) - d1;
        const float d3 = F == Form::VY ? (d - d2) + ((b - c) - c) : ((d - c) - c) + (b - d2);
        return (a + k1 * d1) + (k2 * d2 + k3 * d3);
    }
}

// Integer result of a vertical form: D and S forms round in double, V forms in float.
template <typename T, Form F>
inline T ToInteger(float v) {
    constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
    double r;
    if constexpr (F == Form::VY) {
        r = static_cast<double>(v + kRoundF);
    } else {
        r = static_cast<double>(v) + kRoundD;
    }
    if (!(r >= 1.0)) return 0;  // truncates to 0 or below (and NaN)
    if (r >= kMax) return static_cast<T>(kMax);
    return static_cast<T>(static_cast<int32_t>(r));
}

// Double-precision vertical forms round v to float only for F32 results; the
// integer results of DY and DQ take the double value itself.
template <typename T, Form F>
inline void StoreVertical(T* out, float a, float b, float c, float d, float t) {
    if constexpr (F == Form::DY || F == Form::DQ) {
        // Re-evaluate in double without the final rounding to float.
        const double ad = a, bd = b, cd = c, dd = d, td = t;
        double k1 = 1.0 + td;
        double k2 = (td * k1) * 0.5;
        double k3 = ((td - 1.0) * k2) / 3.0;
        const double d1 = bd - ad;
        double v;
        if constexpr (F == Form::DY) {
            k3 = static_cast<float>(k3);
            const double d2 = (cd - bd) - d1;
            const double d3 = (((dd - cd) - cd) + bd) - d2;
            v = ((ad + k3 * d3) + k2 * d2) + k1 * d1;
        } else {
            k1 = static_cast<float>(k1);
            k2 = static_cast<float>(k2);
            k3 = static_cast<float>(k3);
            const double d2 = (cd - d1) - bd;
            const double d3 = (((dd - d2) - cd) - cd) + bd;
            v = ((k3 * d3 + k2 * d2) + k1 * d1) + ad;
        }
        if constexpr (sizeof(T) == 4) {
            *out = static_cast<float>(v);
        } else {
            constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
            const double r = v + kRoundD;
            *out = !(r >= 1.0) ? T(0) : r >= kMax ? static_cast<T>(kMax)
                                                  : static_cast<T>(static_cast<int32_t>(r));
        }
    } else {
        const float v = Cubic<F>(a, b, c, d, t);
        if constexpr (sizeof(T) == 4) {
            *out = v;
        } else {
            *out = ToInteger<T, F>(v);
        }
    }
}

// Horizontal pass over pixels [from, to) with `channels` channels a pixel and
// taps `s` elements apart.
template <Form F, typename T>
inline void RowX(const T* src, int32_t from, int32_t to, int32_t channels, int32_t s,
                 const int32_t* xOffsets, const float* xWeights, float* rowOut) {
    for (int32_t i = from; i < to; ++i) {
        const T* p = src + xOffsets[i];
        const float t = xWeights[i];
        for (int32_t j = 0; j < channels; ++j) {
            rowOut[i * channels + j] =
                Cubic<F>(static_cast<float>(p[j - s]), static_cast<float>(p[j]),
                         static_cast<float>(p[j + s]), static_cast<float>(p[j + 2 * s]), t);
        }
    }
}

// Blocked horizontal pass: the body form over the first width & ~3 pixels,
// the tail form over the rest.
template <Form Body, Form Tail, typename T>
inline void RowXBlocked(const T* src, int32_t width, int32_t channels, int32_t s,
                        const int32_t* xOffsets, const float* xWeights, float* rowOut) {
    if (width <= 0) return;
    const int32_t m = width & ~3;
    RowX<Body>(src, 0, m, channels, s, xOffsets, xWeights, rowOut);
    RowX<Tail>(src, m, width, channels, s, xOffsets, xWeights, rowOut);
}

template <Form F, typename T>
inline void RowXPlain(const T* src, int32_t width, int32_t channels, int32_t s,
                      const int32_t* xOffsets, const float* xWeights, float* rowOut) {
    if (width <= 0) return;
    RowX<F>(src, 0, width, channels, s, xOffsets, xWeights, rowOut);
}

// Whole-row vertical pass: the body form over the first count & ~3 elements.
template <Form Body, Form Tail, typename T>
inline void RowY(T* dst, int32_t count, float t, const float* a, const float* b, const float* c,
                 const float* d) {
    if (count <= 0) return;
    const int32_t m = count & ~3;
    for (int32_t e = 0; e < m; ++e) StoreVertical<T, Body>(dst + e, a[e], b[e], c[e], d[e], t);
    for (int32_t e = m; e < count; ++e)
        StoreVertical<T, Tail>(dst + e, a[e], b[e], c[e], d[e], t);
}

// Whole-row vertical pass of variants 2-4: VY four elements at a time with
// SSE2 (aligned buffer loads), SY for the last count & 3 elements.
template <typename T>
inline void RowYSse2(T* dst, int32_t count, float t, const float* a, const float* b,
                     const float* c, const float* d) {
    if (count <= 0) return;
    const int32_t m = count & ~3;
    const float k1s = t + 1.0f;
    const float k2s = (t * 0.5f) * k1s;
    const float k3s = ((t - 1.0f) * kThirdF) * k2s;
    const __m128 k1 = _mm_set1_ps(k1s), k2 = _mm_set1_ps(k2s), k3 = _mm_set1_ps(k3s);
    const __m128 half = _mm_set1_ps(kRoundF);
    for (int32_t e = 0; e < m; e += 4) {
        const __m128 va = _mm_load_ps(a + e), vb = _mm_load_ps(b + e);
        const __m128 vc = _mm_load_ps(c + e), vd = _mm_load_ps(d + e);
        const __m128 d1 = _mm_sub_ps(vb, va);
        const __m128 d2 = _mm_sub_ps(_mm_sub_ps(vc, vb), d1);
        const __m128 d3 = _mm_add_ps(_mm_sub_ps(vd, d2), _mm_sub_ps(_mm_sub_ps(vb, vc), vc));
        const __m128 v = _mm_add_ps(_mm_add_ps(va, _mm_mul_ps(k1, d1)),
                                    _mm_add_ps(_mm_mul_ps(k2, d2), _mm_mul_ps(k3, d3)));
        if constexpr (sizeof(T) == 4) {
            _mm_storeu_ps(reinterpret_cast<float*>(dst) + e, v);
        } else {
            const __m128i i32 = _mm_cvttps_epi32(_mm_add_ps(v, half));
            if constexpr (sizeof(T) == 1) {
                const __m128i i16 = _mm_packs_epi32(i32, i32);
                const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(i16, i16));
                std::memcpy(dst + e, &bytes, 4);
            } else {
                const __m128i bias32 = _mm_set1_epi32(32768);
                const __m128i bias16 = _mm_set1_epi16(static_cast<int16_t>(-32768));
                const __m128i i16 = _mm_packs_epi32(_mm_sub_epi32(i32, bias32), i32);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + e), _mm_add_epi16(i16, bias16));
            }
        }
    }
    for (int32_t e = m; e < count; ++e)
        StoreVertical<T, Form::SY>(dst + e, a[e], b[e], c[e], d[e], t);
}

// Four consecutive elements as floats (exact for U8 and U16).
template <typename T>
inline __m128 Load4(const T* p) {
    if constexpr (sizeof(T) == 4) {
        return _mm_loadu_ps(reinterpret_cast<const float*>(p));
    } else if constexpr (sizeof(T) == 2) {
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, _mm_setzero_si128()));
    } else {
        int32_t bytes;
        std::memcpy(&bytes, p, 4);
        const __m128i z = _mm_setzero_si128();
        const __m128i w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), z);
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, z));
    }
}

// Exactly three elements as floats (fourth lane 0): nothing past them is read.
template <typename T>
inline __m128 Load3(const T* p) {
    return _mm_setr_ps(static_cast<float>(p[0]), static_cast<float>(p[1]),
                       static_cast<float>(p[2]), 0.0f);
}

// VX over one pixel's four channel lanes.
inline __m128 CubicVx(__m128 a, __m128 b, __m128 c, __m128 d, float t) {
    const float k1s = t + 1.0f;
    const float k2s = (t * 0.5f) * k1s;
    const float k3s = ((t - 1.0f) * kThirdF) * k2s;
    const __m128 d1 = _mm_sub_ps(b, a);
    const __m128 d2 = _mm_sub_ps(_mm_sub_ps(c, b), d1);
    const __m128 d3 = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(d, c), c), _mm_sub_ps(b, d2));
    return _mm_add_ps(_mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(k1s), d1)),
                      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(k2s), d2),
                                 _mm_mul_ps(_mm_set1_ps(k3s), d3)));
}

// X C4 of variants 2-4: one pixel a vector, one aligned store.
template <typename T>
inline void RowXC4Sse2(const T* src, int32_t width, const int32_t* xOffsets,
                       const float* xWeights, float* rowOut) {
    for (int32_t i = 0; i < width; ++i) {
        const T* p = src + xOffsets[i];
        _mm_store_ps(rowOut + 4 * i,
                     CubicVx(Load4(p - 4), Load4(p), Load4(p + 4), Load4(p + 8), xWeights[i]));
    }
}

// X C3 of variants 2-4: whole four-element pixels for stride 4 (the fourth
// lane is discarded); otherwise taps 3 apart, the last tap read as exactly
// three elements. Three floats are stored a pixel.
template <typename T>
inline void RowXC3Sse2(const T* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                       const float* xWeights, float* rowOut) {
    const int32_t s = stride == 4 ? 4 : 3;
    for (int32_t i = 0; i < width; ++i) {
        const T* p = src + xOffsets[i];
        const __m128 last = s == 4 ? Load4(p + 8) : Load3(p + 6);
        const __m128 v = CubicVx(Load4(p - s), Load4(p), Load4(p + s), last, xWeights[i]);
        float* out = rowOut + 3 * i;
        _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
        _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
    }
}

// Three-of-four vertical pass: buffer element e = 3p + j goes to destination
// element 4p + j; the body form covers the first (3 width) & ~3 buffer elements.
template <Form Body, Form Tail, typename T>
inline void RowYC3of4(T* dst, int32_t width, float t, const float* a, const float* b,
                      const float* c, const float* d) {
    if (width <= 0) return;
    const int32_t n = 3 * width;
    const int32_t m = n & ~3;
    for (int32_t e = 0; e < m; ++e) {
        StoreVertical<T, Body>(dst + 4 * (e / 3) + e % 3, a[e], b[e], c[e], d[e], t);
    }
    for (int32_t e = m; e < n; ++e) {
        StoreVertical<T, Tail>(dst + 4 * (e / 3) + e % 3, a[e], b[e], c[e], d[e], t);
    }
}

}  // namespace

// ------------------------------------------------------------------ variant 0

#define QN_CUBIC_V0_TYPE(Suffix, T)                                                       \
    QN_CUBIC_ROWX(CubicRowXC4##Suffix##_V0, T) {                                          \
        RowXPlain<Form::DX>(src, width, 4, 4, xOffsets, xWeights, rowOut);                \
    }                                                                                     \
    QN_CUBIC_ROWX_C3(CubicRowXC3##Suffix##_V0, T) {                                       \
        RowXPlain<Form::DX>(src, width, 3, stride, xOffsets, xWeights, rowOut);           \
    }                                                                                     \
    QN_CUBIC_ROWX(CubicRowXC1##Suffix##_V0, T) {                                          \
        RowXPlain<Form::DX>(src, width, 1, 1, xOffsets, xWeights, rowOut);                \
    }                                                                                     \
    QN_CUBIC_ROWY(CubicRowY##Suffix##_V0, T) {                                            \
        RowY<Form::DY, Form::DY>(dst, count, weight, above, upper, lower, below);         \
    }

QN_CUBIC_V0_TYPE(U8, uint8_t)
QN_CUBIC_V0_TYPE(U16, uint16_t)
QN_CUBIC_V0_TYPE(F32, float)

QN_CUBIC_ROWY(CubicRowYC3of4U8_V0, uint8_t) {
    RowYC3of4<Form::DY, Form::DY>(dst, count, weight, above, upper, lower, below);
}
QN_CUBIC_ROWY(CubicRowYC3of4U16_V0, uint16_t) {
    RowYC3of4<Form::DY, Form::DY>(dst, count, weight, above, upper, lower, below);
}
QN_CUBIC_ROWY(CubicRowYC3of4F32_V0, float) {
    RowYC3of4<Form::DQ, Form::DQ>(dst, count, weight, above, upper, lower, below);
}

// ------------------------------------------------------------------ variant 1

#define QN_CUBIC_V1_TYPE(Suffix, T)                                                       \
    QN_CUBIC_ROWX(CubicRowXC4##Suffix##_V1, T) {                                          \
        RowXBlocked<Form::WX, Form::SX>(src, width, 4, 4, xOffsets, xWeights, rowOut);    \
    }                                                                                     \
    QN_CUBIC_ROWX_C3(CubicRowXC3##Suffix##_V1, T) {                                       \
        RowXBlocked<Form::WX, Form::SX>(src, width, 3, stride, xOffsets, xWeights, rowOut); \
    }                                                                                     \
    QN_CUBIC_ROWX(CubicRowXC1##Suffix##_V1, T) {                                          \
        RowXBlocked<Form::WX, Form::SX>(src, width, 1, 1, xOffsets, xWeights, rowOut);    \
    }

QN_CUBIC_V1_TYPE(U8, uint8_t)
QN_CUBIC_V1_TYPE(U16, uint16_t)
QN_CUBIC_V1_TYPE(F32, float)

// ------------------------------------------------------------------ variants 2-4

#define QN_CUBIC_V234_TYPE(Suffix, T, v, C1Body)                                          \
    QN_CUBIC_ROWX(CubicRowXC4##Suffix##_V##v, T) {                                        \
        RowXC4Sse2(src, width, xOffsets, xWeights, rowOut);                               \
    }                                                                                     \
    QN_CUBIC_ROWX_C3(CubicRowXC3##Suffix##_V##v, T) {                                     \
        RowXC3Sse2(src, width, stride, xOffsets, xWeights, rowOut);                       \
    }                                                                                     \
    QN_CUBIC_ROWX(CubicRowXC1##Suffix##_V##v, T) {                                        \
        RowXBlocked<C1Body, Form::SX>(src, width, 1, 1, xOffsets, xWeights, rowOut);      \
    }

#define QN_CUBIC_V234(v)                                     \
    QN_CUBIC_V234_TYPE(U8, uint8_t, v, Form::VX)             \
    QN_CUBIC_V234_TYPE(U16, uint16_t, v, Form::VX)           \
    QN_CUBIC_V234_TYPE(F32, float, v, Form::WX)

QN_CUBIC_V234(2)
QN_CUBIC_V234(3)
QN_CUBIC_V234(4)

// ------------------------------------------------------------------ vertical, variants 1-4

#define QN_CUBIC_Y_V1234(v, Y)                                                             \
    QN_CUBIC_ROWY(CubicRowYU8_V##v, uint8_t) {                                            \
        Y(dst, count, weight, above, upper, lower, below);         \
    }                                                                                     \
    QN_CUBIC_ROWY(CubicRowYU16_V##v, uint16_t) {                                          \
        Y(dst, count, weight, above, upper, lower, below);         \
    }                                                                                     \
    QN_CUBIC_ROWY(CubicRowYF32_V##v, float) {                                             \
        Y(dst, count, weight, above, upper, lower, below);         \
    }                                                                                     \
    QN_CUBIC_ROWY(CubicRowYC3of4U8_V##v, uint8_t) {                                       \
        RowYC3of4<Form::VY, Form::SY>(dst, count, weight, above, upper, lower, below);    \
    }                                                                                     \
    QN_CUBIC_ROWY(CubicRowYC3of4U16_V##v, uint16_t) {                                     \
        RowYC3of4<Form::VY, Form::SY>(dst, count, weight, above, upper, lower, below);    \
    }                                                                                     \
    QN_CUBIC_ROWY(CubicRowYC3of4F32_V##v, float) {                                        \
        RowYC3of4<Form::SQ, Form::SQ>(dst, count, weight, above, upper, lower, below);    \
    }

#define QN_CUBIC_Y_SCALAR RowY<Form::VY, Form::SY>
#define QN_CUBIC_Y_SSE2 RowYSse2
QN_CUBIC_Y_V1234(1, QN_CUBIC_Y_SCALAR)
QN_CUBIC_Y_V1234(2, QN_CUBIC_Y_SSE2)
QN_CUBIC_Y_V1234(3, QN_CUBIC_Y_SSE2)
QN_CUBIC_Y_V1234(4, QN_CUBIC_Y_SSE2)

}  // namespace qn::imaging
