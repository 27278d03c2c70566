// Band sums of variants 2 to 4 (one routine for the three variants, SSE2):
// groups of columns are carried down all rows of the band in registers and
// stored once, replacing the accumulator entries; remaining columns one at a
// time. The sums equal the element-wise ones.
#include <emmintrin.h>

#include "imaging/rowloops/SupersampleSumRows.h"

namespace qn::imaging {

namespace {

// Adds up a band of image rows column by column and writes the totals over the accumulator. Each
// public function turns a pixel width into a count of flat elements, picks the routine for its
// element type and says whether fourth entries must survive. Inside, columns form the outer loop
// and rows the inner one, so each total is stored only once. Vector stores need acc on a 16-byte
// boundary, while source rows may start anywhere. As totals replace old entries, a band cannot be
// split over several calls.
inline const uint8_t* RowAt(const void* src, int64_t r, int32_t step) {
    return static_cast<const uint8_t*>(src) + r * step;
}

// Mask of the lanes kept from the old accumulator (the fourth of each pixel).
inline __m128i FourthLaneMask() { return _mm_setr_epi32(0, 0, 0, -1); }

// Needs acc on a 16-byte boundary, and on a pixel boundary when the fourth lane is kept. Sums of
// 10, 20, 30 and 99 over an old fourth entry of 0 are stored as 10, 20, 30 and 0.
inline void StoreKeepingFourth(uint32_t* acc, __m128i sums, bool keepFourth) {
    __m128i* p = reinterpret_cast<__m128i*>(acc);
    if (keepFourth) {
        const __m128i m = FourthLaneMask();
        sums = _mm_or_si128(_mm_andnot_si128(m, sums), _mm_and_si128(m, _mm_load_si128(p)));
    }
    _mm_store_si128(p, sums);
}

// The blend is bitwise, so the kept float comes back with exactly the bits it had, whatever its
// value.
inline void StoreKeepingFourth(float* acc, __m128 sums, bool keepFourth) {
    if (keepFourth) {
        const __m128 m = _mm_castsi128_ps(FourthLaneMask());
        sums = _mm_or_ps(_mm_andnot_ps(m, sums), _mm_and_ps(m, _mm_load_ps(acc)));
    }
    _mm_store_ps(acc, sums);
}

// Integer sums of n flat elements (a multiple of 4 when keepFourth, which
// keeps every fourth entry).
inline void StoreSumsU8(const uint8_t* src, int32_t step, int64_t n, int32_t rows, uint32_t* acc, bool keepFourth) {
    const __m128i zero = _mm_setzero_si128();
    int64_t k = 0;
    // Reads stay within the n elements, because a group starts only if all 16 remain. For n = 37,
    // two groups cover 32 columns and the last 5 take the scalar loop.
    for (; k + 16 <= n; k += 16) {
        __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        for (int32_t r = 0; r < rows; ++r) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(RowAt(src, r, step) + k));
            // Interleaving with zero widens unsigned bytes to 16 and then 32 bits without changing
            // them. The low and high halves keep column order, so s0 to s3 hold columns k to k +
            // 3, k + 4 to k + 7, and so on.
            const __m128i lo = _mm_unpacklo_epi8(x, zero);
            const __m128i hi = _mm_unpackhi_epi8(x, zero);
            // Lanes wrap at 2^32, as the scalar loop does. A column of bytes stays exact up to
            // 16843009 rows, since 255 times that is 4294967295.
            s0 = _mm_add_epi32(s0, _mm_unpacklo_epi16(lo, zero));
            s1 = _mm_add_epi32(s1, _mm_unpackhi_epi16(lo, zero));
            s2 = _mm_add_epi32(s2, _mm_unpacklo_epi16(hi, zero));
            s3 = _mm_add_epi32(s3, _mm_unpackhi_epi16(hi, zero));
        }
        // The group start k is a multiple of 16, so these four addresses keep the alignment of
        // acc, and lane 3 of each register is the fourth entry of a pixel.
        StoreKeepingFourth(acc + k, s0, keepFourth);
        StoreKeepingFourth(acc + k + 4, s1, keepFourth);
        StoreKeepingFourth(acc + k + 8, s2, keepFourth);
        StoreKeepingFourth(acc + k + 12, s3, keepFourth);
    }
    for (; k < n; ++k) {
        // Does for single columns what the mask does in the vector stores. The test works on k
        // because pixels of four entries start at multiples of 4.
        if (keepFourth && (k & 3) == 3) continue;
        uint32_t s = 0;
        for (int32_t r = 0; r < rows; ++r) s += RowAt(src, r, step)[k];
        acc[k] = s;
    }
}

