// Colour conversion, variants 2 to 4: blocks of 16 and 8 pixels in the 16-bit
// block form, the rest of each row in the exact form. One SSE2 body serves the
// three variants (each variant's rows function compiled for its own level);
// variant 4 computes the YUYV -> BGRA blocks with SSSE3 byte multiply-adds and
// shuffles instead, and both directions' 16-pixel blocks in the AVX2 forms of
// ColorConvertAvx2.cpp where the processor has AVX2, with the same results.
#include <emmintrin.h>
#include <tmmintrin.h>

#include <cstddef>

#include "imaging/core/ColorConvert.h"
#include "imaging/core/ColorConvertExact.h"
#include "imaging/core/TargetLevel.h"
#include "imaging/core/WidePaths.h"

namespace qn::imaging {
namespace {

// ---------------------------------------------------------------- YUYV -> BGRA

// Block form for 16 pixels: a holds pixel pairs 0-3, b pairs 4-7. Writes the
// 64 bytes of the 16 pixels, or only the first 32 bytes when half is set.
// Coefficients in 4.12, operands scaled by 128, products the upper 16 bits of
// the signed 16 x 16-bit product, sums in eighths. Luma is computed in pixel
// order, chroma once per pair and then widened to both pixels of the pair.
QN_ALWAYS_INLINE void YuyvBlock(__m128i a, __m128i b, __m128i alpha, uint8_t* d, bool half) {
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    // (Y - 16) * 128 of pixels 0-7 and 8-15: the luma bytes moved up, then halved.
    const __m128i lumaBias = _mm_set1_epi16(2048);
    const __m128i kY = _mm_set1_epi16(4767);
    const __m128i ya = _mm_mulhi_epi16(_mm_sub_epi16(_mm_srli_epi16(_mm_slli_epi16(a, 8), 1), lumaBias), kY);
    const __m128i yb = _mm_mulhi_epi16(_mm_sub_epi16(_mm_srli_epi16(_mm_slli_epi16(b, 8), 1), lumaBias), kY);
    // Chroma bytes U0 V0 .. U7 V7; (C - 128) * 128: the byte moved to the upper
    // half with its top bit flipped is (C - 128) * 256 as a signed 16-bit value.
    const __m128i cb = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    const __m128i cx = _mm_xor_si128(cb, _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i u1 = _mm_srai_epi16(_mm_slli_epi16(cx, 8), 1);
    const __m128i v1 = _mm_srai_epi16(_mm_andnot_si128(lowBytes, cx), 1);
    const __m128i ub = _mm_mulhi_epi16(u1, _mm_set1_epi16(8261));
    const __m128i ug = _mm_mulhi_epi16(u1, _mm_set1_epi16(1605));
    const __m128i vg = _mm_mulhi_epi16(v1, _mm_set1_epi16(3330));
    const __m128i vr = _mm_mulhi_epi16(v1, _mm_set1_epi16(6537));
    // G = y' - ug - vg: the sums never saturate, so subtracting ug + vg once is the same.
    const __m128i gs = _mm_adds_epi16(ug, vg);
    // Each pair's terms for both of its pixels.
    const __m128i ubL = _mm_unpacklo_epi16(ub, ub), ubH = _mm_unpackhi_epi16(ub, ub);
    const __m128i vrL = _mm_unpacklo_epi16(vr, vr), vrH = _mm_unpackhi_epi16(vr, vr);
    const __m128i gsL = _mm_unpacklo_epi16(gs, gs), gsH = _mm_unpackhi_epi16(gs, gs);
    // Eighths to units, limited to 0..255 by the unsigned pack.
    const __m128i pb =
        _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(ya, ubL), 3), _mm_srai_epi16(_mm_adds_epi16(yb, ubH), 3));
    const __m128i pg =
        _mm_packus_epi16(_mm_srai_epi16(_mm_subs_epi16(ya, gsL), 3), _mm_srai_epi16(_mm_subs_epi16(yb, gsH), 3));
    const __m128i pr =
        _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(ya, vrL), 3), _mm_srai_epi16(_mm_adds_epi16(yb, vrH), 3));
    // Interleave into B, G, R, A bytes.
    const __m128i bg0 = _mm_unpacklo_epi8(pb, pg), ra0 = _mm_unpacklo_epi8(pr, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(bg0, ra0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(bg0, ra0));
    if (half) return;
    const __m128i bg1 = _mm_unpackhi_epi8(pb, pg), ra1 = _mm_unpackhi_epi8(pr, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_unpacklo_epi16(bg1, ra1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_unpackhi_epi16(bg1, ra1));
}

// Rows of YuyvToBgra around a block function: 16-pixel blocks (through the
// AVX2 form when `wide`), one 8-pixel block when 8 or more pixels remain, then
// the exact form for the rest.
#define QN_YUYV_TO_BGRA_ROWS(BlockFn, wide)                                                           \
    do {                                                                                              \
        const __m128i alphaVec = _mm_set1_epi8(static_cast<char>(alpha));                             \
        const int32_t blocks = width / 16;                                                            \
        const bool eight = (width % 16) >= 8;                                                         \
        const int32_t blockPixels = blocks * 16 + (eight ? 8 : 0);                                    \
        for (int32_t r = 0; r < height; ++r) {                                                        \
            const uint8_t* s = src + static_cast<ptrdiff_t>(r) * srcStep;                             \
            uint8_t* d = dst + static_cast<ptrdiff_t>(r) * dstStep;                                   \
            int32_t k = 0;                                                                            \
            if (wide) {                                                                               \
                YuyvToBgraBlocks_Avx2(s, d, blocks, alpha);                                           \
                k = blocks;                                                                           \
            }                                                                                         \
            for (; k < blocks; ++k) {                                                                 \
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32 * k));      \
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32 * k + 16)); \
                BlockFn(a, b, alphaVec, d + 64 * k, false);                                           \
            }                                                                                         \
            if (eight) {                                                                              \
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32 * blocks)); \
                BlockFn(a, a, alphaVec, d + 64 * blocks, true);                                       \
            }                                                                                         \
            exact::YuyvRowTail(s, d, blockPixels / 2, width, alpha);                                  \
        }                                                                                             \
    } while (0)

