// Work memory of the image primitives: 32-byte-aligned buffers obtained through
// the allocator hook table, and the block zero fill and 32-bit element copy of
// every processor variant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn::imaging {

// ---------------------------------------------------------------- allocator hooks

// The allocation functions the image primitives use: allocate, allocate
// zero-filled, reallocate, release. Initialised to malloc, calloc, realloc and
// free; only allocate and release are used. Tests may replace the entries (see
// the imaging test fixtures) while no image operation runs.
struct AllocatorHookTable {
    void* (*allocate)(size_t bytes);
    void* (*allocateZeroed)(size_t count, size_t size);
    void* (*reallocate)(void* block, size_t bytes);
    void (*release)(void* block);
};
extern AllocatorHookTable AllocatorHooks;

// ---------------------------------------------------------------- aligned blocks

// Largest usable size of one aligned block (the callers count in signed 32 bits).
inline constexpr int64_t kMaxAlignedBytes = INT32_MAX;
// The block start is kept in a pointer-wide word just below the aligned
// address; the allocator asks for the usable size plus this many bytes.
inline constexpr int64_t kAlignedBlockOverhead = 40;
inline constexpr uintptr_t kWorkAlignment = 32;

// n bytes / 16-bit elements / 32-bit elements, 32-byte aligned; null when n is
// below 1, when n elements exceed kMaxAlignedBytes or when the allocate hook
// fails. Contents undefined. Release with FreeAligned.
void* AllocAligned8(int32_t n);
void* AllocAligned16(int32_t n);
void* AllocAligned32(int32_t n);
// The same, also prefetching the cache line 128 bytes into the block.
void* AllocAligned8Prefetch(int32_t n);
void* AllocAligned16Prefetch(int32_t n);
void* AllocAligned32Prefetch(int32_t n);
// Releases a block of the allocators above through the release hook; null is ignored.
void FreeAligned(void* p);

// ---------------------------------------------------------------- zero fill and copy

// Sets n bytes at p to zero. 0; -8 when p is null; -6 when n < 1 (in that order).
int32_t ZeroBytes_V0(void* p, int32_t n);
int32_t ZeroBytes_V1(void* p, int32_t n);
int32_t ZeroBytes_V2(void* p, int32_t n);
int32_t ZeroBytes_V3(void* p, int32_t n);
int32_t ZeroBytes_V4(void* p, int32_t n);

// Copies n 32-bit elements from src to dst (no overlap). 0; -8 when src or dst
// is null; -6 when n < 1 or 4n bytes do not fit a signed 32-bit count.
int32_t CopyU32_V0(const void* src, void* dst, int32_t n);
int32_t CopyU32_V1(const void* src, void* dst, int32_t n);
int32_t CopyU32_V2(const void* src, void* dst, int32_t n);
int32_t CopyU32_V3(const void* src, void* dst, int32_t n);
int32_t CopyU32_V4(const void* src, void* dst, int32_t n);

using ZeroBytesFn = int32_t (*)(void* p, int32_t n);
using CopyU32Fn = int32_t (*)(const void* src, void* dst, int32_t n);
inline constexpr ZeroBytesFn kZeroBytesVariants[5] = {ZeroBytes_V0, ZeroBytes_V1, ZeroBytes_V2, ZeroBytes_V3,
                                                      ZeroBytes_V4};
inline constexpr CopyU32Fn kCopyU32Variants[5] = {CopyU32_V0, CopyU32_V1, CopyU32_V2, CopyU32_V3, CopyU32_V4};

// The largest cache size named by the processor's cache descriptors (leaf 2),
// in bytes, or 0 when the processor is not "GenuineIntel", leaf 2 reports an
// unexpected count or no descriptor is known. Queried afresh on every call.
int64_t QueryLargestCacheSize();

}  // namespace qn::imaging
