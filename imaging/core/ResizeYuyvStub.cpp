// Placeholder variants of ResizeYuyvImage until the resize is built: they
// refuse every call with a status and touch nothing.
#include "imaging/core/ImagePrimitives.h"

namespace qn::imaging {
namespace {

int32_t NotBuilt(const uint8_t* src, const uint8_t* dst) {
    if (src == nullptr || dst == nullptr) return kStatusNullPointer;
    return kStatusBadKind;  // no interpolation kind is available yet
}

}  // namespace

#define QN_RESIZE_STUB(name)                                                                   \
    int32_t name(const uint8_t* src, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,     \
                 int32_t, uint8_t* dst, int32_t, int32_t, int32_t, double, double, int32_t) {  \
        return NotBuilt(src, dst);                                                             \
    }

QN_RESIZE_STUB(ResizeYuyvImage_V0)
QN_RESIZE_STUB(ResizeYuyvImage_V1)
QN_RESIZE_STUB(ResizeYuyvImage_V2)
QN_RESIZE_STUB(ResizeYuyvImage_V3)
QN_RESIZE_STUB(ResizeYuyvImage_V4)

}  // namespace qn::imaging
