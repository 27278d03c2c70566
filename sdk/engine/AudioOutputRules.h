// The audio output thread's decisions for one tick of the output clock, as
// plain functions: how its clock moves, when a queued frame is played, and
// which mix goes out.
#pragma once

#include <cstdint>
#include <limits>

namespace qn::audio {

// Frames of lead: a frame written at the tick `next` is stamped next + 8
// periods, and a clock more than 8 periods away from the card's is restarted.
inline constexpr int64_t kClockLeadFrames = 8;

// Whether the clock at tick `next` still waits for the card to reach the next
// tick. A card time more than kClockLeadFrames periods below `next` went back:
// it is not waited for (the clock is restarted instead).
bool OutputClockWaits(int64_t next, int64_t cardTime, int64_t period);

// How the clock moves at a tick.
enum class ClockStep {
    Resync,   // restart at the card time, and tell the other output thread
    Adopt,    // take the time the other output thread restarted at
    Advance,  // one period on
};
// The first tick, a clock more than kClockLeadFrames periods behind the card,
// or (with a card) a card time that went more than that below the clock
// restart it; else a restart of the other thread is adopted; else one period on.
ClockStep StepOutputClock(bool first, int64_t next, int64_t cardTime, int64_t period, bool simulation,
                          bool otherResynced);

// Where a queued frame stands at a tick of the output clock.
enum class FrameTiming {
    Ahead,  // not due yet: it stays queued
    Due,    // the frame to play at this tick
    Late,   // a newer frame is due as well: this one is dropped
};

// The "next due" of a frame that has no successor in its queue.
inline constexpr int64_t kNoNextFrame = std::numeric_limits<int64_t>::max();

// A frame due at `due` whose successor is due at `nextDue`, at the tick `now`:
// ahead while due > now; due while the successor is not (nextDue > now); late
// otherwise.
FrameTiming ClassifyQueuedFrame(int64_t due, int64_t nextDue, int64_t now);

// When a captured frame with card time `time` is due: `lead` frames of lead,
// plus the delay line's length while the delay is on.
int64_t CapturedFrameDue(int64_t time, uint32_t lead, bool delayOn, uint32_t delayFrames, int64_t period);

// What a tick writes to the card.
enum class OutputChoice { Silence, Media, Captured };

// Mode 1: the media mix while media playback is on, else the captured mix.
// Mode 2: the source's mix (1 captured, 2 media). A source whose mix was not
// made this tick (no frame due, or muted) gives silence, and so do mode 0 and
// mode 2 without a source (0), which choose nothing to hear.
OutputChoice ChooseAudioOutput(uint32_t mode, uint32_t source, bool mediaPlayback, bool mediaMixed, bool capturedMixed);

}  // namespace qn::audio
