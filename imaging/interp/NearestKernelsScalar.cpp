// Nearest-neighbour kernels of variants 0, 1 and 2: one destination pixel a step.
#include "imaging/interp/NearestKernels.h"
#include "imaging/interp/NearestKernelsInl.h"

namespace qn::imaging {

using nearest::Gather;

// The parameter list must stay identical to the one QN_NEAREST_KERNEL declares: a differing one
// would define a separate overload and leave the declared kernel without a body at link time.
// Element type, group and step are template arguments, so each kernel gets its own loop with no
// per-pixel branching on them.
#define QN_NEAREST_DEFINE(name, E, group, two)                                                              \
    void name(const void* src, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,             \
              const int32_t* rowOffsets, const int32_t* colOffsets, int32_t pixelStride) {                  \
        Gather<E, group, two>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, pixelStride); \
    }

// E also scales the steps and offsets, which count elements: a dstStep of 100 moves 200 bytes for
// uint16_t. The void pointers hide a wrong E from the compiler.
QN_NEAREST_DEFINE(ResizeNearestC3U8_V01, uint8_t, 0, false)
QN_NEAREST_DEFINE(ResizeNearestC3U16_V01, uint16_t, 0, false)
QN_NEAREST_DEFINE(ResizeNearestC3F32_V01, uint32_t, 0, false)
QN_NEAREST_DEFINE(ResizeNearestC1U8_V01, uint8_t, 1, false)
QN_NEAREST_DEFINE(ResizeNearestC1U16_V01, uint16_t, 1, false)
QN_NEAREST_DEFINE(ResizeNearestC1F32_V01, uint32_t, 1, false)
QN_NEAREST_DEFINE(ResizeNearestC4U8_V01, uint8_t, 2, false)
QN_NEAREST_DEFINE(ResizeNearestC4U16_V01, uint16_t, 2, false)
QN_NEAREST_DEFINE(ResizeNearestC4F32_V01, uint32_t, 2, false)

QN_NEAREST_DEFINE(ResizeNearestC3U8_V2, uint8_t, 0, false)
QN_NEAREST_DEFINE(ResizeNearestC3U16_V2, uint16_t, 0, false)
QN_NEAREST_DEFINE(ResizeNearestC3F32_V2, uint32_t, 0, false)
QN_NEAREST_DEFINE(ResizeNearestC1U8_V2, uint8_t, 1, false)
QN_NEAREST_DEFINE(ResizeNearestC1U16_V2, uint16_t, 1, false)
QN_NEAREST_DEFINE(ResizeNearestC1F32_V2, uint32_t, 1, false)

#undef QN_NEAREST_DEFINE

}  // namespace qn::imaging
