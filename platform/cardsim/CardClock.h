// The simulated card's time source.
//
// Card time is derived, never ticked: it is the time source's reading minus the
// card's power-on time. By default the source is the system's monotonic clock
// (shared by every process, so every process sees the same card time). A test
// can put a source of its own in place for this process (ManualTimeSource), so
// that field edges and everything else derived from card time move only when
// the test moves them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qn::cardsim {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // A monotonic reading in 100-ns units.
    virtual uint64_t Now100ns() = 0;
    // Sleeps until Now100ns() has reached `target`, but never longer than
    // `maxRealMs` milliseconds of real time. Returns whether the target was reached.
    virtual bool SleepUntil(uint64_t target, uint32_t maxRealMs) = 0;
};

// The system's monotonic clock.
class MonotonicTimeSource final : public TimeSource {
public:
    uint64_t Now100ns() override;
    bool SleepUntil(uint64_t target, uint32_t maxRealMs) override;
};

// A clock that moves only when told. It starts at the monotonic clock's reading
// (so cards powered on earlier keep a sensible time) unless given a start.
// Power-on times are readings of the source in use: a card powered on by a
// later reading than the clock shows has card time 0 until the clock passes it,
// so tests install the clock first and then power the card on (ResetCard).
class ManualTimeSource final : public TimeSource {
public:
    ManualTimeSource();
    explicit ManualTimeSource(uint64_t start100ns);
    uint64_t Now100ns() override;
    bool SleepUntil(uint64_t target, uint32_t maxRealMs) override;
    void Set(uint64_t now100ns);  // never moves backwards
    void Advance(uint64_t delta100ns);

private:
    std::mutex lock_;
    std::condition_variable moved_;
    uint64_t now_;
};

// The source of this process: the one installed here, else the registry's
// shared manual clock when that is on (SharedClock.h), else the monotonic one.
// Replacing it affects this process only; pass nullptr to go back. The caller
// keeps the source alive while it is installed.
TimeSource& GetTimeSource();
void SetTimeSource(TimeSource* source);

namespace detail {
// The registry's own source (its shared manual clock), or nullptr for the
// monotonic clock; set once the registry is mapped.
void SetRegistryTimeSource(TimeSource* source);
}  // namespace detail

// Card time units: 10 microseconds.
inline constexpr uint64_t k100nsPerTick = 100;

}  // namespace qn::cardsim
