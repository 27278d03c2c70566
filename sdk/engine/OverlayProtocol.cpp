// The overlay protocol between a drawing client and the owner: the client's
// frame and field updates and the clearing, the owner's snapshot thread, and
// the overlay switches.
//
// A client draws into the shared buffer and asks for a snapshot by setting the
// first (request) event; the owner's snapshot thread copies the buffer into a
// free overlay frame, queues it for the video output thread and answers with
// the second event. Both events are auto-reset, so one request meets one answer.
//
// The client waits for the answer at most kCgAnswerTimeoutMs (tests may set
// another bound): an owner that closed or died, or one with no free overlay
// frame left, must not hold the client's thread; nor may the card's close,
// which ends the wait. An update that gave up may still be answered later, at
// any time (the snapshot thread answers once a frame comes back): the next
// update first waits, within its own bound, for that owed answer and consumes
// it, and only then asks, so that the answer to an earlier request can never
// pass for the answer to its own. An owed answer that does not come within a
// whole bound is taken as lost (its owner closed or died after taking the
// request) and that update gives up.
#include <algorithm>
#include <atomic>

#include "platform/os/Os.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/MainFunc.h"

namespace {

// How long the snapshot thread waits for a request before it looks at the stop flag again.
constexpr uint32_t kSnapshotWaitRoundMs = 100;
// How long a client's wait for the answer lasts before it looks at the close again.
constexpr uint64_t kAnswerSliceMs = 10;

}  // namespace

// ---------------------------------------------------------------- client side

bool CPlayCardMainFunc::WaitForCgAnswer(uint64_t start) {
    // The answer is waited for in slices, so that the card's close ends the
    // wait (the update then gives up like one that timed out).
    for (;;) {
        const uint64_t waited = qn::os::MonotonicTimeMs() - start;
        const uint64_t bound = m_nCgAnswerTimeoutMs.load();
        if (waited >= bound || CallerWaitsCancelled()) return false;
        const auto slice = static_cast<uint32_t>(std::min<uint64_t>(bound - waited, kAnswerSliceMs));
        const qn::os::WaitResult answer = qn::os::WaitForSingleObject(m_hClientSecondUpdateCgEvent, slice);
        if (answer == qn::os::WaitResult::Signaled) return true;
        if (answer != qn::os::WaitResult::Timeout) return false;
    }
}

uint32_t CPlayCardMainFunc::CgUpdateOneFrame() {
    // Owner-only mode has no client handles, and a client whose events did not
    // open has none either: nobody would take the snapshot.
    if (m_hClientFirstUpdateCgEvent == qn::os::kNullHandle || m_hClientSecondUpdateCgEvent == qn::os::kNullHandle) {
        return 0;
    }
    qn::os::ScopedLock lock(m_csCg);
    if (CallerWaitsCancelled()) return 0;
    const uint64_t start = qn::os::MonotonicTimeMs();
    if (m_bCgAnswerOwed) {
        const bool answered = WaitForCgAnswer(start);
        if (!answered && CallerWaitsCancelled()) return 0;
        m_bCgAnswerOwed = false;
        if (!answered) return 0;
    } else {
        // An answer left over from before an owed one was dropped belongs to no one.
        qn::os::WaitForSingleObject(m_hClientSecondUpdateCgEvent, 0);
    }
    m_nCgHandOvers.fetch_add(1, std::memory_order_acq_rel);
    if (!qn::os::SetEvent(m_hClientFirstUpdateCgEvent)) return 0;
    if (!WaitForCgAnswer(start)) {
        // The owner may still answer this request: the next update waits for that.
        m_bCgAnswerOwed = true;
        return 0;
    }
    m_nCgHandOvers.fetch_add(1, std::memory_order_acq_rel);
    return 1;
}

void CPlayCardMainFunc::CopyBackBufferField(uint32_t parity) {
    uint32_t* buffer = OverlayPixels();
    if (buffer == nullptr || m_pCgBackBuffer == nullptr) return;
    const FrameSize geometry = OverlayGeometry();
    const auto pitch = static_cast<std::size_t>(geometry.cx);
    for (auto row = static_cast<std::size_t>(parity); row < static_cast<std::size_t>(geometry.cy); row += 2) {
        CMemOps::Copy128(buffer + row * pitch, m_pCgBackBuffer + row * pitch, static_cast<uint32_t>(pitch));
    }
}

