// AVX2 forms of the colour conversion's 16-pixel blocks (variant 4 on
// processors with AVX2). Each lane performs the 16-bit block form's operations
// of ColorConvertSimd.cpp on the same values in the same order; only the way
// the pixels are spread over the lanes and gathered again differs, so the
// bytes are those of the 128-bit blocks.
#include <immintrin.h>

#include "imaging/core/ColorConvert.h"
#include "imaging/core/TargetLevel.h"
#include "imaging/core/WidePaths.h"

namespace qn::imaging {

// ---------------------------------------------------------------- YUYV -> BGRA

// One block of 16 pixels a step. The 32 source bytes are spread so that the
// low lane holds pixels 0-3 and 8-11 and the high lane 4-7 and 12-15 (one
// load, and the middle 16 bytes loaded into both lanes and blended in); after
// the arithmetic the low halves of the interleaved lanes are pixels 0-7 and
// the high halves pixels 8-15, each a contiguous 32 bytes of the destination.
// The arithmetic is that of the SSSE3 block (byte multiply-adds scaled by 64,
// coefficients doubled), with G formed as y' - ug - vg one subtraction at a
// time (the even pixel of a pair subtracts ug first, the odd one vg first;
// no step saturates, so the values are those of y' - (ug + vg)).
QN_TARGET_AVX2 void YuyvToBgraBlocks_Avx2(const uint8_t* s, uint8_t* d, int32_t blocks, uint8_t alpha) {
    const __m256i lumaBytes = _mm256_set1_epi16(64);
    const __m256i chromaBytes = _mm256_set1_epi16(64 << 8);
    const __m256i kY = _mm256_set1_epi16(9534);
    const __m256i lumaBias = _mm256_set1_epi16(1024), chromaBias = _mm256_set1_epi16(8192);
    const __m256i kBR = _mm256_set1_epi32((13074 << 16) | 16522);  // per pair: ub, vr
    const __m256i kG = _mm256_set1_epi32((6660 << 16) | 3210);     // per pair: ug, vg
    const __m256i dupU = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4, 5, 8,
                                          9, 8, 9, 12, 13, 12, 13);
    const __m256i dupV = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6, 7, 6,
                                          7, 10, 11, 10, 11, 14, 15, 14, 15);
    const __m256i swap = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5,
                                          10, 11, 8, 9, 14, 15, 12, 13);
    // The alpha byte beside every G after the unsigned pack.
    const __m256i alphaWords = _mm256_set1_epi16(alpha);
    for (int32_t k = 0; k < blocks; ++k) {
        const uint8_t* p = s + 32 * k;
        // Quarters 0, 2 | 1, 3 of the block's 32 bytes.
        const __m256i a = _mm256_blend_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))), 0x3C);
        const __m256i y = _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_maddubs_epi16(a, lumaBytes), lumaBias), kY);
        // (C - 128) * 64 in pair order, U and V alternating.
        const __m256i c = _mm256_sub_epi16(_mm256_maddubs_epi16(a, chromaBytes), chromaBias);
        const __m256i br = _mm256_mulhi_epi16(c, kBR);  // ub, vr
        const __m256i g = _mm256_mulhi_epi16(c, kG);    // ug, vg
        const __m256i pb = _mm256_srai_epi16(_mm256_adds_epi16(y, _mm256_shuffle_epi8(br, dupU)), 3);
        const __m256i pg =
            _mm256_srai_epi16(_mm256_subs_epi16(_mm256_subs_epi16(y, g), _mm256_shuffle_epi8(g, swap)), 3);
        const __m256i pr = _mm256_srai_epi16(_mm256_adds_epi16(y, _mm256_shuffle_epi8(br, dupV)), 3);
        // Eighths to units, limited to 0..255 by the unsigned pack: B and R,
        // G and alpha of the lane's eight pixels.
        const __m256i bAndR = _mm256_packus_epi16(pb, pr);
        const __m256i gAndA = _mm256_packus_epi16(pg, alphaWords);
        const __m256i bg = _mm256_unpacklo_epi8(bAndR, gAndA);
        const __m256i ra = _mm256_unpackhi_epi8(bAndR, gAndA);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64 * k), _mm256_unpacklo_epi16(bg, ra));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64 * k + 32), _mm256_unpackhi_epi16(bg, ra));
    }
}

// ---------------------------------------------------------------- BGRA -> YUYV

