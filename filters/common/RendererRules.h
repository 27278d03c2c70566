// What the kit's two renderers share beside the exchange table: when a sample
// is presented, how a suspended renderer consumes its samples and reports
// itself busy, the end of stream sent at once, and the two completions a
// stream's samples can raise (late samples past the stream's duration and the
// end of the play range).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/graph/Renderer.h"

namespace qn::filters {

// The schedule mode in which samples wait for their time on the graph's
// clock; in any other mode they are rendered as they come and the engine
// paces the frames by the times the renderer stamps.
inline constexpr int32_t kScheduleOnGraphClock = 4096;

// ShouldDrawSampleNow's answer for a schedule mode.
inline HRESULT DrawAnswerFor(int32_t scheduleMode) { return scheduleMode == kScheduleOnGraphClock ? S_FALSE : S_OK; }

// The render channel that delivers through graph 1's exchange and raises no
// completion of its own (the transport-stream graph's).
inline constexpr int32_t kChannelWithoutCompletion = 2;

// End of stream without waiting for the clock to reach the stream's end:
// EC_COMPLETE at once, when the stream has ended and its completion is neither
// sent nor waiting on a timer. For SendEndOfStream (under the renderer lock).
void SendEndOfStreamAtOnce(CBaseRenderer& renderer);

// The suspend flag and the busy flag the SDK polls: while suspended a sample
// is consumed without reaching the card. Busy is raised before the suspend
// flag is read, so once SetSuspended(true) has returned and Busy() has read
// false, no sample reaches the card any more.
class RenderGate {
public:
    void SetSuspended(bool suspended) { suspended_.store(suspended); }
    bool Suspended() const { return suspended_.load(); }
    bool Busy() const { return busy_.load(); }

    // Runs `render` unless suspended (then S_OK), busy meanwhile.
    template <class Render>
    HRESULT Run(Render&& render) {
        busy_.store(true);
        if (suspended_.load()) {
            busy_.store(false);
            return S_OK;
        }
        const HRESULT hr = render();
        busy_.store(false);
        return hr;
    }

private:
    std::atomic<bool> suspended_{false};
    std::atomic<bool> busy_{false};
};

// The start and end times of the last three samples, newest first (S0, S1,
// S2 and E0, E1, E2), from which both renderers judge a stream regular.
struct SampleHistory {
    int64_t start[3] = {};
    int64_t end[3] = {};

    // The first sample after a start (or a rate change): all three are it.
    void Reset(int64_t s, int64_t e) {
        start[0] = start[1] = start[2] = s;
        end[0] = end[1] = end[2] = e;
    }
    void Shift(int64_t s, int64_t e) {
        start[2] = start[1];
        start[1] = start[0];
        start[0] = s;
        end[2] = end[1];
        end[1] = end[0];
        end[0] = e;
    }
    void Take(int64_t s, int64_t e, bool restart) {
        if (restart) {
            Reset(s, e);
        } else {
            Shift(s, e);
        }
    }
};

// The completions a stream's samples raise, each an EC_COMPLETE:
// - late: a sample that starts past the stream's duration (in point + start >
//   duration) is late; six late samples in a row raise nothing, the seventh
//   and every further one raise one; a sample within the duration starts the
//   count again. A duration of 0 is unknown: nothing is late.
// - range end: once enabled, the first sample that ends at or after the play
//   range's last frame (end >= out - in - frame) raises one. It fires once for
//   each play range: SetPlayRange arms it again.
// Channel 2 raises neither (and resets the late count). Settings come from the
// SDK's threads, samples from the streaming thread.
class StreamEndRules {
public:
    static constexpr uint32_t kLateSamplesBeforeCompletion = 6;

    void SetPlayRange(int64_t in, int64_t out, int64_t frame);
    void SetStreamDuration(int64_t duration);
    void EnableRangeEnd(bool enable);

    // For one sample with a payload: the number of EC_COMPLETEs to raise (0 to 2).
    int CompletionsFor(int64_t start, int64_t end, int32_t channel);
    // A duration above 0 is set and the sample starts or ends past it.
    bool PastDuration(int64_t start, int64_t end);

    uint32_t LateCount() const { return late_.load(); }

private:
    qn::os::CriticalSection lock_;
    // Under the lock.
    int64_t in_ = 0;
    int64_t out_ = 0;
    int64_t frame_ = 0;
    int64_t duration_ = 0;
    bool rangeEndEnabled_ = false;
    bool rangeEndFired_ = false;  // cleared by SetPlayRange
    // Polled without the lock.
    std::atomic<uint32_t> late_{0};
};

}  // namespace qn::filters
