// The supersampling (area-averaging) resize driver, one per processor
// variant: checks, region clipping, destination size, footprint (xRatio by
// yRatio source pixels), area scale and fraction case, then one kernel of the
// variant chosen by element type and layout (one call per plane for planar
// data). The kernels allocate their own accumulator rows.
#include <cmath>
#include <cstdint>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ResizeBgraDrivers.h"
#include "imaging/core/ResizeBgraSupersample.h"
#include "imaging/core/SupersampleCarry.h"
#include "imaging/interp/KernelTable.h"
#include "imaging/supersample/SupersampleKernels.h"

namespace qn::imaging {

namespace {

// Destination extent along one axis: trunc(extent + 1e-7), limited to the
// capacity; an extent that rounds to at least one half gives one pixel
// (`forced`), a smaller one nothing (false).
bool DestinationExtent(int32_t region, double factor, int32_t capacity, int32_t* out, bool* forced) {
    const double e = static_cast<double>(region) * factor + kCarryEpsilon;
    *forced = false;
    if (e >= static_cast<double>(capacity)) {
        *out = capacity;
        return true;
    }
    const auto n = static_cast<int32_t>(e);
    if (n >= 1) {
        *out = n;
        return true;
    }
    if (e < 0.5) return false;
    *out = 1;
    *forced = true;
    return true;
}

}  // namespace

int32_t ResizeImageSupersampleWith(const SupersampleKernelSet& kernels, const void* src, int32_t srcWidth,
                                   int32_t srcHeight, int32_t srcStep, int32_t roiX, int32_t roiY, int32_t roiWidth,
                                   int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                                   double xFactor, double yFactor, int32_t pixelStride, int32_t channelMode,
                                   int32_t dataType, int32_t planar) {
    // 1. Checks, each returning at once, before anything is written.
    if (src == nullptr || dst == nullptr) return kStatusNullPointer;
    const bool isPlanar = planar != 0;
    const int32_t planeCount = channelMode == 3 ? 3 : 4;
    if (isPlanar) {
        const void* const* srcPlanes = static_cast<const void* const*>(src);
        void* const* dstPlanes = static_cast<void* const*>(dst);
        for (int32_t p = 0; p < planeCount; ++p)
            if (srcPlanes[p] == nullptr || dstPlanes[p] == nullptr) return kStatusNullPointer;
    }
    if (srcWidth <= 0 || srcHeight <= 0 || roiX < 0 || roiY < 0 || roiWidth <= 0 || roiHeight <= 0)
        return kStatusBadSize;
    if (roiX >= srcWidth || roiY >= srcHeight) return kStatusRegionOutside;
    if (dstWidth < 1 || dstHeight < 1) return kStatusBadSize;
    if (!(xFactor > 0.0) || !(yFactor > 0.0)) return kStatusBadFactor;
    if (dataType < kElementU8 || dataType > kElementF32) return kStatusBadSize;
    const bool threeChannels = !isPlanar && channelMode != 1 && channelMode != 4;
    if (threeChannels && pixelStride != 3 && pixelStride != 4) return kStatusBadSize;

    // 2. Clip the region to the source.
    if (roiWidth > srcWidth - roiX) roiWidth = srcWidth - roiX;
    if (roiHeight > srcHeight - roiY) roiHeight = srcHeight - roiY;

    // 3. Destination size.
    int32_t W = 0, H = 0;
    bool forcedX = false, forcedY = false;
    if (!DestinationExtent(roiWidth, xFactor, dstWidth, &W, &forcedX)) return kStatusEmptyDestination;
    if (!DestinationExtent(roiHeight, yFactor, dstHeight, &H, &forcedY)) return kStatusEmptyDestination;

    // 4. Footprint and area scale. A one-pixel destination forced on a
    // region narrower (lower) than its footprint averages the region itself.
    const double xRatio = 1.0 / xFactor;
    const double yRatio = 1.0 / yFactor;
    const double areaScale = (forcedX ? 1.0 / roiWidth : xFactor) * (forcedY ? 1.0 / roiHeight : yFactor);

    // 5. Source columns the kernel may read.
    const double reach = std::trunc(static_cast<double>(W + 1) * xRatio) + 1.0;
    const int32_t srcColumns = reach < static_cast<double>(roiWidth) ? static_cast<int32_t>(reach) : roiWidth;

    // 6. Fraction case (exact comparisons).
    const int32_t fractionCase =
        (xRatio - std::trunc(xRatio) != 0.0 ? 2 : 0) + (yRatio - std::trunc(yRatio) != 0.0 ? 1 : 0);

    // 7., 8. Origin and kernel.
    const int64_t elementSize = dataType == kElementU16 ? 2 : (dataType == kElementF32 ? 4 : 1);
    if (isPlanar) {
        const void* const* srcPlanes = static_cast<const void* const*>(src);
        void* const* dstPlanes = static_cast<void* const*>(dst);
        const int64_t planeOffset = int64_t{roiY} * srcStep + int64_t{roiX} * elementSize;
        const SupersampleKernelFn kernel = kernels.c1[dataType];
        for (int32_t p = 0; p < planeCount; ++p) {
            const int32_t status =
                kernel(static_cast<const uint8_t*>(srcPlanes[p]) + planeOffset, dstPlanes[p], srcStep, dstStep,
                       srcColumns, roiHeight, W, H, xRatio, yRatio, areaScale, fractionCase);
            if (status != kStatusOk) return status;
        }
        return kStatusOk;
    }
    const uint8_t* origin =
        static_cast<const uint8_t*>(src) + int64_t{roiY} * srcStep + int64_t{roiX} * pixelStride * elementSize;
    if (channelMode == 1)
        return kernels.c1[dataType](origin, dst, srcStep, dstStep, srcColumns, roiHeight, W, H, xRatio, yRatio,
                                    areaScale, fractionCase);
    if (channelMode == 4)
        return kernels.c4[dataType](origin, dst, srcStep, dstStep, srcColumns, roiHeight, W, H, xRatio, yRatio,
                                    areaScale, fractionCase);
    return kernels.c3[dataType](origin, dst, srcStep, dstStep, srcColumns, roiHeight, W, H, xRatio, yRatio, areaScale,
                                pixelStride, fractionCase);
}

#define QN_SUPERSAMPLE_DRIVER(v)                                                                                      \
    int32_t ResizeImageSupersample_V##v(                                                                              \
        const void* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX, int32_t roiY,            \
        int32_t roiWidth, int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,         \
        double xFactor, double yFactor, int32_t pixelStride, int32_t channelMode, int32_t dataType, int32_t planar) { \
        return ResizeImageSupersampleWith(kSupersampleKernels[v], src, srcWidth, srcHeight, srcStep, roiX, roiY,      \
                                          roiWidth, roiHeight, dst, dstStep, dstWidth, dstHeight, xFactor, yFactor,   \
                                          pixelStride, channelMode, dataType, planar);                                \
    }

QN_SUPERSAMPLE_DRIVER(0)
QN_SUPERSAMPLE_DRIVER(1)
QN_SUPERSAMPLE_DRIVER(2)
QN_SUPERSAMPLE_DRIVER(3)
QN_SUPERSAMPLE_DRIVER(4)

#undef QN_SUPERSAMPLE_DRIVER

}  // namespace qn::imaging