namespace {

// Luma of the SSE2 block from bytes in the upper halves of the words:
// (hi(R 8422) + hi(G 16515) + hi(B 3212) + 2112) >> 7, unsigned, in that order.
QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256i Luma(__m256i r, __m256i g, __m256i b) {
    const __m256i sum = _mm256_adds_epu16(_mm256_adds_epu16(_mm256_mulhi_epu16(r, _mm256_set1_epi16(8422)),
                                                            _mm256_mulhi_epu16(g, _mm256_set1_epi16(16515))),
                                          _mm256_mulhi_epu16(b, _mm256_set1_epi16(3212)));
    return _mm256_srli_epi16(_mm256_adds_epu16(sum, _mm256_set1_epi16(2112)), 7);
}

// Chroma of the SSE2 block from pair sums scaled by 32:
// (hi(main 28770) + 8200 - (hi(first k1) + hi(second k2))) >> 6.
QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256i Chroma(__m256i main, __m256i first, __m256i k1, __m256i second, __m256i k2) {
    const __m256i plus = _mm256_adds_epu16(_mm256_mulhi_epu16(main, _mm256_set1_epi16(static_cast<short>(28770))),
                                           _mm256_set1_epi16(8200));
    return _mm256_srli_epi16(
        _mm256_sub_epi16(plus, _mm256_adds_epu16(_mm256_mulhi_epu16(first, k1), _mm256_mulhi_epu16(second, k2))), 6);
}

}  // namespace

// Two blocks of 16 pixels a step: the four 32-byte loads give each lane the
// four groups of four pixels of one 16-pixel block (the low lane pixels 0-3,
// 8-11, 16-19 and 24-27, the high lane the others), on which the lane runs the
// SSE2 block; the 64-bit quarters of its results are then put in pixel order.
QN_TARGET_AVX2 int32_t BgraToYuyvBlockPairs_Avx2(const uint8_t* s, uint8_t* d, int32_t blocks) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k9699 = _mm256_set1_epi16(9699), k19071 = _mm256_set1_epi16(19071);
    const __m256i k24117 = _mm256_set1_epi16(24117), k4653 = _mm256_set1_epi16(4653);
    const int32_t pairs = blocks / 2;
    for (int32_t k = 0; k < pairs; ++k) {
        const auto* q = reinterpret_cast<const __m256i*>(s + 128 * k);
        const __m256i p0 = _mm256_loadu_si256(q), p1 = _mm256_loadu_si256(q + 1);
        const __m256i p2 = _mm256_loadu_si256(q + 2), p3 = _mm256_loadu_si256(q + 3);
        // Planes of even and odd pixels, as in the SSE2 block.
        const __m256i t0 = _mm256_unpacklo_epi8(p0, p1);
        const __m256i t1 = _mm256_unpackhi_epi8(p0, p1);
        const __m256i t2 = _mm256_unpacklo_epi8(p2, p3);
        const __m256i t3 = _mm256_unpackhi_epi8(p2, p3);
        const __m256i u0 = _mm256_unpacklo_epi8(t0, t1);
        const __m256i u1 = _mm256_unpackhi_epi8(t0, t1);
        const __m256i u2 = _mm256_unpacklo_epi8(t2, t3);
        const __m256i u3 = _mm256_unpackhi_epi8(t2, t3);
        const __m256i bgE = _mm256_unpacklo_epi32(u0, u2);
        const __m256i rxE = _mm256_unpackhi_epi32(u0, u2);
        const __m256i bgO = _mm256_unpacklo_epi32(u1, u3);
        const __m256i rxO = _mm256_unpackhi_epi32(u1, u3);

        const __m256i bE = _mm256_unpacklo_epi8(zero, bgE), gE = _mm256_unpackhi_epi8(zero, bgE);
        const __m256i rE = _mm256_unpacklo_epi8(zero, rxE);
        const __m256i bO = _mm256_unpacklo_epi8(zero, bgO), gO = _mm256_unpackhi_epi8(zero, bgO);
        const __m256i rO = _mm256_unpacklo_epi8(zero, rxO);

        const __m256i yE = Luma(rE, gE, bE), yO = Luma(rO, gO, bO);

        const __m256i bs = _mm256_srli_epi16(_mm256_avg_epu16(bE, bO), 2);
        const __m256i gs = _mm256_srli_epi16(_mm256_avg_epu16(gE, gO), 2);
        const __m256i rs = _mm256_srli_epi16(_mm256_avg_epu16(rE, rO), 2);
        const __m256i uu = Chroma(bs, rs, k9699, gs, k19071);
        const __m256i vv = Chroma(rs, gs, k24117, bs, k4653);

        const __m256i yu = _mm256_or_si256(yE, _mm256_slli_epi16(uu, 8));
        const __m256i yv = _mm256_or_si256(yO, _mm256_slli_epi16(vv, 8));
        // Quarters of each result: pixels 0-3, 8-11 | 4-7, 12-15 (of 16 or
        // of the next 16); 0xD8 puts them in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64 * k),
                            _mm256_permute4x64_epi64(_mm256_unpacklo_epi16(yu, yv), 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64 * k + 32),
                            _mm256_permute4x64_epi64(_mm256_unpackhi_epi16(yu, yv), 0xD8));
    }
    return 2 * pairs;
}

}  // namespace qn::imaging
