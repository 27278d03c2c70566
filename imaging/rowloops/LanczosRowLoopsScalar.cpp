// Lanczos-3 row passes of variants 0 and 1: scalar loops, one channel at a
// time. Variant 0 forms products and sums in double and rounds once to float
// (integer results: the double sum plus 0.5000001); variant 1 rounds every
// operation to float (integer results: the float sum plus 0.5000001 in double).
#include <cstdint>

#include "imaging/rowloops/LanczosEdgeWalk.h"
#include "imaging/rowloops/LanczosRowLoops.h"

namespace qn::imaging {
namespace {

using lanczos::EdgeLimits;
using lanczos::Order;

// Edge-handling pass of V0 (kDouble) or V1: every pixel in the forward order.
template <bool kDouble, typename T>
inline void EdgeRow(const T* src, int32_t S, int32_t C, const int32_t* offsets, const float* weights, float* rowOut,
                    int32_t count, int32_t left, int32_t right) {
    // The limits serve only the edge pixels. The interior run passes zeros in their place, along
    // with a false last template argument, because none of its taps need redirecting.
    const EdgeLimits lim = lanczos::Limits(S, left, right);
    auto edge = [&](int32_t i) {
        // Widening i before multiplying keeps the index out of 32-bit arithmetic, where 6 * i
        // would overflow from i = 357913942 on.
        lanczos::Pixel<kDouble, Order::Forward, true>(src, offsets[i], S, C, lim.lo, lim.hi, weights + 6 * int64_t{i},
                                                      rowOut + C * int64_t{i});
    };
    // `first` is an absolute pixel index, so offsets, weights and rowOut are all indexed by i
    // without rebasing. The run is not handed to InteriorRow because that adds the taps in the
    // opposite order, which can change the last bits of a result.
    auto run = [&](int32_t first, int32_t n) {
        for (int32_t i = first; i < first + n; ++i) {
            lanczos::Pixel<kDouble, Order::Forward, false>(src, offsets[i], S, C, 0, 0, weights + 6 * int64_t{i},
                                                           rowOut + C * int64_t{i});
        }
    };
    // The same lambda serves the left and the right edge, so both sides add their taps in one
    // order.
    lanczos::EdgeWalk(offsets, count, S, left, right, lim, edge, edge, run);
}

// Pass without edge handling: taps t5 down to t0.
template <bool kDouble, typename T>
inline void InteriorRow(const T* src, int32_t S, int32_t C, const int32_t* offsets, const float* weights, float* rowOut,
                        int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // The order is part of the result, since floating-point addition is not associative: in
        // float, (1 + 2^24) - 2^24 gives 0, while (-2^24 + 2^24) + 1 gives 1.
        lanczos::Pixel<kDouble, Order::Backward, false>(src, offsets[i], S, C, 0, 0, weights + 6 * int64_t{i},
                                                        rowOut + C * int64_t{i});
    }
}

// Expects r with the rounding constant already added, so 254.4 arrives as 254.9000001 and becomes
// 254, while 254.6 arrives as 255.1000001 and becomes 255. Used for the one- and two-byte integer
// types only.
template <typename T>
inline T ClampRounded(double r) {
    constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
    // The negated form matters: NaN fails every comparison, so a test for r <= 0.0 would let it
    // through to the integer cast, which is undefined for NaN.
    if (!(r > 0.0)) return T(0);  // negative values and NaN
    // Must come before the cast, as a double beyond the int32_t range, infinity included, cannot
    // be converted.
    if (r >= kMax) return static_cast<T>(kMax);
    return static_cast<T>(static_cast<int32_t>(r));  // truncation toward zero
}

// One vertical value: V0 in double, V1 in float.
template <bool kDouble, typename T>
inline T Vertical(const float* w, float v0, float v1, float v2, float v3, float v4, float v5) {
    // Slightly more than one half, so exact ties go up: 2.5 becomes 3.0000001 and truncates to 3.
    constexpr double kRound = 0.5000001;
    if constexpr (kDouble) {
        // The braces widen each weight first, so every product is formed in double. Two 24-bit
        // significands fit in 53 bits, which leaves only the additions to round.
        const double s =
            ((((double{w[0]} * v0 + double{w[1]} * v1) + double{w[2]} * v2) + double{w[3]} * v3) + double{w[4]} * v4) +
            double{w[5]} * v5;
        // Float destinations get neither the rounding constant nor a clamp, so negative sums and
        // overshoots are kept.
        if constexpr (sizeof(T) == 4) {
            return static_cast<float>(s);
        } else {
            return ClampRounded<T>(s + kRound);
        }
    } else {
        const float s = ((((w[0] * v0 + w[1] * v1) + w[2] * v2) + w[3] * v3) + w[4] * v4) + w[5] * v5;
        if constexpr (sizeof(T) == 4) {
            return s;
        } else {
            // The constant is added after widening because near 40000 adjacent floats lie 1/256
            // apart, and the excess over one half would be lost.
            return ClampRounded<T>(static_cast<double>(s) + kRound);
        }
    }
}

template <bool kDouble, typename T>
inline void RowY(T* dst, int32_t count, const float* w, const float* r0, const float* r1, const float* r2,
                 const float* r3, const float* r4, const float* r5) {
    // `count` is in elements, not pixels: a four-channel row of 100 pixels needs 400.
    for (int32_t e = 0; e < count; ++e) {
        dst[e] = Vertical<kDouble, T>(w, r0[e], r1[e], r2[e], r3[e], r4[e], r5[e]);
    }
}

// Here the count is in pixels. The row buffers are packed three floats a pixel while the
// destination advances by four elements.
template <bool kDouble, typename T>
inline void RowYC3of4(T* dst, int32_t width, const float* w, const float* r0, const float* r1, const float* r2,
                      const float* r3, const float* r4, const float* r5) {
    for (int32_t p = 0; p < width; ++p) {
        for (int32_t j = 0; j < 3; ++j) {
            // For p = 2, j = 1, buffer element 7 goes to destination element 9; element 11, the
            // fourth of that pixel, keeps its old value.
            const int64_t e = 3 * int64_t{p} + j;
            dst[4 * int64_t{p} + j] = Vertical<kDouble, T>(w, r0[e], r1[e], r2[e], r3[e], r4[e], r5[e]);
        }
    }
}

}  // namespace

