// Variant 4's AVX2 bilinear pass for U8 pixels of four bytes of which three
// are resized (BGRA: alpha keeps its value): both horizontal passes and the
// vertical pass of one destination row in one loop, the horizontal results
// kept in registers and written to the row buffers only when a later row
// needs them. The integers are those of the SSSE3 passes:
//  - horizontal: a*64 + (((b - a)*64 * 2wR + 2^14) >> 15), the rounding high
//    product (see BilinearRowSsse3.cpp), four channels of two pixels in each
//    128-bit lane (the fourth channel is computed and dropped);
//  - vertical: (u + ((2(l - u) * 2w) >> 16) + 32) >> 6 (see BilinearRowSse2.cpp).
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "imaging/core/TargetLevel.h"
#include "imaging/core/WidePaths.h"
#include "imaging/rowloops/BilinearRowLoops.h"
#include "imaging/rowloops/BilinearRowSse2Inl.h"

namespace qn::imaging {

using namespace bilinear_sse2;

namespace {

// Byte pairs (left, right) of the four channels of two destination pixels
// from one 16-byte window that starts at the first one's left source pixel;
// the second's pair starts d bytes further on, d = 0, 4 or 8. Entry
// 3 * (d of the low lane) / 4 + (d of the high lane) / 4 serves a register of
// two such windows.
struct alignas(32) PairShuffles {
    uint8_t bytes[9][32];
};

constexpr PairShuffles MakePairShuffles() {
    PairShuffles t{};
    for (int e = 0; e < 9; ++e) {
        for (int lane = 0; lane < 2; ++lane) {
            const int d = 4 * (lane == 0 ? e / 3 : e % 3);
            for (int c = 0; c < 4; ++c) {
                t.bytes[e][16 * lane + 2 * c] = static_cast<uint8_t>(c);
                t.bytes[e][16 * lane + 2 * c + 1] = static_cast<uint8_t>(4 + c);
                t.bytes[e][16 * lane + 8 + 2 * c] = static_cast<uint8_t>(d + c);
                t.bytes[e][16 * lane + 8 + 2 * c + 1] = static_cast<uint8_t>(d + 4 + c);
            }
        }
    }
    return t;
}

constexpr PairShuffles kPairShuffles = MakePairShuffles();
constexpr int kAdjacentPairs = 8;  // entry of two windows with d = 8 in both lanes

// Whether the window at a serves the pixels whose left source pixels are at a
// and b, and lies below `end`.
bool WindowFits(int32_t a, int32_t b, int64_t end) {
    const int32_t d = b - a;
    return d >= 0 && d <= 8 && (d & 3) == 0 && int64_t{a} + 16 <= end;
}

QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256i LoadHalves(const void* low, const void* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
}

// The column data of four destination pixels: the pair shuffle of their two
// windows and the doubled right weights (saturated to 32767), each in the four
// lanes of its pixel.
struct Columns4 {
    __m256i shuffle;
    __m256i rightWeights;
};

template <bool Adjacent>
QN_TARGET_AVX2 QN_ALWAYS_INLINE Columns4 ColumnsAt(const LinearFusedPlan& plan, int32_t p) {
    const int32_t entry = Adjacent ? kAdjacentPairs : plan.shuffles[p / 4];
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(kPairShuffles.bytes[entry])),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(plan.rightWeights + 4 * p))};
}

// Sixteen horizontal results (four channels of four pixels) of one source row.
template <bool Adjacent>
QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256i Horizontal(const uint8_t* row, const int32_t* x, const Columns4& c) {
    const __m256i k64 = _mm256_set1_epi16(64);                              // bytes (64, 0): a * 64
    const __m256i kDiff = _mm256_set1_epi16(static_cast<int16_t>(0x40C0));  // bytes (-64, 64): (b - a) * 64
    const __m256i windows = Adjacent ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x[0]))
                                     : LoadHalves(row + x[0], row + x[2]);
    const __m256i pairs = _mm256_shuffle_epi8(windows, c.shuffle);
    return _mm256_add_epi16(_mm256_maddubs_epi16(pairs, k64),
                            _mm256_mulhrs_epi16(_mm256_maddubs_epi16(pairs, kDiff), c.rightWeights));
}

