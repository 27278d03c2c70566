// Internals of the packed YUV 4:2:2 resize (ResizeYuyvImage): the argument
// checks and geometry shared by every variant, the coordinate and weight
// tables, and the drivers of each processor variant.
//
// Coordinates: the region's x counts pixel pairs (the origin moves 4 bytes a
// unit); its real left edge is pixel 2x, and clipping and edge handling use
// that real extent. Row indices in the tables are relative to the region's
// top row (negative for rows above it); column offsets are byte offsets from
// the start of the source image row, so that windows reaching left of the
// region stay non-negative.
#pragma once

#include <cstdint>

namespace qn::imaging {

// The region after the checks and clipping, and the size to write.
struct YuyvResizeGeometry {
    const uint8_t* origin = nullptr;  // the region's first byte
    int32_t regionX = 0;              // in pixel pairs
    int32_t regionY = 0;              // in rows
    int32_t width = 0;                // clipped region width, pixels (even)
    int32_t height = 0;               // clipped region height, rows
    int32_t outPairs = 0;             // destination pairs written per row
    int32_t outRows = 0;              // destination rows written
};

// Runs the checks of ResizeYuyvImage in their order and computes the
// geometry. Returns 0 (and fills *g), or the status of the first failing
// check. The supersampling kind's factor limit is tested here as well, after
// the written size.
int32_t PlanYuyvResize(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,
                       int32_t roiY, int32_t roiWidth, int32_t roiHeight, const uint8_t* dst, int32_t dstWidth,
                       int32_t dstHeight, double xFactor, double yFactor, int32_t kind, YuyvResizeGeometry* g);

// Pixel pairs per row that the supersampling accumulator holds: (outPairs + 1)
// in single precision times 1/xFactor, truncated, plus 1, at most the clipped
// region width.
int32_t YuyvSupersampleSpan(int32_t outPairs, double xFactor, int32_t width);

// Small-source fall-back of the interpolating kinds: cubic needs 8x4 source
// pixels, linear 4x2; smaller images use the next simpler kind.
int32_t YuyvEffectiveKind(int32_t kind, int32_t srcWidth, int32_t srcHeight);

// ---------------------------------------------------------------- tables

// One axis of the mapping: the region's first index in the image, its extent
// and the image's extent, all in the axis's unit (pixels, pairs or rows).
struct YuyvAxis {
    int32_t start;
    int32_t count;
    int32_t imageCount;
    double factor;
};

// Nearest (centre mapping): rows[j] = source row of destination row j;
// lumaOffsets[k] = byte of the Y of destination pixel k's source pixel,
// chromaOffsets[i] = first byte of destination pair i's source pair.
void BuildYuyvNearestTables(const YuyvAxis& rows, const YuyvAxis& pixels, const YuyvAxis& pairs, int32_t outRows,
                            int32_t outPairs, int32_t* rowIndex, uint32_t* lumaOffsets, uint32_t* chromaOffsets);

// Linear (corner mapping): the upper row / left tap, 14-bit weights of the
// lower row / the (left, right) weight pairs.
void BuildYuyvLinearTables(const YuyvAxis& rows, const YuyvAxis& pixels, const YuyvAxis& pairs, int32_t outRows,
                           int32_t outPairs, int32_t* rowIndex, uint16_t* rowWeights, uint32_t* lumaOffsets,
                           uint16_t* lumaWeights, uint32_t* chromaOffsets, uint16_t* chromaWeights);

// Cubic (corner mapping): the second tap of each four-tap window and the
// position t relative to it (-1 to 2).
void BuildYuyvCubicTables(const YuyvAxis& rows, const YuyvAxis& pixels, const YuyvAxis& pairs, int32_t outRows,
                          int32_t outPairs, int32_t* rowIndex, float* rowT, uint32_t* lumaOffsets, float* lumaT,
                          uint32_t* chromaOffsets, float* chromaT);

// ---------------------------------------------------------------- drivers

// Kinds 1, 2 and 4 (after the small-source fall-back, applied inside).
// 0, or -9 when work memory was not obtained (nothing written then).
#define QN_YUYV_INTERPOLATED(name)                                                                                \
    int32_t name(const uint8_t* origin, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t regionX,    \
                 int32_t regionY, int32_t width, int32_t height, uint8_t* dst, int32_t dstStep, int32_t outPairs, \
                 int32_t outRows, double xFactor, double yFactor, int32_t kind)
QN_YUYV_INTERPOLATED(ResizeYuyvInterpolated_V0);
QN_YUYV_INTERPOLATED(ResizeYuyvInterpolated_V1);
QN_YUYV_INTERPOLATED(ResizeYuyvInterpolated_V2);
QN_YUYV_INTERPOLATED(ResizeYuyvInterpolated_V3);
QN_YUYV_INTERPOLATED(ResizeYuyvInterpolated_V4);
#undef QN_YUYV_INTERPOLATED

// Kind 8: area averaging with footprints xs x ys (both at least 1) over the
// region of width x height; `span` pairs of accumulator. 0, or -9.
#define QN_YUYV_SUPERSAMPLE(name)                                                                     \
    int32_t name(const uint8_t* origin, uint8_t* dst, int32_t srcStep, int32_t dstStep, int32_t span, \
                 int32_t outPairs, int32_t outRows, double xs, double ys, double area, int32_t width, int32_t height)
QN_YUYV_SUPERSAMPLE(ResizeYuyvSupersample_V0);
QN_YUYV_SUPERSAMPLE(ResizeYuyvSupersample_V1);
QN_YUYV_SUPERSAMPLE(ResizeYuyvSupersample_V2);
QN_YUYV_SUPERSAMPLE(ResizeYuyvSupersample_V3);
QN_YUYV_SUPERSAMPLE(ResizeYuyvSupersample_V4);
#undef QN_YUYV_SUPERSAMPLE

// ---------------------------------------------------------------- row functions

// What the row functions of the interpolating kinds share: the source rows
// (rowBase(r) = imageRow0 + r * srcStep is the start of the image row r rows
// below the region's top), the destination and the tables.
struct YuyvRowJob {
    const uint8_t* imageRow0;  // start of the image row holding the region's top row
    int32_t srcStep;
    uint8_t* dst;
    int32_t dstStep;
    int32_t outPairs;
    int32_t outRows;
    const int32_t* rowIndex;
    const uint32_t* lumaOffsets;
    const uint32_t* chromaOffsets;
    const void* rowWeights;  // 16-bit (linear) or float (cubic)
    const void* lumaWeights;
    const void* chromaWeights;
    const void* linearShuffles = nullptr;  // variant 4's linear tap shuffles, when usable
    const void* cubicColumns = nullptr;    // variant 4's AVX2 cubic column data, when used
    int32_t cubicGroups = 0;               // leading groups of four pairs that it covers
    int32_t cubicFirstPair = 0;            // the source pairs those groups read
    int32_t cubicSpanPairs = 0;
    uint8_t* cubicSplit = nullptr;  // work area of their horizontal pass

