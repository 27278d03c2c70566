/*
 * Holds the stateless decisions of one audio output tick. The clock is first held back or moved,
 * the queued frames are then judged against its new time, and finally a mix is chosen from those
 * made. The wait and the step share one test for a card time that went back, so a wait ended by it
 * leads to a restart when a card is present.
 */
#include "sdk/engine/AudioOutputRules.h"

#include "sdk/engine/FrameTime.h"

namespace qn::audio {

namespace {

bool WentBack(int64_t next, int64_t cardTime, int64_t period) { return cardTime < next - kClockLeadFrames * period; }

}  // namespace

bool OutputClockWaits(int64_t next, int64_t cardTime, int64_t period) {
    return next + period > cardTime && !WentBack(next, cardTime, period);
}

ClockStep StepOutputClock(bool first, int64_t next, int64_t cardTime, int64_t period, bool simulation,
                          bool otherResynced) {
    // With next 1000 and period 40, a card time of 1321 restarts the clock and 1320 does not.
    if (first || next + kClockLeadFrames * period < cardTime) return ClockStep::Resync;
    // Without a card the clock is not paced and runs ahead of the card time.
    if (!simulation && WentBack(next, cardTime, period)) return ClockStep::Resync;
    return otherResynced ? ClockStep::Adopt : ClockStep::Advance;
}

FrameTiming ClassifyQueuedFrame(int64_t due, int64_t nextDue, int64_t now) {
    if (due > now) return FrameTiming::Ahead;
    return nextDue > now ? FrameTiming::Due : FrameTiming::Late;
}

int64_t CapturedFrameDue(int64_t time, uint32_t lead, bool delayOn, uint32_t delayFrames, int64_t period) {
    const int64_t frames = static_cast<int64_t>(lead) + (delayOn ? static_cast<int64_t>(delayFrames) : 0);
    return qn::engine::SaturatingAdd(time, frames * period);
}

OutputChoice ChooseAudioOutput(uint32_t mode, uint32_t source, bool mediaPlayback, bool mediaMixed,
                               bool capturedMixed) {
    // A mix not made becomes silence; the other source never stands in for it.
    const auto media = [&] { return mediaMixed ? OutputChoice::Media : OutputChoice::Silence; };
    const auto captured = [&] { return capturedMixed ? OutputChoice::Captured : OutputChoice::Silence; };
    switch (mode) {
        case 1:
            return mediaPlayback ? media() : captured();
        case 2:
            if (source == 2) return media();
            if (source == 1) return captured();
            return OutputChoice::Silence;
        default:
            return OutputChoice::Silence;
    }
}

}  // namespace qn::audio
