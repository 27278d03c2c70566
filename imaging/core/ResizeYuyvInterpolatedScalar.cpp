// Interpolating YUYV resize, variants 0 and 1: scalar integer passes for
// nearest and linear, the cubic in double precision with weights rounded to
// single precision (variant 0) or in single precision throughout (variant 1).
#include <cstring>

#include "imaging/core/ResizeYuyvDrivers.h"
#include "imaging/core/ResizeYuyvRowDriver.h"
#include "imaging/rowloops/YuyvRowPasses.h"

namespace qn::imaging {

// Copies bytes without blending. Offsets are in bytes from the row start, two luma entries and one
// chroma entry per output pair. Pair 1 reads lumaOffsets[2] and lumaOffsets[3] and fills d[4] to
// d[7].
void ResizeYuyvNearestRows_V01(const YuyvRowJob& job) {
    for (int32_t j = 0; j < job.outRows; ++j) {
        const uint8_t* s = job.Row(job.rowIndex[j]);
        uint8_t* d = job.DstRow(j);
        for (int32_t i = 0; i < job.outPairs; ++i) {
            // The chroma offset names the first byte of a source pair, Y0 U Y1 V, so U sits at +1
            // and V at +3. Both come from the same source pair, even when the two luma samples
            // come from different ones.
            const uint32_t c = job.chromaOffsets[i];
            d[4 * i] = s[job.lumaOffsets[2 * i]];
            d[4 * i + 1] = s[c + 1];
            d[4 * i + 2] = s[job.lumaOffsets[2 * i + 1]];
            d[4 * i + 3] = s[c + 3];
        }
    }
}

// Hands the shared row walk its horizontal and vertical pass. set0 and set1 are the two row sets
// it works with, since a linear blend needs two source rows.
void ResizeYuyvLinearRows_V0(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1) {
    yuyv_detail::LinearRows(job, set0, set1, YuyvLinearRowX_V01, YuyvLinearRowY_V01);
}

// Uses the very same passes as variant 0, so the linear results of the two variants are identical;
// a change to either pass affects both.
void ResizeYuyvLinearRows_V1(const YuyvRowJob& job, uint16_t* set0, uint16_t* set1) {
    yuyv_detail::LinearRows(job, set0, set1, YuyvLinearRowX_V01, YuyvLinearRowY_V01);
}

// ---------------------------------------------------------------- cubic, variant 0

namespace {

// Weights of position t in double precision, each rounded to single
// precision as the table-driven passes store them.
struct CubicWeightsD {
    // Factors for the first, second and third difference of four neighbouring samples. They are
    // held as double so the sums run in double, although their values carry only float precision.
    double a, b, c;
};

// Newton's forward form for a position t between the second and third sample: a = t + 1, b = t(t +
// 1)/2, c = (t - 1)t(t + 1)/6. For t = 0.5 that is 1.5, 0.375 and about -0.0625. For t = 0 it is
// 1, 0 and 0, which returns the second sample exactly.
CubicWeightsD WeightsD(float tf) {
    const double t = tf;
    const double a = t + 1.0;
    const double b = (t * 0.5) * a;
    const double c = ((t - 1.0) * static_cast<double>(0.3333333f)) * b;
    // The casts change the values: rounding happens after b and c have been derived from unrounded
    // doubles. Dropping the casts, or rounding a before b uses it, can alter output bytes.
    return {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)};
}

// Builds the differences d1, d2, d3 and sums them with the weights. Samples 0, 0, 100, 100 give d1
// = 0, d2 = 100, d3 = -200, and at t = 0.5 the result is 37.5 + 12.5, about 50.
double CubicXD(const CubicWeightsD& w, double p0, double p1, double p2, double p3) {
    const double d1 = p1 - p0;
    const double d2 = (p2 - p1) - d1;
    const double d3 = ((p3 - p2) - p2) + (p1 - d2);
    return (p0 + w.a * d1) + (w.b * d2 + w.c * d3);
}

// Same polynomial as CubicXD, but d3 is grouped in another order. The inputs here are fractional,
// so regrouping may change the last bits; keep the two orders separate.
double CubicYD(const CubicWeightsD& w, double e1, double e2, double e3, double e4) {
    const double d1 = e2 - e1;
    const double d2 = (e3 - e2) - d1;
    const double d3 = (e4 - d2) + ((e2 - e3) - e3);
    return (e1 + w.a * d1) + (w.b * d2 + w.c * d3);
}

// Rounds to nearest by adding slightly more than a half and truncating, so 99.5 becomes 100 and
// 254.4 becomes 254.
uint8_t StoreD(double x) {
    const double r = x + 0.5000001;
    // Written as a negated comparison so that NaN also lands here and yields 0; converting NaN to
    // an integer would be undefined.
    if (!(r > 0.0)) return 0;
    if (r >= 255.0) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(r));
}

}  // namespace

