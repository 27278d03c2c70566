// Zero fill and copy, variants 2 to 4 (SSE2; SSE3 unaligned loads in the copy
// of variant 3; SSSE3 byte-align in the copy of variant 4), and the cache-size
// query that decides when they stream past the caches.
#include <emmintrin.h>
#include <pmmintrin.h>
#include <tmmintrin.h>

#include "imaging/core/FillCopyInternal.h"
#include "imaging/core/ProcessorDetect.h"
#include "imaging/core/TargetLevel.h"
#include "imaging/core/WorkMemory.h"

namespace qn::imaging {

// ---------------------------------------------------------------- cache size

namespace {

// Clears byte ranges and copies arrays of 32-bit elements with SSE2 to SSSE3 instructions, and
// derives a cache size from CPUID leaf 2. The zero fill aligns its destination to 16 bytes and
// asks for the cache size only for long ranges, to choose between ordinary and streaming stores.
// The copy body comes from one include file compiled three times, each time in its own namespace
// and for its own instruction set. The public functions check their arguments first, and the
// copies then turn the element count into bytes.
struct CacheDescriptor {
    uint8_t descriptor;
    uint8_t sizeCode;  // size = (code >> 4) << ((code & 15) + 18) bytes
};

// Larger caches first; a zero descriptor ends the table.
constexpr CacheDescriptor kCacheDescriptorTable[] = {
    {0x4D, 0x16}, {0x4C, 0x34}, {0x4B, 0x15}, {0x47, 0x15}, {0x4A, 0x33}, {0x49, 0x14}, {0x29, 0x14},
    {0x46, 0x14}, {0x25, 0x13}, {0x7D, 0x13}, {0x85, 0x13}, {0x45, 0x13}, {0x23, 0x12}, {0x87, 0x12},
    {0x7C, 0x12}, {0x78, 0x12}, {0x84, 0x12}, {0x44, 0x12}, {0x22, 0x11}, {0x7B, 0x11}, {0x86, 0x11},
    {0x3E, 0x11}, {0x7F, 0x11}, {0x83, 0x11}, {0x43, 0x11}, {0x00, 0x00},
};

}  // namespace

int64_t QueryLargestCacheSize() {
    // A result of 0 means the size is unknown, and the zero fill then keeps to ordinary stores.
    if (!IsGenuineIntel()) return 0;
    const CpuidRegs r = ActiveCpuidSource().Query(2, 0);
    // The low byte of EAX says how many times leaf 2 must be queried; only the single-query form
    // is handled.
    if ((r.eax & 0xFF) != 1) return 0;
    uint8_t bytes[16];
    int count = 0;
    const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
    for (int i = 0; i < 4; ++i) {
        // A set top bit marks a register that holds no valid descriptors.
        if (regs[i] & 0x80000000u) continue;
        // Byte 0 of EAX is the query count and not a descriptor, so at most 3 + 4 + 4 + 4 = 15
        // bytes are collected.
        for (int b = (i == 0 ? 1 : 0); b < 4; ++b) bytes[count++] = static_cast<uint8_t>(regs[i] >> (8 * b));
    }
    // The table is the outer loop, so the match nearest its top wins, whatever order the processor
    // reports its descriptors in.
    for (const CacheDescriptor* e = kCacheDescriptorTable; e->descriptor != 0; ++e) {
        for (int i = 0; i < count; ++i) {
            if (bytes[i] == e->descriptor) {
                // Widened before the shift, which can reach 33 places. A code of 0x12 gives 1 <<
                // 20, or 1 MB.
                return int64_t{e->sizeCode >> 4} << ((e->sizeCode & 15) + 18);
            }
        }
    }
    return 0;
}

namespace {

using namespace fillcopy;

// ---------------------------------------------------------------- zero fill (SSE2)

QN_ALWAYS_INLINE void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
QN_ALWAYS_INLINE void Store16a(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
QN_ALWAYS_INLINE void Store16u(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
QN_ALWAYS_INLINE __m128i Load16u(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QN_ALWAYS_INLINE __m128i Load16a(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
QN_ALWAYS_INLINE __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Fewer than 16 bytes: two overlapping 8- or 4-byte stores, or single bytes.
QN_ALWAYS_INLINE void ZeroSmall(uint8_t* p, int32_t n) {
    const __m128i z = _mm_setzero_si128();
    if (n >= 8) {
        // For n = 13 the stores cover bytes 5 to 12 and 0 to 7; the overlap avoids a loop over the
        // odd bytes. For n = 8 one store is enough.
        Store8(p + n - 8, z);
        if (n > 8) Store8(p, z);
    } else if (n >= 4) {
        Put4(p + n - 4, 0);
        if (n > 4) Put4(p, 0);
    } else {
        for (int32_t i = 0; i < n; ++i) p[i] = 0;
    }
}

QN_TARGET_V2 void* ZeroBytesBody_V2(void* dst, int32_t n) {
    auto* p = static_cast<uint8_t*>(dst);
    const __m128i z = _mm_setzero_si128();
    if (n < 16) {
        ZeroSmall(p, n);
        return dst;
    }
    if ((Addr(p) & 15) != 0) {
        // Each set bit of h adds one store, smallest first, so every store falls on a multiple of
        // its own size. An address at 5 mod 16 gives h = 11: 1 byte, then 2, then 8. As h is at
        // most 15 and n at least 16, the head stays inside the range.
        const int32_t h = static_cast<int32_t>(16 - (Addr(p) & 15));
        if (h & 1) *p = 0;
        p += h & 1;
        if (h & 2) Zero2(p);
        p += h & 2;
        if (h & 4) Put4(p, 0);
        p += h & 4;
        if (h & 8) Store8(p, z);
        p += h & 8;
        n -= h;
        if (n == 0) return dst;
    }
    if (n >= 64) {
        int64_t cache = 0;
        // CPUID is slow, so it is queried only above 512 KB, where its cost is small beside the
        // fill.
        if (n > 524288) cache = QueryLargestCacheSize();
        // A range at least as large as the cache would push everything else out of it, so it is
        // written past the caches.
        if (cache > 0 && n >= cache) {
            while (n >= 16) {
                _mm_stream_si128(reinterpret_cast<__m128i*>(p), z);
                p += 16;
                n -= 16;
            }
            // Orders the streamed stores before any later ones, including those of the tail.
            _mm_sfence();
            ZeroSmall(p, n);
            return dst;
        }
        while (n >= 64) {
            Store16a(p, z);
            Store16a(p + 16, z);
            Store16a(p + 32, z);
            Store16a(p + 48, z);
            p += 64;
            n -= 64;
        }
    }
    // At most three blocks of 16 remain here, and ZeroSmall then takes 0 to 15 bytes.
    while (n >= 16) {
        Store16a(p, z);
        p += 16;
        n -= 16;
    }
    ZeroSmall(p, n);
    return dst;
}

}  // namespace

// One copy body per variant, each compiled for its own instruction level.
#pragma GCC push_options
#pragma GCC target("sse2")
namespace copy_v2 {
using namespace fillcopy;
#define QN_FILLCOPY_LEVEL 2
#include "imaging/core/FillCopySimdCopy.inc"
#undef QN_FILLCOPY_LEVEL
}  // namespace copy_v2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("sse3")
namespace copy_v3 {
using namespace fillcopy;
#define QN_FILLCOPY_LEVEL 3
#include "imaging/core/FillCopySimdCopy.inc"
#undef QN_FILLCOPY_LEVEL
}  // namespace copy_v3
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("ssse3")
namespace copy_v4 {
using namespace fillcopy;
#define QN_FILLCOPY_LEVEL 4
#include "imaging/core/FillCopySimdCopy.inc"
#undef QN_FILLCOPY_LEVEL
}  // namespace copy_v4
#pragma GCC pop_options

namespace {
void* CopyBytes_V2(const void* src, void* dst, int32_t n) { return copy_v2::CopyBytesBody(src, dst, n); }
void* CopyBytes_V3(const void* src, void* dst, int32_t n) { return copy_v3::CopyBytesBody(src, dst, n); }
void* CopyBytes_V4(const void* src, void* dst, int32_t n) { return copy_v4::CopyBytesBody(src, dst, n); }
}  // namespace

// The zero-fill body of variants 2 to 4 is one SSE2 routine.
int32_t ZeroBytes_V2(void* p, int32_t n) {
    const int32_t status = CheckZero(p, n);
    if (status != kStatusOk) return status;
    ZeroBytesBody_V2(p, n);
    return kStatusOk;
}
int32_t ZeroBytes_V3(void* p, int32_t n) { return ZeroBytes_V2(p, n); }
int32_t ZeroBytes_V4(void* p, int32_t n) { return ZeroBytes_V2(p, n); }

int32_t CopyU32_V2(const void* src, void* dst, int32_t n) {
    const int32_t status = CheckCopy(src, dst, n);
    if (status != kStatusOk) return status;
    // CheckCopy has limited n, so the byte count fits in int32_t. The versions for variants 3 and
    // 4 differ only in the body they call.
    CopyBytes_V2(src, dst, n * 4);
    return kStatusOk;
}
int32_t CopyU32_V3(const void* src, void* dst, int32_t n) {
    const int32_t status = CheckCopy(src, dst, n);
    if (status != kStatusOk) return status;
    CopyBytes_V3(src, dst, n * 4);
    return kStatusOk;
}
int32_t CopyU32_V4(const void* src, void* dst, int32_t n) {
    const int32_t status = CheckCopy(src, dst, n);
    if (status != kStatusOk) return status;
    CopyBytes_V4(src, dst, n * 4);
    return kStatusOk;
}

}  // namespace qn::imaging
