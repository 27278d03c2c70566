// Card time that runs as fast as the threads it waits for. Under a manual card
// clock (the process's own, or the registry's shared one) card time moves only
// when told; here it moves one frame period at a time, each time once both
// playback rings of the card have taken a frame since the last move (or are
// full: an output thread's frame finds room only when the card plays one
// more), its capture rings are read down to a few frames and the test's
// producers say they are ahead, or once a real-time bound has run out, so that
// a stuck engine cannot hold a run for ever (the output's part of the wait may
// have a bound of its own). Play-out paths tested through the
// whole engine run on it rather than on the system clock, whose periods a busy
// machine cannot always give the threads that feed the output.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/cardsim/CardClock.h"
#include "platform/cardsim/InspectionFpga.h"

namespace qn::test {

class PacedCardClock {
public:
    struct Settings {
        uint32_t card = 0;
        // Moves card time on (a manual clock's Advance, the shared clock's).
        std::function<void(uint64_t delta100ns)> advance;
        // Whether the test's producers are ahead; none: always.
        std::function<bool()> ahead;
        // Frames the capture threads may leave in each capture ring.
        uint32_t captureBacklog = 4;
        // Real time one period waits for the threads at most.
        uint32_t boundMs = 2000;
        // Real time it waits at most for the output and capture threads to
        // have taken their frames (0: boundMs). Longer than boundMs where a
        // thread that never sleeps must not hold card time for long, but a
        // period the output threads had no time for would pass over a frame.
        uint32_t outputBoundMs = 0;
    };
    static constexpr uint64_t kPeriod100ns = 400000;

    explicit PacedCardClock(Settings settings) : settings_(std::move(settings)) {}
    ~PacedCardClock() { Stop(); }
    PacedCardClock(const PacedCardClock&) = delete;
    PacedCardClock& operator=(const PacedCardClock&) = delete;

    // One period: waits for the threads, then moves card time on; false when
    // the bound ran out first.
    bool Step();
    // Steps on a thread of its own until Stop.
    void Start();
    void Stop();

    uint64_t periods() const { return periods_.load(); }
    uint64_t stalls() const { return stalls_.load(); }

private:
    bool Through(const qn::cardsim::RingCounters& ring, uint64_t last) const;

    Settings settings_;
    uint64_t lastVideo_ = 0;
    uint64_t lastAudio_ = 0;
    std::atomic<uint64_t> periods_{0};
    std::atomic<uint64_t> stalls_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The process's card time on a manual clock paced as above, for as long as
// the object lives: the clock is installed, card 0 is powered on afresh (card
// time 0, every ring idle) and left on for ten seconds, as a card is by the time
// a program opens it; Start then runs the pacing. `ahead` is replaced only
// while the pacing is stopped. The system clock comes back at the end.
class PacedManualClock {
public:
    // Frames the capture threads may leave in each capture ring (all of them:
    // card time does not wait for the capture threads).
    static constexpr uint32_t kAnyCaptureBacklog = 8;
    explicit PacedManualClock(std::function<bool()> ahead = nullptr, uint32_t captureBacklog = 4);
    ~PacedManualClock();
    PacedManualClock(const PacedManualClock&) = delete;
    PacedManualClock& operator=(const PacedManualClock&) = delete;

    void SetAhead(std::function<bool()> ahead) { ahead_ = std::move(ahead); }
    void Start() { pacing_.Start(); }
    // Stops the pacing (card time stands still until Start).
    void Stop() { pacing_.Stop(); }
    PacedCardClock& pacing() { return pacing_; }

private:
    qn::cardsim::ManualTimeSource source_;
    std::function<bool()> ahead_;
    PacedCardClock pacing_;
};

}  // namespace qn::test
