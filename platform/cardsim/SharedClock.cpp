#include "platform/cardsim/SharedClock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/cardsim/Registry.h"
#include "platform/os/Os.h"

namespace qn::cardsim {
namespace detail {
namespace {

// A process-shared futex on the clock's generation word: the registry is a
// shared mapping, so the wait and the wake reach across processes.
void FutexWait(std::atomic<uint32_t>* word, uint32_t seen, uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, seen, &ts, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, 0x7FFFFFFF, nullptr, nullptr, 0);
}

class RegistryTimeSource final : public TimeSource {
public:
    explicit RegistryTimeSource(SharedClockState* state) : state_(state) {}

    uint64_t Now100ns() override { return state_->now.load(std::memory_order_acquire); }

    bool SleepUntil(uint64_t target, uint32_t maxRealMs) override {
        const uint64_t deadline = os::MonotonicTimeMs() + maxRealMs;
        for (;;) {
            const uint32_t seen = state_->generation.load(std::memory_order_acquire);
            if (Now100ns() >= target) return true;
            const uint64_t nowMs = os::MonotonicTimeMs();
            if (nowMs >= deadline) return false;
            // Bounded in slices as well, so that a wake lost to a process that
            // died between its move and its wake costs a few milliseconds only.
            const uint64_t left = deadline - nowMs;
            FutexWait(&state_->generation, seen, static_cast<uint32_t>(left < 5 ? left : 5));
        }
    }

private:
    SharedClockState* state_;
};

SharedClockState* ClockOfRegistry() {
    RegistryHeader* h = Header();
    return h != nullptr ? &h->clock : nullptr;
}

}  // namespace

void InitSharedClock(SharedClockState* state, bool on, uint64_t start) {
    state->now.store(start, std::memory_order_relaxed);
    state->generation.store(0, std::memory_order_relaxed);
    state->on.store(on ? 1u : 0u, std::memory_order_release);
}

TimeSource* AttachSharedClock(SharedClockState* state) {
    if (state == nullptr || state->on.load(std::memory_order_acquire) == 0) return nullptr;
    // One source per process: the registry is mapped once.
    static RegistryTimeSource source(state);
    return &source;
}

}  // namespace detail

using namespace detail;

bool SharedClockOn() {
    SharedClockState* s = ClockOfRegistry();
    return s != nullptr && s->on.load(std::memory_order_acquire) != 0;
}

uint64_t SharedClockNow() {
    SharedClockState* s = ClockOfRegistry();
    return s != nullptr && s->on.load(std::memory_order_acquire) != 0 ? s->now.load(std::memory_order_acquire) : 0;
}

bool AdvanceSharedClock(uint64_t delta100ns) {
    SharedClockState* s = ClockOfRegistry();
    if (s == nullptr || s->on.load(std::memory_order_acquire) == 0) return false;
    s->now.fetch_add(delta100ns, std::memory_order_acq_rel);
    s->generation.fetch_add(1, std::memory_order_acq_rel);
    FutexWakeAll(&s->generation);
    return true;
}

}  // namespace qn::cardsim
