/*
 * Works through pictures one line at a time, copying, averaging or mixing bytes. Each exported
 * helper checks its arguments before the first write, then finds each line with LineOf and gives
 * it to one of three byte routines: CopyBytes, AverageBytes or BlendBytes. Those take 16 bytes at
 * a time with unaligned loads and finish the remaining bytes with the same arithmetic, so a result
 * doesn't depend on where a byte falls in the line. Nothing is kept between calls.
 */
#include "filters/videorenderer/PictureHelpers.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qn::filters {

namespace {

constexpr std::size_t kGroup = 16;

// The product is taken in ptrdiff_t rather than in 32-bit int, and a negative stride steps
// backwards through memory.
const uint8_t* LineOf(const uint8_t* picture, int32_t stride, int64_t line) {
    return picture + static_cast<std::ptrdiff_t>(line) * stride;
}
uint8_t* LineOf(uint8_t* picture, int32_t stride, int64_t line) {
    return picture + static_cast<std::ptrdiff_t>(line) * stride;
}

// Copies 64 bytes a round, then 16, then the tail. A 720-pixel line of 1,440 bytes takes 22 rounds
// of 64 (1,408 bytes) and two of 16, with no tail. The two ranges must not overlap, since the tail
// uses memcpy and later rounds would read bytes already overwritten.
void CopyBytes(uint8_t* d, const uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 * kGroup <= n; i += 4 * kGroup) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
    for (; i + kGroup <= n; i += kGroup) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    }
    if (i < n) {
        std::memcpy(d + i, s + i, n - i);
    }
}

// d := (a + b + 1) / 2, byte-wise.
void AverageBytes(uint8_t* d, const uint8_t* a, const uint8_t* b, std::size_t n) {
    // The SSE2 average rounds up just as the scalar tail does: 10 and 13 give 12 in both.
    std::size_t i = 0;
    for (; i + kGroup <= n; i += kGroup) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_avg_epu8(x, y));
    }
    for (; i < n; ++i) {
        d[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
    }
}

// d := (a x wa + b x wb) / 256 with wa + wb = 255.
void BlendBytes(uint8_t* d, const uint8_t* a, const uint8_t* b, std::size_t n, int32_t wa) {
    // The weights add up to 255 but the sum is divided by 256, so two equal bytes of 200 give
    // 51,000 / 256 = 199, and weight 255 turns a 255 into 254. A caller that needs an exact
    // picture has to copy it.
    const int32_t wb = 255 - wa;
    // The low 16 bits of a product are the same for signed and unsigned words. The shift that
    // follows must stay a logical one, because an arithmetic shift would take sums above 32,767 as
    // negative.
    const __m128i va = _mm_set1_epi16(static_cast<int16_t>(wa));
    const __m128i vb = _mm_set1_epi16(static_cast<int16_t>(wb));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + kGroup <= n; i += kGroup) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // At most 255 x 255 = 65,025: each sum fits 16 unsigned bits.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), va),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), vb)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), va),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), vb)),
                                          8);
        // After the shift a word is at most 254, so the saturating pack changes no value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) {
        d[i] = static_cast<uint8_t>((a[i] * wa + b[i] * wb) >> 8);
    }
}

// Zero passes: the line loops then do nothing and the helper still answers true.
bool SizesValid(int64_t lineBytes, int64_t lines) { return lineBytes >= 0 && lines >= 0; }

}  // namespace

// With 10 words, 10 / 4 gives 2 blocks: 32 bytes are copied and the last 8 stay untouched.
bool CopyBlocks16(void* destination, const void* source, uint32_t words) {
    if (destination == nullptr || source == nullptr) {
        return false;
    }
    // Whole blocks of four words: a count that is not a multiple of 4 leaves
    // its last words as they were.
    CopyBytes(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source), std::size_t{words / 4} * kGroup);
    return true;
}

bool CopyPictureShifted(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t stride) {
    if (source == nullptr || destination == nullptr || !SizesValid(width, height)) {
        return false;
    }
    const auto lineBytes = static_cast<std::size_t>(width) * 2;
    for (int64_t line = 0; line + 1 < height; ++line) {
        CopyBytes(LineOf(destination, stride, line + 1), LineOf(source, stride, line), lineBytes);
    }
    return true;
}

