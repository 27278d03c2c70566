// Supersampling YUYV resize, variants 2 to 4: rows are added into the
// accumulator 16 source bytes at a time (SSE2 unpacking in variants 2 and 3,
// SSSE3 byte shuffles in variant 4), in single precision as in variant 1;
// variant 3 takes its accumulator from the prefetching allocator. Variant 4
// computes an exact halving from the two source rows directly.
#include <emmintrin.h>
#include <tmmintrin.h>

#include <cmath>
#include <cstring>

#include "imaging/core/ResizeYuyvDrivers.h"
#include "imaging/core/ResizeYuyvSupersampleWalk.h"
#include "imaging/core/TargetLevel.h"

namespace qn::imaging {

namespace {

// The scalar tail: the same single-precision steps as the vector lanes.
inline void AddWholeTail(uint32_t* acc, const uint8_t* row, int32_t from, int32_t bytes) {
    for (int32_t i = from; i < bytes; ++i) acc[i] += row[i];
}

inline void AddWeightedTail(float* acc, const uint8_t* row, int32_t from, int32_t bytes, float w) {
    for (int32_t i = from; i < bytes; ++i) acc[i] = acc[i] + w * static_cast<float>(row[i]);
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
    return {_mm_shuffle_epi8(x, m0), _mm_shuffle_epi8(x, m1), _mm_shuffle_epi8(x, m2), _mm_shuffle_epi8(x, m3)};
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

// Stores (sum * area + 0.5) truncated for the four sums (Y0, U, Y1, V) of
// each destination pair that sumsOf(i) gives, in double precision as the
// scalar form; saturating packs keep the bytes within 0..255.
template <typename SumsOf>
inline void StoreAveragedRow(SumsOf sumsOf, int32_t pairs, double area, uint8_t* d) {
    const auto storeTail = [&](int32_t i, __m128i v) {
        const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), v));
        std::memcpy(d + 4 * i, &word, 4);
    };
    // An area of exactly 2^-k (factors of 0.5, 0.25, ...): sum * area + 0.5 is
    // exact in double, so its truncation is (sum + 2^(k-1)) >> k.
    int exponent = 0;
    const double mantissa = std::frexp(area, &exponent);
    const int32_t shift = 1 - exponent;
    if (mantissa == 0.5 && shift >= 1 && shift <= 30) {
        const __m128i round = _mm_set1_epi32(1 << (shift - 1));
        const __m128i count = _mm_cvtsi32_si128(shift);
        const auto scaled = [&](int32_t i) { return _mm_srl_epi32(_mm_add_epi32(sumsOf(i), round), count); };
        int32_t i = 0;
        for (; i + 4 <= pairs; i += 4) {
            const __m128i lo = _mm_packs_epi32(scaled(i), scaled(i + 1));
            const __m128i hi = _mm_packs_epi32(scaled(i + 2), scaled(i + 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(lo, hi));
        }
        for (; i < pairs; ++i) storeTail(i, scaled(i));
        return;
    }
    const __m128d scale = _mm_set1_pd(area);
    const __m128d half = _mm_set1_pd(0.5);
    const auto convert = [&](int32_t i) {
        const __m128i v = sumsOf(i);
        const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(v), scale), half));
        const __m128i hi = _mm_cvttpd_epi32(
            _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))), scale), half));
        return _mm_unpacklo_epi64(lo, hi);
    };
    int32_t i = 0;
    for (; i + 4 <= pairs; i += 4) {
        const __m128i lo = _mm_packs_epi32(convert(i), convert(i + 1));
        const __m128i hi = _mm_packs_epi32(convert(i + 2), convert(i + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(lo, hi));
    }
    for (; i < pairs; ++i) storeTail(i, convert(i));
}

