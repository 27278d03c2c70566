// Audio level bars: their images, settings, level history and drawing.
#include "sdk/engine/AudioLevelMeter.h"

#include <algorithm>
#include <cstring>

#include "platform/display/Display.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/ImageProcess.h"

namespace {

// Kinds of bar: left and right.
constexpr uint32_t kLeftBar = 1;
constexpr uint32_t kRightBar = 2;

bool IsLeftOrRight(uint32_t kind) { return kind == kLeftBar || kind == kRightBar; }
bool IsWindowMode(uint32_t mode) { return mode == 1 || mode == 2; }
bool IsOverlayMode(uint32_t mode) { return mode == 5 || mode == 6; }

// `value` rounded down to a multiple of `step` (at least 1), raised to `step`
// when that gives 0.
int32_t ZoneRows(int32_t value, int32_t step) {
    // Integer division drops the part segment, so zone borders fall on segment borders: 21 rows
    // with a step of 10 become 20.
    const int32_t rows = value / step * step;
    return rows == 0 ? step : rows;
}

}  // namespace

// An image that cannot be allocated stays null. BuildBar and ComposeWorkImage both test for that,
// so the meter can still be constructed and then simply draws nothing with that image. The window
// images stay zero until Configure builds them.
CAudioLevelMeter::CAudioLevelMeter() {
    for (uint8_t*& image : m_pImages) {
        image = static_cast<uint8_t*>(qn::os::AlignedAlloc(kImageBytes, 16));
        if (image != nullptr) std::memset(image, 0, kImageBytes);
    }
    BuildBar(m_pImages[kDimUp], 0, 0, kOverlayBarWidth, kOverlayBarHeight);
    BuildBar(m_pImages[kLitUp], 1, 0, kOverlayBarWidth, kOverlayBarHeight);
    BuildBar(m_pImages[kDimDown], 0, 1, kOverlayBarWidth, kOverlayBarHeight);
    BuildBar(m_pImages[kLitDown], 1, 1, kOverlayBarWidth, kOverlayBarHeight);
}

CAudioLevelMeter::~CAudioLevelMeter() {
    for (uint8_t*& image : m_pImages) {
        qn::os::AlignedFree(image);
        image = nullptr;
    }
}

uint32_t CAudioLevelMeter::Configure(uint32_t kind, uint32_t mode, QnWindow window) {
    qn::os::ScopedLock lock(m_cs);
    if (mode < 3) {
        qn::display::TargetRecord record;
        if (qn::display::ReadTarget(window, &record) != qn::display::TargetStatus::Ok) return 0;
        // Every kind is held to the size of the images (the bar images hold 32 x 480).
        const int32_t width = std::min(record.clientWidth, kMaxBarWidth);
        const int32_t height = std::min(record.clientHeight, kMaxBarHeight);
        if (height < kMinBarHeight) return 0;
        // A client width below 1 is refused by the first call, before the stored size, window,
        // kind or mode changes.
        if (BuildBar(m_pImages[kWindowDimUp], 0, 0, width, height) == 0 ||
            BuildBar(m_pImages[kWindowLitUp], 1, 0, width, height) == 0 ||
            BuildBar(m_pImages[kWindowDimDown], 0, 1, width, height) == 0 ||
            BuildBar(m_pImages[kWindowLitDown], 1, 1, width, height) == 0) {
            return 0;
        }
        m_nBarWidth = width;
        m_nBarHeight = height;
        // A surface that cannot be made is not an error: it is released, the window is kept all
        // the same, and DrawToWindow takes its other path.
        if (m_Preview.Create(CDirectDrawPreview::kKindScreen, width, height) != 0) {
            m_Preview.SetWindow(window);
        } else {
            m_Preview.Release();
        }
        m_hWindow = window;
    } else if (IsLeftOrRight(kind)) {
        m_nBarWidth = kOverlayBarWidth;
        m_nBarHeight = kOverlayBarHeight;
    }
    if (IsLeftOrRight(kind)) {
        // Configuring a left or right bar undoes an earlier SetPosition. Other kinds keep the
        // place they had.
        m_nX = kind == kLeftBar ? kLeftBarX : kRightBarX;
        m_bBottomAligned = true;
    }
    m_nKind = kind;
    m_nMode = mode;
    return 1;
}

