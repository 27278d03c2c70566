// The exact 16.16 form of the colour conversion, per pixel and per pair.
// Shared by the generic rows and by the row remainders of the SIMD variants.
#pragma once

#include <cstdint>

namespace qn::imaging::exact {

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One BGRA pixel from luma y and chroma u, v.
inline void YuvToBgraPixel(int32_t y, int32_t u, int32_t v, uint8_t alpha, uint8_t* out) {
    const int32_t ly = 76284 * y;
    out[0] = Clamp255((ly + 132186 * u - 18140365) >> 16);
    out[1] = Clamp255((ly - (53281 * v + 25690 * u - 8887730)) >> 16);
    out[2] = Clamp255((ly + 104595 * v - 14608761) >> 16);
    out[3] = alpha;
}

// Pairs [firstPair, pairs) of a YUYV row, then the lone last pixel when the
// width is odd (its U is the byte after its Y, its V the byte before it).
inline void YuyvRowTail(const uint8_t* s, uint8_t* d, int32_t firstPair, int32_t width, uint8_t alpha) {
    const int32_t pairs = width / 2;
    for (int32_t m = firstPair; m < pairs; ++m) {
        const uint8_t* q = s + 4 * m;
        YuvToBgraPixel(q[0], q[1], q[3], alpha, d + 8 * m);
        YuvToBgraPixel(q[2], q[1], q[3], alpha, d + 8 * m + 4);
    }
    if (width & 1) {
        const uint8_t* q = s + 2 * (width - 1);
        YuvToBgraPixel(q[0], q[1], q[-1], alpha, d + 4 * (width - 1));
    }
}

inline uint8_t LumaOf(int32_t b, int32_t g, int32_t r) {
    return static_cast<uint8_t>((6423 * b + 33030 * g + 16843 * r + 1081344) >> 16);
}

// Chroma of a pair from its sums of two pixels; the one-eighth bias is folded
// into the offsets, the unsigned shift and the low byte supply the 128.
inline uint8_t PairU(int32_t bs, int32_t gs, int32_t rs) {
    return static_cast<uint8_t>(static_cast<uint32_t>(28770 * bs - 19071 * gs - 9699 * rs - 0xffc000) >> 17);
}
inline uint8_t PairV(int32_t bs, int32_t gs, int32_t rs) {
    return static_cast<uint8_t>(static_cast<uint32_t>(28770 * rs - 24117 * gs - 4653 * bs - 0xffc000) >> 17);
}
// Chroma U of the lone last pixel of an odd width, from the pixel alone.
inline uint8_t LoneU(int32_t b, int32_t g, int32_t r) {
    return static_cast<uint8_t>(static_cast<uint32_t>(28770 * b - 19071 * g - 9699 * r - 0x7fe000) >> 16);
}

// Pairs [firstPair, pairs) of a BGRA row, then the lone last pixel (Y and U).
inline void BgraRowTail(const uint8_t* s, uint8_t* d, int32_t firstPair, int32_t width) {
    const int32_t pairs = width / 2;
    for (int32_t m = firstPair; m < pairs; ++m) {
        const uint8_t* p = s + 8 * m;
        uint8_t* q = d + 4 * m;
        const int32_t bs = p[0] + p[4], gs = p[1] + p[5], rs = p[2] + p[6];
        q[0] = LumaOf(p[0], p[1], p[2]);
        q[1] = PairU(bs, gs, rs);
        q[2] = LumaOf(p[4], p[5], p[6]);
        q[3] = PairV(bs, gs, rs);
    }
    if (width & 1) {
        const uint8_t* p = s + 4 * (width - 1);
        uint8_t* q = d + 2 * (width - 1);
        q[0] = LumaOf(p[0], p[1], p[2]);
        q[1] = LoneU(p[0], p[1], p[2]);
    }
}

}  // namespace qn::imaging::exact
