// Linear row passes of the packed YUV 4:2:2 resize, SSE2 form (variants 2 to
// 4). It gives the integers of the scalar form for every input the resize
// drivers pass.
#include "imaging/rowloops/YuyvRowPasses.h"

#include <emmintrin.h>

#include <cstring>

namespace qn::imaging {

namespace {

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// SSE2. Every 32-bit lane holds the two taps of one output as 16-bit values
// beside the output's two weights, so one multiply-add forms the sum.
namespace {

inline __m128i LowBytes() { return _mm_set1_epi32(0x00FF00FF); }

// Taps of luma outputs: the 32-bit word at the left tap holds the left tap in
// byte 0 and the right tap in byte 2.
inline __m128i LumaTaps4(const uint8_t* src, const uint32_t* o) {
    const __m128i t = _mm_set_epi32(static_cast<int>(Load32(src + o[3])), static_cast<int>(Load32(src + o[2])),
                                    static_cast<int>(Load32(src + o[1])), static_cast<int>(Load32(src + o[0])));
    return _mm_and_si128(t, LowBytes());
}

// Chroma taps of one pair as (U left, U right, V left, V right) in the low
// 64 bits: the eight bytes from the left pair's first byte, U in the odd
// bytes 1 and 5, V in 3 and 7.
inline __m128i ChromaTaps2(const uint8_t* src, const uint32_t* c) {
    const __m128i x =
        _mm_set_epi64x(static_cast<long long>(Load64(src + c[1])), static_cast<long long>(Load64(src + c[0])));
    const __m128i words = _mm_srli_epi16(x, 8);  // U0 V0 U1 V1 | U0' V0' U1' V1'
    const __m128i lo = _mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_shufflehi_epi16(lo, _MM_SHUFFLE(3, 1, 2, 0));  // U0 U1 V0 V1 | ...
}

inline __m128i Round8(__m128i sums) { return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(128)), 8); }

inline void Store16x2(uint16_t* p, __m128i x) {
    const int32_t lo = _mm_cvtsi128_si32(x);
    std::memcpy(p, &lo, 4);
}

}  // namespace

void YuyvLinearRowX_V234(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets,
                         const uint16_t* lumaWeights, const uint16_t* chromaWeights, uint16_t* luma, uint16_t* u,
                         uint16_t* v) {
    int32_t k = 0;
    for (; k + 2 <= n; k += 2) {
        const int32_t j = 2 * k;
        // Four luma outputs; their weight pairs are 16 aligned bytes.
        const __m128i lw = _mm_load_si128(reinterpret_cast<const __m128i*>(lumaWeights + 2 * j));
        const __m128i ls = Round8(_mm_madd_epi16(LumaTaps4(src, lumaOffsets + j), lw));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(luma + j), _mm_packs_epi32(ls, ls));
        // Two pairs of chroma: lanes U k, V k, U k+1, V k+1.
        const __m128i taps = ChromaTaps2(src, chromaOffsets + k);
        const __m128i cw2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chromaWeights + 2 * k));
        const __m128i cw = _mm_shuffle_epi32(cw2, _MM_SHUFFLE(1, 1, 0, 0));
        const __m128i cs = Round8(_mm_madd_epi16(taps, cw));
        // Words U k, V k, U k+1, V k+1 -> U k, U k+1, V k, V k+1.
        const __m128i packed = _mm_shufflelo_epi16(_mm_packs_epi32(cs, cs), _MM_SHUFFLE(3, 1, 2, 0));
        Store16x2(u + k, packed);
        Store16x2(v + k, _mm_srli_si128(packed, 4));
    }
    if (k < n) {
        // One more pair: two luma outputs, one U and one V.
        const int32_t j = 2 * k;
        const __m128i taps = _mm_set_epi32(0, 0, static_cast<int>(Load32(src + lumaOffsets[j + 1])),
                                           static_cast<int>(Load32(src + lumaOffsets[j])));
        const __m128i lw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lumaWeights + 2 * j));
        const __m128i ls = Round8(_mm_madd_epi16(_mm_and_si128(taps, LowBytes()), lw));
        Store16x2(luma + j, _mm_packs_epi32(ls, ls));
        const __m128i words =
            _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + chromaOffsets[k])), 8);
        const __m128i ctaps = _mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 1, 2, 0));
        uint32_t cwPair;
        std::memcpy(&cwPair, chromaWeights + 2 * k, 4);
        const __m128i cw = _mm_set1_epi32(static_cast<int>(cwPair));
        const __m128i cs = _mm_packs_epi32(Round8(_mm_madd_epi16(ctaps, cw)), _mm_setzero_si128());
        u[k] = static_cast<uint16_t>(_mm_extract_epi16(cs, 0));
        v[k] = static_cast<uint16_t>(_mm_extract_epi16(cs, 1));
    }
}

