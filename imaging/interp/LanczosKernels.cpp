// Lanczos-3 and interior Lanczos-3 kernels of every variant and element type,
// and their table slots. Each variant's kernels call that variant's row passes
// and row copy.
#include "imaging/interp/LanczosKernels.h"

#include "imaging/core/WorkMemory.h"
#include "imaging/interp/KernelTable.h"
#include "imaging/interp/LanczosKernelWalk.h"
#include "imaging/rowloops/LanczosRowLoops.h"

namespace qn::imaging {
namespace {

// Fills a LanczosRowSet by position: xC4, xC3, xC1, y, yC3of4, copy. The compiler cannot catch
// every mix-up, because xC4 and xC1 have the same pointer type, and so do y and yC3of4. The walk
// hands copy a number of floats (width times channels), not bytes, so this entry has to count in
// 32-bit elements.
#define QN_LANCZOS_ROWSET(Suffix, v)                                                              \
    {                                                                                             \
        LanczosRowXC4##Suffix##_V##v, LanczosRowXC3##Suffix##_V##v, LanczosRowXC1##Suffix##_V##v, \
            LanczosRowY##Suffix##_V##v, LanczosRowYC3of4##Suffix##_V##v, CopyU32_V##v             \
    }
// Fills a LanczosInteriorRowSet. Only the horizontal passes differ from the edge-handling set; the
// two vertical passes are the same functions, so a change to one of them reaches both kinds of
// kernel. There is no copy entry because the interior walk never duplicates an edge row.
#define QN_LANCZOS_INTERIOR_ROWSET(Suffix, v)                                                                 \
    {                                                                                                         \
        LanczosInteriorRowXC4##Suffix##_V##v, LanczosInteriorRowXC3##Suffix##_V##v,                           \
            LanczosInteriorRowXC1##Suffix##_V##v, LanczosRowY##Suffix##_V##v, LanczosRowYC3of4##Suffix##_V##v \
    }
// Pastes the table's name from the suffix and the macro's own name, so U8 with QN_LANCZOS_ROWSET
// gives kU8QN_LANCZOS_ROWSET. The kernels below index the table with their variant number, so the
// initializers must stay in the order 0 to 4. A larger kVariantCount would still compile and leave
// null passes at the end.
#define QN_LANCZOS_ROWSETS(Set, Macro, Suffix, T)                                                             \
    constexpr Set<T> k##Suffix##Macro[kVariantCount] = {Macro(Suffix, 0), Macro(Suffix, 1), Macro(Suffix, 2), \
                                                        Macro(Suffix, 3), Macro(Suffix, 4)};

// Six tables, one for each pairing of row set and element type. The kernels further down use only
// the pasted table names, which are identifiers of their own, so the building macros can be
// undefined right after this.
QN_LANCZOS_ROWSETS(LanczosRowSet, QN_LANCZOS_ROWSET, U8, uint8_t)
QN_LANCZOS_ROWSETS(LanczosRowSet, QN_LANCZOS_ROWSET, U16, uint16_t)
QN_LANCZOS_ROWSETS(LanczosRowSet, QN_LANCZOS_ROWSET, F32, float)
QN_LANCZOS_ROWSETS(LanczosInteriorRowSet, QN_LANCZOS_INTERIOR_ROWSET, U8, uint8_t)
QN_LANCZOS_ROWSETS(LanczosInteriorRowSet, QN_LANCZOS_INTERIOR_ROWSET, U16, uint16_t)
QN_LANCZOS_ROWSETS(LanczosInteriorRowSet, QN_LANCZOS_INTERIOR_ROWSET, F32, float)

#undef QN_LANCZOS_ROWSETS
#undef QN_LANCZOS_INTERIOR_ROWSET
#undef QN_LANCZOS_ROWSET

}  // namespace

// The signature comes from QN_LANCZOS_KERNEL, and the body relies on the parameter names spelled
// there, so a rename in the header has to be repeated here. Source and destination arrive as void
// pointers; LanczosWalk deduces the element type from the row set, which makes the choice of table
// decide how the pixels are read.
#define QN_LANCZOS_KERNEL_BODY(name, rows, single)                                                                    \
    QN_LANCZOS_KERNEL(name) {                                                                                         \
        LanczosWalk(rows, single, src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,            \
                    rowWeights6, colWeights6, rowBuffer0, rowBuffer1, rowBuffer2, rowBuffer3, rowBuffer4, rowBuffer5, \
                    roiX, roiY, availWidth, availHeight, verticalEnlarge, pixelStride, channelMode);                  \
    }
// Has no image bounds to pass on, and the interior walk does not clamp. The caller must therefore
// ensure that rows from two steps before to three steps after each base row can be read.
#define QN_LANCZOS_INTERIOR_CN_BODY(name, rows)                                                                   \
    QN_LANCZOS_INTERIOR_CN_KERNEL(name) {                                                                         \
        LanczosInteriorWalk(rows, false, src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, \
                            rowWeights6, colWeights6, rowBuffer0, rowBuffer1, rowBuffer2, rowBuffer3, rowBuffer4, \
                            rowBuffer5, pixelStride, channelMode);                                                \
    }
