// Supersampling YUYV resize, variants 2 to 4: rows are added into the
// accumulator 16 source bytes at a time (SSE2 unpacking in variants 2 and 3,
// SSSE3 byte shuffles in variant 4), in single precision as in variant 1;
// variant 3 takes its accumulator from the prefetching allocator.
#include <emmintrin.h>
#include <tmmintrin.h>

#include "imaging/core/ResizeYuyvDrivers.h"
#include "imaging/core/ResizeYuyvSupersampleWalk.h"
#include "imaging/core/TargetLevel.h"

namespace qn::imaging {

namespace {

// The scalar tail: the same single-precision steps as the vector lanes.
inline void AddWholeTail(uint32_t* acc, const uint8_t* row, int32_t from, int32_t bytes) {
    for (int32_t i = from; i < bytes; ++i)
        acc[i] += row[i];
}

inline void AddWeightedTail(float* acc, const uint8_t* row, int32_t from, int32_t bytes, float w) {
    for (int32_t i = from; i < bytes; ++i)
        acc[i] = acc[i] + w * static_cast<float>(row[i]);
}

// Sixteen source bytes widened to four vectors of 32-bit lanes (SSE2).
struct Widened {
    __m128i q0, q1, q2, q3;
};

inline Widened WidenSse2(const uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = _mm_unpacklo_epi8(x, zero);
    const __m128i hi = _mm_unpackhi_epi8(x, zero);
    return {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero),
            _mm_unpackhi_epi16(hi, zero)};
}

QN_TARGET_V4 inline Widened WidenSsse3(const uint8_t* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i m0 = _mm_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1);
    const __m128i m1 = _mm_setr_epi8(4, -1, -1, -1, 5, -1, -1, -1, 6, -1, -1, -1, 7, -1, -1, -1);
    const __m128i m2 = _mm_setr_epi8(8, -1, -1, -1, 9, -1, -1, -1, 10, -1, -1, -1, 11, -1, -1, -1);
    const __m128i m3 = _mm_setr_epi8(12, -1, -1, -1, 13, -1, -1, -1, 14, -1, -1, -1, 15, -1, -1, -1);
    return {_mm_shuffle_epi8(x, m0), _mm_shuffle_epi8(x, m1), _mm_shuffle_epi8(x, m2),
            _mm_shuffle_epi8(x, m3)};
}

inline void AddIntLanes(uint32_t* acc, const Widened& w) {
    __m128i* a = reinterpret_cast<__m128i*>(acc);
    _mm_store_si128(a, _mm_add_epi32(_mm_load_si128(a), w.q0));
    _mm_store_si128(a + 1, _mm_add_epi32(_mm_load_si128(a + 1), w.q1));
    _mm_store_si128(a + 2, _mm_add_epi32(_mm_load_si128(a + 2), w.q2));
    _mm_store_si128(a + 3, _mm_add_epi32(_mm_load_si128(a + 3), w.q3));
}

inline void AddFloatLanes(float* acc, const Widened& w, __m128 weight) {
    _mm_store_ps(acc, _mm_add_ps(_mm_load_ps(acc), _mm_mul_ps(weight, _mm_cvtepi32_ps(w.q0))));
    _mm_store_ps(acc + 4, _mm_add_ps(_mm_load_ps(acc + 4), _mm_mul_ps(weight, _mm_cvtepi32_ps(w.q1))));
    _mm_store_ps(acc + 8, _mm_add_ps(_mm_load_ps(acc + 8), _mm_mul_ps(weight, _mm_cvtepi32_ps(w.q2))));
    _mm_store_ps(acc + 12, _mm_add_ps(_mm_load_ps(acc + 12), _mm_mul_ps(weight, _mm_cvtepi32_ps(w.q3))));
}

struct SupersampleSse2 {
    using Sum = float;
    static void AddWhole(uint32_t* acc, const uint8_t* row, int32_t bytes) {
        int32_t i = 0;
        for (; i + 16 <= bytes; i += 16)
            AddIntLanes(acc + i, WidenSse2(row + i));
        AddWholeTail(acc, row, i, bytes);
    }
    static void AddWeighted(float* acc, const uint8_t* row, int32_t bytes, double w) {
        const float wf = static_cast<float>(w);
        const __m128 weight = _mm_set1_ps(wf);
        int32_t i = 0;
        for (; i + 16 <= bytes; i += 16)
            AddFloatLanes(acc + i, WidenSse2(row + i), weight);
        AddWeightedTail(acc, row, i, bytes, wf);
    }
};

struct SupersampleV2 : SupersampleSse2 {
    static int32_t Zero(void* p, int32_t bytes) { return ZeroBytes_V2(p, bytes); }
    static void* Allocate(int32_t bytes) { return AllocAligned8(bytes); }
};

struct SupersampleV3 : SupersampleSse2 {
    static int32_t Zero(void* p, int32_t bytes) { return ZeroBytes_V3(p, bytes); }
    static void* Allocate(int32_t bytes) { return AllocAligned8Prefetch(bytes); }
};

QN_TARGET_V4 void AddWholeV4(uint32_t* acc, const uint8_t* row, int32_t bytes) {
    int32_t i = 0;
    for (; i + 16 <= bytes; i += 16)
        AddIntLanes(acc + i, WidenSsse3(row + i));
    AddWholeTail(acc, row, i, bytes);
}

QN_TARGET_V4 void AddWeightedV4(float* acc, const uint8_t* row, int32_t bytes, double w) {
    const float wf = static_cast<float>(w);
    const __m128 weight = _mm_set1_ps(wf);
    int32_t i = 0;
    for (; i + 16 <= bytes; i += 16)
        AddFloatLanes(acc + i, WidenSsse3(row + i), weight);
    AddWeightedTail(acc, row, i, bytes, wf);
}

struct SupersampleV4 {
    using Sum = float;
    static int32_t Zero(void* p, int32_t bytes) { return ZeroBytes_V4(p, bytes); }
    static void* Allocate(int32_t bytes) { return AllocAligned8(bytes); }
    static void AddWhole(uint32_t* acc, const uint8_t* row, int32_t bytes) { AddWholeV4(acc, row, bytes); }
    static void AddWeighted(float* acc, const uint8_t* row, int32_t bytes, double w) {
        AddWeightedV4(acc, row, bytes, w);
    }
};

} // namespace

#define QN_YUYV_SUPERSAMPLE(variant)                                                                         \
    int32_t ResizeYuyvSupersample_V##variant(const uint8_t* origin, uint8_t* dst, int32_t srcStep,           \
                                             int32_t dstStep, int32_t span, int32_t outPairs,                \
                                             int32_t outRows, double xs, double ys, double area,             \
                                             int32_t width, int32_t height) {                                \
        return yuyv_detail::Supersample<SupersampleV##variant>(                                              \
            origin, dst, srcStep, dstStep, span, outPairs, outRows, xs, ys, area, width, height);            \
    }
QN_YUYV_SUPERSAMPLE(2)
QN_YUYV_SUPERSAMPLE(3)
QN_YUYV_SUPERSAMPLE(4)
#undef QN_YUYV_SUPERSAMPLE

} // namespace qn::imaging
