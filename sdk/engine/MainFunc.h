// The play engine of one card: CCardMainFunc > CIoCardMainFunc >
// CPlayCardMainFunc > CVq8800playMainFunc.
//
// The card object builds the engine after the board support, sets its name,
// open mode, graph options, card kind and chipset class, opens it after the
// card's cross-process state is attached and closes it before the card's
// components are destroyed. The API object forwards each engine call to one of
// the virtual operations below, which all return a 32-bit result (1 success,
// 0 failure or refusal) and give values back through pointer arguments.
//
// Until the engine's work is filled in, the remaining operations fail cleanly
// (return 0); Open and Close succeed for the three open modes without starting
// the worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/AudioChannels.h"
#include "sdk/engine/CardMemoryMap.h"
#include "sdk/engine/VideoChannels.h"

class CBoardSupport;
class CIoCardBoardSupport;
class CVq8800playBoardSupport;
class CDmaManager;

// The engine's file-information record: 22 unsigned cells (cells 1-4 the
// duration, 6 the file kind, 8-9 the 64-bit frame time, 12-13 the picture size,
// 17 the stream kind, 18-19 the DVD stream counts, 20 the demultiplexer).
struct MediaFileInfoRecord {
    uint32_t cells[22];
};
static_assert(sizeof(MediaFileInfoRecord) == 88, "22 cells");

// A frame size in pixels.
struct FrameSize {
    int32_t cx;
    int32_t cy;
};
inline bool operator==(const FrameSize& a, const FrameSize& b) { return a.cx == b.cx && a.cy == b.cy; }

