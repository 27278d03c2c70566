// ResizeYuyvImage, variants 0 to 4: the argument checks and geometry (shared
// by all variants), then the variant's own interpolating or supersampling
// driver.
#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ResizeYuyvDrivers.h"

namespace qn::imaging {

namespace {

using InterpolatedFn = int32_t (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                   uint8_t*, int32_t, int32_t, int32_t, double, double, int32_t);
using SupersampleFn = int32_t (*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, double, double,
                                  double, int32_t, int32_t);

// Both driver pointers arrive from the wrapper of one variant, and a call uses just one of them,
// chosen by kind. Planning comes first because both drivers take their start pointer and output
// size from g instead of from the raw arguments.
int32_t Resize(InterpolatedFn interpolated, SupersampleFn supersample, const uint8_t* src, int32_t srcWidth,
               int32_t srcHeight, int32_t srcStep, int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
               uint8_t* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor,
               int32_t kind) {
    YuyvResizeGeometry g;
    // A status other than kStatusOk goes back to the caller unchanged, before any driver has run
    // or any field of g has been read. dstStep is not part of this call; it goes straight to the
    // driver.
    const int32_t status = PlanYuyvResize(src, srcWidth, srcHeight, srcStep, roiX, roiY, roiWidth, roiHeight, dst,
                                          dstWidth, dstHeight, xFactor, yFactor, kind, &g);
    if (status != kStatusOk) return status;
    if (kind == kInterpSupersample) {
        // The span is computed here because only the supersampling driver takes it; it depends on
        // the planned pair count and width, not on the requested ones.
        const int32_t span = YuyvSupersampleSpan(g.outPairs, xFactor, g.width);
        // Supersampling receives inverse factors, that is source distance per output step, plus
        // the product of the forward factors. With both factors 0.5 it gets 2.0, 2.0 and 0.25.
        return supersample(g.origin, dst, srcStep, dstStep, span, g.outPairs, g.outRows, 1.0 / xFactor, 1.0 / yFactor,
                           xFactor * yFactor, g.width, g.height);
    }
    // Unlike the supersampling call, this one also passes the full source size and the region
    // position, along with the factors as given and kind, which still has to select among the
    // interpolating modes.
    return interpolated(g.origin, srcWidth, srcHeight, srcStep, g.regionX, g.regionY, g.width, g.height, dst, dstStep,
                        g.outPairs, g.outRows, xFactor, yFactor, kind);
}

}  // namespace

// Pastes the variant number into the entry point and both driver names, so the two drivers cannot
// come from different variants. Many neighbouring parameters share the type int32_t, so the
// compiler would not notice two of them swapped.
#define QN_RESIZE_YUYV(variant)                                                                                       \
    int32_t ResizeYuyvImage_V##variant(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep,      \
                                       int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight, uint8_t* dst, \
                                       int32_t dstStep, int32_t dstWidth, int32_t dstHeight, double xFactor,          \
                                       double yFactor, int32_t kind) {                                                \
        return Resize(ResizeYuyvInterpolated_V##variant, ResizeYuyvSupersample_V##variant, src, srcWidth, srcHeight,  \
                      srcStep, roiX, roiY, roiWidth, roiHeight, dst, dstStep, dstWidth, dstHeight, xFactor, yFactor,  \
                      kind);                                                                                          \
    }
QN_RESIZE_YUYV(0)
QN_RESIZE_YUYV(1)
QN_RESIZE_YUYV(2)
QN_RESIZE_YUYV(3)
QN_RESIZE_YUYV(4)
#undef QN_RESIZE_YUYV

}  // namespace qn::imaging
