// The shared manual card clock: a clock kept in the simulated cards' registry,
// so that every process of one namespace reads the same time and the time moves
// only when a driver (a soak, a tool) advances it. Switched on for a registry by
// QN_SIM_MANUAL_CLOCK=1 when the registry is made; off by default, when card
// time follows the monotonic clock.
//
// The registry's clock becomes this process's time source (CardClock.h) when
// the process first uses the registry (any card call).
//
// A sleep on it ends as soon as the clock reaches its target (an advance from
// any process wakes it), and never later than its real-time bound when nothing
// advances the clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/cardsim/CardClock.h"

namespace qn::cardsim {

namespace detail {

// The clock's words in the registry header (process-shared, lock-free).
struct SharedClockState {
    std::atomic<uint32_t> on;          // 1: card time is this clock's reading
    std::atomic<uint32_t> generation;  // bumped by every move; sleepers wait on it
    std::atomic<uint64_t> now;         // 100 ns, never moves backwards
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

// Starts the clock of a registry being made (at `start`), or leaves it off.
void InitSharedClock(SharedClockState* state, bool on, uint64_t start);
// The time source of a registry whose clock is on (nullptr when it is off).
TimeSource* AttachSharedClock(SharedClockState* state);

}  // namespace detail

// Whether the registry's card time is the shared manual clock.
bool SharedClockOn();
// Its reading in 100-ns units (0 when it is off).
uint64_t SharedClockNow();
// Moves it forward by `delta100ns` and wakes every sleeper of every process;
// false when it is off.
bool AdvanceSharedClock(uint64_t delta100ns);

}  // namespace qn::cardsim
