// Linear kernels of every variant and element type, and their table slots.
// Each variant's kernels call that variant's bilinear row passes.
#include "imaging/interp/LinearKernels.h"

#include <type_traits>

#include "imaging/core/WidePaths.h"
#include "imaging/interp/KernelTable.h"
#include "imaging/interp/LinearKernelWalk.h"
#include "imaging/rowloops/BilinearRowLoops.h"

namespace qn::imaging {
namespace {

// Element, weight-table, buffer and row-weight types of one element type; the
// integer vertical passes take the row weight widened to 32 bits.
template <typename E, typename W, typename B, typename RW, typename RWArg>
struct LinearRowSet {
    using Elem = E;
    using Weight = W;
    using Buf = B;
    using RowWeight = RW;
    void (*xC4)(const E*, int32_t, const int32_t*, const W*, B*);
    // The two integers are the width and then the source pixel stride. Both are int32_t, so
    // swapping them at a call would compile.
    void (*xC3)(const E*, int32_t, int32_t, const int32_t*, const W*, B*);
    void (*xC1)(const E*, int32_t, const int32_t*, const W*, B*);
    // The count is in elements, so a multi-channel caller multiplies the width by the channel
    // count first.
    void (*y)(E*, int32_t, RWArg, const B*, const B*);
    // The count here is in pixels, unlike y, although both have the same type and are called
    // through one expression in CnPasses::Blend.
    void (*yC3of4)(E*, int32_t, RWArg, const B*, const B*);
    // Optional: two three-channel horizontal passes in one loop.
    void (*xC3Pair)(const E*, const E*, int32_t, int32_t, const int32_t*, const W*, B*, B*);
    // Optional, AVX2 only: both passes of a three-of-four row at stride 4 in one loop.
    void (*xyC3of4Fused)(E*, int32_t, RWArg, const E*, const E*, const int32_t*, const W*, const LinearFusedPlan&, B*,
                         B*, bool, bool) = nullptr;
};

using U8Rows = LinearRowSet<uint8_t, uint16_t, uint16_t, uint16_t, int32_t>;
using U16Rows = LinearRowSet<uint16_t, uint16_t, uint16_t, uint16_t, int32_t>;
using F32Rows = LinearRowSet<float, float, float, float, float>;

// Indexed by variant. Entries 0 and 1 hold the same passes, so a change to one of those functions
// affects both variants. Only entry 4 has a paired horizontal pass and a fused pass; the others
// leave the last member out, and its default makes it null, which RunCn tests before choosing the
// fused walk.
constexpr U8Rows kU8Rows[kVariantCount] = {
    {LinearRowXC4U8_V01, LinearRowXC3U8_V01, LinearRowXC1U8_V01, LinearRowYU8_V01, LinearRowYC3of4U8_V01, nullptr},
    {LinearRowXC4U8_V01, LinearRowXC3U8_V01, LinearRowXC1U8_V01, LinearRowYU8_V01, LinearRowYC3of4U8_V01, nullptr},
    {LinearRowXC4U8_V2, LinearRowXC3U8_V2, LinearRowXC1U8_V2, LinearRowYU8_V2, LinearRowYC3of4U8_V2, nullptr},
    {LinearRowXC4U8_V3, LinearRowXC3U8_V3, LinearRowXC1U8_V3, LinearRowYU8_V3, LinearRowYC3of4U8_V3, nullptr},
    {LinearRowXC4U8_V4, LinearRowXC3U8_V4, LinearRowXC1U8_V4, LinearRowYU8_V4, LinearRowYC3of4U8_V4,
     LinearRowXC3U8Pair_V4, LinearRowXYC3of4U8_Avx2},
};

// Entries 3 and 4 share the three-channel horizontal pass but nothing else. No entry has a paired
// pass, so a jump to two new rows runs the single-row pass twice.
constexpr U16Rows kU16Rows[kVariantCount] = {
    {LinearRowXC4U16_V01, LinearRowXC3U16_V01, LinearRowXC1U16_V01, LinearRowYU16_V01, LinearRowYC3of4U16_V01, nullptr},
    {LinearRowXC4U16_V01, LinearRowXC3U16_V01, LinearRowXC1U16_V01, LinearRowYU16_V01, LinearRowYC3of4U16_V01, nullptr},
    {LinearRowXC4U16_V2, LinearRowXC3U16_V2, LinearRowXC1U16_V2, LinearRowYU16_V2, LinearRowYC3of4U16_V2, nullptr},
    {LinearRowXC4U16_V3, LinearRowXC3U16_V34, LinearRowXC1U16_V3, LinearRowYU16_V3, LinearRowYC3of4U16_V3, nullptr},
    {LinearRowXC4U16_V4, LinearRowXC3U16_V34, LinearRowXC1U16_V4, LinearRowYU16_V4, LinearRowYC3of4U16_V4, nullptr},
};

// Entries 2 and 4 share their three- and four-channel horizontal passes, while their one-channel
// and vertical passes are separate. Unlike the integer tables, entries 0 and 1 differ throughout.
constexpr F32Rows kF32Rows[kVariantCount] = {
    {LinearRowXC4F32_V0, LinearRowXC3F32_V0, LinearRowXC1F32_V0, LinearRowYF32_V0, LinearRowYC3of4F32_V0, nullptr},
    {LinearRowXC4F32_V1, LinearRowXC3F32_V1, LinearRowXC1F32_V1, LinearRowYF32_V1, LinearRowYC3of4F32_V1, nullptr},
    {LinearRowXC4F32_V24, LinearRowXC3F32_V24, LinearRowXC1F32_V2, LinearRowYF32_V2, LinearRowYC3of4F32_V2, nullptr},
    {LinearRowXC4F32_V3, LinearRowXC3F32_V3, LinearRowXC1F32_V3, LinearRowYF32_V3, LinearRowYC3of4F32_V3, nullptr},
    {LinearRowXC4F32_V24, LinearRowXC3F32_V24, LinearRowXC1F32_V4, LinearRowYF32_V4, LinearRowYC3of4F32_V4, nullptr},
};

// The passes of one multi-channel call.
template <typename Rows>
struct CnPasses {
    using Elem = typename Rows::Elem;
    using Buf = typename Rows::Buf;
    const Rows& rows;
    int32_t width;
    int32_t stride;
    bool threeChannels;
    // Chooses only the vertical pass; the horizontal pass depends on threeChannels alone.
    bool threeOfFour;
    int32_t count;  // vertical pass: pixels (three of four) or elements
    const int32_t* colOffsets;
    const typename Rows::Weight* colWeights;

