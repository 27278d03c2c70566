/*
 * Fills the constant table that finds a resize kernel by variant, layout and element type, pasting
 * the variant number into nine function names.
 */
#include "imaging/supersample/SupersampleKernels.h"

namespace qn::imaging {

#define QN_SUPERSAMPLE_SET(v)                                                       \
    SupersampleKernelSet {                                                          \
        {SupersampleC1U8_V##v, SupersampleC1U16_V##v, SupersampleC1F32_V##v},       \
            {SupersampleC3U8_V##v, SupersampleC3U16_V##v, SupersampleC3F32_V##v}, { \
            SupersampleC4U8_V##v, SupersampleC4U16_V##v, SupersampleC4F32_V##v      \
        }                                                                           \
    }

// The array position is the variant number, so the entries must stay in the order 0 to 4.
const SupersampleKernelSet kSupersampleKernels[kVariantCount] = {
    QN_SUPERSAMPLE_SET(0), QN_SUPERSAMPLE_SET(1), QN_SUPERSAMPLE_SET(2), QN_SUPERSAMPLE_SET(3), QN_SUPERSAMPLE_SET(4)};

#undef QN_SUPERSAMPLE_SET

}  // namespace qn::imaging
