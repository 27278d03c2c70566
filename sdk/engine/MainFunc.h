// The play engine of one card: CCardMainFunc > CIoCardMainFunc >
// CPlayCardMainFunc > CVq8800playMainFunc.
//
// The card object builds the engine after the board support, sets its name,
// open mode, graph options, card kind and chipset class (and, when this open
// holds the card's owner role, says so), opens it after the card's
// cross-process state is attached and closes it before the card's components
// are destroyed. The API object forwards each engine call to one of the virtual
// operations below, which all return a 32-bit result (1 success, 0 failure or
// refusal) and give values back through pointer arguments.
//
// Roles by open mode: 1 owner (frame pools and queues, the seven worker
// threads, the media graph manager, the overlay section and its two events), 2
// overlay client (opens the owner's section and events), 0 both. An object
// that an open does not build is never reached: an operation whose object is
// absent in this open returns 0 without touching it.
//
// The base level is declared in CardMainFunc.h, the I/O level in
// IoCardMainFunc.h, the play card's own level in Vq8800playMainFunc.h; the
// worker threads, frame queue pairs and wait bounds in EngineLayout.h. Where the bodies live: EngineLifecycle.cpp
// (constructors, destructors, the levels' open and close, small forwards), FramePools.* (pools and queues),
// OverlaySection.cpp, WorkerThreads.cpp, FieldEvents.cpp, PreviewThread.cpp and PreviewWindows.cpp (the previews), and
// one file for each further concern.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/base/KxQueue.h"
#include "sdk/engine/AudioChannels.h"
#include "sdk/engine/AudioMixer.h"
#include "sdk/engine/CaptureDelayLine.h"
#include "sdk/engine/CardMainFunc.h"
#include "sdk/engine/CardMemoryMap.h"
#include "sdk/engine/EngineLayout.h"
#include "sdk/engine/FramePools.h"
#include "sdk/engine/FrameSize.h"
#include "sdk/engine/IoCardMainFunc.h"
#include "sdk/engine/KeyingMattingLibraries.h"
#include "sdk/engine/MosaicBlock.h"
#include "sdk/engine/TickHistogram.h"
#include "sdk/engine/VideoChannels.h"
#include "sdk/engine/VideoPlayLock.h"
#include "sdk/graphs/MediaGraphs.h"

class CIoCardBoardSupport;
class CVq8800playBoardSupport;
class CDmaManager;
class CEffectFadeInOut;
class CDirectDrawPreview;
class CAudioLevelMeter;
class CAudioOutputState;
class CVideoOutputState;
namespace qn::recorder {
class TsPacketPublication;
}