void CubicRowXYuyv_V0(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets,
                      const float* lumaT, const float* chromaT, float* luma, float* u, float* v) {
    // Luma taps lie two bytes apart, from one sample before the offset to two after it, so bytes
    // -2 to +4 around every luma offset must be readable. Results stay unclamped floats: 0, 255,
    // 255, 0 at t = 0.5 gives about 286.9, and only the vertical pass limits it.
    for (int32_t j = 0; j < 2 * n; ++j) {
        const uint8_t* s = src + lumaOffsets[j];
        luma[j] = static_cast<float>(CubicXD(WeightsD(lumaT[j]), s[-2], s[0], s[2], s[4]));
    }
    // Chroma taps lie four bytes apart, one pair before to two pairs after, reaching from byte -3
    // for U to byte +11 for V. U and V share one position, so their weights are computed once.
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* s = src + chromaOffsets[k];
        const CubicWeightsD w = WeightsD(chromaT[k]);
        u[k] = static_cast<float>(CubicXD(w, s[-3], s[1], s[5], s[9]));
        v[k] = static_cast<float>(CubicXD(w, s[-1], s[3], s[7], s[11]));
    }
}

void CubicRowYYuyv_V0(uint8_t* dst, int32_t n, const float* t, const float* luma0, const float* luma1,
                      const float* luma2, const float* luma3, const float* u0, const float* u1, const float* u2,
                      const float* u3, const float* v0, const float* v1, const float* v2, const float* v3) {
    // t points to a single value for the whole output row, so the weights are computed once,
    // outside the loop.
    const CubicWeightsD w = WeightsD(*t);
    for (int32_t k = 0; k < n; ++k) {
        // Luma buffers hold two values per pair and the U and V buffers one, hence the indices 2k,
        // 2k + 1 and k when the row is woven back into Y0 U Y1 V.
        uint8_t* d = dst + 4 * k;
        d[0] = StoreD(CubicYD(w, luma0[2 * k], luma1[2 * k], luma2[2 * k], luma3[2 * k]));
        d[1] = StoreD(CubicYD(w, u0[k], u1[k], u2[k], u3[k]));
        d[2] = StoreD(CubicYD(w, luma0[2 * k + 1], luma1[2 * k + 1], luma2[2 * k + 1], luma3[2 * k + 1]));
        d[3] = StoreD(CubicYD(w, v0[k], v1[k], v2[k], v3[k]));
    }
}

// ---------------------------------------------------------------- cubic, variant 1

void CubicRowXYuyv_V1(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets,
                      const float* lumaT, const float* chromaT, float* luma, float* u, float* v) {
    // Reads the same tap positions as variant 0, so the readable margin around each offset is the
    // same; only the arithmetic differs.
    for (int32_t j = 0; j < 2 * n; ++j) {
        const uint8_t* s = src + lumaOffsets[j];
        luma[j] = YuyvCubicRowXValue(s[-2], s[0], s[2], s[4], lumaT[j]);
    }
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* s = src + chromaOffsets[k];
        u[k] = YuyvCubicRowXValue(s[-3], s[1], s[5], s[9], chromaT[k]);
        v[k] = YuyvCubicRowXValue(s[-1], s[3], s[7], s[11], chromaT[k]);
    }
}

