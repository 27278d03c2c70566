/*
 * Builds each output frame in output_ by painting layers over one another, starting from black.
 * ComposeBase first derives the media picture, hands it to the preview, then lets the overlay mode
 * decide which layers are painted and in what order. Keying and matting work in BGRA, so there the
 * YUYV frame built so far is converted, passed to the library and converted back. Allocate must
 * have succeeded before ComposeBase, and LayOverlay comes after it because it draws on the
 * finished base. The layer methods borrow the same scratch buffers in turn, so one composer serves
 * one frame at a time.
 */
#include "sdk/engine/OutputComposer.h"

#include <cstring>

#include "sdk/base/MemOps.h"
#include "sdk/engine/ImageProcess.h"

namespace {

constexpr int32_t kLinear = 2;
constexpr int32_t kFields = 1;

int32_t Width(const QnRect& r) { return r.right - r.left; }
int32_t Height(const QnRect& r) { return r.bottom - r.top; }
bool HasSize(const QnRect& r, int32_t w, int32_t h) { return Width(r) == w && Height(r) == h; }
// Only the all-zero rectangle counts as empty; a zero-width one elsewhere, such as 10,10,10,10,
// does not.
bool IsEmpty(const QnRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }
bool IsWhole(const QnRect& r, int32_t w, int32_t h) {
    return r.left == 0 && r.top == 0 && r.right == w && r.bottom == h;
}

// The fill counts 32-bit words, hence bytes / 4. On failure the null is returned unfilled for the
// caller to test.
uint8_t* Allocate(uint32_t bytes, bool black) {
    auto* p = static_cast<uint8_t*>(qn::os::AlignedAlloc(bytes, 64));
    if (p != nullptr) CMemOps::Fill128(reinterpret_cast<uint32_t*>(p), black ? COutputComposer::kBlack : 0, bytes / 4);
    return p;
}

void Black(uint8_t* buffer, uint32_t bytes) {
    CMemOps::Fill128(reinterpret_cast<uint32_t*>(buffer), COutputComposer::kBlack, bytes / 4);
}

// An unkeyed rectangle copy.
void CopyRect(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch, QnRect rect, uint8_t* dst,
              int32_t width, int32_t height, int32_t x, int32_t y) {
    CImageProcess::CopyYuyvRectKeyed(src, srcWidth, srcHeight, srcPitch, rect, nullptr, dst, width * 2, width, height,
                                     x, y, nullptr, nullptr);
}

}  // namespace

COutputComposer::~COutputComposer() {
    for (uint8_t* p : {output_, cardRaster_, picture_, fitted_, scale_, keyed_, foreground_, background_}) {
        qn::os::AlignedFree(p);
    }
}

bool COutputComposer::Allocate() {
    if (output_ != nullptr) return true;
    output_ = ::Allocate(kFrameBytes, true);
    cardRaster_ = ::Allocate(kFrameBytes, true);
    picture_ = ::Allocate(kFrameBytes, true);
    fitted_ = ::Allocate(kFrameBytes, true);
    scale_ = ::Allocate(kBgraBytes, true);
    keyed_ = ::Allocate(kBgraBytes, false);
    foreground_ = ::Allocate(kLargeBgraBytes, false);
    background_ = ::Allocate(kBgraBytes, false);
    // A failed allocation does not stop the later ones, so success is judged once over the whole
    // set. Whatever was obtained stays in the members until the destructor frees it.
    return output_ != nullptr && cardRaster_ != nullptr && picture_ != nullptr && fitted_ != nullptr &&
           scale_ != nullptr && keyed_ != nullptr && foreground_ != nullptr && background_ != nullptr;
}