// Row-buffer form (three elements a pixel) of four pixels, stored at out and
// the two elements after them (overwritten by the next pixels or spare).
QN_TARGET_AVX2 QN_ALWAYS_INLINE void StoreThreeOfFour(uint16_t* out, __m256i h) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 8,
                                          9, 10, 11, 12, 13, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(h, pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 6), _mm256_extracti128_si256(packed, 1));
}

// Four pixels of a row buffer spread to four lanes a pixel (the fourth zero).
QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256i LoadThreeOfFour(const uint16_t* in) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1, 0, 1, 2, 3, 4, 5, -1,
                                            -1, 6, 7, 8, 9, 10, 11, -1, -1);
    return _mm256_shuffle_epi8(LoadHalves(in, in + 6), spread);
}

QN_TARGET_AVX2 QN_ALWAYS_INLINE __m256i Vertical(__m256i u, __m256i l, __m256i w2) {
    __m256i d = _mm256_sub_epi16(l, u);
    d = _mm256_add_epi16(d, d);
    const __m256i x = _mm256_add_epi16(u, _mm256_mulhi_epi16(d, w2));
    return _mm256_mulhrs_epi16(x, _mm256_set1_epi16(512));
}

// The rows whose horizontal results a call computes from the source.
enum class Computed { kNone, kLower, kBoth };

// The 256-bit loop over pixels [0, pixels), eight a step.
template <bool Adjacent, Computed Rows>
QN_TARGET_AVX2 void FusedPixels(uint8_t* dst, int32_t pixels, int32_t weight, const uint8_t* upperRow,
                                const uint8_t* lowerRow, const int32_t* xOffsets, const LinearFusedPlan& plan,
                                uint16_t* upperBuf, uint16_t* lowerBuf, bool keepUpper, bool keepLower) {
    const __m256i w2 = _mm256_set1_epi16(static_cast<int16_t>(2 * weight));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (int32_t p = 0; p < pixels; p += 8) {
        const int32_t* x = xOffsets + p;
        __m256i u0, u1, l0, l1;
        if constexpr (Rows == Computed::kNone) {
            u0 = LoadThreeOfFour(upperBuf + 3 * p);
            u1 = LoadThreeOfFour(upperBuf + 3 * p + 12);
            l0 = LoadThreeOfFour(lowerBuf + 3 * p);
            l1 = LoadThreeOfFour(lowerBuf + 3 * p + 12);
        } else {
            const Columns4 c0 = ColumnsAt<Adjacent>(plan, p);
            const Columns4 c1 = ColumnsAt<Adjacent>(plan, p + 4);
            if constexpr (Rows == Computed::kLower) {
                u0 = LoadThreeOfFour(upperBuf + 3 * p);
                u1 = LoadThreeOfFour(upperBuf + 3 * p + 12);
            } else {
                u0 = Horizontal<Adjacent>(upperRow, x, c0);
                u1 = Horizontal<Adjacent>(upperRow, x + 4, c1);
                if (keepUpper) {
                    StoreThreeOfFour(upperBuf + 3 * p, u0);
                    StoreThreeOfFour(upperBuf + 3 * p + 12, u1);
                }
            }
            l0 = Horizontal<Adjacent>(lowerRow, x, c0);
            l1 = Horizontal<Adjacent>(lowerRow, x + 4, c1);
            if (keepLower) {
                StoreThreeOfFour(lowerBuf + 3 * p, l0);
                StoreThreeOfFour(lowerBuf + 3 * p + 12, l1);
            }
        }
        // Packed lanes hold pixels 0, 1, 4, 5 | 2, 3, 6, 7; the permute orders them.
        const __m256i bytes =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(Vertical(u0, l0, w2), Vertical(u1, l1, w2)), 0xD8);
        __m256i* out = reinterpret_cast<__m256i*>(dst + 4 * p);
        _mm256_storeu_si256(out, _mm256_blendv_epi8(bytes, _mm256_loadu_si256(out), alpha));
    }
}

}  // namespace

