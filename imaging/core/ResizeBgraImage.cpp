// ResizeBgraImage, one function per processor variant: supersampling (kind 8) with both
// factors at most 1 goes to the supersampling driver, every other call to the
// general interpolating driver; always 8-bit elements, interleaved, three
// processed channels (B, G, R) in 4-element pixels, so the fourth element
// (alpha) of every destination pixel keeps its value.
#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ResizeBgraDrivers.h"

namespace qn::imaging {

namespace {

constexpr int32_t kBgraPixelStride = 4;
constexpr int32_t kBgraChannelMode = 3;

}  // namespace

#define QN_RESIZE_BGRA_VARIANT(v)                                                                                      \
    int32_t ResizeBgraImage_V##v(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep,             \
                                 int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight, uint8_t* dst,        \
                                 int32_t dstStep, int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, \
                                 int32_t kind) {                                                                       \
        if (kind == kInterpSupersample && xFactor <= 1.0 && yFactor <= 1.0) {                                          \
            return ResizeImageSupersample_V##v(src, srcWidth, srcHeight, srcStep, roiX, roiY, roiWidth, roiHeight,     \
                                               dst, dstStep, dstWidth, dstHeight, xFactor, yFactor, kBgraPixelStride,  \
                                               kBgraChannelMode, kElementU8, 0);                                       \
        }                                                                                                              \
        return ResizeImageInterpolated_V##v(src, srcWidth, srcHeight, srcStep, roiX, roiY, roiWidth, roiHeight, dst,   \
                                            dstStep, dstWidth, dstHeight, xFactor, yFactor, 0.0, 0.0,                  \
                                            kBgraPixelStride, kBgraChannelMode, kElementU8, 0, kind, 1);               \
    }

QN_RESIZE_BGRA_VARIANT(0)
QN_RESIZE_BGRA_VARIANT(1)
QN_RESIZE_BGRA_VARIANT(2)
QN_RESIZE_BGRA_VARIANT(3)
QN_RESIZE_BGRA_VARIANT(4)

#undef QN_RESIZE_BGRA_VARIANT

}  // namespace qn::imaging
