// Supersampling YUYV resize, variants 0 and 1. Variant 0 accumulates with
// double-precision products and sums (stored as floats), variant 1 in single
// precision, as the SIMD variants do.
#include "imaging/core/ResizeYuyvDrivers.h"
#include "imaging/core/ResizeYuyvSupersampleWalk.h"

namespace qn::imaging {

namespace {

// Row policy for the Supersample walk: one accumulator block holds uint32_t sums when both factors
// are whole, floats otherwise, so AddWhole and AddWeighted never mix within a call.
struct SupersampleV0 {
    using Sum = double;
    // Returning false sends the walk to FoldWhole with 64-bit sums, which bounds-checks its reads.
    static bool FoldWholeInPlace(uint32_t*, int32_t, int32_t, double, uint8_t*) { return false; }
    static int32_t Zero(void* p, int32_t bytes) { return ZeroBytes_V0(p, bytes); }
    static void* Allocate(int32_t bytes) { return AllocAligned8(bytes); }
    // Each source byte has its own 32-bit lane, so a pair (Y0 U Y1 V) fills 16 accumulator bytes.
    static void AddWhole(uint32_t* acc, const uint8_t* row, int32_t bytes) {
        for (int32_t i = 0; i < bytes; ++i) acc[i] += row[i];
    }
    static void AddWeighted(float* acc, const uint8_t* row, int32_t bytes, double w) {
        // Only the stored value is rounded to float; weight 0.5 on a sample of 101 adds 50.5.
        for (int32_t i = 0; i < bytes; ++i)
            acc[i] = static_cast<float>(static_cast<double>(acc[i]) + w * static_cast<double>(row[i]));
    }
};

struct SupersampleV1 {
    using Sum = float;
    static bool FoldWholeInPlace(uint32_t*, int32_t, int32_t, double, uint8_t*) { return false; }
    static int32_t Zero(void* p, int32_t bytes) { return ZeroBytes_V1(p, bytes); }
    static void* Allocate(int32_t bytes) { return AllocAligned8(bytes); }
    static void AddWhole(uint32_t* acc, const uint8_t* row, int32_t bytes) {
        for (int32_t i = 0; i < bytes; ++i) acc[i] += row[i];
    }
    static void AddWeighted(float* acc, const uint8_t* row, int32_t bytes, double w) {
        // Narrowed once, before any product, to match the SIMD variants' rounding.
        const float wf = static_cast<float>(w);
        for (int32_t i = 0; i < bytes; ++i) acc[i] = acc[i] + wf * static_cast<float>(row[i]);
    }
};

}  // namespace

// Whole factors bypass Sum and AddWeighted, so this differs from variant 1 in arithmetic only for
// fractional factors.
int32_t ResizeYuyvSupersample_V0(const uint8_t* origin, uint8_t* dst, int32_t srcStep, int32_t dstStep, int32_t span,
                                 int32_t outPairs, int32_t outRows, double xs, double ys, double area, int32_t width,
                                 int32_t height) {
    return yuyv_detail::Supersample<SupersampleV0>(origin, dst, srcStep, dstStep, span, outPairs, outRows, xs, ys, area,
                                                   width, height);
}

// Returns kStatusNoMemory with dst untouched if allocation fails or span * 16 exceeds INT32_MAX,
// as from a span of 134217728.
int32_t ResizeYuyvSupersample_V1(const uint8_t* origin, uint8_t* dst, int32_t srcStep, int32_t dstStep, int32_t span,
                                 int32_t outPairs, int32_t outRows, double xs, double ys, double area, int32_t width,
                                 int32_t height) {
    return yuyv_detail::Supersample<SupersampleV1>(origin, dst, srcStep, dstStep, span, outPairs, outRows, xs, ys, area,
                                                   width, height);
}

}  // namespace qn::imaging