// The two zeros stand in for pixelStride and channelMode. With single set, both the horizontal
// choice and Combine take the one-channel branch before looking at either value.
#define QN_LANCZOS_INTERIOR_C1_BODY(name, rows)                                                                   \
    QN_LANCZOS_INTERIOR_C1_KERNEL(name) {                                                                         \
        LanczosInteriorWalk(rows, true, src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,  \
                            rowWeights6, colWeights6, rowBuffer0, rowBuffer1, rowBuffer2, rowBuffer3, rowBuffer4, \
                            rowBuffer5, 0, 0);                                                                    \
    }

// Defines the twelve kernels of one variant. The argument is both pasted into the names and used
// as the table index, so it must be a bare digit; that also ties each kernel to the passes of its
// own variant.
#define QN_LANCZOS_KERNELS_OF(v)                                                                    \
    QN_LANCZOS_KERNEL_BODY(ResizeLanczosCnU8_V##v, kU8QN_LANCZOS_ROWSET[v], false)                  \
    QN_LANCZOS_KERNEL_BODY(ResizeLanczosCnU16_V##v, kU16QN_LANCZOS_ROWSET[v], false)                \
    QN_LANCZOS_KERNEL_BODY(ResizeLanczosCnF32_V##v, kF32QN_LANCZOS_ROWSET[v], false)                \
    QN_LANCZOS_KERNEL_BODY(ResizeLanczosC1U8_V##v, kU8QN_LANCZOS_ROWSET[v], true)                   \
    QN_LANCZOS_KERNEL_BODY(ResizeLanczosC1U16_V##v, kU16QN_LANCZOS_ROWSET[v], true)                 \
    QN_LANCZOS_KERNEL_BODY(ResizeLanczosC1F32_V##v, kF32QN_LANCZOS_ROWSET[v], true)                 \
    QN_LANCZOS_INTERIOR_CN_BODY(ResizeLanczosInteriorCnU8_V##v, kU8QN_LANCZOS_INTERIOR_ROWSET[v])   \
    QN_LANCZOS_INTERIOR_CN_BODY(ResizeLanczosInteriorCnU16_V##v, kU16QN_LANCZOS_INTERIOR_ROWSET[v]) \
    QN_LANCZOS_INTERIOR_CN_BODY(ResizeLanczosInteriorCnF32_V##v, kF32QN_LANCZOS_INTERIOR_ROWSET[v]) \
    QN_LANCZOS_INTERIOR_C1_BODY(ResizeLanczosInteriorC1U8_V##v, kU8QN_LANCZOS_INTERIOR_ROWSET[v])   \
    QN_LANCZOS_INTERIOR_C1_BODY(ResizeLanczosInteriorC1U16_V##v, kU16QN_LANCZOS_INTERIOR_ROWSET[v]) \
    QN_LANCZOS_INTERIOR_C1_BODY(ResizeLanczosInteriorC1F32_V##v, kF32QN_LANCZOS_INTERIOR_ROWSET[v])

// These expand outside the unnamed namespace, so the sixty kernels are the functions the header
// declares, while the row-set tables they index stay private to this source.
QN_LANCZOS_KERNELS_OF(0)
QN_LANCZOS_KERNELS_OF(1)
QN_LANCZOS_KERNELS_OF(2)
QN_LANCZOS_KERNELS_OF(3)
QN_LANCZOS_KERNELS_OF(4)

#define QN_LANCZOS_SLOTS(v)                                                                                   \
    LanczosKernelSlots {                                                                                      \
        {                                                                                                     \
            ResizeLanczosCnU8_V##v, ResizeLanczosCnU16_V##v, ResizeLanczosCnF32_V##v, ResizeLanczosC1U8_V##v, \
                ResizeLanczosC1U16_V##v, ResizeLanczosC1F32_V##v                                              \
        }                                                                                                     \
    }
#define QN_LANCZOS_INTERIOR_SLOTS(v)                                                                          \
    LanczosInteriorKernelSlots {                                                                              \
        {ResizeLanczosInteriorCnU8_V##v, ResizeLanczosInteriorCnU16_V##v, ResizeLanczosInteriorCnF32_V##v}, { \
            ResizeLanczosInteriorC1U8_V##v, ResizeLanczosInteriorC1U16_V##v, ResizeLanczosInteriorC1F32_V##v  \
        }                                                                                                     \
    }

constinit const LanczosKernelSlots kLanczosKernelSlots[kVariantCount] = {
    QN_LANCZOS_SLOTS(0), QN_LANCZOS_SLOTS(1), QN_LANCZOS_SLOTS(2), QN_LANCZOS_SLOTS(3), QN_LANCZOS_SLOTS(4)};
// Each entry has two groups of three, Cn then C1, because the two kinds take different arguments.
// Within a group the order U8, U16, F32 is up to the editor: the signatures are identical, so a
// swap would compile and run the wrong element type. constinit guarantees that the table is filled
// before any dynamic initializer can use it.
constinit const LanczosInteriorKernelSlots kLanczosInteriorKernelSlots[kVariantCount] = {
    QN_LANCZOS_INTERIOR_SLOTS(0), QN_LANCZOS_INTERIOR_SLOTS(1), QN_LANCZOS_INTERIOR_SLOTS(2),
    QN_LANCZOS_INTERIOR_SLOTS(3), QN_LANCZOS_INTERIOR_SLOTS(4)};

#undef QN_LANCZOS_INTERIOR_SLOTS
#undef QN_LANCZOS_SLOTS

}  // namespace qn::imaging
