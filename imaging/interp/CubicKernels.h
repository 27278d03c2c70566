// Cubic kernels (kernel-table groups 5 and 6): a four-row ring of horizontally
// filtered source rows over each variant's cubic row passes.
//
//   group 5 (Cn): channel mode 3 uses the three-channel horizontal pass with
//                 the pixel stride, any other mode the four-channel pass; the
//                 vertical pass covers whole rows (width * channelMode elements)
//                 when pixelStride equals channelMode, else writes three of
//                 every four elements (the fourth keeps its value)
//   group 6 (C1): one-channel passes over width elements
//
// Arguments: see CubicKernelFn in KernelTable.h.
#pragma once

#include <cstdint>

namespace qn::imaging {

#define QN_CUBIC_KERNEL(name)                                                                                         \
    void name(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,      \
              const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights, const float* colWeights, \
              float* rowBuffer0, float* rowBuffer1, float* rowBuffer2, float* rowBuffer3, int32_t pixelStride,        \
              int32_t channelMode)

#define QN_CUBIC_KERNEL_VARIANT(v)          \
    QN_CUBIC_KERNEL(ResizeCubicCnU8_V##v);  \
    QN_CUBIC_KERNEL(ResizeCubicCnU16_V##v); \
    QN_CUBIC_KERNEL(ResizeCubicCnF32_V##v); \
    QN_CUBIC_KERNEL(ResizeCubicC1U8_V##v);  \
    QN_CUBIC_KERNEL(ResizeCubicC1U16_V##v); \
    QN_CUBIC_KERNEL(ResizeCubicC1F32_V##v)

QN_CUBIC_KERNEL_VARIANT(0);
QN_CUBIC_KERNEL_VARIANT(1);
QN_CUBIC_KERNEL_VARIANT(2);
QN_CUBIC_KERNEL_VARIANT(3);
QN_CUBIC_KERNEL_VARIANT(4);

#undef QN_CUBIC_KERNEL_VARIANT

}  // namespace qn::imaging
