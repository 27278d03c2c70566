// AVX2 cubic row passes of the packed YUV 4:2:2 resize (variant 4 on
// processors with AVX2 and FMA): eight lanes where the SSE2 passes have four,
// with the weights of every column computed once per call instead of once per
// row. Each lane performs the single-precision steps of YuyvCubicRowXValue
// and YuyvCubicRowYValue in their order; no multiply-add is fused (FMA only
// adds, see AddOnMultiplier). The horizontal pass forms the tap differences,
// which are exact integers, in integer lanes, and stores each row's rise from
// the row above, which the vertical pass's differences share.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "imaging/core/TargetLevel.h"
#include "imaging/core/WidePaths.h"
#include "imaging/rowloops/YuyvRowPasses.h"

// The passes use FMA only to add (see AddOnMultiplier).
#define QN_TARGET_CUBIC __attribute__((target("avx2,fma")))

namespace qn::imaging {

namespace {

struct Weights3 {
    float a, b, c;
};

// The weights of position t, with the single-precision steps of the passes.
Weights3 WeightsOf(float t) {
    const float a = t + 1.0f;
    const float b = (t * 0.5f) * a;
    const float c = ((t - 1.0f) * 0.3333333f) * b;
    return {a, b, c};
}

// The largest first-tap byte of a value within its window: luma taps are one
// byte apart, chroma taps (U or V of successive pairs) two.
constexpr int32_t kLumaLastFirstTap = 16 - 4;
constexpr int32_t kChromaLastFirstTap = 16 - 7;

// The shuffle of one value (0..3 of its lane) whose taps p0 .. p3 start at
// `byte` of the window, `step` bytes apart: bytes p0 p1 p1 p2 (see
// CubicOfTaps for the other two it gives).
void SetTaps(uint8_t (&shuffle)[32], int32_t lane, int32_t value, int32_t byte, int32_t step) {
    const int32_t tap[4] = {0, 1, 1, 2};
    for (int32_t i = 0; i < 4; ++i)
        shuffle[16 * lane + 4 * value + i] = static_cast<uint8_t>((byte + tap[i] * step) & 15);
}

}  // namespace

int32_t BuildYuyvCubicColumns(int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets, const float* lumaT,
                              const float* chromaT, YuyvCubicColumnGroup* groups, YuyvCubicSpan* span) {
    const int32_t count = n / 4;
    int64_t lowPair = INT64_MAX;
    int64_t highPair = -1;
    int32_t g = 0;
    for (; g < count; ++g) {
        YuyvCubicColumnGroup& gr = groups[g];
        bool fits = true;
        int64_t low = INT64_MAX, high = -1;
        // Luma lane l: destination pixels 4l .. 4l + 3 of the group, each with
        // taps at the pixels first - 1 .. first + 2 of its window.
        for (int32_t l = 0; l < 2 && fits; ++l) {
            const int64_t window = int64_t{lumaOffsets[8 * g + 4 * l]} / 2 - 1;
            for (int32_t v = 0; v < 4; ++v) {
                const int64_t first = int64_t{lumaOffsets[8 * g + 4 * l + v]} / 2 - 1;
                const int64_t byte = first - window;
                if (byte < 0 || byte > kLumaLastFirstTap) fits = false;
                SetTaps(gr.lumaTaps, l, v, static_cast<int32_t>(byte), 1);
                low = std::min(low, first / 2);
                high = std::max(high, (first + 3) / 2);
            }
            gr.lumaWindow[l] = static_cast<int32_t>(window);
        }
        // Chroma lane l: U and V of destination pairs 2l and 2l + 1, taps at
        // the pairs m - 1 .. m + 2 around each pair's second tap m.
        for (int32_t l = 0; l < 2 && fits; ++l) {
            const int64_t m0 = int64_t{chromaOffsets[4 * g + 2 * l]} / 4;
            const int64_t m1 = int64_t{chromaOffsets[4 * g + 2 * l + 1]} / 4;
            const int64_t apart = 2 * (m1 - m0);
            if (apart < 0 || apart + 1 > kChromaLastFirstTap) fits = false;
            for (int32_t v = 0; v < 4; ++v)
                SetTaps(gr.chromaTaps, l, v, static_cast<int32_t>((v / 2) * apart + v % 2), 2);
            gr.chromaWindow[l] = static_cast<int32_t>(2 * (m0 - 1));
            low = std::min(low, m0 - 1);
            high = std::max(high, m1 + 2);
        }
        if (!fits) break;
        lowPair = std::min(lowPair, low);
        highPair = std::max(highPair, high);
        for (int32_t m = 0; m < 8; ++m) {
            const Weights3 lw = WeightsOf(lumaT[8 * g + m]);
            gr.lumaA[m] = lw.a;
            gr.lumaB[m] = lw.b;
            gr.lumaC[m] = lw.c;
            const Weights3 cw = WeightsOf(chromaT[4 * g + 2 * (m / 4) + (m % 4) / 2]);
            gr.chromaA[m] = cw.a;
            gr.chromaB[m] = cw.b;
            gr.chromaC[m] = cw.c;
        }
    }
    *span = {};
    if (g == 0) return 0;
    // Windows relative to the split rows, which start at the span's first pair.
    for (int32_t i = 0; i < g; ++i)
        for (int32_t l = 0; l < 2; ++l) {
            groups[i].lumaWindow[l] -= static_cast<int32_t>(2 * lowPair);
            groups[i].chromaWindow[l] -= static_cast<int32_t>(2 * lowPair);
        }
    span->firstPair = static_cast<int32_t>(lowPair);
    span->pairs = static_cast<int32_t>(highPair - lowPair + 1);
    return g;
}

namespace {

QN_TARGET_CUBIC QN_ALWAYS_INLINE __m256i LoadWindows(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Splits the span's source pairs (Y0 U Y1 V) into the luma row (Y0 Y1 of
// each pair) and the chroma row (U V of each pair).
QN_TARGET_CUBIC void SplitRow(const uint8_t* src, const YuyvCubicSpan& span, uint8_t* lumaRow, uint8_t* chromaRow) {
    const uint8_t* s = src + 4 * int64_t{span.firstPair};
    const int32_t pairs = span.pairs;
    // Per 128-bit lane: the luma bytes of its four pairs, then their chroma bytes.
    const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12,
                                           14, 1, 3, 5, 7, 9, 11, 13, 15);
    // Eight pairs a step; the last step ends at the span's last pair,
    // overlapping the one before (it writes the same bytes again).
    const auto eight = [&](int32_t q) QN_TARGET_CUBIC {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * q));
        // Quarters: luma of pairs 0-3, luma of 4-7, chroma of 0-3, chroma of 4-7.
        const __m256i ordered = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, split), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaRow + 2 * q), _mm256_castsi256_si128(ordered));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chromaRow + 2 * q), _mm256_extracti128_si256(ordered, 1));
    };
    if (pairs >= 8) {
        for (int32_t q = 0; q + 8 <= pairs; q += 8) eight(q);
        if (pairs % 8 != 0) eight(pairs - 8);
        return;
    }
    for (int32_t q = 0; q < pairs; ++q) {
        lumaRow[2 * q] = s[4 * q];
        lumaRow[2 * q + 1] = s[4 * q + 2];
        chromaRow[2 * q] = s[4 * q + 1];
        chromaRow[2 * q + 1] = s[4 * q + 3];
    }
}

