// The switch of the cued file on air, in step with the output threads: the
// cued graph gets its start time and position, runs (unless it is to wait on
// its first frame) and changes places with the graph on air; both output
// threads are told, and the switch waits until each has moved to the new
// graph. The wait is bounded (kSwitchWaitMs of card time, the periods in which
// the threads take it, or as long in real time while the card clock stands
// still: CardTimeBound.h): a close, or an application that holds the
// video-play lock while it switches, ends it with 0, and the threads take the
// switch when they can.
//
// The seam: the output threads play what the leaving graph has queued before
// they move to the cued one, so the cued file starts at the due time of the
// leaving file's last queued picture plus one period where that is later than
// the card time of the call: its first picture then goes on air in the period
// after that one, none shown twice. Where it is not later, the start is the
// card's time as without a seam, so that the cued graph keeps the output's
// whole lead to queue its first picture. The leaving graph's renderers run on
// until it stops: what they queue before the start still plays (it fills the
// periods up to it), what lies beyond is dropped, and each output thread
// moves to the cued graph once the start is due and the leaving queue played.
#include "sdk/engine/CardTimeBound.h"
#include "sdk/engine/FrameTime.h"
#include "sdk/engine/MainFunc.h"

uint32_t CPlayCardMainFunc::SwitchToNextMedia() {
    CMediaGraphManager* const m = m_pMediaGraphManager;
    if (m == nullptr || !m->IsMediaNextOpened()) return 0;
    // Without the card's time there is no start time to give: nothing changes.
    int64_t t = 0;
    if (!GetCardTime(0, &t)) return 0;
    // Field-wise overlay updates lag four frames behind.
    if (m_bCgUpdateField.load() != 0) t -= FramesToTime(4);
    // Before the start time is handed on: it follows the leaving file's last
    // queued picture.
    m_csState.Enter();
    const uint32_t leaving = m_nOnAirGraph;
    bool seam = false;
    t = SeamStart(leaving, t, &seam);
    m_csState.Leave();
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
    m_bSeamPending = seam;
    m_nSeamChannel = (leaving & 1) ^ 1;
    m_rtSeamPicture = t;
    m_bSeamAudioBased = false;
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
        m_rtSwitchStart = t;
        m_bSwitchSeam = seam;
        m_rcSwitchDveSource = m_rcNextDveSource;
        m_rcSwitchDveDest = m_rcNextDveDest;
        m_rcSwitchPictureWindow = m_rcNextPictureWindow;
    } else {
        // No seam to lay: the cued file's frames keep the base they get.
        m_bSeamPending = false;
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

int64_t CPlayCardMainFunc::SeamStart(uint32_t leaving, int64_t cardStart, bool* seam) {
    *seam = false;
    CKxQueue<MediaFrame>& filled = (leaving & 1) == 0 ? m_qRender0VideoFilled : m_qRender1VideoFilled;
    // The output threads only take from the head: the last record found stays the last.
    MediaFrame last{};
    bool queued = false;
    for (int32_t at = 0; at >= 0;) {
        MediaFrame record{};
        if (!filled.PeekAt(&at, &record)) break;
        last = record;
        queued = true;
    }
    const int64_t next = last.time + FramesToTime(1);
    // Nothing queued beyond the card's time (a file ended and its pictures
    // played, none on air, or a renderer behind): the card's time.
    if (!queued || next <= cardStart) return cardStart;
    *seam = true;
    return next;
}

bool CPlayCardMainFunc::LeavingQueuePlayed(CKxQueue<MediaFrame>& filled, CKxQueue<MediaFrame>& free, int64_t tick) {
    if (!m_bSwitchSeam) return filled.IsEmpty();
    // The leaving graph's renderers run on until it stops: what they queue
    // from the cued file's start on is dropped, and what comes before it (the
    // sound of the pictures already queued, say) still plays, up to the tick
    // at which the start is due.
    for (MediaFrame head{}; filled.Peek(&head, 0) && head.time >= m_rtSwitchStart;) {
        filled.RemoveHead();
        free.Push(head);
    }
    const int64_t startDue = qn::engine::SaturatingAdd(m_rtSwitchStart, FramesToTime(m_nMediaBufferNumber.load()));
    return filled.IsEmpty() && tick >= startDue;
}

void CPlayCardMainFunc::LayOnTheSeam(uint32_t pair, const MediaFrame& frame, int64_t* base, int64_t position) {
    if (!m_bSeamPending || frame.rebase == 0 || RenderChannelOf(pair) != m_nSeamChannel) return;
    const bool video = pair == kRender0VideoPair || pair == kRender1VideoPair;
    if (!video) {
        m_bSeamAudioBased = true;
        return;
    }
    m_bSeamPending = false;
    // The base that puts this picture on the seam; the file's sound keeps its
    // place beside it.
    int64_t at = 0;
    if (!qn::engine::RebaseFrameTime(frame.time, *base, position, &at)) return;
    const int64_t shift = m_rtSeamPicture - at;
    if (shift == 0) return;
    *base += shift;
    m_rtTimeBase += shift;
    if (m_bSeamAudioBased) (m_nSeamChannel == 0 ? m_rtRender0AudioTimeBase : m_rtRender1AudioTimeBase) += shift;
}

uint32_t CPlayCardMainFunc::MediaSwitch() {
    if (m_pMediaGraphManager == nullptr) return 0;
    qn::os::ScopedLock lock(m_csMediaSwitch);
    // The application is told of the next end of file only: a pending signal
    // of the file that is leaving is cleared first.
    if (!m_pMediaGraphManager->ResetEndOfFileEvent()) return 0;
    return SwitchToNextMedia();
}