class CCardMainFunc {
public:
    CCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board);
    virtual ~CCardMainFunc();
    CCardMainFunc(const CCardMainFunc&) = delete;
    CCardMainFunc& operator=(const CCardMainFunc&) = delete;

    // ---- set by the card object before Open
    void SetCardName(const std::wstring& name) { m_strCardName = name; }
    const std::wstring& GetCardName() const { return m_strCardName; }
    // The low byte of the open argument: 0 both, 1 owner, 2 overlay client.
    void SetOpenMode(uint32_t mode) { m_nOpenMode = mode & 0xFF; }
    uint32_t GetOpenMode() const { return m_nOpenMode; }
    // Handed on to the media graph manager (the card passes 8192).
    void SetGraphOptions(uint32_t options) { m_nGraphOptions = options; }
    uint32_t GetGraphOptions() const { return m_nGraphOptions; }
    // The kind code the bridge reported for the opened device, and the host chipset class.
    void SetCardKind(uint32_t kind) { m_nCardKind = kind; }
    uint32_t GetCardKind() const { return m_nCardKind; }
    void SetChipsetClass(uint32_t chipsetClass) { m_nChipsetClass = chipsetClass; }
    uint32_t GetChipsetClass() const { return m_nChipsetClass; }
    bool IsSimulation() const { return m_bSimulation != 0; }
    uint32_t GetCardNumber() const { return m_nCardNumber; }

    // ---- lifecycle (first in system: this open created the card's shared
    // block; first in process: the process's first open of the card)
    virtual uint32_t Open(uint32_t firstInSystem, uint32_t firstInProcess);
    virtual uint32_t Close(uint32_t lastInSystem, uint32_t lastInProcess);
    // Sets the no-hardware flag; returns 1.
    virtual uint32_t EnableSimulationMode();

    // ---- overlay buffer access: 32-bit pixels, 720 a line
    virtual uint32_t CgGetBufferAddress(void** address);
    virtual uint32_t CgGetPixel(uint32_t x, uint32_t y, uint32_t* value);
    virtual uint32_t CgSetPixel(uint32_t x, uint32_t y, uint32_t value);
    virtual uint32_t CgGetLine(uint32_t line, uint32_t* pixels);
    virtual uint32_t CgSetLine(uint32_t line, const uint32_t* pixels);
    virtual uint32_t CgGetLineSegment(uint32_t x, uint32_t line, uint32_t count, uint32_t* pixels);
    virtual uint32_t CgSetLineSegment(uint32_t x, uint32_t line, uint32_t count, const uint32_t* pixels);
    virtual uint32_t CgGetColumn(uint32_t x, uint32_t* pixels);
    virtual uint32_t CgSetColumn(uint32_t x, const uint32_t* pixels);
    virtual uint32_t CgGetColumnSegment(uint32_t x, uint32_t line, uint32_t count, uint32_t* pixels);
    virtual uint32_t CgSetColumnSegment(uint32_t x, uint32_t line, uint32_t count, const uint32_t* pixels);
    virtual uint32_t CgGetFrame(uint32_t* pixels, uint32_t frame);
    virtual uint32_t CgSetFrame(const uint32_t* pixels, uint32_t frame);
    virtual uint32_t ClearFrameMemory();
    virtual uint32_t CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels);
    virtual uint32_t CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels);

    // ---- board forwards (the second restarts video capture, the third reads
    // bit 0 of the status register 20) and a frame of the board's local memory
    virtual uint32_t ForwardToBoard1(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
    virtual uint32_t ForwardToBoard2();
    virtual uint32_t ForwardToBoard3(uint32_t* value);
    virtual uint32_t ReadCardFrame(uint32_t* pixels);

    // ---- field events
    //
    // Applications register named auto-reset events (at most kMaxFieldEvents at
    // once); a thread of the engine sets every registered event each time the
    // card reports a video field. The first registration starts the thread; it
    // stops when the last event is closed, when all are closed, and when the
    // process closes the card. The operations are serialised by a lock of the
    // engine, and the thread sets events only under the slot lock, so a close
    // that has cleared a slot can close the handle at once.
    static constexpr uint32_t kMaxFieldEvents = 256;
    // How long a stop waits for the thread (its loop is bounded by the board's
    // one-second field wait).
    static constexpr uint32_t kFieldEventStopTimeoutMs = 10000;

    // Creates (or opens) the named event, registers it and writes its handle;
    // 0 when the name or out pointer is null, the table is not allocated, the
    // thread cannot be started or every slot is taken.
    virtual uint32_t InitialFieldEvent(const wchar_t* name, QnHandle* event);
    // Unregisters and closes one registered event, or all of them (0); other
    // handles are left alone. 0 when the thread has not been started.
    virtual uint32_t CloseFieldEvent(QnHandle event);
    // The same by name (null: all); a name that is not registered stops the thread.
    virtual uint32_t CloseFieldEventByName(const wchar_t* name);
    // The first handle registered under the name.
    virtual uint32_t GetFieldEvent(const wchar_t* name, QnHandle* event);
    // Waits for the next change of bit 0 of the board's field status word and
    // writes the word (the I/O level replaces it with a plain read).
    virtual uint32_t GetFieldNumber(uint32_t* value);
    // The thread body: polls the board for fields until the stop event is set.
    virtual uint32_t FieldEventThread();

    // Whether the field-event thread is running (for tests and diagnostics).
    bool IsFieldEventThreadRunning();

protected:
    // Starts the thread (registers the board's interrupt notification, creates
    // the stop event); on any failure undoes what it did and returns false.
    bool StartFieldEventThread();
    // Asks the thread to end and waits for it (bounded). True when it ended and
    // its state is cleared; false leaves it marked as running.
    bool StopFieldEventThread();
    // Clears every slot holding `event` (under the slot lock); true when one did.
    bool ClearFieldEventSlots(QnHandle event);
    // Whether some slot holds a handle.
    bool AnyFieldEventSlotUsed();
    // Clears every slot, closes the handles they held and forgets all names.
    void CloseAllFieldEvents();
    // Stops the thread, frees the table and clears the field-event state.
    bool ReleaseFieldEvents();

    std::wstring m_strCardName;
    uint32_t m_nOpenMode = 0;
    uint32_t m_nGraphOptions = 0;
    uint32_t m_bSimulation = 0;
    uint32_t m_nCardNumber;
    uint32_t m_nCardKind = 0;
    uint32_t m_nChipsetClass = 0;
    CBoardSupport* m_pBoardSupport;

    // Field events: the slot table (allocated by the first open of the process),
    // the names of the registered events, the thread and its stop event.
    qn::os::Handle* m_phFieldEvents = nullptr;
    std::map<std::wstring, qn::os::Handle> m_mapFieldEvents;
    uint32_t m_bFieldEventThread = 0;
    qn::os::Handle m_hFieldEventThread = qn::os::kNullHandle;
    qn::os::Handle m_hFieldEventStop = qn::os::kNullHandle;
    uint32_t m_nLastFieldStatus = 0;
    // Serialises the field-event operations of the application's threads (taken
    // first), and guards the slots against the thread (taken second).
    qn::os::CriticalSection m_csFieldEvents;
    qn::os::CriticalSection m_csFieldEventSlots;
};

// The I/O level: the card's memory map (a descriptor per channel and direction)
// and the channel objects that move frames between host memory and the card's
// rings by DMA, offered to the rest of the engine as operations that take a
// channel index. Only index 0 of each direction gets an object; an index
// without one gives 0 and touches nothing.
class CIoCardMainFunc : public CCardMainFunc {
public:
    // Entries of each direction's descriptor and object arrays.
    static constexpr uint32_t kMaxChannels = 8;

    CIoCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma);
    ~CIoCardMainFunc() override;

    // The base open, then, in an owner's (mode 0 or 1) first open of the card in
    // this process, the descriptors of channels 0 and 1 and one channel object
    // per direction for channel 0, capture started. An overlay client builds
    // none. 0 when the base open fails or an object cannot be built or started.
    uint32_t Open(uint32_t firstInSystem, uint32_t firstInProcess) override;
    // At the process's last close: stops capture when this is also the system's
    // last close (an owner that leaves while a client stays leaves capture
    // running), deletes the channel objects; then the base close. Every step
    // runs; 0 when any of them failed.
    uint32_t Close(uint32_t lastInSystem, uint32_t lastInProcess) override;
    // Paints the 16 video slots of card channel 0 black (the playback ring, then
    // the capture ring) on bridge DMA channel 1 under its lock; 0 at the first
    // failed transfer or DMA-done wait, or when the lock is not had.
    uint32_t ClearFrameMemory() override;
    // The raw field-status word of the board.
    uint32_t GetFieldNumber(uint32_t* value) override;

    // ---- card channels (channel index first)
    virtual uint32_t StartAudioCapture(uint32_t channel);
    virtual uint32_t StopAudioCapture(uint32_t channel);
    virtual uint32_t StopVideoCapture(uint32_t channel);
    virtual uint32_t StartVideoCapture(uint32_t channel);
    virtual uint32_t PulseAudioPlaybackRequest(uint32_t channel);
    virtual uint32_t PulseVideoPlaybackRequest(uint32_t channel);
    virtual uint32_t SetVideoCaptureConversion(uint32_t channel, uint32_t mode);
    virtual uint32_t SetVideoPlaybackConversion(uint32_t channel, uint32_t mode);
    // Ring states: 1 empty, 2 full, 0 otherwise. Without hardware the playback
    // states are 0 after a sleep of 5 ms (audio) or 30 ms (video), which paces
    // the output threads.
    virtual uint32_t GetAudioCaptureState(uint32_t channel, uint32_t* state);
    virtual uint32_t GetAudioPlaybackState(uint32_t channel, uint32_t* state);
    virtual uint32_t GetVideoCaptureState(uint32_t channel, uint32_t* state);
    virtual uint32_t GetVideoPlaybackState(uint32_t channel, uint32_t* state);
    virtual uint32_t VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame);
    virtual uint32_t VideoCaptureReadOneFrame32(uint32_t channel, uint32_t* time, void* frame);
    virtual uint32_t VideoPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame);
    virtual uint32_t VideoPlaybackWriteOneFrame32(uint32_t channel, uint32_t time, void* frame);
    // Does nothing; 0.
    virtual uint32_t ReservedChannelOperation(uint32_t channel, uint32_t a, uint32_t b, uint32_t c);
    virtual uint32_t AudioCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame);
    virtual uint32_t AudioCaptureReadOneFrame32(uint32_t channel, uint32_t* time, void* frame);
    virtual uint32_t AudioPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame);
    virtual uint32_t AudioPlaybackWriteOneFrame32(uint32_t channel, uint32_t time, void* frame);
    // Card time of the channel's video playback plus one field (200,000, or
    // 166,833 when the board runs 30000/1001 frames a second), 100 ns units; on
    // failure 0 and the output is left alone.
    virtual uint32_t GetCardTime(uint32_t channel, int64_t* time);
    // Reserved: do nothing, return 1.
    virtual uint32_t Reserved1();
    virtual uint32_t Reserved2();
    virtual uint32_t Reserved3();
    virtual uint32_t Reserved4();
    virtual uint32_t Reserved5(uint32_t value);
    virtual uint32_t Reserved6(uint32_t value);
    // The playback channel forgets its last time stamp, so that the frames of an
    // output clock that was set back (resynchronised, or a reloaded card) are
    // written at once instead of being skipped until the clock has caught up.
    virtual uint32_t RestartVideoPlaybackTimeStamps(uint32_t channel);
    virtual uint32_t RestartAudioPlaybackTimeStamps(uint32_t channel);

    // How long a transfer waits for its DMA channel's lock (tests shorten it);
    // applies to the clearing and to the channel objects.
    void SetDmaLockTimeout(uint32_t ms);
    // The channel objects and descriptors by index (null where there is none).
    CAudioCaptureChannel* GetAudioCaptureChannel(uint32_t index) const;
    CAudioPlaybackChannel* GetAudioPlaybackChannel(uint32_t index) const;
    CVideoCaptureChannel* GetVideoCaptureChannel(uint32_t index) const;
    CVideoPlaybackChannel* GetVideoPlaybackChannel(uint32_t index) const;
    const ChannelDescriptor* GetChannelDescriptor(qn::cardmap::Direction direction, uint32_t index) const;

