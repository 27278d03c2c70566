/*
 * Gives the supersampling tests one call for every kernel table, and random values that repeat
 * from run to run.
 */
#include "tests/imaging/supersample/SupersampleTestSupport.h"

namespace qn::imaging::testing {

int32_t CallKernel(int32_t variant, int32_t type, Layout layout, const void* src, void* dst, int32_t srcStep,
                   int32_t dstStep, int32_t srcColumns, int32_t srcRows, int32_t dstWidth, int32_t dstHeight,
                   double xRatio, double yRatio, double areaScale, int32_t stride, int32_t fractionCase) {
    const SupersampleKernelSet& set = kSupersampleKernels[variant];
    // C3 kernels take the stride before the fraction case; the C1 and C4 ones have no such
    // parameter, so stride is ignored for them.
    if (layout == Layout::C3)
        return set.c3[type](src, dst, srcStep, dstStep, srcColumns, srcRows, dstWidth, dstHeight, xRatio, yRatio,
                            areaScale, stride, fractionCase);
    const SupersampleKernelFn k = layout == Layout::C1 ? set.c1[type] : set.c4[type];
    return k(src, dst, srcStep, dstStep, srcColumns, srcRows, dstWidth, dstHeight, xRatio, yRatio, areaScale,
             fractionCase);
}

uint32_t NextRandom(uint32_t& state) {
    // A xorshift step: a state of 0 stays 0, so seeds must be nonzero.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace qn::imaging::testing
