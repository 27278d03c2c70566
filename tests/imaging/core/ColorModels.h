// Test-side models of the colour conversion: an independent reference of the
// exact 16.16 form (floating floor division) and an emulation of the 16-bit
// block form's arithmetic (upper halves of 16 x 16-bit products).
#pragma once

#include <cmath>
#include <cstdint>

namespace qn::imaging::testing {

struct Bgr {
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};

inline int ClampByte(double v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)); }
inline int64_t FloorDiv(int64_t a, int64_t b) {
    return static_cast<int64_t>(std::floor(static_cast<double>(a) / static_cast<double>(b)));
}

// ---------------------------------------------------------------- YUYV -> BGRA

inline Bgr ExactYuv(int y, int u, int v) {
    return {ClampByte(static_cast<double>(FloorDiv(76284LL * y + 132186LL * u - 18140365LL, 65536))),
            ClampByte(static_cast<double>(FloorDiv(76284LL * y - 53281LL * v - 25690LL * u + 8887730LL, 65536))),
            ClampByte(static_cast<double>(FloorDiv(76284LL * y + 104595LL * v - 14608761LL, 65536)))};
}

// Upper 16 bits of a signed 16 x 16-bit product.
inline int MulHiS(int a, int b) { return static_cast<int>(FloorDiv(static_cast<int64_t>(a) * b, 65536)); }
// Upper 16 bits of an unsigned 16 x 16-bit product.
inline int MulHiU(int a, int b) {
    return static_cast<int>((static_cast<uint32_t>(a) * static_cast<uint32_t>(b)) >> 16);
}

inline Bgr BlockYuv(int y, int u, int v) {
    const int yp = MulHiS((y - 16) * 128, 4767);
    const int ub = MulHiS((u - 128) * 128, 8261);
    const int ug = MulHiS((u - 128) * 128, 1605);
    const int vg = MulHiS((v - 128) * 128, 3330);
    const int vr = MulHiS((v - 128) * 128, 6537);
    auto sh = [](int x) { return ClampByte(static_cast<double>(FloorDiv(x, 8))); };
    return {sh(yp + ub), sh(yp - ug - vg), sh(yp + vr)};
}

// ---------------------------------------------------------------- BGRA -> YUYV

inline int ExactLuma(int b, int g, int r) {
    return static_cast<int>(FloorDiv(6423LL * b + 33030LL * g + 16843LL * r + 1081344LL, 65536));
}
inline int ExactU(int bs, int gs, int rs) {
    return static_cast<int>((128 + FloorDiv(28770LL * bs - 19071LL * gs - 9699LL * rs + 16384, 131072)) & 0xFF);
}
inline int ExactV(int bs, int gs, int rs) {
    return static_cast<int>((128 + FloorDiv(28770LL * rs - 24117LL * gs - 4653LL * bs + 16384, 131072)) & 0xFF);
}
inline int ExactLoneU(int b, int g, int r) {
    return static_cast<int>((128 + FloorDiv(28770LL * b - 19071LL * g - 9699LL * r + 8192, 65536)) & 0xFF);
}

inline int BlockLuma(int b, int g, int r) {
    return (MulHiU(r << 8, 8422) + MulHiU(g << 8, 16515) + MulHiU(b << 8, 3212) + 2112) >> 7;
}
inline int BlockU(int bs, int gs, int rs) {
    return (MulHiU(bs * 32, 28770) - (MulHiU(rs * 32, 9699) + MulHiU(gs * 32, 19071)) + 8200) >> 6;
}
inline int BlockV(int bs, int gs, int rs) {
    return (MulHiU(rs * 32, 28770) - (MulHiU(gs * 32, 24117) + MulHiU(bs * 32, 4653)) + 8200) >> 6;
}

// ---------------------------------------------------------------- rows

// Pixels converted in the block form by variants 2 to 4 for a row of width w.
inline int BlockPixels(int w) { return w / 16 * 16 + ((w % 16) >= 8 ? 8 : 0); }

// Expected BGRA row for a YUYV row; `blockPixels` pixels from the start in
// the block form, the rest in the exact form.
inline void ModelYuyvRow(const uint8_t* s, uint8_t* d, int w, uint8_t alpha, int blockPixels) {
    for (int x = 0; x < w; ++x) {
        const int m = x / 2;
        int y = s[2 * x], u, v;
        if ((w & 1) && x == w - 1) {
            u = s[2 * x + 1];
            v = s[2 * x - 1];
        } else {
            u = s[4 * m + 1];
            v = s[4 * m + 3];
        }
        const Bgr c = x < blockPixels ? BlockYuv(y, u, v) : ExactYuv(y, u, v);
        d[4 * x] = static_cast<uint8_t>(c.b);
        d[4 * x + 1] = static_cast<uint8_t>(c.g);
        d[4 * x + 2] = static_cast<uint8_t>(c.r);
        d[4 * x + 3] = alpha;
    }
}

// Expected YUYV row (2w bytes) for a BGRA row.
inline void ModelBgraRow(const uint8_t* s, uint8_t* d, int w, int blockPixels) {
    for (int m = 0; m < w / 2; ++m) {
        const uint8_t* p = s + 8 * m;
        const bool block = 2 * m < blockPixels;
        const int bs = p[0] + p[4], gs = p[1] + p[5], rs = p[2] + p[6];
        d[4 * m] = static_cast<uint8_t>(block ? BlockLuma(p[0], p[1], p[2]) : ExactLuma(p[0], p[1], p[2]));
        d[4 * m + 1] = static_cast<uint8_t>(block ? BlockU(bs, gs, rs) : ExactU(bs, gs, rs));
        d[4 * m + 2] = static_cast<uint8_t>(block ? BlockLuma(p[4], p[5], p[6]) : ExactLuma(p[4], p[5], p[6]));
        d[4 * m + 3] = static_cast<uint8_t>(block ? BlockV(bs, gs, rs) : ExactV(bs, gs, rs));
    }
    if (w & 1) {
        const uint8_t* p = s + 4 * (w - 1);
        d[2 * (w - 1)] = static_cast<uint8_t>(ExactLuma(p[0], p[1], p[2]));
        d[2 * (w - 1) + 1] = static_cast<uint8_t>(ExactLoneU(p[0], p[1], p[2]));
    }
}

}  // namespace qn::imaging::testing
