// What the video output thread keeps for its whole life: its clock, the frames
// it shows (held until a newer one of the same source replaces them), the
// settings it copied at the start of the tick, the composer and its own
// buffers.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/api/Vq8800play.h"
#include "sdk/engine/FrameSize.h"
#include "sdk/engine/OutputComposer.h"

// One log line of a kind that may come at frame rate: the first is written at
// once, later ones at most once a second, with the count of those left out.
class CLimitedLogLine {
public:
    void Write(const char* text);

private:
    uint64_t lastMs_ = 0;
    bool written_ = false;
    uint32_t leftOut_ = 0;
};

class CVideoOutputState {
public:
    static constexpr uint32_t kCapturedBlackBytes = 4177920;  // room for 1920x1088
    static constexpr uint32_t kOverlayBytes = 1658880;
    static constexpr uint32_t kMediaBlackBytes = 829440;

    CVideoOutputState() = default;
    ~CVideoOutputState();
    CVideoOutputState(const CVideoOutputState&) = delete;
    CVideoOutputState& operator=(const CVideoOutputState&) = delete;
    bool Allocate();

    COutputComposer composer;
    uint8_t* capturedBlack = nullptr;
    uint8_t* overlayClear = nullptr;
    uint8_t* mediaBlack = nullptr;
    uint8_t* snapshot = nullptr;  // the frame snapshot's own BGRA frame

    // ---- clock
    int64_t timeBase = 0;
    uint32_t frameCounter = 0;
    int64_t now = 0;
    int64_t cardTime = 0;

    // ---- frames held
    MediaFrame captured{};
    bool capturedHeld = false;
    uint32_t capturedPair = 0;  // the pair the held captured frame goes back to
    FrameSize capturedSize{720, 576};
    MediaFrame overlay{};
    bool overlayHeld = false;
    bool takeOverlay = true;
    bool graph0 = false;
    bool graph1 = false;
    bool switchTaken = false;
    FrameSize mediaSize{720, 576};
    uint32_t mediaCapacity = kMediaBlackBytes;  // bytes of the media frame's buffer
    bool recorderTapped = false;

    // ---- the settings of this tick
    uint32_t videoSource = 0;
    FrameSize output{720, 576};
    FrameSize captureSource{720, 576};
    FrameSize preview{720, 576};
    bool capturedPlayback = true;
    bool capturedDelay = false;
    uint32_t delayFrames = 50;
    bool recordCaptured = false;
    bool recordOutput = false;
    bool recordCg = true;
    int64_t recorderStart = 0;
    bool writeCard = true;
    CompositionSettings settings;

    // ---- a frame snapshot taken this tick, written after the frame went out
    bool snapshotPending = false;
    std::wstring snapshotPath;
    FrameSize snapshotSize{720, 576};

    // ---- log lines
    CLimitedLogLine capturedNotDueLine;
    CLimitedLogLine capturedDroppedLine;
    CLimitedLogLine mediaDroppedLine;
    CLimitedLogLine writeFailedLine;
    bool writeAbandoned = false;  // the last frame found no ring room in time
    // The clock stepped: the playback channel forgets its stamps once the
    // tick holds the video-play lock (an application writes under it).
    bool restartStamps = false;
};