// The integer path's fold: destination pair i sums the luma of source pixels
// 2i*jx .. and the chroma of source pairs i*jx .. i*jx + jx - 1 (groups past
// the region hold zeros). Footprints of one or two pairs are summed in
// registers, wider ones in place (group i is written after every group it
// reads and before any later pair reads).
bool FoldWholeInPlaceSse2(uint32_t* acc, int32_t jx, int32_t outPairs, double area, uint8_t* d) {
    const auto group = [acc](int64_t g) { return _mm_load_si128(reinterpret_cast<const __m128i*>(acc + 4 * g)); };
    if (jx == 2) {
        const __m128i lumaLanes = _mm_setr_epi32(-1, 0, -1, 0);
        StoreAveragedRow(
            [&](int32_t i) {
                const __m128i a = group(2 * int64_t{i});
                const __m128i b = group(2 * int64_t{i} + 1);
                // Lanes 0 and 2: Y0 = a.Y0 + a.Y1, Y1 = b.Y0 + b.Y1; lanes 1 and 3: U, V of both.
                const __m128i luma = _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
                const __m128i chroma = _mm_add_epi32(a, b);
                return _mm_or_si128(_mm_and_si128(lumaLanes, luma), _mm_andnot_si128(lumaLanes, chroma));
            },
            outPairs, area, d);
        return true;
    }
    if (jx > 2) {
        for (int32_t i = 0; i < outPairs; ++i) {
            const int64_t first = int64_t{i} * jx;  // first source pair; its pixels start at 2 * first
            uint32_t y0 = 0, y1 = 0, u = 0, v = 0;
            for (int64_t q = 0; q < jx; ++q) {
                const int64_t p0 = 2 * first + q, p1 = 2 * first + jx + q;
                y0 += acc[4 * (p0 >> 1) + 2 * (p0 & 1)];
                y1 += acc[4 * (p1 >> 1) + 2 * (p1 & 1)];
                u += acc[4 * (first + q) + 1];
                v += acc[4 * (first + q) + 3];
            }
            uint32_t* g = acc + 4 * int64_t{i};
            g[0] = y0;
            g[1] = u;
            g[2] = y1;
            g[3] = v;
        }
    }
    StoreAveragedRow([&](int32_t i) { return group(i); }, outPairs, area, d);
    return true;
}

struct SupersampleSse2 {
    static bool FoldWholeInPlace(uint32_t* acc, int32_t jx, int32_t outPairs, double area, uint8_t* d) {
        return FoldWholeInPlaceSse2(acc, jx, outPairs, area, d);
    }
    using Sum = float;
    static void AddWhole(uint32_t* acc, const uint8_t* row, int32_t bytes) {
        int32_t i = 0;
        for (; i + 16 <= bytes; i += 16) AddIntLanes(acc + i, WidenSse2(row + i));
        AddWholeTail(acc, row, i, bytes);
    }
    static void AddWeighted(float* acc, const uint8_t* row, int32_t bytes, double w) {
        const float wf = static_cast<float>(w);
        const __m128 weight = _mm_set1_ps(wf);
        int32_t i = 0;
        for (; i + 16 <= bytes; i += 16) AddFloatLanes(acc + i, WidenSse2(row + i), weight);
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
    for (; i + 16 <= bytes; i += 16) AddIntLanes(acc + i, WidenSsse3(row + i));
    AddWholeTail(acc, row, i, bytes);
}

QN_TARGET_V4 void AddWeightedV4(float* acc, const uint8_t* row, int32_t bytes, double w) {
    const float wf = static_cast<float>(w);
    const __m128 weight = _mm_set1_ps(wf);
    int32_t i = 0;
    for (; i + 16 <= bytes; i += 16) AddFloatLanes(acc + i, WidenSsse3(row + i), weight);
    AddWeightedTail(acc, row, i, bytes, wf);
}

struct SupersampleV4 {
    using Sum = float;
    static bool FoldWholeInPlace(uint32_t* acc, int32_t jx, int32_t outPairs, double area, uint8_t* d) {
        return FoldWholeInPlaceSse2(acc, jx, outPairs, area, d);
    }
    static int32_t Zero(void* p, int32_t bytes) { return ZeroBytes_V4(p, bytes); }
    static void* Allocate(int32_t bytes) { return AllocAligned8(bytes); }
    static void AddWhole(uint32_t* acc, const uint8_t* row, int32_t bytes) { AddWholeV4(acc, row, bytes); }
    static void AddWeighted(float* acc, const uint8_t* row, int32_t bytes, double w) {
        AddWeightedV4(acc, row, bytes, w);
    }
};

// Sixteen bytes (four pairs) of two rows -> the sums of two destination
// pairs: the byte pairs (Y0 Y1) (U0 U1) (Y2 Y3) (V0 V1), then those of pairs 2
// and 3, added over both rows.
QN_TARGET_V4 QN_ALWAYS_INLINE __m128i HalvingSums(const uint8_t* a, const uint8_t* b) {
    const __m128i order = _mm_setr_epi8(0, 2, 1, 5, 4, 6, 3, 7, 8, 10, 9, 13, 12, 14, 11, 15);
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(x, order), ones),
                         _mm_maddubs_epi16(_mm_shuffle_epi8(y, order), ones));
}