uint32_t CPlayCardMainFunc::CgUpdateOneField() {
    if (OverlayPixels() == nullptr) return 0;
    qn::os::ScopedLock lock(m_csCg);
    const uint32_t parity = m_nCgFieldParity & 1;
    CopyBackBufferField(parity);
    ++m_nCgFieldParity;
    const bool canSend =
        m_hClientFirstUpdateCgEvent != qn::os::kNullHandle && m_hClientSecondUpdateCgEvent != qn::os::kNullHandle;
    if (parity == 0) return canSend ? 1 : 0;
    return CgUpdateOneFrame();
}

uint32_t CPlayCardMainFunc::CgClearScreen() {
    uint32_t* buffer = OverlayPixels();
    if (buffer == nullptr) return 0;
    const FrameSize geometry = OverlayGeometry();
    const auto width = static_cast<uint32_t>(geometry.cx);
    auto* line = static_cast<uint32_t*>(qn::os::AlignedAlloc(static_cast<std::size_t>(width) * 4, 16));
    if (line == nullptr) return 0;
    qn::os::ScopedLock lock(m_csCg);
    CMemOps::Fill128(line, 0, width);
    for (std::size_t row = 0; row < static_cast<std::size_t>(geometry.cy); ++row) {
        CMemOps::Copy128(buffer + row * width, line, width);
    }
    qn::os::AlignedFree(line);
    return CgUpdateOneFrame();
}

// ---------------------------------------------------------------- owner side

uint32_t CPlayCardMainFunc::CgSnapshotThread() {
    // Both events exist before the thread starts and are closed only after it ended.
    const qn::os::Handle events[2] = {m_hExitEvent, m_hFirstUpdateCgEvent};
    for (;;) {
        if (StopRequested()) return 0;
        const qn::os::WaitOutcome outcome = qn::os::WaitForMultipleObjects(events, 2, false, kSnapshotWaitRoundMs);
        if (outcome.result == qn::os::WaitResult::Failed) {
            qn::os::Sleep(kSnapshotWaitRoundMs);
            continue;
        }
        if (outcome.result != qn::os::WaitResult::Signaled) continue;
        if (outcome.index == 0) return 0;

        m_nCgHandOvers.fetch_add(1, std::memory_order_acq_rel);
        // A request: wait for a free overlay frame (the output thread returns them).
        MediaFrame frame;
        while (!m_qCgFree.Peek(&frame, 0)) {
            if (StopRequested()) return 0;
            qn::os::Sleep(1);
        }
        m_csState.Enter();
        const uint32_t* buffer = OverlayPixels();
        m_csState.Leave();
        const FrameSize geometry = OverlayGeometry();
        const uint32_t words = static_cast<uint32_t>(geometry.cx) * static_cast<uint32_t>(geometry.cy);
        auto* pixels = static_cast<uint32_t*>(frame.data);
        if (buffer != nullptr) {
            CMemOps::Copy128(pixels, buffer, words);
        } else {
            CMemOps::Fill128(pixels, 0, words);
        }
        m_qCgFree.RemoveHead();
        frame.time = 0;
        frame.rebase = 0;
        frame.end = 0;
        // The filled queue holds the whole pool, so there is room.
        m_qCgFilled.Push(frame);
        m_nCgHandOvers.fetch_add(1, std::memory_order_acq_rel);
        qn::os::SetEvent(m_hSecondUpdateCgEvent);
    }
}

// ---------------------------------------------------------------- switches

uint32_t CPlayCardMainFunc::EnableCgOverlay() {
    m_bCgOverlay.store(1);
    return 1;
}

uint32_t CPlayCardMainFunc::DisableCgOverlay() {
    m_bCgOverlay.store(0);
    return 1;
}

uint32_t CPlayCardMainFunc::CgSetOverlayMode(uint32_t) { return 1; }

uint32_t CPlayCardMainFunc::CgGetOverlayMode(uint32_t*) { return 1; }

uint32_t CPlayCardMainFunc::EnableCGUpdateField() {
    qn::os::ScopedLock lock(m_csState);
    m_bCgUpdateField.store(1);
    return 1;
}

uint32_t CPlayCardMainFunc::DisableCGUpdateField() {
    qn::os::ScopedLock lock(m_csState);
    m_bCgUpdateField.store(0);
    return 1;
}

uint32_t CPlayCardMainFunc::SetCgBufferAddress(void* buffer) {
    qn::os::ScopedLock lock(m_csState);
    m_pCgBuffer = buffer;
    return 1;
}
