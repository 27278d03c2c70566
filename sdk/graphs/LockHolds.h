// How long the media graph manager held its lock in the steps of a switch
// (prepare, run the cued graph, swap the roles, stop and empty the graph that
// left the air), for benchmarks: the longest single hold, the total and each
// step's share of the last switch. A switch begins with its prepare step; a
// step called on its own adds to the switch before it.
//
// The recorder is off until enabled: a step then costs one relaxed load and
// reads no clock. A Hold is made just after the lock is taken and goes just
// before it is released, so the time spent waiting for the lock is not counted.
// The holds are written under the manager's lock and read from any thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qn::graphs {

enum class SwitchStep : uint32_t { Prepare = 0, Run, Swap, StopAndReset };
inline constexpr std::size_t kSwitchSteps = 4;

// The holds of one switch, in nanoseconds.
struct SwitchHolds {
    uint64_t longestNs = 0;
    uint64_t totalNs = 0;
    uint32_t holds = 0;  // the steps recorded
    std::array<uint64_t, kSwitchSteps> stepNs{};
};

class LockHolds {
public:
    using Clock = std::chrono::steady_clock;

    void Enable(bool on) { enabled_.store(on, std::memory_order_relaxed); }
    bool Enabled() const { return enabled_.load(std::memory_order_relaxed); }

    // A hold of `ns` in `step`; Prepare starts the record of a new switch.
    void Record(SwitchStep step, uint64_t ns) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (step == SwitchStep::Prepare) current_ = SwitchHolds{};
        current_.longestNs = current_.longestNs > ns ? current_.longestNs : ns;
        current_.totalNs += ns;
        current_.holds += 1;
        current_.stepNs[static_cast<std::size_t>(step)] += ns;
    }

    // The switch recorded last (its steps so far while it runs); all zero
    // before the first hold.
    SwitchHolds Last() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return current_;
    }

    // Times one hold of the lock from its construction to its destruction.
    class Hold {
    public:
        Hold(LockHolds& holds, SwitchStep step)
            : holds_(holds.Enabled() ? &holds : nullptr),
              step_(step),
              start_(holds_ ? Clock::now() : Clock::time_point{}) {}
        ~Hold() {
            if (holds_ == nullptr) return;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
            holds_->Record(step_, static_cast<uint64_t>(ns));
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        LockHolds* const holds_;
        const SwitchStep step_;
        const Clock::time_point start_;
    };

private:
    std::atomic<bool> enabled_{false};
    mutable std::mutex mutex_;
    SwitchHolds current_;
};

}  // namespace qn::graphs