    const uint8_t* Row(int32_t r) const { return imageRow0 + static_cast<intptr_t>(r) * srcStep; }
    uint8_t* DstRow(int32_t j) const { return dst + static_cast<intptr_t>(j) * dstStep; }
};

void ResizeYuyvNearestRows_V01(const YuyvRowJob& job);
void ResizeYuyvNearestRows_V234(const YuyvRowJob& job);

// Linear: two row sets of 16-bit values (luma 2n, then U n, then V n at the
// offsets of YuyvRowSetLayout).
void ResizeYuyvLinearRows_V0(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1);
void ResizeYuyvLinearRows_V1(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1);
void ResizeYuyvLinearRows_V2(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1);
void ResizeYuyvLinearRows_V3(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1);
void ResizeYuyvLinearRows_V4(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1);

// Cubic: four row sets of floats.
void ResizeYuyvCubicRows_V0(const YuyvRowJob& job, float* const sets[4]);
void ResizeYuyvCubicRows_V1(const YuyvRowJob& job, float* const sets[4]);
void ResizeYuyvCubicRows_V2(const YuyvRowJob& job, float* const sets[4]);
void ResizeYuyvCubicRows_V3(const YuyvRowJob& job, float* const sets[4]);
void ResizeYuyvCubicRows_V4(const YuyvRowJob& job, float* const sets[4]);

// Cubic horizontal pass of one source row (any pair count) and vertical pass
// of four row sets into one destination row. Variants 2 to 4 hand the even
// part to the SSE2 passes and compute an odd last pair themselves.
#define QN_YUYV_CUBIC_X(name)                                                                            \
    void name(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets, \
              const float* lumaT, const float* chromaT, float* luma, float* u, float* v)
#define QN_YUYV_CUBIC_Y(name)                                                                                          \
    void name(uint8_t* dst, int32_t n, const float* t, const float* luma0, const float* luma1, const float* luma2,     \
              const float* luma3, const float* u0, const float* u1, const float* u2, const float* u3, const float* v0, \
              const float* v1, const float* v2, const float* v3)
QN_YUYV_CUBIC_X(CubicRowXYuyv_V0);
QN_YUYV_CUBIC_X(CubicRowXYuyv_V1);
QN_YUYV_CUBIC_X(CubicRowXYuyv_V2);
QN_YUYV_CUBIC_X(CubicRowXYuyv_V3);
QN_YUYV_CUBIC_X(CubicRowXYuyv_V4);
QN_YUYV_CUBIC_Y(CubicRowYYuyv_V0);
QN_YUYV_CUBIC_Y(CubicRowYYuyv_V1);
QN_YUYV_CUBIC_Y(CubicRowYYuyv_V2);
QN_YUYV_CUBIC_Y(CubicRowYYuyv_V3);
QN_YUYV_CUBIC_Y(CubicRowYYuyv_V4);
#undef QN_YUYV_CUBIC_X
#undef QN_YUYV_CUBIC_Y

// Element offsets of the three buffers in one row set of n pairs: luma at 0
// (2n elements), U and V each starting on a 16-byte boundary.
struct YuyvRowSetLayout {
    int64_t u;
    int64_t v;
    int64_t total;
};
YuyvRowSetLayout YuyvRowSetElements(int32_t outPairs, int32_t elementBytes);

}  // namespace qn::imaging
