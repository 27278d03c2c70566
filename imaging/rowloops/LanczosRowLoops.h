// Lanczos-3 row passes of the general resize (interpolation kind 16).
//
// Horizontal passes (RowX) filter one source row into a float row buffer: for
// destination pixel i with base column x = offsets[i] / S (S = 4 for C4, the
// stride argument 3 or 4 for C3, 1 for C1) and weights w[6i .. 6i + 5], each
// channel c gets sum over k of w[6i + k] * src[(x - 2 + k) S + c], stored as
// C floats a pixel (C = 4, 3 or 1), unrounded and unclamped.
//
//  - LanczosRowX...: with edge handling. `left` is the number of image columns
//    left of column 0 (only 0, 1 and "2 or more" matter), `right` the number
//    of columns from column 0 to the image's right edge. A tap left of the
//    image reads its first column, a tap right of it the last column.
//    Preconditions: offsets non-decreasing, every x in 0 .. right - 1, and
//    right >= 5 (left 0) or right >= 4 (left 1).
//  - LanczosInteriorRowX...: no edge handling; every tap is read where it lies.
//
// Summation orders (t0 .. t5 the products of the taps in column order):
//   edge passes        V0 t0 + .. + t5 in double; V1 the same in float;
//                      V2-V4 left-edge pixels ((((t0+t1)+t2)+t3)+t5)+t4, right-edge
//                      pixels t0 + .. + t5 in float (V3 F32: both in double), the
//                      interior run through the interior pass of the same variant
//   interior passes    V0 ((((t5+t4)+t3)+t2)+t1)+t0 in double; V1 the same in float;
//                      V2-V4 C4/C3 ((t0+t1)+(t2+t3))+(t4+t5);
//                      V2-V4 C1 E + O with E, O the even and odd tap sums in the
//                      form (t0+t4)+t2, (t1+t5)+t3 for columns at even positions
//                      of a 16-byte aligned weight table and for a call's last
//                      single column, else (t0+t2)+t4, (t1+t3)+t5
// Alignment (V2-V4): C4 row buffers on 16 bytes, C1 weight tables on 8 bytes.
//
// Vertical passes (RowY) combine six row buffers (rows c - 2 .. c + 3) with six
// weights: S = ((((p0+p1)+p2)+p3)+p4)+p5, pk = rk[e] * wk. LanczosRowY... writes
// `count` consecutive elements; LanczosRowYC3of4... writes elements 0-2 of
// `count` four-element pixels from buffer elements 3p .. 3p + 2 and never
// touches element 3. Integer results: V0 double S + 0.5000001; V1 float S +
// 0.5000001 in double; V2-V4 float S + (0.5 + 2^-23) in float; truncated
// toward zero and clamped to the element range. V2-V4 need buffers on 16 bytes.
//
// Counts of zero or less read and write nothing. Nothing else is checked.
#pragma once

#include <cstdint>

namespace qn::imaging {

#define QN_LANCZOS_ROWX(name, T)                                                                                      \
    void name(const T* src, const int32_t* offsets, const float* weights, float* rowOut, int32_t count, int32_t left, \
              int32_t right)
#define QN_LANCZOS_ROWX_C3(name, T)                                                                      \
    void name(const T* src, int32_t stride, const int32_t* offsets, const float* weights, float* rowOut, \
              int32_t count, int32_t left, int32_t right)
#define QN_LANCZOS_INTERIOR_ROWX(name, T) \
    void name(const T* src, const int32_t* offsets, const float* weights, float* rowOut, int32_t count)
#define QN_LANCZOS_INTERIOR_ROWX_C3(name, T) \
    void name(const T* src, int32_t stride, const int32_t* offsets, const float* weights, float* rowOut, int32_t count)
#define QN_LANCZOS_ROWY(name, T)                                                                              \
    void name(T* dst, int32_t count, const float* weights, const float* r0, const float* r1, const float* r2, \
              const float* r3, const float* r4, const float* r5)

#define QN_LANCZOS_ROW_VARIANT_TYPE(v, Suffix, T)                         \
    QN_LANCZOS_ROWX(LanczosRowXC4##Suffix##_V##v, T);                     \
    QN_LANCZOS_ROWX_C3(LanczosRowXC3##Suffix##_V##v, T);                  \
    QN_LANCZOS_ROWX(LanczosRowXC1##Suffix##_V##v, T);                     \
    QN_LANCZOS_INTERIOR_ROWX(LanczosInteriorRowXC4##Suffix##_V##v, T);    \
    QN_LANCZOS_INTERIOR_ROWX_C3(LanczosInteriorRowXC3##Suffix##_V##v, T); \
    QN_LANCZOS_INTERIOR_ROWX(LanczosInteriorRowXC1##Suffix##_V##v, T);    \
    QN_LANCZOS_ROWY(LanczosRowY##Suffix##_V##v, T);                       \
    QN_LANCZOS_ROWY(LanczosRowYC3of4##Suffix##_V##v, T)

#define QN_LANCZOS_ROW_VARIANT(v)                  \
    QN_LANCZOS_ROW_VARIANT_TYPE(v, U8, uint8_t);   \
    QN_LANCZOS_ROW_VARIANT_TYPE(v, U16, uint16_t); \
    QN_LANCZOS_ROW_VARIANT_TYPE(v, F32, float)

QN_LANCZOS_ROW_VARIANT(0);
QN_LANCZOS_ROW_VARIANT(1);
QN_LANCZOS_ROW_VARIANT(2);
QN_LANCZOS_ROW_VARIANT(3);
QN_LANCZOS_ROW_VARIANT(4);

#undef QN_LANCZOS_ROW_VARIANT
#undef QN_LANCZOS_ROW_VARIANT_TYPE

}  // namespace qn::imaging
