// Interpolating YUYV resize, variants 2 to 4: the SSE2 row passes, which the
// three variants share; variant 3 takes its work memory from the prefetching
// allocators. An odd last pair of the cubic passes is computed here with the
// passes' own single-precision steps.
#include <cstring>

#include "imaging/core/ResizeYuyvDrivers.h"
#include "imaging/core/ResizeYuyvRowDriver.h"
#include "imaging/core/WidePaths.h"
#include "imaging/rowloops/YuyvRowPasses.h"

namespace qn::imaging {

// Picks the same bytes as the scalar version but assembles each output pair in one 32-bit word and
// stores it with a single write.
void ResizeYuyvNearestRows_V234(const YuyvRowJob& job) {
    const int32_t n = job.outPairs;
    for (int32_t j = 0; j < job.outRows; ++j) {
        const uint8_t* s = job.Row(job.rowIndex[j]);
        uint8_t* d = job.DstRow(j);
        const uint32_t* lo = job.lumaOffsets;
        const uint32_t* co = job.chromaOffsets;
        for (int32_t i = 0; i < n; ++i) {
            // Bytes are widened to uint32_t before shifting, because a byte promoted to int could
            // overflow when shifted by 24. Y0 0x10, U 0x80, Y1 0x20, V 0x90 form 0x90208010, which
            // little-endian memory holds as 10 80 20 90, the YUYV order.
            const uint32_t word = uint32_t{s[lo[2 * i]]} | uint32_t{s[co[i] + 1]} << 8 |
                                  uint32_t{s[lo[2 * i + 1]]} << 16 | uint32_t{s[co[i] + 3]} << 24;
            // memcpy keeps the store valid when the destination row is not aligned to four bytes.
            std::memcpy(d + 4 * i, &word, 4);
        }
    }
}

// Differs from variants 0 and 1 only in the passes it hands over; the row walk and the two row
// sets work the same way.
void ResizeYuyvLinearRows_V2(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1) {
    yuyv_detail::LinearRows(job, set0, set1, YuyvLinearRowX_V234, YuyvLinearRowY_V234);
}

void ResizeYuyvLinearRows_V3(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1) {
    yuyv_detail::LinearRows(job, set0, set1, YuyvLinearRowX_V234, YuyvLinearRowY_V234);
}

// Chooses between two layouts of the row sets. Without a shuffle table it runs the same passes as
// variants 2 and 3; with one, both passes are replaced together, since a vertical pass can only
// read sets written in the layout it expects.
void ResizeYuyvLinearRows_V4(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1) {
    if (job.linearShuffles == nullptr) {
        yuyv_detail::LinearRows(job, set0, set1, YuyvLinearRowX_V234, YuyvLinearRowY_V234);
        return;
    }
    // The job carries the table as an untyped pointer, so whoever sets linearShuffles must supply
    // YuyvLinearShuffleGroup entries; nothing checks it here.
    const auto* groups = static_cast<const YuyvLinearShuffleGroup*>(job.linearShuffles);
    // Row sets in destination order: the vertical pass blends whole rows.
    const auto rowX = [groups](const uint8_t* src, int32_t n, const uint32_t* lumaOffsets,
                               const uint32_t* chromaOffsets, const uint16_t* lumaWeights,
                               const uint16_t* chromaWeights, uint16_t* set, uint16_t*, uint16_t*) {
        // The last two buffer parameters stay unnamed: luma and chroma go interleaved into set, so
        // there are no separate chroma areas to fill.
        YuyvLinearRowXInterleaved_V4(src, n, lumaOffsets, chromaOffsets, lumaWeights, chromaWeights, groups, set);
    };
    // Takes only the starts of the upper and lower set. The six parameters with separate chroma
    // buffers are accepted to fit the signature of the row walk and ignored.
    const auto rowY = [](uint8_t* dst, int32_t n, int32_t w, const uint16_t* upper, const uint16_t* lower,
                         const uint16_t*, const uint16_t*, const uint16_t*,
                         const uint16_t*) { YuyvLinearRowYInterleaved_V4(dst, n, w, upper, lower); };
    yuyv_detail::LinearRows(job, set0, set1, rowX, rowY);
}

namespace {

// The wide pass gets the largest even number of pairs, and a leftover pair is done in scalar code.
// For n = 5 it handles pairs 0 to 3 and the scalar part pair 4, which is luma 8 and 9.
void CubicRowX(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets,
               const float* lumaT, const float* chromaT, float* luma, float* u, float* v) {
    const int32_t even = n & ~1;
    if (even >= 2) YuyvCubicRowX_V234(src, even, lumaOffsets, chromaOffsets, lumaT, chromaT, luma, u, v);
    // Also ends the call for n = 0, before k could become -1. For n = 1 the wide pass is skipped
    // and only the scalar part runs.
    if (even == n) return;
    const int32_t k = n - 1;
    for (int32_t j = 2 * k; j < 2 * k + 2; ++j) {
        const uint8_t* s = src + lumaOffsets[j];
        luma[j] = YuyvCubicRowXValue(s[-2], s[0], s[2], s[4], lumaT[j]);
    }
    const uint8_t* s = src + chromaOffsets[k];
    u[k] = YuyvCubicRowXValue(s[-3], s[1], s[5], s[9], chromaT[k]);
    v[k] = YuyvCubicRowXValue(s[-1], s[3], s[7], s[11], chromaT[k]);
}

// Vertical counterpart of CubicRowX, with the same split into an even part and one last pair. The
// leftover pair k is written to bytes 4k to 4k + 3, directly after the wide pass's output.
void CubicRowY(uint8_t* dst, int32_t n, const float* t, const float* luma0, const float* luma1, const float* luma2,
               const float* luma3, const float* u0, const float* u1, const float* u2, const float* u3, const float* v0,
               const float* v1, const float* v2, const float* v3) {
    const int32_t even = n & ~1;
    if (even >= 2) YuyvCubicRowY_V234(dst, even, t, luma0, luma1, luma2, luma3, u0, u1, u2, u3, v0, v1, v2, v3);
    if (even == n) return;
    const int32_t k = n - 1;
    const float tf = *t;
    uint8_t* d = dst + 4 * k;
    d[0] = YuyvCubicStore(YuyvCubicRowYValue(luma0[2 * k], luma1[2 * k], luma2[2 * k], luma3[2 * k], tf));
    d[1] = YuyvCubicStore(YuyvCubicRowYValue(u0[k], u1[k], u2[k], u3[k], tf));
    d[2] =
        YuyvCubicStore(YuyvCubicRowYValue(luma0[2 * k + 1], luma1[2 * k + 1], luma2[2 * k + 1], luma3[2 * k + 1], tf));
    d[3] = YuyvCubicStore(YuyvCubicRowYValue(v0[k], v1[k], v2[k], v3[k], tf));
}

}  // namespace

// Generates the two cubic passes and the row function for one variant. Variants 2 and 3 therefore
// run identical cubic code under separate names; variant 4 is written out because its row function
// differs.
#define QN_YUYV_CUBIC_FORWARD(variant)                                                                                 \
    void CubicRowXYuyv_V##variant(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets,                          \
                                  const uint32_t* chromaOffsets, const float* lumaT, const float* chromaT,             \
                                  float* luma, float* u, float* v) {                                                   \
        CubicRowX(src, n, lumaOffsets, chromaOffsets, lumaT, chromaT, luma, u, v);                                     \
    }                                                                                                                  \
    void CubicRowYYuyv_V##variant(uint8_t* dst, int32_t n, const float* t, const float* luma0, const float* luma1,     \
                                  const float* luma2, const float* luma3, const float* u0, const float* u1,            \
                                  const float* u2, const float* u3, const float* v0, const float* v1, const float* v2, \
                                  const float* v3) {                                                                   \
        CubicRowY(dst, n, t, luma0, luma1, luma2, luma3, u0, u1, u2, u3, v0, v1, v2, v3);                              \
    }                                                                                                                  \
    void ResizeYuyvCubicRows_V##variant(const YuyvRowJob& job, float* const sets[4]) {                                 \
        yuyv_detail::CubicRows(job, sets, CubicRowXYuyv_V##variant, CubicRowYYuyv_V##variant);                         \
    }