uint32_t CAudioLevelMeter::Detach() {
    qn::os::ScopedLock lock(m_cs);
    // Kind, mode, bar size and level history survive; window drawing returns 0 until Configure
    // supplies a window again.
    m_Preview.Release();
    // The application may free the window's record once the meter no longer uses it.
    m_hWindow = nullptr;
    return 1;
}

QnWindow CAudioLevelMeter::Window() {
    qn::os::ScopedLock lock(m_cs);
    return m_hWindow;
}

uint32_t CAudioLevelMeter::SetMode(uint32_t mode) {
    qn::os::ScopedLock lock(m_cs);
    if (mode == 0 || mode > 8) return 0;
    // A bar coming from a window mode may have another size, while the overlay images are always
    // built at 8 x 170; the size must match them before the next draw.
    if (mode >= 5 && IsLeftOrRight(m_nKind)) {
        m_nBarWidth = kOverlayBarWidth;
        m_nBarHeight = kOverlayBarHeight;
    }
    m_nMode = mode;
    return 1;
}

uint32_t CAudioLevelMeter::GetMode(uint32_t* mode) {
    if (mode == nullptr) return 0;
    qn::os::ScopedLock lock(m_cs);
    *mode = m_nMode;
    return m_nMode != 0 ? 1 : 0;
}

uint32_t CAudioLevelMeter::SetLevel(int32_t level) {
    // The cast turns -1 into 4,294,967,295, which the minimum then brings to 255.
    const uint32_t value = std::min<uint32_t>(static_cast<uint32_t>(level), 255u);
    qn::os::ScopedLock lock(m_cs);
    // Replaces the newest slot without moving the history, so of several levels set between two
    // draws only the last is shown.
    m_nLevels[m_nWritePosition] = value;
    return 1;
}

uint32_t CAudioLevelMeter::BuildBar(uint8_t* image, uint32_t lit, uint32_t downward, int32_t width, int32_t height) {
    if (image == nullptr || width < 1 || width > kMaxBarWidth || height < kMinBarHeight || height > kMaxBarHeight) {
        return 0;
    }
    // Height 170 gives segments of 10 rows and zones of 20, 40 and 100 rows. The minimum height of
    // 16 keeps this divisor from being 0.
    const int32_t seg = height / 16;
    const int32_t z1 = ZoneRows(2 * height / 16, seg);
    const int32_t z2 = ZoneRows(4 * height / 16, seg);
    const int32_t z3 = ZoneRows(10 * height / 16, seg);
    const uint32_t red = lit != 0 ? kLitRed : kDimRed;
    const uint32_t yellow = lit != 0 ? kLitYellow : kDimYellow;
    const uint32_t green = lit != 0 ? kLitGreen : kDimGreen;
    const std::size_t pitch = static_cast<std::size_t>(width) * 4;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t colour = 0;
        // The first and last row of each segment, and the rows left after the sixteenth, stay 0
        // and so fully transparent. At height 170 that leaves 8 coloured rows in each 10, and rows
        // 160 to 169 empty.
        const bool gap = y == 0 || y >= 16 * seg || y % seg == 0 || y % seg == seg - 1;
        if (!gap && downward == 0) colour = y < z1 ? red : (y < z1 + z2 ? yellow : green);
        if (!gap && downward != 0) colour = y < z3 ? green : (y < z3 + z2 ? yellow : red);
        CMemOps::Fill32(image + y * pitch, colour, static_cast<uint32_t>(width));
    }
    return 1;
}

uint32_t CAudioLevelMeter::SetPosition(int32_t x, int32_t y) {
    if (x < 0 || y < 0) return 0;
    x -= x % 8;
    // The tests use the overlay size whatever the current mode: x can be at most 712 and y at most
    // 406.
    if (x + kOverlayBarWidth > 720 || y + kOverlayBarHeight >= 577) return 0;
    qn::os::ScopedLock lock(m_cs);
    m_nX = x;
    m_nY = y;
    m_bBottomAligned = false;
    return 1;
}

