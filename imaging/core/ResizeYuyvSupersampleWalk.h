// The area-averaging (supersampling) YUYV resize, written once and
// instantiated by each processor variant with its own row accumulation,
// zero fill, allocator and summation precision.
//
// Destination row j covers source rows [j*ys, (j+1)*ys), destination pixel P
// source pixels [P*xs, (P+1)*xs), destination pair i source pairs
// [i*xs, (i+1)*xs); each source sample counts with the length of its overlap.
// The footprints are walked with carried fractions; a carried fraction at or
// below 0.0000001 is dropped, and the unit it belonged to is still left
// behind, so that no unit counts twice. Rows and pairs at or past the
// region's end contribute nothing and are not read.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/SupersampleCarry.h"
#include "imaging/core/WorkMemory.h"

namespace qn::imaging::yuyv_detail {

inline uint8_t StoreAveraged(double sum, double area) {
    const double v = sum * area + 0.5;
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// Reads of the accumulator: luma of source pixel p, chroma (U at +1, V at +3)
// of source pair m; zero past the pairs that were accumulated.
template <typename Acc>
struct AccView {
    const Acc* acc;
    int32_t pairs;
    Acc Luma(int64_t p) const { return p < 2 * int64_t{pairs} ? acc[4 * (p >> 1) + 2 * (p & 1)] : Acc{}; }
    Acc Chroma(int64_t m, int32_t which) const { return m < pairs ? acc[4 * m + which] : Acc{}; }
};

// Whole horizontal footprint of Jx pixels (pairs): plain sums.
template <typename Sum, typename Acc>
inline void FoldWhole(const AccView<Acc>& a, int32_t jx, int32_t outPairs, double area, uint8_t* d) {
    for (int32_t i = 0; i < outPairs; ++i) {
        const int64_t p = 2 * int64_t{i} * jx;
        const int64_t m = int64_t{i} * jx;
        Sum y0{}, y1{}, u{}, v{};
        for (int32_t q = 0; q < jx; ++q) {
            y0 = y0 + static_cast<Sum>(a.Luma(p + q));
            y1 = y1 + static_cast<Sum>(a.Luma(p + jx + q));
            u = u + static_cast<Sum>(a.Chroma(m + q, 1));
            v = v + static_cast<Sum>(a.Chroma(m + q, 3));
        }
        d[4 * i] = StoreAveraged(static_cast<double>(y0), area);
        d[4 * i + 1] = StoreAveraged(static_cast<double>(u), area);
        d[4 * i + 2] = StoreAveraged(static_cast<double>(y1), area);
        d[4 * i + 3] = StoreAveraged(static_cast<double>(v), area);
    }
}

// Fractional horizontal footprint. Sum is the summation type of the variant
// (double in variant 0, float in the others); weights are computed in double
// and converted to Sum.
template <typename Sum, typename Acc>
inline void FoldFractional(const AccView<Acc>& a, double xs, int32_t outPairs, double area, uint8_t* d) {
    // Luma, per destination pixel.
    double left = 0.0;
    for (int32_t P = 0; P < 2 * outPairs; ++P, left += xs) {
        const double right = static_cast<double>(P + 1) * xs;
        const int64_t first = static_cast<int64_t>(left + kCarryEpsilon);
        int64_t end = static_cast<int64_t>(right + kCarryEpsilon);
        if (std::fabs(right - static_cast<double>(end)) > kCarryEpsilon) ++end;
        Sum s{};
        for (int64_t q = first; q < end; ++q) {
            double w;
            if (q == first)
                w = P == 0 ? 1.0 : 1.0 - (left - static_cast<double>(first));
            else
                w = right - static_cast<double>(q) + kCarryEpsilon >= 1.0 ? 1.0 : right - static_cast<double>(q);
            if (w <= kCarryEpsilon) continue;  // nothing left of a pixel shared with the previous footprint
            s = s + static_cast<Sum>(w) * static_cast<Sum>(a.Luma(q));
        }
        d[4 * (P >> 1) + 2 * (P & 1)] = StoreAveraged(static_cast<double>(s), area);
    }
    // Chroma, per destination pair, walked with carried fractions.
    SpanWalk walk(xs);
    for (int32_t i = 0; i < outPairs; ++i) {
        Sum u{}, v{};
        const auto add = [&](int64_t m, double w) {
            u = u + static_cast<Sum>(w) * static_cast<Sum>(a.Chroma(m, 1));
            v = v + static_cast<Sum>(w) * static_cast<Sum>(a.Chroma(m, 3));
        };
        const auto addWhole = [&](int64_t m) {
            u = u + static_cast<Sum>(a.Chroma(m, 1));
            v = v + static_cast<Sum>(a.Chroma(m, 3));
        };
        const SpanStep s = i == 0 ? walk.First() : walk.Next();
        if (s.hasTop) add(s.topUnit, s.top);
        for (int64_t q = 0; q < s.wholeCount; ++q) addWhole(s.firstWhole + q);
        if (s.hasBottom) add(s.bottomUnit, s.bottom);
        d[4 * i + 1] = StoreAveraged(static_cast<double>(u), area);
        d[4 * i + 3] = StoreAveraged(static_cast<double>(v), area);
    }
}

// V provides:
//   using Sum = double or float;
//   static int32_t Zero(void* p, int32_t bytes);
//   static void* Allocate(int32_t bytes);
//   static void AddWhole(uint32_t* acc, const uint8_t* row, int32_t bytes);
//   static void AddWeighted(float* acc, const uint8_t* row, int32_t bytes, double w);
//   static bool FoldWholeInPlace(uint32_t* acc, int32_t jx, int32_t outPairs, double area, uint8_t* d);
//     the integer path's fold of the first outPairs * jx groups (zero past the
//     region) into destination row d; false when the variant has no such form.
template <typename V>
inline int32_t Supersample(const uint8_t* origin, uint8_t* dst, int32_t srcStep, int32_t dstStep, int32_t span,
                           int32_t outPairs, int32_t outRows, double xs, double ys, double area, int32_t width,
                           int32_t height) {
    const int64_t accBytes = int64_t{span} * 16;
    if (accBytes > INT32_MAX) return kStatusNoMemory;
    void* block = V::Allocate(static_cast<int32_t>(accBytes));
    if (block == nullptr) return kStatusNoMemory;

    // Only the region's pairs are read; the rest of the accumulator stays zero.
    const int32_t readPairs = span < width / 2 ? span : width / 2;
    const int32_t readBytes = 4 * readPairs;
    const int32_t jx = static_cast<int32_t>(xs);
    const double fx = xs - jx;
    const int32_t jy = static_cast<int32_t>(ys);
    const double fy = ys - jy;
    const bool whole = fx == 0.0 && fy == 0.0;
    // The in-place integer fold reads groups below outPairs * jx without
    // bounds (all within the zeroed span) and sums in 31 bits.
    const bool fastWholeFold = whole && int64_t{outPairs} * jx <= span && int64_t{255} * jx * jy < INT32_MAX;

    auto* accInt = static_cast<uint32_t*>(block);
    auto* accFloat = static_cast<float*>(block);
    const auto row = [&](int32_t r) { return origin + static_cast<intptr_t>(r) * srcStep; };
    const auto add = [&](int32_t r, double w) {
        if (r >= height) return;  // below the region
        if (whole)
            V::AddWhole(accInt, row(r), readBytes);
        else
            V::AddWeighted(accFloat, row(r), readBytes, w);
    };

    int32_t cur = 0;
    SpanWalk rows(ys);
    for (int32_t j = 0; j < outRows; ++j) {
        V::Zero(block, static_cast<int32_t>(accBytes));
        if (fy == 0.0) {
            for (int32_t q = 0; q < jy; ++q) add(cur++, 1.0);
        } else {
            // Units past the region (index height or more) add nothing.
            const auto addUnit = [&](int64_t r, double w) {
                add(static_cast<int32_t>(std::min<int64_t>(r, height)), w);
            };
            const SpanStep s = j == 0 ? rows.First() : rows.Next();
            if (s.hasTop) addUnit(s.topUnit, s.top);
            for (int64_t q = 0; q < s.wholeCount && s.firstWhole + q < height; ++q) addUnit(s.firstWhole + q, 1.0);
            if (s.hasBottom) addUnit(s.bottomUnit, s.bottom);
        }

        uint8_t* d = dst + static_cast<intptr_t>(j) * dstStep;
        if (whole) {
            if (!fastWholeFold || !V::FoldWholeInPlace(accInt, jx, outPairs, area, d))
                FoldWhole<uint64_t>(AccView<uint32_t>{accInt, readPairs}, jx, outPairs, area, d);
        } else if (fx == 0.0) {
            FoldWhole<typename V::Sum>(AccView<float>{accFloat, readPairs}, jx, outPairs, area, d);
        } else {
            FoldFractional<typename V::Sum>(AccView<float>{accFloat, readPairs}, xs, outPairs, area, d);
        }
    }
    FreeAligned(block);
    return kStatusOk;
}

}  // namespace qn::imaging::yuyv_detail
