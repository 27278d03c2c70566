// The graph monitor thread and the application's end-of-file event. Every
// 40 ms the monitor asks the graph manager whether the file on air has ended;
// at its end it switches to the cued file (when automatic switching is on)
// and then signals the end-of-file event, so that the application, told after
// the cued file is on air, can cue the next one.
//
// The monitor also watches the on-air video renderer: one that streams but
// takes no new frame for more than kStallPolls polls counts a stall; and a
// running recording, which ends when its recorder cannot write the file
// (RecorderFront.cpp).
//
// The graph manager keeps one end-of-file handle. It is handed over, signalled,
// reset and withdrawn only under the media-switch lock, so a handle that the
// application has closed is never signalled.
#include <algorithm>

#include "sdk/engine/MainFunc.h"

namespace {

constexpr uint32_t kMonitorPollMs = 40;

}  // namespace

uint32_t CPlayCardMainFunc::GraphMonitorThread() {
    // Created before the threads start and closed only after they have ended.
    const qn::os::Handle exitEvent = m_hExitEvent;
    CMediaGraphManager* const m = m_pMediaGraphManager;
    if (m == nullptr) return IdleUntilStopped();
    while (!StopRequested() && qn::os::WaitForSingleObject(exitEvent, 0) == qn::os::WaitResult::Timeout) {
        m_csMediaSwitch.Enter();
        uint32_t endOfFile = 0;
        if (m->CheckMediaEndOfFile(&endOfFile) && endOfFile != 0) {
            m_csState.Enter();
            const bool autoSwitch = m_bAutoSwitch != 0;
            m_csState.Leave();
            if (autoSwitch) SwitchToNextMedia();
            m->SetEndOfFileEvent();
        }
        WatchRendererPosition(*m);
        m_csMediaSwitch.Leave();
        WatchRecorder();
        // The close's exit event cuts the pause short.
        if (qn::os::WaitForSingleObject(exitEvent, kMonitorPollMs) != qn::os::WaitResult::Timeout) break;
    }
    return 0;
}

void CPlayCardMainFunc::WatchRendererPosition(CMediaGraphManager& m) {
    int32_t streaming = 0;
    int64_t lastFrameTime = 0;
    const bool known = m.MediaGetRendererPosition(&streaming, &lastFrameTime) != 0;
    // A paused or stopped renderer, or one that took a frame, is not stalled.
    if (!known || streaming == 0 || lastFrameTime != m_llLastRendererFrameTime) {
        m_llLastRendererFrameTime = lastFrameTime;
        m_nUnchangedRendererPolls = 0;
        return;
    }
    if (m_nUnchangedRendererPolls.fetch_add(1) + 1 > kStallPolls) {
        m_nUnchangedRendererPolls = 0;
        qn::os::ScopedLock lock(m_csState);
        ++m_nRendererStalls;
    }
}

uint32_t CPlayCardMainFunc::RendererStallCount() {
    qn::os::ScopedLock lock(m_csState);
    return m_nRendererStalls;
}

uint32_t CPlayCardMainFunc::InitialEndOfFilePlaybackEvent(const wchar_t* name, QnHandle* event) {
    if (name == nullptr || event == nullptr || m_pMediaGraphManager == nullptr) return 0;
    // Auto-reset, not signalled; an existing name gives a new handle of the same event.
    const qn::os::Handle h = qn::os::CreateEvent(qn::os::WideToUtf8(name).c_str(), false, false);
    if (h == qn::os::kNullHandle) return 0;
    *event = h;
    qn::os::ScopedLock lock(m_csMediaSwitch);
    m_EndOfFileEvents.push_back(h);
    // An earlier handle stays the application's to close.
    m_pMediaGraphManager->m_hEndOfFileEvent = h;
    return 1;
}

uint32_t CPlayCardMainFunc::CloseEndOfFilePlaybackEvent(QnHandle event) {
    qn::os::ScopedLock lock(m_csMediaSwitch);
    const auto it = std::find(m_EndOfFileEvents.begin(), m_EndOfFileEvents.end(), event);
    // Only a handle this engine handed out is closed.
    if (event == qn::os::kNullHandle || it == m_EndOfFileEvents.end()) return 0;
    m_EndOfFileEvents.erase(it);
    // Withdrawn from the manager before it is closed, so it is never signalled again.
    if (m_pMediaGraphManager != nullptr && m_pMediaGraphManager->m_hEndOfFileEvent == event) {
        m_pMediaGraphManager->m_hEndOfFileEvent = qn::os::kNullHandle;
    }
    qn::os::CloseHandle(event);
    return 1;
}
