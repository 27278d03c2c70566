// A preview surface set (CDirectDrawPreview): a display device, its primary
// surface and a work surface, bound through a clipper to one window, that
// shows one picture a call; and the software path that shows the same
// pictures through a device context when the surfaces cannot be had.
//
// Kinds: 1 a YUY2 work surface for YUYV preview pictures, which shows the
// picture less 8 pixels at each side and 4 rows at top and bottom; 2 a work
// surface in the screen's format for BGRA pictures (the level bars).
//
// A failure to draw through the surfaces re-creates them, up to 11 times in a
// row; after that the object is no longer ready and its user draws through
// the software path (ShowFrame does this by itself).
//
// Not thread-safe: the engine guards each preview object with its window's
// lock, and a level meter its own with the meter's lock. Only the software
// path's buffers are meant to be made outside that lock (MakeGdiWork) and
// handed in under it (SwapGdiWork).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/display/Display.h"
#include "sdk/api/Vq8800play.h"

class CAudioLevelMeter;

// The buffers the software path draws one drawing area through: the filtered
// picture (one 720 x 576 YUYV frame), the picture scaled to the area (YUYV)
// and the same in BGRA. 16-byte aligned.
struct PreviewGdiWork {
    int32_t width = 0;  // the drawing area the buffers serve
    int32_t height = 0;
    uint8_t* filtered = nullptr;
    uint8_t* scaled = nullptr;
    uint8_t* bgra = nullptr;

    PreviewGdiWork() = default;
    ~PreviewGdiWork();
    PreviewGdiWork(const PreviewGdiWork&) = delete;
    PreviewGdiWork& operator=(const PreviewGdiWork&) = delete;
};

class CDirectDrawPreview {
public:
    static constexpr uint32_t kKindYuy2 = 1;
    static constexpr uint32_t kKindScreen = 2;
    // Re-creations in a row before the object gives up its surfaces.
    static constexpr uint32_t kMaxRecreations = 11;
    // What the YUY2 surface leaves out of a picture: these pixels at the left
    // and at the right, these rows at the top and at the bottom.
    static constexpr int32_t kSurfaceCropX = 8;
    static constexpr int32_t kSurfaceCropY = 4;
    // The software path's part of a picture: from (8, 4), 32 pixels narrower
    // and 16 rows lower than the picture.
    static constexpr int32_t kGdiCropLeft = 8;
    static constexpr int32_t kGdiCropTop = 4;
    static constexpr int32_t kGdiCropWidth = 32;
    static constexpr int32_t kGdiCropHeight = 16;
    // Bytes of the software path's filtered picture.
    static constexpr std::size_t kFilteredBytes = 829440;
    // The largest drawing area a window may have.
    static constexpr int32_t kMaxAreaWidth = 3000;
    static constexpr int32_t kMaxAreaHeight = 2000;
    // The safe-margin frame of the output preview.
    static constexpr uint32_t kSafeMarginPattern = 0x408A988Au;
    static constexpr int32_t kSafeMarginThickness = 2;
    static constexpr int32_t kSafeMarginPercent = 7;

    CDirectDrawPreview() = default;
    ~CDirectDrawPreview();
    CDirectDrawPreview(const CDirectDrawPreview&) = delete;
    CDirectDrawPreview& operator=(const CDirectDrawPreview&) = delete;

