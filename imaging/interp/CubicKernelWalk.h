// The four-row ring of the cubic kernels, over a set of cubic row passes
// (a variant's members, or a test's recording passes).
//
// Before the first destination row the rows r - s, r and r + s of the first
// base row r are filtered into buffers 1 to 3 and the ring is marked one row
// behind, so the first destination row adds r + 2s. When the base row moves on
// by k rows (k = 1 to 3) the ring turns by k buffers and only the k new rows
// are filtered; by four or more all four are filtered; an unchanged base row
// filters nothing. Buffers are exchanged by reference, never copied. A step of
// zero or below counts offsets in the falling direction.
#pragma once

#include <cstdint>

#include "imaging/interp/RowRing.h"

namespace qn::imaging {

template <typename E>
struct CubicRowSet {
    void (*xC4)(const E*, int32_t, const int32_t*, const float*, float*);
    void (*xC3)(const E*, int32_t, int32_t, const int32_t*, const float*, float*);
    void (*xC1)(const E*, int32_t, const int32_t*, const float*, float*);
    void (*y)(E*, int32_t, float, const float*, const float*, const float*, const float*);
    void (*yC3of4)(E*, int32_t, float, const float*, const float*, const float*, const float*);
};

// The four-row ring walk shared by every cubic kernel. `single` selects the
// one-channel passes (group 6).
template <typename E>
inline void CubicWalk(const CubicRowSet<E>& rows, bool single, const void* srcArg, void* dstArg, int32_t s,
                      int32_t dstStep, int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                      const int32_t* colOffsets, const float* rowWeights, const float* colWeights, float* buffer0,
                      float* buffer1, float* buffer2, float* buffer3, int32_t pixelStride, int32_t channelMode) {
    const E* src = static_cast<const E*>(srcArg);
    E* dst = static_cast<E*>(dstArg);

    auto filter = [&](int64_t offset, float* out) {
        const E* row = src + offset;
        if (single) {
            rows.xC1(row, dstWidth, colOffsets, colWeights, out);
        } else if (channelMode == 3) {
            rows.xC3(row, dstWidth, pixelStride, colOffsets, colWeights, out);
        } else {
            rows.xC4(row, dstWidth, colOffsets, colWeights, out);
        }
    };

    const int64_t step = s;
    const int64_t r = rowOffsets[0];
    filter(r - step, buffer1);
    filter(r, buffer2);
    filter(r + step, buffer3);
    float* slot[4] = {buffer0, buffer1, buffer2, buffer3};
    const bool forward = s > 0;
    int64_t base = forward ? r - 1 : r + 1;

    for (int32_t i = 0; i < dstHeight; ++i) {
        const int64_t c = rowOffsets[i];
        if (forward ? c > base : c < base) {
            row_ring::Turn<4>(slot, row_ring::RowsAdvanced<4>(c - base, step), c + 2 * step, step, filter);
            base = c;
        }
        E* out = dst + static_cast<int64_t>(i) * dstStep;
        const float t = rowWeights[i];
        if (single) {
            rows.y(out, dstWidth, t, slot[0], slot[1], slot[2], slot[3]);
        } else if (pixelStride == channelMode) {
            rows.y(out, dstWidth * channelMode, t, slot[0], slot[1], slot[2], slot[3]);
        } else {
            rows.yC3of4(out, dstWidth, t, slot[0], slot[1], slot[2], slot[3]);
        }
    }
}

}  // namespace qn::imaging