// Defines the eight functions of one variant and element type. Signatures and parameter names come
// from the header's macros, so definitions stay in step with the declarations; T of each template
// is deduced from src or dst, and `dbl` becomes kDouble.
#define QN_LANCZOS_SCALAR_TYPE(v, dbl, Suffix, T)                                                              \
    QN_LANCZOS_ROWX(LanczosRowXC4##Suffix##_V##v, T) {                                                         \
        EdgeRow<dbl>(src, 4, 4, offsets, weights, rowOut, count, left, right);                                 \
    }                                                                                                          \
    QN_LANCZOS_ROWX_C3(LanczosRowXC3##Suffix##_V##v, T) {                                                      \
        EdgeRow<dbl>(src, stride, 3, offsets, weights, rowOut, count, left, right);                            \
    }                                                                                                          \
    QN_LANCZOS_ROWX(LanczosRowXC1##Suffix##_V##v, T) {                                                         \
        EdgeRow<dbl>(src, 1, 1, offsets, weights, rowOut, count, left, right);                                 \
    }                                                                                                          \
    QN_LANCZOS_INTERIOR_ROWX(LanczosInteriorRowXC4##Suffix##_V##v, T) {                                        \
        InteriorRow<dbl>(src, 4, 4, offsets, weights, rowOut, count);                                          \
    }                                                                                                          \
    QN_LANCZOS_INTERIOR_ROWX_C3(LanczosInteriorRowXC3##Suffix##_V##v, T) {                                     \
        InteriorRow<dbl>(src, stride, 3, offsets, weights, rowOut, count);                                     \
    }                                                                                                          \
    QN_LANCZOS_INTERIOR_ROWX(LanczosInteriorRowXC1##Suffix##_V##v, T) {                                        \
        InteriorRow<dbl>(src, 1, 1, offsets, weights, rowOut, count);                                          \
    }                                                                                                          \
    QN_LANCZOS_ROWY(LanczosRowY##Suffix##_V##v, T) { RowY<dbl>(dst, count, weights, r0, r1, r2, r3, r4, r5); } \
    QN_LANCZOS_ROWY(LanczosRowYC3of4##Suffix##_V##v, T) { RowYC3of4<dbl>(dst, count, weights, r0, r1, r2, r3, r4, r5); }

// The second argument must agree with the variant number: true for 0, false for 1.
QN_LANCZOS_SCALAR_TYPE(0, true, U8, uint8_t)
QN_LANCZOS_SCALAR_TYPE(0, true, U16, uint16_t)
QN_LANCZOS_SCALAR_TYPE(0, true, F32, float)
QN_LANCZOS_SCALAR_TYPE(1, false, U8, uint8_t)
QN_LANCZOS_SCALAR_TYPE(1, false, U16, uint16_t)
QN_LANCZOS_SCALAR_TYPE(1, false, F32, float)

#undef QN_LANCZOS_SCALAR_TYPE

}  // namespace qn::imaging
