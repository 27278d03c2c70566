// Moves the shared manual card clock one frame period at a time, but only once
// the engine's output has kept up with the last move and the producer of the
// test is ahead: each of the card's playback rings, video and audio, has
// committed a frame since the last move, or is full (nothing is committed until
// the card plays a frame), and `ready` holds. A ring that has had nothing yet
// holds back every move but the first: the audio output thread's first tick
// waits for the card clock, starting at 0, to reach its first period, and the
// video output thread's first tick commits at once; a clock moved on while an
// output thread was still starting (its frame buffers made on a loaded machine)
// would find it more than its lead behind, and its restart would pass over the
// frames due in between. Both output threads are waited for, whichever stream
// the test looks at: a thread left more than its lead behind the card clock
// restarts its clock at the card time, and the other output thread takes that
// restart over, skipping the periods between (a period with nothing on air). On
// a real card the clock runs in real time; a test moving it faster must keep
// every thread that runs on it in step. The wait has a real-time bound only so
// that a stuck engine cannot hold a run for ever: on a busy machine the
// engine's threads may be kept from running for seconds, so the bound is
// generous (and longer still under the sanitizers); a passing run never meets
// it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "tests/support/Slowdown.h"

namespace qn::filters::test {

class ClockStepper {
public:
    template <class Ready>
    void Step(Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        const auto outputBehind = [&] {
            for (std::size_t i = 0; i < kRings.size(); ++i) {
                const uint64_t committed = Committed(kRings[i]);
                if (committed == 0 ? moves_ > 0 : committed <= last_[i] && Held(kRings[i]) < kRingSlots) return true;
            }
            return false;
        };
        while ((!ready() || outputBehind()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        for (std::size_t i = 0; i < kRings.size(); ++i) last_[i] = Committed(kRings[i]);
        ASSERT_TRUE(qn::cardsim::AdvanceSharedClock(kFrame));
        ++moves_;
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
    // Frames committed to a playback ring so far: put on air plus held.
    static uint64_t Committed(qn::cardsim::FpgaRing ring) {
        const qn::cardsim::RingCounters c = qn::cardsim::GetRingCounters(0, ring, 0);
        return c.frames + c.count;
    }
    static uint64_t Held(qn::cardsim::FpgaRing ring) { return qn::cardsim::GetRingCounters(0, ring, 0).count; }

    static constexpr std::array<qn::cardsim::FpgaRing, 2> kRings = {qn::cardsim::FpgaRing::VideoPlayback,
                                                                    qn::cardsim::FpgaRing::AudioPlayback};
    static constexpr int64_t kFrame = 400000;
    static constexpr std::chrono::seconds kBound{20 * qn::test::kSlowdown};
    static constexpr uint32_t kRingSlots = 8;
    std::array<uint64_t, 2> last_{};
    int moves_ = 0;
};

}  // namespace qn::filters::test
