// What the play engine uses of the media graphs and the recorder: the media
// graph manager (the on-air and cued playback graphs, the capture graph and the
// recording graphs), its file-information record, and the FFmpeg recorder
// (sdk/graphs/recorder/FFmpegEncoderPro.h), which writes MPEG program streams.
//
// Every operation is virtual, so that the media-graph runtime and test fakes can
// provide the work. The manager's bodies here have no graphs behind them yet and
// fail cleanly: they return 0 and write nothing, except Init and CloseAll, which
// succeed (there is nothing to set up or to close).
//
// The engine builds both objects through the current CMediaGraphFactory (the
// manager at an owner's open, the recorder in its constructor); tests put a
// factory of their own in place.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/graphs/recorder/FFmpegEncoderPro.h"

class CLogWriter;
template <typename T>
class CKxQueue;

// The file-information record of a playback graph: 22 unsigned cells filled by
// the graph manager, counted from 0 (cells 1-4 the duration, 5 the stream
// mask, 6 the file format code, 7 the video bit rate, 8-9 the 64-bit frame
// time, 10-11 the picture aspect ratio x and y (0 when the renderer's input
// format carries none), 12-13 the picture width and height (the height made
// positive), 14-16 the bitmap's bit count, compression and image size, 17 the
// audio format code the graph builders record, 18-19 the audio and
// sub-picture stream counts, 20 the demultiplexer).
struct GraphFileInformation {
    static constexpr uint32_t kCells = 22;
    static constexpr uint32_t kDurationHours = 1;
    static constexpr uint32_t kDurationMinutes = 2;
    static constexpr uint32_t kDurationSeconds = 3;
    static constexpr uint32_t kDurationFrames = 4;
    static constexpr uint32_t kStreamMask = 5;
    static constexpr uint32_t kFileFormat = 6;
    static constexpr uint32_t kBitRate = 7;
    static constexpr uint32_t kFrameTimeLow = 8;
    static constexpr uint32_t kFrameTimeHigh = 9;
    static constexpr uint32_t kAspectX = 10;
    static constexpr uint32_t kAspectY = 11;
    static constexpr uint32_t kPictureWidth = 12;
    static constexpr uint32_t kPictureHeight = 13;
    static constexpr uint32_t kBitCount = 14;
    static constexpr uint32_t kCompression = 15;
    static constexpr uint32_t kImageSize = 16;
    static constexpr uint32_t kAudioFormatCode = 17;
    static constexpr uint32_t kAudioCount = 18;
    static constexpr uint32_t kSubpictureCount = 19;
    static constexpr uint32_t kDemultiplexer = 20;
    uint32_t cells[kCells];
};
static_assert(sizeof(GraphFileInformation) == 88, "22 cells");

class CMediaGraphManager {
public:
    // The renderer scheduling mode the engine sets before Init for a card
    // without hardware (the graphs then render audio with the system renderer).
    static constexpr uint32_t kNoHardwareRendererMode = 4096;

    CMediaGraphManager() = default;
    virtual ~CMediaGraphManager() = default;
    CMediaGraphManager(const CMediaGraphManager&) = delete;
    CMediaGraphManager& operator=(const CMediaGraphManager&) = delete;

    // ---- set-up and end-of-file handling
    // Hands the card index, the scheduling mode and the graph options to the
    // graphs; nonzero on success (0 fails the owner's open).
    virtual uint32_t Init(uint32_t cardIndex, uint32_t graphOptions);
    // Closes the player graphs and stops the recorder and capture graphs; 1.
    virtual uint32_t CloseAll();
    // Clears *endOfFile and takes at most one event of the on-air graph without
    // waiting: 0 when none was waiting; the completion event sets *endOfFile
    // and pauses the on-air graph.
    virtual uint32_t CheckMediaEndOfFile(uint32_t* endOfFile);
    virtual uint32_t SetEndOfFileEvent();
    virtual uint32_t ResetEndOfFileEvent();
    virtual uint32_t SetStartTime(int64_t cardTime);

    // ---- the cued file
    virtual uint32_t MediaNextSetVideoStandard(uint32_t videoMode);
    virtual uint32_t MediaNextOpen(const wchar_t* path);
    virtual uint32_t MediaGetFileInformation(GraphFileInformation* info);
    virtual uint32_t MediaNextGetFileInformation(GraphFileInformation* info);
    // Analyses the file without playing it; `scanPercent` of it is read.
    virtual uint32_t GetAnalyzedMediaFileInformation(const wchar_t* path, uint32_t scanPercent,
                                                     GraphFileInformation* info);
    virtual uint32_t IsMediaOpened();
    virtual uint32_t IsMediaNextOpened();
    virtual uint32_t PrepareMediaNextSwitch();

    // ---- positions (100 ns units)
    virtual uint32_t MediaGetPositions(int64_t* start, int64_t* stop);
    virtual uint32_t MediaNextGetPositions(int64_t* start, int64_t* stop);
    virtual uint32_t MediaGetCurrentPosition(int64_t* position);
    virtual uint32_t MediaNextGetCurrentPosition(int64_t* position);

    // ---- running, switching and stopping
    virtual uint32_t MediaNextRun();
    virtual uint32_t MediaNextPause();
    // Waits until both renderers of the on-air graph acknowledge, then flips
    // the on-air index and exchanges the on-air and cued graphs.
    // PrepareMediaNextSwitch gives the cued graph the start time, the volume
    // and the destination rectangle set last (never a source rectangle).
    virtual uint32_t SwapMediaGraphs();
    virtual uint32_t MediaNextStopAndReset();
    virtual uint32_t MediaPlay();
    virtual uint32_t MediaPause();
    virtual uint32_t MediaStop();

