// Nearest-neighbour kernels (kernel-table groups 0-2): a pure gather, every
// destination pixel receiving a copy of the processed elements of the source
// pixel that the offset tables name. Elements are moved as 8-, 16- or 32-bit
// patterns (F32 never passes through floating-point registers, so every bit
// pattern arrives unchanged).
//
//   group 0 (C3): elements 0..2 of each pixel; destination pixels pixelStride
//                 elements apart, their other elements keep their values
//   group 1 (C1): one element, destination pixels adjacent
//   group 2 (C4): four elements, destination pixels 4 elements apart
//
// Arguments: src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,
// pixelStride (see KernelTable.h). Destination row y starts at dst + y*dstStep.
#pragma once

#include <cstdint>

namespace qn::imaging {

#define QN_NEAREST_KERNEL(name)                                                                 \
    void name(const void* src, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight, \
              const int32_t* rowOffsets, const int32_t* colOffsets, int32_t pixelStride)

// Variants 0 and 1: one destination pixel a step.
QN_NEAREST_KERNEL(ResizeNearestC3U8_V01);
QN_NEAREST_KERNEL(ResizeNearestC3U16_V01);
QN_NEAREST_KERNEL(ResizeNearestC3F32_V01);
QN_NEAREST_KERNEL(ResizeNearestC1U8_V01);
QN_NEAREST_KERNEL(ResizeNearestC1U16_V01);
QN_NEAREST_KERNEL(ResizeNearestC1F32_V01);
QN_NEAREST_KERNEL(ResizeNearestC4U8_V01);
QN_NEAREST_KERNEL(ResizeNearestC4U16_V01);
QN_NEAREST_KERNEL(ResizeNearestC4F32_V01);
// Variant 2: one destination pixel a step.
QN_NEAREST_KERNEL(ResizeNearestC3U8_V2);
QN_NEAREST_KERNEL(ResizeNearestC3U16_V2);
QN_NEAREST_KERNEL(ResizeNearestC3F32_V2);
QN_NEAREST_KERNEL(ResizeNearestC1U8_V2);
QN_NEAREST_KERNEL(ResizeNearestC1U16_V2);
QN_NEAREST_KERNEL(ResizeNearestC1F32_V2);
// Variants 3 and 4: two destination pixels a step, then the odd last one. For
// U8 pixels of 4 elements the vector form gathers four pixels and stores them
// whole, merging back each destination pixel's fourth byte.
QN_NEAREST_KERNEL(ResizeNearestC3U8_V34);
QN_NEAREST_KERNEL(ResizeNearestC3U16_V34);
QN_NEAREST_KERNEL(ResizeNearestC3F32_V34);
QN_NEAREST_KERNEL(ResizeNearestC1U8_V34);
QN_NEAREST_KERNEL(ResizeNearestC1U16_V34);
QN_NEAREST_KERNEL(ResizeNearestC1F32_V34);
// Variants 2 to 4, four channels: one destination pixel a step.
QN_NEAREST_KERNEL(ResizeNearestC4U8_V234);
QN_NEAREST_KERNEL(ResizeNearestC4U16_V234);
QN_NEAREST_KERNEL(ResizeNearestC4F32_V234);

#undef QN_NEAREST_KERNEL

}  // namespace qn::imaging
