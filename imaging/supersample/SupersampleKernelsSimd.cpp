// Supersampling kernels of variants 2 to 4: the shared procedure with SSE2
// forms of the hot row steps for 8-bit pixels of four elements (C4, and C3
// with stride 4), which give the results of the plain steps; variant 3 takes
// its accumulator row from the prefetching allocators, variant 4 reduces long
// one-channel runs in adjacent pairs.
#include <emmintrin.h>
#include <tmmintrin.h>

#include <cmath>

#include "imaging/rowloops/SupersampleSumRows.h"
#include "imaging/supersample/SupersampleProcedure.h"
#include "imaging/core/TargetLevel.h"
#include "imaging/supersample/SupersampleVectorForms.h"

namespace qn::imaging {

namespace {

using supersample_detail::Layout;

// This is a macro rather than a template on the variant because ## needs a literal number to paste
// into the routine names; each hooks struct expands it with its own.
#define QN_STORING_SUMROWS(v)                                                                              \
    template <typename E, Layout L, typename A>                                                            \
    static void SumRows(const E* src, int32_t step, int32_t width, int32_t rows, A* acc, int32_t stride) { \
        if constexpr (L == Layout::C3) {                                                                   \
            if constexpr (std::is_same_v<E, uint8_t>)                                                      \
                SupersampleSumRowsC3U8_V##v(src, step, width, rows, acc, stride);                          \
            else if constexpr (std::is_same_v<E, uint16_t>)                                                \
                SupersampleSumRowsC3U16_V##v(src, step, width, rows, acc, stride);                         \
            else                                                                                           \
                SupersampleSumRowsC3F32_V##v(src, step, width, rows, acc, stride);                         \
        } else if constexpr (L == Layout::C4) {                                                            \
            if constexpr (std::is_same_v<E, uint8_t>)                                                      \
                SupersampleSumRowsC4U8_V##v(src, step, width, rows, acc);                                  \
            else if constexpr (std::is_same_v<E, uint16_t>)                                                \
                SupersampleSumRowsC4U16_V##v(src, step, width, rows, acc);                                 \
            else                                                                                           \
                SupersampleSumRowsC4F32_V##v(src, step, width, rows, acc);                                 \
        } else {                                                                                           \
            if constexpr (std::is_same_v<E, uint8_t>)                                                      \
                SupersampleSumRowsC1U8_V##v(src, step, width, rows, acc);                                  \
            else if constexpr (std::is_same_v<E, uint16_t>)                                                \
                SupersampleSumRowsC1U16_V##v(src, step, width, rows, acc);                                 \
            else                                                                                           \
                SupersampleSumRowsC1F32_V##v(src, step, width, rows, acc);                                 \
        }                                                                                                  \
    }

// The vector row steps come from the base; zeroing, allocation and row summing are bound here to
// this variant's routines.
struct HooksV2 : supersample_detail::VectorForms {
    static constexpr int kVariant = 2;
    static int32_t Zero(void* p, int32_t n) { return ZeroBytes_V2(p, n); }
    static void* Alloc8(int32_t n) { return AllocAligned8(n); }
    static void* Alloc32(int32_t n) { return AllocAligned32(n); }
    QN_STORING_SUMROWS(2)
};

struct HooksV3 : supersample_detail::VectorForms {
    static constexpr int kVariant = 3;
    static int32_t Zero(void* p, int32_t n) { return ZeroBytes_V3(p, n); }
    static void* Alloc8(int32_t n) { return AllocAligned8Prefetch(n); }
    static void* Alloc32(int32_t n) { return AllocAligned32Prefetch(n); }
    QN_STORING_SUMROWS(3)
};

// Whole 2 x n blocks of four-byte pixels with an area of 2^-k (SSSE3): the
// two pixels of a block are brought together by a byte shuffle and summed
// channel by channel with a multiply-add against ones, rows added in 16
// bits, (sum + 2^(k-1)) >> k packed back to bytes. Returns false (nothing
// done) outside that case.
QN_TARGET_V4 inline __m128i FusedPairsBlock(const uint8_t* s, int32_t srcStep, int32_t rows, __m128i pairs,
                                            __m128i ones, __m128i round, __m128i count) {
    // lo gathers output pixels 0 and 1 and hi pixels 2 and 3, as eight 16-bit channel sums each,
    // from 32 source bytes per row.
    __m128i lo = _mm_setzero_si128(), hi = lo;
    for (int32_t r = 0; r < rows; ++r, s += srcStep) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        // The pixel bytes must be the first operand, which maddubs reads as unsigned; the second
        // is signed. A pair sums to at most 510, so the instruction's signed saturation never
        // acts.
        lo = _mm_add_epi16(lo, _mm_maddubs_epi16(_mm_shuffle_epi8(x0, pairs), ones));
        hi = _mm_add_epi16(hi, _mm_maddubs_epi16(_mm_shuffle_epi8(x1, pairs), ones));
    }
    // The shift is logical because sums may exceed 32767. With a count of at least 1 the shifted
    // value is at most 32767, so packus, which reads signed words, sees no negative input and
    // clamps at 255.
    return _mm_packus_epi16(_mm_srl_epi16(_mm_add_epi16(lo, round), count),
                            _mm_srl_epi16(_mm_add_epi16(hi, round), count));
}

// Averages blocks two pixels wide into one output row. It has no column limit of its own: the
// caller must make sure that each source row holds 2 * dstWidth readable four-byte pixels.
QN_TARGET_V4 bool FusedPairsSsse3(const uint8_t* base, int32_t srcStep, int32_t rows, int32_t dstWidth, double area,
                                  bool keepFourth, uint8_t* out) {
    int exponent = 0;
    // For a positive area, frexp returns a mantissa of exactly 0.5 only for powers of two, so the
    // multiplication by area can become a shift. For area 0.25 it gives 0.5 and exponent -1, hence
    // shift 2.
    const double mantissa = std::frexp(area, &exponent);
    const int32_t shift = 1 - exponent;
    // The last test keeps the 16-bit sums from wrapping: 128 rows at shift 8 need 65280 + 128 =
    // 65408 and pass, 129 rows need 65918 and fail. The range tests on shift come first so that 1
    // << (shift - 1) is well defined.
    if (mantissa != 0.5 || shift < 1 || shift > 15 || 510 * rows + (1 << (shift - 1)) > 65535) return false;
    // Puts each channel byte of a pixel next to the same channel of its neighbour, so that adding
    // adjacent bytes sums one channel over the pair.
    const __m128i pairs = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i round = _mm_set1_epi16(static_cast<int16_t>(1 << (shift - 1)));
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int64_t p = 0;
    if (rows == 2) {  // the halving of a frame: both rows in flight at once
        const uint8_t* r0 = base;
        const uint8_t* r1 = base + srcStep;
        for (; p + 4 <= dstWidth; p += 4) {
            const int64_t o = 8 * p;
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + o));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + o + 16));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + o));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + o + 16));
            const __m128i lo = _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(a0, pairs), ones),
                                             _mm_maddubs_epi16(_mm_shuffle_epi8(b0, pairs), ones));
            const __m128i hi = _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(a1, pairs), ones),
                                             _mm_maddubs_epi16(_mm_shuffle_epi8(b1, pairs), ones));
            // With channel values 10, 11, 12 and 14 in a 2 x 2 block the sum is 47; adding 2 and
            // shifting by 2 gives 12, the mean 11.75 rounded.
            __m128i bytes = _mm_packus_epi16(_mm_srl_epi16(_mm_add_epi16(lo, round), count),
                                             _mm_srl_epi16(_mm_add_epi16(hi, round), count));
            __m128i* o16 = reinterpret_cast<__m128i*>(out + 4 * p);
            // The fourth byte of each pixel is taken back from the destination, since the 16-byte
            // store would otherwise overwrite it.
            if (keepFourth)
                bytes = _mm_or_si128(_mm_andnot_si128(alpha, bytes), _mm_and_si128(alpha, _mm_loadu_si128(o16)));
            _mm_storeu_si128(o16, bytes);
        }
    }
    // Serves the other row counts; after the two-row loop fewer than four pixels remain and it
    // does not run.
    for (; p + 4 <= dstWidth; p += 4) {
        __m128i bytes = FusedPairsBlock(base + 8 * p, srcStep, rows, pairs, ones, round, count);
        __m128i* o = reinterpret_cast<__m128i*>(out + 4 * p);
        if (keepFourth) bytes = _mm_or_si128(_mm_andnot_si128(alpha, bytes), _mm_and_si128(alpha, _mm_loadu_si128(o)));
        _mm_storeu_si128(o, bytes);
    }
    // The last one to three pixels load only 8 bytes a row, so nothing beyond the pixel pair is
    // read. The upper four words of lo hold no pixel data, and only the low four packed bytes are
    // passed on.
    for (; p < dstWidth; ++p) {
        __m128i lo = _mm_setzero_si128();
        const uint8_t* s = base + 8 * p;
        for (int32_t r = 0; r < rows; ++r, s += srcStep)
            lo = _mm_add_epi16(
                lo,
                _mm_maddubs_epi16(_mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), pairs), ones));
        const __m128i v = _mm_srl_epi16(_mm_add_epi16(lo, round), count);
        supersample_detail::StorePixel(out + 4 * p, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))),
                                       keepFourth);
    }
    return true;
}

