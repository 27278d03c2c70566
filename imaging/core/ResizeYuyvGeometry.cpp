// Argument checks, geometry and coordinate tables of the packed YUV 4:2:2
// resize. All coordinate arithmetic is double precision; positions are
// accumulated by repeated addition of their step and truncated after adding
// 0.0000001. Every variant uses this code, so the tables are the same in all.
#include "imaging/core/ResizeYuyvDrivers.h"

#include <algorithm>
#include <cmath>

#include "imaging/core/ImagePrimitives.h"

namespace qn::imaging {

namespace {

constexpr double kBias = 0.0000001;

int32_t Truncate(double v) { return static_cast<int32_t>(v); }

// Written extent of one axis: t = count * factor + bias, truncated, capped by
// the destination, raised to `least` when t reaches `raiseFrom`; -1 when the
// axis would be empty.
int32_t WrittenExtent(int32_t count, double factor, int32_t limit, int32_t least, double raiseFrom) {
    const double t = static_cast<double>(count) * factor + kBias;
    if (t >= static_cast<double>(limit)) return limit;  // also beyond the 32-bit range
    const int32_t w = Truncate(t);
    if (w >= least) return w;
    return t >= raiseFrom ? least : -1;
}

}  // namespace

int32_t PlanYuyvResize(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,
                       int32_t roiY, int32_t roiWidth, int32_t roiHeight, const uint8_t* dst, int32_t dstWidth,
                       int32_t dstHeight, double xFactor, double yFactor, int32_t kind, YuyvResizeGeometry* g) {
    if (src == nullptr || dst == nullptr) return kStatusNullPointer;
    if (srcWidth <= 0 || srcHeight <= 0 || roiWidth <= 0 || roiHeight <= 0 || roiX < 0 || roiY < 0)
        return kStatusBadSize;
    // The region's x counts pixel pairs: its left edge is pixel 2x.
    const int64_t left = 2 * static_cast<int64_t>(roiX);
    if (left >= srcWidth || roiY >= srcHeight) return kStatusRegionOutside;
    if (dstWidth <= 0 || dstHeight <= 0 || (srcWidth & 1) != 0 || (roiWidth & 1) != 0 || (roiX & 1) != 0 ||
        dstWidth < 2)
        return kStatusBadSize;
    // Written as "not above zero" so that a NaN factor is refused here too.
    if (!(xFactor > 0.0) || !(yFactor > 0.0)) return kStatusBadFactor;
    if (kind != kInterpNearest && kind != kInterpLinear && kind != kInterpCubic && kind != kInterpSupersample)
        return kStatusBadKind;

    YuyvResizeGeometry out;
    out.origin = src + 4 * static_cast<intptr_t>(roiX) + static_cast<intptr_t>(roiY) * srcStep;
    out.regionX = roiX;
    out.regionY = roiY;
    out.width = static_cast<int32_t>(std::min<int64_t>(roiWidth, srcWidth - left));
    out.height = static_cast<int32_t>(std::min<int64_t>(roiHeight, int64_t{srcHeight} - roiY));

    const int32_t w = WrittenExtent(out.width, xFactor, dstWidth, 2, 1.5);
    if (w < 0) return kStatusEmptyDestination;
    const int32_t h = WrittenExtent(out.height, yFactor, dstHeight, 1, 0.5);
    if (h < 0) return kStatusEmptyDestination;
    out.outPairs = w / 2;
    out.outRows = h;

    if (kind == kInterpSupersample && (xFactor > 1.0 || yFactor > 1.0)) return kStatusBadFactor;
    *g = out;
    return kStatusOk;
}

int32_t YuyvSupersampleSpan(int32_t outPairs, double xFactor, int32_t width) {
    const double pairs = static_cast<double>(static_cast<float>(outPairs + 1));
    const double span = std::floor(pairs * (1.0 / xFactor)) + 1.0;
    return span > static_cast<double>(width) ? width : static_cast<int32_t>(span);
}

int32_t YuyvEffectiveKind(int32_t kind, int32_t srcWidth, int32_t srcHeight) {
    if ((srcWidth < 8 || srcHeight < 4) && kind == kInterpCubic) kind = kInterpLinear;
    if (srcWidth < 4 || srcHeight < 2) kind = kInterpNearest;
    return kind;
}

YuyvRowSetLayout YuyvRowSetElements(int32_t outPairs, int32_t elementBytes) {
    const int64_t perBlock = 16 / elementBytes;  // elements per 16 bytes
    const auto roundUp = [perBlock](int64_t n) { return (n + perBlock - 1) / perBlock * perBlock; };
    YuyvRowSetLayout layout;
    layout.u = roundUp(2 * int64_t{outPairs});
    layout.v = layout.u + roundUp(outPairs);
    layout.total = layout.v + roundUp(outPairs);
    return layout;
}

// ---------------------------------------------------------------- tables

namespace {

// Index of the axis's last sample and of its first, relative to the region.
int32_t LastOf(const YuyvAxis& a) { return a.imageCount - a.start - 1; }

// Corner-mapping step: the first destination sample lands on the first
// source sample, the last on the last one.
double CornerStep(const YuyvAxis& a) {
    const double scaled = static_cast<double>(a.count) * a.factor;
    return scaled > 1.0 ? static_cast<double>(a.count - 1) / (scaled - 1.0) : 0.0;
}

// A position held inside the image: forced sizes (a width raised to 2, a
// height raised to 1) can otherwise carry the last positions past it.
double Clamped(double v, int32_t last) { return std::min(v, static_cast<double>(last)); }

struct LinearTap {
    int32_t index;   // left / upper sample
    int32_t weight;  // weight of the right / lower sample, 0..16384
};

LinearTap LinearAt(double v, int32_t last) {
    v = Clamped(v, last);
    const int32_t c = Truncate(v + kBias);
    if (c >= last) return {last - 1, 16384};
    return {c, Truncate((v - c) * 16384.0 + kBias)};
}

struct CubicTap {
    int32_t index;  // second tap of the window
    float t;
};

CubicTap CubicAt(double v, const YuyvAxis& a) {
    const int32_t last = LastOf(a);
    v = Clamped(v, last);
    const int32_t c = Truncate(v + kBias);
    int32_t second;
    if (c >= last) return {last - 2, 2.0f};
    if (a.start + c == 0)
        second = c + 1;
    else if (c == last - 1)
        second = c - 1;
    else
        second = c;
    return {second, static_cast<float>(v - second)};
}

}  // namespace

void BuildYuyvNearestTables(const YuyvAxis& rows, const YuyvAxis& pixels, const YuyvAxis& pairs, int32_t outRows,
                            int32_t outPairs, int32_t* rowIndex, uint32_t* lumaOffsets, uint32_t* chromaOffsets) {
    const double ys = 1.0 / rows.factor;
    double y = 0.5 * ys;
    const int32_t lastRow = LastOf(rows);
    for (int32_t j = 0; j < outRows; ++j, y += ys) rowIndex[j] = Truncate(Clamped(y, lastRow) + kBias);

    const double xs = 1.0 / pixels.factor;
    double x = 0.5 * xs;
    const int32_t lastPixel = LastOf(pixels);
    const int32_t lastPair = LastOf(pairs);
    for (int32_t k = 0; k < 2 * outPairs; ++k, x += xs) {
        const int32_t p = Truncate(Clamped(x, lastPixel) + kBias);
        lumaOffsets[k] = 2u * static_cast<uint32_t>(pixels.start + p);
        // Pair i and pixel i have the same source position in their own units.
        if (k < outPairs) {
            const int32_t m = Truncate(Clamped(x, lastPair) + kBias);
            chromaOffsets[k] = 4u * static_cast<uint32_t>(pairs.start + m);
        }
    }
}

void BuildYuyvLinearTables(const YuyvAxis& rows, const YuyvAxis& pixels, const YuyvAxis& pairs, int32_t outRows,
                           int32_t outPairs, int32_t* rowIndex, uint16_t* rowWeights, uint32_t* lumaOffsets,
                           uint16_t* lumaWeights, uint32_t* chromaOffsets, uint16_t* chromaWeights) {
    double step = CornerStep(rows);
    double v = 0.0;
    for (int32_t j = 0; j < outRows; ++j, v += step) {
        const LinearTap tap = LinearAt(v, LastOf(rows));
        rowIndex[j] = tap.index;
        rowWeights[j] = static_cast<uint16_t>(tap.weight);
    }
    step = CornerStep(pixels);
    v = 0.0;
    for (int32_t k = 0; k < 2 * outPairs; ++k, v += step) {
        const LinearTap tap = LinearAt(v, LastOf(pixels));
        lumaOffsets[k] = 2u * static_cast<uint32_t>(pixels.start + tap.index);
        lumaWeights[2 * k] = static_cast<uint16_t>(16384 - tap.weight);
        lumaWeights[2 * k + 1] = static_cast<uint16_t>(tap.weight);
    }
    step = CornerStep(pairs);
    v = 0.0;
    for (int32_t i = 0; i < outPairs; ++i, v += step) {
        const LinearTap tap = LinearAt(v, LastOf(pairs));
        chromaOffsets[i] = 4u * static_cast<uint32_t>(pairs.start + tap.index);
        chromaWeights[2 * i] = static_cast<uint16_t>(16384 - tap.weight);
        chromaWeights[2 * i + 1] = static_cast<uint16_t>(tap.weight);
    }
}

void BuildYuyvCubicTables(const YuyvAxis& rows, const YuyvAxis& pixels, const YuyvAxis& pairs, int32_t outRows,
                          int32_t outPairs, int32_t* rowIndex, float* rowT, uint32_t* lumaOffsets, float* lumaT,
                          uint32_t* chromaOffsets, float* chromaT) {
    double step = CornerStep(rows);
    double v = 0.0;
    for (int32_t j = 0; j < outRows; ++j, v += step) {
        const CubicTap tap = CubicAt(v, rows);
        rowIndex[j] = tap.index;
        rowT[j] = tap.t;
    }
    step = CornerStep(pixels);
    v = 0.0;
    for (int32_t k = 0; k < 2 * outPairs; ++k, v += step) {
        const CubicTap tap = CubicAt(v, pixels);
        lumaOffsets[k] = 2u * static_cast<uint32_t>(pixels.start + tap.index);
        lumaT[k] = tap.t;
    }
    step = CornerStep(pairs);
    v = 0.0;
    for (int32_t i = 0; i < outPairs; ++i, v += step) {
        const CubicTap tap = CubicAt(v, pairs);
        chromaOffsets[i] = 4u * static_cast<uint32_t>(pairs.start + tap.index);
        chromaT[i] = tap.t;
    }
}

}  // namespace qn::imaging
