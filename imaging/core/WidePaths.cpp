#include "imaging/core/WidePaths.h"

#include <atomic>

namespace qn::imaging {

namespace {

std::atomic<int32_t> gForced{-1};

}  // namespace

bool HostHasAvx2() {
    // The compiler's processor check also tests that the operating system
    // saves the 256-bit register state.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool WidePathsEnabled() {
    const int32_t forced = gForced.load(std::memory_order_relaxed);
    return HostHasAvx2() && forced != 0;
}

void ForceWidePaths(int32_t mode) { gForced.store(mode < 0 ? -1 : (mode > 0 ? 1 : 0), std::memory_order_relaxed); }

}  // namespace qn::imaging
