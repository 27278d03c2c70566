// Linear row passes of the packed YUV 4:2:2 resize with SSSE3 (variant 4).
// The horizontal pass takes the taps of four destination pairs from three
// 16-byte loads spread by byte shuffles prepared once per call, instead of one
// load per tap, and writes its row in destination order, so that the vertical
// pass blends whole rows. The values are those of the SSE2 and scalar forms.
#include <tmmintrin.h>

#include <cstring>

#include "imaging/core/TargetLevel.h"
#include "imaging/rowloops/YuyvRowPasses.h"

namespace qn::imaging {

namespace {

// A byte shuffle writes zero wherever the mask byte has its top bit set, which widens each tap to
// a non-negative 16-bit word for the multiply-add.
constexpr uint8_t kZeroByte = 0x80;

// The 16-byte window holding every tap of `taps`, inside [0, rowBytes); false
// when there is none.
bool WindowFor(const uint32_t* taps, int32_t count, int64_t rowBytes, uint32_t* base) {
    // A shorter row cannot supply a full 16-byte load without reading past its end.
    if (rowBytes < 16) return false;
    uint32_t lo = taps[0], hi = taps[0];
    for (int32_t i = 1; i < count; ++i) {
        lo = taps[i] < lo ? taps[i] : lo;
        hi = taps[i] > hi ? taps[i] : hi;
    }
    int64_t b = lo;
    // Near the right end the window slides left to stay inside the row. With rowBytes = 64 and a
    // lowest tap at 52, the base becomes 48 and byte 63 is still reachable as index 15.
    if (b + 16 > rowBytes) b = rowBytes - 16;
    if (hi >= rowBytes || static_cast<int64_t>(hi) - b > 15 || static_cast<int64_t>(lo) < b) return false;
    *base = static_cast<uint32_t>(b);
    return true;
}

}  // namespace

bool BuildYuyvLinearShuffles(int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets, int64_t rowBytes,
                             YuyvLinearShuffleGroup* groups) {
    // Only whole groups get masks. For n below 4 the loop does not run and the result is true,
    // leaving all pairs to the scalar tail of the horizontal pass.
    for (int32_t g = 0; g < n / 4; ++g) {
        YuyvLinearShuffleGroup& gr = groups[g];
        std::memset(&gr, 0, sizeof gr);
        // Luma 8g .. 8g+7: left tap o, right tap o + 2.
        uint32_t taps[16];
        for (int32_t q = 0; q < 8; ++q) {
            taps[2 * q] = lumaOffsets[8 * g + q];
            taps[2 * q + 1] = lumaOffsets[8 * g + q] + 2;
        }
        // All eight lumas share one window, so with even offsets their left taps may spread over
        // at most 12 bytes. On failure the earlier groups are filled and this one is not, so the
        // array must not be used after false.
        if (!WindowFor(taps, 16, rowBytes, &gr.lumaBase)) return false;
        for (int32_t q = 0; q < 8; ++q) {
            // Four mask bytes serve one 32-bit lane, and q / 4 picks the mask. A left tap at 100
            // with base 96 gives the bytes 4, zero, 6, zero, which become the words left and
            // right.
            uint8_t* m = gr.luma[q / 4] + 4 * (q % 4);
            m[0] = static_cast<uint8_t>(taps[2 * q] - gr.lumaBase);
            m[1] = kZeroByte;
            m[2] = static_cast<uint8_t>(taps[2 * q + 1] - gr.lumaBase);
            m[3] = kZeroByte;
        }
        // Chroma of pairs 4g + 2h, 4g + 2h + 1: U taps c + 1, c + 5; V taps c + 3, c + 7.
        for (int32_t h = 0; h < 2; ++h) {
            // Chroma gets one window for two pairs because its taps reach further: each pair alone
            // spans c + 1 to c + 7. The two offsets may differ by at most 8. Listing both U taps
            // before both V taps puts each channel's pair in one lane.
            uint32_t ct[8];
            for (int32_t p = 0; p < 2; ++p) {
                const uint32_t c = chromaOffsets[4 * g + 2 * h + p];
                ct[4 * p + 0] = c + 1;
                ct[4 * p + 1] = c + 5;
                ct[4 * p + 2] = c + 3;
                ct[4 * p + 3] = c + 7;
            }
            if (!WindowFor(ct, 8, rowBytes, &gr.chromaBase[h])) return false;
            for (int32_t i = 0; i < 8; ++i) {
                gr.chroma[h][2 * i] = static_cast<uint8_t>(ct[i] - gr.chromaBase[h]);
                gr.chroma[h][2 * i + 1] = kZeroByte;
            }
        }
    }
    return true;
}

// The groups must come from a successful BuildYuyvLinearShuffles call with the same n and offsets,
// since the vector loop takes its tap positions from them alone. Once n reaches 4, both weight
// tables need 16-byte alignment for the aligned loads; out may have any alignment.
QN_TARGET_V4 void YuyvLinearRowXInterleaved_V4(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets,
                                               const uint32_t* chromaOffsets, const uint16_t* lumaWeights,
                                               const uint16_t* chromaWeights, const YuyvLinearShuffleGroup* groups,
                                               uint16_t* out) {
    const int32_t groupCount = n > 0 ? n / 4 : 0;
    const __m128i round = _mm_set1_epi32(128);
    for (int32_t g = 0; g < groupCount; ++g) {
        const YuyvLinearShuffleGroup& gr = groups[g];
        // Indices 0 and 1 are the luma masks; 2 and 3 run on into gr.chroma, so this depends on
        // chroma directly following luma in the struct.
        const __m128i* masks = reinterpret_cast<const __m128i*>(gr.luma);
        const __m128i ls = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + gr.lumaBase));
        const __m128i* lw = reinterpret_cast<const __m128i*>(lumaWeights + 16 * g);
        __m128i l0 = _mm_madd_epi16(_mm_shuffle_epi8(ls, _mm_load_si128(masks)), _mm_load_si128(lw));
        __m128i l1 = _mm_madd_epi16(_mm_shuffle_epi8(ls, _mm_load_si128(masks + 1)), _mm_load_si128(lw + 1));
        l0 = _mm_srai_epi32(_mm_add_epi32(l0, round), 8);
        l1 = _mm_srai_epi32(_mm_add_epi32(l1, round), 8);
        // The signed pack cannot saturate, as no rounded sum exceeds 16320.
        const __m128i lumaWords = _mm_packs_epi32(l0, l1);  // Y0 .. Y7

        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + gr.chromaBase[0]));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + gr.chromaBase[1]));
        const __m128i cw = _mm_load_si128(reinterpret_cast<const __m128i*>(chromaWeights + 8 * g));
        // cw holds the weight pairs of four destination pairs. The shuffle doubles each one so
        // that the U lane and the V lane of a pair get the same weights; s1 does this for the
        // upper two.
        __m128i s0 = _mm_madd_epi16(_mm_shuffle_epi8(c0, _mm_load_si128(masks + 2)),
                                    _mm_shuffle_epi32(cw, _MM_SHUFFLE(1, 1, 0, 0)));
        __m128i s1 = _mm_madd_epi16(_mm_shuffle_epi8(c1, _mm_load_si128(masks + 3)),
                                    _mm_shuffle_epi32(cw, _MM_SHUFFLE(3, 3, 2, 2)));
        s0 = _mm_srai_epi32(_mm_add_epi32(s0, round), 8);
        s1 = _mm_srai_epi32(_mm_add_epi32(s1, round), 8);
        const __m128i uvWords = _mm_packs_epi32(s0, s1);  // U0 V0 U1 V1 U2 V2 U3 V3
        __m128i* o = reinterpret_cast<__m128i*>(out + 16 * g);
        // Interleaving with U0 V0 U1 V1 gives Y0 U0 Y1 V0 Y2 U1 Y3 V1, the packed destination
        // order.
        _mm_storeu_si128(o, _mm_unpacklo_epi16(lumaWords, uvWords));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lumaWords, uvWords));
    }
    // Up to three pairs remain, for example pairs 4 to 6 when n = 7. They use the offset tables
    // directly, with the same rounding as the vector loop.
    for (int32_t k = 4 * groupCount; k < n; ++k) {
        for (int32_t q = 0; q < 2; ++q) {
            const int32_t j = 2 * k + q;
            const uint8_t* t = src + lumaOffsets[j];
            out[4 * k + 2 * q] = static_cast<uint16_t>(
                (t[0] * uint32_t{lumaWeights[2 * j]} + t[2] * uint32_t{lumaWeights[2 * j + 1]} + 128u) >> 8);
        }
        const uint8_t* c = src + chromaOffsets[k];
        const uint32_t w0 = chromaWeights[2 * k], w1 = chromaWeights[2 * k + 1];
        out[4 * k + 1] = static_cast<uint16_t>((c[1] * w0 + c[5] * w1 + 128u) >> 8);
        out[4 * k + 3] = static_cast<uint16_t>((c[3] * w0 + c[7] * w1 + 128u) >> 8);
    }
}