    // Releases what is held and makes the device, the primary surface and the
    // work surface for pictures of width x height (kind 1: a YUY2 surface of
    // (width - 16) x (height - 8); kind 2: a screen-format one of width x
    // height). Kind, width and height are kept, also when this fails. Ready and
    // 1 when every step worked, else not ready and 0. Starts a new count of
    // re-creations.
    uint32_t Create(uint32_t kind, int32_t width, int32_t height);
    // Releases the surfaces, the clipper and the device; not ready; 1.
    uint32_t Release();
    // Binds the primary surface to the window through a new clipper and keeps
    // the window. 0 (no window bound) for a null or refused window or when the
    // device or a step is missing.
    uint32_t SetWindow(QnWindow window);
    // Shows a picture (YUYV for kind 1, BGRA for kind 2, at the size given to
    // Create) in the width x height area at (x, y) of the bound window's client
    // area. 0, nothing drawn, when the object is not ready, the window is not
    // the bound one, or the area does not lie in the client area. A lost work
    // surface is restored and the picture skipped (1), or, when it cannot be,
    // re-created (that result); a failed lock, copy, restore of the primary or
    // blit re-creates; a blit resets the count of re-creations; 1.
    uint32_t Draw(QnWindow window, const uint8_t* frame, int32_t x, int32_t y, int32_t width, int32_t height);
    // Device, both surfaces and the ready flag.
    uint32_t IsReady() const;
    // Create and SetWindow again with the bound window while fewer than 11
    // re-creations were made in a row (1); else, or when that fails, not ready (0).
    uint32_t Recreate(uint32_t kind, int32_t width, int32_t height);

    // The bound window, or null.
    QnWindow BoundWindow() const { return m_hWindow; }
    uint32_t RecreationCount() const { return m_nRecreations; }

    // ---- showing one preview picture (the preview thread)

    // Buffers of the software path for a width x height drawing area (0 ..
    // 3,000 x 2,000); null when they cannot be had. Made outside the window's
    // lock.
    static std::unique_ptr<PreviewGdiWork> MakeGdiWork(int32_t width, int32_t height);
    // Takes the buffers and gives back the ones held before (null at first), to
    // be freed outside the window's lock.
    void SwapGdiWork(std::unique_ptr<PreviewGdiWork>& work);
    // Shows a YUYV picture of the size given to Create in the window's area at
    // (x, y): through the surfaces when the object is ready and bound to this
    // window, else by the software path (a 1-2-1 line filter, the part from
    // (8, 4) scaled to the area by field, linear, converted to BGRA and drawn
    // with ShowBgraInWindow), which needs buffers made for an area at least
    // this large. 0 when nothing was shown.
    uint32_t ShowFrame(QnWindow window, const uint8_t* frame, int32_t x, int32_t y, int32_t width, int32_t height);
    // Draws the safe-margin frame into a YUYV picture (pitch width x 2).
    static uint32_t DrawSafeMargins(uint8_t* frame, int32_t width, int32_t height);
    // Lays the bars of the given meters (null: that bar is not shown) over a
    // YUYV picture (pitch width x 2). 1 when every bar given was drawn.
    static uint32_t DrawBars(uint8_t* frame, int32_t width, int32_t height, CAudioLevelMeter* left,
                             CAudioLevelMeter* right);

    // Tests: the allocator of the software path's buffers (memory is freed with
    // qn::os::AlignedFree); null restores qn::os::AlignedAlloc.
    using WorkAllocator = void* (*)(std::size_t bytes, std::size_t alignment);
    static void ReplaceWorkAllocator(WorkAllocator allocator);

private:
    uint32_t MakeSurfaces();
    void ReleaseSurfaces();
    uint32_t DrawWithGdi(QnWindow window, const uint8_t* frame, int32_t x, int32_t y, int32_t width,
                         int32_t height) const;
    // Copies the picture into the locked work surface.
    bool CopyIntoWorkSurface(const uint8_t* frame);

    qn::display::DisplayDevice* m_pDevice = nullptr;
    qn::display::DisplaySurface* m_pPrimary = nullptr;
    qn::display::DisplaySurface* m_pWork = nullptr;
    qn::display::DisplayClipper* m_pClipper = nullptr;
    QnWindow m_hWindow = nullptr;
    uint32_t m_bReady = 0;
    uint32_t m_nRecreations = 0;
    uint32_t m_nKind = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    std::unique_ptr<PreviewGdiWork> m_pGdiWork;
};
