// Placeholder for the cubic kernels (slots 15-20): every entry is empty, so the
// resize driver answers cubic requests with kStatusBadKind. Delete this file
// when the cubic kernels define kCubicKernelSlots.
#include "imaging/interp/KernelTable.h"

namespace qn::imaging {

constinit const CubicKernelSlots kCubicKernelSlots[kVariantCount] = {};

}  // namespace qn::imaging