struct HooksV4 : supersample_detail::VectorForms {
    // Hides the base version of the same name and tries the SSSE3 path first; the base version
    // still runs when that path does not apply or declines.
    template <typename E, Layout L>
    static bool FusedWholeRow(const E* row0, int32_t srcStep, int32_t rows, int32_t srcColumns, int64_t xWhole,
                              int32_t dstWidth, double area, int32_t slots, E* d) {
        if constexpr (supersample_detail::kFourByteLayout<E, L>) {
            // The shuffle works on pairs of four-byte pixels, so it needs 4 slots and blocks two
            // columns wide. The srcColumns test makes every block complete, in 64 bits because 2 *
            // dstWidth may overflow 32; with dstWidth 100, srcColumns 199 takes the base path.
            if (slots == 4 && xWhole == 2 && int64_t{srcColumns} >= 2 * int64_t{dstWidth} &&
                FusedPairsSsse3(row0, srcStep, rows, dstWidth, area, L == Layout::C3, d))
                return true;
        }
        return VectorForms::FusedWholeRow<E, L>(row0, srcStep, rows, srcColumns, xWhole, dstWidth, area, slots, d);
    }
    static constexpr int kVariant = 4;
    static int32_t Zero(void* p, int32_t n) { return ZeroBytes_V4(p, n); }
    static void* Alloc8(int32_t n) { return AllocAligned8(n); }
    static void* Alloc32(int32_t n) { return AllocAligned32(n); }
    QN_STORING_SUMROWS(4)
};

#undef QN_STORING_SUMROWS

}  // namespace

// These expansions stay outside the unnamed namespace so that the table in
// SupersampleKernelTable.cpp can link to the kernels.
QN_SUPERSAMPLE_DEFINE_KERNELS(2, HooksV2)
QN_SUPERSAMPLE_DEFINE_KERNELS(3, HooksV3)
QN_SUPERSAMPLE_DEFINE_KERNELS(4, HooksV4)

}  // namespace qn::imaging