inline void StoreSumsU16(const uint16_t* src, int32_t step, int64_t n, int32_t rows, uint32_t* acc, bool keepFourth) {
    const __m128i zero = _mm_setzero_si128();
    int64_t k = 0;
    // Eight 16-bit elements fill one register, so a group needs two sums instead of the four used
    // for bytes.
    for (; k + 8 <= n; k += 8) {
        __m128i s0 = zero, s1 = zero;
        for (int32_t r = 0; r < rows; ++r) {
            // The step counts bytes, so the row address is found on a byte pointer first and only
            // then indexed in 16-bit elements.
            const auto* row = reinterpret_cast<const uint16_t*>(RowAt(src, r, step));
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
            // Zero extension keeps 65535 as 65535, where sign extension would make it -1. A column
            // is exact up to 65537 full-scale rows; a caller with taller bands needs a wider
            // accumulator.
            s0 = _mm_add_epi32(s0, _mm_unpacklo_epi16(x, zero));
            s1 = _mm_add_epi32(s1, _mm_unpackhi_epi16(x, zero));
        }
        StoreKeepingFourth(acc + k, s0, keepFourth);
        StoreKeepingFourth(acc + k + 4, s1, keepFourth);
    }
    for (; k < n; ++k) {
        if (keepFourth && (k & 3) == 3) continue;
        uint32_t s = 0;
        for (int32_t r = 0; r < rows; ++r) s += reinterpret_cast<const uint16_t*>(RowAt(src, r, step))[k];
        acc[k] = s;
    }
}

// Single-precision running sums from +0.0, rows in order.
inline void StoreSumsF32(const float* src, int32_t step, int64_t n, int32_t rows, float* acc, bool keepFourth) {
    int64_t k = 0;
    for (; k + 4 <= n; k += 4) {
        // Each lane makes the same sequence of single-precision additions as the scalar loop
        // below, so a column's rounding does not depend on which loop handles it.
        __m128 s = _mm_setzero_ps();
        for (int32_t r = 0; r < rows; ++r)
            s = _mm_add_ps(s, _mm_loadu_ps(reinterpret_cast<const float*>(RowAt(src, r, step)) + k));
        StoreKeepingFourth(acc + k, s, keepFourth);
    }
    for (; k < n; ++k) {
        // Fourth entries are skipped before their source is read, so whatever they hold in the
        // image has no effect.
        if (keepFourth && (k & 3) == 3) continue;
        float s = 0.0f;
        for (int32_t r = 0; r < rows; ++r) s = s + reinterpret_cast<const float*>(RowAt(src, r, step))[k];
        acc[k] = s;
    }
}

// One channel of floats: groups of 16 columns in single precision, the
// remaining columns in double precision, each rounded once.
inline void StoreSumsC1F32(const float* src, int32_t step, int32_t width, int32_t rows, float* acc) {
    // Rounds the width down to a multiple of 16: a width of 37 gives 32 grouped columns and 5
    // remaining ones. Moving this limit would change results, because the two loops round
    // differently.
    const int64_t grouped = int64_t{width} & ~int64_t{15};
    for (int64_t k = 0; k < grouped; k += 16) {
        // The four registers take independent columns and are never added together, so there is no
        // lane reduction here.
        __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int32_t r = 0; r < rows; ++r) {
            const float* row = reinterpret_cast<const float*>(RowAt(src, r, step)) + k;
            s0 = _mm_add_ps(s0, _mm_loadu_ps(row));
            s1 = _mm_add_ps(s1, _mm_loadu_ps(row + 4));
            s2 = _mm_add_ps(s2, _mm_loadu_ps(row + 8));
            s3 = _mm_add_ps(s3, _mm_loadu_ps(row + 12));
        }
        // Stores without a mask, since a single channel has no fourth entry to keep.
        _mm_store_ps(acc + k, s0);
        _mm_store_ps(acc + k + 4, s1);
        _mm_store_ps(acc + k + 8, s2);
        _mm_store_ps(acc + k + 12, s3);
    }
    for (int64_t k = grouped; k < width; ++k) {
        // The double total can differ from the grouped one: 16777216 + 1 + 1 stays 16777216 when
        // added in single precision, but gives 16777218 here after the final rounding.
        double s = 0.0;
        for (int32_t r = 0; r < rows; ++r) s += reinterpret_cast<const float*>(RowAt(src, r, step))[k];
        acc[k] = static_cast<float>(s);
    }
}

