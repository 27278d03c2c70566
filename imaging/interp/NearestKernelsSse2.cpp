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

// U8 pixels of 4 elements: four source pixels gathered as 32-bit words and
// stored as whole destination pixels with their fourth bytes merged back; two
// pixels, then the odd last one, as the scalar form.
void GatherC3U8Stride4(const uint8_t* s, uint8_t* d, int32_t dstStep, int32_t dstWidth,
                       int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets) {
    const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (int32_t y = 0; y < dstHeight; ++y) {
        const uint8_t* row = s + rowOffsets[y];
        int32_t x = 0;
        for (; x + 4 <= dstWidth; x += 4) {
            const __m128i a = _mm_unpacklo_epi32(Load32(row + colOffsets[x]), Load32(row + colOffsets[x + 1]));
            const __m128i b = _mm_unpacklo_epi32(Load32(row + colOffsets[x + 2]), Load32(row + colOffsets[x + 3]));
            __m128i* out = reinterpret_cast<__m128i*>(d + 4 * x);
            const __m128i old = _mm_loadu_si128(out);
            _mm_storeu_si128(out, _mm_or_si128(_mm_andnot_si128(keep, _mm_unpacklo_epi64(a, b)),
                                               _mm_and_si128(keep, old)));
        }
        GatherRow<uint8_t, 0, true>(d, row, x, dstWidth, colOffsets, 4);
        d += dstStep;
    }
}

}  // namespace

#define QN_NEAREST_DEFINE(name, E, group, two)                                                  \
    void name(const void* src, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight, \
              const int32_t* rowOffsets, const int32_t* colOffsets, int32_t pixelStride) {     \
        Gather<E, group, two>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,   \
                              pixelStride);                                                      \
    }

void ResizeNearestC3U8_V34(const void* src, void* dst, int32_t dstStep, int32_t dstWidth,
                           int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           int32_t pixelStride) {
    if (pixelStride == 4) {
        GatherC3U8Stride4(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), dstStep,
                          dstWidth, dstHeight, rowOffsets, colOffsets);
    } else {
        Gather<uint8_t, 0, true>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,
                                 pixelStride);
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

#define QN_NEAREST_SLOTS_V01                                                                   \
    NearestKernelSlots {                                                                       \
        {ResizeNearestC3U8_V01, ResizeNearestC3U16_V01, ResizeNearestC3F32_V01,                \
         ResizeNearestC1U8_V01, ResizeNearestC1U16_V01, ResizeNearestC1F32_V01,                \
         ResizeNearestC4U8_V01, ResizeNearestC4U16_V01, ResizeNearestC4F32_V01}                \
    }
#define QN_NEAREST_SLOTS_V34                                                                   \
    NearestKernelSlots {                                                                       \
        {ResizeNearestC3U8_V34, ResizeNearestC3U16_V34, ResizeNearestC3F32_V34,                \
         ResizeNearestC1U8_V34, ResizeNearestC1U16_V34, ResizeNearestC1F32_V34,                \
         ResizeNearestC4U8_V234, ResizeNearestC4U16_V234, ResizeNearestC4F32_V234}             \
    }

constinit const NearestKernelSlots kNearestKernelSlots[kVariantCount] = {
    QN_NEAREST_SLOTS_V01,
    QN_NEAREST_SLOTS_V01,
    {{ResizeNearestC3U8_V2, ResizeNearestC3U16_V2, ResizeNearestC3F32_V2, ResizeNearestC1U8_V2,
      ResizeNearestC1U16_V2, ResizeNearestC1F32_V2, ResizeNearestC4U8_V234,
      ResizeNearestC4U16_V234, ResizeNearestC4F32_V234}},
    QN_NEAREST_SLOTS_V34,
    QN_NEAREST_SLOTS_V34,
};

#undef QN_NEAREST_SLOTS_V01
#undef QN_NEAREST_SLOTS_V34

}  // namespace qn::imaging
