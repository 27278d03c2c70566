// The audio output thread's decisions for one tick of the output clock, as
// plain functions: when a queued frame is played, and which mix goes out.
#pragma once

#include <cstdint>
#include <limits>

namespace qn::audio {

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
