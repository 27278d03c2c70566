// Cubic kernels of every variant and element type, and their table slots.
// Each variant's kernels call that variant's cubic row passes.
#include "imaging/interp/CubicKernels.h"

#include "imaging/interp/CubicKernelWalk.h"
#include "imaging/interp/KernelTable.h"
#include "imaging/rowloops/CubicRowLoops.h"

namespace qn::imaging {
namespace {

// Builds thirty cubic kernels, six per processor variant, from one ring walk. A kernel passes its
// arguments to CubicWalk together with its variant's row set, and the walk calls the row passes
// through that set's function pointers. The slot arrays at the end publish the kernels to the
// kernel tables, ordered by group and then element type, so entry 4 of a variant is the
// one-channel U16 kernel, table slot 19.
#define QN_CUBIC_ROWSET(Suffix, v)                                                                                    \
    {                                                                                                                 \
        CubicRowXC4##Suffix##_V##v, CubicRowXC3##Suffix##_V##v, CubicRowXC1##Suffix##_V##v, CubicRowY##Suffix##_V##v, \
            CubicRowYC3of4##Suffix##_V##v                                                                             \
    }

// The initialisers are positional and must follow the member order of CubicRowSet. xC4 and xC1
// share one signature, as do y and yC3of4, so exchanging either pair would still compile but run
// the wrong pass.
constexpr CubicRowSet<uint8_t> kU8Rows[kVariantCount] = {QN_CUBIC_ROWSET(U8, 0), QN_CUBIC_ROWSET(U8, 1),
                                                         QN_CUBIC_ROWSET(U8, 2), QN_CUBIC_ROWSET(U8, 3),
                                                         QN_CUBIC_ROWSET(U8, 4)};
constexpr CubicRowSet<uint16_t> kU16Rows[kVariantCount] = {QN_CUBIC_ROWSET(U16, 0), QN_CUBIC_ROWSET(U16, 1),
                                                           QN_CUBIC_ROWSET(U16, 2), QN_CUBIC_ROWSET(U16, 3),
                                                           QN_CUBIC_ROWSET(U16, 4)};
constexpr CubicRowSet<float> kF32Rows[kVariantCount] = {QN_CUBIC_ROWSET(F32, 0), QN_CUBIC_ROWSET(F32, 1),
                                                        QN_CUBIC_ROWSET(F32, 2), QN_CUBIC_ROWSET(F32, 3),
                                                        QN_CUBIC_ROWSET(F32, 4)};

#undef QN_CUBIC_ROWSET

}  // namespace

// The element type comes from the table alone: src and dst arrive as void pointers and CubicWalk
// casts them to the table's type, so a table of another type would compile and misread the pixels.
// With single true the walk reads neither pixelStride nor channelMode, which is why planar calls
// can pass 0 for both.
#define QN_CUBIC_KERNEL_BODY(name, table, single)                                                                     \
    QN_CUBIC_KERNEL(name) {                                                                                           \
        CubicWalk(table, single, src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights, \
                  colWeights, rowBuffer0, rowBuffer1, rowBuffer2, rowBuffer3, pixelStride, channelMode);              \
    }

// The index v must match the suffix, or a kernel would run another variant's instructions.
// ResizeCubicC1U16_V3, for example, walks kU16Rows[3] with single true.
#define QN_CUBIC_KERNELS_OF(v)                                      \
    QN_CUBIC_KERNEL_BODY(ResizeCubicCnU8_V##v, kU8Rows[v], false)   \
    QN_CUBIC_KERNEL_BODY(ResizeCubicCnU16_V##v, kU16Rows[v], false) \
    QN_CUBIC_KERNEL_BODY(ResizeCubicCnF32_V##v, kF32Rows[v], false) \
    QN_CUBIC_KERNEL_BODY(ResizeCubicC1U8_V##v, kU8Rows[v], true)    \
    QN_CUBIC_KERNEL_BODY(ResizeCubicC1U16_V##v, kU16Rows[v], true)  \
    QN_CUBIC_KERNEL_BODY(ResizeCubicC1F32_V##v, kF32Rows[v], true)

QN_CUBIC_KERNELS_OF(0)
QN_CUBIC_KERNELS_OF(1)
QN_CUBIC_KERNELS_OF(2)
QN_CUBIC_KERNELS_OF(3)
QN_CUBIC_KERNELS_OF(4)

#define QN_CUBIC_SLOTS(v)                                                                             \
    CubicKernelSlots {                                                                                \
        {                                                                                             \
            ResizeCubicCnU8_V##v, ResizeCubicCnU16_V##v, ResizeCubicCnF32_V##v, ResizeCubicC1U8_V##v, \
                ResizeCubicC1U16_V##v, ResizeCubicC1F32_V##v                                          \
        }                                                                                             \
    }

constinit const CubicKernelSlots kCubicKernelSlots[kVariantCount] = {
    QN_CUBIC_SLOTS(0), QN_CUBIC_SLOTS(1), QN_CUBIC_SLOTS(2), QN_CUBIC_SLOTS(3), QN_CUBIC_SLOTS(4)};

#undef QN_CUBIC_SLOTS

}  // namespace qn::imaging
