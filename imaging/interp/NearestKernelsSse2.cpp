// Nearest-neighbour kernels of variants 3 and 4 (two destination pixels a
// step), the four-channel kernels of variants 2 to 4, and the slots of every
// variant's table.
#include <emmintrin.h>

#include <cstring>

#include "imaging/interp/KernelTable.h"
#include "imaging/interp/NearestKernels.h"
#include "imaging/interp/NearestKernelsInl.h"

namespace qn::imaging {

using nearest::Gather;
using nearest::GatherRow;

namespace {

__m128i Load32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}

// The column table's common step in pixels when every entry advances by the
// same 1 or 2 pixels (a copy, or an exact halving), else 0.
int32_t UniformColumnStep(const int32_t* colOffsets, int32_t dstWidth) {
    if (dstWidth < 2) return 0;
    const int32_t step = colOffsets[1] - colOffsets[0];
    if (step != 4 && step != 8) return 0;
    for (int32_t x = 2; x < dstWidth; ++x) {
        if (colOffsets[x] - colOffsets[x - 1] != step) return 0;
    }
    return step / 4;
}

__m128i MergeAlpha(__m128i v, __m128i old) {
    const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    return _mm_or_si128(_mm_andnot_si128(keep, v), _mm_and_si128(keep, old));
}

// U8 pixels of 4 elements: four source pixels gathered as 32-bit words and
// stored as whole destination pixels with their fourth bytes merged back; two
// pixels, then the odd last one, as the scalar form. A table that steps
// uniformly by one or two pixels is read with whole-vector loads that never
// reach past the last pixel it names.
void GatherC3U8Stride4(const uint8_t* s, uint8_t* d, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets) {
    const int32_t uniform = UniformColumnStep(colOffsets, dstWidth);
    for (int32_t y = 0; y < dstHeight; ++y) {
        const uint8_t* row = s + rowOffsets[y];
        int32_t x = 0;
        if (uniform == 1) {
            const uint8_t* p = row + colOffsets[0];
            for (; x + 4 <= dstWidth; x += 4) {
                __m128i* out = reinterpret_cast<__m128i*>(d + 4 * x);
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * x));
                _mm_storeu_si128(out, MergeAlpha(v, _mm_loadu_si128(out)));
            }
        } else if (uniform == 2) {
            // Eight source pixels for four destination pixels; the group is
            // taken whole only while its eighth pixel is one the table names
            // or precedes (x + 5 <= width).
            const float* p = reinterpret_cast<const float*>(row + colOffsets[0]);
            for (; x + 5 <= dstWidth; x += 4) {
                const __m128 a = _mm_loadu_ps(p + 2 * x);
                const __m128 b = _mm_loadu_ps(p + 2 * x + 4);
                const __m128i v = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
                __m128i* out = reinterpret_cast<__m128i*>(d + 4 * x);
                _mm_storeu_si128(out, MergeAlpha(v, _mm_loadu_si128(out)));
            }
        }
        for (; x + 4 <= dstWidth; x += 4) {
            const __m128i a = _mm_unpacklo_epi32(Load32(row + colOffsets[x]), Load32(row + colOffsets[x + 1]));
            const __m128i b = _mm_unpacklo_epi32(Load32(row + colOffsets[x + 2]), Load32(row + colOffsets[x + 3]));
            __m128i* out = reinterpret_cast<__m128i*>(d + 4 * x);
            _mm_storeu_si128(out, MergeAlpha(_mm_unpacklo_epi64(a, b), _mm_loadu_si128(out)));
        }
        GatherRow<uint8_t, 0, true>(d, row, x, dstWidth, colOffsets, 4);
        d += dstStep;
    }
}

}  // namespace

#define QN_NEAREST_DEFINE(name, E, group, two)                                                              \
    void name(const void* src, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,             \
              const int32_t* rowOffsets, const int32_t* colOffsets, int32_t pixelStride) {                  \
        Gather<E, group, two>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, pixelStride); \
    }

void ResizeNearestC3U8_V34(const void* src, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                           const int32_t* rowOffsets, const int32_t* colOffsets, int32_t pixelStride) {
    if (pixelStride == 4) {
        GatherC3U8Stride4(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), dstStep, dstWidth, dstHeight,
                          rowOffsets, colOffsets);
    } else {
        Gather<uint8_t, 0, true>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, pixelStride);
    }
}
QN_NEAREST_DEFINE(ResizeNearestC3U16_V34, uint16_t, 0, true)
QN_NEAREST_DEFINE(ResizeNearestC3F32_V34, uint32_t, 0, true)
QN_NEAREST_DEFINE(ResizeNearestC1U8_V34, uint8_t, 1, true)
QN_NEAREST_DEFINE(ResizeNearestC1U16_V34, uint16_t, 1, true)
QN_NEAREST_DEFINE(ResizeNearestC1F32_V34, uint32_t, 1, true)
QN_NEAREST_DEFINE(ResizeNearestC4U8_V234, uint8_t, 2, false)
QN_NEAREST_DEFINE(ResizeNearestC4U16_V234, uint16_t, 2, false)
QN_NEAREST_DEFINE(ResizeNearestC4F32_V234, uint32_t, 2, false)

#undef QN_NEAREST_DEFINE

#define QN_NEAREST_SLOTS_V01                                                                                   \
    NearestKernelSlots {                                                                                       \
        {                                                                                                      \
            ResizeNearestC3U8_V01, ResizeNearestC3U16_V01, ResizeNearestC3F32_V01, ResizeNearestC1U8_V01,      \
                ResizeNearestC1U16_V01, ResizeNearestC1F32_V01, ResizeNearestC4U8_V01, ResizeNearestC4U16_V01, \
                ResizeNearestC4F32_V01                                                                         \
        }                                                                                                      \
    }
#define QN_NEAREST_SLOTS_V34                                                                                     \
    NearestKernelSlots {                                                                                         \
        {                                                                                                        \
            ResizeNearestC3U8_V34, ResizeNearestC3U16_V34, ResizeNearestC3F32_V34, ResizeNearestC1U8_V34,        \
                ResizeNearestC1U16_V34, ResizeNearestC1F32_V34, ResizeNearestC4U8_V234, ResizeNearestC4U16_V234, \
                ResizeNearestC4F32_V234                                                                          \
        }                                                                                                        \
    }

constinit const NearestKernelSlots kNearestKernelSlots[kVariantCount] = {
    QN_NEAREST_SLOTS_V01,
    QN_NEAREST_SLOTS_V01,
    {{ResizeNearestC3U8_V2, ResizeNearestC3U16_V2, ResizeNearestC3F32_V2, ResizeNearestC1U8_V2, ResizeNearestC1U16_V2,
      ResizeNearestC1F32_V2, ResizeNearestC4U8_V234, ResizeNearestC4U16_V234, ResizeNearestC4F32_V234}},
    QN_NEAREST_SLOTS_V34,
    QN_NEAREST_SLOTS_V34,
};

#undef QN_NEAREST_SLOTS_V01
#undef QN_NEAREST_SLOTS_V34

}  // namespace qn::imaging
