// The six-row caches of the Lanczos-3 kernels, over a set of Lanczos row
// passes (a variant's members, or a test's recording passes).
//
// Cache slots 0 to 5 refer to the six row buffers (always a permutation of
// them) and, when current for base row offset c, hold the filtered source rows
// c - 2s .. c + 3s (s = srcStep). Slots are turned by exchanging references.
//
// LanczosWalk (kernels with edge handling): rows above the image's first row
// and below its last row are copies of the edge row's buffer (or, in the
// clamped steps of a multi-row advance, the last row filtered again); columns
// are replicated by the horizontal passes from roiX and availWidth. With
// verticalEnlarge the base row moves by at most one row per destination row,
// and each advance filters one row (an advance of more rows, which the driver
// never produces, is handled like a reduction's).
//
// LanczosInteriorWalk (interior kernels): every tap row lies inside the image;
// an advance of n rows (capped at 6) filters the n new rows from the highest
// down.
//
// Both start one row short of the first base row, so the first destination
// row counts as an advance of one row. A step of zero or below counts offsets
// in the falling direction. Offset arithmetic is done in 64 bits.
#pragma once

#include <cstdint>

#include "imaging/interp/RowRing.h"

namespace qn::imaging {

template <typename E>
struct LanczosRowSet {
    void (*xC4)(const E*, const int32_t*, const float*, float*, int32_t, int32_t, int32_t);
    void (*xC3)(const E*, int32_t, const int32_t*, const float*, float*, int32_t, int32_t, int32_t);
    void (*xC1)(const E*, const int32_t*, const float*, float*, int32_t, int32_t, int32_t);
    void (*y)(E*, int32_t, const float*, const float*, const float*, const float*, const float*, const float*,
              const float*);
    void (*yC3of4)(E*, int32_t, const float*, const float*, const float*, const float*, const float*, const float*,
                   const float*);
    int32_t (*copy)(const void*, void*, int32_t);
};

template <typename E>
struct LanczosInteriorRowSet {
    void (*xC4)(const E*, const int32_t*, const float*, float*, int32_t);
    void (*xC3)(const E*, int32_t, const int32_t*, const float*, float*, int32_t);
    void (*xC1)(const E*, const int32_t*, const float*, float*, int32_t);
    void (*y)(E*, int32_t, const float*, const float*, const float*, const float*, const float*, const float*,
              const float*);
    void (*yC3of4)(E*, int32_t, const float*, const float*, const float*, const float*, const float*, const float*,
                   const float*);
};

namespace lanczos_walk {

// Offsets compared in the direction of the step.
struct Direction {
    bool forward;
    bool After(int64_t a, int64_t b) const { return forward ? a > b : a < b; }
};

// The vertical pass of one destination row over the six cache slots.
template <typename Rows, typename E>
inline void Combine(const Rows& rows, bool single, E* out, int32_t dstWidth, int32_t pixelStride, int32_t channelMode,
                    const float* weights, float* const slot[6]) {
    if (single) {
        rows.y(out, dstWidth, weights, slot[0], slot[1], slot[2], slot[3], slot[4], slot[5]);
    } else if (pixelStride == channelMode) {
        rows.y(out, dstWidth * channelMode, weights, slot[0], slot[1], slot[2], slot[3], slot[4], slot[5]);
    } else {
        rows.yC3of4(out, dstWidth, weights, slot[0], slot[1], slot[2], slot[3], slot[4], slot[5]);
    }
}

}  // namespace lanczos_walk

// Kernels of groups 7 and 8.
template <typename E>
inline void LanczosWalk(const LanczosRowSet<E>& rows, bool single, const void* srcArg, void* dstArg, int32_t s,
                        int32_t dstStep, int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                        const int32_t* colOffsets, const float* rowWeights6, const float* colWeights6, float* buffer0,
                        float* buffer1, float* buffer2, float* buffer3, float* buffer4, float* buffer5, int32_t roiX,
                        int32_t roiY, int32_t availWidth, int32_t availHeight, int32_t verticalEnlarge,
                        int32_t pixelStride, int32_t channelMode) {
    using lanczos_walk::Direction;
    const E* src = static_cast<const E*>(srcArg);
    E* dst = static_cast<E*>(dstArg);
    const Direction dir{s > 0};
    const int64_t step = s;
    const int64_t H = availHeight;
    const int32_t channels = single ? 1 : channelMode == 3 ? 3 : 4;
    const int32_t floats = dstWidth * channels;

    // Rows outside the image are never read: an offset is held between the
    // image's first row (roiY rows up) and its last row. The multi-row steps
    // below rely on it for the rows past the last.
    const int64_t topRow = -int64_t{roiY} * step;
    const int64_t lastRow = (H - 1) * step;
    auto filter = [&](int64_t offset, float* out) {
        if (dir.After(offset, lastRow)) offset = lastRow;
        if (dir.After(topRow, offset)) offset = topRow;
        const E* row = src + offset;
        if (single) {
            rows.xC1(row, colOffsets, colWeights6, out, dstWidth, roiX, availWidth);
        } else if (channelMode == 3) {
            rows.xC3(row, pixelStride, colOffsets, colWeights6, out, dstWidth, roiX, availWidth);
        } else {
            rows.xC4(row, colOffsets, colWeights6, out, dstWidth, roiX, availWidth);
        }
    };
    auto copy = [&](const float* from, float* to) { rows.copy(from, to, floats); };

    // 1-2. The base row and the rows below it, then the rows above.
    const int64_t r0 = rowOffsets[0];
    if (H == 1) {
        filter(r0, buffer3);
        copy(buffer3, buffer4);
        copy(buffer3, buffer5);
    } else if (H == 2) {
        filter(r0, buffer3);
        filter(r0 + step, buffer4);
        copy(buffer4, buffer5);
    } else {
        filter(r0, buffer3);
        filter(r0 + step, buffer4);
        filter(r0 + 2 * step, buffer5);
    }
    if (roiY == 0) {
        copy(buffer3, buffer1);
        copy(buffer3, buffer2);
    } else if (roiY == 1) {
        filter(r0 - step, buffer2);
        copy(buffer2, buffer1);
    } else {
        filter(r0 - 2 * step, buffer1);
        filter(r0 - step, buffer2);
    }
    float* slot[6] = {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5};

    // 3. One element short of the first base row.
    int64_t base = dir.forward ? r0 - 1 : r0 + 1;
    const int64_t beforeLast3 = (H - 3) * step;

    for (int32_t i = 0; i < dstHeight; ++i) {
        const int64_t c = rowOffsets[i];
        if (dir.After(c, base)) {
            const int32_t n = row_ring::RowsAdvanced<6>(c - base, step);
            // An enlargement advances one row at a time; a table that moves
            // further takes the multi-row steps below rather than leaving
            // stale rows in the cache.
            if (verticalEnlarge != 0 && !(step != 0 && n >= 2)) {
                row_ring::RotateInto(slot, 5);
                if (dir.After(beforeLast3, c)) {
                    filter(c + 3 * step, slot[5]);
                } else {
                    copy(slot[4], slot[5]);
                }
            } else {
                row_ring::Turn<6>(slot, n, c + 3 * step, step, filter);
            }
            base = c;
        }
        lanczos_walk::Combine(rows, single, dst + int64_t{i} * dstStep, dstWidth, pixelStride, channelMode,
                              rowWeights6 + 6 * int64_t{i}, slot);
    }
}

// Kernels of groups 9 and 10 (no edge handling).
template <typename E>
inline void LanczosInteriorWalk(const LanczosInteriorRowSet<E>& rows, bool single, const void* srcArg, void* dstArg,
                                int32_t s, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                                const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights6,
                                const float* colWeights6, float* buffer0, float* buffer1, float* buffer2,
                                float* buffer3, float* buffer4, float* buffer5, int32_t pixelStride,
                                int32_t channelMode) {
    using lanczos_walk::Direction;
    const E* src = static_cast<const E*>(srcArg);
    E* dst = static_cast<E*>(dstArg);
    const Direction dir{s > 0};
    const int64_t step = s;
    auto filter = [&](int64_t offset, float* out) {
        const E* row = src + offset;
        if (single) {
            rows.xC1(row, colOffsets, colWeights6, out, dstWidth);
        } else if (channelMode == 3) {
            rows.xC3(row, pixelStride, colOffsets, colWeights6, out, dstWidth);
        } else {
            rows.xC4(row, colOffsets, colWeights6, out, dstWidth);
        }
    };

    const int64_t o0 = rowOffsets[0];
    filter(o0 - 2 * step, buffer1);
    filter(o0 - step, buffer2);
    filter(o0, buffer3);
    filter(o0 + step, buffer4);
    filter(o0 + 2 * step, buffer5);
    float* slot[6] = {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5};
    int64_t last = dir.forward ? o0 - 1 : o0 + 1;

    for (int32_t i = 0; i < dstHeight; ++i) {
        const int64_t o = rowOffsets[i];
        if (dir.After(o, last)) {
            row_ring::Turn<6>(slot, row_ring::RowsAdvanced<6>(o - last, step), o + 3 * step, step, filter);
            last = o;
        }
        lanczos_walk::Combine(rows, single, dst + int64_t{i} * dstStep, dstWidth, pixelStride, channelMode,
                              rowWeights6 + 6 * int64_t{i}, slot);
    }
}

}  // namespace qn::imaging
