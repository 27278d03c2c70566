// Aligned work buffers through the allocator hook table.
#include "imaging/core/WorkMemory.h"

#include <cstdlib>
#include <cstring>

#include <xmmintrin.h>

namespace qn::imaging {

// Hands out 32-byte-aligned buffers from an allocator that need not align that far. The public
// allocators differ only in element width and prefetch; their shared helper stores the block's own
// address just below the pointer it returns. FreeAligned reads that word back, so it accepts only
// null or pointers from these allocators.
AllocatorHookTable AllocatorHooks = {std::malloc, std::calloc, std::realloc, std::free};

namespace {

static_assert(kAlignedBlockOverhead >= static_cast<int64_t>(sizeof(void*)) + 31,
              "the head must hold the block address and the alignment slack");

void* AllocAlignedBytes(int32_t n, int64_t width, bool prefetch) {
    if (n < 1) return nullptr;
    const int64_t usable = static_cast<int64_t>(n) * width;  // 64-bit: never wraps
    if (usable > kMaxAlignedBytes) return nullptr;
    void* block = AllocatorHooks.allocate(static_cast<size_t>(usable + kAlignedBlockOverhead));
    if (block == nullptr) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // With 8-byte pointers this leaves 8 to 39 bytes below the result, room for the stored address
    // and within the 40 extra bytes: start 0x1018 gives 0x1020, 0x1019 gives 0x1040.
    const uintptr_t aligned = (start + sizeof(void*) + kWorkAlignment - 1) & ~(kWorkAlignment - 1);
    auto* r = reinterpret_cast<unsigned char*>(aligned);
    std::memcpy(r - sizeof(void*), &block, sizeof(void*));
    // A prefetch never faults, so a block shorter than 128 bytes needs no check.
    if (prefetch) _mm_prefetch(reinterpret_cast<const char*>(r + 128), _MM_HINT_T0);
    return r;
}

}  // namespace

void* AllocAligned8(int32_t n) { return AllocAlignedBytes(n, 1, false); }
void* AllocAligned16(int32_t n) { return AllocAlignedBytes(n, 2, false); }
void* AllocAligned32(int32_t n) { return AllocAlignedBytes(n, 4, false); }
void* AllocAligned8Prefetch(int32_t n) { return AllocAlignedBytes(n, 1, true); }
void* AllocAligned16Prefetch(int32_t n) { return AllocAlignedBytes(n, 2, true); }
void* AllocAligned32Prefetch(int32_t n) { return AllocAlignedBytes(n, 4, true); }

void FreeAligned(void* p) {
    if (p == nullptr) return;
    void* block;
    std::memcpy(&block, static_cast<unsigned char*>(p) - sizeof(void*), sizeof(void*));
    AllocatorHooks.release(block);
}

}  // namespace qn::imaging