// x + y and x - y, rounded once, formed as x * 1 + y and x * 1 - y: the
// product is exact, so the results are those of the plain addition and
// subtraction. They run on the multiplier pipes and so take some of the
// additions off the adder pipes, which the passes keep the busiest.
QN_TARGET_CUBIC QN_ALWAYS_INLINE __m256 AddOnMultiplier(__m256 x, __m256 y) {
    return _mm256_fmadd_ps(x, _mm256_set1_ps(1.0f), y);
}
QN_TARGET_CUBIC QN_ALWAYS_INLINE __m256 SubOnMultiplier(__m256 x, __m256 y) {
    return _mm256_fmsub_ps(x, _mm256_set1_ps(1.0f), y);
}

struct Weights8 {
    __m256 a, b, c;
};

QN_TARGET_CUBIC QN_ALWAYS_INLINE Weights8 LoadWeights(const float* a, const float* b, const float* c) {
    return {_mm256_load_ps(a), _mm256_load_ps(b), _mm256_load_ps(c)};
}

QN_TARGET_CUBIC QN_ALWAYS_INLINE __m256 Combine(const Weights8& w, __m256 p0, __m256 d1, __m256 d2, __m256 d3) {
    return _mm256_add_ps(_mm256_add_ps(p0, _mm256_mul_ps(w.a, d1)),
                         _mm256_add_ps(_mm256_mul_ps(w.b, d2), _mm256_mul_ps(w.c, d3)));
}

