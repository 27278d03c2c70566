// The row loops and the work-memory handling of the interpolating YUYV
// resize, written once and instantiated by each processor variant with its
// own row passes and allocators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ResizeYuyvDrivers.h"
#include "imaging/core/WorkMemory.h"
#include "imaging/rowloops/YuyvRowPasses.h"

namespace qn::imaging::yuyv_detail {

// Linear: the upper and the lower row set; a source row is resampled once
// and reused while later destination rows need it.
template <typename RowX, typename RowY>
inline void LinearRows(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1, RowX rowX, RowY rowY) {
    const int32_t n = job.outPairs;
    const YuyvRowSetLayout layout = YuyvRowSetElements(n, 2);
    const auto* lumaWeights = static_cast<const uint16_t*>(job.lumaWeights);
    const auto* chromaWeights = static_cast<const uint16_t*>(job.chromaWeights);
    const auto* rowWeights = static_cast<const uint16_t*>(job.rowWeights);
    const auto resample = [&](int32_t r, uint16_t* set) {
        rowX(job.Row(r), n, job.lumaOffsets, job.chromaOffsets, lumaWeights, chromaWeights, set, set + layout.u,
             set + layout.v);
    };
    uint16_t* upper = set0;
    uint16_t* lower = set1;
    int32_t previous = 0;
    for (int32_t j = 0; j < job.outRows; ++j) {
        const int32_t r = job.rowIndex[j];
        const int32_t advance = j == 0 ? 2 : r - previous;
        if (advance == 1) {
            std::swap(upper, lower);
            resample(r + 1, lower);
        } else if (advance != 0) {
            resample(r, upper);
            resample(r + 1, lower);
        }
        previous = r;
        rowY(job.DstRow(j), n, rowWeights[j], upper, lower, upper + layout.u, lower + layout.u, upper + layout.v,
             lower + layout.v);
    }
}

// Cubic: a ring of four row sets holding rows r-1 .. r+2 of the window. With
// `rowYTwice` (dst0, dst1, t0, t1, four row sets), two consecutive destination
// rows of the same window are written in one vertical pass. A `rowX` that
// takes (source row, row set, row set of the source row above or null) is
// given the set above whenever the ring holds it.
template <typename RowX, typename RowY, typename RowYTwice = std::nullptr_t>
inline void CubicRows(const YuyvRowJob& job, float* const sets[4], RowX rowX, RowY rowY,
                      RowYTwice rowYTwice = nullptr) {
    const int32_t n = job.outPairs;
    const YuyvRowSetLayout layout = YuyvRowSetElements(n, 4);
    const auto* lumaT = static_cast<const float*>(job.lumaWeights);
    const auto* chromaT = static_cast<const float*>(job.chromaWeights);
    const auto* rowT = static_cast<const float*>(job.rowWeights);
    float* ring[4] = {sets[0], sets[1], sets[2], sets[3]};
    // Resamples source row r - 1 + q into ring[q].
    const auto resample = [&](int32_t r, int32_t q) {
        float* set = ring[q];
        if constexpr (std::is_invocable_v<RowX&, const uint8_t*, float*, const float*>)
            rowX(job.Row(r - 1 + q), set, q > 0 ? ring[q - 1] : nullptr);
        else
            rowX(job.Row(r - 1 + q), n, job.lumaOffsets, job.chromaOffsets, lumaT, chromaT, set, set + layout.u,
                 set + layout.v);
    };
    int32_t previous = 0;
    for (int32_t j = 0; j < job.outRows; ++j) {
        const int32_t r = job.rowIndex[j];
        const int32_t advance = j == 0 ? 4 : r - previous;
        if (advance >= 4 || advance < 0) {
            for (int32_t q = 0; q < 4; ++q) resample(r, q);
        } else if (advance > 0) {
            float* moved[4];
            for (int32_t q = 0; q < 4; ++q) moved[q] = ring[(q + advance) % 4];
            for (int32_t q = 0; q < 4; ++q) ring[q] = moved[q];
            for (int32_t q = 4 - advance; q < 4; ++q) resample(r, q);
        }
        previous = r;
        float* const* s = ring;
        if constexpr (!std::is_null_pointer_v<RowYTwice>) {
            if (j + 1 < job.outRows && job.rowIndex[j + 1] == r) {
                rowYTwice(job.DstRow(j), job.DstRow(j + 1), rowT + j, rowT + j + 1, s);
                ++j;
                continue;
            }
        }
        rowY(job.DstRow(j), n, rowT + j, s[0], s[1], s[2], s[3], s[0] + layout.u, s[1] + layout.u, s[2] + layout.u,
             s[3] + layout.u, s[0] + layout.v, s[1] + layout.v, s[2] + layout.v, s[3] + layout.v);
    }
}

// Work-memory blocks of one call, released together.
class WorkBlocks {
public:
    WorkBlocks() = default;
    WorkBlocks(const WorkBlocks&) = delete;
    WorkBlocks& operator=(const WorkBlocks&) = delete;
    ~WorkBlocks() {
        for (int32_t i = 0; i < count_; ++i) FreeAligned(blocks_[i]);
    }