protected:
    // Fills the descriptors and builds the channel objects; false when one could
    // not be built or started (what was built stays until the close).
    bool BuildChannels();
    // Stops the capture objects when asked, then deletes every channel object;
    // false when a stop failed (the objects are deleted all the same).
    bool ReleaseChannels(bool stopCapture);

    // Audio frames are resampled between 48 kHz and the card's audio clock.
    uint32_t m_bAudioResample = 1;
    // The card's audio rings hold one word per channel sample (never set here).
    uint32_t m_bAudioWideSamples = 0;
    uint32_t m_nAudioCaptureChannels = 1;
    uint32_t m_nVideoCaptureChannels = 1;
    uint32_t m_nAudioPlaybackChannels = 1;
    uint32_t m_nVideoPlaybackChannels = 1;
    ChannelDescriptor m_pAudioCaptureDescriptors[kMaxChannels] = {};
    ChannelDescriptor m_pVideoCaptureDescriptors[kMaxChannels] = {};
    ChannelDescriptor m_pAudioPlaybackDescriptors[kMaxChannels] = {};
    ChannelDescriptor m_pVideoPlaybackDescriptors[kMaxChannels] = {};
    CIoCardBoardSupport* m_pIoBoard;
    CDmaManager* m_pDmaManager;  // kept, not used
    std::unique_ptr<CAudioCaptureChannel> m_pAudioCaptureChannels[kMaxChannels];
    std::unique_ptr<CVideoCaptureChannel> m_pVideoCaptureChannels[kMaxChannels];
    std::unique_ptr<CAudioPlaybackChannel> m_pAudioPlaybackChannels[kMaxChannels];
    std::unique_ptr<CVideoPlaybackChannel> m_pVideoPlaybackChannels[kMaxChannels];
    uint32_t m_nDmaLockTimeoutMs = qn::channels::kDmaLockTimeoutMs;
};

class CPlayCardMainFunc : public CIoCardMainFunc {
public:
    // The engine's close waits for its worker threads in rounds of this length...
    static constexpr uint32_t kThreadWaitRoundMs = 1000;
    // ...and gives up after this many rounds, so that one hung card cannot hold
    // the board-information mutex (and every open and close of the model) forever.
    static constexpr uint32_t kDefaultThreadWaitRounds = 10;

    CPlayCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma);

    uint32_t Close(uint32_t lastInSystem, uint32_t lastInProcess) override;
    uint32_t CgGetBufferAddress(void** address) override;
    uint32_t CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels) override;
    uint32_t CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels) override;

    // Waits for every handle (threads that were started; kNullHandle entries are
    // skipped) in rounds of kThreadWaitRoundMs, at most `rounds` rounds. True
    // when all have ended.
    static bool WaitForThreadsBounded(const qn::os::Handle* threads, uint32_t count, uint32_t rounds,
                                      uint32_t roundMs = kThreadWaitRoundMs);
    // How many rounds the close waits (tests shorten it).
    void SetThreadWaitRounds(uint32_t rounds) { m_nThreadWaitRounds = rounds; }

    // The output frame size (SetVideoOutput changes it).
    FrameSize GetOutputSize();

    // ---- playout: playback control, renderer exchange, recorder, overlay,
    // previews, captured stream, sources, modes and effects
    virtual uint32_t InitialEndOfFilePlaybackEvent(const wchar_t* name, QnHandle* event);
    // Forgets and closes the end-of-file event, when `event` is the one that
    // InitialEndOfFilePlaybackEvent handed out; 0 (touching nothing) for any other handle.
    virtual uint32_t CloseEndOfFilePlaybackEvent(QnHandle event);
    // The video-play lock (held by the video output thread around each frame's
    // composition and by applications between these two calls). Unlock by a
    // thread that does not hold it does nothing and returns 0.
    virtual uint32_t VideoPlayLock();
    virtual uint32_t VideoPlayUnlock();
    virtual uint32_t EnableMediaFilePlayback();
    virtual uint32_t DisableMediaFilePlayback();
    virtual uint32_t GetAnalyzedMediaFileInformation(std::wstring path, uint32_t entry, MediaFileInfoRecord* info);
    virtual uint32_t MediaNextOpen(std::wstring path);
    virtual uint32_t MediaNextSeek(MediaTimeCode start, MediaTimeCode stop);
    virtual uint32_t MediaNextPeek(MediaTimeCode* start, MediaTimeCode* stop);
    virtual uint32_t MediaNextSetRate(double rate);
    virtual uint32_t MediaEnableAutoSwitch();
    virtual uint32_t MediaDisableAutoSwitch();
    virtual uint32_t MediaSwitch();
    virtual uint32_t MediaPlay();
    virtual uint32_t MediaPause();
    virtual uint32_t MediaStop();
    virtual uint32_t MediaEnableFirstFramePause();
    virtual uint32_t MediaDisableFirstFramePause();
    virtual uint32_t MediaGetStatus(uint32_t* state);
    virtual uint32_t MediaNextGetStatus(uint32_t* state);
    virtual uint32_t MediaSeek(MediaTimeCode start, MediaTimeCode stop);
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
    virtual uint32_t MediaGetFileInformation(MediaFileInfoRecord* info);
    virtual uint32_t MediaNextGetFileInformation(MediaFileInfoRecord* info);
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
    virtual uint32_t EnableCgOverlay();
    virtual uint32_t DisableCgOverlay();
    virtual uint32_t CgSetOverlayMode(uint32_t mode);
    virtual uint32_t CgGetOverlayMode(uint32_t* mode);
    virtual uint32_t CgClearScreen();
    virtual uint32_t CgUpdateOneFrame();
    virtual uint32_t CgUpdateOneField();
    virtual uint32_t EnableCGUpdateField();
    virtual uint32_t DisableCGUpdateField();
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
    // Output size by the low four bits of the word: 5 1280x720, 6 1920x1080,
    // otherwise the standard-definition size of the video mode; 1.
    virtual uint32_t SetVideoOutput(uint32_t output);
    virtual uint32_t SetAudioPlayBackMode(uint32_t mode, uint32_t source);
    virtual uint32_t VideoStreamSetTransformEffect(uint32_t effect);
    virtual uint32_t VideoStreamSetTransformMode(uint32_t mode);
    virtual uint32_t VideoStreamSetTransformEffectDuration(uint32_t duration);
    virtual uint32_t VideoStreamTriggerTransform();
    virtual uint32_t HDMICaptureShowCrossbarProperty();
    virtual uint32_t SetPlayBackWriteCardEnable();
    virtual uint32_t SetPlayBackWriteCardDisable();

protected:
    // Asks the worker threads to end (stop flag, exit event) and waits for those
    // that were started, at most m_nThreadWaitRounds rounds. True when all ended
    // (their handles are then closed and cleared); false leaves them as they are.
    bool StopWorkerThreads();

    static constexpr FrameSize m_sizePal{720, 576};
    static constexpr FrameSize m_sizeNtsc{720, 480};
    static constexpr FrameSize m_sizeHd1080{1920, 1080};
    static constexpr FrameSize m_sizeHd720{1280, 720};

    CIoCardBoardSupport* m_pBoard;
    uint32_t m_nThreadWaitRounds = kDefaultThreadWaitRounds;
    // 1 = 25 frames/s (625 lines), 0 = 30000/1001 frames/s; Open reads the stored mode.
    uint32_t m_nVideoMode = 1;
    FrameSize m_sizeOutput = m_sizePal;
    // Guards the engine settings that the worker threads read.
    qn::os::CriticalSection m_csState;
    // The worker threads (owner modes only) and what ends them.
    volatile int32_t m_bStop = 0;
    qn::os::Handle m_hExitEvent = qn::os::kNullHandle;
    qn::os::Handle m_hVideoOutputThread = qn::os::kNullHandle;
    qn::os::Handle m_hAudioOutputThread = qn::os::kNullHandle;
    qn::os::Handle m_hVideoCaptureThread = qn::os::kNullHandle;
    qn::os::Handle m_hAudioCaptureThread = qn::os::kNullHandle;
    qn::os::Handle m_hPreviewThread = qn::os::kNullHandle;
    qn::os::Handle m_hCgThread = qn::os::kNullHandle;
    qn::os::Handle m_hGraphMonitorThread = qn::os::kNullHandle;
    qn::os::CriticalSection m_csVideoPlay;
    std::atomic<uint32_t> m_nVideoPlayHolder{0};  // thread id of the holder, 0 for none
    uint32_t m_nVideoPlayDepth = 0;               // touched by the holder only
};

class CVq8800playMainFunc : public CPlayCardMainFunc {
public:
    CVq8800playMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma);

    uint32_t Open(uint32_t firstInSystem, uint32_t firstInProcess) override;

protected:
    CVq8800playBoardSupport* m_pPlayBoard;
};