QN_YUYV_CUBIC_FORWARD(2)
QN_YUYV_CUBIC_FORWARD(3)
#undef QN_YUYV_CUBIC_FORWARD

void CubicRowXYuyv_V4(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets,
                      const float* lumaT, const float* chromaT, float* luma, float* u, float* v) {
    // Used by the path without column groups; the grouped path calls CubicRowX directly for its
    // remaining pairs.
    CubicRowX(src, n, lumaOffsets, chromaOffsets, lumaT, chromaT, luma, u, v);
}

void CubicRowYYuyv_V4(uint8_t* dst, int32_t n, const float* t, const float* luma0, const float* luma1,
                      const float* luma2, const float* luma3, const float* u0, const float* u1, const float* u2,
                      const float* u3, const float* v0, const float* v1, const float* v2, const float* v3) {
    CubicRowY(dst, n, t, luma0, luma1, luma2, luma3, u0, u1, u2, u3, v0, v1, v2, v3);
}

// Runs the cubic on column groups when the job carries them, otherwise on the 128-bit passes
// alone. There is no processor check here, so cubicColumns may be set only where the AVX2 passes
// can run.
void ResizeYuyvCubicRows_V4(const YuyvRowJob& job, float* const sets[4]) {
    if (job.cubicColumns == nullptr) {
        yuyv_detail::CubicRows(job, sets, CubicRowXYuyv_V4, CubicRowYYuyv_V4);
        return;
    }
    // The AVX2 passes take the leading groups of four pairs; the pairs after
    // them go through the 128-bit passes, their U and V buffers following the
    // groups' chroma (the row set's luma and chroma areas hold 2n values each).
    const auto* columns = static_cast<const YuyvCubicColumnGroup*>(job.cubicColumns);
    // Splits the row by pairs: with 11 output pairs and 2 groups, first is 8 and rest is 3. The
    // group count must not cover more pairs than the row has, because the group passes are not
    // limited by outPairs here.
    const int32_t groups = job.cubicGroups;
    const int32_t first = 4 * groups;
    const int32_t rest = job.outPairs - first;
    const uint32_t* lumaOffsets = job.lumaOffsets;
    const uint32_t* chromaOffsets = job.chromaOffsets;
    const auto* lumaT = static_cast<const float*>(job.lumaWeights);
    const auto* chromaT = static_cast<const float*>(job.chromaWeights);
    // Float offsets of the areas inside a row set. They depend on the pair count alone, so one
    // layout fits all four sets, and the memory behind the sets must have been sized for it.
    const YuyvCubicGroupLayout layout = YuyvCubicGroupElements(job.outPairs);
    YuyvCubicSpan span;
    span.firstPair = job.cubicFirstPair;
    span.pairs = job.cubicSpanPairs;
    uint8_t* split = job.cubicSplit;
    // The buffers of one row set (the vertical passes only read them).
    const auto rowOf = [=](const float* set) {
        // The vertical passes hand over const pointers while the row struct holds mutable ones.
        // Casting is legal because the sets reach this function as plain float buffers, but only
        // rowX may write through the result.
        float* s = const_cast<float*>(set);
        return YuyvCubicGroupRow{s, s + layout.chroma, s + layout.lumaRise, s + layout.chromaRise};
    };
    // Fills one row set: first the groups, then the remaining pairs. above is another row set or
    // null, and is passed on in the same four-area form; aboveRow only has to live until the call
    // returns.
    const auto rowX = [=](const uint8_t* src, float* set, const float* above) {
        const YuyvCubicGroupRow out = rowOf(set);
        if (above == nullptr) {
            YuyvCubicRowXGroups_Avx2(src, groups, columns, span, split, out, nullptr);
        } else {
            const YuyvCubicGroupRow aboveRow = rowOf(above);
            YuyvCubicRowXGroups_Avx2(src, groups, columns, span, split, out, &aboveRow);
        }
        // Inputs are advanced by the pairs already done, two luma entries and one chroma entry
        // each. The groups use 2 * first chroma floats, so U of the rest starts there and V
        // follows after rest values.
        if (rest > 0)
            CubicRowX(src, rest, lumaOffsets + 2 * first, chromaOffsets + first, lumaT + 2 * first, chromaT + first,
                      out.luma + 2 * first, out.chroma + 2 * first, out.chroma + 2 * first + rest);
    };
    // The pairs after the groups of one destination row.
    const auto restY = [=](uint8_t* dst, const float* t, const YuyvCubicGroupRow rows[4]) {
        if (rest <= 0) return;
        // These positions must mirror where rowX put the remaining pairs. With first = 8 and rest
        // = 3, luma starts at 16, U takes 16 to 18 and V 19 to 21, which ends exactly at the 2n =
        // 22 values of 11 pairs.
        const int32_t l = 2 * first, u = 2 * first, v = 2 * first + rest;
        CubicRowY(dst + 4 * first, rest, t, rows[0].luma + l, rows[1].luma + l, rows[2].luma + l, rows[3].luma + l,
                  rows[0].chroma + u, rows[1].chroma + u, rows[2].chroma + u, rows[3].chroma + u, rows[0].chroma + v,
                  rows[1].chroma + v, rows[2].chroma + v, rows[3].chroma + v);
    };
    // Ignores the pair count and the U and V pointers, whose positions do not fit the grouped
    // layout. All areas are found from the luma pointers instead, which works only because luma
    // sits at the very start of each set.
    const auto rowY = [=](uint8_t* dst, int32_t, const float* t, const float* luma0, const float* luma1,
                          const float* luma2, const float* luma3, const float*, const float*, const float*,
                          const float*, const float*, const float*, const float*, const float*) {
        const YuyvCubicGroupRow rows[4] = {rowOf(luma0), rowOf(luma1), rowOf(luma2), rowOf(luma3)};
        YuyvCubicRowYGroups_Avx2(dst, groups, t, rows);
        restY(dst, t, rows);
    };
    // Produces two destination rows in one go from the same four row sets, each with its own
    // vertical position. It is valid only when both rows draw on the same four source rows, as
    // neighbouring rows can when enlarging.
    const auto rowYTwice = [=](uint8_t* dst0, uint8_t* dst1, const float* t0, const float* t1, float* const* s) {
        const YuyvCubicGroupRow rows[4] = {rowOf(s[0]), rowOf(s[1]), rowOf(s[2]), rowOf(s[3])};
        YuyvCubicRowYGroupsTwice_Avx2(dst0, dst1, groups, t0, t1, rows);
        // The remaining pairs have no two-row pass, so they are finished one destination row at a
        // time from the same sets.
        restY(dst0, t0, rows);
        restY(dst1, t1, rows);
    };
    // The additional callable offers the row walk the two-row pass; the 128-bit call above leaves
    // it out and gets one row at a time.
    yuyv_detail::CubicRows(job, sets, rowX, rowY, rowYTwice);
}

