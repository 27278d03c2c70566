// Zero fill and copy entries (placeholder bodies).
#include <cstring>
#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/WorkMemory.h"

namespace qn::imaging {
#define QN_ZERO(v) int32_t ZeroBytes_V##v(void* p, int32_t n) { if (!p) return kStatusNullPointer; if (n < 1) return kStatusBadSize; std::memset(p, 0, static_cast<size_t>(n)); return kStatusOk; }
#define QN_COPY(v) int32_t CopyU32_V##v(const void* s, void* d, int32_t n) { if (!s || !d) return kStatusNullPointer; if (n < 1 || n > INT32_MAX / 4) return kStatusBadSize; std::memcpy(d, s, static_cast<size_t>(n) * 4); return kStatusOk; }
QN_ZERO(0) QN_ZERO(1) QN_ZERO(2) QN_ZERO(3) QN_ZERO(4)
QN_COPY(0) QN_COPY(1) QN_COPY(2) QN_COPY(3) QN_COPY(4)
int64_t QueryLargestCacheSize() { return 0; }
}  // namespace qn::imaging
