// The preview thread: after each output frame (the preview event) the level
// meters take the levels the audio threads published and draw into their own
// windows, and the three previews (the output, the captured input, the media
// picture before composition) are drawn into the application's windows, with
// the level bars laid over the output and input previews and the safe-margin
// frame over the output preview.
//
// The thread never holds up the output threads: it copies each preview
// picture out under its lock and draws its own copy. Each lock is held for one
// step only. While an application holds the video-play lock no output frame
// is made, so no preview event comes and nothing is drawn.
#include <cstring>

#include "sdk/base/LogWriter.h"
#include "sdk/engine/AudioLevelMeter.h"
#include "sdk/engine/DirectDrawPreview.h"
#include "sdk/engine/FramePools.h"
#include "sdk/engine/MainFunc.h"

namespace {

// How long a pass waits for the next output frame before it looks at the
// exit event and the stop flag again.
constexpr uint32_t kPreviewWaitMs = 40;

// One of the thread's picture copies (one 720 x 576 YUYV frame, 16-byte aligned).
struct PictureCopy {
    uint8_t* bytes = static_cast<uint8_t*>(qn::os::AlignedAlloc(frame_bytes::kVideo, 16));
    ~PictureCopy() { qn::os::AlignedFree(bytes); }
    PictureCopy() = default;
    PictureCopy(const PictureCopy&) = delete;
    PictureCopy& operator=(const PictureCopy&) = delete;
};

// A window bar in mode 1 or 2 draws into its window.
void DrawWindowBar(CAudioLevelMeter* meter, int32_t level) {
    if (meter == nullptr) return;
    meter->SetLevel(level);
    uint32_t mode = 0;
    meter->GetMode(&mode);
    if (mode == 1 || mode == 2) meter->DrawToWindow();
}

}  // namespace

uint32_t CPlayCardMainFunc::PreviewThread() {
    // Both events are made before the threads start and closed only after they ended.
    const qn::os::Handle exitEvent = m_hExitEvent;
    const qn::os::Handle previewEvent = m_hPreviewEvent;
    PictureCopy first;
    PictureCopy second;
    if (first.bytes == nullptr || second.bytes == nullptr || previewEvent == qn::os::kNullHandle) {
        GetLogWriter().WriteFormat("card %u: preview: no memory for the preview pictures", m_nCardNumber);
        return IdleUntilStopped();
    }
    while (!StopRequested() && qn::os::WaitForSingleObject(exitEvent, 0) == qn::os::WaitResult::Timeout) {
        if (qn::os::WaitForSingleObject(previewEvent, kPreviewWaitMs) != qn::os::WaitResult::Signaled) {
            m_nPreviewIdleWaits.fetch_add(1);
            continue;
        }
        if (StopRequested()) break;
        m_nPreviewPassesBegun.fetch_add(1);
        DrawPreviewPass(first.bytes, second.bytes);
        m_nPreviewPassesEnded.fetch_add(1);
    }
    return 0;
}

