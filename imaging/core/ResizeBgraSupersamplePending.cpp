// Placeholder of the supersampling driver until the supersampling kernels
// exist: it refuses every call with kStatusBadKind (kStatusNullPointer for a
// null pointer) and touches nothing. Delete this file when the driver is built.
#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ResizeBgraDrivers.h"

namespace qn::imaging {

#define QN_SUPERSAMPLE_PENDING(name)                                                            \
    int32_t name(const void* src, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, \
                 void* dst, int32_t, int32_t, int32_t, double, double, int32_t, int32_t,         \
                 int32_t, int32_t) {                                                             \
        if (src == nullptr || dst == nullptr) return kStatusNullPointer;                         \
        return kStatusBadKind;                                                                   \
    }

QN_SUPERSAMPLE_PENDING(ResizeImageSupersample_V0)
QN_SUPERSAMPLE_PENDING(ResizeImageSupersample_V1)
QN_SUPERSAMPLE_PENDING(ResizeImageSupersample_V2)
QN_SUPERSAMPLE_PENDING(ResizeImageSupersample_V3)
QN_SUPERSAMPLE_PENDING(ResizeImageSupersample_V4)

#undef QN_SUPERSAMPLE_PENDING

}  // namespace qn::imaging
