// One audio level bar (CAudioLevelMeter): a column of 16 segments in three
// colour zones, lit from the bottom (or hanging from the top) in proportion to
// a 0..255 level, drawn either into an application's window (window modes) or
// over a YUYV preview picture (overlay modes).
//
// Modes: 0 off, 1 window bar growing upward, 2 window bar hanging downward,
// 5 overlay bar growing upward, 6 overlay bar hanging downward; 3, 4, 7 and 8
// are stored and draw nothing. Kinds: 1 left bar, 2 right bar.
//
// A bar shows its levels with a delay: each draw shows the level that was the
// newest seven draws before (280 ms at 25 frames a second).
//
// Thread-safe: every operation holds the meter's own lock, so levels and modes
// may be set from any thread while the drawing thread draws.
#pragma once

#include <cstdint>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/DirectDrawPreview.h"

class CAudioLevelMeter {
public:
    // Bytes of each bar image: the largest window bar, 32 x 480 BGRA pixels.
    static constexpr int32_t kImageBytes = 61440;
    static constexpr int32_t kMaxBarWidth = 32;
    static constexpr int32_t kMaxBarHeight = 480;
    // A window bar needs a row for each of its 16 segments.
    static constexpr int32_t kMinBarHeight = 16;
    static constexpr int32_t kOverlayBarWidth = 8;
    static constexpr int32_t kOverlayBarHeight = 170;
    static constexpr int32_t kLeftBarX = 16;
    static constexpr int32_t kRightBarX = 32;
    static constexpr uint32_t kHistory = 8;

    // Bar colours (0xAARRGGBB), dim and lit.
    static constexpr uint32_t kDimRed = 0xC0330000u;
    static constexpr uint32_t kDimYellow = 0xC0594C00u;
    static constexpr uint32_t kDimGreen = 0xC02D5900u;
    static constexpr uint32_t kLitRed = 0xC0CC0000u;
    static constexpr uint32_t kLitYellow = 0xC0CCAD00u;
    static constexpr uint32_t kLitGreen = 0xC066CC00u;

    // Mode 1, no window, the four overlay bar images built.
    CAudioLevelMeter();
    ~CAudioLevelMeter();
    CAudioLevelMeter(const CAudioLevelMeter&) = delete;
    CAudioLevelMeter& operator=(const CAudioLevelMeter&) = delete;

    // Window modes (below 3): takes the window's client size, at most 32 x 480,
    // as the bar size, builds the four window images and makes the meter's
    // screen-format surface for the window (the meter draws through
    // ShowBgraInWindow when that fails). 0 for a null or refused window or a
    // client under 16 rows. Modes 3 and above: the overlay bar size 8 x 170.
    // Then the kind's place over a picture (left bars at x 16, right ones at 32,
    // bottom-aligned), kind and mode are stored; 1.
    uint32_t Configure(uint32_t kind, uint32_t mode, QnWindow window);
    // Releases the meter's surface and forgets its window; 1.
    uint32_t Detach();
    // 0 (nothing changes) for mode 0 or above 8; modes 5 to 8 give left and
    // right bars the overlay bar size; 1.
    uint32_t SetMode(uint32_t mode);
    // The mode through the pointer; 1 when it is not 0, else 0.
    uint32_t GetMode(uint32_t* mode);
    // Stores the level as the newest; values above 255 as unsigned (negative
    // ones included) are taken as 255. 1.
    uint32_t SetLevel(int32_t level);
    // A bar image of width x height pixels (rows width x 4 bytes apart), dim or
    // lit, growing upward or hanging downward. 0 for a null image, a width
    // outside 1..32, or a height outside 16..480.
    static uint32_t BuildBar(uint8_t* image, uint32_t lit, uint32_t downward, int32_t width, int32_t height);
    // Places the bar over pictures at (x lowered to a multiple of 8, y) instead of
    // bottom-aligned. 0 when it would leave a 720 x 576 frame.
    uint32_t SetPosition(int32_t x, int32_t y);
    // Window modes: draws the bar into the window at (0, 0). 0 in other modes or
    // without a window.
    uint32_t DrawToWindow();
    // Overlay modes: lays the bar over the YUYV picture (alpha 192 over the
    // picture, transparent rows leave it). 0 in other modes, for a null frame,
    // or when the bar does not fit the frame.
    uint32_t DrawIntoFrame(uint8_t* frame, int32_t pitch, int32_t frameWidth, int32_t frameHeight);

    // The window of the window modes, or null.
    QnWindow Window();
    // Views for tests and diagnostics.
    int32_t BarWidth();
    int32_t BarHeight();
    uint32_t ShownLevel();
    // Rows of the bar the shown level lights.
    int32_t LitRows();
    // The last composed bar (bar width x 4 bytes a row), or null.
    const uint8_t* WorkImage() const { return m_pImages[kWork]; }

private:
    enum Image {
        kWindowDimUp,
        kWindowLitUp,
        kWindowDimDown,
        kWindowLitDown,
        kDimUp,
        kLitUp,
        kDimDown,
        kLitDown,
        kWork
    };
    static constexpr int kImages = 9;

    // The common first steps of both draws: the history moves on, and the
    // work image shows the level now due. False in a mode that draws nothing.
    bool ComposeWorkImage();

    qn::os::CriticalSection m_cs;
    uint32_t m_nMode = 1;
    uint32_t m_nKind = 0;
    uint32_t m_nLevels[kHistory] = {};
    uint32_t m_nShownLevel = 0;
    int32_t m_nLitRows = 0;
    uint32_t m_nWritePosition = 0;
    uint32_t m_nDisplayPosition = kHistory - 1;
    int32_t m_nBarWidth = kOverlayBarWidth;
    int32_t m_nBarHeight = kOverlayBarHeight;
    int32_t m_nX = kLeftBarX;
    int32_t m_nY = 0;
    // The bar stands on the picture's bottom edge (one row above it), so it
    // shows on 480-line pictures as on 576-line ones.
    bool m_bBottomAligned = true;
    QnWindow m_hWindow = nullptr;
    CDirectDrawPreview m_Preview;
    uint8_t* m_pImages[kImages] = {};
};
