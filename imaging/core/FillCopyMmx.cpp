// Zero fill and copy, variant 1: MMX 8-byte moves, SSE aligned 16-byte moves,
// non-temporal MMX stores and prefetch hints. The moves are written in
// assembly so that they stay MMX and SSE instructions (the compiler would
// otherwise carry 64-bit vectors in SSE2 registers).
#include "imaging/core/FillCopyInternal.h"
#include "imaging/core/WorkMemory.h"

namespace qn::imaging {
namespace {

using namespace fillcopy;

// Clears byte ranges and copies arrays of 32-bit elements, with the method chosen by size.
// ZeroBytes_V1 and CopyU32_V1 check their arguments and pick a body by these thresholds; the
// bodies work in bytes. For 64 bytes or more a body first aligns an address, then runs 64-byte
// blocks and leaves the rest to a tail routine. Paths that may use non-temporal stores end with
// sfence, and emms runs before control returns to the caller, because the MMX registers overlay
// the x87 register stack.
constexpr int32_t kZeroLargeFrom = 20480;  // bytes
// 2048 elements are 8192 bytes. Sizes from here up to 4095 elements use non-temporal stores
// without page prefetch.
constexpr int32_t kCopyMediumFrom = 2048;  // 32-bit elements
constexpr int32_t kCopyLargeFrom = 4096;   // 32-bit elements

// ---------------------------------------------------------------- MMX moves

inline void EmptyMmx() { asm volatile("emms" ::: "memory"); }
// Non-temporal stores are weakly ordered, so this fence is needed before any later store that
// tells another thread the data is ready.
inline void StoreFence() { asm volatile("sfence" ::: "memory"); }

// Each zeroing helper clears mm0 again, since no register value may be assumed to survive from one
// asm statement to the next.
inline void Zero8(uint8_t* p) { asm volatile("pxor %%mm0, %%mm0\n\tmovq %%mm0, (%0)" : : "r"(p) : "mm0", "memory"); }
inline void Zero8Nt(uint8_t* p) {
    asm volatile("pxor %%mm0, %%mm0\n\tmovntq %%mm0, (%0)" : : "r"(p) : "mm0", "memory");
}
inline void Zero64(uint8_t* p) {
    asm volatile(
        "pxor %%mm0, %%mm0\n\t"
        "movq %%mm0, (%0)\n\tmovq %%mm0, 8(%0)\n\tmovq %%mm0, 16(%0)\n\tmovq %%mm0, 24(%0)\n\t"
        "movq %%mm0, 32(%0)\n\tmovq %%mm0, 40(%0)\n\tmovq %%mm0, 48(%0)\n\tmovq %%mm0, 56(%0)"
        :
        : "r"(p)
        : "mm0", "memory");
}
inline void Zero64Nt(uint8_t* p) {
    asm volatile(
        "pxor %%mm0, %%mm0\n\t"
        "movntq %%mm0, (%0)\n\tmovntq %%mm0, 8(%0)\n\tmovntq %%mm0, 16(%0)\n\tmovntq %%mm0, 24(%0)\n\t"
        "movntq %%mm0, 32(%0)\n\tmovntq %%mm0, 40(%0)\n\tmovntq %%mm0, 48(%0)\n\tmovntq %%mm0, 56(%0)"
        :
        : "r"(p)
        : "mm0", "memory");
}

inline void Move8(uint8_t* d, const uint8_t* s) {
    asm volatile("movq (%1), %%mm0\n\tmovq %%mm0, (%0)" : : "r"(d), "r"(s) : "mm0", "memory");
}
inline void Move4(uint8_t* d, const uint8_t* s) {
    asm volatile("movd (%1), %%mm0\n\tmovd %%mm0, (%0)" : : "r"(d), "r"(s) : "mm0", "memory");
}
inline void Move16(uint8_t* d, const uint8_t* s) {
    asm volatile("movq (%1), %%mm0\n\tmovq 8(%1), %%mm1\n\tmovq %%mm0, (%0)\n\tmovq %%mm1, 8(%0)"
                 :
                 : "r"(d), "r"(s)
                 : "mm0", "mm1", "memory");
}
// Eight 8-byte moves.
inline void Move64(uint8_t* d, const uint8_t* s) {
    // All 64 bytes are loaded into mm0 to mm7 before the first store, so a block is read
    // completely before any of it is written.
    asm volatile(
        "movq (%1), %%mm0\n\tmovq 8(%1), %%mm1\n\tmovq 16(%1), %%mm2\n\tmovq 24(%1), %%mm3\n\t"
        "movq 32(%1), %%mm4\n\tmovq 40(%1), %%mm5\n\tmovq 48(%1), %%mm6\n\tmovq 56(%1), %%mm7\n\t"
        "movq %%mm0, (%0)\n\tmovq %%mm1, 8(%0)\n\tmovq %%mm2, 16(%0)\n\tmovq %%mm3, 24(%0)\n\t"
        "movq %%mm4, 32(%0)\n\tmovq %%mm5, 40(%0)\n\tmovq %%mm6, 48(%0)\n\tmovq %%mm7, 56(%0)"
        :
        : "r"(d), "r"(s)
        : "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "memory");
}
// Each 16 bytes as a 4-byte, an 8-byte and a 4-byte move (source at 4 mod 8:
// the 8-byte reads fall on multiples of 8).
inline void Move64Split(uint8_t* d, const uint8_t* s) {
    for (int i = 0; i < 64; i += 16) {
        asm volatile(
            "movd (%1), %%mm0\n\tmovq 4(%1), %%mm1\n\tmovd 12(%1), %%mm2\n\t"
            "movd %%mm0, (%0)\n\tmovq %%mm1, 4(%0)\n\tmovd %%mm2, 12(%0)"
            :
            : "r"(d + i), "r"(s + i)
            : "mm0", "mm1", "mm2", "memory");
    }
}
// Four aligned 16-byte moves (both addresses multiples of 16).
inline void Move64Aligned(uint8_t* d, const uint8_t* s) {
    // movaps faults on an address that is not a multiple of 16, so the caller must have checked
    // both pointers.
    asm volatile(
        "movaps (%1), %%xmm0\n\tmovaps 16(%1), %%xmm1\n\tmovaps 32(%1), %%xmm2\n\tmovaps 48(%1), %%xmm3\n\t"
        "movaps %%xmm0, (%0)\n\tmovaps %%xmm1, 16(%0)\n\tmovaps %%xmm2, 32(%0)\n\tmovaps %%xmm3, 48(%0)"
        :
        : "r"(d), "r"(s)
        : "xmm0", "xmm1", "xmm2", "xmm3", "memory");
}
// Eight pairs of an 8-byte read and a non-temporal 8-byte write.
inline void Move64Nt(uint8_t* d, const uint8_t* s) {
    asm volatile(
        "movq (%1), %%mm0\n\tmovntq %%mm0, (%0)\n\tmovq 8(%1), %%mm1\n\tmovntq %%mm1, 8(%0)\n\t"
        "movq 16(%1), %%mm2\n\tmovntq %%mm2, 16(%0)\n\tmovq 24(%1), %%mm3\n\tmovntq %%mm3, 24(%0)\n\t"
        "movq 32(%1), %%mm4\n\tmovntq %%mm4, 32(%0)\n\tmovq 40(%1), %%mm5\n\tmovntq %%mm5, 40(%0)\n\t"
        "movq 48(%1), %%mm6\n\tmovntq %%mm6, 48(%0)\n\tmovq 56(%1), %%mm7\n\tmovntq %%mm7, 56(%0)"
        :
        : "r"(d), "r"(s)
        : "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "memory");
}
inline void PrefetchNta(const uint8_t* p) { asm volatile("prefetchnta (%0)" : : "r"(p)); }

// ---------------------------------------------------------------- zero fill

// Tail of both zero bodies: 32, 16 and 8 bytes at most once each (cached or
// non-temporal), then 4 bytes, then single bytes.
template <bool kNonTemporal>
uint8_t* ZeroTail(uint8_t* d, int32_t& n) {
    auto z8 = [](uint8_t* p) { kNonTemporal ? Zero8Nt(p) : Zero8(p); };
    // The caller leaves fewer than 64 bytes, which is why one step of each size is enough: 61
    // bytes go as 32 + 16 + 8 + 4 + 1.
    if (n >= 32) {
        z8(d);
        z8(d + 8);
        z8(d + 16);
        z8(d + 24);
        d += 32;
        n -= 32;
    }
    if (n >= 16) {
        z8(d);
        z8(d + 8);
        d += 16;
        n -= 16;
    }
    if (n >= 8) {
        z8(d);
        d += 8;
        n -= 8;
    }
    if (n >= 4) {
        Put4(d, 0);
        d += 4;
        n -= 4;
    }
    while (n > 0) {
        *d++ = 0;
        --n;
    }
    return d;
}

template <bool kNonTemporal>
void ZeroBytesMmx(void* p, int32_t n) {
    auto* d = static_cast<uint8_t*>(p);
    // Byte stores touch no MMX register and are not weakly ordered, so this return needs neither
    // the fence nor emms.
    if (kNonTemporal && n < 8) {
        while (n-- > 0) *d++ = 0;
        return;
    }
    if (n >= 64) {
        // With an address at 5 mod 8, the 8-byte store covers the head, d advances by 3 to a
        // multiple of 8 and n drops by 3. The other 5 bytes are simply zeroed again. At least 64
        // bytes remain at this point, so the store cannot pass the end.
        const uintptr_t mis = Addr(d) & 7;
        if (mis != 0) {
            Zero8(d);  // unaligned, ordinary
            d += 8 - mis;
            n -= static_cast<int32_t>(8 - mis);
        }
        while (n >= 64) {
            kNonTemporal ? Zero64Nt(d) : Zero64(d);
            d += 64;
            n -= 64;
        }
    }
    ZeroTail<kNonTemporal>(d, n);
    if (kNonTemporal) StoreFence();
    EmptyMmx();
}

void* ZeroBytesSmall_V1(void* p, int32_t n) {
    ZeroBytesMmx<false>(p, n);
    return p;
}

void* ZeroBytesLarge_V1(void* p, int32_t n) {
    ZeroBytesMmx<true>(p, n);
    return p;
}

// ---------------------------------------------------------------- copy

// Shared tail: 16-byte steps while at least 16 remain, then 8, 4, 2 and 1
// bytes as the bits of the remainder say.
void CopyTail(uint8_t* d, const uint8_t* s, int32_t n) {
    while (n >= 16) {
        Move16(d, s);
        d += 16;
        s += 16;
        n -= 16;
    }
    // Here n is 0 to 15, so its low four bits name the remaining moves and n needs no further
    // updates: 13 is 8 + 4 + 1.
    if (n & 8) {
        Move8(d, s);
        d += 8;
        s += 8;
    }
    if (n & 4) {
        Move4(d, s);
        d += 4;
        s += 4;
    }
    if (n & 2) {
        Copy2(d, s);
        d += 2;
        s += 2;
    }
    if (n & 1) *d = *s;
}

// Moves 16 bytes unaligned and advances both addresses to the destination's
// next multiple of 16. Returns false when fewer than 64 bytes remain.
bool AlignDestination16(uint8_t*& d, const uint8_t*& s, int32_t& n) {
    // Needs at least 16 bytes; both callers check for 64 first. With the destination at 5 mod 16,
    // 16 bytes are moved but the pointers advance by 11, so the next move writes 5 bytes a second
    // time. These get the same values only if source and destination do not overlap.
    const uintptr_t mis = Addr(d) & 15;
    if (mis != 0) {
        Move16(d, s);
        const int32_t step = static_cast<int32_t>(16 - mis);
        d += step;
        s += step;
        n -= step;
    }
    return n >= 64;
}

void CopySmallBody(uint8_t* d, const uint8_t* s, int32_t n) {
    if (n >= 64 && AlignDestination16(d, s, n)) {
        // The destination is now a multiple of 16, so the source's remainder decides which block
        // move fits.
        const uintptr_t sm = Addr(s);
        if ((sm & 3) != 0) {
            Move8(d, s);
            // Favours an aligned source over an aligned destination. A source at 3 mod 8 advances
            // by 5 to a multiple of 8, and the 8 bytes just moved cover that step.
            const int32_t step = static_cast<int32_t>(8 - (sm & 7));
            d += step;
            s += step;
            n -= step;
            while (n >= 64) {
                Move64(d, s);
                d += 64, s += 64, n -= 64;
            }
        } else if ((sm & 7) == 4) {
            while (n >= 64) {
                Move64Split(d, s);
                d += 64, s += 64, n -= 64;
            }
        } else if ((sm & 15) == 8) {
            // Both addresses are multiples of 8 but the source is not a multiple of 16, so 8-byte
            // moves are aligned while movaps would fault.
            while (n >= 64) {
                Move64(d, s);
                d += 64, s += 64, n -= 64;
            }
        } else {
            // The earlier tests leave only a source that is a multiple of 16, as Move64Aligned
            // requires.
            while (n >= 64) {
                Move64Aligned(d, s);
                d += 64, s += 64, n -= 64;
            }
        }
    }
    CopyTail(d, s, n);
}

void CopyMediumBody(uint8_t* d, const uint8_t* s, int32_t n) {
    if (n >= 64 && AlignDestination16(d, s, n)) {
        bool blocks = true;
        if ((Addr(s) & 7) != 0) {
            Move16(d, s);
            // Moves the source on to a multiple of 16, at the cost of the destination's alignment.
            // A source at 6 mod 16 advances by 10, within the 16 bytes just moved.
            const int32_t step = static_cast<int32_t>(16 - (Addr(s) & 15));
            d += step;
            s += step;
            n -= step;
            blocks = n >= 64;
        }
        if (blocks) {
            while (n >= 64) {
                Move64Nt(d, s);
                d += 64, s += 64, n -= 64;
            }
        }
    }
    CopyTail(d, s, n);
    // Issued on every path, even when the range was too short for any non-temporal block.
    StoreFence();
}

// Prefetch of a source range: the first and the last byte of every page are
// read (address translation), and a non-temporal hint is issued every 32 bytes.
void PagePrefetch(const uint8_t* p, int32_t n) {
    if (n <= 0) return;
    // The test is strict so that a final full page is handled below, where n is then never 0 and p
    // + n - 1 stays inside the range. For the 4096 bytes CopyLargeBody passes, the loop is
    // skipped, bytes 0 and 4095 are read and 128 hints are issued.
    while (n > 4096) {
        Touch(p);
        Touch(p + 4095);
        for (int32_t off = 0; off < 4096; off += 32) PrefetchNta(p + off);
        p += 4096;
        n -= 4096;
    }
    Touch(p);
    Touch(p + n - 1);
    for (int32_t off = 0; off < n; off += 32) PrefetchNta(p + off);
}

void CopyLargeBody(uint8_t* d, const uint8_t* s, int32_t n) {
    while (n > 0 && (Addr(d) & 7) != 0) {
        *d++ = *s++;
        --n;
    }
    // Below five pages, aligning to a page and prefetching are skipped.
    if (n < 20480) {
        CopyMediumBody(d, s, n);
        return;
    }
    const uintptr_t base = Addr(s) & ~uintptr_t{7};
    // Counts the bytes from the source, rounded down to 8, to the next page start; the outer mask
    // turns a full 4096 into 0. A source at 0x1235 gives base 0x1230 and k = 3536, which puts it
    // at 0x2005, up to 7 bytes past a page start. As k is a multiple of 8, the destination stays
    // on a multiple of 8.
    const int32_t k = static_cast<int32_t>((4096 - (base & 4095)) & 4095);
    if (k > 0) {
        CopyMediumBody(d, s, k);
        d += k, s += k, n -= k;
    }
    while (n >= 4096) {
        // The page is read ahead before its copy starts, so the block loop finds its source
        // already requested.
        PagePrefetch(s, 4096);
        CopyMediumBody(d, s, 4096);
        d += 4096, s += 4096, n -= 4096;
    }
    if (n > 0) CopyMediumBody(d, s, n);
}

void* CopyBytesSmall_V1(const void* src, void* dst, int32_t n) {
    CopySmallBody(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), n);
    // emms runs once here and not in the bodies, because CopyLargeBody calls CopyMediumBody once
    // per page.
    EmptyMmx();
    return dst;
}
void* CopyBytesMedium_V1(const void* src, void* dst, int32_t n) {
    CopyMediumBody(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), n);
    EmptyMmx();
    return dst;
}
void* CopyBytesLarge_V1(const void* src, void* dst, int32_t n) {
    CopyLargeBody(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), n);
    EmptyMmx();
    return dst;
}

}  // namespace

int32_t ZeroBytes_V1(void* p, int32_t n) {
    const int32_t status = CheckZero(p, n);
    if (status != kStatusOk) return status;
    // 20479 bytes still go through the cache; 20480 are written with non-temporal stores.
    if (n < kZeroLargeFrom) {
        ZeroBytesSmall_V1(p, n);
    } else {
        ZeroBytesLarge_V1(p, n);
    }
    return kStatusOk;
}

int32_t CopyU32_V1(const void* src, void* dst, int32_t n) {
    const int32_t status = CheckCopy(src, dst, n);
    if (status != kStatusOk) return status;
    // CheckCopy limits n to INT32_MAX / 4, so n * 4 cannot overflow. 2047 elements (8188 bytes)
    // take the small body, 4095 (16380 bytes) the medium one and 4096 the large one.
    if (n < kCopyMediumFrom) {
        CopyBytesSmall_V1(src, dst, n * 4);
    } else if (n < kCopyLargeFrom) {
        CopyBytesMedium_V1(src, dst, n * 4);
    } else {
        CopyBytesLarge_V1(src, dst, n * 4);
    }
    return kStatusOk;
}

}  // namespace qn::imaging