QN_TARGET_V4 void YuyvLinearRowYInterleaved_V4(uint8_t* dst, int32_t n, int32_t w, const uint16_t* upper,
                                               const uint16_t* lower) {
    // Each lane has 16384 - w in its low word and w in its high word. That matches the unpacks
    // below, which put the upper row's value low and the lower row's value high; swapping either
    // would exchange the rows' weights.
    const __m128i weights =
        _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(w) << 16) | static_cast<uint32_t>(16384 - w)));
    const __m128i round = _mm_set1_epi32(0x80000);
    const auto blend = [&](__m128i e12) {
        // With inputs up to 16320 the rounded sum stays at or below 267911168, so it fits a signed
        // lane and the result is within 0..255.
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(e12, weights), round), 20);
    };
    const int32_t count = n > 0 ? 4 * n : 0;
    int32_t e = 0;
    // Luma and chroma words take the same weight, so the row is blended as plain elements, 16
    // words or four pairs a step.
    for (; e + 16 <= count; e += 16) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + e));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + e + 8));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + e));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + e + 8));
        const __m128i w0 = _mm_packs_epi32(blend(_mm_unpacklo_epi16(a0, b0)), blend(_mm_unpackhi_epi16(a0, b0)));
        const __m128i w1 = _mm_packs_epi32(blend(_mm_unpacklo_epi16(a1, b1)), blend(_mm_unpackhi_epi16(a1, b1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + e), _mm_packus_epi16(w0, w1));
    }
    const uint32_t wl = static_cast<uint32_t>(w);
    // The remaining 4, 8 or 12 elements use the same formula in unsigned arithmetic, so a pixel's
    // value does not depend on which loop wrote it.
    for (; e < count; ++e) dst[e] = static_cast<uint8_t>((upper[e] * (16384u - wl) + lower[e] * wl + 0x80000u) >> 20);
}

}  // namespace qn::imaging
