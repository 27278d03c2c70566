// Shared pieces of the Lanczos-3 horizontal passes: the six-tap sums in each
// variant's order and the phase walk of the passes with edge handling.
#pragma once

#include <cstdint>
#include <type_traits>

namespace qn::imaging::lanczos {

// Order in which the six products are added.
enum class Order {
    Forward,   // ((((t0+t1)+t2)+t3)+t4)+t5
    LeftEdge,  // ((((t0+t1)+t2)+t3)+t5)+t4
    Backward,  // ((((t5+t4)+t3)+t2)+t1)+t0
};

// Six products w[k] * v[k] added in `O`, in double (one rounding to float at
// the end) or in float (every operation rounded).
template <bool kDouble, Order O>
inline float Sum6(const float* w, const float* v) {
    using R = std::conditional_t<kDouble, double, float>;
    R t[6];
    for (int k = 0; k < 6; ++k) t[k] = static_cast<R>(w[k]) * static_cast<R>(v[k]);
    R s;
    if constexpr (O == Order::Forward) {
        s = ((((t[0] + t[1]) + t[2]) + t[3]) + t[4]) + t[5];
    } else if constexpr (O == Order::LeftEdge) {
        s = ((((t[0] + t[1]) + t[2]) + t[3]) + t[5]) + t[4];
    } else {
        s = ((((t[5] + t[4]) + t[3]) + t[2]) + t[1]) + t[0];
    }
    return static_cast<float>(s);
}

// One destination pixel of a pass: C channels from the six taps at element
// offsets off + (k - 2) S; with kClamp each tap offset is held inside
// [lo, hi] (the offsets of the image's first and last readable columns).
template <bool kDouble, Order O, bool kClamp, typename T>
inline void Pixel(const T* src, int64_t off, int32_t S, int32_t C, int64_t lo, int64_t hi, const float* w, float* out) {
    int64_t tap[6];
    for (int k = 0; k < 6; ++k) {
        int64_t e = off + int64_t{k - 2} * S;
        if constexpr (kClamp) {
            if (e < lo) e = lo;
            if (e > hi) e = hi;
        }
        tap[k] = e;
    }
    for (int32_t c = 0; c < C; ++c) {
        float v[6];
        for (int k = 0; k < 6; ++k) v[k] = static_cast<float>(src[tap[k] + c]);
        out[c] = Sum6<kDouble, O>(w, v);
    }
}

// Geometry of an edge-handling pass.
struct EdgeLimits {
    int64_t lo;             // element offset of the first readable column (0, -S or -2S)
    int64_t hi;             // element offset of the image's last column
    int64_t interiorFrom;   // smallest offset whose taps all lie inside
    int64_t interiorUntil;  // offsets below this have taps inside on the right
};

inline EdgeLimits Limits(int32_t S, int32_t left, int32_t right) {
    const int64_t loColumn = left == 0 ? 0 : left == 1 ? -1 : -2;
    return {loColumn * S, (int64_t{right} - 1) * S, (loColumn + 2) * S, (int64_t{right} - 3) * S};
}

// The phase walk: pixels with x = 0 (left 0 or 1) and x = 1 (left 0) are
// left-edge pixels, then the interior run (x < right - 3), then the pixels at
// x = right - 3, right - 2, right - 1 (right-edge pixels). Pixels that fit no
// phase (offsets outside the contract) are computed as right-edge pixels with
// every tap held inside the image.
//   leftEdge(i), rightEdge(i): one pixel; run(first, n): n interior pixels.
template <typename LeftFn, typename RightFn, typename RunFn>
inline void EdgeWalk(const int32_t* offsets, int32_t count, int32_t S, int32_t left, int32_t right,
                     const EdgeLimits& lim, LeftFn leftEdge, RightFn rightEdge, RunFn run) {
    if (count <= 0) return;
    int32_t i = 0;
    if (left == 0 || left == 1) {
        while (i < count && offsets[i] == 0) leftEdge(i++);
    }
    if (left == 0) {
        while (i < count && offsets[i] == S) leftEdge(i++);
    }
    const int32_t first = i;
    while (i < count && offsets[i] < lim.interiorUntil && offsets[i] >= lim.interiorFrom) ++i;
    if (i > first) run(first, i - first);
    for (int64_t x = int64_t{right} - 3; x < right; ++x) {
        const int64_t at = x * S;
        while (i < count && offsets[i] == at) rightEdge(i++);
    }
    while (i < count) rightEdge(i++);
}

}  // namespace qn::imaging::lanczos