// The cubic of eight values whose windows are in `window`, with the values'
// shuffle (see SetTaps) for taps `step` bytes apart. The differences
// d1 = p1 - p0, d2 = (p2 - p1) - d1 and d3 = (p3 - p2) - (p2 - p1) - d2 are
// integers of at most 11 bits, so that the single-precision steps of the
// scalar code give them exactly; they are formed here in 16- and 32-bit
// integers and converted.
template <int32_t step>
QN_TARGET_CUBIC QN_ALWAYS_INLINE __m256 CubicOfTaps(const Weights8& w, __m256i window, const uint8_t (&shuffle)[32]) {
    const __m256i minusPlus8 = _mm256_set1_epi16(0x01FF);    // byte weights -1, +1
    const __m256i low16 = _mm256_set1_epi32(1);              // word weights 1, 0
    const __m256i minusPlus16 = _mm256_set1_epi32(0x1FFFF);  // word weights -1, +1
    const __m256i first8 = _mm256_set1_epi32(1);             // byte weights 1, 0, 0, 0
    // Taps p0 p1 p1 p2, and one step on, p1 p2 p2 p3.
    const __m256i taps01 = _mm256_load_si256(reinterpret_cast<const __m256i*>(shuffle));
    const __m256i taps12 = _mm256_add_epi8(taps01, _mm256_set1_epi8(step));
    const __m256i bytes01 = _mm256_shuffle_epi8(window, taps01);
    // Words (d1, p2 - p1) and (p2 - p1, p3 - p2) of every value, and p0 as a
    // 32-bit integer (words p0, 0).
    const __m256i steps01 = _mm256_maddubs_epi16(bytes01, minusPlus8);
    const __m256i steps12 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(window, taps12), minusPlus8);
    const __m256i p0 = _mm256_maddubs_epi16(bytes01, first8);
    const __m256i d1 = _mm256_madd_epi16(steps01, low16);
    const __m256i d2 = _mm256_madd_epi16(steps01, minusPlus16);
    const __m256i d3 = _mm256_sub_epi32(_mm256_madd_epi16(steps12, minusPlus16), d2);
    return Combine(w, _mm256_cvtepi32_ps(p0), _mm256_cvtepi32_ps(d1), _mm256_cvtepi32_ps(d2), _mm256_cvtepi32_ps(d3));
}

// The horizontal values of `groups` groups, stored, and with `Rise` their
// rise from the row above (in the order e2 - e1 of the vertical steps).
template <bool Rise>
QN_TARGET_CUBIC QN_ALWAYS_INLINE void GroupsX(const YuyvCubicColumnGroup* columns, int32_t groups,
                                              const uint8_t* lumaRow, const uint8_t* chromaRow,
                                              const YuyvCubicGroupRow& out, const YuyvCubicGroupRow* above) {
    float* const luma = out.luma;
    float* const chroma = out.chroma;
    float* const lumaRise = out.lumaRise;
    float* const chromaRise = out.chromaRise;
    const float* const lumaAbove = Rise ? above->luma : nullptr;
    const float* const chromaAbove = Rise ? above->chroma : nullptr;
    for (int32_t g = 0; g < groups; ++g) {
        const YuyvCubicColumnGroup& gr = columns[g];
        const int32_t e = 8 * g;
        const __m256 l =
            CubicOfTaps<1>(LoadWeights(gr.lumaA, gr.lumaB, gr.lumaC),
                           LoadWindows(lumaRow + gr.lumaWindow[0], lumaRow + gr.lumaWindow[1]), gr.lumaTaps);
        const __m256 c =
            CubicOfTaps<2>(LoadWeights(gr.chromaA, gr.chromaB, gr.chromaC),
                           LoadWindows(chromaRow + gr.chromaWindow[0], chromaRow + gr.chromaWindow[1]), gr.chromaTaps);
        _mm256_store_ps(luma + e, l);
        _mm256_store_ps(chroma + e, c);
        if constexpr (Rise) {
            _mm256_store_ps(lumaRise + e, _mm256_sub_ps(l, _mm256_load_ps(lumaAbove + e)));
            _mm256_store_ps(chromaRise + e, _mm256_sub_ps(c, _mm256_load_ps(chromaAbove + e)));
        }
    }
}

}  // namespace