namespace {

// (e1*(16384 - w) + e2*w + 524288) >> 20 for four interleaved (e1, e2) lanes.
inline __m128i Blend4(__m128i e12, __m128i weights) {
    const __m128i sums = _mm_add_epi32(_mm_madd_epi16(e12, weights), _mm_set1_epi32(0x80000));
    return _mm_srai_epi32(sums, 20);
}

// Packs lumas (8 words) and chroma lanes (U, V interleaved, 8 words) into
// 16 destination bytes Y0 U Y1 V ...
inline __m128i Interleave(__m128i lumaWords, __m128i uvWords) {
    const __m128i lo = _mm_unpacklo_epi16(lumaWords, uvWords);
    const __m128i hi = _mm_unpackhi_epi16(lumaWords, uvWords);
    return _mm_packus_epi16(lo, hi);
}

}  // namespace

void YuyvLinearRowY_V234(uint8_t* dst, int32_t n, int32_t w, const uint16_t* luma1, const uint16_t* luma2,
                         const uint16_t* u1, const uint16_t* u2, const uint16_t* v1, const uint16_t* v2) {
    const __m128i weights =
        _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(w) << 16) | static_cast<uint32_t>(16384 - w)));
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(luma1 + 2 * k));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(luma2 + 2 * k));
        const __m128i l0 = Blend4(_mm_unpacklo_epi16(a, b), weights);
        const __m128i l1 = Blend4(_mm_unpackhi_epi16(a, b), weights);
        const __m128i ua = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u1 + k));
        const __m128i ub = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u2 + k));
        const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v1 + k));
        const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v2 + k));
        const __m128i uu = Blend4(_mm_unpacklo_epi16(ua, ub), weights);
        const __m128i vv = Blend4(_mm_unpacklo_epi16(va, vb), weights);
        const __m128i uv = _mm_packs_epi32(uu, vv);                         // U0..U3 V0..V3
        const __m128i uvi = _mm_unpacklo_epi16(uv, _mm_srli_si128(uv, 8));  // U0 V0 U1 V1 ...
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * k), Interleave(_mm_packs_epi32(l0, l1), uvi));
    }
    if (k + 2 <= n) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma1 + 2 * k));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma2 + 2 * k));
        const __m128i l0 = Blend4(_mm_unpacklo_epi16(a, b), weights);
        uint32_t ua, ub, va, vb;
        std::memcpy(&ua, u1 + k, 4);
        std::memcpy(&ub, u2 + k, 4);
        std::memcpy(&va, v1 + k, 4);
        std::memcpy(&vb, v2 + k, 4);
        const __m128i uu =
            Blend4(_mm_unpacklo_epi16(_mm_cvtsi32_si128(static_cast<int>(ua)), _mm_cvtsi32_si128(static_cast<int>(ub))),
                   weights);
        const __m128i vv =
            Blend4(_mm_unpacklo_epi16(_mm_cvtsi32_si128(static_cast<int>(va)), _mm_cvtsi32_si128(static_cast<int>(vb))),
                   weights);
        // uu lanes U0 U1 - -, vv lanes V0 V1 - -: interleave to U0 V0 U1 V1.
        const __m128i uvi = _mm_packs_epi32(_mm_unpacklo_epi32(uu, vv), _mm_setzero_si128());
        const __m128i bytes = Interleave(_mm_packs_epi32(l0, _mm_setzero_si128()), uvi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * k), bytes);
        k += 2;
    }
    if (k < n) {
        uint32_t la, lb;
        std::memcpy(&la, luma1 + 2 * k, 4);
        std::memcpy(&lb, luma2 + 2 * k, 4);
        const __m128i l0 =
            Blend4(_mm_unpacklo_epi16(_mm_cvtsi32_si128(static_cast<int>(la)), _mm_cvtsi32_si128(static_cast<int>(lb))),
                   weights);
        const __m128i c = _mm_set_epi16(0, 0, 0, 0, static_cast<short>(v2[k]), static_cast<short>(v1[k]),
                                        static_cast<short>(u2[k]), static_cast<short>(u1[k]));
        const __m128i uv = Blend4(c, weights);  // U, V
        const __m128i bytes =
            Interleave(_mm_packs_epi32(l0, _mm_setzero_si128()), _mm_packs_epi32(uv, _mm_setzero_si128()));
        const int32_t word = _mm_cvtsi128_si32(bytes);
        std::memcpy(dst + 4 * k, &word, 4);
    }
}

}  // namespace qn::imaging
