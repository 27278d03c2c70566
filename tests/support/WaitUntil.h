// A bounded wait on a condition for tests: polls every millisecond of real time.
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

}  // namespace qn::test