QN_TARGET_CUBIC void YuyvCubicRowXGroups_Avx2(const uint8_t* src, int32_t groups, const YuyvCubicColumnGroup* columns,
                                              const YuyvCubicSpan& span, uint8_t* split, const YuyvCubicGroupRow& out,
                                              const YuyvCubicGroupRow* above) {
    uint8_t* lumaRow = split;
    uint8_t* chromaRow = split + YuyvCubicSplitRowBytes(span.pairs);
    SplitRow(src, span, lumaRow, chromaRow);
    if (above == nullptr)
        GroupsX<false>(columns, groups, lumaRow, chromaRow, out, above);
    else
        GroupsX<true>(columns, groups, lumaRow, chromaRow, out, above);
}

namespace {

// The weights of the row position t, with the scalar steps.
QN_TARGET_CUBIC QN_ALWAYS_INLINE Weights8 RowWeights(float t) {
    const __m256 tv = _mm256_set1_ps(t);
    const __m256 a = _mm256_add_ps(tv, _mm256_set1_ps(1.0f));
    const __m256 b = _mm256_mul_ps(_mm256_mul_ps(tv, _mm256_set1_ps(0.5f)), a);
    const __m256 c =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(tv, _mm256_set1_ps(1.0f)), _mm256_set1_ps(0.3333333f)), b);
    return {a, b, c};
}

// The differences of four buffered rows e1 .. e4 in the vertical order
//   d1 = e2 - e1,  d2 = (e3 - e2) - d1,  d3 = (e4 - d2) + ((e2 - e3) - e3),
// from the rises r2 = e2 - e1 and r3 = e3 - e2 that the horizontal pass
// stored: e2 - e3 is -r3 exactly, so (e2 - e3) - e3 is -(r3 + e3) and
// d3 = (e4 - d2) - (r3 + e3). (A zero may change its sign, which no later
// step can turn into a different byte.)
struct Differences {
    __m256 e1, d1, d2, d3;
};

QN_TARGET_CUBIC QN_ALWAYS_INLINE Differences VerticalDifferences(__m256 e1, __m256 r2, __m256 e3, __m256 r3,
                                                                 __m256 e4) {
    const __m256 d2 = SubOnMultiplier(r3, r2);
    const __m256 d3 = SubOnMultiplier(SubOnMultiplier(e4, d2), AddOnMultiplier(r3, e3));
    return {e1, r2, d2, d3};
}

struct GroupDifferences {
    Differences luma, chroma;
};

// The buffers of the four rows that the vertical pass reads.
struct WindowRows {
    const float *luma1, *lumaRise2, *luma3, *lumaRise3, *luma4;
    const float *chroma1, *chromaRise2, *chroma3, *chromaRise3, *chroma4;
};

WindowRows WindowOf(const YuyvCubicGroupRow rows[4]) {
    return {rows[0].luma,   rows[1].lumaRise,   rows[2].luma,   rows[2].lumaRise,   rows[3].luma,
            rows[0].chroma, rows[1].chromaRise, rows[2].chroma, rows[2].chromaRise, rows[3].chroma};
}

QN_TARGET_CUBIC QN_ALWAYS_INLINE GroupDifferences DifferencesOf(int32_t g, const WindowRows& w) {
    const int32_t e = 8 * g;
    return {
        VerticalDifferences(_mm256_load_ps(w.luma1 + e), _mm256_load_ps(w.lumaRise2 + e), _mm256_load_ps(w.luma3 + e),
                            _mm256_load_ps(w.lumaRise3 + e), _mm256_load_ps(w.luma4 + e)),
        VerticalDifferences(_mm256_load_ps(w.chroma1 + e), _mm256_load_ps(w.chromaRise2 + e),
                            _mm256_load_ps(w.chroma3 + e), _mm256_load_ps(w.chromaRise3 + e),
                            _mm256_load_ps(w.chroma4 + e))};
}

