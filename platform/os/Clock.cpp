// The monotonic clocks and the 32-bit millisecond counter.
#include "platform/os/Os.h"

#include <atomic>

#include <time.h>

namespace qn::os {

namespace {
std::atomic<uint32_t> g_tickOffset{0};
}

uint64_t MonotonicTime100ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // 1.5 seconds gives 15000000, and parts below 100 ns are dropped.
    return static_cast<uint64_t>(ts.tv_sec) * 10000000u + static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

uint64_t MonotonicTimeMs() { return MonotonicTime100ns() / 10000u; }

uint32_t TimeGetTime() {
    // The sum wraps modulo 2^32, about every 49.7 days, so intervals hold across the wrap only
    // when subtracted as uint32_t.
    return static_cast<uint32_t>(MonotonicTimeMs()) + g_tickOffset.load(std::memory_order_relaxed);
}

void SetTickOffsetForTesting(uint32_t offsetMs) { g_tickOffset.store(offsetMs); }

}  // namespace qn::os
