// Linear kernels (kernel-table groups 3 and 4): the row walk of
// LinearKernelWalk.h over each variant's bilinear row passes.
//
//   group 3 (Cn): channel mode 3 uses the three-channel horizontal pass with
//                 the pixel stride, any other mode the four-channel pass; the
//                 vertical pass covers whole rows (width * channelMode elements)
//                 when pixelStride equals channelMode, else writes three of
//                 every four elements (ResizeBgraImage's BGRA: alpha keeps its value)
//   group 4 (C1): one-channel passes over width elements
//
// Arguments: src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
// colOffsets, rowWeights, colWeights, rowBuffer0, rowBuffer1, pixelStride,
// channelMode (see KernelTable.h).
#pragma once

#include <cstdint>

namespace qn::imaging {

#define QN_LINEAR_KERNEL(name)                                                                                      \
    void name(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,    \
              const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights, const void* colWeights, \
              void* rowBuffer0, void* rowBuffer1, int32_t pixelStride, int32_t channelMode)

QN_LINEAR_KERNEL(ResizeLinearCnU8_V0);
QN_LINEAR_KERNEL(ResizeLinearCnU8_V1);
QN_LINEAR_KERNEL(ResizeLinearCnU8_V2);
QN_LINEAR_KERNEL(ResizeLinearCnU8_V3);
QN_LINEAR_KERNEL(ResizeLinearCnU8_V4);
QN_LINEAR_KERNEL(ResizeLinearCnU16_V0);
QN_LINEAR_KERNEL(ResizeLinearCnU16_V1);
QN_LINEAR_KERNEL(ResizeLinearCnU16_V2);
QN_LINEAR_KERNEL(ResizeLinearCnU16_V3);
QN_LINEAR_KERNEL(ResizeLinearCnU16_V4);
QN_LINEAR_KERNEL(ResizeLinearCnF32_V0);
QN_LINEAR_KERNEL(ResizeLinearCnF32_V1);
QN_LINEAR_KERNEL(ResizeLinearCnF32_V2);
QN_LINEAR_KERNEL(ResizeLinearCnF32_V3);
QN_LINEAR_KERNEL(ResizeLinearCnF32_V4);
QN_LINEAR_KERNEL(ResizeLinearC1U8_V0);
QN_LINEAR_KERNEL(ResizeLinearC1U8_V1);
QN_LINEAR_KERNEL(ResizeLinearC1U8_V2);
QN_LINEAR_KERNEL(ResizeLinearC1U8_V3);
QN_LINEAR_KERNEL(ResizeLinearC1U8_V4);
QN_LINEAR_KERNEL(ResizeLinearC1U16_V0);
QN_LINEAR_KERNEL(ResizeLinearC1U16_V1);
QN_LINEAR_KERNEL(ResizeLinearC1U16_V2);
QN_LINEAR_KERNEL(ResizeLinearC1U16_V3);
QN_LINEAR_KERNEL(ResizeLinearC1U16_V4);
QN_LINEAR_KERNEL(ResizeLinearC1F32_V0);
QN_LINEAR_KERNEL(ResizeLinearC1F32_V1);
QN_LINEAR_KERNEL(ResizeLinearC1F32_V2);
QN_LINEAR_KERNEL(ResizeLinearC1F32_V3);
QN_LINEAR_KERNEL(ResizeLinearC1F32_V4);

#undef QN_LINEAR_KERNEL

}  // namespace qn::imaging