// The caller must hold m_cs. The history moves on at every call, even in a mode that draws
// nothing, so one frame should lead to one draw call only.
bool CAudioLevelMeter::ComposeWorkImage() {
    m_nShownLevel = m_nLevels[m_nDisplayPosition];
    // Runs from the oldest slot down so that no level is overwritten before it is copied. Slot 0
    // keeps its value, so the last level repeats until a new one is set.
    for (uint32_t i = kHistory - 1; i > 0; --i) m_nLevels[i] = m_nLevels[i - 1];

    const bool upward = m_nMode == 1 || m_nMode == 5;
    const bool downward = m_nMode == 2 || m_nMode == 6;
    if (!upward && !downward) return false;
    const bool window = IsWindowMode(m_nMode);
    const uint8_t* dim = m_pImages[window ? (upward ? kWindowDimUp : kWindowDimDown) : (upward ? kDimUp : kDimDown)];
    const uint8_t* bright = m_pImages[window ? (upward ? kWindowLitUp : kWindowLitDown) : (upward ? kLitUp : kLitDown)];
    uint8_t* work = m_pImages[kWork];
    if (dim == nullptr || bright == nullptr || work == nullptr) return false;

    const int32_t w = m_nBarWidth;
    const int32_t h = m_nBarHeight;
    const int32_t pitch = w * 4;
    // Level 128 on a bar of 170 rows gives 85.3, cut to 85 lit rows.
    const auto litRows = static_cast<int32_t>(static_cast<double>(h) / 255.0 * m_nShownLevel);
    m_nLitRows = litRows;
    if (upward) {
        const int32_t edge = h - litRows;
        // The two rectangles meet at `edge` and together cover the whole bar, so nothing of the
        // previous level remains. With 85 lit rows, rows 0 to 84 come from the dim image and 85 to
        // 169 from the lit one.
        return CImageProcess::CopyTwoBgraRects(work, w, h, pitch, dim, w, h, pitch, QnRect{0, 0, w, edge}, 0, 0, bright,
                                               w, h, pitch, QnRect{0, edge, w, h}, 0, edge) != 0;
    }
    return CImageProcess::CopyTwoBgraRects(work, w, h, pitch, dim, w, h, pitch, QnRect{0, litRows, w, h}, 0, litRows,
                                           bright, w, h, pitch, QnRect{0, 0, w, litRows}, 0, 0) != 0;
}

uint32_t CAudioLevelMeter::DrawToWindow() {
    qn::os::ScopedLock lock(m_cs);
    // Composing comes first in the condition, so the level history advances even when the mode or
    // a missing window stops the draw.
    if (!ComposeWorkImage() || !IsWindowMode(m_nMode) || m_hWindow == nullptr) return 0;
    const uint8_t* work = m_pImages[kWork];
    // The surface serves only the window it was bound to; otherwise the bar is shown directly.
    if (m_Preview.IsReady() != 0 && m_Preview.BoundWindow() == m_hWindow) {
        return m_Preview.Draw(m_hWindow, work, 0, 0, m_nBarWidth, m_nBarHeight);
    }
    return CImageProcess::ShowBgraInWindow(m_hWindow, work, 0, 0, m_nBarWidth, m_nBarHeight);
}

uint32_t CAudioLevelMeter::DrawIntoFrame(uint8_t* frame, int32_t pitch, int32_t frameWidth, int32_t frameHeight) {
    qn::os::ScopedLock lock(m_cs);
    if (!ComposeWorkImage() || !IsOverlayMode(m_nMode) || frame == nullptr) return 0;
    if (m_nBarWidth > frameWidth || m_nBarHeight > frameHeight) return 0;
    // On a 480-line picture the bar starts at 480 - 170 - 1 = 309. The maximum catches a picture
    // exactly as high as the bar, where this would give -1.
    const int32_t y = m_bBottomAligned ? std::max(0, frameHeight - m_nBarHeight - 1) : m_nY;
    return CImageProcess::OverlayBgraOnYuyv(m_pImages[kWork], m_nBarWidth, m_nBarHeight, m_nBarWidth * 4,
                                            QnRect{0, 0, m_nBarWidth, m_nBarHeight}, frame, pitch, frameWidth,
                                            frameHeight, m_nX, y);
}

int32_t CAudioLevelMeter::BarWidth() {
    qn::os::ScopedLock lock(m_cs);
    return m_nBarWidth;
}

int32_t CAudioLevelMeter::BarHeight() {
    qn::os::ScopedLock lock(m_cs);
    return m_nBarHeight;
}

// Follows the history at every draw call, whereas the lit row count changes only when a bar is
// composed.
uint32_t CAudioLevelMeter::ShownLevel() {
    qn::os::ScopedLock lock(m_cs);
    return m_nShownLevel;
}

int32_t CAudioLevelMeter::LitRows() {
    qn::os::ScopedLock lock(m_cs);
    return m_nLitRows;
}
