// Page-granular and aligned allocations.
#include "platform/os/Os.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include <sys/mman.h>

namespace qn::os {

namespace {
std::mutex& PageLock() {
    // Allocated once and never deleted, so that calls during process exit still find the lock, and
    // likewise the map below.
    static auto* m = new std::mutex();
    return *m;
}
std::map<void*, std::size_t>& Pages() {
    static auto* p = new std::map<void*, std::size_t>();
    return *p;
}
std::atomic<std::size_t> g_aligned{0};
}  // namespace

void* PageAlloc(std::size_t size) {
    if (size == 0) {
        return nullptr;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    std::lock_guard<std::mutex> g(PageLock());
    // munmap needs the length, while PageFree is given only the address.
    Pages().emplace(p, size);
    return p;
}

bool PageFree(void* p) {
    std::size_t size = 0;
    {
        std::lock_guard<std::mutex> g(PageLock());
        auto it = Pages().find(p);
        if (it == Pages().end()) {
            // Null, an address inside a block or a block already freed ends here.
            return false;
        }
        size = it->second;
        // The entry goes before the unmapping. Once unmapped, the address may be given to another
        // thread, whose emplace would fail against a stale entry.
        Pages().erase(it);
    }
    ::munmap(p, size);
    return true;
}

std::size_t PageAllocationCount() {
    std::lock_guard<std::mutex> g(PageLock());
    return Pages().size();
}

void* AlignedAlloc(std::size_t size, std::size_t alignment) {
    // posix_memalign needs a power of two that is a multiple of the pointer size: 64 & 63 is 0,
    // but 48 & 47 is 32.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    void* p = nullptr;
    // A size of zero asks for 1 byte, so success gives a real pointer to free.
    if (::posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) {
        return nullptr;
    }
    g_aligned.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void AlignedFree(void* p) {
    if (p == nullptr) return;
    g_aligned.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

std::size_t AlignedAllocationCount() { return g_aligned.load(std::memory_order_relaxed); }

}  // namespace qn::os