// Halving in both directions with whole footprints (xs = ys = 2, area 1/4)
// and every footprint inside the region: each destination byte is the sum of
// its 2x2 source samples (luma of pixels 2P, 2P+1, chroma of pairs 2i, 2i+1,
// over rows 2j, 2j+1) plus 2, shifted right by 2 -- what the accumulating
// walk and its fold give, computed from the two rows directly.
QN_TARGET_V4 bool HalveDirectV4(const uint8_t* origin, uint8_t* dst, int32_t srcStep, int32_t dstStep, int32_t outPairs,
                                int32_t outRows, double xs, double ys, double area, int32_t width, int32_t height) {
    if (xs != 2.0 || ys != 2.0 || area != 0.25 || int64_t{4} * outPairs > width || int64_t{2} * outRows > height)
        return false;
    const __m128i quarter = _mm_set1_epi16(8192);  // (x * 8192 + 16384) >> 15 == (x + 2) >> 2
    for (int32_t j = 0; j < outRows; ++j) {
        const uint8_t* a = origin + static_cast<intptr_t>(2 * j) * srcStep;
        const uint8_t* b = a + srcStep;
        uint8_t* d = dst + static_cast<intptr_t>(j) * dstStep;
        int32_t i = 0;
        for (; i + 4 <= outPairs; i += 4) {
            const __m128i lo = _mm_mulhrs_epi16(HalvingSums(a + 8 * i, b + 8 * i), quarter);
            const __m128i hi = _mm_mulhrs_epi16(HalvingSums(a + 8 * i + 16, b + 8 * i + 16), quarter);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(lo, hi));
        }
        for (; i < outPairs; ++i) {
            const uint8_t* p = a + 8 * i;
            const uint8_t* q = b + 8 * i;
            d[4 * i] = static_cast<uint8_t>((p[0] + p[2] + q[0] + q[2] + 2) >> 2);
            d[4 * i + 1] = static_cast<uint8_t>((p[1] + p[5] + q[1] + q[5] + 2) >> 2);
            d[4 * i + 2] = static_cast<uint8_t>((p[4] + p[6] + q[4] + q[6] + 2) >> 2);
            d[4 * i + 3] = static_cast<uint8_t>((p[3] + p[7] + q[3] + q[7] + 2) >> 2);
        }
    }
    return true;
}

}  // namespace

int32_t ResizeYuyvSupersample_V4(const uint8_t* origin, uint8_t* dst, int32_t srcStep, int32_t dstStep, int32_t span,
                                 int32_t outPairs, int32_t outRows, double xs, double ys, double area, int32_t width,
                                 int32_t height) {
    if (HalveDirectV4(origin, dst, srcStep, dstStep, outPairs, outRows, xs, ys, area, width, height)) return kStatusOk;
    return yuyv_detail::Supersample<SupersampleV4>(origin, dst, srcStep, dstStep, span, outPairs, outRows, xs, ys, area,
                                                   width, height);
}

#define QN_YUYV_SUPERSAMPLE(variant)                                                                                   \
    int32_t ResizeYuyvSupersample_V##variant(const uint8_t* origin, uint8_t* dst, int32_t srcStep, int32_t dstStep,    \
                                             int32_t span, int32_t outPairs, int32_t outRows, double xs, double ys,    \
                                             double area, int32_t width, int32_t height) {                             \
        return yuyv_detail::Supersample<SupersampleV##variant>(origin, dst, srcStep, dstStep, span, outPairs, outRows, \
                                                               xs, ys, area, width, height);                           \
    }
QN_YUYV_SUPERSAMPLE(2)
QN_YUYV_SUPERSAMPLE(3)
#undef QN_YUYV_SUPERSAMPLE

}  // namespace qn::imaging