    // Takes the result of an allocator; false (and all is released at the
    // end) when it is null.
    template <typename T>
    bool Take(void* p, T** out) {
        *out = static_cast<T*>(p);
        if (p == nullptr) return false;
        blocks_[count_++] = p;
        return true;
    }

private:
    void* blocks_[12] = {};
    int32_t count_ = 0;
};

// Element counts beyond what a 32-bit allocator count can hold fail like an
// allocation failure.
inline int32_t Count(int64_t n) { return n > INT32_MAX ? -1 : static_cast<int32_t>(n); }

// The allocators of one variant: plain, or prefetching (variant 3).
struct PlainAllocators {
    static void* A8(int32_t n) { return AllocAligned8(n); }
    static void* A16(int32_t n) { return AllocAligned16(n); }
    static void* A32(int32_t n) { return AllocAligned32(n); }
};
struct PrefetchAllocators {
    static void* A8(int32_t n) { return AllocAligned8Prefetch(n); }
    static void* A16(int32_t n) { return AllocAligned16Prefetch(n); }
    static void* A32(int32_t n) { return AllocAligned32Prefetch(n); }
};

// The driver of one variant: `Rows` provides Nearest, Linear and Cubic row
// functions, `Alloc` the allocators.
template <typename Alloc, typename Rows>
inline int32_t Interpolated(const uint8_t* origin, int32_t srcWidth, int32_t srcHeight, int32_t srcStep,
                            int32_t regionX, int32_t regionY, int32_t width, int32_t height, uint8_t* dst,
                            int32_t dstStep, int32_t outPairs, int32_t outRows, double xFactor, double yFactor,
                            int32_t kind) {
    kind = YuyvEffectiveKind(kind, srcWidth, srcHeight);
    const YuyvAxis rows{regionY, height, srcHeight, yFactor};
    const YuyvAxis pixels{2 * regionX, width, srcWidth, xFactor};
    const YuyvAxis pairs{regionX, width / 2, srcWidth / 2, xFactor};

    YuyvRowJob job{};
    job.imageRow0 = origin - 4 * static_cast<intptr_t>(regionX);
    job.srcStep = srcStep;
    job.dst = dst;
    job.dstStep = dstStep;
    job.outPairs = outPairs;
    job.outRows = outRows;

    const int64_t pairCount = outPairs;
    WorkBlocks blocks;
    int32_t* rowIndex;
    uint32_t* lumaOffsets;
    uint32_t* chromaOffsets;
    // Tables first, then the row sets.
    if (!blocks.Take(Alloc::A32(outRows), &rowIndex) || !blocks.Take(Alloc::A32(Count(2 * pairCount)), &lumaOffsets) ||
        !blocks.Take(Alloc::A32(outPairs), &chromaOffsets))
        return kStatusNoMemory;
    job.rowIndex = rowIndex;
    job.lumaOffsets = lumaOffsets;
    job.chromaOffsets = chromaOffsets;

    if (kind == kInterpNearest) {
        BuildYuyvNearestTables(rows, pixels, pairs, outRows, outPairs, rowIndex, lumaOffsets, chromaOffsets);
        Rows::Nearest(job);
        return kStatusOk;
    }
    if (kind == kInterpLinear) {
        uint16_t *rowWeights, *lumaWeights, *chromaWeights, *set0, *set1;
        const int32_t setElements = Count(YuyvRowSetElements(outPairs, 2).total);
        if (!blocks.Take(Alloc::A16(outRows), &rowWeights) ||
            !blocks.Take(Alloc::A16(Count(4 * pairCount)), &lumaWeights) ||
            !blocks.Take(Alloc::A16(Count(2 * pairCount)), &chromaWeights) ||
            !blocks.Take(Alloc::A16(setElements), &set0) || !blocks.Take(Alloc::A16(setElements), &set1))
            return kStatusNoMemory;
        BuildYuyvLinearTables(rows, pixels, pairs, outRows, outPairs, rowIndex, rowWeights, lumaOffsets, lumaWeights,
                              chromaOffsets, chromaWeights);
        // Row passes that spread their taps by shuffles get the table of them.
        if constexpr (requires { Rows::kLinearShuffles; }) {
            if (outPairs >= 4) {
                YuyvLinearShuffleGroup* groups;
                const int64_t bytes = int64_t{outPairs / 4} * int64_t{sizeof(YuyvLinearShuffleGroup)};
                if (!blocks.Take(Alloc::A8(Count(bytes)), &groups)) return kStatusNoMemory;
                if (BuildYuyvLinearShuffles(outPairs, lumaOffsets, chromaOffsets, 2 * int64_t{srcWidth}, groups))
                    job.linearShuffles = groups;
            }
        }
        job.rowWeights = rowWeights;
        job.lumaWeights = lumaWeights;
        job.chromaWeights = chromaWeights;
        Rows::Linear(job, set0, set1);
        return kStatusOk;
    }
    float *rowT, *lumaT, *chromaT;
    float* sets[4];
    int64_t setSize = YuyvRowSetElements(outPairs, 4).total;
    bool cubicGroups = false;
    // Row passes that take whole groups of pairs have their own row-set layout.
    if constexpr (requires { Rows::CubicGroupsWanted(); }) {
        cubicGroups = outPairs >= 4 && Rows::CubicGroupsWanted();
        if (cubicGroups) setSize = YuyvCubicGroupElements(outPairs).total;
    }
    const int32_t setElements = Count(setSize);
    if (!blocks.Take(Alloc::A32(outRows), &rowT) || !blocks.Take(Alloc::A32(Count(2 * pairCount)), &lumaT) ||
        !blocks.Take(Alloc::A32(outPairs), &chromaT))
        return kStatusNoMemory;
    for (float*& set : sets)
        if (!blocks.Take(Alloc::A32(setElements), &set)) return kStatusNoMemory;
    BuildYuyvCubicTables(rows, pixels, pairs, outRows, outPairs, rowIndex, rowT, lumaOffsets, lumaT, chromaOffsets,
                         chromaT);
    // Row passes that take whole groups of pairs get their column data.
    if constexpr (requires { Rows::CubicGroupsWanted(); }) {
        if (cubicGroups) {
            // The column data, then the work area of the horizontal pass (its
            // two split rows, for at most every pair of the image row).
            YuyvCubicColumnGroup* groups;
            const int64_t groupBytes = int64_t{outPairs / 4} * int64_t{sizeof(YuyvCubicColumnGroup)};
            const int64_t splitBytes = 2 * YuyvCubicSplitRowBytes(srcWidth / 2);
            if (!blocks.Take(Alloc::A8(Count(groupBytes + splitBytes)), &groups)) return kStatusNoMemory;
            YuyvCubicSpan span;
            job.cubicGroups =
                BuildYuyvCubicColumns(outPairs, lumaOffsets, chromaOffsets, lumaT, chromaT, groups, &span);
            if (job.cubicGroups > 0) {
                job.cubicColumns = groups;
                job.cubicFirstPair = span.firstPair;
                job.cubicSpanPairs = span.pairs;
                job.cubicSplit = reinterpret_cast<uint8_t*>(groups) + groupBytes;
                // The windows read past a split row's last pair into bytes they
                // do not use; those are set once.
                std::memset(job.cubicSplit, 0, static_cast<size_t>(splitBytes));
            }
        }
    }
    job.rowWeights = rowT;
    job.lumaWeights = lumaT;
    job.chromaWeights = chromaT;
    Rows::Cubic(job, sets);
    return kStatusOk;
}

}  // namespace qn::imaging::yuyv_detail
