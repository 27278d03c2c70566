// The evaluation forms of the cubic row passes (CubicRowLoopsScalar.cpp for
// variant 0, CubicRowLoopsSimd.cpp for variants 1 to 4). Each member evaluates the cubic in its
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
// apart for any other stride; V0 and V1 use the stride as given.
//
// This header holds the scalar forms, which variant 0 runs and the vector
// members use for their tails. Internal to rowloops/.
#pragma once

#include <cstdint>

#include "imaging/rowloops/FloatLanesSse2.h"

namespace qn::imaging::cubic_rows {

enum class Form { DX, DY, DQ, SX, SY, SQ, VX, VY, WX };

inline constexpr float kThirdF = 0.3333333f;
inline constexpr double kRoundD = 0.5000001;
using float_lanes::kRoundF;

// A double-precision form (DX, DY, DQ), before the final rounding to float.
template <Form F>
inline double CubicDouble(double a, double b, double c, double d, double t) {
    double k1 = 1.0 + t;
    double k2 = (t * k1) * 0.5;
    double k3 = ((t - 1.0) * k2) / 3.0;
    const double d1 = b - a;
    if constexpr (F == Form::DX) {
        const double d2 = (c - b) - d1;
        const double d3 = (((b - c) - c) + d) - d2;
        return ((a + k3 * d3) + k2 * d2) + k1 * d1;
    } else if constexpr (F == Form::DY) {
        k3 = static_cast<float>(k3);
        const double d2 = (c - b) - d1;
        const double d3 = (((d - c) - c) + b) - d2;
        return ((a + k3 * d3) + k2 * d2) + k1 * d1;
    } else {
        static_assert(F == Form::DQ);
        k1 = static_cast<float>(k1);
        k2 = static_cast<float>(k2);
        k3 = static_cast<float>(k3);
        const double d2 = (c - d1) - b;
        const double d3 = (((d - d2) - c) - c) + b;
        return ((k3 * d3 + k2 * d2) + k1 * d1) + a;
    }
}

template <Form F>
inline float Cubic(float af, float bf, float cf, float df, float tf) {
    if constexpr (F == Form::DX || F == Form::DY || F == Form::DQ) {
        return static_cast<float>(CubicDouble<F>(af, bf, cf, df, tf));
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

// A rounded value (rounding constant already added) truncated to 0 .. max.
template <typename T>
inline T TruncateClamped(double r) {
    constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
    if (!(r >= 1.0)) return 0;  // truncates to 0 or below (and NaN)
    if (r >= kMax) return static_cast<T>(kMax);
    return static_cast<T>(static_cast<int32_t>(r));
}

// Integer result of a vertical form: D and S forms round in double, V forms in float.
template <typename T, Form F>
inline T ToInteger(float v) {
    if constexpr (F == Form::VY) {
        return TruncateClamped<T>(static_cast<double>(v + kRoundF));
    } else {
        return TruncateClamped<T>(static_cast<double>(v) + kRoundD);
    }
}

// Double-precision vertical forms round v to float only for F32 results; the
// integer results of DY and DQ take the double value itself.
template <typename T, Form F>
inline void StoreVertical(T* out, float a, float b, float c, float d, float t) {
    if constexpr (F == Form::DY || F == Form::DQ) {
        const double v = CubicDouble<F>(a, b, c, d, t);
        if constexpr (sizeof(T) == 4) {
            *out = static_cast<float>(v);
        } else {
            *out = TruncateClamped<T>(v + kRoundD);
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
inline void RowX(const T* src, int32_t from, int32_t to, int32_t channels, int32_t s, const int32_t* xOffsets,
                 const float* xWeights, float* rowOut) {
    for (int32_t i = from; i < to; ++i) {
        const T* p = src + xOffsets[i];
        const float t = xWeights[i];
        for (int32_t j = 0; j < channels; ++j) {
            rowOut[i * channels + j] = Cubic<F>(static_cast<float>(p[j - s]), static_cast<float>(p[j]),
                                                static_cast<float>(p[j + s]), static_cast<float>(p[j + 2 * s]), t);
        }
    }
}

template <Form F, typename T>
inline void RowXPlain(const T* src, int32_t width, int32_t channels, int32_t s, const int32_t* xOffsets,
                      const float* xWeights, float* rowOut) {
    if (width <= 0) return;
    RowX<F>(src, 0, width, channels, s, xOffsets, xWeights, rowOut);
}

// Whole-row vertical pass: the body form over the first count & ~3 elements.
template <Form Body, Form Tail, typename T>
inline void RowY(T* dst, int32_t count, float t, const float* a, const float* b, const float* c, const float* d) {
    if (count <= 0) return;
    const int32_t m = count & ~3;
    for (int32_t e = 0; e < m; ++e) StoreVertical<T, Body>(dst + e, a[e], b[e], c[e], d[e], t);
    for (int32_t e = m; e < count; ++e) StoreVertical<T, Tail>(dst + e, a[e], b[e], c[e], d[e], t);
}

// Three-of-four vertical pass, one element at a time: buffer element
// e = 3p + j goes to destination element 4p + j.
template <Form F, typename T>
inline void RowYC3of4(T* dst, int32_t width, float t, const float* a, const float* b, const float* c, const float* d) {
    for (int32_t e = 0; e < 3 * width; ++e) {
        StoreVertical<T, F>(dst + 4 * (e / 3) + e % 3, a[e], b[e], c[e], d[e], t);
    }
}

}  // namespace qn::imaging::cubic_rows
