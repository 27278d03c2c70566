// Where the previews and the level bars show: the three preview windows (on,
// off, their window and drawing area), the safe-margin frame of the output
// preview, and the bar modes of the program and captured-input meters. The
// preview thread draws with what these store (PreviewThread.cpp).
#include <algorithm>
#include <memory>

#include "platform/display/Display.h"
#include "sdk/engine/AudioLevelMeter.h"
#include "sdk/engine/DirectDrawPreview.h"
#include "sdk/engine/MainFunc.h"

namespace {

// A drawing size that is negative or reaches beyond the window's client area
// (from the area's corner on) takes what the client area has room for, at
// most the largest area a window may have: nothing larger is ever drawn.
int32_t ClampArea(int32_t value, int32_t corner, int32_t client, int32_t largest) {
    const int64_t room = std::clamp<int64_t>(int64_t{client} - std::max<int32_t>(corner, 0), 0, largest);
    return value < 0 || value > room ? static_cast<int32_t>(room) : value;
}

// Modes of CAudioLevelMeter the setters take.
bool IsWindowBarMode(uint32_t mode) { return mode == 1 || mode == 2; }
bool IsFrameBarMode(uint32_t mode) { return mode == 5 || mode == 6; }

// The display layer keeps state per window; a window the engine stops using
// may be freed by the application.
void ForgetIfLeft(QnWindow old, QnWindow now) {
    if (old != nullptr && old != now) qn::display::ForgetTarget(old);
}

}  // namespace

// The previews and the bars are drawn by the preview thread of an owner: an
// overlay client has none, and its setters return 0.
uint32_t CPlayCardMainFunc::EnableVideoPreviewWindow(uint32_t index) {
    if (index >= kPreviewWindows || !OpensAsOwner()) return 0;
    qn::os::ScopedLock lock(m_csPreviewWindow[index]);
    m_bPreviewWindow[index] = 1;
    return 1;
}

uint32_t CPlayCardMainFunc::DisableVideoPreviewWindow(uint32_t index) {
    if (index >= kPreviewWindows || !OpensAsOwner()) return 0;
    qn::os::ScopedLock lock(m_csPreviewWindow[index]);
    m_bPreviewWindow[index] = 0;
    return 1;
}

uint32_t CPlayCardMainFunc::VideoPreviewWindowSet(uint32_t index, QnWindow window, int32_t x, int32_t y, int32_t width,
                                                  int32_t height) {
    if (index >= kPreviewWindows || !OpensAsOwner()) return 0;
    // A window whose record the display layer refuses could never be drawn.
    qn::display::TargetRecord target{};
    if (window != nullptr && qn::display::ReadTarget(window, &target) != qn::display::TargetStatus::Ok) return 0;
    // Without a window there is no client area: the area is 0 x 0 and takes no large buffers.
    width = ClampArea(width, x, window != nullptr ? target.clientWidth : 0, CDirectDrawPreview::kMaxAreaWidth);
    height = ClampArea(height, y, window != nullptr ? target.clientHeight : 0, CDirectDrawPreview::kMaxAreaHeight);
    // The software path's buffers for this area, made before the window's
    // lock is taken: the preview thread draws under it. Without them the old
    // window stays as it was.
    std::unique_ptr<PreviewGdiWork> work = CDirectDrawPreview::MakeGdiWork(std::max(width, 1), std::max(height, 1));
    if (work == nullptr) return 0;
    QnWindow old = nullptr;
    {
        qn::os::ScopedLock lock(m_csPreviewWindow[index]);
        old = m_hPreviewWindow[index];
        m_hPreviewWindow[index] = window;
        m_sizePreviewWindow[index] = FrameSize{width, height};
        m_ptPreviewWindow[index] = FramePoint{x, y};
        if (CDirectDrawPreview* preview = m_pPreviewWindow[index]) {
            preview->SwapGdiWork(work);
            // A preview without surfaces, or one the window refuses, draws
            // through the software path.
            preview->SetWindow(window);
        }
    }
    // The buffers given back are freed here, outside the lock.
    work.reset();
    bool stillUsed = false;
    for (uint32_t w = 0; w < kPreviewWindows; ++w) {
        qn::os::ScopedLock lock(m_csPreviewWindow[w]);
        if (m_hPreviewWindow[w] == old) stillUsed = true;
    }
    if (!stillUsed) ForgetIfLeft(old, window);
    return 1;
}

uint32_t CPlayCardMainFunc::EnableShowSafeMargins() {
    if (!OpensAsOwner()) return 0;
    m_bShowSafeMargins.store(1);
    return 1;
}

uint32_t CPlayCardMainFunc::DisableShowSafeMargins() {
    if (!OpensAsOwner()) return 0;
    m_bShowSafeMargins.store(0);
    return 1;
}

uint32_t CPlayCardMainFunc::MediaSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window) {
    return SetBarMode(false, display, mode, window);
}

uint32_t CPlayCardMainFunc::CapturedStreamSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window) {
    return SetBarMode(true, display, mode, window);
}

uint32_t CPlayCardMainFunc::SetBarMode(bool captured, uint32_t channel, uint32_t mode, QnWindow window) {
    if (!OpensAsOwner() || (channel != 1 && channel != 2)) return 0;
    if (mode != 0 && !IsWindowBarMode(mode) && !IsFrameBarMode(mode)) return 0;
    if (IsWindowBarMode(mode) && window == nullptr) return 0;
    // Channel 1 is the left bar: the window meter 0 (4) and the frame meter 2
    // (6); channel 2 the right one, one meter on.
    const uint32_t base = captured ? 4 : 0;
    const uint32_t windowMeter = base + channel - 1;
    const uint32_t frameMeter = base + channel + 1;
    uint32_t& inWindow = captured ? (channel == 1 ? m_bCapturedBarInWindow1 : m_bCapturedBarInWindow2)
                                  : (channel == 1 ? m_bMediaBarInWindow1 : m_bMediaBarInWindow2);
    uint32_t& inFrame = captured ? (channel == 1 ? m_bCapturedBarInFrame1 : m_bCapturedBarInFrame2)
                                 : (channel == 1 ? m_bMediaBarInFrame1 : m_bMediaBarInFrame2);

    qn::os::ScopedLock lock(m_csLevelMeter);
    CAudioLevelMeter* const bar = m_pLevelMeter[windowMeter];
    const QnWindow old = bar != nullptr ? bar->Window() : nullptr;
    uint32_t result = 1;
    if (IsWindowBarMode(mode)) {
        if (bar != nullptr && bar->Configure(channel, mode, window) != 0) {
            inFrame = 0;
            inWindow = 1;
        } else {
            if (bar != nullptr) bar->Detach();
            inFrame = inWindow = 0;
            result = 0;
        }
    } else if (IsFrameBarMode(mode)) {
        CAudioLevelMeter* const over = m_pLevelMeter[frameMeter];
        if (over == nullptr || over->SetMode(mode) == 0) return 0;
        inFrame = 1;
        inWindow = 0;
    } else {
        inFrame = inWindow = 0;
    }
    // A meter that no longer draws into a window lets go of it.
    if (inWindow == 0 && bar != nullptr) bar->Detach();
    ForgetIfLeft(old, inWindow != 0 ? window : nullptr);
    return result;
}
