// The procedure shared by every supersampling kernel, instantiated by each
// processor variant with its own allocation, zero fill, band sums, arithmetic
// and (optionally) vector forms of its row steps. See SupersampleKernels.h
// for the contract.
//
// Per destination row: clear the accumulator row (one 32-bit entry per
// source element of the first srcColumns pixels; 64-bit entries where an
// integer block sum could pass 2^32), add the row band into it (vertical
// pass), then form each destination pixel from the column sums (horizontal
// pass) and store it converted.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/SupersampleCarry.h"
#include "imaging/core/WorkMemory.h"
#include "imaging/supersample/SupersampleKernels.h"

namespace qn::imaging::supersample_detail {

// Shrinks an image by area averaging: Run gathers the source rows under each destination row into
// an accumulator, sums that accumulator across and scales by areaScale. The hooks class H supplies
// allocation, clearing and band sums, and may take over a step with a vector form; a false return
// sends that step to the scalar code here. Whole ratios advance by a plain cursor or multiple,
// fractional ones by SpanWalk, whose First must come before its Next calls. Float rounding depends
// on H::kVariant and on how elements fall into blocks of eight, so the order of additions is part
// of the result.
enum class Layout { C1, C3, C4 };

// The primary template is only declared, so an element type without a specialisation below fails
// to compile instead of running with wrong limits.
template <typename E>
struct Element;
template <>
struct Element<uint8_t> {
    static constexpr bool kInteger = true;
    static constexpr double kMax = 255.0;
};
template <>
struct Element<uint16_t> {
    static constexpr bool kInteger = true;
    static constexpr double kMax = 65535.0;
};
template <>
struct Element<float> {
    static constexpr bool kInteger = false;
    // Float results are not saturated: StoreInteger and the 64-bit test in Run read kMax for
    // integer elements only.
    static constexpr double kMax = 0.0;
};

// Channels that are summed and stored, which can be fewer than the slots per pixel: C3 with a
// pixel stride of 4 has three channels in four slots.
template <Layout L>
constexpr int32_t kChannels = L == Layout::C1 ? 1 : (L == Layout::C3 ? 3 : 4);

// One destination column of a fractional horizontal ratio, with the units
// past the source columns already left out (unit -1: none).
struct ColumnStep {
    double top;
    double bottom;
    // Index into the accumulator in pixels, not entries; users multiply it by the slot pitch and
    // add the channel. The weights top and bottom count only when their unit is not -1.
    int32_t topUnit;
    int32_t firstWhole;
    int32_t wholeCount;
    int32_t bottomUnit;
};
// Run starts the plan at a multiple of 32 bytes in the block, so with this size each entry also
// starts at such a multiple, and the plan size divides by 4 exactly for Alloc32.
static_assert(sizeof(ColumnStep) == 32);

// Does the bounds work once, so the horizontal pass can index the accumulator without testing
// against the source width.
inline ColumnStep Clip(const SpanStep& s, int32_t columns) {
    ColumnStep c{};
    c.top = s.top;
    c.bottom = s.bottom;
    c.topUnit = s.hasTop && s.topUnit < columns ? static_cast<int32_t>(s.topUnit) : -1;
    // With 5 columns, firstWhole 4 and wholeCount 3 give end 5 and a clipped count of 1. With
    // firstWhole 6, the start is clamped to 5 and the count to 0, so the loop over whole units
    // does not run.
    const int64_t end = std::min<int64_t>(s.firstWhole + s.wholeCount, columns);
    c.firstWhole = static_cast<int32_t>(std::min<int64_t>(s.firstWhole, columns));
    c.wholeCount = static_cast<int32_t>(std::max<int64_t>(end - c.firstWhole, 0));
    c.bottomUnit = s.hasBottom && s.bottomUnit < columns ? static_cast<int32_t>(s.bottomUnit) : -1;
    return c;
}

// Integer conversion: mean rounded half up, saturated to the element range.
template <typename E>
inline E StoreInteger(double v) {
    // Callers have already added 0.5, so the cast below only truncates: a mean of 11.5 arrives as
    // 12.0 and one of 11.4 as 11.9, giving 12 and 11. Testing the upper limit first keeps
    // out-of-range values away from the narrowing casts.
    if (v >= Element<E>::kMax) return static_cast<E>(Element<E>::kMax);
    // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
    // stored as 0 and never reaches the cast.
    if (!(v > 0.0)) return 0;
    return static_cast<E>(static_cast<int64_t>(v));
}

// Eight-lane sum of `count` entries from index a onward (a run of at least
// 11), starting from s: lead-in entries up to a 16-byte boundary one by one,
// blocks of eight in two four-lane sums, the lanes reduced by the variant's
// order, the rest one by one.
template <bool kReducePairsAdjacent>
inline float LaneSplitSum(const float* e, int64_t a, int64_t count, float s) {
    // Alignment is taken from the index, which matches the address only if e itself starts on a
    // 16-byte boundary. For a = 5 the lead-in is 3 entries, reaching index 8.
    const int64_t q = (4 - a % 4) % 4;
    int64_t i = 0;
    for (; i < q; ++i) s = s + e[a + i];
    // The running sum enters through lane 0, so an edge product and the lead-in entries are added
    // before the block values of that lane.
    float lo[4] = {s, 0.0f, 0.0f, 0.0f};
    float hi[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The lead-in is at most 3, so a count of 11 or more leaves at least one block of eight. For a
    // = 5 and count = 20, q is 3, blockEnd is 19 and one entry is left for the tail.
    const int64_t blockEnd = q + ((count - q) - (count - q) % 8);
    for (; i < blockEnd; i += 8) {
        for (int l = 0; l < 4; ++l) {
            lo[l] = lo[l] + e[a + i + l];
            hi[l] = hi[l] + e[a + i + 4 + l];
        }
    }
    for (int l = 0; l < 4; ++l) lo[l] = lo[l] + hi[l];
    // Both forms add the same four lanes, but float addition is not associative, so the pairing
    // can change the last bits. SumWholeSingle asks for adjacent pairs for variant 4 only.
    float r = kReducePairsAdjacent ? (lo[0] + lo[1]) + (lo[2] + lo[3]) : (lo[0] + lo[2]) + (lo[1] + lo[3]);
    for (; i < count; ++i) r = r + e[a + i];
    return r;
}

// Whole entries first .. first+count-1 of channel c (slot pitch `slots`).
template <int V, Layout L>
inline float SumWholeSingle(const float* acc, int64_t first, int64_t count, int32_t slots, int32_t c, float s,
                            bool laneSplit) {
    if constexpr (L == Layout::C1) {
        // Only C1 has its entries next to each other, so interleaved layouts ignore laneSplit.
        // Shorter runs are added in index order, which can round differently from the lane split.
        if (laneSplit && count >= 11) return LaneSplitSum<V == 4>(acc, first, count, s);
    }
    for (int64_t u = first; u < first + count; ++u) s = s + acc[u * slots + c];
    return s;
}

// Base of the variant hooks: no vector forms.
struct NoVectorForms {
    // Hooks derive from this and hide the forms they provide. Returning true means the whole
    // destination row has been stored from the source, so Run skips the accumulator and moves on;
    // a form that declines must return false.
    template <typename E, Layout L>
    static bool FusedWholeRow(const E*, int32_t, int32_t, int32_t, int64_t, int32_t, double, int32_t, E*) {
        return false;
    }
    // True means the complete source row is already in the accumulator; adding it again in the
    // generic loop would count it twice.
    template <typename E, Layout L>
    static bool AddRow(float*, const E*, int32_t, int32_t, double, bool) {
        return false;
    }
    // Takes 32-bit column sums, so Run does not offer it a row whose sums are held in 64 bits.
    template <typename E, Layout L>
    static bool WholeGroupsRow(const uint32_t*, int64_t, int32_t, int32_t, int32_t, double, E*) {
        return false;
    }
    // A null plan means the horizontal ratio is whole and the groups follow from the whole-ratio
    // argument; otherwise there is one ColumnStep per destination pixel.
    template <typename E, Layout L>
    static bool FloatRow(const float*, const ColumnStep*, int64_t, int32_t, int32_t, int32_t, double, E*) {
        return false;
    }
};

// Adds one source row to the float accumulator: with weight 1 (whole) or w.
template <int V, typename E, Layout L>
inline void AddRowGeneric(float* acc, const E* row, int32_t columns, int32_t slots, double w, bool whole) {
    // The three weighted forms below differ in where they round, so they are not interchangeable
    // even though they compute the same expression.
    constexpr bool kF32 = std::is_same_v<E, float>;
    const auto addOne = [&](int64_t k, bool block) {
        const float x = static_cast<float>(row[k]);
        if (whole) {
            // The weight is ignored here, which avoids a multiplication for rows that are fully
            // covered.
            acc[k] = acc[k] + x;
        } else if constexpr (V == 0) {
            // Product and sum are both formed in double and rounded once to float.
            acc[k] = static_cast<float>(static_cast<double>(row[k]) * w + static_cast<double>(acc[k]));
        } else {
            // Float sources inside the blocks of eight round the weight to float and multiply in
            // single precision. Leftover elements and integer sources multiply in double and round
            // the product before a single-precision addition.
            if (kF32 && block)
                acc[k] = acc[k] + x * static_cast<float>(w);
            else
                acc[k] = acc[k] + static_cast<float>(static_cast<double>(row[k]) * w);
        }
    };
    // Goes pixel by pixel because the slot pitch may be 4; the fourth slot is neither read nor
    // changed. No element counts as part of a block here.
    if constexpr (L == Layout::C3) {
        for (int64_t p = 0; p < columns; ++p)
            for (int32_t c = 0; c < 3; ++c) addOne(p * slots + c, false);
    } else {
        const int64_t n = int64_t{columns} * kChannels<L>;
        // Blocks are counted from element 0, not from an aligned address. For n = 21, elements 0
        // to 15 are block elements and 16 to 20 are leftovers; below 11 elements there are no
        // blocks.
        const int64_t blockEnd = n >= 11 ? n - n % 8 : 0;
        for (int64_t k = 0; k < n; ++k) addOne(k, k < blockEnd);
    }
}

// Float conversion of destination element k of a row starting at `row`
// (C1 and C4 of variants 1-4: blocks of eight from the first 16-byte boundary).
struct FloatSplit {
    int64_t blockBegin = 0;
    int64_t blockEnd = 0;
    // Early return leaves both bounds at 0, so Block answers false for the entire row. Otherwise
    // an address 4 bytes past a boundary gives h = 3, and with n = 21 the blocks cover elements 3
    // to 18.
    FloatSplit(const void* row, int64_t n) {
        const auto a = reinterpret_cast<uintptr_t>(row);
        if (n < 11 || a % 4 != 0) return;
        const int64_t h = a % 16 == 0 ? 0 : static_cast<int64_t>((16 - a % 16) / 4);
        blockBegin = h;
        blockEnd = n - (n - h) % 8;
    }
    bool Block(int64_t k) const { return k >= blockBegin && k < blockEnd; }
};

template <typename H, typename E, Layout L>
int32_t Run(const void* srcv, void* dstv, int32_t srcStep, int32_t dstStep, int32_t srcColumns, int32_t srcRows,
            int32_t dstWidth, int32_t dstHeight, double xRatio, double yRatio, double areaScale, int32_t pixelStride,
            int32_t fractionCase) {
    constexpr int V = H::kVariant;
    constexpr bool kF32 = std::is_same_v<E, float>;
    constexpr int32_t kCh = kChannels<L>;
    // The range test relies on the four cases being numbered consecutively, with whole-by-whole
    // first and part-by-part last.
    if (fractionCase < kWholeXWholeY || fractionCase > kPartXPartY) return kStatusBadSize;

    const auto* src = static_cast<const uint8_t*>(srcv);
    auto* dst = static_cast<uint8_t*>(dstv);
    // Entries per pixel in the source row, the accumulator and the destination row alike, so one
    // index p * slots + c serves all three.
    const int32_t slots = L == Layout::C1 ? 1 : (L == Layout::C4 ? 4 : pixelStride);
    const bool wholeX = fractionCase == kWholeXWholeY || fractionCase == kWholeXPartY;
    const bool wholeY = fractionCase == kWholeXWholeY || fractionCase == kPartXWholeY;
    const int64_t xWhole = static_cast<int64_t>(std::floor(xRatio));
    const int64_t yWhole = static_cast<int64_t>(std::floor(yRatio));
    // Exact integer sums are possible only when no row or column is weighted. With a fraction in
    // either direction, integer sources are accumulated as floats.
    const bool integerSums = Element<E>::kInteger && fractionCase == kWholeXWholeY;
    const int32_t rowsAvailable = std::max(srcRows, 0);

    // Block sums that could pass 2^32 are kept in 64 bits.
    bool wide = false;
    if (integerSums) {
        // Source cells beyond the edge add nothing, so the bound uses the clipped block size. For
        // 16-bit data a block of 256 by 256 reaches at most 4294901760 and stays in 32 bits, while
        // 257 by 256 can reach 4311678720 and is widened.
        const double cols = static_cast<double>(std::min<int64_t>(xWhole, srcColumns));
        const double rows = static_cast<double>(std::min<int64_t>(yWhole, rowsAvailable));
        wide = Element<E>::kMax * cols * rows > 4294967295.0;
    }
    if (srcColumns < 1 || slots < 1) return kStatusNoMemory;
    const int64_t entries = int64_t{srcColumns} * slots;
    // One block holds the accumulator followed by the column plan. Sizes are worked out in 64 bits
    // and checked before the narrowing casts in the allocation calls. For example, 5 pixels of 3
    // slots take 60 bytes, and the plan then starts at byte 64.
    const int64_t accBytes = entries * (wide ? 8 : 4);
    const int64_t planOffset = (accBytes + 31) & ~int64_t{31};
    const int64_t planBytes = wholeX ? 0 : int64_t{std::max(dstWidth, 0)} * int64_t{sizeof(ColumnStep)};
    const int64_t total = planOffset + planBytes;
    if (accBytes > kMaxAlignedBytes || total > kMaxAlignedBytes) return kStatusNoMemory;
    void* block = fractionCase == kWholeXWholeY ? H::Alloc8(static_cast<int32_t>(total))
                                                : H::Alloc32(static_cast<int32_t>(total / 4));
    if (block == nullptr) return kStatusNoMemory;
    // Tested after the allocation, so an empty destination can still report a memory failure. The
    // block has to be released here because this return bypasses the one at the end.
    if (dstHeight < 1) {
        FreeAligned(block);
        return kStatusOk;
    }

    // Three views of the same memory; integerSums and wide decide which one is used, and a call
    // keeps to that view throughout.
    auto* accU32 = static_cast<uint32_t*>(block);
    auto* accU64 = static_cast<uint64_t*>(block);
    auto* accF = static_cast<float*>(block);
    auto* plan = reinterpret_cast<ColumnStep*>(static_cast<uint8_t*>(block) + planOffset);
    // The horizontal steps are the same for each destination row, so they are walked once and
    // reused. The walk carries state, so entries must be filled in order from p = 0.
    if (!wholeX) {
        SpanWalk columns(xRatio);
        for (int32_t p = 0; p < dstWidth; ++p) plan[p] = Clip(p == 0 ? columns.First() : columns.Next(), srcColumns);
    }

    // Steps are in bytes, hence the byte pointer; the 64-bit row index keeps the product from
    // overflowing 32 bits.
    const auto rowAt = [&](int64_t r) { return reinterpret_cast<const E*>(src + r * srcStep); };
    const auto addRow = [&](int64_t r, double w, bool whole) {
        if (r < 0 || r >= rowsAvailable) return;  // below the region: nothing
        if (!H::template AddRow<E, L>(accF, rowAt(r), srcColumns, slots, w, whole))
            AddRowGeneric<V, E, L>(accF, rowAt(r), srcColumns, slots, w, whole);
    };
    // The order top, whole rows, bottom fixes the order of the float additions. The whole-row loop
    // stops at the last source row, so a large ratio does not cost empty passes.
    const auto addSpan = [&](const SpanStep& s) {
        if (s.hasTop) addRow(s.topUnit, s.top, false);
        for (int64_t q = 0; q < s.wholeCount && s.firstWhole + q < rowsAvailable; ++q)
            addRow(s.firstWhole + q, 1.0, true);
        if (s.hasBottom) addRow(s.bottomUnit, s.bottom, false);
    };

    // Only one of these two positions is in use: rowWalk for a fractional vertical ratio, cursor
    // for a whole one.
    SpanWalk rowWalk(yRatio);
    int64_t cursor = 0;
    const double area = areaScale;
    for (int32_t j = 0; j < dstHeight; ++j) {
        E* d = reinterpret_cast<E*>(dst + static_cast<int64_t>(j) * dstStep);

        if (integerSums && !wide) {
            // Rows left for this band: with 10 source rows and a ratio of 4, the third band starts
            // at 8 and gets 2. A band starting past the end gets 0.
            const int32_t rows = static_cast<int32_t>(std::clamp<int64_t>(rowsAvailable - cursor, 0, yWhole));
            if (rows > 0 && H::template FusedWholeRow<E, L>(rowAt(cursor), srcStep, rows, srcColumns, xWhole, dstWidth,
                                                            area, slots, d)) {
                // Repeats the advance made after the normal vertical pass, which this continue
                // skips; without it the next row would average the same band.
                cursor += yWhole;
                continue;
            }
        }

        // Clears the accumulator only, since the plan behind it must last for all rows. It is also
        // what makes a band with no source rows come out as zero.
        H::Zero(block, static_cast<int32_t>(accBytes));
        // Vertical pass.
        if (wholeY) {
            const int32_t rows = static_cast<int32_t>(std::clamp<int64_t>(rowsAvailable - cursor, 0, yWhole));
            if constexpr (kF32) {
                if (fractionCase == kWholeXWholeY) {  // float block sums
                    // A band with both ratios whole goes to the variant's own band sum, while
                    // whole rows under a fractional horizontal ratio go through addRow, so
                    // rounding may differ between the two.
                    if (rows > 0) H::template SumRows<E, L>(rowAt(cursor), srcStep, srcColumns, rows, accF, slots);
                } else {
                    for (int32_t r = 0; r < rows; ++r) addRow(cursor + r, 1.0, true);
                }
            } else {
                if (integerSums) {
                    if (rows > 0 && wide) {
                        // Plain 64-bit additions, with no hook involved because SumRows is given a
                        // 32-bit accumulator.
                        for (int32_t r = 0; r < rows; ++r) {
                            const E* row = rowAt(cursor + r);
                            for (int64_t p = 0; p < srcColumns; ++p)
                                for (int32_t c = 0; c < kCh; ++c) accU64[p * slots + c] += row[p * slots + c];
                        }
                    } else if (rows > 0) {
                        H::template SumRows<E, L>(rowAt(cursor), srcStep, srcColumns, rows, accU32, slots);
                    }
                } else {
                    for (int32_t r = 0; r < rows; ++r) addRow(cursor + r, 1.0, true);
                }
            }
            cursor += yWhole;
        } else {
            // The walk must advance exactly once per destination row. The early continue above
            // cannot upset this, as it needs integer sums and therefore a whole vertical ratio.
            addSpan(j == 0 ? rowWalk.First() : rowWalk.Next());
        }

        // Horizontal pass and conversion.
        if (integerSums) {
            if (!wide && H::template WholeGroupsRow<E, L>(accU32, xWhole, srcColumns, dstWidth, slots, area, d))
                continue;
            for (int64_t p = 0; p < dstWidth; ++p) {
                const int64_t first = p * xWhole;
                // With 10 columns and a ratio of 4, pixel 2 sums columns 8 and 9, and pixel 3 has
                // a negative remainder clamped to 0. The area factor is not adjusted, so absent
                // columns weigh in as zeros.
                const int64_t count = std::clamp<int64_t>(srcColumns - first, 0, xWhole);
                for (int32_t c = 0; c < kCh; ++c) {
                    uint64_t s = 0;
                    for (int64_t u = first; u < first + count; ++u)
                        s += wide ? accU64[u * slots + c] : accU32[u * slots + c];
                    // A 2 by 2 block of 10, 11, 12 and 13 sums to 46; with an area factor of 0.25
                    // that is 11.5, plus 0.5 gives 12. An empty group gives 0.5, which truncates
                    // to 0.
                    d[p * slots + c] = StoreInteger<E>(static_cast<double>(s) * area + 0.5);
                }
            }
            continue;
        }
        // Float elements go straight to the scalar loop, whose rounding depends on the position in
        // the row.
        if constexpr (!kF32) {
            if (H::template FloatRow<E, L>(accF, wholeX ? nullptr : plan, xWhole, srcColumns, dstWidth, slots, area, d))
                continue;
        }
        // Based on the destination address, so the same values may round differently in rows that
        // start at another alignment.
        const FloatSplit split(d, int64_t{dstWidth} * kCh);
        for (int64_t p = 0; p < dstWidth; ++p) {
            for (int32_t c = 0; c < kCh; ++c) {
                float value;
                if (wholeX) {
                    const int64_t first = p * xWhole;
                    const int64_t count = std::clamp<int64_t>(srcColumns - first, 0, xWhole);
                    if constexpr (V == 0) {
                        // Variant 0 adds the float column sums in double and rounds once at the
                        // end.
                        double s = 0.0;
                        for (int64_t u = first; u < first + count; ++u) s += accF[u * slots + c];
                        value = static_cast<float>(s);
                    } else {
                        // Block sums of float data take the lane split; the
                        // groups of weighted rows are summed one by one.
                        value = SumWholeSingle<V, L>(accF, first, count, slots, c, 0.0f, fractionCase == kWholeXWholeY);
                    }
                } else {
                    const ColumnStep& s = plan[p];
                    if constexpr (V == 0) {
                        // For whole units 0 and 1 holding 4 and 6, and a bottom unit 2 holding 8
                        // with weight 0.5, the sum is 4 + 6 + 4 = 14. A unit of -1 must be
                        // skipped, as it would index before the accumulator.
                        double sum = 0.0;
                        if (s.topUnit >= 0) sum += static_cast<double>(accF[int64_t{s.topUnit} * slots + c]) * s.top;
                        for (int64_t u = s.firstWhole; u < s.firstWhole + s.wholeCount; ++u) sum += accF[u * slots + c];
                        if (s.bottomUnit >= 0)
                            sum += static_cast<double>(accF[int64_t{s.bottomUnit} * slots + c]) * s.bottom;
                        value = static_cast<float>(sum);
                    } else {
                        // The other variants round each edge product to float first. The top
                        // product then seeds the whole-unit sum, so it is added before those units
                        // and not after them.
                        float sum =
                            s.topUnit >= 0
                                ? static_cast<float>(static_cast<double>(accF[int64_t{s.topUnit} * slots + c]) * s.top)
                                : 0.0f;
                        sum = SumWholeSingle<V, L>(accF, s.firstWhole, s.wholeCount, slots, c, sum, true);
                        if (s.bottomUnit >= 0)
                            sum = sum + static_cast<float>(
                                            static_cast<double>(accF[int64_t{s.bottomUnit} * slots + c]) * s.bottom);
                        value = sum;
                    }
                }
                const int64_t k = p * slots + c;
                if constexpr (kF32) {
                    if constexpr (V != 0 && L != Layout::C3) {
                        // Block elements use the area factor rounded to float and a
                        // single-precision product; elements outside the blocks multiply in double
                        // and round once. The two can differ in the last bit.
                        d[k] = split.Block(k) ? value * static_cast<float>(area)
                                              : static_cast<float>(static_cast<double>(value) * area);
                    } else {
                        d[k] = static_cast<float>(static_cast<double>(value) * area);
                    }
                } else {
                    // The added 0.5 is what turns the truncation in StoreInteger into rounding
                    // half up.
                    d[k] = StoreInteger<E>(static_cast<double>(value) * area + 0.5);
                }
            }
        }
    }
    FreeAligned(block);
    return kStatusOk;
}

// The body of one kernel: Run over hooks H, element type E, layout L.
#define QN_SUPERSAMPLE_RUN(H, E, L, stride)                                                                           \
    return supersample_detail::Run<H, E, supersample_detail::Layout::L>(src, dst, srcStep, dstStep, srcColumns,       \
                                                                        srcRows, dstWidth, dstHeight, xRatio, yRatio, \
                                                                        areaScale, stride, fractionCase)

// Defines the nine kernels of variant v over hooks H.
#define QN_SUPERSAMPLE_DEFINE_KERNELS(v, H)                                                                \
    int32_t SupersampleC1U8_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase) {                       \
        QN_SUPERSAMPLE_RUN(H, uint8_t, C1, 1);                                                             \
    }                                                                                                      \
    int32_t SupersampleC1U16_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase) {                      \
        QN_SUPERSAMPLE_RUN(H, uint16_t, C1, 1);                                                            \
    }                                                                                                      \
    int32_t SupersampleC1F32_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase) {                      \
        QN_SUPERSAMPLE_RUN(H, float, C1, 1);                                                               \
    }                                                                                                      \
    int32_t SupersampleC3U8_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t pixelStride, int32_t fractionCase) {  \
        QN_SUPERSAMPLE_RUN(H, uint8_t, C3, pixelStride);                                                   \
    }                                                                                                      \
    int32_t SupersampleC3U16_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t pixelStride, int32_t fractionCase) { \
        QN_SUPERSAMPLE_RUN(H, uint16_t, C3, pixelStride);                                                  \
    }                                                                                                      \
    int32_t SupersampleC3F32_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t pixelStride, int32_t fractionCase) { \
        QN_SUPERSAMPLE_RUN(H, float, C3, pixelStride);                                                     \
    }                                                                                                      \
    int32_t SupersampleC4U8_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase) {                       \
        QN_SUPERSAMPLE_RUN(H, uint8_t, C4, 4);                                                             \
    }                                                                                                      \
    int32_t SupersampleC4U16_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase) {                      \
        QN_SUPERSAMPLE_RUN(H, uint16_t, C4, 4);                                                            \
    }                                                                                                      \
    int32_t SupersampleC4F32_V##v(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase) {                      \
        QN_SUPERSAMPLE_RUN(H, float, C4, 4);                                                               \
    }

}  // namespace qn::imaging::supersample_detail