bool PlacePicture(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceStride,
                  const QnRect& rect, uint8_t* destination, int32_t destinationStride, int32_t destinationWidth,
                  int32_t destinationHeight, int32_t x, int32_t y) {
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    // Two pixels of packed 4:2:2 share one 4-byte group, so an odd column would swap the colour
    // bytes. Negative values go down as well (-3 becomes -4) and are refused by the fit test.
    auto downToEven = [](int64_t v) { return v - (v & 1); };
    int64_t top = rect.top;
    int64_t height = int64_t{rect.bottom} - rect.top;
    if ((top & 1) != 0) {
        top = std::min<int64_t>(top + 1, int64_t{sourceHeight} - 1);
        --height;
    }
    const int64_t left = downToEven(rect.left);
    const int64_t width = downToEven(int64_t{rect.right} - rect.left);
    const int64_t dx = downToEven(x);
    const int64_t dy = downToEven(y);
    // This comes before the fit test, so a rectangle with nothing left to copy succeeds even when
    // it lies outside the picture.
    if (width < 2 || height < 1) {
        return true;
    }
    const bool fitsSource = left >= 0 && top >= 0 && left + width <= sourceWidth && top + height <= sourceHeight;
    const bool fitsDestination =
        dx >= 0 && dy >= 0 && dx + width <= destinationWidth && dy + height <= destinationHeight;
    if (!fitsSource || !fitsDestination) {
        return false;
    }
    for (int64_t line = 0; line < height; ++line) {
        CopyBytes(LineOf(destination, destinationStride, dy + line) + dx * 2,
                  LineOf(source, sourceStride, top + line) + left * 2, static_cast<std::size_t>(width) * 2);
    }
    return true;
}

bool LineDoubleField(uint8_t* destination, const uint8_t* source, int32_t sourceStride, int32_t destinationStride,
                     Field field, int32_t lineBytes, int32_t lines) {
    if (destination == nullptr || source == nullptr || (field != Field::Even && field != Field::Odd) ||
        !SizesValid(lineBytes, lines)) {
        return false;
    }
    const int64_t parity = field == Field::Even ? 0 : 1;
    const auto n = static_cast<std::size_t>(lineBytes);
    for (int64_t line = 0; line < lines; ++line) {
        uint8_t* d = LineOf(destination, destinationStride, line);
        if ((line & 1) != parity && line > 0 && line + 1 < lines) {
            AverageBytes(d, LineOf(source, sourceStride, line - 1), LineOf(source, sourceStride, line + 1), n);
        } else {
            CopyBytes(d, LineOf(source, sourceStride, line), n);
        }
    }
    return true;
}

bool BlendPictures(uint8_t* destination, const uint8_t* a, const uint8_t* b, Lines selection, int32_t weight,
                   int32_t sourceStride, int32_t destinationStride, int32_t lineBytes, int32_t lines) {
    if (destination == nullptr || a == nullptr || b == nullptr || weight < 0 || weight > 255 ||
        !SizesValid(lineBytes, lines)) {
        return false;
    }
    // These starting values already describe the even lines, so the other cases change only what
    // differs. Lines outside the selection keep what the destination held.
    int64_t first = 0;
    int64_t step = 2;
    switch (selection) {
        case Lines::All:
            step = 1;
            break;
        case Lines::Even:
            break;
        case Lines::Odd:
            first = 1;
            break;
        default:
            return false;
    }
    for (int64_t line = first; line < lines; line += step) {
        BlendBytes(LineOf(destination, destinationStride, line), LineOf(a, sourceStride, line),
                   LineOf(b, sourceStride, line), static_cast<std::size_t>(lineBytes), weight);
    }
    return true;
}

bool BlendFrames(uint8_t* destination, const uint8_t* a, const uint8_t* b, int32_t weight, int32_t sourceStride,
                 int32_t destinationStride, int32_t width, int32_t height) {
    // Tested before width * 2, which would otherwise overflow an int; BlendPictures checks the
    // height and the rest.
    if (width < 0 || width > INT32_MAX / 2) {
        return false;
    }
    return BlendPictures(destination, a, b, Lines::All, weight, sourceStride, destinationStride, width * 2, height);
}

bool WeaveFrames(uint8_t* destination, const uint8_t* even, const uint8_t* odd, int32_t sourceStride,
                 int32_t destinationStride, int32_t lineBytes, int32_t lines) {
    if (destination == nullptr || even == nullptr || odd == nullptr || !SizesValid(lineBytes, lines)) {
        return false;
    }
    for (int64_t line = 0; line < lines; ++line) {
        // Both inputs are read at the destination's own line number, so each must be a full-height
        // picture and not a field packed into half the lines.
        const uint8_t* from = (line & 1) == 0 ? even : odd;
        CopyBytes(LineOf(destination, destinationStride, line), LineOf(from, sourceStride, line),
                  static_cast<std::size_t>(lineBytes));
    }
    return true;
}

}  // namespace qn::filters
