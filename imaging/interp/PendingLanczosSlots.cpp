// Placeholder for the Lanczos-3 kernels (slots 21-26) and the Lanczos-3 weight
// builders: every entry is empty, so the resize driver answers Lanczos-3
// requests with kStatusBadKind. Delete this file when the Lanczos kernels and
// the weight builders define kLanczosKernelSlots and kLanczos3WeightBuilders.
#include "imaging/interp/KernelTable.h"

namespace qn::imaging {

constinit const LanczosKernelSlots kLanczosKernelSlots[kVariantCount] = {};
constinit const Lanczos3WeightBuilder kLanczos3WeightBuilders[kVariantCount] = {};

}  // namespace qn::imaging
