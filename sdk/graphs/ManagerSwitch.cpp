// The switch of the card's media graph manager (prepare the cued graph, run
// it, swap the roles, stop and empty the graph that left the air), the
// end-of-file check and the on-air renderer's position.
#include <chrono>

#include "platform/graph/GraphResults.h"
#include "sdk/base/LogWriter.h"
#include "sdk/graphs/CardGraphManager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls a renderer's busy flag (`busyOf` on the graph) until it reads 0 or
// `boundMs` have passed: true when it read 0. A renderer that is missing or
// cannot answer is idle.
bool WaitUntilIdle(CFilterGraph& graph, BOOL (CFilterGraph::*busyOf)(int*), uint32_t boundMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        int busy = 0;
        (graph.*busyOf)(&busy);
        if (busy == 0) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        qn::os::Sleep(1);
    }
}

}  // namespace

uint32_t CCardGraphManager::SetStartTime(int64_t cardTime) {
    qn::os::ScopedLock lock(m_cs);
    m_llStartTime = cardTime;
    return 1;
}

uint32_t CCardGraphManager::PrepareMediaNextSwitch() {
    qn::os::ScopedLock lock(m_cs);
    const qn::graphs::LockHolds::Hold hold(m_SwitchHolds, qn::graphs::SwitchStep::Prepare);
    CFilterGraph& cued = Cued();
    HandStartTime(cued);
    cued.SetAudioVolume(static_cast<int>(m_nVolumeSource == kFromCued ? m_nCuedVolume : m_nOnAirVolume));
    return SendDestWindow(cued, m_nRectSource == kFromCued ? m_rcCuedDest : m_rcOnAirDest);
}

uint32_t CCardGraphManager::MediaNextRun() {
    qn::os::ScopedLock lock(m_cs);
    const qn::graphs::LockHolds::Hold hold(m_SwitchHolds, qn::graphs::SwitchStep::Run);
    CFilterGraph& cued = Cued();
    if (!cued.Play()) {
        return 0;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRunWaitMs);
    while (!cued.IsRunning()) {
        if (Clock::now() >= deadline) {
            GetLogWriter().WriteFormat(
                "CMediaGraphManager::MediaNextRun: the cued graph of card %u did not run "
                "within %u ms",
                m_nCardIndex, kRunWaitMs);
            return 0;
        }
        qn::os::Sleep(0);
        if (!cued.Play()) {
            return 0;
        }
    }
    return 1;
}

void CCardGraphManager::DrainRenderers(CFilterGraph& graph) {
    graph.SetRenderSuspended(1);
    // Once both report idle no sample of this graph is inside a renderer, so
    // stopping it cannot wait on the engine's frame queues. A renderer that
    // stays busy is stopped with its graph, which ends its wait.
    const bool videoIdle = WaitUntilIdle(graph, &CFilterGraph::GetVideoRenderBusy, m_nBusyWaitMs);
    const bool audioIdle = WaitUntilIdle(graph, &CFilterGraph::GetAudioRenderBusy, m_nBusyWaitMs);
    if (!videoIdle || !audioIdle) {
        const char* busy = !videoIdle && !audioIdle ? "video and audio renderers"
                           : videoIdle              ? "audio renderer"
                                                    : "video renderer";
        GetLogWriter().WriteFormat(
            "CMediaGraphManager::SwapMediaGraphs: the %s of card %u, channel %u "
            "stayed busy for %u ms; swapped all the same",
            busy, m_nCardIndex, graph.m_nRenderChannel, m_nBusyWaitMs);
    }
}

uint32_t CCardGraphManager::SwapMediaGraphs() {
    qn::os::ScopedLock lock(m_cs);
    const qn::graphs::LockHolds::Hold hold(m_SwitchHolds, qn::graphs::SwitchStep::Swap);
    CFilterGraph& onAir = OnAir();
    if (onAir.m_bOpened) {
        DrainRenderers(onAir);
    }
    if (m_nOnAirIndex.load() == 1) {
        m_pOnAir = &m_Playback0;
        m_pCued = &m_Playback1;
        m_nOnAirIndex = 0;
    } else {
        m_pOnAir = &m_Playback1;
        m_pCued = &m_Playback0;
        m_nOnAirIndex = 1;
    }
    return 1;
}

uint32_t CCardGraphManager::MediaNextStopAndReset() {
    qn::os::ScopedLock lock(m_cs);
    const qn::graphs::LockHolds::Hold hold(m_SwitchHolds, qn::graphs::SwitchStep::StopAndReset);
    CFilterGraph& cued = Cued();
    if (!cued.m_bOpened) {
        return 1;
    }
    // Stop waits, bounded, until the graph reports stopped.
    if (!cued.Stop()) {
        return 0;
    }
    return cued.Reset() ? 1 : 0;
}

uint32_t CCardGraphManager::CheckMediaEndOfFile(uint32_t* endOfFile) {
    if (endOfFile == nullptr) {
        return 0;
    }
    qn::os::ScopedLock lock(m_cs);
    *endOfFile = 0;
    CFilterGraph& onAir = OnAir();
    IMediaEventEx* events = onAir.GetMediaEvent();
    if (events == nullptr) {
        return 0;
    }
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    if (FAILED(events->GetEvent(&code, &param1, &param2, 0))) {
        return 0;
    }
    if (code == EC_COMPLETE) {
        *endOfFile = 1;
        onAir.Pause();
    }
    events->FreeEventParams(code, param1, param2);
    return 1;
}

uint32_t CCardGraphManager::SetEndOfFileEvent() {
    const qn::os::Handle event = m_hEndOfFileEvent.load();
    return event == qn::os::kNullHandle ? 0 : (qn::os::SetEvent(event) ? 1 : 0);
}

uint32_t CCardGraphManager::ResetEndOfFileEvent() {
    const qn::os::Handle event = m_hEndOfFileEvent.load();
    return event == qn::os::kNullHandle ? 0 : (qn::os::ResetEvent(event) ? 1 : 0);
}

uint32_t CCardGraphManager::MediaGetRendererPosition(int32_t* streaming, int64_t* lastFrameTime) {
    if (streaming == nullptr || lastFrameTime == nullptr) {
        return 0;
    }
    qn::os::ScopedLock lock(m_cs);
    return OnAir().GetRendererPosition(streaming, lastFrameTime) ? 1 : 0;
}
