// Area-averaging (supersampling) resize kernels: nine per processor variant,
// by element type (U8, U16, F32) and layout (C1: one element a pixel, also
// each plane of planar data; C3: channels 0..2 of pixels pixelStride (3 or 4)
// elements apart, the fourth element neither used nor written; C4: four
// channels).
//
// Arguments: src (first element of the region), dst (first destination
// element), srcStep and dstStep (bytes, signed), srcColumns (source pixels of
// each row that may be read, counted from src, at least 1), srcRows (source
// rows that may be read, from src), dstWidth, dstHeight (destination size),
// xRatio, yRatio (source columns / rows per destination pixel, at least 1),
// areaScale (turns the weighted sum of one destination pixel into its mean),
// pixelStride (C3 only) and fractionCase:
//
//   0 kWholeXWholeY  both ratios integral: integer block sums (F32: float)
//   1 kWholeXPartY   rows weighted by the covered part
//   2 kPartXWholeY   columns weighted by the covered part
//   3 kPartXPartY    both weighted
//
// Destination pixel (i, j) covers [j*xRatio, (j+1)*xRatio) x [i*yRatio,
// (i+1)*yRatio) of the source, walked as SupersampleCarry.h describes;
// columns at or past srcColumns and rows at or past srcRows contribute
// nothing and are never read. Each processed channel becomes areaScale x the
// weighted sum; integer results are rounded by adding 0.5, truncated and
// saturated to the element range; float results are stored as computed.
//
// Result: 0; -6 for a fractionCase outside 0..3 (nothing allocated or
// written); -9 when the accumulator row cannot be obtained (nothing written).
// A dstHeight below 1 writes nothing and returns 0.
//
// Arithmetic by variant (U8/U16 in the float cases, and F32 everywhere):
//   variant 0: weighted rows and the horizontal sums in double precision,
//     rounded to single once per stored entry;
//   variants 1 to 4: single-precision sums; every weighted product is formed
//     in double and rounded to single before it is added; one-channel runs
//     of 11 or more whole entries are summed in eight lanes, reduced as
//     (L0+L2)+(L1+L3) in variants 1 to 3 and (L0+L1)+(L2+L3) in variant 4;
//     F32 rows and conversions of 11 or more elements (C1, C4) run in blocks
//     of eight with the weight (or areaScale) rounded to single.
#pragma once

#include <cstdint>

#include "imaging/core/ImagePrimitives.h"

namespace qn::imaging {

enum SupersampleFractionCase : int32_t {
    kWholeXWholeY = 0,
    kWholeXPartY = 1,
    kPartXWholeY = 2,
    kPartXPartY = 3,
};

#define QN_SUPERSAMPLE_KERNEL_ARGS                                                                     \
    const void *src, void *dst, int32_t srcStep, int32_t dstStep, int32_t srcColumns, int32_t srcRows, \
        int32_t dstWidth, int32_t dstHeight, double xRatio, double yRatio, double areaScale

using SupersampleKernelFn = int32_t (*)(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase);
using SupersampleKernelC3Fn = int32_t (*)(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t pixelStride, int32_t fractionCase);

#define QN_SUPERSAMPLE_DECLARE_VARIANT(v)                                                                 \
    int32_t SupersampleC1U8_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase);                       \
    int32_t SupersampleC1U16_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase);                      \
    int32_t SupersampleC1F32_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase);                      \
    int32_t SupersampleC3U8_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t pixelStride, int32_t fractionCase);  \
    int32_t SupersampleC3U16_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t pixelStride, int32_t fractionCase); \
    int32_t SupersampleC3F32_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t pixelStride, int32_t fractionCase); \
    int32_t SupersampleC4U8_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase);                       \
    int32_t SupersampleC4U16_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase);                      \
    int32_t SupersampleC4F32_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase)

QN_SUPERSAMPLE_DECLARE_VARIANT(0);
QN_SUPERSAMPLE_DECLARE_VARIANT(1);
QN_SUPERSAMPLE_DECLARE_VARIANT(2);
QN_SUPERSAMPLE_DECLARE_VARIANT(3);
QN_SUPERSAMPLE_DECLARE_VARIANT(4);

#undef QN_SUPERSAMPLE_DECLARE_VARIANT

// One variant's nine kernels, indexed by element type (0 U8, 1 U16, 2 F32).
struct SupersampleKernelSet {
    SupersampleKernelFn c1[3];
    SupersampleKernelC3Fn c3[3];
    SupersampleKernelFn c4[3];
};
extern const SupersampleKernelSet kSupersampleKernels[kVariantCount];

}  // namespace qn::imaging