bool PlanLinearRowXYC3of4U8(int32_t width, const int32_t* xOffsets, const uint16_t* xWeights, LinearFusedPlan* plan) {
    if (width > kLinearFusedMaxPixels) return false;
    int64_t end = 0;
    for (int32_t i = 0; i < width; ++i) end = std::max(end, int64_t{xOffsets[i]} + 8);
    plan->vectorPixels = 0;
    plan->adjacent = true;
    for (int32_t p = 0; p + 8 <= width; p += 8) {
        const int32_t* x = xOffsets + p;
        if (!(WindowFits(x[0], x[1], end) && WindowFits(x[2], x[3], end) && WindowFits(x[4], x[5], end) &&
              WindowFits(x[6], x[7], end)))
            break;
        for (int32_t k = 1; k < 8; ++k) plan->adjacent = plan->adjacent && x[k] - x[k - 1] == 8;
        plan->shuffles[p / 4] = static_cast<uint8_t>(3 * ((x[1] - x[0]) >> 2) + ((x[3] - x[2]) >> 2));
        plan->shuffles[p / 4 + 1] = static_cast<uint8_t>(3 * ((x[5] - x[4]) >> 2) + ((x[7] - x[6]) >> 2));
        plan->vectorPixels = p + 8;
    }
    for (int32_t i = 0; i < plan->vectorPixels; ++i) {
        const int32_t doubled = std::min(2 * int32_t{xWeights[2 * i + 1]}, 32767);
        for (int32_t c = 0; c < 4; ++c) plan->rightWeights[4 * i + c] = static_cast<int16_t>(doubled);
    }
    return true;
}

void LinearRowXYC3of4U8_Avx2(uint8_t* dst, int32_t width, int32_t weight, const uint8_t* upperRow,
                             const uint8_t* lowerRow, const int32_t* xOffsets, const uint16_t* xWeights,
                             const LinearFusedPlan& plan, uint16_t* upperBuf, uint16_t* lowerBuf, bool keepUpper,
                             bool keepLower) {
    if (weight >= 16384 || plan.vectorPixels == 0) {
        // The last row (all weight on the lower one) and tables without
        // 256-bit groups: the separate passes, which fill the buffers.
        if (upperRow != nullptr) {
            LinearRowXC3U8Pair_V4(lowerRow, upperRow, width, 4, xOffsets, xWeights, lowerBuf, upperBuf);
        } else if (lowerRow != nullptr) {
            LinearRowXC3U8_V4(lowerRow, width, 4, xOffsets, xWeights, lowerBuf);
        }
        LinearRowYC3of4U8_V4(dst, width, weight, upperBuf, lowerBuf);
        return;
    }
    const int32_t n = plan.vectorPixels;
    const auto run = [&](auto adjacent, auto rows) {
        FusedPixels<decltype(adjacent)::value, decltype(rows)::value>(dst, n, weight, upperRow, lowerRow, xOffsets,
                                                                      plan, upperBuf, lowerBuf, keepUpper, keepLower);
    };
    using kNone = std::integral_constant<Computed, Computed::kNone>;
    using kLower = std::integral_constant<Computed, Computed::kLower>;
    using kBoth = std::integral_constant<Computed, Computed::kBoth>;
    if (lowerRow == nullptr) {
        run(std::false_type{}, kNone{});  // no source reads: the shuffles do not matter
    } else if (plan.adjacent) {
        upperRow == nullptr ? run(std::true_type{}, kLower{}) : run(std::true_type{}, kBoth{});
    } else {
        upperRow == nullptr ? run(std::false_type{}, kLower{}) : run(std::false_type{}, kBoth{});
    }
    if (n == width) return;
    // The pixels after the groups through the buffers, one at a time.
    for (int32_t i = n; i < width && lowerRow != nullptr; ++i) {
        const __m128i weights = BroadcastPair(xWeights + 2 * i);
        if (upperRow != nullptr) {
            const __m128i h = PixelXU8<4>(LoadPixelPairU8<4>(upperRow + xOffsets[i]), weights);
            const __m128i packed = _mm_packs_epi32(h, h);
            std::memcpy(upperBuf + 3 * i, &packed, 6);
        }
        const __m128i h = PixelXU8<4>(LoadPixelPairU8<4>(lowerRow + xOffsets[i]), weights);
        const __m128i packed = _mm_packs_epi32(h, h);
        std::memcpy(lowerBuf + 3 * i, &packed, 6);
    }
    RowYC3of4U8Sse2From(dst + 4 * n, 0, width - n, _mm_set1_epi16(static_cast<int16_t>(2 * weight)), upperBuf + 3 * n,
                        lowerBuf + 3 * n);
}

}  // namespace qn::imaging
