// SSE2 forms of the supersampling row steps for 8-bit pixels of four
// elements (C4, and C3 with stride 4, whose fourth accumulator entry is
// private and whose fourth destination byte is kept). Each gives exactly the
// result of the plain step it replaces:
//  - FusedWholeRow: whole 2 x n blocks summed straight from the source rows in
//    16-bit lanes (n up to 128), without the accumulator row;
//  - WholeGroupsRow: integer block sums of any width, one pixel a vector;
//  - AddRow: whole rows and weighted rows (products formed in double and
//    rounded to single) into the float accumulator, four pixels a step;
//  - FloatRow: the horizontal pass of the float cases, one pixel a vector,
//    the channels kept apart (the same single-precision steps per channel).
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include "imaging/supersample/SupersampleProcedure.h"

namespace qn::imaging::supersample_detail {

// Computes rows of reduced 8-bit pixels of four bytes with SSE2. Each form checks the element type
// and layout at compile time and its arguments at run time, and returns false before it writes
// anything, so the caller can still do the row another way. The integer forms add up a block and
// turn the sum into bytes through ConvertSums, or by a shift where that is exact. In the float
// case AddRow gathers rows in an accumulator, which FloatRow then sums across and converts through
// ConvertFloatSums. Accumulators hold four entries a pixel and must be aligned to 16 bytes.
template <typename E, Layout L>
constexpr bool kFourByteLayout = std::is_same_v<E, uint8_t> && (L == Layout::C4 || L == Layout::C3);

// Goes through memcpy because a pixel's address need not be a multiple of four, and reading bytes
// through a uint32_t pointer would break the aliasing rules.
inline uint32_t Load32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Four bytes of a converted pixel into d; with keepFourth only bytes 0..2 change.
inline void StorePixel(uint8_t* d, uint32_t bytes, bool keepFourth) {
    // x86 is little-endian, so the top byte of the word is byte 3 of the pixel. It is read back
    // from the destination, which must therefore hold valid data beforehand.
    if (keepFourth) bytes = (bytes & 0x00FFFFFFu) | (Load32(d) & 0xFF000000u);
    Store32(d, bytes);
}

// trunc(min(x * area + 0.5, 255)) of four unsigned 32-bit sums, as int32 lanes.
inline __m128i ConvertSums(__m128i sums, __m128d area) {
    // SSE2 converts only signed 32-bit integers to double. Flipping the top bit subtracts 2^31 and
    // the addition of two31 puts it back exactly: 5 becomes -2147483643, then 5 again. Without
    // this, sums from 2^31 up would turn negative.
    const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
    const __m128d two31 = _mm_set1_pd(2147483648.0);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d top = _mm_set1_pd(255.0);
    const __m128i s = _mm_xor_si128(sums, bias);
    const __m128d lo = _mm_add_pd(_mm_cvtepi32_pd(s), two31);
    const __m128d hi = _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2))), two31);
    // The cap comes before the truncation, so a large value cannot overflow the conversion to
    // int32. With an area of 0.25, a sum of 10 gives 2.5 + 0.5 = 3, and 1020 gives 255.5, which is
    // capped to 255.
    const __m128i a = _mm_cvttpd_epi32(_mm_min_pd(_mm_add_pd(_mm_mul_pd(lo, area), half), top));
    const __m128i b = _mm_cvttpd_epi32(_mm_min_pd(_mm_add_pd(_mm_mul_pd(hi, area), half), top));
    return _mm_unpacklo_epi64(a, b);
}

// The same for four single-precision sums (widened exactly).
inline __m128i ConvertFloatSums(__m128 sums, __m128d area) {
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d top = _mm_set1_pd(255.0);
    const __m128d lo = _mm_cvtps_pd(sums);
    // The widening conversion reads the two lower lanes, so lanes 2 and 3 are moved down first.
    const __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(sums, sums));
    const __m128i a = _mm_cvttpd_epi32(_mm_min_pd(_mm_add_pd(_mm_mul_pd(lo, area), half), top));
    const __m128i b = _mm_cvttpd_epi32(_mm_min_pd(_mm_add_pd(_mm_mul_pd(hi, area), half), top));
    return _mm_unpacklo_epi64(a, b);
}

// Expects lanes of 0 to 255, as both conversions deliver them; the saturating packs then change no
// value. Lane 0 ends in the lowest byte, the pixel's first in memory.
inline uint32_t PackPixel(__m128i lanes) {
    const __m128i w = _mm_packs_epi32(lanes, lanes);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}

// single(double(e) * w) for four lanes.
inline __m128 WeightedProduct(__m128 e, __m128d w) {
    // Rounding once, after the double product, matches the scalar expression in AddRow's tail.
    // Rounding the weight to single first could change the last bit.
    const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(e), w));
    const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(e, e)), w));
    return _mm_movelh_ps(lo, hi);
}

