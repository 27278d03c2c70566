// The row walk of the linear kernels: two horizontally interpolated source rows
// (upper and lower) are kept in the two row buffers and fetched only when the
// destination row moves on to a new pair. Internal to interp/ (and tests).
//
// `Passes` supplies:
//   void Fetch(const Elem* sourceRow, Buf* buffer);                // horizontal pass
//   void FetchTwo(const Elem* rowA, Buf* bufA, const Elem* rowB, Buf* bufB);
//   void Blend(Elem* dstRow, RowWeight w, const Buf* upper, const Buf* lower);  // vertical
#pragma once

#include <cstdint>
#include <utility>

namespace qn::imaging {

template <typename Elem, typename Buf, typename RowWeight, typename Passes>
inline void LinearKernelWalk(const Elem* src, Elem* dst, int32_t srcStep, int32_t dstStep, int32_t dstHeight,
                             const int32_t* rowOffsets, const RowWeight* rowWeights, Buf* rowBuffer0, Buf* rowBuffer1,
                             Passes& passes) {
    // Offsets are compared in 64 bits so that the sentinel and last + srcStep
    // never wrap.
    const bool forward = srcStep > 0;
    int64_t last = forward ? int64_t{rowOffsets[0]} - 1 : int64_t{rowOffsets[0]} + 1;
    Buf* upper = rowBuffer0;
    Buf* lower = rowBuffer1;
    // The first destination row always advances by exactly one row from the
    // sentinel, so the row fetched here becomes its upper row.
    passes.Fetch(src + rowOffsets[0], lower);
    if (dstHeight < 1) return;
    for (int32_t y = 0; y < dstHeight; ++y) {
        const int64_t k = rowOffsets[y];
        const bool advanced = forward ? k > last : k < last;
        if (advanced) {
            std::swap(upper, lower);
            const bool jumped = forward ? k > last + srcStep : k < last + srcStep;
            const Elem* next = src + k + srcStep;
            if (jumped) {
                passes.FetchTwo(next, lower, src + k, upper);
            } else {
                passes.Fetch(next, lower);
            }
            last = k;
        }
        passes.Blend(dst, rowWeights[y], upper, lower);
        dst += dstStep;
    }
}

// The same walk for passes that compute a destination row's horizontal and
// vertical passes in one loop; a computed row reaches its buffer only when the
// next destination row uses it. `Passes` supplies, besides Blend:
//   void Fused(Elem* dstRow, RowWeight w, const Elem* upperRow, const Elem* lowerRow,
//              Buf* upper, Buf* lower, bool keepUpper, bool keepLower);
// with upperRow null when the upper row is the one already in `upper`. The
// rows blended and the rows filtered are those of LinearKernelWalk.
template <typename Elem, typename Buf, typename RowWeight, typename Passes>
inline void LinearKernelWalkFused(const Elem* src, Elem* dst, int32_t srcStep, int32_t dstStep, int32_t dstHeight,
                                  const int32_t* rowOffsets, const RowWeight* rowWeights, Buf* rowBuffer0,
                                  Buf* rowBuffer1, Passes& passes) {
    if (dstHeight < 1) {
        LinearKernelWalk(src, dst, srcStep, dstStep, dstHeight, rowOffsets, rowWeights, rowBuffer0, rowBuffer1, passes);
        return;
    }
    const bool forward = srcStep > 0;
    // Whether offset b lies beyond offset a in the direction of the step.
    const auto beyond = [forward](int64_t a, int64_t b) { return forward ? b > a : b < a; };
    Buf* upper = rowBuffer0;
    Buf* lower = rowBuffer1;
    int64_t last = 0;
    for (int32_t y = 0; y < dstHeight; ++y) {
        const int64_t k = rowOffsets[y];
        bool keepUpper = false;
        bool keepLower = false;
        if (y + 1 < dstHeight) {
            const int64_t next = rowOffsets[y + 1];
            if (!beyond(k, next)) {
                keepUpper = keepLower = true;  // the same two rows again
            } else if (!beyond(k + srcStep, next)) {
                keepLower = true;  // one row on: this lower row becomes the upper one
            }
        }
        if (y == 0 || beyond(last, k)) {
            std::swap(upper, lower);
            const bool jumped = y == 0 || beyond(last + srcStep, k);
            passes.Fused(dst, rowWeights[y], jumped ? src + k : nullptr, src + k + srcStep, upper, lower, keepUpper,
                         keepLower);
            last = k;
        } else {
            passes.Blend(dst, rowWeights[y], upper, lower);
        }
        dst += dstStep;
    }
}

}  // namespace qn::imaging