void CPlayCardMainFunc::DrawPreviewPass(uint8_t* first, uint8_t* second) {
    // Input levels: the bars over the input preview, and those in windows of their own.
    m_csInputLevels.Enter();
    const int32_t inputLeft = m_nCapturedInputLevelLeft;
    const int32_t inputRight = m_nCapturedInputLevelRight;
    m_csInputLevels.Leave();
    if (m_pLevelMeter[6] != nullptr) m_pLevelMeter[6]->SetLevel(inputLeft);
    if (m_pLevelMeter[7] != nullptr) m_pLevelMeter[7]->SetLevel(inputRight);
    m_csLevelMeter.Enter();
    if (m_bCapturedBarInWindow1) DrawWindowBar(m_pLevelMeter[4], inputLeft);
    if (m_bCapturedBarInWindow2) DrawWindowBar(m_pLevelMeter[5], inputRight);
    m_csLevelMeter.Leave();

    // Program levels: what the audio output sent to the card (0 for silence).
    m_csOutputLevels.Enter();
    const int32_t programLeft = m_nProgramLevelLeft;
    const int32_t programRight = m_nProgramLevelRight;
    m_csOutputLevels.Leave();
    if (m_pLevelMeter[2] != nullptr) m_pLevelMeter[2]->SetLevel(programLeft);
    if (m_pLevelMeter[3] != nullptr) m_pLevelMeter[3]->SetLevel(programRight);
    m_csLevelMeter.Enter();
    if (m_bMediaBarInWindow1) {
        DrawWindowBar(m_pLevelMeter[0], programLeft);
    } else if (m_pLevelMeter[0] != nullptr) {
        m_pLevelMeter[0]->SetLevel(programLeft);
    }
    if (m_bMediaBarInWindow2) {
        DrawWindowBar(m_pLevelMeter[1], programRight);
    } else if (m_pLevelMeter[1] != nullptr) {
        m_pLevelMeter[1]->SetLevel(programRight);
    }
    m_csLevelMeter.Leave();

    m_csState.Enter();
    const FrameSize size = m_sizePreview;
    m_csState.Leave();
    DrawPreviewWindow(0, first, size);
    DrawPreviewWindow(1, second, size);
    DrawPreviewWindow(2, second, size);
}

void CPlayCardMainFunc::DrawPreviewWindow(uint32_t index, uint8_t* copy, FrameSize size) {
    m_csPreviewWindow[index].Enter();
    const bool shown = m_bPreviewWindow[index] != 0 && m_hPreviewWindow[index] != nullptr;
    m_csPreviewWindow[index].Leave();
    if (!shown || m_pPreviewFrame[index] == nullptr) return;

    const std::size_t bytes = static_cast<std::size_t>(size.cx) * static_cast<std::size_t>(size.cy) * 2;
    if (bytes == 0 || bytes > frame_bytes::kVideo) return;
    m_csPreviewFrame[index].Enter();
    std::memcpy(copy, m_pPreviewFrame[index], bytes);
    m_csPreviewFrame[index].Leave();

    if (index == 0) {
        // Without hardware the program bars always show over the output.
        const bool noHardware = IsSimulation();
        m_csLevelMeter.Enter();
        CAudioLevelMeter* const left = noHardware || m_bMediaBarInFrame1 ? m_pLevelMeter[2] : nullptr;
        CAudioLevelMeter* const right = noHardware || m_bMediaBarInFrame2 ? m_pLevelMeter[3] : nullptr;
        CDirectDrawPreview::DrawBars(copy, size.cx, size.cy, left, right);
        m_csLevelMeter.Leave();
        if (m_bShowSafeMargins.load() != 0) CDirectDrawPreview::DrawSafeMargins(copy, size.cx, size.cy);
    } else if (index == 1) {
        m_csLevelMeter.Enter();
        CAudioLevelMeter* const left = m_bCapturedBarInFrame1 ? m_pLevelMeter[6] : nullptr;
        CAudioLevelMeter* const right = m_bCapturedBarInFrame2 ? m_pLevelMeter[7] : nullptr;
        CDirectDrawPreview::DrawBars(copy, size.cx, size.cy, left, right);
        m_csLevelMeter.Leave();
    }

    // The window may have changed since it was read: draw with what holds now.
    qn::os::ScopedLock lock(m_csPreviewWindow[index]);
    CDirectDrawPreview* const preview = m_pPreviewWindow[index];
    if (preview == nullptr || m_bPreviewWindow[index] == 0 || m_hPreviewWindow[index] == nullptr) return;
    preview->ShowFrame(m_hPreviewWindow[index], copy, m_ptPreviewWindow[index].x, m_ptPreviewWindow[index].y,
                       m_sizePreviewWindow[index].cx, m_sizePreviewWindow[index].cy);
}
