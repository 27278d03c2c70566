// The fuzz targets' operator new and delete: blocks of 1 MiB and more (the
// analyser's buffers) are kept when freed and handed out again for the same
// size. Under ASan every fresh large block is a new mapping whose shadow the
// allocator writes anew, page fault by page fault, and that costs far more
// than a target's run; a kept block is poisoned while it waits, so a use
// after free is still caught. Smaller blocks go to malloc and free as ever.
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QN_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QN_FUZZ_ASAN 1
#endif
#ifdef QN_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#define QN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QN_POISON(p, n) ((void)(p), (void)(n))
#define QN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kLarge = size_t{1} << 20;
constexpr int kSlots = 16;

struct Block {
    void* pointer;
    size_t size;
    bool free;
};

// Constant-initialised: operator new runs before any constructor.
Block g_blocks[kSlots];
std::mutex g_lock;

void* Allocate(size_t size) {
    if (size >= kLarge) {
        std::lock_guard<std::mutex> hold(g_lock);
        for (Block& b : g_blocks) {
            if (b.pointer != nullptr && b.free && b.size == size) {
                b.free = false;
                QN_UNPOISON(b.pointer, size);
                return b.pointer;
            }
        }
        void* p = std::malloc(size);
        if (p != nullptr) {
            for (Block& b : g_blocks) {
                if (b.pointer == nullptr) {
                    b = {p, size, false};
                    break;
                }
            }
        }
        return p;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void Release(void* p) {
    if (p == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (Block& b : g_blocks) {
            if (b.pointer == p) {
                b.free = true;
                QN_POISON(p, b.size);
                return;
            }
        }
    }
    std::free(p);
}

void* AllocateOrThrow(size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
