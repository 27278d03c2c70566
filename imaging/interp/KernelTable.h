// Kernel tables of the interpolating resize: one table per processor variant,
// 33 kernel slots in 11 groups of three (slot = 3 * group + element type).
//
//   group  slots  kernel
//   0      0-2    nearest, three channels of pixels `pixelStride` elements apart
//   1      3-5    nearest, one channel (channel mode 1; every plane of planar data)
//   2      6-8    nearest, four contiguous channels
//   3      9-11   linear, channel mode 3 (pixel stride 3 or 4) or 4
//   4      12-14  linear, one channel
//   5      15-17  cubic, channel mode 3 or 4
//   6      18-20  cubic, one channel
//   7      21-23  Lanczos-3, channel mode 3 or 4
//   8      24-26  Lanczos-3, one channel
//   9      27-29  interior Lanczos-3 (no edge handling), channel mode 3 or 4
//   10     30-32  interior Lanczos-3, one channel
//
// A variant's table points at the slot arrays of each kernel family; each
// family's source file defines its array (kNearestKernelSlots in the nearest
// kernels, ...). The resize driver answers a call that needs a null slot
// with kStatusBadKind before it allocates or writes anything.
//
// Kernel calling contract (all kernels return nothing and validate nothing):
//  - `src` is the source element at the region origin (planar: in the plane),
//    `dst` the first destination element (planar: the plane's first element).
//  - Steps, offsets and widths count elements of the kernel's type; `srcStep`
//    and `dstStep` are signed (a bottom-up image has a negative step).
//  - `dstWidth`, `dstHeight` are at least 1. `rowOffsets[i]` = source row index
//    (counted from the region origin) * srcStep; `colOffsets[j]` = source column
//    index * pixelStride, or the index itself for one channel.
//  - Planar calls pass 0 as pixelStride and channelMode.
//  - Only the processed channels of a destination pixel are written.
#pragma once

#include <cstdint>

#include "imaging/core/ImagePrimitives.h"

namespace qn::imaging {

inline constexpr int32_t kKernelSlotCount = 33;

enum ElementType : int32_t {
    kElementU8 = 0,
    kElementU16 = 1,
    kElementF32 = 2,
};

enum KernelGroup : int32_t {
    kGroupNearestC3 = 0,
    kGroupNearestC1 = 1,
    kGroupNearestC4 = 2,
    kGroupLinearCn = 3,
    kGroupLinearC1 = 4,
    kGroupCubicCn = 5,
    kGroupCubicC1 = 6,
    kGroupLanczosCn = 7,
    kGroupLanczosC1 = 8,
    kGroupLanczosInteriorCn = 9,
    kGroupLanczosInteriorC1 = 10,
};

// Groups 0-2.
using NearestKernelFn = void (*)(const void* src, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                                 const int32_t* rowOffsets, const int32_t* colOffsets, int32_t pixelStride);
// Groups 3-4. Weights: U8/U16 uint16 (rows: weight of the lower row; columns:
// pairs left, right summing to 16384), F32 floats; buffers 16-bit for U8/U16,
// float for F32.
using LinearKernelFn = void (*)(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,
                                int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                const void* rowWeights, const void* colWeights, void* rowBuffer0, void* rowBuffer1,
                                int32_t pixelStride, int32_t channelMode);
// Groups 5-6. Weights: float t per row / column relative to the second of four taps.
using CubicKernelFn = void (*)(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,
                               int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                               const float* rowWeights, const float* colWeights, float* rowBuffer0, float* rowBuffer1,
                               float* rowBuffer2, float* rowBuffer3, int32_t pixelStride, int32_t channelMode);
// Groups 7-8. Six tap weights per row / column (taps -2 .. +3).
using LanczosKernelFn = void (*)(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,
                                 int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                 const float* rowWeights6, const float* colWeights6, float* rowBuffer0,
                                 float* rowBuffer1, float* rowBuffer2, float* rowBuffer3, float* rowBuffer4,
                                 float* rowBuffer5, int32_t roiX, int32_t roiY, int32_t availWidth, int32_t availHeight,
                                 int32_t verticalEnlarge, int32_t pixelStride, int32_t channelMode);
// Group 9 (18 arguments) and group 10 (16 arguments).
using LanczosInteriorCnKernelFn = void (*)(const void* src, void* dst, int32_t srcStep, int32_t dstStep,
                                           int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                                           const int32_t* colOffsets, const float* rowWeights6,
                                           const float* colWeights6, float* rowBuffer0, float* rowBuffer1,
                                           float* rowBuffer2, float* rowBuffer3, float* rowBuffer4, float* rowBuffer5,
                                           int32_t pixelStride, int32_t channelMode);
using LanczosInteriorC1KernelFn = void (*)(const void* src, void* dst, int32_t srcStep, int32_t dstStep,
                                           int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                                           const int32_t* colOffsets, const float* rowWeights6,
                                           const float* colWeights6, float* rowBuffer0, float* rowBuffer1,
                                           float* rowBuffer2, float* rowBuffer3, float* rowBuffer4, float* rowBuffer5);

// Slot arrays of the kernel families, one element per processor variant.
struct NearestKernelSlots {
    NearestKernelFn slot[9];  // slots 0-8
};
struct LinearKernelSlots {
    LinearKernelFn slot[6];  // slots 9-14
};
struct CubicKernelSlots {
    CubicKernelFn slot[6];  // slots 15-20
};
struct LanczosKernelSlots {
    LanczosKernelFn slot[6];  // slots 21-26
};
struct LanczosInteriorKernelSlots {
    LanczosInteriorCnKernelFn multi[3];   // slots 27-29
    LanczosInteriorC1KernelFn single[3];  // slots 30-32
};

extern const NearestKernelSlots kNearestKernelSlots[kVariantCount];
extern const LinearKernelSlots kLinearKernelSlots[kVariantCount];
extern const CubicKernelSlots kCubicKernelSlots[kVariantCount];
extern const LanczosKernelSlots kLanczosKernelSlots[kVariantCount];
extern const LanczosInteriorKernelSlots kLanczosInteriorKernelSlots[kVariantCount];

// One processor variant's kernel table.
struct KernelTable {
    const NearestKernelSlots* nearest;
    const LinearKernelSlots* linear;
    const CubicKernelSlots* cubic;
    const LanczosKernelSlots* lanczos;
    const LanczosInteriorKernelSlots* interior;
};

extern const KernelTable kKernelTables[kVariantCount];

// The function in a slot (null for an empty slot or a slot number outside
// 0..32), for audits and tests.
const void* KernelSlotAddress(const KernelTable& table, int32_t slot);

// The Lanczos-3 weight builder of one processor variant: for each fraction t,
// six weights L(k - t) / sum, k = -2 .. 3. Variants 2-4 receive the table
// address as a fourth argument (`withTable`), variants 0-1 read it themselves
// (`direct`). The driver refuses Lanczos-3 with kStatusBadKind when both are null.
struct Lanczos3WeightBuilder {
    void (*withTable)(const float* fractions, int32_t count, float* weights, const float* table);
    void (*direct)(const float* fractions, int32_t count, float* weights);
    const float* table;
};

extern const Lanczos3WeightBuilder kLanczos3WeightBuilders[kVariantCount];

}  // namespace qn::imaging
