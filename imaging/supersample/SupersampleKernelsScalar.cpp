// Supersampling kernels of variants 0 and 1: the shared procedure with the
// plain row steps. Variant 0 forms weighted rows and horizontal sums in
// double precision; variant 1 in single precision (weighted products
// rounded from double), with the eight-lane sums of long one-channel runs.
#include "imaging/rowloops/SupersampleSumRows.h"
#include "imaging/supersample/SupersampleProcedure.h"

namespace qn::imaging {

namespace {

using supersample_detail::Layout;

// Supplies the shared procedure with its variant-specific steps as static members, so V is fixed
// at compile time and no call needs an object.
template <int V>
struct PlainHooks : supersample_detail::NoVectorForms {
    static constexpr int kVariant = V;
    static int32_t Zero(void* p, int32_t n) { return V == 0 ? ZeroBytes_V0(p, n) : ZeroBytes_V1(p, n); }
    static void* Alloc8(int32_t n) { return AllocAligned8(n); }
    static void* Alloc32(int32_t n) { return AllocAligned32(n); }

    template <typename E, Layout L, typename A>
    static void SumRows(const E* src, int32_t step, int32_t width, int32_t rows, A* acc, int32_t stride) {
        // The branches must be if constexpr: a plain if would also compile the calls for the other
        // element types, whose pointer arguments do not match E.
        if constexpr (L == Layout::C3) {
            // Both variants share the integer C3 routines (suffix V01); only the float rows differ
            // between them. This is also the one layout whose routines take stride, since its
            // pixels may be 3 or 4 elements apart.
            if constexpr (std::is_same_v<E, uint8_t>)
                SupersampleSumRowsC3U8_V01(src, step, width, rows, acc, stride);
            else if constexpr (std::is_same_v<E, uint16_t>)
                SupersampleSumRowsC3U16_V01(src, step, width, rows, acc, stride);
            else if constexpr (V == 0)
                SupersampleSumRowsC3F32_V0(src, step, width, rows, acc, stride);
            else
                SupersampleSumRowsC3F32_V1(src, step, width, rows, acc, stride);
        } else if constexpr (L == Layout::C4) {
            // The two functions must have the same signature, so that an ordinary conditional on V
            // can pick between them; the final else takes F32.
            if constexpr (std::is_same_v<E, uint8_t>)
                (V == 0 ? SupersampleSumRowsC4U8_V0 : SupersampleSumRowsC4U8_V1)(src, step, width, rows, acc);
            else if constexpr (std::is_same_v<E, uint16_t>)
                (V == 0 ? SupersampleSumRowsC4U16_V0 : SupersampleSumRowsC4U16_V1)(src, step, width, rows, acc);
            else
                (V == 0 ? SupersampleSumRowsC4F32_V0 : SupersampleSumRowsC4F32_V1)(src, step, width, rows, acc);
        } else {
            if constexpr (std::is_same_v<E, uint8_t>)
                (V == 0 ? SupersampleSumRowsC1U8_V0 : SupersampleSumRowsC1U8_V1)(src, step, width, rows, acc);
            else if constexpr (std::is_same_v<E, uint16_t>)
                (V == 0 ? SupersampleSumRowsC1U16_V0 : SupersampleSumRowsC1U16_V1)(src, step, width, rows, acc);
            else
                (V == 0 ? SupersampleSumRowsC1F32_V0 : SupersampleSumRowsC1F32_V1)(src, step, width, rows, acc);
        }
    }
};

using HooksV0 = PlainHooks<0>;
using HooksV1 = PlainHooks<1>;

}  // namespace

// Expanded outside the unnamed namespace because the kernel table in another file refers to these
// functions by name.
QN_SUPERSAMPLE_DEFINE_KERNELS(0, HooksV0)
QN_SUPERSAMPLE_DEFINE_KERNELS(1, HooksV1)

}  // namespace qn::imaging
