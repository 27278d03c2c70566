// Bounded waits on a condition for tests: they poll every millisecond of real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/os/Os.h"

namespace qn::test {

// Polls `done` every millisecond for at most `ms`; whether it held.
inline bool WaitUntil(const std::function<bool()>& done, uint32_t ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        qn::os::Sleep(1);
    }
    return true;
}

// Polls `done` every millisecond for as long as the work it waits for moves
// on: false once `progress` (a count of the steps taken, say) has stood still
// for `stallMs`. For work of many steps on a busy machine, where a bound on
// the whole would run out under a slow but moving run: here each step has the
// bound, and work that is stuck still fails after one bound.
inline bool WaitUntilWhileMoving(const std::function<bool()>& done, const std::function<uint64_t()>& progress,
                                 uint32_t stallMs = 5000) {
    uint64_t last = progress();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(stallMs);
    while (!done()) {
        const uint64_t now = progress();
        if (now != last) {
            last = now;
            end = std::chrono::steady_clock::now() + std::chrono::milliseconds(stallMs);
        } else if (std::chrono::steady_clock::now() > end) {
            return done();
        }
        qn::os::Sleep(1);
    }
    return true;
}

}  // namespace qn::test
