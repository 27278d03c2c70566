// Zero fill and copy, variant 0: basic integer instructions only.
#include "imaging/core/FillCopyInternal.h"
#include "imaging/core/TargetLevel.h"
#include "imaging/core/WorkMemory.h"

namespace qn::imaging {
namespace {

QN_TARGET_V0_INTEGER inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
using fillcopy::CheckCopy;
using fillcopy::CheckZero;

// 4-byte moves of the integer-only bodies.
QN_TARGET_V0_INTEGER inline uint32_t Get4(const uint8_t* p) {
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
}
QN_TARGET_V0_INTEGER inline void Put4(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }

// Single bytes up to a multiple of 4, then 32-byte blocks of eight 32-bit
// zeros, then single bytes.
QN_TARGET_V0_INTEGER void* ZeroBytesBody_V0(void* p, int32_t n) {
    auto* d = static_cast<uint8_t*>(p);
    while (n > 0 && (Addr(d) & 3) != 0) {
        *d++ = 0;
        --n;
    }
    while (n >= 32) {
        Put4(d, 0);
        Put4(d + 4, 0);
        Put4(d + 8, 0);
        Put4(d + 12, 0);
        Put4(d + 16, 0);
        Put4(d + 20, 0);
        Put4(d + 24, 0);
        Put4(d + 28, 0);
        d += 32;
        n -= 32;
    }
    while (n-- > 0) *d++ = 0;
    return p;
}

// Forward: single bytes until the destination is a multiple of 4, then
// 32-byte blocks of eight 32-bit moves, then single bytes.
QN_TARGET_V0_INTEGER void* CopyBytes_V0(const void* src, void* dst, int32_t n) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    while (n > 0 && (Addr(d) & 3) != 0) {
        *d++ = *s++;
        --n;
    }
    while (n >= 32) {
        const uint32_t a0 = Get4(s), a1 = Get4(s + 4), a2 = Get4(s + 8), a3 = Get4(s + 12);
        const uint32_t a4 = Get4(s + 16), a5 = Get4(s + 20), a6 = Get4(s + 24), a7 = Get4(s + 28);
        Put4(d, a0);
        Put4(d + 4, a1);
        Put4(d + 8, a2);
        Put4(d + 12, a3);
        Put4(d + 16, a4);
        Put4(d + 20, a5);
        Put4(d + 24, a6);
        Put4(d + 28, a7);
        s += 32;
        d += 32;
        n -= 32;
    }
    while (n-- > 0) *d++ = *s++;
    return dst;
}

}  // namespace

int32_t ZeroBytes_V0(void* p, int32_t n) {
    const int32_t status = CheckZero(p, n);
    if (status != kStatusOk) return status;
    ZeroBytesBody_V0(p, n);
    return kStatusOk;
}

int32_t CopyU32_V0(const void* src, void* dst, int32_t n) {
    const int32_t status = CheckCopy(src, dst, n);
    if (status != kStatusOk) return status;
    CopyBytes_V0(src, dst, n * 4);
    return kStatusOk;
}

}  // namespace qn::imaging