// The static methods here hide those of the same name in the base; a name not declared here still
// resolves to NoVectorForms.
struct VectorForms : NoVectorForms {
    template <typename E, Layout L>
    static bool FusedWholeRow(const E* row0, int32_t srcStep, int32_t rows, int32_t srcColumns, int64_t xWhole,
                              int32_t dstWidth, double area, int32_t slots, E* d) {
        if constexpr (!kFourByteLayout<E, L>) {
            return false;
        } else {
            // With 128 rows of two pixels a sum reaches at most 2 * 128 * 255 = 65280, which fits
            // an unsigned 16-bit lane; more rows could wrap. The column test guarantees that every
            // destination pixel has both its source columns, so no load passes the row's end.
            if (slots != 4 || xWhole != 2 || rows > 128 || int64_t{srcColumns} < 2 * int64_t{dstWidth}) return false;
            const bool keepFourth = L == Layout::C3;
            const auto* base = reinterpret_cast<const uint8_t*>(row0);
            auto* out = reinterpret_cast<uint8_t*>(d);
            const __m128i zero = _mm_setzero_si128();
            const __m128d areaPd = _mm_set1_pd(area);
            // An area of 2^-k: sum * area + 0.5 is exact in double, so its
            // truncation is (sum + 2^(k-1)) >> k, in 16 bits while that fits.
            int exponent = 0;
            // frexp gives a mantissa of exactly 0.5 for a power of two. For an area of 1/4 the
            // exponent is -1, so shift is 2 and round is 2: a sum of 10 gives (10 + 2) >> 2 = 3. A
            // shift of 0 selects the conversion through double.
            const double mantissa = std::frexp(area, &exponent);
            int32_t shift = 1 - exponent;
            if (mantissa != 0.5 || shift < 1 || shift > 15 || 510 * rows + (1 << (shift - 1)) > 65535) shift = 0;
            const __m128i round = _mm_set1_epi16(static_cast<int16_t>(shift > 0 ? 1 << (shift - 1) : 0));
            const __m128i count = _mm_cvtsi32_si128(shift);
            int64_t p = 0;
            for (; p + 4 <= dstWidth; p += 4) {
                __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
                // One destination pixel covers two source pixels of four bytes, hence 8 * p. The
                // step between rows is added to a byte pointer, so srcStep counts bytes.
                const uint8_t* s = base + 8 * p;
                for (int32_t r = 0; r < rows; ++r, s += srcStep) {
                    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
                    a0 = _mm_add_epi16(a0, _mm_unpacklo_epi8(x0, zero));
                    a1 = _mm_add_epi16(a1, _mm_unpackhi_epi8(x0, zero));
                    a2 = _mm_add_epi16(a2, _mm_unpacklo_epi8(x1, zero));
                    a3 = _mm_add_epi16(a3, _mm_unpackhi_epi8(x1, zero));
                }
                // a0 holds source pixels 0 and 1, a1 holds 2 and 3. The unpacks line up 0 with 1
                // and 2 with 3, so p01 carries the sums of destination pixels 0 and 1.
                const __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi64(a0, a1), _mm_unpackhi_epi64(a0, a1));
                const __m128i p23 = _mm_add_epi16(_mm_unpacklo_epi64(a2, a3), _mm_unpackhi_epi64(a2, a3));
                __m128i bytes;
                if (shift > 0) {
                    // The pack reads its words as signed. A shift of at least 1 leaves no word
                    // above 32767, so none looks negative, and saturation at 255 does the work of
                    // the cap.
                    bytes = _mm_packus_epi16(_mm_srl_epi16(_mm_add_epi16(p01, round), count),
                                             _mm_srl_epi16(_mm_add_epi16(p23, round), count));
                } else {
                    const __m128i c0 = ConvertSums(_mm_unpacklo_epi16(p01, zero), areaPd);
                    const __m128i c1 = ConvertSums(_mm_unpackhi_epi16(p01, zero), areaPd);
                    const __m128i c2 = ConvertSums(_mm_unpacklo_epi16(p23, zero), areaPd);
                    const __m128i c3 = ConvertSums(_mm_unpackhi_epi16(p23, zero), areaPd);
                    bytes = _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3));
                }
                __m128i* o = reinterpret_cast<__m128i*>(out + 4 * p);
                if (keepFourth) {
                    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
                    bytes = _mm_or_si128(_mm_andnot_si128(alpha, bytes), _mm_and_si128(alpha, _mm_loadu_si128(o)));
                }
                _mm_storeu_si128(o, bytes);
            }
            // Up to three pixels remain. The 8-byte load takes just the two source pixels needed,
            // where a 16-byte one could read beyond the row.
            for (; p < dstWidth; ++p) {
                __m128i acc = zero;
                const uint8_t* s = base + 8 * p;
                for (int32_t r = 0; r < rows; ++r, s += srcStep) {
                    const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
                    acc = _mm_add_epi16(acc, x);
                }
                const __m128i sum = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
                StorePixel(out + 4 * p, PackPixel(ConvertSums(_mm_unpacklo_epi16(sum, zero), areaPd)), keepFourth);
            }
            return true;
        }
    }

    // Adds xWhole accumulator entries for each destination pixel, in 32-bit lanes that wrap modulo
    // 2^32.
    template <typename E, Layout L>
    static bool WholeGroupsRow(const uint32_t* acc, int64_t xWhole, int32_t srcColumns, int32_t dstWidth, int32_t slots,
                               double area, E* d) {
        if constexpr (!kFourByteLayout<E, L>) {
            return false;
        } else {
            if (slots != 4) return false;
            const bool keepFourth = L == Layout::C3;
            auto* out = reinterpret_cast<uint8_t*>(d);
            const __m128d areaPd = _mm_set1_pd(area);
            for (int64_t p = 0; p < dstWidth; ++p) {
                const int64_t first = p * xWhole;
                // Cuts the last group at the row's end: with 7 columns and groups of 3, the pixels
                // take 3, 3 and 1 entries, and a further one takes none and becomes 0. The area
                // stays the same for a cut group.
                const int64_t count = std::clamp<int64_t>(srcColumns - first, 0, xWhole);
                __m128i s = _mm_setzero_si128();
                for (int64_t u = first; u < first + count; ++u)
                    s = _mm_add_epi32(s, _mm_load_si128(reinterpret_cast<const __m128i*>(acc + 4 * u)));
                StorePixel(out + 4 * p, PackPixel(ConvertSums(s, areaPd)), keepFourth);
            }
            return true;
        }
    }

    template <typename E, Layout L>
    static bool AddRow(float* acc, const E* row, int32_t columns, int32_t slots, double w, bool whole) {
        if constexpr (!kFourByteLayout<E, L>) {
            return false;
        } else {
            if (slots != 4) return false;
            const auto* x = reinterpret_cast<const uint8_t*>(row);
            const int64_t n = int64_t{columns} * 4;
            const __m128i zero = _mm_setzero_si128();
            const __m128d weight = _mm_set1_pd(w);
            int64_t k = 0;
            // Sixteen elements are four pixels. The aligned loads and stores rely on acc being
            // aligned, since k advances by whole vectors.
            for (; k + 16 <= n; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k));
                const __m128i lo = _mm_unpacklo_epi8(v, zero);
                const __m128i hi = _mm_unpackhi_epi8(v, zero);
                __m128 e[4] = {
                    _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)),
                    _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero))};
                for (int q = 0; q < 4; ++q) {
                    float* a = acc + k + 4 * q;
                    const __m128 add = whole ? e[q] : WeightedProduct(e[q], weight);
                    _mm_store_ps(a, _mm_add_ps(_mm_load_ps(a), add));
                }
            }
            // Takes the last one to three pixels an element at a time, with the same rounding as
            // the vector steps, so a pixel's result does not depend on where it lies in the row.
            for (; k < n; ++k) {
                acc[k] = whole ? acc[k] + static_cast<float>(x[k])
                               : acc[k] + static_cast<float>(static_cast<double>(x[k]) * w);
            }
            return true;
        }
    }

    // Without a plan the pixels take equal groups of xWhole entries, cut at the row's end. With
    // one, each pixel has its own whole entries and up to two weighted edge entries.
    template <typename E, Layout L>
    static bool FloatRow(const float* acc, const ColumnStep* plan, int64_t xWhole, int32_t srcColumns, int32_t dstWidth,
                         int32_t slots, double area, E* d) {
        if constexpr (!kFourByteLayout<E, L>) {
            return false;
        } else {
            if (slots != 4) return false;
            const bool keepFourth = L == Layout::C3;
            auto* out = reinterpret_cast<uint8_t*>(d);
            const __m128d areaPd = _mm_set1_pd(area);
            const auto entry = [acc](int64_t u) { return _mm_load_ps(acc + 4 * u); };
            for (int64_t p = 0; p < dstWidth; ++p) {
                __m128 s = _mm_setzero_ps();
                if (plan == nullptr) {
                    const int64_t first = p * xWhole;
                    const int64_t count = std::clamp<int64_t>(srcColumns - first, 0, xWhole);
                    for (int64_t u = first; u < first + count; ++u) s = _mm_add_ps(s, entry(u));
                } else {
                    const ColumnStep& c = plan[p];
                    // A negative unit means that there is no such edge. The order of top edge,
                    // whole entries and bottom edge must stay, because single-precision addition
                    // rounds at each step and another order can give another sum.
                    if (c.topUnit >= 0) s = WeightedProduct(entry(c.topUnit), _mm_set1_pd(c.top));
                    for (int64_t u = c.firstWhole; u < int64_t{c.firstWhole} + c.wholeCount; ++u)
                        s = _mm_add_ps(s, entry(u));
                    if (c.bottomUnit >= 0)
                        s = _mm_add_ps(s, WeightedProduct(entry(c.bottomUnit), _mm_set1_pd(c.bottom)));
                }
                StorePixel(out + 4 * p, PackPixel(ConvertFloatSums(s, areaPd)), keepFourth);
            }
            return true;
        }
    }
};

}  // namespace qn::imaging::supersample_detail
