/*
 * Wraps malloc, realloc and free, and keeps a process-wide count of live blocks that rises with
 * each successful allocation, falls with each non-null free and is unchanged by a resize.
 */
#include <atomic>
#include <cstdlib>

#include "platform/com/Runtime.h"

namespace {

std::atomic<std::size_t> g_blocks{0};

}  // namespace

void* CoTaskMemAlloc(std::size_t size) {
    // malloc(0) may return null, which would look like a failure, so size 0 requests one byte.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        g_blocks.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void* CoTaskMemRealloc(void* block, std::size_t size) {
    if (block == nullptr) {
        return CoTaskMemAlloc(size);
    }
    if (size == 0) {
        CoTaskMemFree(block);
        return nullptr;
    }
    // A failed reallocation leaves the block as it was (and counted).
    return std::realloc(block, size);
}

void CoTaskMemFree(void* block) {
    if (block != nullptr) {
        g_blocks.fetch_sub(1, std::memory_order_relaxed);
        std::free(block);
    }
}

namespace qn::com {

std::size_t TaskMemoryBlocksInUse() { return g_blocks.load(std::memory_order_relaxed); }

}  // namespace qn::com