class CPlayCardMainFunc : public CIoCardMainFunc, public CPlayEngineLayout {
public:
    CPlayCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma);
    // Frees the work buffers and whatever a close did not release. It does not
    // wait for worker threads that a close could not stop.
    ~CPlayCardMainFunc() override;

    // The play level's own open; the product class replaces it.
    uint32_t Open(uint32_t firstInSystem, uint32_t firstInProcess) override;
    // Ends the worker threads (bounded: when they do not end, it returns 0 at
    // once and leaves everything as it is), then releases what the open built.
    // Once the threads have ended every step runs even when one fails, and the
    // result is 0 if any did.
    uint32_t Close(uint32_t lastInSystem, uint32_t lastInProcess) override;
    uint32_t CgGetBufferAddress(void** address) override;
    uint32_t CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels) override;
    uint32_t CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels) override;

    // The card's close has begun (true; it waits for the calls inside the
    // exports) or was given up (false). While set, the waits of callers end
    // with 0: the video-play lock, the overlay answer, a free frame of the
    // renderer exchange and a recorder frame.
    void CancelCallerWaits(bool cancel);

    // Set by the card before Open: this open holds the card's owner role (its
    // registration succeeded under the board-information mutex). Such an owner
    // adopts an overlay section (and its events) that outlived an earlier
    // owner, kept alive by an overlay client; an owner without the word refuses
    // an existing section.
    void SetOwnerAdmitted(uint32_t admitted) { m_bOwnerAdmitted = admitted != 0 ? 1 : 0; }

    // Waits for every handle (threads that were started; kNullHandle entries are
    // skipped) in rounds of kThreadWaitRoundMs, at most `rounds` rounds. True
    // when all have ended.
    static bool WaitForThreadsBounded(const qn::os::Handle* threads, uint32_t count, uint32_t rounds,
                                      uint32_t roundMs = kThreadWaitRoundMs);
    // How long an overlay update waits for the owner's answer (tests lengthen it).
    void SetCgAnswerTimeout(uint32_t ms) { m_nCgAnswerTimeoutMs.store(ms); }
    // How long (card time) the video thread waits for room in the card's
    // playback ring before it gives the frame up; taken at the next frame.
    void SetPlaybackRoomWait(uint32_t ms) { m_nPlaybackRoomWaitMs.store(ms); }
    // How long in real time the waits for the card's periods (a free frame
    // record, ring room, the switch) let the card clock stand still before
    // they give up, taken for a card that no longer runs; 0 (the default):
    // each wait's own length. Tests whose manual card clock stands still
    // between the steps they make lengthen it.
    void SetClockStillWait(uint32_t ms) { m_nClockStillWaitMs.store(ms); }
    // How many rounds the close waits, and how long each (tests shorten them).
    void SetThreadWaitRounds(uint32_t rounds, uint32_t roundMs = kThreadWaitRoundMs) {
        m_nThreadWaitRounds = rounds;
        m_nThreadWaitRoundMs = roundMs;
    }

    // The output frame size (SetVideoOutput changes it).
    FrameSize GetOutputSize();

    // ---- the media graph manager
    // Sets its renderer scheduling mode (4096 without hardware, else 0) and
    // initialises it with the card number and the graph options; 0 without a
    // manager or when its Init fails.
    virtual uint32_t InitMediaGraphManager();
    // CloseAll's result; 0 without a manager.
    virtual uint32_t ReleaseMediaGraphManager();

    // ---- audio frames of card channel 0 and the mixer (AudioMixer.h) with
    // the engine's reference level and levelling bound
    virtual uint32_t ReadOneAudioFrame(int64_t* time, void* frame);
    virtual uint32_t WriteOneAudioFrame(int64_t time, void* frame);
    // Stores the RMS amplitude that reads 0 dB; 1.
    virtual uint32_t SetAudioReferenceLevel(float level);
    virtual uint32_t MixAudioVolume(int16_t* samples, uint32_t channelMode, AudioMixState* state, uint32_t volume,
                                    uint32_t baseVolume, uint32_t autoAdjust);
    // 0 for a null frame, else 1 with both levels.
    virtual uint32_t MeasureAudioLevel(const int16_t* samples, int32_t* left, int32_t* right);
    // The recorder's audio tap of the audio output thread.
    virtual uint32_t RecorderWriteOneAudioFrame(uint32_t channel, MediaFrame* frame, int64_t time, uint32_t size);

    // ---- worker thread bodies (owner modes; started by Open, ended by Close)
    virtual uint32_t VideoOutputThread();
    virtual uint32_t AudioOutputThread();
    virtual uint32_t VideoCaptureThread();
    virtual uint32_t AudioCaptureThread();
    virtual uint32_t PreviewThread();
    virtual uint32_t GraphMonitorThread();
    virtual uint32_t CgSnapshotThread();

    // ---- playout: playback control, renderer exchange, recorder, overlay,
    // previews, captured stream, sources, modes and effects
    virtual uint32_t InitialEndOfFilePlaybackEvent(const wchar_t* name, QnHandle* event);
    // Forgets and closes the end-of-file event, when `event` is the one that
    // InitialEndOfFilePlaybackEvent handed out; 0 (touching nothing) for any other handle.
    virtual uint32_t CloseEndOfFilePlaybackEvent(QnHandle event);
    // The video-play lock (held by the video output thread around each frame's
    // composition and by applications between these two calls). Unlock by a
    // thread that does not hold it does nothing and returns 0; the lock's
    // wait ends with 0 when the card's close begins (CancelCallerWaits).
    virtual uint32_t VideoPlayLock();
    virtual uint32_t VideoPlayUnlock();
    virtual uint32_t EnableMediaFilePlayback();
    virtual uint32_t DisableMediaFilePlayback();
    virtual uint32_t GetAnalyzedMediaFileInformation(std::wstring path, uint32_t entry, GraphFileInformation* info);
    virtual uint32_t MediaNextOpen(std::wstring path);
    virtual uint32_t MediaNextSeek(MediaTimeCode start, MediaTimeCode stop);
    virtual uint32_t MediaNextPeek(MediaTimeCode* start, MediaTimeCode* stop);
    virtual uint32_t MediaNextSetRate(double rate);
    virtual uint32_t MediaEnableAutoSwitch();
    virtual uint32_t MediaDisableAutoSwitch();
    // Puts the cued file on air and waits (at most kSwitchWaitMs of card time,
    // CardTimeBound.h, or until the stop flag) until both output threads have taken it; 0 when nothing is
    // cued, the card's time cannot be read, the position lies before the in
    // point, the graphs did not change places or the wait ran out.
    virtual uint32_t SwitchToNextMedia();
    virtual uint32_t MediaSwitch();
    virtual uint32_t MediaPlay();
    virtual uint32_t MediaPause();
    virtual uint32_t MediaStop();
    virtual uint32_t MediaEnableFirstFramePause();
    virtual uint32_t MediaDisableFirstFramePause();
    virtual uint32_t MediaGetStatus(uint32_t* state);
    virtual uint32_t MediaNextGetStatus(uint32_t* state);
    virtual uint32_t MediaSeek(MediaTimeCode start, MediaTimeCode stop);
    // Moves the on-air file forward by a time code, as a seek does.
    virtual uint32_t MediaSetPosition(MediaTimeCode position);
    // The stalls the graph monitor counted of the on-air video renderer.
    uint32_t RendererStallCount();
    virtual uint32_t MediaPeek(MediaTimeCode* start, MediaTimeCode* stop);
    virtual uint32_t MediaSetRate(double rate);
    virtual uint32_t MediaEnablePlaybackDve();
    virtual uint32_t MediaDisablePlaybackDve();
    virtual uint32_t MediaEnableWindowRatioAutoAdjust();
    virtual uint32_t MediaDisableWindowRatioAutoAdjust();
    virtual uint32_t MediaSetBackgroundPicture(const void* picture);
    virtual uint32_t MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    virtual uint32_t MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    virtual uint32_t MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    virtual uint32_t MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    virtual uint32_t MediaSetAudioVolumn(uint32_t volume);
    virtual uint32_t MediaSetBaseAudioVolumn(uint32_t volume);
    virtual uint32_t MediaGetBaseAudioVolumn(uint32_t* volume);
    virtual uint32_t MediaSetAudioChannel(uint32_t mode);
    virtual uint32_t MediaNextSetAudioVolumn(uint32_t volume);
    virtual uint32_t MediaNextSetAudioChannel(uint32_t mode);
    virtual uint32_t MediaEnableAudioMute();
    virtual uint32_t MediaDisableAudioMute();
    virtual uint32_t MediaEnableAudioVolumnAutoAdjust();
    virtual uint32_t MediaDisableAudioVolumnAutoAdjust();
    virtual uint32_t MediaSetContrast(uint32_t value);
    virtual uint32_t MediaSetBrightness(uint32_t value);
    virtual uint32_t MediaSetHue(uint32_t value);
    virtual uint32_t MediaSetSaturation(uint32_t value);
    virtual uint32_t MediaNextSetContrast(uint32_t value);
    virtual uint32_t MediaNextSetBrightness(uint32_t value);
    virtual uint32_t MediaNextSetHue(uint32_t value);
    virtual uint32_t MediaNextSetSaturation(uint32_t value);
    virtual uint32_t MediaSetDvdAudioIndex(uint32_t index);
    virtual uint32_t MediaSetDvdSubPictureIndex(uint32_t index);
    virtual uint32_t MediaNextSetDvdAudioIndex(uint32_t index);
    virtual uint32_t MediaNextSetDvdSubPictureIndex(uint32_t index);
    virtual uint32_t MediaGetTimeCode(MediaTimeCode* timeCode);
    virtual uint32_t MediaGetFileInformation(GraphFileInformation* info);
    virtual uint32_t MediaNextGetFileInformation(GraphFileInformation* info);
    virtual uint32_t MediaSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count);
    virtual uint32_t MediaNextSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count);
    virtual uint32_t MediaSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window);
    virtual uint32_t MediaNextSetDemultiplexerNumber(uint32_t number);
    virtual uint32_t MediaSetDVDSubEnable(uint32_t flag);
    virtual uint32_t MediaGetAudioPlaybackVolumn(uint32_t* first, uint32_t* second);
    virtual uint32_t Render0GetVideoFrameBuffer(MediaFrame* frame);
    virtual uint32_t Render1GetVideoFrameBuffer(MediaFrame* frame);
    virtual uint32_t Render0RenderOneVideoFrame(MediaFrame frame);
    virtual uint32_t Render1RenderOneVideoFrame(MediaFrame frame);
    virtual uint32_t Render0GetAudioFrameBuffer(MediaFrame* frame);
    virtual uint32_t Render1GetAudioFrameBuffer(MediaFrame* frame);
    virtual uint32_t Render0RenderOneAudioFrame(MediaFrame frame);
    virtual uint32_t Render1RenderOneAudioFrame(MediaFrame frame);
    virtual uint32_t RenderCaptureGetVideoFrameBuffer(MediaFrame* frame);
    virtual uint32_t RenderCaptureRenderOneVideoFrame(MediaFrame frame);
    virtual uint32_t RenderCaptureGetAudioFrameBuffer(MediaFrame* frame);
    virtual uint32_t RenderCaptureRenderOneAudioFrame(MediaFrame frame);
    // Time of `frames` output frames, 100 ns: frames x 400,000, or in the
    // 30000/1001 mode (frames x 9,009,000) / 27.
    virtual int64_t FramesToTime(uint32_t frames);
    // The recorder's tap of the output threads (only the record's data pointer
    // is read).
    virtual uint32_t RecorderWriteOneVideoFrame(uint32_t channel, MediaFrame* frame, int64_t time, uint32_t size);
    virtual uint32_t RecorderOpen(uint32_t mode, uint32_t channel, uint32_t reserved, const wchar_t* file);
    virtual uint32_t RecorderConfig(uint32_t reserved1, uint32_t channel, RecorderConfiguration* config,
                                    uint32_t reserved2, const wchar_t* text);
    virtual uint32_t RecorderStart(uint32_t mode, uint32_t channel, uint32_t reserved1, const wchar_t* reserved2);
    virtual uint32_t RecorderStop(uint32_t mode, uint32_t channel, uint32_t reserved1, const wchar_t* reserved2);
    virtual uint32_t RecorderReserved1(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    virtual uint32_t RecorderReserved2(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    virtual uint32_t RecorderGetCurrentFileLength(uint32_t reserved1, uint32_t channel, MediaTimeCode* length,
                                                  uint32_t reserved2, const wchar_t* reserved3);
    virtual uint32_t RecorderCgEnable(uint32_t flag);
    virtual uint32_t RecorderPlaybackFrameToFile(std::wstring path);
    virtual uint32_t RecorderGetOneAudioFrame(uint32_t channel, MediaFrame* frame, uint32_t bytes);
    virtual uint32_t RecorderGetOneVideoFrame(uint32_t channel, MediaFrame* frame, uint32_t reserved);
    // Writes width x height BGRA pixels (rows top-down) as a 32-bit bitmap file
    // under the name, replacing an existing file only once the new one is
    // complete. 0 (and one log line) when the name is empty, the pixels are null,
    // the size is empty or too large, or the file cannot be written.
    virtual uint32_t SaveFrameAsBitmap(const std::wstring& path, const void* pixels, uint32_t width, uint32_t height);
    // ---- overlay graphics (OverlayProtocol.cpp)
    //
    // The overlay layer of the output on or off; 1.
    virtual uint32_t EnableCgOverlay();
    virtual uint32_t DisableCgOverlay();
    // Kept for callers of the mode pair: 1 without effect (the mode is not read back).
    virtual uint32_t CgSetOverlayMode(uint32_t mode);
    virtual uint32_t CgGetOverlayMode(uint32_t* mode);
    // Makes the output area of the buffer transparent and sends it as
    // CgUpdateOneFrame does (its result); 0 when no line buffer can be had.
    virtual uint32_t CgClearScreen();
    // The client's request for a snapshot of the buffer: sets the request event
    // and waits at most kCgAnswerTimeoutMs for the owner's answer. 1 when it was
    // answered; 0 when no snapshot can be taken (no client events, as in
    // owner-only mode), no answer came in time (no owner, its snapshot thread
    // gone, or no free overlay frame left) or the card's close ended the wait. The
    // answer owed to an update that gave up is waited for and consumed by the next
    // update before it asks, so it cannot release it.
    virtual uint32_t CgUpdateOneFrame();
    // Copies one field of the back buffer into the buffer: the even rows, then
    // at the next call the odd rows followed by CgUpdateOneFrame (whose result
    // it gives). Without client events both calls copy and return 0.
    virtual uint32_t CgUpdateOneField();
    // Drawing into the back buffer (CgGetBufferAddress gives it) on or off; 1.
    virtual uint32_t EnableCGUpdateField();
    virtual uint32_t DisableCGUpdateField();
    // Sets the buffer the drawing operations and the snapshots use; 1.
    virtual uint32_t SetCgBufferAddress(void* buffer);
    virtual uint32_t EnableVideoPreviewWindow(uint32_t index);
    virtual uint32_t DisableVideoPreviewWindow(uint32_t index);
    virtual uint32_t VideoPreviewWindowSet(uint32_t index, QnWindow window, int32_t x, int32_t y, int32_t width,
                                           int32_t height);
    virtual uint32_t EnableShowSafeMargins();
    virtual uint32_t DisableShowSafeMargins();
    virtual uint32_t EnableCapturedStreamPlayback();
    virtual uint32_t DisableCapturedStreamPlayback();
    virtual uint32_t CapturedStreamEnablePlaybackDve();
    virtual uint32_t CapturedStreamDisablePlaybackDve();
    virtual uint32_t CapturedStreamSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    virtual uint32_t CapturedStreamSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    virtual uint32_t CapturedStreamEnableDelay();
    virtual uint32_t CapturedStreamDisableDelay();
    virtual uint32_t CapturedStreamSetDelayTime(uint32_t seconds, uint32_t frames);
    virtual uint32_t CapturedStreamSetAudioVolumn(uint32_t volume);
    virtual uint32_t CapturedStreamSetBaseAudioVolumn(uint32_t volume);
    virtual uint32_t CapturedStreamGetBaseAudioVolumn(uint32_t* volume);
    virtual uint32_t CapturedStreamSetAudioChannel(uint32_t mode);
    virtual uint32_t CapturedStreamEnableAudioMute();
    virtual uint32_t CapturedStreamDisableAudioMute();
    virtual uint32_t CapturedStreamEnableAudioVolumnAutoAdjust();
    virtual uint32_t CapturedStreamDisableAudioVolumnAutoAdjust();
    virtual uint32_t CapturedStreamSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window);
    virtual uint32_t CapturedStreamSetVideoBufferNumber(uint32_t count);
    virtual uint32_t CapturedStreamGetVideoBufferNumber(uint32_t* count);
    virtual uint32_t CapturedStreamSetAudioBufferNumber(uint32_t count);
    virtual uint32_t CapturedStreamGetAudioBufferNumber(uint32_t* count);
    virtual uint32_t CapturedStreamSetVideoMattingParam(const uint32_t* values);
    virtual uint32_t CapturedStreamEnableVideoMatting();
    virtual uint32_t CapturedStreamDisableVideoMatting();
    virtual uint32_t CapturedStreamSetVideoKeyingParam(const float* values);
    virtual uint32_t CapturedStreamGetAudioVolumn(uint32_t* first, uint32_t* second);
    virtual uint32_t SetVideoOverlayMode(uint32_t mode);
    virtual uint32_t SetVideoSourceEx(uint32_t source, std::wstring deviceName);
    // The card's input is switched by the board support before this call; 1.
    virtual uint32_t SetVideoSource(uint32_t source);
    // The output raster stays standard definition: a word whose low four bits
    // are 5 (1280x720) or 6 (1920x1080) is refused (0, size unchanged); any
    // other word sets the size of the video mode (720x576, or 720x480); 1.
    virtual uint32_t SetVideoOutput(uint32_t output);
    virtual uint32_t SetAudioPlayBackMode(uint32_t mode, uint32_t source);
    virtual uint32_t VideoStreamSetTransformEffect(uint32_t effect);
    virtual uint32_t VideoStreamSetTransformMode(uint32_t mode);
    virtual uint32_t VideoStreamSetTransformEffectDuration(uint32_t duration);
    virtual uint32_t VideoStreamTriggerTransform();
    virtual uint32_t HDMICaptureShowCrossbarProperty();
    virtual uint32_t SetPlayBackWriteCardEnable();
    virtual uint32_t SetPlayBackWriteCardDisable();
    // Reserved: return 1 without effect.
    virtual uint32_t VideoOverlayReserved(uint32_t value);

    // What the video output thread counted since the engine was built.
    struct VideoOutputCounters {
        uint64_t ticks;
        uint64_t framesWritten;
        uint64_t capturedDropped;
        uint64_t capturedNotDue;  // ticks whose captured head was not yet due
        uint64_t mediaDropped;
        uint64_t writesFailed;     // the card refused the frame
        uint64_t writesAbandoned;  // no ring room within the bound
        uint64_t resyncs;          // own resynchronisations (clock ahead or back)
        uint64_t resyncsAdopted;   // the audio thread's, adopted
    };
    VideoOutputCounters GetVideoOutputCounters() const;
    // How long each video and each audio output tick worked, card write and
    // preview copy included, the pacing and ring-room waits left out.
    const CTickHistogram& VideoTickWork() const { return m_VideoTickWork; }
    const CTickHistogram& AudioTickWork() const { return m_AudioTickWork; }
    // Starts both histograms afresh (a tick under way may be counted in part).
    void ResetTickWork() {
        m_VideoTickWork.Reset();
        m_AudioTickWork.Reset();
    }

protected:
    // The open of the play level (both classes); `productSteps` adds what the
    // product class does beyond it (the captured DVE windows and the audio
    // reference level).
    uint32_t OpenPlayLevel(uint32_t firstInSystem, uint32_t firstInProcess, bool productSteps);
    // Owner steps of the open, from the pools to the graph monitor.
    uint32_t OpenOwner();
    // The overlay section of the open mode, mapped: created (owner), adopted
    // (admitted owner, section left by an earlier owner) or opened (client).
    uint32_t OpenOverlaySection();
    // The owner's request and answer events (created, or opened when adopted).
    uint32_t OpenOwnerEvents();
    // The client's handles of the two events (not checked: a client without
    // them cannot update the overlay).
    void OpenClientEvents();
    // Closes the owner's events; the client's handles, the view and the section
    // (false when unmapping or closing fails).
    void CloseOwnerEvents();
    bool CloseOverlaySection();
    std::string OverlayObjectName(const wchar_t* suffix) const;
    // The frame geometry of the play-level overlay operations: the output size,
    // clipped to the 720x576 buffer.
    FrameSize OverlayGeometry();
    // Copies the rows of `parity` (0 even, 1 odd) of the back buffer into the buffer.
    void CopyBackBufferField(uint32_t parity);

    // Sizes one pair to its pool size and fills its free queue with new frames.
    uint32_t FillFramePair(uint32_t pair);
    // Drops every record of all 26 queues and frees every pool buffer (the
    // capture delay is then off).
    void ReleaseFramePools();
    FramePair GetFramePair(uint32_t pair);

    // Starts one worker thread (the output threads at time-critical priority).
    uint32_t StartWorkerThread(uint32_t thread);
    // Asks the worker threads to end (stop flag, exit event, first overlay
    // event) and waits for those that were started, at most m_nThreadWaitRounds
    // rounds. True when all ended (their handles and the exit event are then
    // closed and cleared); false leaves them as they are.
    bool StopWorkerThreads();
    // What a worker body does until its work is written: idles until the stop
    // flag or the exit event ends it (within one wait round).
    uint32_t IdleUntilStopped();

    // ---- the preview thread (PreviewThread.cpp) and its windows (PreviewWindows.cpp)
    // One pass after an output frame: the meters take the published levels and
    // draw into their windows, then the three previews are drawn. `first` and
    // `second` are the thread's two 829,440-byte picture copies.
    void DrawPreviewPass(uint8_t* first, uint8_t* second);
    // Copies preview picture `index` into `copy` and, when its window is shown,
    // lays the bars and margins of that preview over the copy and draws it.
    void DrawPreviewWindow(uint32_t index, uint8_t* copy, FrameSize size);
    // The bar-mode setter of the program bars (meters 0 to 3, `captured`
    // false) and of the captured-input bars (meters 4 to 7).
    uint32_t SetBarMode(bool captured, uint32_t channel, uint32_t mode, QnWindow window);

    // ---- the video output thread, in steps that tests drive one by one
    // Allocates the thread's buffers and state and sets up the media frame on
    // air; false when a buffer cannot be had.
    bool BeginVideoOutput();
    // One tick (one output frame); false once the exit event is set.
    bool VideoOutputTick();
    // Frees the thread's buffers and state.
    void EndVideoOutput();
    // Parts of a tick.
    void TakeVideoOutputSettings(CVideoOutputState& st);
    void AcknowledgeVideoSwitch();
    void TakeCapturedFrames(CVideoOutputState& st, char* line, size_t lineSize);
    void TakeMediaFrame(CVideoOutputState& st);
    void TapCapturedFrame(CVideoOutputState& st);
    void TapOutputFrame(CVideoOutputState& st);
    // The renderer exchange: lends the free head of a pair (1 ms before every
    // peek, at most m_nFrameBufferWaitMs of card time), retires the record lent into the
    // filled queue (RendererExchange.cpp).
    uint32_t LendFreeFrame(uint32_t pair, MediaFrame* frame);
    // ---- the recorder's queues (kRecorderVideoPair or kRecorderAudioPair)
    // Copies size bytes of the frame into a free record and queues it filled.
    uint32_t WriteRecorderFrame(uint32_t pair, uint32_t channel, const MediaFrame* frame, int64_t time, uint32_t size);
    // Takes the oldest filled record out of its queue, waiting while a tap may
    // still bring one; the caller gives that record back to the free queue.
    bool TakeRecorderFrame(uint32_t pair, MediaFrame* record);
    void GiveBackRecorderFrame(uint32_t pair, const MediaFrame& record);
    // Hands every filled record of both recorder queues back to the free queues.
    void DrainRecorderQueues();
    // The graph monitor's look at a running recording: one whose recorder
    // could not write its file (it logged why) loses its taps, and its length
    // stays where the file stopped.
    void WatchRecorder();
    // Ends the encoder's thread (when it runs), closes its file and marks the
    // libraries to be loaded again.
    void StopEncoder();
    // StopEncoder, then the encoder lets its libraries go and is deleted.
    void ReleaseEncoder();
    uint32_t RetireFreeFrame(uint32_t pair, MediaFrame frame, int64_t* timeBase, int64_t* startPosition);
    // Moves the lent free head `head` of a pair to its filled queue as `frame`.
    static void QueueFilledFrame(const FramePair& p, const MediaFrame& head, MediaFrame frame);
    // The library of an overlay mode (3 matting, 4 keying), loaded once from
    // the host program's folder; false when it or an entry point is missing.
    // Waits (at most maxMs) until no renderer-exchange call is under way; the
    // close runs it once the stop flag is set, which sends them home.
    void WaitForExchangeCallsToLeave(uint32_t maxMs);
    bool LoadOverlayLibrary(uint32_t mode);
    void FreeOverlayLibraries();
    bool StopRequested() const { return m_bStop.load() != 0; }
    // Waits for the overlay owner's answer until kCgAnswerTimeoutMs after `start`
    // (ms of the monotonic clock), or until the card's close; whether it came.
    bool WaitForCgAnswer(uint64_t start);
    // What ends the wait of a caller inside an export: the stop flag, or the
    // card's close under way.
    bool CallerWaitsCancelled() const { return StopRequested() || m_bCallerWaitsCancelled.load() != 0; }
    // The output thread's entry to the video-play lock: waits until it is had
    // or the stop flag is set (false then).
    bool EnterVideoPlayUntilStopped();
    // Starts the on-air stream afresh from the card's time (the graph
    // manager's start time, the time base at position 0); 0, nothing changed,
    // without a manager or the card's time.
    uint32_t RestartTimeBase();
    // One poll of the on-air renderer's position by the graph monitor.
    void WatchRendererPosition(CMediaGraphManager& m);
    // The last frame time that poll saw (the monitor's thread only).
    int64_t m_llLastRendererFrameTime = 0;
    // The graph manager's start time, kept for a seek that must give it back.
    void GiveGraphsStartTime(int64_t cardTime);
    // A seek of the on-air file on the stream's fresh time base; the old one
    // is given back when `seek` fails.
    uint32_t SeekOnAir(const std::function<uint32_t(CMediaGraphManager&)>& seek);

    // ---- capture threads (CaptureThreads.cpp) and the delay line (CaptureDelayLine.cpp)
    // Sleeps `ms` on the exit event; false when the threads are to end.
    bool WaitWhileRunning(uint32_t ms);
    // Drops every record of the two delay lines and frees their frames.
    void ReleaseDelayLine();
    bool DelayLineAllocated() {
        return m_FramePools[kDelayVideoPair].Count() + m_FramePools[kDelayAudioPair].Count() != 0;
    }
    // The media and captured-stream base volumes from the card's persisted
    // bytes (255 where the board cannot read them); called by the owner's open.
    void LoadBaseAudioVolumes();

    // ---- the audio output thread (AudioOutputThread.cpp)
    // Waits for the card to reach the next tick and moves the clock; false
    // when the thread is to end.
    bool AudioOutputClockTick(CAudioOutputState& st);
    // The captured frame and the media frame due at this tick, mixed.
    void MixDueCapturedAudio(CAudioOutputState& st);
    void MixDueMediaAudio(CAudioOutputState& st);
    // The chosen mix (or silence) to the card and the recorder.
    void WriteAudioOutput(CAudioOutputState& st);
    // Moves to the on-air graph once the old one's queued audio has played
    // (LeavingQueuePlayed at the tick `tick`); `force` when the thread stops,
    // so that a switch never waits for it.
    void StepAudioSwitch(bool force, int64_t tick);
    // Whether an output thread with a switch pending is through with the
    // leaving graph's queue `filled` at the card time `tick` (under
    // m_csState): it is empty and, where the switch laid a seam, the cued
    // file's start is due; there the frames queued from the start on go back
    // to `free` unplayed.
    bool LeavingQueuePlayed(CKxQueue<MediaFrame>& filled, CKxQueue<MediaFrame>& free, int64_t tick);
    // The render channel of a renderer frame pair (0 or 1); 2 for any other pair.
    static uint32_t RenderChannelOf(uint32_t pair);
    // The start of the cued file at a switch whose start would be `cardStart`
    // (the card's time, the overlay's lag taken off): the period after the
    // last picture the leaving graph (render channel `leaving`) has queued
    // where that is later (*seam then set), so that the cued file's first
    // picture follows it on air. Under m_csState.
    int64_t SeamStart(uint32_t leaving, int64_t cardStart, bool* seam);
    // Moves the base of a playback stream's first frame after a switch so
    // that the cued file's first picture lands on the seam (under m_csState).
    void LayOnTheSeam(uint32_t pair, const MediaFrame& frame, int64_t* base, int64_t position);
    // Stores a setting that the worker threads read, under m_csState; 1.
    template <typename Member>
    uint32_t SetUnderState(Member& member, uint32_t value) {
        qn::os::ScopedLock lock(m_csState);
        member = value;
        return 1;
    }

    // Stops the on-air graph, releases and deletes the manager; deletes the
    // encoder and the fade object.
    void ReleaseOwnedObjects();

    static constexpr FrameSize m_sizePal{720, 576};
    static constexpr FrameSize m_sizeNtsc{720, 480};
    static constexpr FrameSize m_sizeHd1080{1920, 1080};
    static constexpr FrameSize m_sizeHd720{1280, 720};

    CIoCardBoardSupport* m_pBoard;
    uint32_t m_nThreadWaitRounds = kDefaultThreadWaitRounds;
    uint32_t m_nThreadWaitRoundMs = kThreadWaitRoundMs;
    uint32_t m_bOwnerAdmitted = 0;
    // 1 = 25 frames/s (625 lines), 0 = 30000/1001 frames/s; Open reads the stored mode.
    uint32_t m_nVideoMode = 1;

    // ---- frame geometry
    FrameSize m_sizeOutput = m_sizePal;
    FrameSize m_sizeCaptureSource = m_sizePal;
    FrameSize m_sizePreview = m_sizePal;
    const int64_t m_rtFramePeriod = 400000;

    // ---- frame pools and queues (free -> filled)
    uint32_t m_nCapturedVideoPoolSize = 8;
    uint32_t m_nCapturedAudioPoolSize = 8;
    uint32_t m_nMediaVideoPoolSize = 8;
    uint32_t m_nMediaAudioPoolSize = 8;
    uint32_t m_nCgPoolSize = 8;
    uint32_t m_nRecorderVideoPoolSize = 64;
    uint32_t m_nRecorderAudioPoolSize = 64;
    uint32_t m_nMaxVideoDelayFrames = 750;
    uint32_t m_nMaxAudioDelayFrames = 750;
    CKxQueue<MediaFrame> m_qCapturedVideoFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qCapturedVideoFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qCapturedAudioFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qCapturedAudioFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qDelayVideoFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qDelayVideoFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qDelayAudioFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qDelayAudioFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRenderCaptureVideoFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRenderCaptureVideoFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRenderCaptureAudioFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRenderCaptureAudioFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRender0VideoFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRender0VideoFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRender1VideoFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRender1VideoFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRender0AudioFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRender0AudioFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRender1AudioFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRender1AudioFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qCgFree{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qCgFilled{kQueueWaitMs};
    CKxQueue<MediaFrame> m_qRecorderVideoFree[kRecorderChannels]{CKxQueue<MediaFrame>(kQueueWaitMs)};
    CKxQueue<MediaFrame> m_qRecorderVideoFilled[kRecorderChannels]{CKxQueue<MediaFrame>(kQueueWaitMs)};
    CKxQueue<MediaFrame> m_qRecorderAudioFree[kRecorderChannels]{CKxQueue<MediaFrame>(kQueueWaitMs)};
    CKxQueue<MediaFrame> m_qRecorderAudioFilled[kRecorderChannels]{CKxQueue<MediaFrame>(kQueueWaitMs)};
    CFramePool m_FramePools[kFramePairs];
    // Frames of lead of the captured stream and of media frames; capture delay.
    std::atomic<uint32_t> m_nCapturedVideoBufferNumber{8};
    std::atomic<uint32_t> m_nCapturedAudioBufferNumber{8};
    std::atomic<uint32_t> m_nMediaBufferNumber{8};
    uint32_t m_nVideoDelayFrames = 50;  // under m_csState
    uint32_t m_nAudioDelayFrames = 50;  // under m_csState
    // How long turning the delay off waits for the capture threads to leave the line.
    uint32_t m_nDelayLeaveTimeoutMs = 1000;
    // A line kept by a disable whose threads did not leave it, and the round they must reach.
    uint32_t m_bDelayLineKept = 0;
    uint32_t m_nDelayKeptRound = 0;
    CCaptureDelayGate m_DelayGate;

    // ---- worker threads and their events
    std::atomic<int32_t> m_bStop{0};
    std::atomic<uint32_t> m_bCallerWaitsCancelled{0};
    qn::os::Handle m_hExitEvent = qn::os::kNullHandle;
    qn::os::Handle m_hPreviewEvent = qn::os::kNullHandle;
    // Preview passes begun (the event taken) and ended, for tests and benchmarks
    // that wait for the pass a hand-over asked for.
    std::atomic<uint64_t> m_nPreviewPassesBegun{0};
    std::atomic<uint64_t> m_nPreviewPassesEnded{0};
    // Waits of the preview thread that ran out with no pass asked for: one
    // that ends after a moment shows that every pass asked for before that
    // moment has been drawn.
    std::atomic<uint64_t> m_nPreviewIdleWaits{0};
    qn::os::Handle m_hVideoOutputThread = qn::os::kNullHandle;
    qn::os::Handle m_hAudioOutputThread = qn::os::kNullHandle;
    qn::os::Handle m_hVideoCaptureThread = qn::os::kNullHandle;
    qn::os::Handle m_hAudioCaptureThread = qn::os::kNullHandle;
    qn::os::Handle m_hPreviewThread = qn::os::kNullHandle;
    qn::os::Handle m_hCgThread = qn::os::kNullHandle;
    qn::os::Handle m_hGraphMonitorThread = qn::os::kNullHandle;

    // ---- the overlay section and its events
    qn::os::Handle m_hCgBufferMapping = qn::os::kNullHandle;
    void* m_pCgView = nullptr;
    std::wstring m_strCgBufferName;
    // This open took over a section that an earlier owner left behind.
    uint32_t m_bCgSectionAdopted = 0;
    qn::os::Handle m_hFirstUpdateCgEvent = qn::os::kNullHandle;
    qn::os::Handle m_hSecondUpdateCgEvent = qn::os::kNullHandle;
    qn::os::Handle m_hClientFirstUpdateCgEvent = qn::os::kNullHandle;
    qn::os::Handle m_hClientSecondUpdateCgEvent = qn::os::kNullHandle;
    // Overlay graphics laid over the output (set by the owner's open); drawing
    // into the back buffer field by field; which field is copied next (under m_csCg).
    std::atomic<uint32_t> m_bCgOverlay{0};
    std::atomic<uint32_t> m_bCgUpdateField{0};
    uint32_t m_nCgFieldParity = 0;
    // Each handle of a named event maps it on its own, so inside one process
    // (mode 0) the events' ordering of the buffer between the client's drawing
    // and the snapshot is not visible to the thread checker: every hand-over
    // also passes this counter (the client before its request and after the
    // answer, the snapshot thread after the request and before its answer).
    std::atomic<uint32_t> m_nCgHandOvers{0};
    // The last update gave up while its request may still be answered (under m_csCg).
    bool m_bCgAnswerOwed = false;
    std::atomic<uint32_t> m_nCgAnswerTimeoutMs{kCgAnswerTimeoutMs};

    // ---- locks
    // Settings, time bases and switch flags that the worker threads read.
    qn::os::CriticalSection m_csState;
    qn::os::CriticalSection m_csCg;
    CVideoPlayLock m_csVideoPlay;
    qn::os::CriticalSection m_csOutputClock;
    qn::os::CriticalSection m_csMediaSwitch;
    qn::os::CriticalSection m_csLevelMeter;
    qn::os::CriticalSection m_csOutputLevels;
    qn::os::CriticalSection m_csInputLevels;
    qn::os::CriticalSection m_csPreviewWindow[kPreviewWindows];
    qn::os::CriticalSection m_csPreviewFrame[kPreviewWindows];
    // Renderer-exchange calls under way (the close lets them leave first).
    std::atomic<uint32_t> m_nExchangeCalls{0};

    // ---- owned objects
    CDirectDrawPreview* m_pPreviewWindow[kPreviewWindows] = {};
    CAudioLevelMeter* m_pLevelMeter[kLevelMeters] = {};
    CEffectFadeInOut* m_pFadeEffect = nullptr;
    CMediaGraphManager* m_pMediaGraphManager = nullptr;
    CFFmpegEncoderPro* m_pEncoder = nullptr;
    // The recorder's transport stream in memory, offered to a "TS Source" of
    // this card while the engine plays out.
    qn::recorder::TsPacketPublication* m_pTsPackets = nullptr;
    void* m_hMattingLibrary = nullptr;
    void* m_hKeyingLibrary = nullptr;

    // ---- work buffers (16-byte aligned, from the constructor to the destructor)
    uint32_t* m_pCgBackBuffer = nullptr;
    uint32_t* m_pBackgroundPicture = nullptr;
    uint32_t* m_pPreviewFrame[kPreviewWindows] = {};
    // The video output thread's media picture scaled to the preview size (when
    // the output raster differs from it). The preview windows' software paths
    // have buffers of their own, sized to each window's drawing area.
    uint32_t* m_pMediaPreviewScaled = nullptr;

    // ---- output clock and media switch (the output threads)
    uint32_t m_bVideoClockResynced = 0;  // under m_csOutputClock
    uint32_t m_bAudioClockResynced = 0;  // under m_csOutputClock
    int64_t m_rtResyncTime = 0;          // under m_csOutputClock
    std::atomic<uint32_t> m_bVideoSwitchPending{0};
    std::atomic<uint32_t> m_bAudioSwitchPending{0};
    uint32_t m_nOnAirGraph = 0;
    // The cued file's start at the last switch, and whether it was laid after
    // the leaving file's last picture (under m_csState): the output threads'
    // hand-over then drops what the leaving graph queued from it on, and
    // moves to the cued graph once it is due.
    int64_t m_rtSwitchStart = 0;
    bool m_bSwitchSeam = false;
    // A switch that lays the cued file's first picture at the seam (under
    // m_csState): the render channel going on air, the time its first
    // picture is to have, and whether its audio stream took its base yet.
    // The first picture's own time in the file (a renderer gives it a frame
    // or so after the file's start) is known only when it comes: its base
    // moves then, so that it lands on the seam.
    bool m_bSeamPending = false;
    uint32_t m_nSeamChannel = 0;
    int64_t m_rtSeamPicture = 0;
    bool m_bSeamAudioBased = false;
    // How long a switch waits for the output threads to take it (card time).
    static constexpr uint32_t kSwitchWaitMs = 2000;
    uint32_t m_nVideoOutputGraph = 0;
    uint32_t m_nAudioOutputGraph = 0;
    int64_t m_rtTimeBase = 0;
    int64_t m_rtStartPosition = 0;
    // The start time last given to the graph manager (by the calls that set it).
    std::atomic<int64_t> m_rtGraphStartTime{0};
    // Each playback stream's own base and start position, taken from the two
    // above by its frames that carry the re-base flag (under m_csState).
    int64_t m_rtRender0VideoTimeBase = 0;
    int64_t m_rtRender0VideoStartPosition = 0;
    int64_t m_rtRender1VideoTimeBase = 0;
    int64_t m_rtRender1VideoStartPosition = 0;
    int64_t m_rtRender0AudioTimeBase = 0;
    int64_t m_rtRender0AudioStartPosition = 0;
    int64_t m_rtRender1AudioTimeBase = 0;
    int64_t m_rtRender1AudioStartPosition = 0;
    // How long a Get...FrameBuffer call waits for a free record: card time, or
    // real time while the card clock stands still (CardTimeBound.h).
    uint32_t m_nFrameBufferWaitMs = 1000;
    // The buffer of the record each pair's Get lent last and no Render has
    // handed back yet (null: nothing lent).
    std::atomic<void*> m_pLentFrame[kFramePairs] = {};

    // ---- the video output thread
    // The media frame on air (the thread's alone while it runs).
    MediaFrame m_frameMediaOnAir{};
    // The thread's buffers and state between BeginVideoOutput and EndVideoOutput.
    CVideoOutputState* m_pVideoOutput = nullptr;
    std::atomic<uint32_t> m_bVideoOutputRunning{0};
    // Asks the thread to blacken the media picture it holds (media switched off).
    std::atomic<uint32_t> m_bBlackenMediaOnAir{0};
    // How long one frame waits for room in the card's playback ring: card
    // time, or real time while the card clock stands still (CardTimeBound.h).
    std::atomic<uint32_t> m_nPlaybackRoomWaitMs{1000};
    // See SetClockStillWait.
    std::atomic<uint32_t> m_nClockStillWaitMs{0};
    struct VideoOutputCounts {
        std::atomic<uint64_t> ticks{0};
        std::atomic<uint64_t> framesWritten{0};
        std::atomic<uint64_t> capturedDropped{0};
        std::atomic<uint64_t> capturedNotDue{0};
        std::atomic<uint64_t> mediaDropped{0};
        std::atomic<uint64_t> writesFailed{0};
        std::atomic<uint64_t> writesAbandoned{0};
        std::atomic<uint64_t> resyncs{0};
        std::atomic<uint64_t> resyncsAdopted{0};
    };
    VideoOutputCounts m_VideoOutputCounts;
    CTickHistogram m_VideoTickWork;
    CTickHistogram m_AudioTickWork;

    // ---- media playback
    uint32_t m_bMediaFilePlayback = 0;
    uint32_t m_bMediaPlaybackDve = 0;
    uint32_t m_bMediaWindowRatioAutoAdjust = 0;
    uint32_t m_bFirstFramePause = 0;
    uint32_t m_bAutoSwitch = 1;
    // The graph monitor's polls of an on-air renderer that streams without
    // taking a new frame (a switch clears them), and the stalls they made:
    // one for every kStallPolls such polls in a row.
    static constexpr uint32_t kStallPolls = 125;
    std::atomic<uint32_t> m_nUnchangedRendererPolls{0};
    uint32_t m_nRendererStalls = 0;  // under m_csState
    uint32_t m_nMediaDvdAudioIndex = 0;
    uint32_t m_nMediaDvdSubPictureIndex = 0;
    uint32_t m_nNextDvdAudioIndex = 0;
    uint32_t m_nNextDvdSubPictureIndex = 0;
    // On-air and cued DVE windows; a source of (0,0,0,0) is the whole frame.
    QnRect m_rcMediaDveSource{0, 0, 0, 0};
    QnRect m_rcMediaDveDest{0, 0, 720, 576};
    QnRect m_rcMediaPictureWindow{0, 0, 720, 576};
    QnRect m_rcNextDveSource{0, 0, 0, 0};
    QnRect m_rcNextDveDest{0, 0, 720, 576};
    QnRect m_rcNextPictureWindow{0, 0, 720, 576};
    // The cued windows as the last switch found them: the video output thread
    // gives them to the file on air with its first frame, so windows set for
    // the file cued after it do not reach it.
    QnRect m_rcSwitchDveSource{0, 0, 0, 0};
    QnRect m_rcSwitchDveDest{0, 0, 720, 576};
    QnRect m_rcSwitchPictureWindow{0, 0, 720, 576};
    // Every end-of-file event handle handed out and not yet closed (under
    // m_csMediaSwitch); the graph manager signals the last one.
    std::vector<qn::os::Handle> m_EndOfFileEvents;
    uint32_t m_nMosaicBlocks = 0;
    MosaicBlock m_MosaicBlocks[kMaxMosaicBlocks] = {};

    // ---- captured stream
    uint32_t m_nVideoSource = 0;
    uint32_t m_bCapturedStreamPlayback = 1;
    std::atomic<uint32_t> m_bCapturedStreamDelay{0};
    uint32_t m_bCapturedStreamPlaybackDve = 0;
    QnRect m_rcCapturedDveSource{0, 0, 720, 576};
    QnRect m_rcCapturedDveDest{0, 0, 720, 576};

    // ---- audio: the mixer's settings (written under m_csState, read by the
    // audio threads as they stand), its states and the published levels
    std::atomic<uint32_t> m_nCapturedAudioVolume{255};
    std::atomic<uint32_t> m_nCapturedBaseAudioVolume{255};
    std::atomic<uint32_t> m_nCapturedAudioChannel{3};
    std::atomic<uint32_t> m_bCapturedAudioMute{0};
    std::atomic<uint32_t> m_bCapturedAudioAutoAdjust{0};
    std::atomic<uint32_t> m_nMediaBaseAudioVolume{255};
    std::atomic<uint32_t> m_bMediaAudioMute{0};
    std::atomic<uint32_t> m_bMediaAudioAutoAdjust{0};
    // The RMS amplitude that reads 0 dB (the card's, from the open on; under m_csState).
    float m_fAudioReferenceLevel = qn::audio::kDefaultReferenceLevel;
    // Upper bound of the automatic levelling, dB.
    float m_fMaxAutoGain = qn::audio::kDefaultMaxAutoGain;
    std::atomic<uint32_t> m_nAudioPlaybackMode{1};
    std::atomic<uint32_t> m_nAudioPlaybackSource{1};
    // Used by the audio output thread only (and reset by DisableMediaFilePlayback).
    AudioMixState m_CapturedMixState;
    AudioMixState m_MediaMixState;
    // Set by DisableMediaFilePlayback (under m_csState) to have the audio output
    // thread start the media state's levelling afresh before it mixes the next
    // media frame (the state is the thread's own).
    std::atomic<uint32_t> m_bMediaMixReset{0};
    // Under m_csOutputLevels: the output levels of the last tick.
    int32_t m_nCapturedOutputLevelLeft = 0;
    int32_t m_nCapturedOutputLevelRight = 0;
    int32_t m_nMediaOutputLevelLeft = 0;
    int32_t m_nMediaOutputLevelRight = 0;
    // Also under m_csOutputLevels: the levels of what the last tick sent to the
    // card (0 where it sent silence), which the program meters show.
    int32_t m_nProgramLevelLeft = 0;
    int32_t m_nProgramLevelRight = 0;
    // Under m_csInputLevels: the levels of the last frame the audio capture thread read.
    int32_t m_nCapturedInputLevelLeft = 0;
    int32_t m_nCapturedInputLevelRight = 0;

    // ---- composition: overlay mode, transition, matting and keying
    uint32_t m_nVideoOverlayMode = 1;
    uint32_t m_nTransformEffect = 10;
    uint32_t m_nTransformDuration = 100;
    uint32_t m_nTransformMode = 2;
    uint32_t m_bTransformTrigger = 0;
    VideoMattingParams m_MattingParams{{-60, -130, 0, 720, 0, 576, 0, 0, 1}, {L"", L""}, {}};
    float m_KeyingParams[14] = {};
    std::atomic<uint32_t> m_bPlaybackWriteCard{1};
    // Entry points of the libraries (with the overlay mode, under m_csState).
    VideoMattingFn m_pfnVideoMatting = nullptr;
    VideoKeyingInitFn m_pfnVideoKeyingInit = nullptr;
    VideoKeyingFn m_pfnVideoKeying = nullptr;
    VideoKeyingReleaseFn m_pfnVideoKeyingRelease = nullptr;
    // Where the libraries are loaded from: the host program's folder.
    std::string m_strModuleFolder;

    // ---- previews
    uint32_t m_bPreviewWindow[kPreviewWindows] = {};
    QnWindow m_hPreviewWindow[kPreviewWindows] = {};
    FrameSize m_sizePreviewWindow[kPreviewWindows] = {};
    FramePoint m_ptPreviewWindow[kPreviewWindows] = {};
    // Read by the preview thread each frame.
    std::atomic<uint32_t> m_bShowSafeMargins{0};
    // Where the level bars show (under m_csLevelMeter): program bars (meters 0
    // and 1) in windows of their own or (meters 2 and 3) over the output
    // preview; captured-input bars (meters 4 and 5) in windows or (6 and 7)
    // over the input preview.
    uint32_t m_bMediaBarInWindow1 = 0;
    uint32_t m_bMediaBarInWindow2 = 0;
    uint32_t m_bMediaBarInFrame1 = 1;
    uint32_t m_bMediaBarInFrame2 = 1;
    uint32_t m_bCapturedBarInWindow1 = 0;
    uint32_t m_bCapturedBarInWindow2 = 0;
    uint32_t m_bCapturedBarInFrame1 = 1;
    uint32_t m_bCapturedBarInFrame2 = 1;

    // ---- recorder
    uint32_t m_nRecorderType = 0;
    uint32_t m_nRecorderBitRate = 0;
    uint32_t m_nRecorderFormat = 0;
    uint32_t m_nRecorderAspect = 0;
    uint32_t m_nRecorderQuality = 0;
    uint32_t m_nRecorderHeight = 0;
    uint32_t m_nRecorderWidth = 0;
    uint32_t m_bRecordCapturedVideo = 0;
    uint32_t m_bRecordCapturedAudio = 0;
    uint32_t m_bRecordOutputVideo = 0;
    uint32_t m_bRecordOutputAudio = 0;
    // Read by the output threads while the application sets it.
    std::atomic<uint32_t> m_bRecordCg{1};
    int64_t m_rtRecorderStart = 0;
    // Written by the output threads, read by the application.
    std::atomic<int64_t> m_rtRecorderTime{0};
    std::atomic<int64_t> m_rtRecorderAudioTime{0};
    // The time of the last video frame the recording graph's getter handed
    // out, and of the last one the graph took: its source asks for the next
    // frame only once the writer has taken the one before, and asks for none
    // after a write that failed.
    std::atomic<int64_t> m_rtRecorderHandedTime{0};
    std::atomic<int64_t> m_rtRecorderTakenTime{0};
    // Where a recording whose file could not be written stopped (-1: it did
    // not); the recorded length from then on.
    std::atomic<int64_t> m_rtRecorderEndTime{-1};
    uint32_t m_bSaveFrameRequest = 0;
    std::wstring m_strSaveFramePath;
    uint32_t m_bFFmpegLoaded = 0;
    // The encoder's thread runs (a start succeeded; a stop or the close ends it).
    uint32_t m_bEncoderThreadRunning = 0;
};