    // ---- in and out points, rate, status
    virtual uint32_t MediaSeek(uint32_t startHours, uint32_t startMinutes, uint32_t startSeconds, uint32_t startFrames,
                               uint32_t stopHours, uint32_t stopMinutes, uint32_t stopSeconds, uint32_t stopFrames);
    virtual uint32_t MediaNextSeek(uint32_t startHours, uint32_t startMinutes, uint32_t startSeconds,
                                   uint32_t startFrames, uint32_t stopHours, uint32_t stopMinutes, uint32_t stopSeconds,
                                   uint32_t stopFrames);
    virtual uint32_t MediaSetPosition(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames);
    virtual uint32_t MediaPeek(MediaTimeCode* start, MediaTimeCode* stop);
    virtual uint32_t MediaNextPeek(MediaTimeCode* start, MediaTimeCode* stop);
    virtual uint32_t MediaSetRate(double rate);
    virtual uint32_t MediaNextSetRate(double rate);
    // 0 no file (or the state cannot be read), 1 paused, 2 running, 3 stopped.
    virtual uint32_t MediaGetStatus(uint32_t* status);
    // 1 when the cued graph holds an opened file.
    virtual uint32_t MediaNextGetStatus(uint32_t* status);

    // ---- audio (volume 0..255, channel mode 0..3)
    virtual uint32_t MediaSetAudioVolumn(uint32_t volume);
    virtual uint32_t MediaNextSetAudioVolumn(uint32_t volume);
    virtual uint32_t MediaSetAudioChannel(uint32_t mode);
    virtual uint32_t MediaNextSetAudioChannel(uint32_t mode);

    // ---- picture adjustments of the MPEG video decoder (0..255)
    virtual uint32_t MediaSetContrast(uint32_t value);
    virtual uint32_t MediaSetBrightness(uint32_t value);
    virtual uint32_t MediaSetHue(uint32_t value);
    virtual uint32_t MediaSetSaturation(uint32_t value);
    virtual uint32_t MediaNextSetContrast(uint32_t value);
    virtual uint32_t MediaNextSetBrightness(uint32_t value);
    virtual uint32_t MediaNextSetHue(uint32_t value);
    virtual uint32_t MediaNextSetSaturation(uint32_t value);

    // ---- DVD streams
    virtual uint32_t MediaSetDvdAudioIndex(uint32_t index);
    virtual uint32_t MediaSetDvdSubPictureIndex(uint32_t index);
    virtual uint32_t MediaNextSetDvdAudioIndex(uint32_t index);
    virtual uint32_t MediaNextSetDvdSubPictureIndex(uint32_t index);
    virtual uint32_t MediaSetDVDSubEnable(uint32_t flag);

    virtual uint32_t MediaGetTimeCode(MediaTimeCode* timeCode);
    // Whether the on-air video renderer streams, and the time of the last
    // frame it took; 0 without a video renderer.
    virtual uint32_t MediaGetRendererPosition(int32_t* streaming, int64_t* lastFrameTime);

    // ---- renderer windows and mosaic
    virtual uint32_t MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    virtual uint32_t MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    virtual uint32_t MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    virtual uint32_t MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    // At most 100 rectangles, each made into a block for the cued renderer.
    virtual uint32_t MediaNextSetMosaicRectangles(const MosaicRectangle* rectangles, uint32_t count);
    virtual uint32_t MediaNextSetDemultiplexerNumber(uint32_t number);

    // ---- the capture graph
    virtual uint32_t CaptureGraphStart(const wchar_t* deviceName, uint32_t width, uint32_t height);
    virtual uint32_t CaptureGraphStop();
    virtual uint32_t CaptureShowCrossbarProperty();

    // ---- the recording graphs (channel 0 or 1)
    virtual uint32_t RecorderOpen(const wchar_t* fileName, uint32_t kind, uint32_t width, uint32_t height,
                                  uint32_t channel);
    virtual uint32_t RecorderConfig(uint32_t bitsPerSecond, uint32_t quality, uint32_t width, uint32_t height,
                                    uint32_t channel);
    virtual uint32_t RecorderStart(uint32_t channel);
    virtual uint32_t RecorderStop(uint32_t channel);
    // 1 when the running recording of the channel ended because its writer
    // could not write the file (the writer logged why); the graph stays as it
    // is until RecorderStop. Takes no time: the graph's waiting events only.
    virtual uint32_t RecorderFailed(uint32_t channel);

    // The renderer scheduling mode (0, or kNoHardwareRendererMode).
    std::atomic<uint32_t> m_nRendererMode{0};
    // The playback graph on air (0 or 1); SwapMediaGraphs flips it.
    std::atomic<uint32_t> m_nOnAirIndex{0};
    // The application's end-of-file event (not owned).
    std::atomic<qn::os::Handle> m_hEndOfFileEvent{qn::os::kNullHandle};
};

// Builds the engine's media graph manager and encoder.
class CMediaGraphFactory {
public:
    virtual ~CMediaGraphFactory() = default;
    // Null when it cannot be built.
    virtual CMediaGraphManager* CreateMediaGraphManager();
    virtual CFFmpegEncoderPro* CreateEncoder(CLogWriter* log);
};

// The factory that engines use from now on; null restores the default one. Not
// thread-safe against engines being built or opened at the same time.
void SetMediaGraphFactory(CMediaGraphFactory* factory);
CMediaGraphFactory& GetMediaGraphFactory();
