// The capture delay line: its frames (750 video and 750 audio records by
// default, allocated whole when the delay is turned on, so that the capture
// threads never allocate), its length, and turning it off only once the
// capture threads have left it.
#include "sdk/engine/CaptureDelayLine.h"

#include "platform/os/Os.h"
#include "sdk/base/LogWriter.h"
#include "sdk/engine/MainFunc.h"

namespace {

// The delay is counted in frames of 25 a second, whatever the video mode.
constexpr uint32_t kDelayFramesPerSecond = 25;
constexpr uint32_t kMaxDelaySeconds = 30;
constexpr uint32_t kMaxDelayFrames = kMaxDelaySeconds * kDelayFramesPerSecond;

// Round numbers wrap: `a` is `b` or later.
bool NotBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 0; }

}  // namespace

// ---------------------------------------------------------------- the gate

void CCaptureDelayGate::ThreadStarted(uint32_t thread) {
    if (thread >= kThreads) return;
    m_nLeftRound[thread].store(m_nRound.load() - 1);
    m_bRunning[thread].store(1);
}

void CCaptureDelayGate::ThreadEnded(uint32_t thread) {
    if (thread < kThreads) m_bRunning[thread].store(0);
}

void CCaptureDelayGate::PassEnded(uint32_t thread, uint32_t token) {
    if (thread < kThreads) m_nLeftRound[thread].store(token);
}

bool CCaptureDelayGate::HaveLeft(uint32_t round) const {
    for (uint32_t t = 0; t < kThreads; ++t) {
        if (m_bRunning[t].load() != 0 && !NotBefore(m_nLeftRound[t].load(), round)) return false;
    }
    return true;
}

bool CCaptureDelayGate::WaitUntilLeft(uint32_t round, uint32_t timeoutMs) const {
    const uint64_t start = qn::os::MonotonicTimeMs();
    while (!HaveLeft(round)) {
        if (qn::os::MonotonicTimeMs() - start >= timeoutMs) return HaveLeft(round);
        qn::os::Sleep(1);
    }
    return true;
}

// ---------------------------------------------------------------- the engine's delay

void CPlayCardMainFunc::ReleaseDelayLine() {
    for (uint32_t pair : {kDelayVideoPair, kDelayAudioPair}) {
        const FramePair p = GetFramePair(pair);
        DrainQueue(*p.free);
        DrainQueue(*p.filled);
        p.pool->Release();
    }
    m_bDelayLineKept = 0;
}

uint32_t CPlayCardMainFunc::CapturedStreamEnableDelay() {
    if (m_bCapturedStreamDelay.load() != 0) return 1;  // on already: nothing more is allocated
    if (m_bDelayLineKept != 0) {
        // A line an earlier disable had to keep: while a thread may still be in
        // it, it serves again as it stands; once both have left, it goes.
        if (!m_DelayGate.HaveLeft(m_nDelayKeptRound)) {
            m_bCapturedStreamDelay.store(1);
            return 1;
        }
        ReleaseDelayLine();
    }
    if (!FillFramePair(kDelayVideoPair) || !FillFramePair(kDelayAudioPair)) {
        // No thread has seen the line: what was made goes at once.
        ReleaseDelayLine();
        return 0;
    }
    m_bCapturedStreamDelay.store(1);
    return 1;
}

uint32_t CPlayCardMainFunc::CapturedStreamDisableDelay() {
    m_bCapturedStreamDelay.store(0);
    if (!DelayLineAllocated()) return 1;
    const uint32_t round = m_DelayGate.OpenRound();
    if (!m_DelayGate.WaitUntilLeft(round, m_nDelayLeaveTimeoutMs)) {
        // A capture thread may still hold one of the line's frames: the close frees them.
        m_bDelayLineKept = 1;
        m_nDelayKeptRound = round;
        GetLogWriter().WriteFormat("card %u: capture delay off: the capture threads did not leave the delay line",
                                   m_nCardNumber);
        return 0;
    }
    ReleaseDelayLine();
    return 1;
}

uint32_t CPlayCardMainFunc::CapturedStreamSetDelayTime(uint32_t seconds, uint32_t frames) {
    if (frames >= kDelayFramesPerSecond || seconds > kMaxDelaySeconds) return 0;
    const uint32_t total = seconds * kDelayFramesPerSecond + frames;
    if (total > kMaxDelayFrames) return 0;
    m_csState.Enter();
    m_nVideoDelayFrames = total;
    m_nAudioDelayFrames = total;
    m_csState.Leave();
    return 1;
}