CompositionResult COutputComposer::ComposeBase(CompositionSettings& s, const CompositionInputs& in) {
    CompositionResult result;
    const int32_t w = s.raster.cx;
    const int32_t h = s.raster.cy;
    const uint32_t bytes = static_cast<uint32_t>(w * h * 2);
    // Layers may cover only part of the raster, so leftovers of the previous frame would show
    // without this. MediaPicture also relies on it for the black around a picture fitted into its
    // window.
    for (uint8_t* p : {output_, scale_, cardRaster_, picture_, fitted_}) Black(p, bytes);

    // Fields for the standard-definition sizes and for pictures of 720 lines
    // and more; whole frames for the small ones.
    const FrameSize m = in.mediaSize;
    // The width counts only for the two standard heights: 720x480 and 1280x720 give kFields, while
    // 640x480 and 704x576 give 2.
    const int32_t resizeMode = (m.cx == 720 && (m.cy == 576 || m.cy == 480)) || m.cy >= 720 ? kFields : 2;
    // The picture is made and previewed before the overlay mode is looked at, so the preview also
    // runs in mode 0. It shows the mosaic but not the DVE placement.
    const uint8_t* picture = MediaPicture(s, in, resizeMode);
    MediaPreview(s, picture, resizeMode);

    const bool mediaWhole = s.mediaOn && HasSize(s.mediaDveDest, w, h);
    // The background is copied only where it could be seen: the captured picture is off or
    // windowed, and the media window is not raster-sized. Otherwise output_ stays black until a
    // layer is painted.
    if ((!s.capturedOn || s.capturedDve) && !mediaWhole && s.background != nullptr) {
        std::memcpy(output_, s.background, bytes);
    }
    switch (s.overlayMode) {
        case 1:
            // Mode 1 puts media on top of the captured picture, so the captured layer is skipped
            // when a raster-sized media window would hide it. Mode 2 reverses the order and
            // applies the same shortcut to media.
            if (s.capturedOn && !mediaWhole) CapturedLayer(s, in);
            MediaLayer(s, picture, resizeMode, result);
            break;
        case 2:
            if (!(s.capturedOn && HasSize(s.capturedDveDest, w, h))) MediaLayer(s, picture, resizeMode, result);
            if (s.capturedOn) CapturedLayer(s, in);
            break;
        case 3:
        case 4:
            Black(scale_, kBgraBytes);
            CMemOps::Fill128(reinterpret_cast<uint32_t*>(keyed_), kKeyedFillWord, static_cast<uint32_t>(w * h));
            MediaLayer(s, picture, resizeMode, result);
            // Background and media, already merged in output_, become the backdrop for the
            // library. This must follow MediaLayer, or the media would be missing behind the
            // captured picture.
            CImageProcess::ConvertYuyvToBgra(output_, w * 2, background_, w * 4, w, h, 255);
            if (s.capturedOn) KeyOrMatte(s, in, result);
            break;
        default:
            break;
    }
    return result;
}

const uint8_t* COutputComposer::MediaPicture(const CompositionSettings& s, const CompositionInputs& in,
                                             int32_t resizeMode) {
    // With media off the input pointer goes back as it came, without scaling or mosaic. MediaLayer
    // ignores it then, but MediaPreview can still use it.
    if (!s.mediaOn) return in.media;
    const int32_t w = s.raster.cx;
    const int32_t h = s.raster.cy;
    const FrameSize m = in.mediaSize;
    const QnRect whole{0, 0, m.cx, m.cy};
    // Stays null while the result is still the caller's frame; once set, it names a composer
    // buffer that may be written to.
    uint8_t* own = nullptr;
    if (s.windowRatioAutoAdjust && !IsWhole(s.mediaPictureWindow, w, h)) {
        // Fitted into the picture window: six lines are cut at the top and the
        // bottom, and the rest of the picture is black.
        const QnRect& window = s.mediaPictureWindow;
        const int32_t pw = Width(window);
        const int32_t ph = Height(window);
        CImageProcess::ResizeYuyvRect(in.media, m.cx, m.cy, m.cx * 2, whole, picture_, w * 2, pw, ph, resizeMode,
                                      kLinear);
        CopyRect(picture_, pw, ph, w * 2, QnRect{0, 6, pw, ph - 6}, fitted_, w, h, window.left, window.top);
        own = fitted_;
    } else if (m.cx != w || m.cy != h) {
        CImageProcess::ResizeYuyvRect(in.media, m.cx, m.cy, m.cx * 2, whole, picture_, w * 2, w, h, resizeMode,
                                      kLinear);
        own = picture_;
    }
    if (s.mosaicCount != 0) {
        // Never on the held frame itself: a mosaic changed or removed while the
        // same frame stays on show must not stay burnt into it.
        if (own == nullptr) {
            // Reaching this copy means neither resize ran, so the media has the raster's size and
            // w * h * 2 bytes is the whole picture.
            std::memcpy(picture_, in.media, static_cast<size_t>(w * h * 2));
            own = picture_;
        }
        // Applied after scaling, so block positions refer to the raster and not to the media's own
        // size.
        CImageProcess::ApplyMosaic(own, w * 2, s.mosaicBlocks, static_cast<int32_t>(s.mosaicCount));
    }
    return own != nullptr ? own : in.media;
}