    // Any channel mode other than 3 goes through the four-channel pass, which is given no stride.
    void Fetch(const Elem* row, Buf* out) const {
        if (threeChannels) {
            rows.xC3(row, width, stride, colOffsets, colWeights, out);
        } else {
            rows.xC4(row, width, colOffsets, colWeights, out);
        }
    }
    // The walk calls this when it has jumped past both cached rows, passing the lower row first
    // and the upper row second. The paired pass is used only for three channels and only where the
    // table supplies one; otherwise two Fetch calls fill the same buffers.
    void FetchTwo(const Elem* a, Buf* outA, const Elem* b, Buf* outB) const {
        if (threeChannels && rows.xC3Pair != nullptr) {
            rows.xC3Pair(a, b, width, stride, colOffsets, colWeights, outA, outB);
        } else {
            Fetch(a, outA);
            Fetch(b, outB);
        }
    }
    // With a plan set, the blend also goes through the fused pass, and the two null row pointers
    // tell it to take both rows from the buffers. The fused walk comes here when the row offset
    // has not advanced, having asked the preceding Fused call to keep both rows. Without a plan,
    // count is already in the unit that the chosen vertical pass expects.
    void Blend(Elem* d, typename Rows::RowWeight w, const Buf* upper, const Buf* lower) const {
        if (plan != nullptr) {
            // Only reads them: the buffers are the walk's own.
            Fused(d, w, nullptr, nullptr, const_cast<Buf*>(upper), const_cast<Buf*>(lower), false, false);
            return;
        }
        (threeOfFour ? rows.yC3of4 : rows.y)(d, count, w, upper, lower);
    }
    // Needs a non-null plan and a table entry with a fused pass; RunCn establishes both before it
    // starts the fused walk, and nothing is checked again here. A null upperRow means the upper
    // row is already in its buffer. The keep flags ask for computed rows to be stored for the next
    // destination row.
    void Fused(Elem* d, typename Rows::RowWeight w, const Elem* upperRow, const Elem* lowerRow, Buf* upper, Buf* lower,
               bool keepUpper, bool keepLower) const {
        rows.xyC3of4Fused(d, width, w, upperRow, lowerRow, colOffsets, colWeights, *plan, upper, lower, keepUpper,
                          keepLower);
    }
    // The one-loop pass's column data, when it serves this call.
    const LinearFusedPlan* plan = nullptr;
};

// The passes of one single-channel call. It offers the same Fetch, FetchTwo and Blend as CnPasses,
// so LinearKernelWalk serves both, but it has no Fused and cannot be given to
// LinearKernelWalkFused.
template <typename Rows>
struct C1Passes {
    using Elem = typename Rows::Elem;
    using Buf = typename Rows::Buf;
    const Rows& rows;
    int32_t width;
    const int32_t* colOffsets;
    const typename Rows::Weight* colWeights;

