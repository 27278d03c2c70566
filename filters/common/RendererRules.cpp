#include "filters/common/RendererRules.h"

namespace qn::filters {

void SendEndOfStreamAtOnce(CBaseRenderer& renderer) {
    if (renderer.IsEndOfStream() && !renderer.IsEndOfStreamDelivered() && !renderer.IsEndOfStreamTimerPending()) {
        renderer.NotifyEndOfStream();
    }
}

void StreamEndRules::SetPlayRange(int64_t in, int64_t out, int64_t frame) {
    qn::os::ScopedLock lock(lock_);
    in_ = in;
    out_ = out;
    frame_ = frame;
    // Every range arms its end again: a range end that fired once for the
    // renderer's life would let a second range on the same graph run past
    // its out point.
    rangeEndFired_ = false;
}

void StreamEndRules::SetStreamDuration(int64_t duration) {
    qn::os::ScopedLock lock(lock_);
    duration_ = duration;
}

void StreamEndRules::EnableRangeEnd(bool enable) {
    qn::os::ScopedLock lock(lock_);
    rangeEndEnabled_ = enable;
}

int StreamEndRules::CompletionsFor(int64_t start, int64_t end, int32_t channel) {
    if (channel == kChannelWithoutCompletion) {
        late_.store(0);
        return 0;
    }
    // Sums in 128 bits: no setting makes them wrap.
    using Wide = __int128;
    qn::os::ScopedLock lock(lock_);
    int completions = 0;
    if (duration_ > 0 && Wide{in_} + start > duration_) {
        const uint32_t late = late_.load();
        if (late < kLateSamplesBeforeCompletion) {
            late_.store(late + 1);
        } else {
            ++completions;
        }
    } else {
        late_.store(0);
    }
    if (rangeEndEnabled_ && !rangeEndFired_ && Wide{end} >= Wide{out_} - in_ - frame_) {
        rangeEndFired_ = true;
        ++completions;
    }
    return completions;
}

bool StreamEndRules::PastDuration(int64_t start, int64_t end) {
    qn::os::ScopedLock lock(lock_);
    return duration_ > 0 && (start > duration_ || end > duration_);
}

}  // namespace qn::filters