namespace {

// Declared without a body, so using a variant that has no specialization fails at compile time
// instead of picking some default.
template <int Variant>
struct RowsSimd;

// Gives variants 2 and 3 the same three-function interface as the scalar row types; only the
// linear and cubic names depend on the number.
#define QN_YUYV_ROWS(variant)                                                                                         \
    template <>                                                                                                       \
    struct RowsSimd<variant> {                                                                                        \
        static void Nearest(const YuyvRowJob& job) { ResizeYuyvNearestRows_V234(job); }                               \
        static void Linear(const YuyvRowJob& job, uint16_t* a, uint16_t* b) {                                         \
            ResizeYuyvLinearRows_V##variant(job, a, b);                                                               \
        }                                                                                                             \
        static void Cubic(const YuyvRowJob& job, float* const sets[4]) { ResizeYuyvCubicRows_V##variant(job, sets); } \
    };
QN_YUYV_ROWS(2)
QN_YUYV_ROWS(3)
#undef QN_YUYV_ROWS

// Variant 4 spreads the linear taps by shuffles (the driver builds their table)
// and, with AVX2, takes the cubic in groups of four pairs.
template <>
struct RowsSimd<4> {
    // These two members exist only in this specialization, so the driver template must also accept
    // row types that lack them, as it is instantiated with those too.
    static constexpr bool kLinearShuffles = true;
    // Asked at run time, unlike the constant above it. A change to this answer must keep to the
    // rule that ResizeYuyvCubicRows_V4 trusts cubicColumns without testing the processor itself.
    static bool CubicGroupsWanted() { return YuyvCubicPassesUsable(); }
    static void Nearest(const YuyvRowJob& job) { ResizeYuyvNearestRows_V234(job); }
    static void Linear(const YuyvRowJob& job, uint16_t* a, uint16_t* b) { ResizeYuyvLinearRows_V4(job, a, b); }
    static void Cubic(const YuyvRowJob& job, float* const sets[4]) { ResizeYuyvCubicRows_V4(job, sets); }
};

}  // namespace

// The second argument is looked up inside yuyv_detail, so it has to be the bare name of an
// allocator type there. Row functions and allocators are chosen independently, which is how
// variants with the same passes can still differ in their work memory.
#define QN_YUYV_INTERPOLATED(variant, allocators)                                                                   \
    int32_t ResizeYuyvInterpolated_V##variant(const uint8_t* origin, int32_t srcWidth, int32_t srcHeight,           \
                                              int32_t srcStep, int32_t regionX, int32_t regionY, int32_t width,     \
                                              int32_t height, uint8_t* dst, int32_t dstStep, int32_t outPairs,      \
                                              int32_t outRows, double xFactor, double yFactor, int32_t kind) {      \
        return yuyv_detail::Interpolated<yuyv_detail::allocators, RowsSimd<variant>>(                               \
            origin, srcWidth, srcHeight, srcStep, regionX, regionY, width, height, dst, dstStep, outPairs, outRows, \
            xFactor, yFactor, kind);                                                                                \
    }
QN_YUYV_INTERPOLATED(2, PlainAllocators)
QN_YUYV_INTERPOLATED(3, PrefetchAllocators)
QN_YUYV_INTERPOLATED(4, PlainAllocators)
#undef QN_YUYV_INTERPOLATED

}  // namespace qn::imaging
