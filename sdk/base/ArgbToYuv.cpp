/*
 * Converts rows of 32-bit RGB pixels to packed 4:2:2 words, two pixels to a word. Each pair is
 * converted pixel by pixel and clamped to video range, then both luma values are kept with one Cb
 * and one Cr. No state is shared; the caller supplies width * height source words and room for
 * (width + 1) / 2 * height result words.
 */
#include "sdk/base/ArgbToYuv.h"

#include <cstddef>

namespace qn::base {
namespace {

// Both limits must lie within 0 to 255, or the cast would not fit a byte.
uint8_t ClampToByte(double v, double low, double high) {
    if (v > high) {
        v = high;
    } else if (v < low) {
        v = low;
    }
    return static_cast<uint8_t>(v);  // truncation; the offsets carry the rounding
}

}  // namespace

// White gives a luma of 0.859 * 255 + 16.5 = 235.545, clamped to 235; black gives 16.5, cut to 16.
void RgbToYCbCr(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    const double R = r, G = g, B = b;
    *y = ClampToByte(0.257 * R + 0.504 * G + 0.098 * B + 16.5, 16.0, 235.0);
    *cb = ClampToByte(-0.148 * R - 0.291 * G + 0.439 * B + 128.5, 16.0, 240.0);
    *cr = ClampToByte(0.439 * R - 0.368 * G - 0.071 * B + 128.5, 16.0, 240.0);
}

void ArgbToYuv422(const uint32_t* source, uint32_t* destination, uint32_t width, uint32_t height) {
    if (width == 0) return;
    const uint32_t pairs = (width + 1) / 2;
    for (uint32_t row = 0; row < height; ++row) {
        // Widening before the multiplication keeps large images from wrapping at 32 bits. With
        // width 3 there are 2 pairs, so row 1 starts at source word 3 and destination word 2.
        const uint32_t* line = source + static_cast<size_t>(row) * width;
        uint32_t* out = destination + static_cast<size_t>(row) * pairs;
        for (uint32_t p = 0; p < pairs; ++p) {
            const uint32_t first = line[2 * p];
            // An odd width has no second pixel in its last pair: repeat the first
            // rather than reading into the next row (or past the source).
            const uint32_t second = 2 * p + 1 < width ? line[2 * p + 1] : first;
            uint8_t y0, cb0, cr0, y1, cb1, cr1;
            RgbToYCbCr(static_cast<uint8_t>(first >> 16), static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first),
                       &y0, &cb0, &cr0);
            RgbToYCbCr(static_cast<uint8_t>(second >> 16), static_cast<uint8_t>(second >> 8),
                       static_cast<uint8_t>(second), &y1, &cb1, &cr1);
            // Cb comes from the first pixel and Cr from the second, without averaging; cr0 and cb1
            // are dropped, as is the top byte of both source pixels.
            out[p] = (static_cast<uint32_t>(cb0) << 24) | (static_cast<uint32_t>(y0) << 16) |
                     (static_cast<uint32_t>(cr1) << 8) | y1;
        }
    }
}

}  // namespace qn::base
