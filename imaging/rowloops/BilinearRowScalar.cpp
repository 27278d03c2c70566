// Bilinear row passes of variants 0 and 1: plain scalar loops. Integer members
// serve both variants; the float members of variant 0 evaluate in double
// precision and round once, those of variant 1 round every operation to float.
#include "imaging/rowloops/BilinearRowLoops.h"

namespace qn::imaging {
namespace {

// ---------------------------------------------------------------- arithmetic

inline uint16_t BlendXU8(uint32_t a, uint32_t b, uint32_t wl, uint32_t wr) {
    // The weights sum to 2^14, so the shift by 8 leaves the sample times 64, and 128 rounds to
    // nearest. With a = 100, b = 200 and weights 12288 and 4096 the sum is 2048000 and the result
    // 8000, that is 125 * 64. The largest result, 255 * 64 = 16320, also fits a signed 16-bit
    // lane, which the vector forms rely on.
    return static_cast<uint16_t>((a * wl + b * wr + 128u) >> 8);
}
inline uint16_t BlendXU16(uint32_t a, uint32_t b, uint32_t wl, uint32_t wr) {
    // A 16-bit buffer element has no bits to spare for a fraction of a U16 sample, so the shift
    // takes off the whole 2^14. The largest sum, 65535 * 16384 + 8192, stays below 2^32.
    return static_cast<uint16_t>((a * wl + b * wr + 8192u) >> 14);
}
inline float BlendXDouble(float a, float b, float t) {
    const double da = a;
    // Both operands are widened before the subtraction, so the cast on return is the only rounding
    // to float.
    return static_cast<float>(da + (static_cast<double>(b) - da) * static_cast<double>(t));
}
inline float BlendXSingle(float a, float b, float t) {
    // Three roundings to float, in this order; fusing the multiplication with the addition would
    // drop one and could change the last bit. The rounding of d shows with distant samples: a =
    // 1e8, b = 1, t = 1 gives d = -1e8 and a result of 0, where BlendXDouble returns 1.
    const float d = b - a;
    const float p = d * t;
    return p + a;
}
inline uint8_t BlendYU8(uint32_t u, uint32_t l, uint32_t w) {
    // The buffers carry a factor of 64 and the weights one of 16384, together 2^20, and 0x80000 is
    // half of that. For u = 8000, l = 6400 and w = 4096 the sum is 124518400, which is 118.75 *
    // 2^20, and the result is 119. A weight above 16384 would wrap the unsigned difference.
    return static_cast<uint8_t>((u * (16384u - w) + l * w + 0x80000u) >> 20);
}
inline uint16_t BlendYU16(uint32_t u, uint32_t l, uint32_t w) {
    // Only the weights' factor of 2^14 has to go. For u = 1000, l = 2000 and w = 4096 the sum
    // 20480000 is 1250 * 2^14, so the result is 1250.
    return static_cast<uint16_t>((u * (16384u - w) + l * w + 8192u) >> 14);
}
inline float BlendYDouble(float u, float l, float w) {
    const double dw = w;
    // The complement is formed in double and not rounded to float, unlike in variant 3's
    // three-of-four member, which starts from a float 1 - w; the two can differ in the last bit.
    const double c = 1.0 - dw;
    return static_cast<float>(static_cast<double>(u) * c + static_cast<double>(l) * dw);
}
inline float BlendYSingle(float u, float l, float w) {
    // Both products are formed whatever the weight, so with w = 0 an infinity or NaN in the lower
    // row still turns the result into NaN.
    const float c = 1.0f - w;
    const float p1 = u * c;
    const float p2 = l * w;
    return p1 + p2;
}

// ---------------------------------------------------------------- loop shapes

// Integer horizontal pass: `channels` results per pixel, right pixel `stride`
// elements after the left one.
template <typename T, uint16_t (*Blend)(uint32_t, uint32_t, uint32_t, uint32_t)>
inline void RowXInt(const T* src, int32_t width, int32_t channels, int32_t stride, const int32_t* xOffsets,
                    const uint16_t* xWeights, uint16_t* rowOut) {
    for (int32_t i = 0; i < width; ++i) {
        // Offsets already count elements, so they are not multiplied by the channel count, and
        // they may be negative, so they must stay signed.
        const T* p = src + xOffsets[i];
        const uint32_t wl = xWeights[2 * i];
        const uint32_t wr = xWeights[2 * i + 1];
        for (int32_t c = 0; c < channels; ++c) {
            // Source spacing and buffer packing are independent: with 3 channels, stride 4 and
            // offset 8, pixel i = 2 blends elements 8..10 with 12..14 and writes rowOut[6..8].
            // Nothing past width * channels is written.
            rowOut[i * channels + c] = Blend(p[c], p[stride + c], wl, wr);
        }
    }
}

template <float (*Blend)(float, float, float)>
inline void RowXFloat(const float* src, int32_t width, int32_t channels, int32_t stride, const int32_t* xOffsets,
                      const float* xWeights, float* rowOut) {
    for (int32_t i = 0; i < width; ++i) {
        const float* p = src + xOffsets[i];
        const float t = xWeights[i];
        for (int32_t c = 0; c < channels; ++c) {
            rowOut[i * channels + c] = Blend(p[c], p[stride + c], t);
        }
    }
}

template <typename T, T (*Blend)(uint32_t, uint32_t, uint32_t)>
inline void RowYInt(T* dst, int32_t count, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    // The cast keeps the blend's arithmetic unsigned; a negative weight would become a huge one,
    // so staying within 0..16384 is up to the caller.
    const uint32_t w = static_cast<uint32_t>(weight);
    for (int32_t e = 0; e < count; ++e) dst[e] = Blend(upper[e], lower[e], w);
}

template <typename T, T (*Blend)(uint32_t, uint32_t, uint32_t)>
inline void RowYC3of4Int(T* dst, int32_t width, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    const uint32_t w = static_cast<uint32_t>(weight);
    for (int32_t p = 0; p < width; ++p) {
        // Element 3 is neither read nor written: pixel p = 1 takes buffer elements 3..5 to
        // dst[4..6] and leaves dst[7] alone.
        for (int32_t c = 0; c < 3; ++c) dst[4 * p + c] = Blend(upper[3 * p + c], lower[3 * p + c], w);
    }
}

template <float (*Blend)(float, float, float)>
inline void RowYFloat(float* dst, int32_t count, float weight, const float* upper, const float* lower) {
    for (int32_t e = 0; e < count; ++e) dst[e] = Blend(upper[e], lower[e], weight);
}

template <float (*Blend)(float, float, float)>
inline void RowYC3of4Float(float* dst, int32_t width, float weight, const float* upper, const float* lower) {
    for (int32_t p = 0; p < width; ++p) {
        for (int32_t c = 0; c < 3; ++c) {
            dst[4 * p + c] = Blend(upper[3 * p + c], lower[3 * p + c], weight);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- horizontal

void LinearRowXC4U8_V01(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                        uint16_t* rowOut) {
    RowXInt<uint8_t, BlendXU8>(src, width, 4, 4, xOffsets, xWeights, rowOut);
}
void LinearRowXC4U16_V01(const uint16_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                         uint16_t* rowOut) {
    RowXInt<uint16_t, BlendXU16>(src, width, 4, 4, xOffsets, xWeights, rowOut);
}
void LinearRowXC4F32_V0(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    RowXFloat<BlendXDouble>(src, width, 4, 4, xOffsets, xWeights, rowOut);
}
void LinearRowXC4F32_V1(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    RowXFloat<BlendXSingle>(src, width, 4, 4, xOffsets, xWeights, rowOut);
}

void LinearRowXC3U8_V01(const uint8_t* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                        const uint16_t* xWeights, uint16_t* rowOut) {
    RowXInt<uint8_t, BlendXU8>(src, width, 3, stride, xOffsets, xWeights, rowOut);
}
void LinearRowXC3U16_V01(const uint16_t* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                         const uint16_t* xWeights, uint16_t* rowOut) {
    RowXInt<uint16_t, BlendXU16>(src, width, 3, stride, xOffsets, xWeights, rowOut);
}
void LinearRowXC3U16_V2(const uint16_t* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                        const uint16_t* xWeights, uint16_t* rowOut) {
    // Variant 2 runs the scalar loop of variants 0 and 1 here, so it writes no element past 3 *
    // width.
    RowXInt<uint16_t, BlendXU16>(src, width, 3, stride, xOffsets, xWeights, rowOut);
}
void LinearRowXC3U16_V34(const uint16_t* src, int32_t width, int32_t stride, const int32_t* xOffsets,
                         const uint16_t* xWeights, uint16_t* rowOut) {
    // Two pixels an iteration, then the odd last one.
    int32_t i = 0;
    for (; i + 2 <= width; i += 2) {
        const uint16_t* p = src + xOffsets[i];
        const uint16_t* q = src + xOffsets[i + 1];
        const uint32_t wl0 = xWeights[2 * i], wr0 = xWeights[2 * i + 1];
        const uint32_t wl1 = xWeights[2 * i + 2], wr1 = xWeights[2 * i + 3];
        for (int32_t c = 0; c < 3; ++c) {
            rowOut[3 * i + c] = BlendXU16(p[c], p[stride + c], wl0, wr0);
            rowOut[3 * i + 3 + c] = BlendXU16(q[c], q[stride + c], wl1, wr1);
        }
    }
    if (i < width) {
        // The tables and the buffer are advanced but src is not, since offsets count from the
        // row's origin. For width 5 the loop ends at i = 4, and this call uses weights 8 and 9 and
        // writes rowOut[12..14].
        RowXInt<uint16_t, BlendXU16>(src, 1, 3, stride, xOffsets + i, xWeights + 2 * i, rowOut + 3 * i);
    }
}
void LinearRowXC3F32_V0(const float* src, int32_t width, int32_t stride, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    RowXFloat<BlendXDouble>(src, width, 3, stride, xOffsets, xWeights, rowOut);
}
void LinearRowXC3F32_V1(const float* src, int32_t width, int32_t stride, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    RowXFloat<BlendXSingle>(src, width, 3, stride, xOffsets, xWeights, rowOut);
}

void LinearRowXC1U8_V01(const uint8_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                        uint16_t* rowOut) {
    // Channels and stride are both 1, so the right sample is the element next to the left one.
    RowXInt<uint8_t, BlendXU8>(src, width, 1, 1, xOffsets, xWeights, rowOut);
}
void LinearRowXC1U16_V01(const uint16_t* src, int32_t width, const int32_t* xOffsets, const uint16_t* xWeights,
                         uint16_t* rowOut) {
    RowXInt<uint16_t, BlendXU16>(src, width, 1, 1, xOffsets, xWeights, rowOut);
}
void LinearRowXC1F32_V0(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    RowXFloat<BlendXDouble>(src, width, 1, 1, xOffsets, xWeights, rowOut);
}
void LinearRowXC1F32_V1(const float* src, int32_t width, const int32_t* xOffsets, const float* xWeights,
                        float* rowOut) {
    RowXFloat<BlendXSingle>(src, width, 1, 1, xOffsets, xWeights, rowOut);
}

// ---------------------------------------------------------------- vertical

void LinearRowYU8_V01(uint8_t* dst, int32_t count, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    // The count is in elements, so a row of ten four-channel pixels passes 40.
    RowYInt<uint8_t, BlendYU8>(dst, count, weight, upper, lower);
}
void LinearRowYU16_V01(uint16_t* dst, int32_t count, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYInt<uint16_t, BlendYU16>(dst, count, weight, upper, lower);
}
void LinearRowYF32_V0(float* dst, int32_t count, float weight, const float* upper, const float* lower) {
    RowYFloat<BlendYDouble>(dst, count, weight, upper, lower);
}
void LinearRowYF32_V1(float* dst, int32_t count, float weight, const float* upper, const float* lower) {
    RowYFloat<BlendYSingle>(dst, count, weight, upper, lower);
}

void LinearRowYC3of4U8_V01(uint8_t* dst, int32_t width, int32_t weight, const uint16_t* upper, const uint16_t* lower) {
    RowYC3of4Int<uint8_t, BlendYU8>(dst, width, weight, upper, lower);
}
void LinearRowYC3of4U16_V01(uint16_t* dst, int32_t width, int32_t weight, const uint16_t* upper,
                            const uint16_t* lower) {
    RowYC3of4Int<uint16_t, BlendYU16>(dst, width, weight, upper, lower);
}
void LinearRowYC3of4F32_V0(float* dst, int32_t width, float weight, const float* upper, const float* lower) {
    RowYC3of4Float<BlendYDouble>(dst, width, weight, upper, lower);
}
void LinearRowYC3of4F32_V1(float* dst, int32_t width, float weight, const float* upper, const float* lower) {
    RowYC3of4Float<BlendYSingle>(dst, width, weight, upper, lower);
}

}  // namespace qn::imaging
