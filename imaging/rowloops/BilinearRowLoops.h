// Bilinear row passes of the general resize (interpolation kind 2).
//
// A horizontal pass (LinearRowX...) interpolates one source row at the
// destination's column positions into a row buffer; a vertical pass
// (LinearRowY... over whole rows, LinearRowYC3of4... for three channels of
// four-element destination pixels) blends two such buffers into one
// destination row.
//
// Element types: U8, U16, F32; all offsets and counts are in elements.
// Row buffers: U8 rows hold the sample times 64 in 16-bit elements, U16 rows the
// plain 16-bit sample, F32 rows floats; pixels are packed with 4 (C4), 3 (C3,
// whatever the source pixel stride) or 1 (C1) elements. Buffers and weight
// tables start on 16-byte boundaries and carry slack after the last element
// (the resize driver allocates width + 4 pixels): the vector forms may store
// whole vectors past the row's last element and read the element after it.
//
// xOffsets: per destination pixel the element offset of the left source pixel
// (signed: at a one-column region the left pixel lies left of the origin); the
// right source pixel starts one pixel stride further on. U8/U16 xWeights hold
// the pair (left, right) of 14-bit weights summing to 16384; F32 xWeights the
// weight t of the right pixel. Vertical weights are those of the lower row
// (0..16384, or a float).
//
// Integer members give identical results in every variant. F32 members
// evaluate either in double precision, rounding once when storing, or with
// every operation rounded to float (horizontal d = b - a, p = d * t, r = p + a;
// vertical c = 1 - w, p1 = u * c, p2 = l * w, r = p1 + p2), as each variant's
// member states below.
//
// Counts of zero or less read and write nothing. Nothing else is checked.
#pragma once

#include <cstdint>

