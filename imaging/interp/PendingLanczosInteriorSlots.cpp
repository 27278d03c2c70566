// Placeholder for the interior Lanczos-3 kernels (slots 27-32, which the resize
// driver never selects): every entry is empty. Delete this file when those
// kernels define kLanczosInteriorKernelSlots.
#include "imaging/interp/KernelTable.h"

namespace qn::imaging {

constinit const LanczosInteriorKernelSlots kLanczosInteriorKernelSlots[kVariantCount] = {};

}  // namespace qn::imaging
