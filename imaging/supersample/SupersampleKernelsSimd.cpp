// Supersampling kernels of variants 2 to 4: the shared procedure with SSE2
// forms of the hot row steps for 8-bit pixels of four elements (C4, and C3
// with stride 4), which give the results of the plain steps; variant 3 takes
// its accumulator row from the prefetching allocators, variant 4 reduces long
// one-channel runs in adjacent pairs.
#include <emmintrin.h>

#include "imaging/rowloops/SupersampleSumRows.h"
#include "imaging/supersample/SupersampleProcedure.h"
#include "imaging/supersample/SupersampleVectorForms.h"

namespace qn::imaging {

namespace {

using supersample_detail::Layout;

#define QN_STORING_SUMROWS(v)                                                                              \
    template <typename E, Layout L, typename A>                                                          \
    static void SumRows(const E* src, int32_t step, int32_t width, int32_t rows, A* acc, int32_t stride) { \
        if constexpr (L == Layout::C3) {                                                                 \
            if constexpr (std::is_same_v<E, uint8_t>) SupersampleSumRowsC3U8_V##v(src, step, width, rows, acc, stride); \
            else if constexpr (std::is_same_v<E, uint16_t>) SupersampleSumRowsC3U16_V##v(src, step, width, rows, acc, stride); \
            else SupersampleSumRowsC3F32_V##v(src, step, width, rows, acc, stride);                       \
        } else if constexpr (L == Layout::C4) {                                                          \
            if constexpr (std::is_same_v<E, uint8_t>) SupersampleSumRowsC4U8_V##v(src, step, width, rows, acc); \
            else if constexpr (std::is_same_v<E, uint16_t>) SupersampleSumRowsC4U16_V##v(src, step, width, rows, acc); \
            else SupersampleSumRowsC4F32_V##v(src, step, width, rows, acc);                               \
        } else {                                                                                         \
            if constexpr (std::is_same_v<E, uint8_t>) SupersampleSumRowsC1U8_V##v(src, step, width, rows, acc); \
            else if constexpr (std::is_same_v<E, uint16_t>) SupersampleSumRowsC1U16_V##v(src, step, width, rows, acc); \
            else SupersampleSumRowsC1F32_V##v(src, step, width, rows, acc);                               \
        }                                                                                                \
    }

struct HooksV2 : supersample_detail::VectorForms {
    static constexpr int kVariant = 2;
    static int32_t Zero(void* p, int32_t n) { return ZeroBytes_V2(p, n); }
    static void* Alloc8(int32_t n) { return AllocAligned8(n); }
    static void* Alloc32(int32_t n) { return AllocAligned32(n); }
    QN_STORING_SUMROWS(2)
};

struct HooksV3 : supersample_detail::VectorForms {
    static constexpr int kVariant = 3;
    static int32_t Zero(void* p, int32_t n) { return ZeroBytes_V3(p, n); }
    static void* Alloc8(int32_t n) { return AllocAligned8Prefetch(n); }
    static void* Alloc32(int32_t n) { return AllocAligned32Prefetch(n); }
    QN_STORING_SUMROWS(3)
};

struct HooksV4 : supersample_detail::VectorForms {
    static constexpr int kVariant = 4;
    static int32_t Zero(void* p, int32_t n) { return ZeroBytes_V4(p, n); }
    static void* Alloc8(int32_t n) { return AllocAligned8(n); }
    static void* Alloc32(int32_t n) { return AllocAligned32(n); }
    QN_STORING_SUMROWS(4)
};

#undef QN_STORING_SUMROWS

}  // namespace

QN_SUPERSAMPLE_DEFINE_KERNELS(2, HooksV2)
QN_SUPERSAMPLE_DEFINE_KERNELS(3, HooksV3)
QN_SUPERSAMPLE_DEFINE_KERNELS(4, HooksV4)

}  // namespace qn::imaging
