// Shared pieces of the zero fill and copy bodies (not for use outside imaging/core).
#pragma once

#include <cstdint>

#include "imaging/core/ImagePrimitives.h"

namespace qn::imaging::fillcopy {

// Unaligned 2- and 4-byte moves (single instructions once inlined).
inline uint32_t Get4(const uint8_t* p) {
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
}
inline void Put4(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }
inline void Copy4(uint8_t* d, const uint8_t* s) { Put4(d, Get4(s)); }
inline void Copy2(uint8_t* d, const uint8_t* s) {
    uint16_t v;
    __builtin_memcpy(&v, s, 2);
    __builtin_memcpy(d, &v, 2);
}
inline void Zero2(uint8_t* p) {
    const uint16_t v = 0;
    __builtin_memcpy(p, &v, 2);
}

inline int32_t CheckZero(const void* p, int32_t n) {
    if (p == nullptr) return kStatusNullPointer;
    if (n < 1) return kStatusBadSize;
    return kStatusOk;
}

// The byte count 4n must fit a signed 32-bit count.
inline int32_t CheckCopy(const void* src, const void* dst, int32_t n) {
    if (src == nullptr || dst == nullptr) return kStatusNullPointer;
    if (n < 1 || n > INT32_MAX / 4) return kStatusBadSize;
    return kStatusOk;
}

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Reads a byte so that it cannot be dropped (brings a line or a page in).
inline void Touch(const uint8_t* p) { (void)*static_cast<const volatile uint8_t*>(p); }

}  // namespace qn::imaging::fillcopy
