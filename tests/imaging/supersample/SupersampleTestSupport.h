// Helpers of the supersampling tests: typed images, kernel lookup by variant,
// element type and layout, and an exact area integral as reference.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/supersample/SupersampleKernels.h"

namespace qn::imaging::testing {

enum class Layout { C1, C3, C4 };

// Elements per pixel in memory.
inline int32_t Pitch(Layout l, int32_t stride) { return l == Layout::C1 ? 1 : (l == Layout::C4 ? 4 : stride); }
inline int32_t Channels(Layout l) { return l == Layout::C1 ? 1 : (l == Layout::C4 ? 4 : 3); }

// A kernel call of one variant, element type (0 U8, 1 U16, 2 F32) and layout.
int32_t CallKernel(int32_t variant, int32_t type, Layout layout, const void* src, void* dst, int32_t srcStep,
                   int32_t dstStep, int32_t srcColumns, int32_t srcRows, int32_t dstWidth, int32_t dstHeight,
                   double xRatio, double yRatio, double areaScale, int32_t stride, int32_t fractionCase);

// An image of `rows` rows of `rowElements` elements of type T (rows contiguous).
template <typename T>
struct Image {
    Image(int32_t w, int32_t h, int32_t pitch) : width(w), height(h), pitch(pitch), data(size_t(w) * pitch * h) {}
    int32_t width, height, pitch;
    std::vector<T> data;
    int32_t step() const { return static_cast<int32_t>(sizeof(T)) * width * pitch; }
    T& at(int32_t x, int32_t y, int32_t c) { return data[(size_t(y) * width + x) * pitch + c]; }
    const T& at(int32_t x, int32_t y, int32_t c) const { return data[(size_t(y) * width + x) * pitch + c]; }
};

// The exact area mean of destination pixel (i, j), channel c: the source
// region [0, columns) x [0, rows) read through `value(x, y)`, the footprint
// xRatio by yRatio clipped to the region, the sum times areaScale.
template <typename F>
double AreaIntegral(F value, int32_t columns, int32_t rows, double xRatio, double yRatio, double areaScale, int32_t i,
                    int32_t j) {
    const double x0 = j * xRatio, x1 = (j + 1) * xRatio, y0 = i * yRatio, y1 = (i + 1) * yRatio;
    double sum = 0.0;
    for (int32_t y = static_cast<int32_t>(y0); y < rows && y < y1; ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int32_t x = static_cast<int32_t>(x0); x < columns && x < x1; ++x) {
            const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
            sum += wx * wy * value(x, y);
        }
    }
    return sum * areaScale;
}

// Deterministic pseudo-random values.
uint32_t NextRandom(uint32_t& state);

}  // namespace qn::imaging::testing