// The same block form with the byte shuffles and the unsigned-by-signed byte
// multiply-add of SSSE3 (variant 4). The luma and chroma are taken straight
// from the source bytes scaled by 64 (pmaddubsw with 64 and 0), so each
// product uses twice the coefficient: (Y - 16) * 64 * 9534 is the same product
// as (Y - 16) * 128 * 4767, and likewise 16522, 3210, 6660 and 13074 for 8261,
// 1605, 3330 and 6537. The results are bit for bit those of YuyvBlock.
QN_TARGET_V4 QN_ALWAYS_INLINE void YuyvBlockSsse3(__m128i a, __m128i b, __m128i alpha, uint8_t* d, bool half) {
    const __m128i lumaBytes = _mm_set1_epi16(64);         // per word: Y * 64 + C * 0
    const __m128i chromaBytes = _mm_set1_epi16(64 << 8);  // per word: Y * 0 + C * 64
    const __m128i kY = _mm_set1_epi16(9534);
    const __m128i lumaBias = _mm_set1_epi16(1024), chromaBias = _mm_set1_epi16(8192);
    const __m128i ya = _mm_mulhi_epi16(_mm_sub_epi16(_mm_maddubs_epi16(a, lumaBytes), lumaBias), kY);
    const __m128i yb = _mm_mulhi_epi16(_mm_sub_epi16(_mm_maddubs_epi16(b, lumaBytes), lumaBias), kY);
    // (C - 128) * 64 in pair order, U and V alternating.
    const __m128i ca = _mm_sub_epi16(_mm_maddubs_epi16(a, chromaBytes), chromaBias);
    const __m128i cb = _mm_sub_epi16(_mm_maddubs_epi16(b, chromaBytes), chromaBias);
    const __m128i kBR = _mm_setr_epi16(16522, 13074, 16522, 13074, 16522, 13074, 16522, 13074);
    const __m128i kG = _mm_setr_epi16(3210, 6660, 3210, 6660, 3210, 6660, 3210, 6660);
    const __m128i brA = _mm_mulhi_epi16(ca, kBR), brB = _mm_mulhi_epi16(cb, kBR);  // ub, vr
    const __m128i gA = _mm_mulhi_epi16(ca, kG), gB = _mm_mulhi_epi16(cb, kG);      // ug, vg
    const __m128i dupU = _mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    const __m128i dupV = _mm_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
    const __m128i swap = _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    // ug + vg in both lanes of each pair (never saturates).
    const __m128i gsA = _mm_adds_epi16(gA, _mm_shuffle_epi8(gA, swap));
    const __m128i gsB = _mm_adds_epi16(gB, _mm_shuffle_epi8(gB, swap));
    const __m128i pb = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(ya, _mm_shuffle_epi8(brA, dupU)), 3),
                                        _mm_srai_epi16(_mm_adds_epi16(yb, _mm_shuffle_epi8(brB, dupU)), 3));
    const __m128i pg =
        _mm_packus_epi16(_mm_srai_epi16(_mm_subs_epi16(ya, gsA), 3), _mm_srai_epi16(_mm_subs_epi16(yb, gsB), 3));
    const __m128i pr = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(ya, _mm_shuffle_epi8(brA, dupV)), 3),
                                        _mm_srai_epi16(_mm_adds_epi16(yb, _mm_shuffle_epi8(brB, dupV)), 3));
    const __m128i bg0 = _mm_unpacklo_epi8(pb, pg), ra0 = _mm_unpacklo_epi8(pr, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(bg0, ra0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(bg0, ra0));
    if (half) return;
    const __m128i bg1 = _mm_unpackhi_epi8(pb, pg), ra1 = _mm_unpackhi_epi8(pr, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_unpacklo_epi16(bg1, ra1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_unpackhi_epi16(bg1, ra1));
}

// ---------------------------------------------------------------- BGRA -> YUYV

// Block form for 16 pixels p0..p3 (4 pixels each); writes 32 bytes, or only
// the first 16 when half is set. Unsigned 16-bit arithmetic; products are the
// upper 16 bits of unsigned 16 x 16-bit products.
QN_ALWAYS_INLINE void BgraBlock(__m128i p0, __m128i p1, __m128i p2, __m128i p3, uint8_t* d, bool half) {
    // Regroup into planes of even and odd pixels.
    const __m128i t0 = _mm_unpacklo_epi8(p0, p1);
    const __m128i t1 = _mm_unpackhi_epi8(p0, p1);
    const __m128i t2 = _mm_unpacklo_epi8(p2, p3);
    const __m128i t3 = _mm_unpackhi_epi8(p2, p3);
    const __m128i u0 = _mm_unpacklo_epi8(t0, t1);    // B0 B2 B4 B6 G.. R.. A..
    const __m128i u1 = _mm_unpackhi_epi8(t0, t1);    // B1 B3 B5 B7 ...
    const __m128i u2 = _mm_unpacklo_epi8(t2, t3);    // B8 B10 B12 B14 ...
    const __m128i u3 = _mm_unpackhi_epi8(t2, t3);    // B9 B11 B13 B15 ...
    const __m128i bgE = _mm_unpacklo_epi32(u0, u2);  // 8 even B | 8 even G
    const __m128i rxE = _mm_unpackhi_epi32(u0, u2);  // 8 even R | 8 even A
    const __m128i bgO = _mm_unpacklo_epi32(u1, u3);
    const __m128i rxO = _mm_unpackhi_epi32(u1, u3);

    // Each byte in the upper half of a 16-bit lane.
    const __m128i zero = _mm_setzero_si128();
    const __m128i bE = _mm_unpacklo_epi8(zero, bgE), gE = _mm_unpackhi_epi8(zero, bgE);
    const __m128i rE = _mm_unpacklo_epi8(zero, rxE);
    const __m128i bO = _mm_unpacklo_epi8(zero, bgO), gO = _mm_unpackhi_epi8(zero, bgO);
    const __m128i rO = _mm_unpacklo_epi8(zero, rxO);

    const __m128i kR = _mm_set1_epi16(8422), kG = _mm_set1_epi16(16515), kB = _mm_set1_epi16(3212);
    const __m128i lumaOffset = _mm_set1_epi16(2112);
    const __m128i yE = _mm_srli_epi16(
        _mm_adds_epu16(
            _mm_adds_epu16(_mm_adds_epu16(_mm_mulhi_epu16(rE, kR), _mm_mulhi_epu16(gE, kG)), _mm_mulhi_epu16(bE, kB)),
            lumaOffset),
        7);
    const __m128i yO = _mm_srli_epi16(
        _mm_adds_epu16(
            _mm_adds_epu16(_mm_adds_epu16(_mm_mulhi_epu16(rO, kR), _mm_mulhi_epu16(gO, kG)), _mm_mulhi_epu16(bO, kB)),
            lumaOffset),
        7);

    // Pair sums scaled by 32: the bytes stand scaled by 256, so the rounded
    // average (exact here: both are multiples of 256) shifted down by 2.
    const __m128i bs = _mm_srli_epi16(_mm_avg_epu16(bE, bO), 2);
    const __m128i gs = _mm_srli_epi16(_mm_avg_epu16(gE, gO), 2);
    const __m128i rs = _mm_srli_epi16(_mm_avg_epu16(rE, rO), 2);
    const __m128i chromaOffset = _mm_set1_epi16(8200);
    const __m128i k28770 = _mm_set1_epi16(static_cast<short>(28770));
    // t1 - (t2 + t3) + 8200 is never negative: add the offset first, then subtract.
    const __m128i uu = _mm_srli_epi16(_mm_sub_epi16(_mm_adds_epu16(_mm_mulhi_epu16(bs, k28770), chromaOffset),
                                                    _mm_adds_epu16(_mm_mulhi_epu16(rs, _mm_set1_epi16(9699)),
                                                                   _mm_mulhi_epu16(gs, _mm_set1_epi16(19071)))),
                                      6);
    const __m128i vv = _mm_srli_epi16(_mm_sub_epi16(_mm_adds_epu16(_mm_mulhi_epu16(rs, k28770), chromaOffset),
                                                    _mm_adds_epu16(_mm_mulhi_epu16(gs, _mm_set1_epi16(24117)),
                                                                   _mm_mulhi_epu16(bs, _mm_set1_epi16(4653)))),
                                      6);

    // Y0 U Y1 V for each pair.
    const __m128i yu = _mm_or_si128(yE, _mm_slli_epi16(uu, 8));
    const __m128i yv = _mm_or_si128(yO, _mm_slli_epi16(vv, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(yu, yv));
    if (half) return;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(yu, yv));
}

// Rows of BgraToYuyv: 16-pixel blocks (pairs of them through the AVX2 form
// when `wide`), one 8-pixel block when 8 or more pixels remain, then the
// exact form for the rest.
QN_ALWAYS_INLINE void BgraToYuyvRowsBlock(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                                          int32_t width, int32_t height, bool wide) {
    const int32_t blocks = width / 16;
    const bool eight = (width % 16) >= 8;
    const int32_t blockPixels = blocks * 16 + (eight ? 8 : 0);
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(r) * srcStep;
        uint8_t* d = dst + static_cast<ptrdiff_t>(r) * dstStep;
        int32_t k = wide ? BgraToYuyvBlockPairs_Avx2(s, d, blocks) : 0;
        for (; k < blocks; ++k) {
            const auto* q = reinterpret_cast<const __m128i*>(s + 64 * k);
            BgraBlock(_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3),
                      d + 32 * k, false);
        }
        if (eight) {
            const auto* q = reinterpret_cast<const __m128i*>(s + 64 * blocks);
            const __m128i p0 = _mm_loadu_si128(q), p1 = _mm_loadu_si128(q + 1);
            BgraBlock(p0, p1, p0, p1, d + 32 * blocks, true);
        }
        exact::BgraRowTail(s, d, blockPixels / 2, width);
    }
}

}  // namespace