    void Fetch(const Elem* row, Buf* out) const { rows.xC1(row, width, colOffsets, colWeights, out); }
    // There is no paired one-channel pass, so a jump costs two separate horizontal passes.
    void FetchTwo(const Elem* a, Buf* outA, const Elem* b, Buf* outB) const {
        Fetch(a, outA);
        Fetch(b, outB);
    }
    void Blend(Elem* d, typename Rows::RowWeight w, const Buf* upper, const Buf* lower) const {
        // With one element per pixel, the width is also the element count that y expects.
        rows.y(d, width, w, upper, lower);
    }
};

// Turns the untyped kernel arguments into the types named by Rows and picks the walk. The weight
// tables and row buffers must really hold those types, as the casts check nothing. Steps and row
// offsets are added to typed pointers, so they count elements, not bytes.
template <typename Rows>
void RunCn(const Rows& rows, const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,
           int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights,
           const void* colWeights, void* rowBuffer0, void* rowBuffer1, int32_t pixelStride, int32_t channelMode) {
    using Elem = typename Rows::Elem;
    using Buf = typename Rows::Buf;
    // Sets the vertical pass and its count. For a width of 100, stride 4 with mode 3 gives
    // three-of-four over 100 pixels; stride 4 with mode 4 gives the plain pass over 400 elements,
    // and stride 3 with mode 3 gives it over 300. Any mismatch of stride and mode counts as
    // three-of-four.
    const bool threeOfFour = pixelStride != channelMode;
    // Initialized by position, so the order must follow the members of CnPasses. The final null is
    // the plan, which leaves the ordinary passes selected.
    CnPasses<Rows> passes{rows,        dstWidth,
                          pixelStride, channelMode == 3,
                          threeOfFour, threeOfFour ? dstWidth : dstWidth * channelMode,
                          colOffsets,  static_cast<const typename Rows::Weight*>(colWeights),
                          nullptr};
    // Gives either walk the same typed argument list. It captures by reference, so a plan stored
    // in passes after this point is still seen by the walk.
    const auto walk = [&](auto&& fn) {
        fn(static_cast<const Elem*>(src), static_cast<Elem*>(dst), srcStep, dstStep, dstHeight, rowOffsets,
           static_cast<const typename Rows::RowWeight*>(rowWeights), static_cast<Buf*>(rowBuffer0),
           static_cast<Buf*>(rowBuffer1), passes);
    };
    // Drops the block at compile time for the 16-bit and float sets, so the planning call is never
    // instantiated with their weight types.
    if constexpr (std::is_same_v<Elem, uint8_t>) {
        // The null test limits this to table entries that have a fused pass, and the rest limits
        // it to three channels stored four elements apart. WidePathsEnabled is asked last, only
        // when the layout already fits.
        if (rows.xyC3of4Fused != nullptr && passes.threeChannels && threeOfFour && pixelStride == 4 &&
            WidePathsEnabled()) {
            // Lives on the stack while passes holds a pointer to it. That is enough because the
            // walk finishes inside this block and the function then returns.
            LinearFusedPlan plan;
            // The plan depends on the columns alone, so it is built once per call and reused for
            // each destination row. If it cannot be built, passes.plan stays null and control
            // falls through to the ordinary walk.
            if (PlanLinearRowXYC3of4U8(dstWidth, colOffsets, passes.colWeights, &plan)) {
                passes.plan = &plan;
                // The lambda is needed because a function template cannot itself be passed as an
                // argument; it lets the template types be deduced from the forwarded values.
                walk([](auto&&... a) { LinearKernelWalkFused(a...); });
                return;
            }
        }
    }
    walk([](auto&&... a) { LinearKernelWalk(a...); });
}

// One-channel counterpart of RunCn, with the same casts and the same duty on the caller to supply
// matching types. It takes no stride or channel mode and always uses the ordinary walk.
template <typename Rows>
void RunC1(const Rows& rows, const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,
           int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights,
           const void* colWeights, void* rowBuffer0, void* rowBuffer1) {
    using Elem = typename Rows::Elem;
    using Buf = typename Rows::Buf;
    C1Passes<Rows> passes{rows, dstWidth, colOffsets, static_cast<const typename Rows::Weight*>(colWeights)};
    LinearKernelWalk(static_cast<const Elem*>(src), static_cast<Elem*>(dst), srcStep, dstStep, dstHeight, rowOffsets,
                     static_cast<const typename Rows::RowWeight*>(rowWeights), static_cast<Buf*>(rowBuffer0),
                     static_cast<Buf*>(rowBuffer1), passes);
}

}  // namespace

// The variant appears twice in each use, in the name and as the index, and nothing ties the two
// together, so they must be kept equal by hand. Weights are untyped because their type varies:
// uint16_t for the integer sets, float for F32.
#define QN_LINEAR_CN(name, table, v)                                                                                \
    void name(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,    \
              const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights, const void* colWeights, \
              void* rowBuffer0, void* rowBuffer1, int32_t pixelStride, int32_t channelMode) {                       \
        RunCn(table[v], src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,        \
              colWeights, rowBuffer0, rowBuffer1, pixelStride, channelMode);                                        \
    }
// The last two parameters are unnamed and ignored. They give these kernels the same signature as
// the Cn kernels, with which they share one group of slots.
#define QN_LINEAR_C1(name, table, v)                                                                                \
    void name(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,    \
              const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights, const void* colWeights, \
              void* rowBuffer0, void* rowBuffer1, int32_t, int32_t) {                                               \
        RunC1(table[v], src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,        \
              colWeights, rowBuffer0, rowBuffer1);                                                                  \
    }

// Variants 0 and 1 get separate functions even for U8 and U16, where their passes are the same, so
// the slot macro below can paste any variant number into a name.
QN_LINEAR_CN(ResizeLinearCnU8_V0, kU8Rows, 0)
QN_LINEAR_CN(ResizeLinearCnU8_V1, kU8Rows, 1)
QN_LINEAR_CN(ResizeLinearCnU8_V2, kU8Rows, 2)
QN_LINEAR_CN(ResizeLinearCnU8_V3, kU8Rows, 3)
QN_LINEAR_CN(ResizeLinearCnU8_V4, kU8Rows, 4)
QN_LINEAR_CN(ResizeLinearCnU16_V0, kU16Rows, 0)
QN_LINEAR_CN(ResizeLinearCnU16_V1, kU16Rows, 1)
QN_LINEAR_CN(ResizeLinearCnU16_V2, kU16Rows, 2)
QN_LINEAR_CN(ResizeLinearCnU16_V3, kU16Rows, 3)
QN_LINEAR_CN(ResizeLinearCnU16_V4, kU16Rows, 4)
QN_LINEAR_CN(ResizeLinearCnF32_V0, kF32Rows, 0)
QN_LINEAR_CN(ResizeLinearCnF32_V1, kF32Rows, 1)
QN_LINEAR_CN(ResizeLinearCnF32_V2, kF32Rows, 2)
QN_LINEAR_CN(ResizeLinearCnF32_V3, kF32Rows, 3)
QN_LINEAR_CN(ResizeLinearCnF32_V4, kF32Rows, 4)
QN_LINEAR_C1(ResizeLinearC1U8_V0, kU8Rows, 0)
QN_LINEAR_C1(ResizeLinearC1U8_V1, kU8Rows, 1)
QN_LINEAR_C1(ResizeLinearC1U8_V2, kU8Rows, 2)
QN_LINEAR_C1(ResizeLinearC1U8_V3, kU8Rows, 3)
QN_LINEAR_C1(ResizeLinearC1U8_V4, kU8Rows, 4)
QN_LINEAR_C1(ResizeLinearC1U16_V0, kU16Rows, 0)
QN_LINEAR_C1(ResizeLinearC1U16_V1, kU16Rows, 1)
QN_LINEAR_C1(ResizeLinearC1U16_V2, kU16Rows, 2)
QN_LINEAR_C1(ResizeLinearC1U16_V3, kU16Rows, 3)
QN_LINEAR_C1(ResizeLinearC1U16_V4, kU16Rows, 4)
QN_LINEAR_C1(ResizeLinearC1F32_V0, kF32Rows, 0)
QN_LINEAR_C1(ResizeLinearC1F32_V1, kF32Rows, 1)
QN_LINEAR_C1(ResizeLinearC1F32_V2, kF32Rows, 2)
QN_LINEAR_C1(ResizeLinearC1F32_V3, kF32Rows, 3)
QN_LINEAR_C1(ResizeLinearC1F32_V4, kF32Rows, 4)

#undef QN_LINEAR_CN
#undef QN_LINEAR_C1

#define QN_LINEAR_SLOTS(v)                                                                                \
    LinearKernelSlots {                                                                                   \
        {                                                                                                 \
            ResizeLinearCnU8_V##v, ResizeLinearCnU16_V##v, ResizeLinearCnF32_V##v, ResizeLinearC1U8_V##v, \
                ResizeLinearC1U16_V##v, ResizeLinearC1F32_V##v                                            \
        }                                                                                                 \
    }

constinit const LinearKernelSlots kLinearKernelSlots[kVariantCount] = {
    QN_LINEAR_SLOTS(0), QN_LINEAR_SLOTS(1), QN_LINEAR_SLOTS(2), QN_LINEAR_SLOTS(3), QN_LINEAR_SLOTS(4)};

#undef QN_LINEAR_SLOTS

}  // namespace qn::imaging
