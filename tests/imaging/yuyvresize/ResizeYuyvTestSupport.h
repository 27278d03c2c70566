// Helpers of the YUYV resize tests: pictures, calls of one variant's slot,
// and a comparison of resized bytes.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/core/ImagePrimitives.h"

namespace qn::imaging::testing {

// A packed YUV 4:2:2 picture in plain memory, rows contiguous.
struct YuyvPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;

    YuyvPicture(int32_t w, int32_t h) : width(w), height(h), bytes(static_cast<size_t>(w) * 2 * h) {}
    int32_t step() const { return width * 2; }
    uint8_t* row(int32_t r) { return bytes.data() + static_cast<size_t>(r) * step(); }
    const uint8_t* row(int32_t r) const { return bytes.data() + static_cast<size_t>(r) * step(); }
    uint8_t Y(int32_t x, int32_t r) const { return row(r)[2 * x]; }
    uint8_t U(int32_t m, int32_t r) const { return row(r)[4 * m + 1]; }
    uint8_t V(int32_t m, int32_t r) const { return row(r)[4 * m + 3]; }
};

YuyvPicture RandomPicture(int32_t width, int32_t height, uint32_t seed);
// Smooth content with a little noise (values well inside 0..255).
YuyvPicture SmoothPicture(int32_t width, int32_t height, uint32_t seed);

// The fifteen arguments of ResizeYuyvImage.
struct ResizeArgs {
    const uint8_t* src = nullptr;
    int32_t srcWidth = 0, srcHeight = 0, srcStep = 0;
    int32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
    uint8_t* dst = nullptr;
    int32_t dstStep = 0, dstWidth = 0, dstHeight = 0;
    double xFactor = 1.0, yFactor = 1.0;
    int32_t kind = kInterpLinear;
};

// Calls variant `variant`'s slot directly.
int32_t CallVariant(int32_t variant, const ResizeArgs& a);

// Arguments for a whole-picture (or region) resize of `src` into a
// destination of dstWidth x dstHeight that `ResizeInto` provides.
ResizeArgs RegionArgs(const YuyvPicture& src, int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                      int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, int32_t kind);

// Resizes into a picture of the destination size (pre-filled with 0) and
// returns it; the status must be 0.
YuyvPicture ResizeInto(int32_t variant, ResizeArgs a);

// Largest absolute difference between two pictures of one size, and the
// number of differing bytes.
struct Difference {
    int32_t largest = 0;
    int64_t count = 0;
};
Difference Compare(const YuyvPicture& a, const YuyvPicture& b);

::testing::AssertionResult SamePicture(const YuyvPicture& a, const YuyvPicture& b);

}  // namespace qn::imaging::testing