QN_TARGET_V2 void YuyvToBgraRows_V2(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                                    int32_t height, uint8_t alpha) {
    QN_YUYV_TO_BGRA_ROWS(YuyvBlock, false);
}
QN_TARGET_V3 void YuyvToBgraRows_V3(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                                    int32_t height, uint8_t alpha) {
    QN_YUYV_TO_BGRA_ROWS(YuyvBlock, false);
}
// Variant 4 uses the SSSE3 form of the block, or the AVX2 form where the
// processor has it (same results).
QN_TARGET_V4 void YuyvToBgraRows_V4(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                                    int32_t height, uint8_t alpha) {
    const bool wide = WidePathsEnabled();
    QN_YUYV_TO_BGRA_ROWS(YuyvBlockSsse3, wide);
}

QN_TARGET_V2 void BgraToYuyvRows_V2(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                                    int32_t height) {
    BgraToYuyvRowsBlock(src, srcStep, dst, dstStep, width, height, false);
}
QN_TARGET_V3 void BgraToYuyvRows_V3(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                                    int32_t height) {
    BgraToYuyvRowsBlock(src, srcStep, dst, dstStep, width, height, false);
}
QN_TARGET_V4 void BgraToYuyvRows_V4(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                                    int32_t height) {
    BgraToYuyvRowsBlock(src, srcStep, dst, dstStep, width, height, WidePathsEnabled());
}

}  // namespace qn::imaging
