// SSE2 groups of the image helpers: weighted blends of 16 bytes, and the rules
// they share (the rectangle fit test, group counts).
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "sdk/api/Vq8800play.h"

namespace qn::engine::groups {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// (a * w + b * (255 - w)) >> 8 on eight 16-bit lanes holding bytes; exact in
// 16 bits since the sum is at most 255 * 255.
inline __m128i Weigh(__m128i a, __m128i b, __m128i w) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, w), _mm_mullo_epi16(b, inverse)), 8);
}

// Eight YUYV pixels of a and b blended by eight 16-bit weight words (the low
// byte of each is the weight of both bytes of its pixel).
inline __m128i BlendYuyvGroup(__m128i a, __m128i b, __m128i weightWords) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_and_si128(weightWords, _mm_set1_epi16(0xFF));
    const __m128i lo = Weigh(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi16(w, w));
    const __m128i hi = Weigh(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi16(w, w));
    return _mm_packus_epi16(lo, hi);
}

// Sixteen bytes of a and b blended with one constant weight (eight lanes of it).
inline __m128i BlendConstantGroup(__m128i a, __m128i b, __m128i w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Weigh(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w);
    const __m128i hi = Weigh(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w);
    return _mm_packus_epi16(lo, hi);
}

// Groups of `pixelsPerGroup` pixels for a row of `width`: the whole groups, and
// one more for a remainder while the width is below `limit`.
inline int32_t GroupCount(int32_t width, int32_t pixelsPerGroup, int32_t limit) {
    if (width <= 0) return 0;
    int32_t groups = width / pixelsPerGroup;
    if (width % pixelsPerGroup != 0 && width < limit) ++groups;
    return groups;
}

inline int32_t RectWidth(const QnRect& r) { return r.right - r.left; }
inline int32_t RectHeight(const QnRect& r) { return r.bottom - r.top; }

// The rectangle is no wider or higher than the image and ends inside it.
inline bool RectFits(const QnRect& r, int32_t width, int32_t height) {
    const int64_t w = static_cast<int64_t>(r.right) - r.left;
    const int64_t h = static_cast<int64_t>(r.bottom) - r.top;
    return w <= width && h <= height && r.left + w <= width && r.top + h <= height;
}

// A width x height region at (left, top) of the source fits it, and placed at
// (x, y) fits the destination.
inline bool PlaceFits(int32_t left, int32_t top, int32_t width, int32_t height, int32_t srcWidth, int32_t srcHeight,
                      int32_t x, int32_t y, int32_t dstWidth, int32_t dstHeight) {
    return width <= srcWidth && height <= srcHeight && width <= dstWidth && height <= dstHeight &&
           int64_t{left} + width <= srcWidth && int64_t{top} + height <= srcHeight && int64_t{x} + width <= dstWidth &&
           int64_t{y} + height <= dstHeight;
}

// The rows a row mode walks: 0 all, 1 the even ones, 2 the odd ones (height / 2 of them).
struct RowSelection {
    int32_t first = 0;
    int32_t step = 1;
    int32_t count = 0;
};
inline bool SelectRows(int32_t mode, int32_t height, RowSelection* rows) {
    switch (mode) {
        case 0:
            *rows = {0, 1, height};
            return true;
        case 1:
        case 2:
            *rows = {mode - 1, 2, height / 2};
            return true;
        default:
            return false;
    }
}

inline bool IsOdd(int32_t v) { return (v & 1) != 0; }
inline bool MultipleOf16(int32_t v) { return (v & 15) == 0; }

inline uint8_t* At(uint8_t* base, int64_t row, int64_t pitch, int64_t byteOffset) {
    return base + row * pitch + byteOffset;
}
inline const uint8_t* At(const uint8_t* base, int64_t row, int64_t pitch, int64_t byteOffset) {
    return base + row * pitch + byteOffset;
}

}  // namespace qn::engine::groups
