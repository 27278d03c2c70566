// The engine's seven worker threads (owner modes only): started by the open in
// the order video output, audio output (both at time-critical priority), video
// capture, audio capture, preview, overlay snapshot, and the graph monitor
// last, once the media graph manager is set up. Each runs a virtual body of the
// engine through one entry routine. All end on the stop flag or the exit
// event; the close waits for them in bounded rounds.
//
// The bodies live with their concerns (the output, capture, preview, overlay
// snapshot and graph monitor files); IdleUntilStopped is what a body runs when
// it cannot work (no memory for its buffers): it ends within one wait round of
// the stop flag or the exit event.
#include "sdk/engine/MainFunc.h"

namespace {

// How long an idle body waits for the exit event before it looks at the stop flag again.
constexpr uint32_t kIdleWaitMs = 100;

template <uint32_t (CPlayCardMainFunc::*Body)()>
uint32_t RunWorkerThread(void* engine) {
    return (static_cast<CPlayCardMainFunc*>(engine)->*Body)();
}

}  // namespace

uint32_t CPlayCardMainFunc::StartWorkerThread(uint32_t thread) {
    struct Worker {
        qn::os::ThreadProc entry;
        qn::os::Handle CPlayCardMainFunc::*handle;
        int priority;
    };
    static const Worker kWorkers[kWorkerThreads] = {
        {&RunWorkerThread<&CPlayCardMainFunc::VideoOutputThread>, &CPlayCardMainFunc::m_hVideoOutputThread,
         qn::os::kThreadPriorityTimeCritical},
        {&RunWorkerThread<&CPlayCardMainFunc::AudioOutputThread>, &CPlayCardMainFunc::m_hAudioOutputThread,
         qn::os::kThreadPriorityTimeCritical},
        {&RunWorkerThread<&CPlayCardMainFunc::VideoCaptureThread>, &CPlayCardMainFunc::m_hVideoCaptureThread,
         qn::os::kThreadPriorityNormal},
        {&RunWorkerThread<&CPlayCardMainFunc::AudioCaptureThread>, &CPlayCardMainFunc::m_hAudioCaptureThread,
         qn::os::kThreadPriorityNormal},
        {&RunWorkerThread<&CPlayCardMainFunc::PreviewThread>, &CPlayCardMainFunc::m_hPreviewThread,
         qn::os::kThreadPriorityNormal},
        {&RunWorkerThread<&CPlayCardMainFunc::CgSnapshotThread>, &CPlayCardMainFunc::m_hCgThread,
         qn::os::kThreadPriorityNormal},
        {&RunWorkerThread<&CPlayCardMainFunc::GraphMonitorThread>, &CPlayCardMainFunc::m_hGraphMonitorThread,
         qn::os::kThreadPriorityNormal},
    };
    if (thread >= kWorkerThreads || InjectedFailure(OpenStep::Thread, thread)) return 0;
    const Worker& worker = kWorkers[thread];
    const qn::os::Handle handle = qn::os::CreateThread(worker.entry, this);
    if (handle == qn::os::kNullHandle) return 0;
    this->*worker.handle = handle;
    if (worker.priority != qn::os::kThreadPriorityNormal) qn::os::SetThreadPriority(handle, worker.priority);
    return 1;
}

bool CPlayCardMainFunc::StopWorkerThreads() {
    m_bStop.exchange(1);
    if (m_hExitEvent != qn::os::kNullHandle) qn::os::SetEvent(m_hExitEvent);
    // Wakes the snapshot thread, which waits for requests.
    if (m_hFirstUpdateCgEvent != qn::os::kNullHandle) qn::os::SetEvent(m_hFirstUpdateCgEvent);
    qn::os::Handle* const threads[kWorkerThreads] = {
        &m_hVideoOutputThread, &m_hAudioOutputThread, &m_hVideoCaptureThread, &m_hAudioCaptureThread,
        &m_hPreviewThread,     &m_hCgThread,          &m_hGraphMonitorThread};
    qn::os::Handle handles[kWorkerThreads];
    for (uint32_t i = 0; i < kWorkerThreads; ++i) handles[i] = *threads[i];
    if (!WaitForThreadsBounded(handles, kWorkerThreads, m_nThreadWaitRounds, m_nThreadWaitRoundMs)) return false;
    for (qn::os::Handle* h : threads) {
        if (*h != qn::os::kNullHandle) qn::os::CloseHandle(*h);
        *h = qn::os::kNullHandle;
    }
    if (m_hExitEvent != qn::os::kNullHandle) qn::os::CloseHandle(m_hExitEvent);
    m_hExitEvent = qn::os::kNullHandle;
    return true;
}

bool CPlayCardMainFunc::WaitForThreadsBounded(const qn::os::Handle* threads, uint32_t count, uint32_t rounds,
                                              uint32_t roundMs) {
    qn::os::Handle live[64];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && n < 64; ++i) {
        if (threads[i] != qn::os::kNullHandle) live[n++] = threads[i];
    }
    if (n == 0) return true;
    for (uint32_t round = 0; round < rounds; ++round) {
        const qn::os::WaitOutcome outcome = qn::os::WaitForMultipleObjects(live, n, true, roundMs);
        if (outcome.result == qn::os::WaitResult::Signaled || outcome.result == qn::os::WaitResult::Abandoned) {
            return true;
        }
        if (outcome.result == qn::os::WaitResult::Failed) return false;
    }
    return false;
}

uint32_t CPlayCardMainFunc::IdleUntilStopped() {
    // Created before the threads start and closed only after they have ended.
    const qn::os::Handle exitEvent = m_hExitEvent;
    while (!StopRequested()) {
        if (qn::os::WaitForSingleObject(exitEvent, kIdleWaitMs) != qn::os::WaitResult::Timeout) break;
    }
    return 0;
}
