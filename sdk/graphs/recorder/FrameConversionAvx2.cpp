// The AVX2 forms of the picture conversion's rows: the operations of the
// 128-bit blocks of FrameConversion.cpp on twice the pixels. The packs work
// within each 128-bit lane; one permutation a vector puts the bytes back in
// row order. The chroma means are taken before that (byte for byte, both rows
// in the same order), so every output byte is the one the other forms give.
#include <immintrin.h>

#include <algorithm>

#include "imaging/core/WidePaths.h"
#include "sdk/graphs/recorder/FrameConversionRows.h"

namespace qn::recorder {

namespace {

constexpr int kWidePairs = 32;  // a step: 64 pixels, 128 bytes of a row

// The luma bytes of a step's 64 pixels in row order, and its chroma bytes
// (Cb Cr of each pair) in lane order: 16-bit pairs 0-3 8-11 | 4-7 12-15 of
// each 16-pair half.
struct WideBlock {
    __m256i luma[2];
    __m256i chroma[2];
};

QN_TARGET_AVX2 inline WideBlock LoadWide(const uint8_t* row) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    WideBlock b;
    for (int h = 0; h < 2; ++h) {
        const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 64 * h));
        const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 64 * h + 32));
        // Luma 0-7 16-23 | 8-15 24-31 of the half: the middle quarters swap.
        b.luma[h] =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_and_si256(p0, low), _mm256_and_si256(p1, low)), 0xD8);
        b.chroma[h] = _mm256_packus_epi16(_mm256_srli_epi16(p0, 8), _mm256_srli_epi16(p1, 8));
    }
    return b;
}

QN_TARGET_AVX2 inline void StoreWide(const WideBlock& b, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    // Packing both halves' chroma leaves groups of four pairs in the order
    // 0 8 16 24 | 4 12 20 28.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y), b.luma[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + 32), b.luma[1]);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(cb),
        _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_and_si256(b.chroma[0], low), _mm256_and_si256(b.chroma[1], low)), order));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(cr),
        _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_srli_epi16(b.chroma[0], 8), _mm256_srli_epi16(b.chroma[1], 8)), order));
}

// (a + b) >> 1 per byte: the rounded-up mean less the odd bit it rounded.
QN_TARGET_AVX2 inline __m256i MeanDown(__m256i a, __m256i b) {
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

}  // namespace

QN_TARGET_AVX2 int SplitRowAvx2(const uint8_t* row, int width, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    const int pairs = width / 2;
    if (pairs < kWidePairs) return 0;
    for (int x = 0; x < pairs; x += kWidePairs) {
        const int at = std::min(x, pairs - kWidePairs);
        StoreWide(LoadWide(row + 4 * at), y + 2 * at, cb + at, cr + at);
    }
    return pairs;
}

QN_TARGET_AVX2 int SplitRowPairAvx2(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* yTop,
                                    uint8_t* yBottom, uint8_t* cb, uint8_t* cr) {
    const int pairs = width / 2;
    if (pairs < kWidePairs) return 0;
    for (int x = 0; x < pairs; x += kWidePairs) {
        const int at = std::min(x, pairs - kWidePairs);
        WideBlock t = LoadWide(top + 4 * at);
        const WideBlock u = LoadWide(bottom + 4 * at);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(yBottom + 2 * at), u.luma[0]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(yBottom + 2 * at + 32), u.luma[1]);
        t.chroma[0] = MeanDown(t.chroma[0], u.chroma[0]);
        t.chroma[1] = MeanDown(t.chroma[1], u.chroma[1]);
        StoreWide(t, yTop + 2 * at, cb + at, cr + at);
    }
    return pairs;
}

}  // namespace qn::recorder
