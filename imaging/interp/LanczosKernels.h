// Lanczos-3 kernels (kernel-table groups 7 and 8) and interior Lanczos-3
// kernels (groups 9 and 10): six-row caches of horizontally filtered source
// rows over each variant's Lanczos row passes (see LanczosKernelWalk.h).
//
//   Cn (groups 7, 9): channel mode 3 uses the three-channel horizontal pass
//        with the pixel stride, any other mode the four-channel pass; the
//        vertical pass covers width * channelMode elements when pixelStride
//        equals channelMode, else three of every four elements (the fourth
//        keeps its value)
//   C1 (groups 8, 10): one-channel passes over width elements
//
// Arguments: LanczosKernelFn, LanczosInteriorCnKernelFn and
// LanczosInteriorC1KernelFn in KernelTable.h.
#pragma once

#include <cstdint>

namespace qn::imaging {

#define QN_LANCZOS_KERNEL(name)                                                                                     \
    void name(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,    \
              const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights6,                       \
              const float* colWeights6, float* rowBuffer0, float* rowBuffer1, float* rowBuffer2, float* rowBuffer3, \
              float* rowBuffer4, float* rowBuffer5, int32_t roiX, int32_t roiY, int32_t availWidth,                 \
              int32_t availHeight, int32_t verticalEnlarge, int32_t pixelStride, int32_t channelMode)
#define QN_LANCZOS_INTERIOR_CN_KERNEL(name)                                                                         \
    void name(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,    \
              const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights6,                       \
              const float* colWeights6, float* rowBuffer0, float* rowBuffer1, float* rowBuffer2, float* rowBuffer3, \
              float* rowBuffer4, float* rowBuffer5, int32_t pixelStride, int32_t channelMode)
#define QN_LANCZOS_INTERIOR_C1_KERNEL(name)                                                                         \
    void name(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,    \
              const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights6,                       \
              const float* colWeights6, float* rowBuffer0, float* rowBuffer1, float* rowBuffer2, float* rowBuffer3, \
              float* rowBuffer4, float* rowBuffer5)

#define QN_LANCZOS_KERNEL_VARIANT(v)                                \
    QN_LANCZOS_KERNEL(ResizeLanczosCnU8_V##v);                      \
    QN_LANCZOS_KERNEL(ResizeLanczosCnU16_V##v);                     \
    QN_LANCZOS_KERNEL(ResizeLanczosCnF32_V##v);                     \
    QN_LANCZOS_KERNEL(ResizeLanczosC1U8_V##v);                      \
    QN_LANCZOS_KERNEL(ResizeLanczosC1U16_V##v);                     \
    QN_LANCZOS_KERNEL(ResizeLanczosC1F32_V##v);                     \
    QN_LANCZOS_INTERIOR_CN_KERNEL(ResizeLanczosInteriorCnU8_V##v);  \
    QN_LANCZOS_INTERIOR_CN_KERNEL(ResizeLanczosInteriorCnU16_V##v); \
    QN_LANCZOS_INTERIOR_CN_KERNEL(ResizeLanczosInteriorCnF32_V##v); \
    QN_LANCZOS_INTERIOR_C1_KERNEL(ResizeLanczosInteriorC1U8_V##v);  \
    QN_LANCZOS_INTERIOR_C1_KERNEL(ResizeLanczosInteriorC1U16_V##v); \
    QN_LANCZOS_INTERIOR_C1_KERNEL(ResizeLanczosInteriorC1F32_V##v)

QN_LANCZOS_KERNEL_VARIANT(0);
QN_LANCZOS_KERNEL_VARIANT(1);
QN_LANCZOS_KERNEL_VARIANT(2);
QN_LANCZOS_KERNEL_VARIANT(3);
QN_LANCZOS_KERNEL_VARIANT(4);

#undef QN_LANCZOS_KERNEL_VARIANT

}  // namespace qn::imaging
