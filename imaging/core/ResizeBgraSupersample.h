// The supersampling driver over a given set of kernels (the
// ResizeImageSupersample_Vi functions use kSupersampleKernels[i]; tests pass
// sets of their own). Arguments and results as ResizeImageSupersample_Vi
// (ResizeBgraDrivers.h); the kernels receive the region's rows as srcRows.
#pragma once

#include <cstdint>

#include "imaging/supersample/SupersampleKernels.h"

namespace qn::imaging {

int32_t ResizeImageSupersampleWith(const SupersampleKernelSet& kernels, const void* src, int32_t srcWidth,
                                   int32_t srcHeight, int32_t srcStep, int32_t roiX, int32_t roiY, int32_t roiWidth,
                                   int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                                   double xFactor, double yFactor, int32_t pixelStride, int32_t channelMode,
                                   int32_t dataType, int32_t planar);

}  // namespace qn::imaging