void COutputComposer::MediaPreview(const CompositionSettings& s, const uint8_t* picture, int32_t resizeMode) {
    if (!s.mediaPreview || s.previewFrame == nullptr || picture == nullptr) return;
    const int32_t w = s.raster.cx;
    const int32_t h = s.raster.cy;
    const FrameSize p = s.previewSize;
    const uint8_t* shown = picture;
    if (!(p == s.raster) && s.previewScaled != nullptr) {
        CImageProcess::ResizeYuyvRect(picture, w, h, w * 2, QnRect{0, 0, w, h}, s.previewScaled, p.cx * 2, p.cx, p.cy,
                                      resizeMode, kLinear);
        shown = s.previewScaled;
    }
    // Scaling is finished before the lock is taken, so a reader of previewFrame waits only for the
    // copy.
    if (s.previewLock != nullptr) s.previewLock->Enter();
    std::memcpy(s.previewFrame, shown, static_cast<size_t>(p.cx * p.cy * 2));
    if (s.previewLock != nullptr) s.previewLock->Leave();
}

void COutputComposer::MediaLayer(CompositionSettings& s, const uint8_t* picture, int32_t resizeMode,
                                 CompositionResult& result) {
    if (!s.mediaOn || picture == nullptr) return;
    const int32_t w = s.raster.cx;
    const int32_t h = s.raster.cy;
    if (!s.mediaDve) {
        // Without DVE the picture replaces the whole raster, including anything painted earlier;
        // in mode 1 that hides the captured layer.
        std::memcpy(output_, picture, static_cast<size_t>(w * h * 2));
        return;
    }
    if (IsEmpty(s.mediaDveSource)) {
        // Written into the caller's settings, and flagged so that the caller can carry the value
        // beyond this snapshot.
        s.mediaDveSource = QnRect{0, 0, w, h};
        result.mediaDveSourceFilled = true;
    }
    const QnRect& source = s.mediaDveSource;
    const QnRect& dest = s.mediaDveDest;
    const int32_t dw = Width(dest);
    const int32_t dh = Height(dest);
    // Only sizes are compared: a 720x576 source going to a 360x288 window is resized through
    // scale_, while equal sizes are copied straight from the picture even if the positions differ.
    if (Width(source) != dw || Height(source) != dh) {
        CImageProcess::ResizeYuyvRect(picture, w, h, w * 2, source, scale_, w * 2, dw, dh, resizeMode, kLinear);
        CopyRect(scale_, dw, dh, w * 2, QnRect{0, 0, dw, dh}, output_, w, h, dest.left, dest.top);
    } else {
        CopyRect(picture, w, h, w * 2, source, output_, w, h, dest.left, dest.top);
    }
}

void COutputComposer::CapturedLayer(const CompositionSettings& s, const CompositionInputs& in) {
    if (in.captured == nullptr) return;
    const int32_t w = s.raster.cx;
    const int32_t h = s.raster.cy;
    const FrameSize c = in.capturedSize;
    // When both windows have the raster's size there is nothing to shrink or enlarge, so the
    // full-picture branches below are used even with DVE on.
    if (s.capturedDve && (!HasSize(s.capturedDveSource, w, h) || !HasSize(s.capturedDveDest, w, h))) {
        const QnRect& dest = s.capturedDveDest;
        const int32_t dw = Width(dest);
        const int32_t dh = Height(dest);
        CImageProcess::ResizeYuyvRect(in.captured, c.cx, c.cy, c.cx * 2, s.capturedDveSource, scale_, w * 2, dw, dh,
                                      kFields, kLinear);
        CopyRect(scale_, w, h, w * 2, QnRect{0, 0, dw, dh}, output_, w, h, dest.left, dest.top);
    } else if (c == s.raster) {
        std::memcpy(output_, in.captured, static_cast<size_t>(w * h * 2));
    } else {
        // A picture of another size is scaled to the raster, not copied row
        // for row into rows of another length.
        CImageProcess::ResizeYuyvRect(in.captured, c.cx, c.cy, c.cx * 2, QnRect{0, 0, c.cx, c.cy}, output_, w * 2, w, h,
                                      kFields, kLinear);
    }
}

