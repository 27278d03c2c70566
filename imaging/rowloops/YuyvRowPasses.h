// Row passes of the packed YUV 4:2:2 (Y0 U Y1 V) resize.
//
// A horizontal pass (RowX) resamples one source row at the destination's
// positions into three row buffers (luma per destination pixel, U and V per
// destination pair); a vertical pass (RowY) combines two (linear) or four
// (cubic) buffered rows with one weight into a packed destination row.
//
// The passes check nothing: the caller keeps every tap inside the source row,
// passes tables of the sizes below and, for the SIMD passes, 16-byte aligned
// luma weight tables and luma buffers. Offsets are byte offsets from the
// source base: luma offsets even, chroma offsets multiples of 4.
#pragma once

#include <cstdint>

namespace qn::imaging {

// Linear horizontal pass: for n destination pairs,
//   luma[j] = (s[o]*w0 + s[o+2]*w1 + 128) >> 8     (o = lumaOffsets[j])
//   U[k]    = (s[c+1]*w0 + s[c+5]*w1 + 128) >> 8   (c = chromaOffsets[k])
//   V[k]    = (s[c+3]*w0 + s[c+7]*w1 + 128) >> 8
// with 14-bit weight pairs (w0, w1), w0 + w1 = 16384; the buffers hold the
// sample times 64. Nothing is written for n <= 0.
void YuyvLinearRowX_V01(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets,
                        const uint16_t* lumaWeights, const uint16_t* chromaWeights, uint16_t* luma, uint16_t* u,
                        uint16_t* v);
void YuyvLinearRowX_V234(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets,
                         const uint16_t* lumaWeights, const uint16_t* chromaWeights, uint16_t* luma, uint16_t* u,
                         uint16_t* v);

// Variant 4's linear horizontal pass takes the taps of each group of four
// destination pairs from 16-byte windows of the row, spread by byte shuffles
// built once per call: masks for luma 8g..8g+3 and 8g+4..8g+7 (zero-extended
// word pairs left, right) and for the chroma of pairs 4g, 4g+1 and 4g+2, 4g+3
// (U left, U right, V left, V right), with the windows' byte offsets.
struct alignas(16) YuyvLinearShuffleGroup {
    uint8_t luma[2][16];
    uint8_t chroma[2][16];
    uint32_t lumaBase;
    uint32_t chromaBase[2];
    uint32_t unused;
};
static_assert(sizeof(YuyvLinearShuffleGroup) == 80);

// Fills groups[0 .. n/4) from the pass's offset tables; false when the taps
// of some group do not fit one window inside the row of rowBytes bytes (the
// SSE2 passes serve the call then).
bool BuildYuyvLinearShuffles(int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets, int64_t rowBytes,
                             YuyvLinearShuffleGroup* groups);

// Variant 4's linear passes over one row buffer in destination order (Y0 U
// Y1 V words, 4n a row), with the same values as the passes above.
void YuyvLinearRowXInterleaved_V4(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets,
                                  const uint32_t* chromaOffsets, const uint16_t* lumaWeights,
                                  const uint16_t* chromaWeights, const YuyvLinearShuffleGroup* groups, uint16_t* out);
void YuyvLinearRowYInterleaved_V4(uint8_t* dst, int32_t n, int32_t w, const uint16_t* upper, const uint16_t* lower);

// Linear vertical pass: every element becomes
//   (e1*(16384 - w) + e2*w + 524288) >> 20
// and destination pair k receives luma 2k, U k, luma 2k+1, V k.
void YuyvLinearRowY_V01(uint8_t* dst, int32_t n, int32_t w, const uint16_t* luma1, const uint16_t* luma2,
                        const uint16_t* u1, const uint16_t* u2, const uint16_t* v1, const uint16_t* v2);
void YuyvLinearRowY_V234(uint8_t* dst, int32_t n, int32_t w, const uint16_t* luma1, const uint16_t* luma2,
                         const uint16_t* u1, const uint16_t* u2, const uint16_t* v1, const uint16_t* v2);

// Cubic horizontal pass (even n >= 2): the Lagrange cubic through the taps at
// -1, 0, +1, +2 around the second tap, evaluated at each position t, stored
// as unrounded floats.
//   luma[j] = N(s[o-2], s[o], s[o+2], s[o+4], t)
//   U[k]    = N(s[c-3], s[c+1], s[c+5], s[c+9], t)
//   V[k]    = N(s[c-1], s[c+3], s[c+7], s[c+11], t)
void YuyvCubicRowX_V234(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets,
                        const float* lumaT, const float* chromaT, float* luma, float* u, float* v);

// Cubic vertical pass (even n >= 2): the cubic across four buffered rows at
// the row position *t, + 0.5000001, truncated, limited to 0..255, packed.
void YuyvCubicRowY_V234(uint8_t* dst, int32_t n, const float* t, const float* luma0, const float* luma1,
                        const float* luma2, const float* luma3, const float* u0, const float* u1, const float* u2,
                        const float* u3, const float* v0, const float* v1, const float* v2, const float* v3);

// Variant 4's AVX2 cubic passes work on groups of four destination pairs
// (eight luma values, four U and four V) with column data computed once per
// call: the weights a, b, c of every position and, for the luma taps, byte
// shuffles that take two destinations' taps from one 16-byte window of the
// source row (the window starts at the first tap of the first of them).
//
// Within a group the row buffers hold the values in lane order: luma of the
// destination pixels 0, 1, 4, 5, 2, 3, 6, 7 of the group, then (in the chroma
// buffer) U of pairs 0 and 2, V of pairs 0 and 2, U of pairs 1 and 3, V of
// pairs 1 and 3. The vertical pass writes the packed destination from that
// order; the values themselves are those of the scalar steps below.
struct alignas(32) YuyvCubicColumnGroup {
    uint8_t lumaShuffles[2][32];  // windows of pixels 0,1 | 2,3 and 4,5 | 6,7
    float lumaA[8], lumaB[8], lumaC[8];
    float chromaA[8], chromaB[8], chromaC[8];
};
static_assert(sizeof(YuyvCubicColumnGroup) == 256);

// Fills groups[0 .. n/4) from the cubic tables and returns how many leading
// groups the AVX2 passes can take: those whose luma windows lie inside the
// row of rowBytes bytes and hold both destinations' taps. The pairs from
// 4 * that count on are left to the 128-bit passes.
int32_t BuildYuyvCubicColumns(int32_t n, const uint32_t* lumaOffsets, const float* lumaT, const float* chromaT,
                              int64_t rowBytes, YuyvCubicColumnGroup* groups);

// Horizontal pass over `groups` groups: luma[8g ..] and chroma[8g ..] in lane
// order. Needs AVX2; luma 32-byte aligned.
void YuyvCubicRowXGroups_Avx2(const uint8_t* src, int32_t groups, const uint32_t* lumaOffsets,
                              const uint32_t* chromaOffsets, const YuyvCubicColumnGroup* columns, float* luma,
                              float* chroma);

// Vertical pass over `groups` groups of four buffered rows (taps p0..p3) at
// the row position *t into 16 destination bytes a group. Needs AVX2; luma
// buffers 32-byte aligned.
void YuyvCubicRowYGroups_Avx2(uint8_t* dst, int32_t groups, const float* t, const float* const luma[4],
                              const float* const chroma[4]);
// The same for two destination rows of one window (positions *t0 and *t1),
// the differences of the four rows formed once for both.
void YuyvCubicRowYGroupsTwice_Avx2(uint8_t* dst0, uint8_t* dst1, int32_t groups, const float* t0, const float* t1,
                                   const float* const luma[4], const float* const chroma[4]);

// The cubic of both passes in single precision, each step rounded in this
// order; the scalar code of the resize drivers uses the same steps so that
// an odd last pair matches the SIMD passes.
inline float YuyvCubicRowXValue(float p0, float p1, float p2, float p3, float t) {
    const float a = t + 1.0f;
    const float b = (t * 0.5f) * a;
    const float c = ((t - 1.0f) * 0.3333333f) * b;
    const float d1 = p1 - p0;
    const float d2 = (p2 - p1) - d1;
    const float d3 = ((p3 - p2) - p2) + (p1 - d2);
    return (p0 + a * d1) + (b * d2 + c * d3);
}

inline float YuyvCubicRowYValue(float e1, float e2, float e3, float e4, float t) {
    const float a = t + 1.0f;
    const float b = (t * 0.5f) * a;
    const float c = ((t - 1.0f) * 0.3333333f) * b;
    const float d1 = e2 - e1;
    const float d2 = (e3 - e2) - d1;
    const float d3 = (e4 - d2) + ((e2 - e3) - e3);
    return (e1 + a * d1) + (b * d2 + c * d3);
}

// The vertical pass's store: + 0.5000001 in single precision, truncated
// toward zero, limited to 0..255.
inline uint8_t YuyvCubicStore(float x) {
    const float r = x + 0.5000001f;
    if (!(r > 0.0f)) return 0;
    if (r >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(r));
}

}  // namespace qn::imaging
