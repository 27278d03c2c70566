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
// call. The horizontal pass first splits the source pairs that the groups
// read into a luma row (one byte a pixel) and a chroma row (U and V of each
// pair); a 16-byte window of the luma row then holds the taps of four
// destination pixels, one of the chroma row those of two destination pairs.
// Each 128-bit lane takes its values' taps from its own window by byte
// shuffles, forms the tap differences in integers (they are exact for byte
// taps, so they equal the single-precision ones) and only then converts.
//
// Within a group the row buffers hold the values in lane order: luma of the
// destination pixels 0 to 7 of the group, then (in the chroma buffer) U and V
// of pairs 0, 1 | U and V of pairs 2, 3. The vertical pass writes the packed
// destination from that order; the values themselves are those of the scalar
// steps below.
struct alignas(32) YuyvCubicColumnGroup {
    // Per value, in its 32-bit lane, the byte shuffle of its lane's window
    // that gives its taps p0 p1 p1 p2.
    uint8_t lumaTaps[32];
    uint8_t chromaTaps[32];
    float lumaA[8], lumaB[8], lumaC[8];
    float chromaA[8], chromaB[8], chromaC[8];
    // Byte offsets of the two lanes' windows in the luma and the chroma row.
    int32_t lumaWindow[2];
    int32_t chromaWindow[2];
};
static_assert(sizeof(YuyvCubicColumnGroup) == 288);

// The source pairs the groups read: firstPair .. firstPair + pairs - 1.
struct YuyvCubicSpan {
    int32_t firstPair = 0;
    int32_t pairs = 0;
};

// Bytes of one split row (luma or chroma) of a span of `pairs` pairs, with
// room for a window read from its last byte; the work area of the horizontal
// pass holds the two rows, 32-byte aligned.
inline int64_t YuyvCubicSplitRowBytes(int32_t pairs) { return (2 * int64_t{pairs} + 16 + 31) / 32 * 32; }

// Fills groups[0 .. n/4) from the cubic tables and returns how many leading
// groups the AVX2 passes can take (those whose taps fit their lanes'
// windows), with the span of source pairs they read. The pairs from 4 * that
// count on are left to the 128-bit passes.
int32_t BuildYuyvCubicColumns(int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets, const float* lumaT,
                              const float* chromaT, YuyvCubicColumnGroup* groups, YuyvCubicSpan* span);

// One buffered row of the AVX2 passes: the values of the groups in lane
// order (luma[8g ..], chroma[8g ..]) and, for the vertical pass, their rise
// from the row above (this row's values minus that row's, each difference
// rounded as the scalar steps round e2 - e1 and e3 - e2). All 32-byte aligned.
struct YuyvCubicGroupRow {
    float* luma;
    float* chroma;
    float* lumaRise;
    float* chromaRise;
};

// Element offsets of those buffers in one row set of n pairs, the luma and
// chroma areas 2n values each (the 128-bit passes take the pairs after the
// groups from them), the rise areas 8 values a group.
struct YuyvCubicGroupLayout {
    int64_t chroma;
    int64_t lumaRise;
    int64_t chromaRise;
    int64_t total;
};
YuyvCubicGroupLayout YuyvCubicGroupElements(int32_t n);

// Horizontal pass over `groups` groups into `out`; with `above` (the row set
// of the source row above) it also writes the rise. `split` is the work area
// (2 * YuyvCubicSplitRowBytes(span.pairs) bytes, 32-byte aligned). Needs AVX2
// and FMA (see YuyvCubicPassesUsable).
void YuyvCubicRowXGroups_Avx2(const uint8_t* src, int32_t groups, const YuyvCubicColumnGroup* columns,
                              const YuyvCubicSpan& span, uint8_t* split, const YuyvCubicGroupRow& out,
                              const YuyvCubicGroupRow* above);

// Vertical pass over `groups` groups of four buffered rows (taps p0..p3; the
// rises of rows 1 and 2 are used) at the row position *t into 16 destination
// bytes a group.
void YuyvCubicRowYGroups_Avx2(uint8_t* dst, int32_t groups, const float* t, const YuyvCubicGroupRow rows[4]);
// The same for two destination rows of one window (positions *t0 and *t1),
// the differences of the four rows formed once for both.
void YuyvCubicRowYGroupsTwice_Avx2(uint8_t* dst0, uint8_t* dst1, int32_t groups, const float* t0, const float* t1,
                                   const YuyvCubicGroupRow rows[4]);

// Whether the AVX2 cubic passes can run here: the wide paths are on and the
// processor has FMA, whose x * 1 + y forms some of the passes' additions
// (exactly x + y, rounded once) on the multiplier pipes.
bool YuyvCubicPassesUsable();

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
