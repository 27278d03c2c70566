// The gather loop shared by the nearest-neighbour kernels. Internal to interp/.
#pragma once

#include <cstdint>

#include "imaging/core/TargetLevel.h"

namespace qn::imaging::nearest {

// E is the element's bit pattern type: uint8_t, uint16_t or uint32_t (F32).
// Group 0 copies 3 elements to pixels `pixelStride` apart, group 1 one element,
// group 2 four elements to pixels 4 apart.
template <typename E, int Group>
QN_ALWAYS_INLINE void CopyPixel(E* dstRow, int32_t x, const E* s, int32_t pixelStride) {
    if constexpr (Group == 0) {
        E* d = dstRow + static_cast<intptr_t>(x) * pixelStride;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    } else if constexpr (Group == 1) {
        dstRow[x] = s[0];
    } else {
        E* d = dstRow + static_cast<intptr_t>(x) * 4;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = s[3];
    }
}

// One row: pixels [from, width), one or two a step.
template <typename E, int Group, bool TwoPerStep>
QN_ALWAYS_INLINE void GatherRow(E* d, const E* s, int32_t from, int32_t width, const int32_t* colOffsets,
                                int32_t pixelStride) {
    int32_t x = from;
    if constexpr (TwoPerStep) {
        for (; x + 2 <= width; x += 2) {
            const E* a = s + colOffsets[x];
            const E* b = s + colOffsets[x + 1];
            CopyPixel<E, Group>(d, x, a, pixelStride);
            CopyPixel<E, Group>(d, x + 1, b, pixelStride);
        }
    }
    for (; x < width; ++x) CopyPixel<E, Group>(d, x, s + colOffsets[x], pixelStride);
}

template <typename E, int Group, bool TwoPerStep>
QN_ALWAYS_INLINE void Gather(const void* src, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                             const int32_t* rowOffsets, const int32_t* colOffsets, int32_t pixelStride) {
    const E* s = static_cast<const E*>(src);
    E* d = static_cast<E*>(dst);
    for (int32_t y = 0; y < dstHeight; ++y) {
        GatherRow<E, Group, TwoPerStep>(d, s + rowOffsets[y], 0, dstWidth, colOffsets, pixelStride);
        d += dstStep;
    }
}

}  // namespace qn::imaging::nearest
