// Studio-range BT.601 colour conversion of 8-bit RGB into Y, Cb and Cr, and of
// 0xAARRGGBB pictures into packed 4:2:2 words.
#pragma once

#include <cstdint>

namespace qn::base {

// One 8-bit RGB pixel: Y in 16..235, Cb and Cr in 16..240.
void RgbToYCbCr(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* cb, uint8_t* cr);

// 0xAARRGGBB pixels (height rows of width, alpha ignored) into packed 4:2:2
// words (height rows of (width + 1) / 2 words; each word is Cb0 Y0 Cr1 Y1 from
// the high byte down, so Y1 Cr1 Y0 Cb0 in memory). With an odd width the last
// pair of a row repeats the row's last pixel. A width of 0 writes nothing.
void ArgbToYuv422(const uint32_t* source, uint32_t* destination, uint32_t width, uint32_t height);

}  // namespace qn::base
