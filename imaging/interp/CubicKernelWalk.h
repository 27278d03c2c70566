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
#include <utility>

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
inline void CubicWalk(const CubicRowSet<E>& rows, bool single, const void* srcArg, void* dstArg,
               int32_t s, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
               const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
               const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
               float* buffer3, int32_t pixelStride, int32_t channelMode) {
    const E* src = static_cast<const E*>(srcArg);
    E* dst = static_cast<E*>(dstArg);

    auto filter = [&](int32_t offset, float* out) {
        const E* row = src + offset;
        if (single) {
            rows.xC1(row, dstWidth, colOffsets, colWeights, out);
        } else if (channelMode == 3) {
            rows.xC3(row, dstWidth, pixelStride, colOffsets, colWeights, out);
        } else {
            rows.xC4(row, dstWidth, colOffsets, colWeights, out);
        }
    };

    const int32_t r = rowOffsets[0];
    filter(r - s, buffer1);
    filter(r, buffer2);
    filter(r + s, buffer3);
    float* slot0 = buffer0;
    float* slot1 = buffer1;
    float* slot2 = buffer2;
    float* slot3 = buffer3;
    const bool forward = s > 0;
    int32_t base = forward ? r - 1 : r + 1;

    for (int32_t i = 0; i < dstHeight; ++i) {
        const int32_t c = rowOffsets[i];
        if (forward ? c > base : c < base) {
            // Differences in 64 bits: k * s may exceed the 32-bit range for
            // large steps.
            const int64_t d = static_cast<int64_t>(c) - base;
            auto atLeast = [&](int64_t k) { return forward ? d >= k * s : d <= k * s; };
            float* old0 = slot0;
            slot0 = slot1;
            slot1 = slot2;
            slot2 = slot3;
            slot3 = old0;
            filter(c + 2 * s, slot3);
            if (atLeast(2)) {
                old0 = slot0;
                slot0 = slot1;
                slot1 = slot2;
                slot2 = old0;
                filter(c + s, slot2);
                if (atLeast(3)) {
                    std::swap(slot0, slot1);
                    filter(c, slot1);
                    if (atLeast(4)) filter(c - s, slot0);
                }
            }
            base = c;
        }
        E* out = dst + static_cast<int64_t>(i) * dstStep;
        const float t = rowWeights[i];
        if (single) {
            rows.y(out, dstWidth, t, slot0, slot1, slot2, slot3);
        } else if (pixelStride == channelMode) {
            rows.y(out, dstWidth * channelMode, t, slot0, slot1, slot2, slot3);
        } else {
            rows.yC3of4(out, dstWidth, t, slot0, slot1, slot2, slot3);
        }
    }
}

}  // namespace qn::imaging
