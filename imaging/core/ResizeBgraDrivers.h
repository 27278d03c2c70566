// The resize drivers behind ResizeBgraImage: the general
// interpolating driver (nearest, linear, cubic, Lanczos-3) and the
// supersampling driver, one of each per processor variant.
//
// General driver arguments (22): src, srcWidth, srcHeight, srcStep (bytes,
// signed), roiX, roiY, roiWidth, roiHeight, dst, dstStep (bytes), dstWidth,
// dstHeight (destination capacity), xFactor, yFactor, xShift, yShift,
// pixelStride (elements), channelMode (1, 3 or 4), dataType (0 U8, 1 U16,
// 2 F32), planar (0: interleaved; else src and dst are arrays of plane
// pointers, three planes for channel mode 3 and four otherwise), kind
// (1 nearest, 2 linear, 4 cubic, 16 Lanczos-3) and factorMode (1: factors are
// destination pixels per source pixel; 0: source pixels per destination pixel).
//
// Status: 0; -8 null pointer; -6 bad size, data type or channel mode; 29 region
// origin outside the source (nothing done); -23 bad factor; -22 bad kind, or a
// kind whose kernels are not built; -201 empty destination; -9 work memory not
// obtained. Every failure leaves the destination untouched and no work memory
// allocated.
#pragma once

#include <cstdint>

#include "imaging/interp/KernelTable.h"

namespace qn::imaging {

#define QN_IMAGING_DECLARE_INTERPOLATED(name)                                                                          \
    int32_t name(const void* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX, int32_t roiY,    \
                 int32_t roiWidth, int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight, \
                 double xFactor, double yFactor, double xShift, double yShift, int32_t pixelStride,                    \
                 int32_t channelMode, int32_t dataType, int32_t planar, int32_t kind, int32_t factorMode)

QN_IMAGING_DECLARE_INTERPOLATED(ResizeImageInterpolated_V0);
QN_IMAGING_DECLARE_INTERPOLATED(ResizeImageInterpolated_V1);
QN_IMAGING_DECLARE_INTERPOLATED(ResizeImageInterpolated_V2);
QN_IMAGING_DECLARE_INTERPOLATED(ResizeImageInterpolated_V3);
QN_IMAGING_DECLARE_INTERPOLATED(ResizeImageInterpolated_V4);

// What one variant's general driver uses: its kernel table, its Lanczos-3
// weight builder and (variant 3) the prefetching allocators.
struct InterpolationVariant {
    const KernelTable* kernels;
    const Lanczos3WeightBuilder* lanczosWeights;
    bool prefetchingAllocators;
};
extern const InterpolationVariant kInterpolationVariants[kVariantCount];

// The general driver over a given variant description (the _Vi functions call
// it with kInterpolationVariants[i]; tests pass tables of their own).
int32_t ResizeImageInterpolatedWith(const InterpolationVariant& variant, const void* src, int32_t srcWidth,
                                    int32_t srcHeight, int32_t srcStep, int32_t roiX, int32_t roiY, int32_t roiWidth,
                                    int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                                    double xFactor, double yFactor, double xShift, double yShift, int32_t pixelStride,
                                    int32_t channelMode, int32_t dataType, int32_t planar, int32_t kind,
                                    int32_t factorMode);

#undef QN_IMAGING_DECLARE_INTERPOLATED

// Supersampling driver (area averaging, both factors at most 1), 18 arguments:
// the first 14 of the general driver, then pixelStride, channelMode, dataType,
// planar.
#define QN_IMAGING_DECLARE_SUPERSAMPLE(name)                                                                           \
    int32_t name(const void* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX, int32_t roiY,    \
                 int32_t roiWidth, int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight, \
                 double xFactor, double yFactor, int32_t pixelStride, int32_t channelMode, int32_t dataType,           \
                 int32_t planar)

QN_IMAGING_DECLARE_SUPERSAMPLE(ResizeImageSupersample_V0);
QN_IMAGING_DECLARE_SUPERSAMPLE(ResizeImageSupersample_V1);
QN_IMAGING_DECLARE_SUPERSAMPLE(ResizeImageSupersample_V2);
QN_IMAGING_DECLARE_SUPERSAMPLE(ResizeImageSupersample_V3);
QN_IMAGING_DECLARE_SUPERSAMPLE(ResizeImageSupersample_V4);

#undef QN_IMAGING_DECLARE_SUPERSAMPLE

}  // namespace qn::imaging