namespace qn::imaging {

// ---------------------------------------------------------------- shapes

using LinearRowXU8Fn = void (*)(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                                uint16_t* rowOut);
using LinearRowXU16Fn = void (*)(const uint16_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                                 uint16_t* rowOut);
using LinearRowXF32Fn = void (*)(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                                 float* rowOut);
using LinearRowXC3U8Fn = void (*)(const uint8_t* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                                  const uint16_t* xWeights, uint16_t* rowOut);
using LinearRowXC3U16Fn = void (*)(const uint16_t* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                                   const uint16_t* xWeights, uint16_t* rowOut);
using LinearRowXC3F32Fn = void (*)(const float* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                                   const float* xWeights, float* rowOut);
using LinearRowYU8Fn = void (*)(uint8_t* dst, int32_t count, int32_t weight, const uint16_t* upper,
                                const uint16_t* lower);
using LinearRowYU16Fn = void (*)(uint16_t* dst, int32_t count, int32_t weight, const uint16_t* upper,
                                 const uint16_t* lower);
using LinearRowYF32Fn = void (*)(float* dst, int32_t count, float weight, const float* upper, const float* lower);

// ---------------------------------------------------------------- members

#define QN_LINEAR_ROW_X_C4C1(name, T, W, B) \
    void name(const T* src, int32_t width, const int32_t* xOffsets, const W* xWeights, B* rowOut)
#define QN_LINEAR_ROW_X_C3(name, T, W, B) \
    void name(const T* src, int32_t width, int32_t stride, const int32_t* xOffsets, const W* xWeights, B* rowOut)
#define QN_LINEAR_ROW_Y(name, T, WT, B) void name(T* dst, int32_t count, WT weight, const B* upper, const B* lower)

// Horizontal, four channels.
QN_LINEAR_ROW_X_C4C1(LinearRowXC4U8_V01, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC4U8_V2, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC4U8_V3, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC4U8_V4, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC4U16_V01, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC4U16_V2, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC4U16_V3, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC4U16_V4, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC4F32_V0, float, float, float);   // double
QN_LINEAR_ROW_X_C4C1(LinearRowXC4F32_V1, float, float, float);   // single
QN_LINEAR_ROW_X_C4C1(LinearRowXC4F32_V24, float, float, float);  // single
QN_LINEAR_ROW_X_C4C1(LinearRowXC4F32_V3, float, float, float);   // double

// Horizontal, three channels of source pixels `stride` (3 or 4) elements apart.
QN_LINEAR_ROW_X_C3(LinearRowXC3U8_V01, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C3(LinearRowXC3U8_V2, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C3(LinearRowXC3U8_V3, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C3(LinearRowXC3U8_V4, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C3(LinearRowXC3U16_V01, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C3(LinearRowXC3U16_V2, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C3(LinearRowXC3U16_V34, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C3(LinearRowXC3F32_V0, float, float, float);   // double
QN_LINEAR_ROW_X_C3(LinearRowXC3F32_V1, float, float, float);   // single
QN_LINEAR_ROW_X_C3(LinearRowXC3F32_V24, float, float, float);  // single
QN_LINEAR_ROW_X_C3(LinearRowXC3F32_V3, float, float, float);   // double

// Horizontal, one channel.
QN_LINEAR_ROW_X_C4C1(LinearRowXC1U8_V01, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC1U8_V2, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC1U8_V3, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC1U8_V4, uint8_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC1U16_V01, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC1U16_V2, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC1U16_V3, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC1U16_V4, uint16_t, uint16_t, uint16_t);
QN_LINEAR_ROW_X_C4C1(LinearRowXC1F32_V0, float, float, float);  // double
QN_LINEAR_ROW_X_C4C1(LinearRowXC1F32_V1, float, float, float);  // single, as are V2..V4
QN_LINEAR_ROW_X_C4C1(LinearRowXC1F32_V2, float, float, float);
QN_LINEAR_ROW_X_C4C1(LinearRowXC1F32_V3, float, float, float);
QN_LINEAR_ROW_X_C4C1(LinearRowXC1F32_V4, float, float, float);

// Vertical, `count` contiguous elements.
QN_LINEAR_ROW_Y(LinearRowYU8_V01, uint8_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYU8_V2, uint8_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYU8_V3, uint8_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYU8_V4, uint8_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYU16_V01, uint16_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYU16_V2, uint16_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYU16_V3, uint16_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYU16_V4, uint16_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYF32_V0, float, float, float);  // double
QN_LINEAR_ROW_Y(LinearRowYF32_V1, float, float, float);  // single, as are V2..V4
QN_LINEAR_ROW_Y(LinearRowYF32_V2, float, float, float);
QN_LINEAR_ROW_Y(LinearRowYF32_V3, float, float, float);
QN_LINEAR_ROW_Y(LinearRowYF32_V4, float, float, float);

// Vertical, three buffer elements a pixel into elements 0..2 of four-element
// destination pixels (`count` is the width in pixels); element 3 keeps its
// value. The vector forms store whole pixels, putting back the fourth element
// they read, so nothing else may write the row meanwhile.
QN_LINEAR_ROW_Y(LinearRowYC3of4U8_V01, uint8_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYC3of4U8_V2, uint8_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYC3of4U8_V3, uint8_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYC3of4U8_V4, uint8_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYC3of4U16_V01, uint16_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYC3of4U16_V2, uint16_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYC3of4U16_V3, uint16_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYC3of4U16_V4, uint16_t, int32_t, uint16_t);
QN_LINEAR_ROW_Y(LinearRowYC3of4F32_V0, float, float, float);  // double
QN_LINEAR_ROW_Y(LinearRowYC3of4F32_V1, float, float, float);  // single
QN_LINEAR_ROW_Y(LinearRowYC3of4F32_V2, float, float, float);  // single
QN_LINEAR_ROW_Y(LinearRowYC3of4F32_V3, float, float, float);  // double, 1 - w rounded to float first
QN_LINEAR_ROW_Y(LinearRowYC3of4F32_V4, float, float, float);  // single

// Two horizontal passes over rows `srcA` and `srcB` with the same table, in one
// loop (the kernels use it when a destination row needs two new source rows).
// The buffers receive exactly what two LinearRowXC3U8_V4 calls would write.
void LinearRowXC3U8Pair_V4(const uint8_t* srcA, const uint8_t* srcB, int32_t width, int32_t stride,
                           const int32_t* xOffsets, const uint16_t* xWeights, uint16_t* rowOutA, uint16_t* rowOutB);

// Variant 4 on processors with AVX2: one destination row of three-of-four U8
// pixels (source pixel stride 4) from two source rows, both horizontal passes
// and the vertical pass in one loop, with the integers of the passes above.
// With upperRow null the upper row's horizontal results come from upperBuf,
// with both rows null both rows' results come from the buffers.
// keepUpper / keepLower store a computed row's results in its buffer (three
// elements a pixel, as LinearRowXC3U8_V4 writes them) for later destination
// rows; pixels that the 256-bit loop does not take, and rows with weight
// 16384, go through the buffers whatever the flags.
//
// The column data, made once per table (PlanLinearRowXYC3of4U8) for tables of
// at most kLinearFusedMaxPixels pixels: the leading pixels that the 256-bit
// loop takes (whole groups of eight whose source windows, two destination
// pixels each, stay inside the span of the table's pixel pairs), whether their
// left pixels are all two pixels apart (one 32-byte window per four), the
// shuffle of each group of four and the doubled right weights, four lanes a pixel.
inline constexpr int32_t kLinearFusedMaxPixels = 2048;
struct LinearFusedPlan {
    int32_t vectorPixels = 0;
    bool adjacent = false;
    alignas(32) int16_t rightWeights[4 * kLinearFusedMaxPixels];
    uint8_t shuffles[kLinearFusedMaxPixels / 4];
};
// False (and no plan) for a table wider than kLinearFusedMaxPixels.
bool PlanLinearRowXYC3of4U8(int32_t width, const int32_t* xOffsets, const uint16_t* xWeights, LinearFusedPlan* plan);
void LinearRowXYC3of4U8_Avx2(uint8_t* dst, int32_t width, int32_t weight, const uint8_t* upperRow,
                             const uint8_t* lowerRow, const int32_t* xOffsets, const uint16_t* xWeights,
                             const LinearFusedPlan& plan, uint16_t* upperBuf, uint16_t* lowerBuf, bool keepUpper,
                             bool keepLower);

#undef QN_LINEAR_ROW_X_C4C1
#undef QN_LINEAR_ROW_X_C3
#undef QN_LINEAR_ROW_Y

}  // namespace qn::imaging