// Rounded, limited words of one group: luma lanes, then chroma lanes, in each
// 128-bit half.
QN_TARGET_CUBIC QN_ALWAYS_INLINE __m256i GroupWords(const Weights8& w, const GroupDifferences& d) {
    const __m256 half = _mm256_set1_ps(0.5000001f);
    const __m256 l = Combine(w, d.luma.e1, d.luma.d1, d.luma.d2, d.luma.d3);
    const __m256 c = Combine(w, d.chroma.e1, d.chroma.d1, d.chroma.d2, d.chroma.d3);
    return _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_add_ps(l, half)), _mm256_cvttps_epi32(_mm256_add_ps(c, half)));
}

// After the packs a group's 16 bytes hold luma of pixels 0 to 3, U 0, V 0,
// U 1, V 1, luma of 4 to 7, U 2, V 2, U 3, V 3; this puts them in the order
// Y0 U Y1 V of pairs 0 to 3 (in each 128-bit half).
QN_TARGET_CUBIC QN_ALWAYS_INLINE __m256i PackedOrder() {
    return _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13,
                            10, 14, 11, 15);
}

}  // namespace

QN_TARGET_CUBIC void YuyvCubicRowYGroups_Avx2(uint8_t* dst, int32_t groups, const float* t,
                                              const YuyvCubicGroupRow rows[4]) {
    const Weights8 w = RowWeights(*t);
    const WindowRows window = WindowOf(rows);
    const __m256i order = PackedOrder();
    int32_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        const __m256i bytes =
            _mm256_packus_epi16(GroupWords(w, DifferencesOf(g, window)), GroupWords(w, DifferencesOf(g + 1, window)));
        // Quarters: group g low half, group g + 1 low half, g high, g + 1 high.
        const __m256i grouped = _mm256_permute4x64_epi64(bytes, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16 * g), _mm256_shuffle_epi8(grouped, order));
    }
    if (g < groups) {
        const __m256i words = GroupWords(w, DifferencesOf(g, window));
        const __m256i grouped = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * g),
                         _mm256_castsi256_si128(_mm256_shuffle_epi8(grouped, order)));
    }
}

QN_TARGET_CUBIC void YuyvCubicRowYGroupsTwice_Avx2(uint8_t* dst0, uint8_t* dst1, int32_t groups, const float* t0,
                                                   const float* t1, const YuyvCubicGroupRow rows[4]) {
    const Weights8 w0 = RowWeights(*t0);
    const Weights8 w1 = RowWeights(*t1);
    const WindowRows window = WindowOf(rows);
    const __m256i order = PackedOrder();
    for (int32_t g = 0; g < groups; ++g) {
        const GroupDifferences d = DifferencesOf(g, window);
        // Quarters: row 0 low half, row 1 low half, row 0 high, row 1 high.
        const __m256i grouped =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(GroupWords(w0, d), GroupWords(w1, d)), 0xD8);
        const __m256i bytes = _mm256_shuffle_epi8(grouped, order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst0 + 16 * g), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst1 + 16 * g), _mm256_extracti128_si256(bytes, 1));
    }
}

YuyvCubicGroupLayout YuyvCubicGroupElements(int32_t n) {
    const auto roundUp = [](int64_t v) { return (v + 7) / 8 * 8; };  // 32-byte blocks of floats
    YuyvCubicGroupLayout layout;
    layout.chroma = roundUp(2 * int64_t{n});
    layout.lumaRise = roundUp(layout.chroma + 2 * int64_t{n});
    layout.chromaRise = layout.lumaRise + 8 * int64_t{n / 4};
    layout.total = layout.chromaRise + 8 * int64_t{n / 4};
    return layout;
}

bool YuyvCubicPassesUsable() {
    static const bool fma = __builtin_cpu_supports("fma");
    return fma && WidePathsEnabled();
}

}  // namespace qn::imaging
