// The composition of one output frame: the media picture (scaled, fitted to its
// picture window, pixelated by mosaic blocks), the background, the media and
// captured pictures through their DVE windows in the order of the overlay
// mode, keying or matting of the captured picture through the outside
// libraries, and the overlay graphics. It also feeds the media preview.
//
// One unit with no thread of its own: the video output thread calls
// ComposeBase and LayOverlay once a tick (with the recorder tap between them),
// and tests and benchmarks can call it directly. The settings are a snapshot
// the caller took; the composer keeps nothing between frames but its buffers.
//
// The raster W x H is at most 720x576 (packed 4:2:2, rows of 2W bytes). A
// captured frame may be up to 1920x1088; one whose size differs from the
// raster is scaled to it.
#pragma once

#include <cstdint>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/FrameSize.h"
#include "sdk/engine/KeyingMattingLibraries.h"
#include "sdk/engine/MosaicBlock.h"

struct CompositionSettings {
    static constexpr uint32_t kMaxMosaicBlocks = 100;

    FrameSize raster{720, 576};
    uint32_t overlayMode = 1;  // 0..4; any other value composes as 0
    bool mediaOn = false;
    bool windowRatioAutoAdjust = false;
    QnRect mediaPictureWindow{0, 0, 720, 576};
    uint32_t mosaicCount = 0;
    MosaicBlock mosaicBlocks[kMaxMosaicBlocks] = {};
    bool mediaDve = false;
    QnRect mediaDveSource{0, 0, 0, 0};  // 0,0,0,0: the whole raster
    QnRect mediaDveDest{0, 0, 720, 576};
    bool capturedOn = true;
    bool capturedDve = false;
    QnRect capturedDveSource{0, 0, 720, 576};
    QnRect capturedDveDest{0, 0, 720, 576};
    const uint8_t* background = nullptr;  // W x H YUYV; null for black
    bool cgOverlay = false;

    // The media preview: when on, the media picture (scaled to previewSize
    // through previewScaled when that differs from the raster) is copied into
    // previewFrame under previewLock.
    bool mediaPreview = false;
    FrameSize previewSize{720, 576};
    uint8_t* previewScaled = nullptr;
    uint8_t* previewFrame = nullptr;
    qn::os::CriticalSection* previewLock = nullptr;

    // Mode 4: the keying entry point, called under keyingLock.
    VideoKeyingFn keying = nullptr;
    VideoKeyingParams keyingParams{};
    qn::os::CriticalSection* keyingLock = nullptr;
    // Mode 3: the matting entry point and what it is handed.
    VideoMattingFn matting = nullptr;
    VideoMattingParams mattingParams{};
    int32_t transformEffect = 10;
    int32_t transformDuration = 100;
    bool transformTrigger = false;
};

struct CompositionInputs {
    const uint8_t* media = nullptr;  // the media picture, mediaSize, rows of 2 x width bytes
    FrameSize mediaSize{720, 576};
    const uint8_t* captured = nullptr;  // the captured picture, capturedSize, rows of 2 x width bytes
    FrameSize capturedSize{720, 576};
};

struct CompositionResult {
    // The media DVE source was empty and became the whole raster (the caller
    // keeps that value).
    bool mediaDveSourceFilled = false;
    // The matting library was called with the trigger set.
    bool triggerPassed = false;
};

class COutputComposer {
public:
    static constexpr uint32_t kBlack = 0x80108010;
    static constexpr uint32_t kFrameBytes = 829440;         // 720x576 YUYV
    static constexpr uint32_t kBgraBytes = 1658880;         // 720x576 BGRA
    static constexpr uint32_t kLargeBgraBytes = 8355840;    // 1920x1088 BGRA
    static constexpr uint32_t kKeyedFillWord = 0x5A67C566;  // what the keyed result starts as

    COutputComposer() = default;
    ~COutputComposer();
    COutputComposer(const COutputComposer&) = delete;
    COutputComposer& operator=(const COutputComposer&) = delete;

    // Allocates the buffers (16-byte aligned, YUYV ones black); false when one
    // cannot be had.
    bool Allocate();

    // The base layers (everything but the overlay graphics) into the output
    // frame. May write the settings' media DVE source (see the result).
    CompositionResult ComposeBase(CompositionSettings& settings, const CompositionInputs& inputs);
    // The overlay graphics (W x H BGRA, pitch 4W) over the output frame when
    // settings.cgOverlay is on; true then (a new overlay frame may be taken).
    bool LayOverlay(const CompositionSettings& settings, const uint8_t* overlay);

    uint8_t* OutputFrame() const { return output_; }
    // The frame of the card's raster when it differs from the composition's.
    uint8_t* CardRasterFrame() const { return cardRaster_; }
    uint8_t* ScaleBuffer() const { return scale_; }

private:
    // The media picture P of this frame (data of the media frame, or one of
    // the composer's buffers).
    const uint8_t* MediaPicture(const CompositionSettings& s, const CompositionInputs& in, int32_t resizeMode);
    void MediaPreview(const CompositionSettings& s, const uint8_t* picture, int32_t resizeMode);
    void MediaLayer(CompositionSettings& s, const uint8_t* picture, int32_t resizeMode, CompositionResult& result);
    void CapturedLayer(const CompositionSettings& s, const CompositionInputs& in);
    void KeyOrMatte(const CompositionSettings& s, const CompositionInputs& in, CompositionResult& result);

    uint8_t* output_ = nullptr;
    uint8_t* cardRaster_ = nullptr;
    uint8_t* picture_ = nullptr;
    uint8_t* fitted_ = nullptr;
    uint8_t* scale_ = nullptr;
    uint8_t* keyed_ = nullptr;
    uint8_t* foreground_ = nullptr;
    uint8_t* background_ = nullptr;
};
