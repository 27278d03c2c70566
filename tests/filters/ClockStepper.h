// Moves the shared manual card clock one frame period at a time, but only
// once the engine's output has kept up with the last move and the producer
// of the test is ahead: the card's playback ring of `ring` has committed a
// frame since the last move, or is full (nothing is committed until the card
// plays a frame), and `ready` holds. The wait has a real-time bound only so
// that a stuck engine cannot hold a run for ever: on a busy machine the
// engine's threads may be kept from running for seconds, so the bound is
// generous (and longer still under the sanitizers); a passing run never
// meets it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "tests/support/Slowdown.h"

namespace qn::filters::test {

class ClockStepper {
public:
    explicit ClockStepper(qn::cardsim::FpgaRing ring = qn::cardsim::FpgaRing::VideoPlayback) : ring_(ring) {}

    // Frames committed to the playback ring so far: put on air plus held.
    uint64_t Committed() const {
        const qn::cardsim::RingCounters c = qn::cardsim::GetRingCounters(0, ring_, 0);
        return c.frames + c.count;
    }
    template <class Ready>
    void Step(Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        const auto outputBehind = [&] {
            return Committed() <= last_ && qn::cardsim::GetRingCounters(0, ring_, 0).count < kRingSlots;
        };
        while ((!ready() || outputBehind()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        last_ = Committed();
        ASSERT_TRUE(qn::cardsim::AdvanceSharedClock(kFrame));
    }
    // Steps until `done` holds, at most `steps` times.
    template <class Done, class Ready>
    bool StepUntil(Done done, int steps, Ready ready) {
        for (int i = 0; i < steps; ++i) {
            if (done()) return true;
            Step(ready);
        }
        return done();
    }
    template <class Done>
    bool StepUntil(Done done, int steps) {
        return StepUntil(done, steps, [] { return true; });
    }

private:
    static constexpr int64_t kFrame = 400000;
    static constexpr std::chrono::seconds kBound{20 * qn::test::kSlowdown};
    static constexpr uint32_t kRingSlots = 8;
    qn::cardsim::FpgaRing ring_;
    uint64_t last_ = 0;
};

}  // namespace qn::filters::test
