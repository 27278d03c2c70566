// The switch of the cued file on air, in step with the output threads: the
// cued graph gets its start time and position, runs (unless it is to wait on
// its first frame) and changes places with the graph on air; both output
// threads are told, and the switch waits until each has moved to the new
// graph. The wait is bounded (kSwitchWaitMs of card time, the periods in which
// the threads take it, or as long in real time while the card clock stands
// still: CardTimeBound.h): a close, or an application that holds the
// video-play lock while it switches, ends it with 0, and the threads take the
// switch when they can.
#include "sdk/engine/CardTimeBound.h"
#include "sdk/engine/MainFunc.h"

uint32_t CPlayCardMainFunc::SwitchToNextMedia() {
    CMediaGraphManager* const m = m_pMediaGraphManager;
    if (m == nullptr || !m->IsMediaNextOpened()) return 0;
    // Without the card's time there is no start time to give: nothing changes.
    int64_t t = 0;
    if (!GetCardTime(0, &t)) return 0;
    // Field-wise overlay updates lag four frames behind.
    if (m_bCgUpdateField.load() != 0) t -= FramesToTime(4);
    GiveGraphsStartTime(t);
    m->PrepareMediaNextSwitch();
    int64_t start = 0, stop = 0, position = 0;
    m->MediaNextGetPositions(&start, &stop);
    m->MediaNextGetCurrentPosition(&position);
    if (position < start) return 0;
    position -= start;
    m_csState.Enter();
    m_rtTimeBase = t;
    m_rtStartPosition = position;
    const bool firstFramePause = m_bFirstFramePause != 0;
    m_csState.Leave();
    if (!firstFramePause) m->MediaNextRun();
    m->SwapMediaGraphs();
    m_csState.Enter();
    const uint32_t onAir = m->m_nOnAirIndex;
    const bool flipped = onAir != m_nOnAirGraph;
    if (flipped) {
        m_bVideoSwitchPending.store(1);
        m_bAudioSwitchPending.store(1);
        m_nOnAirGraph = onAir;
        m_rcSwitchDveSource = m_rcNextDveSource;
        m_rcSwitchDveDest = m_rcNextDveDest;
        m_rcSwitchPictureWindow = m_rcNextPictureWindow;
    }
    m_csState.Leave();
    // The graphs did not change places: the file on air stays, the cued one
    // stays cued.
    if (!flipped) return 0;
    m_nUnchangedRendererPolls = 0;
    m->MediaNextStopAndReset();
    qn::engine::CardTimeBound bound(kSwitchWaitMs, qn::os::MonotonicTimeMs(), m_nClockStillWaitMs.load());
    for (;;) {
        m_csState.Enter();
        const bool pending = m_bVideoSwitchPending.load() != 0 || m_bAudioSwitchPending.load() != 0;
        m_csState.Leave();
        if (!pending) return 1;
        if (StopRequested()) return 0;
        const bool known = GetCardTime(0, &t) != 0;
        if (bound.Expired(known, t, qn::os::MonotonicTimeMs())) return 0;
        qn::os::Sleep(1);
    }
}

uint32_t CPlayCardMainFunc::MediaSwitch() {
    if (m_pMediaGraphManager == nullptr) return 0;
    qn::os::ScopedLock lock(m_csMediaSwitch);
    // The application is told of the next end of file only: a pending signal
    // of the file that is leaving is cleared first.
    if (!m_pMediaGraphManager->ResetEndOfFileEvent()) return 0;
    return SwitchToNextMedia();
}
