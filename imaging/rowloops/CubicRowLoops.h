// Cubic row passes of the general resize (interpolation kind 4).
//
// A horizontal pass (CubicRowX...) evaluates the four-point cubic through the
// source pixels at -1, 0, +1, +2 pixel strides from each destination pixel's
// base pixel, at the pixel's float t (-1.0 .. 2.0), into a float row buffer
// (4, 3 or 1 floats a pixel, unrounded and unclamped). A vertical pass
// (CubicRowY... over whole rows, CubicRowYC3of4... for three channels of
// four-element destination pixels, whose fourth element keeps its value)
// combines four such buffers (rows y0 - 1, y0, y0 + 1, y0 + 2) with one row's t.
//
// The cubic is evaluated in Newton's forward-difference form
//   v = a + k1 d1 + k2 d2 + k3 d3,  k1 = t + 1, k2 = t(t + 1)/2, k3 = (t - 1)t(t + 1)/6
// with every step rounded in the order each variant uses (see CubicRowLoops.cpp).
// Integer vertical passes add 0.5000001, truncate toward zero and clamp.
//
// Offsets count elements of the pass's type; counts of zero or less read and
// write nothing. Nothing else is checked.
#pragma once

#include <cstdint>

namespace qn::imaging {

#define QN_CUBIC_ROWX(name, T) \
    void name(const T* src, int32_t width, const int32_t* xOffsets, const float* xWeights, float* rowOut)
#define QN_CUBIC_ROWX_C3(name, T)                                                                          \
    void name(const T* src, int32_t width, int32_t stride, const int32_t* xOffsets, const float* xWeights, \
              float* rowOut)
#define QN_CUBIC_ROWY(name, T)                                                                                 \
    void name(T* dst, int32_t count, float weight, const float* above, const float* upper, const float* lower, \
              const float* below)

#define QN_CUBIC_ROW_VARIANT(v)                      \
    QN_CUBIC_ROWX(CubicRowXC4U8_V##v, uint8_t);      \
    QN_CUBIC_ROWX(CubicRowXC4U16_V##v, uint16_t);    \
    QN_CUBIC_ROWX(CubicRowXC4F32_V##v, float);       \
    QN_CUBIC_ROWX_C3(CubicRowXC3U8_V##v, uint8_t);   \
    QN_CUBIC_ROWX_C3(CubicRowXC3U16_V##v, uint16_t); \
    QN_CUBIC_ROWX_C3(CubicRowXC3F32_V##v, float);    \
    QN_CUBIC_ROWX(CubicRowXC1U8_V##v, uint8_t);      \
    QN_CUBIC_ROWX(CubicRowXC1U16_V##v, uint16_t);    \
    QN_CUBIC_ROWX(CubicRowXC1F32_V##v, float);       \
    QN_CUBIC_ROWY(CubicRowYU8_V##v, uint8_t);        \
    QN_CUBIC_ROWY(CubicRowYU16_V##v, uint16_t);      \
    QN_CUBIC_ROWY(CubicRowYF32_V##v, float);         \
    QN_CUBIC_ROWY(CubicRowYC3of4U8_V##v, uint8_t);   \
    QN_CUBIC_ROWY(CubicRowYC3of4U16_V##v, uint16_t); \
    QN_CUBIC_ROWY(CubicRowYC3of4F32_V##v, float)

QN_CUBIC_ROW_VARIANT(0);
QN_CUBIC_ROW_VARIANT(1);
QN_CUBIC_ROW_VARIANT(2);
QN_CUBIC_ROW_VARIANT(3);
QN_CUBIC_ROW_VARIANT(4);

#undef QN_CUBIC_ROW_VARIANT

}  // namespace qn::imaging