void COutputComposer::KeyOrMatte(const CompositionSettings& s, const CompositionInputs& in, CompositionResult& result) {
    if (in.captured == nullptr) return;
    const int32_t w = s.raster.cx;
    const int32_t h = s.raster.cy;
    const FrameSize c = in.capturedSize;
    if (s.overlayMode == 4) {
        // Leaving early keeps output_ as it was, so the frame shows background and media without
        // the captured picture. A null captured picture or matting entry point ends the same way.
        if (s.keying == nullptr) return;
        // The three images of the keying call agree in size: a captured
        // picture of another size is scaled to the raster first.
        FrameSize k = c;
        if (c == s.raster) {
            CImageProcess::ConvertYuyvToBgra(in.captured, c.cx * 2, foreground_, c.cx * 4, c.cx, c.cy, 255);
        } else {
            CImageProcess::ResizeYuyvRect(in.captured, c.cx, c.cy, c.cx * 2, QnRect{0, 0, c.cx, c.cy}, scale_, w * 2, w,
                                          h, kFields, kLinear);
            CImageProcess::ConvertYuyvToBgra(scale_, w * 2, foreground_, w * 4, w, h, 255);
            k = s.raster;
        }
        if (s.keyingLock != nullptr) s.keyingLock->Enter();
        s.keying(foreground_, background_, keyed_, 0, s.keyingParams, k.cx, k.cy);
        if (s.keyingLock != nullptr) s.keyingLock->Leave();
        // The keyed image replaces the whole output frame; the media stays visible only through
        // the backdrop given to the library.
        CImageProcess::ConvertBgraToYuyv(keyed_, w * 4, output_, w * 2, w, h);
        return;
    }
    if (s.matting == nullptr) return;
    // Unlike keying, matting receives the captured picture at its own size, which is why
    // foreground_ is allocated for 1920x1088.
    CImageProcess::ConvertYuyvToBgra(in.captured, c.cx * 2, foreground_, c.cx * 4, c.cx, c.cy, 255);
    const VideoMattingParams& p = s.mattingParams;
    const QnRect& src = s.capturedDveSource;
    const QnRect& dst = s.capturedDveDest;
    const int32_t trigger = s.transformTrigger ? 1 : 0;
    // Rectangles are passed as left, top, width and height, so 100,50,460,338 goes in as
    // 100,50,360,288. The raster size and then the captured size close the list. The result is
    // read back from background_, the same buffer that carried the backdrop in.
    s.matting(foreground_, background_, p.values[0], p.values[1], p.values[2], p.values[3], p.values[4], p.values[5],
              p.values[6], p.values[7], p.values[8], p.values[9], p.values[10], p.values[11], p.values[12],
              p.values[13], p.values[14], p.values[15], p.texts[0], p.texts[1], p.tail[0], p.tail[1], p.tail[2],
              p.tail[3], s.transformEffect, s.transformDuration, trigger, src.left, src.top, Width(src), Height(src),
              dst.left, dst.top, Width(dst), Height(dst), w, h, c.cx, c.cy);
    // Set only once the call has been made; the early returns leave it false, so the caller can
    // tell that a pending trigger has not been delivered.
    result.triggerPassed = trigger != 0;
    CImageProcess::ConvertBgraToYuyv(background_, w * 4, output_, w * 2, w, h);
}

bool COutputComposer::LayOverlay(const CompositionSettings& s, const uint8_t* overlay) {
    if (!s.cgOverlay) return false;
    const int32_t w = s.raster.cx;
    const int32_t h = s.raster.cy;
    if (overlay != nullptr) {
        CImageProcess::OverlayBgraOnYuyv(overlay, w, h, w * 4, QnRect{0, 0, w, h}, output_, w * 2, w, h, 0, 0);
    }
    // True reports that the overlay is switched on, even when no graphics were supplied and
    // nothing was drawn.
    return true;
}