// The row test matters because a band of no rows would otherwise store zeros; returning early
// leaves the accumulator as the caller set it.
inline bool Empty(int32_t width, int32_t rows) { return width < 1 || rows < 1; }

}  // namespace

// Generates the nine public functions for one variant number. C4 sums all four channels, so it
// passes false. C3 with a pixel stride of 4 also walks four entries per pixel but keeps every
// fourth: a width of 5 gives 20 elements, with entries 3, 7, 11, 15 and 19 untouched. Otherwise C3
// is treated as packed triples, 15 elements for the same width, all of them stored.
#define QN_SUMROWS_STORING_BODIES(v)                                                                                   \
    void SupersampleSumRowsC1U8_V##v(const uint8_t* src, int32_t step, int32_t width, int32_t rows, uint32_t* acc) {   \
        if (!Empty(width, rows)) StoreSumsU8(src, step, width, rows, acc, false);                                      \
    }                                                                                                                  \
    void SupersampleSumRowsC4U8_V##v(const uint8_t* src, int32_t step, int32_t width, int32_t rows, uint32_t* acc) {   \
        if (!Empty(width, rows)) StoreSumsU8(src, step, int64_t{width} * 4, rows, acc, false);                         \
    }                                                                                                                  \
    void SupersampleSumRowsC3U8_V##v(const uint8_t* src, int32_t step, int32_t width, int32_t rows, uint32_t* acc,     \
                                     int32_t pixelStride) {                                                            \
        if (Empty(width, rows)) return;                                                                                \
        const bool four = pixelStride == 4;                                                                            \
        StoreSumsU8(src, step, int64_t{width} * (four ? 4 : 3), rows, acc, four);                                      \
    }                                                                                                                  \
    void SupersampleSumRowsC1U16_V##v(const uint16_t* src, int32_t step, int32_t width, int32_t rows, uint32_t* acc) { \
        if (!Empty(width, rows)) StoreSumsU16(src, step, width, rows, acc, false);                                     \
    }                                                                                                                  \
    void SupersampleSumRowsC4U16_V##v(const uint16_t* src, int32_t step, int32_t width, int32_t rows, uint32_t* acc) { \
        if (!Empty(width, rows)) StoreSumsU16(src, step, int64_t{width} * 4, rows, acc, false);                        \
    }                                                                                                                  \
    void SupersampleSumRowsC3U16_V##v(const uint16_t* src, int32_t step, int32_t width, int32_t rows, uint32_t* acc,   \
                                      int32_t pixelStride) {                                                           \
        if (Empty(width, rows)) return;                                                                                \
        const bool four = pixelStride == 4;                                                                            \
        StoreSumsU16(src, step, int64_t{width} * (four ? 4 : 3), rows, acc, four);                                     \
    }                                                                                                                  \
    void SupersampleSumRowsC1F32_V##v(const float* src, int32_t step, int32_t width, int32_t rows, float* acc) {       \
        if (!Empty(width, rows)) StoreSumsC1F32(src, step, width, rows, acc);                                          \
    }                                                                                                                  \
    void SupersampleSumRowsC4F32_V##v(const float* src, int32_t step, int32_t width, int32_t rows, float* acc) {       \
        if (!Empty(width, rows)) StoreSumsF32(src, step, int64_t{width} * 4, rows, acc, false);                        \
    }                                                                                                                  \
    void SupersampleSumRowsC3F32_V##v(const float* src, int32_t step, int32_t width, int32_t rows, float* acc,         \
                                      int32_t pixelStride) {                                                           \
        if (Empty(width, rows)) return;                                                                                \
        const bool four = pixelStride == 4;                                                                            \
        StoreSumsF32(src, step, int64_t{width} * (four ? 4 : 3), rows, acc, four);                                     \
    }

// The three expansions differ only in the function names, so a change to a routine above alters
// all three variants at once.
QN_SUMROWS_STORING_BODIES(2)
QN_SUMROWS_STORING_BODIES(3)
QN_SUMROWS_STORING_BODIES(4)

#undef QN_SUMROWS_STORING_BODIES

}  // namespace qn::imaging