void CubicRowYYuyv_V1(uint8_t* dst, int32_t n, const float* t, const float* luma0, const float* luma1,
                      const float* luma2, const float* luma3, const float* u0, const float* u1, const float* u2,
                      const float* u3, const float* v0, const float* v1, const float* v2, const float* v3) {
    // Read once, as one vertical position serves every pair in the row.
    const float tf = *t;
    for (int32_t k = 0; k < n; ++k) {
        uint8_t* d = dst + 4 * k;
        d[0] = YuyvCubicStore(YuyvCubicRowYValue(luma0[2 * k], luma1[2 * k], luma2[2 * k], luma3[2 * k], tf));
        d[1] = YuyvCubicStore(YuyvCubicRowYValue(u0[k], u1[k], u2[k], u3[k], tf));
        d[2] = YuyvCubicStore(
            YuyvCubicRowYValue(luma0[2 * k + 1], luma1[2 * k + 1], luma2[2 * k + 1], luma3[2 * k + 1], tf));
        d[3] = YuyvCubicStore(YuyvCubicRowYValue(v0[k], v1[k], v2[k], v3[k], tf));
    }
}

// The cubic kernel spans four source rows, hence four row sets. The horizontal pass fills them and
// the vertical pass blends them.
void ResizeYuyvCubicRows_V0(const YuyvRowJob& job, float* const sets[4]) {
    yuyv_detail::CubicRows(job, sets, CubicRowXYuyv_V0, CubicRowYYuyv_V0);
}

void ResizeYuyvCubicRows_V1(const YuyvRowJob& job, float* const sets[4]) {
    yuyv_detail::CubicRows(job, sets, CubicRowXYuyv_V1, CubicRowYYuyv_V1);
}

// ---------------------------------------------------------------- drivers

namespace {

// Static interface through which the driver template reaches the row functions of a variant.
// Linear receives two work buffers and Cubic four; the names and signatures have to match what the
// template calls.
struct RowsV0 {
    static void Nearest(const YuyvRowJob& job) { ResizeYuyvNearestRows_V01(job); }
    static void Linear(const YuyvRowJob& job, uint16_t* a, uint16_t* b) { ResizeYuyvLinearRows_V0(job, a, b); }
    static void Cubic(const YuyvRowJob& job, float* const sets[4]) { ResizeYuyvCubicRows_V0(job, sets); }
};

struct RowsV1 {
    static void Nearest(const YuyvRowJob& job) { ResizeYuyvNearestRows_V01(job); }
    static void Linear(const YuyvRowJob& job, uint16_t* a, uint16_t* b) { ResizeYuyvLinearRows_V1(job, a, b); }
    static void Cubic(const YuyvRowJob& job, float* const sets[4]) { ResizeYuyvCubicRows_V1(job, sets); }
};

}  // namespace

// Binds the common driver to plain allocation and this variant's row functions; all arguments pass
// through unchanged, as does the returned status.
int32_t ResizeYuyvInterpolated_V0(const uint8_t* origin, int32_t srcWidth, int32_t srcHeight, int32_t srcStep,
                                  int32_t regionX, int32_t regionY, int32_t width, int32_t height, uint8_t* dst,
                                  int32_t dstStep, int32_t outPairs, int32_t outRows, double xFactor, double yFactor,
                                  int32_t kind) {
    return yuyv_detail::Interpolated<yuyv_detail::PlainAllocators, RowsV0>(
        origin, srcWidth, srcHeight, srcStep, regionX, regionY, width, height, dst, dstStep, outPairs, outRows, xFactor,
        yFactor, kind);
}

int32_t ResizeYuyvInterpolated_V1(const uint8_t* origin, int32_t srcWidth, int32_t srcHeight, int32_t srcStep,
                                  int32_t regionX, int32_t regionY, int32_t width, int32_t height, uint8_t* dst,
                                  int32_t dstStep, int32_t outPairs, int32_t outRows, double xFactor, double yFactor,
                                  int32_t kind) {
    return yuyv_detail::Interpolated<yuyv_detail::PlainAllocators, RowsV1>(
        origin, srcWidth, srcHeight, srcStep, regionX, regionY, width, height, dst, dstStep, outPairs, outRows, xFactor,
        yFactor, kind);
}

}  // namespace qn::imaging
