// The card's API object: CSdkApi > CIoCardSdkApi > CPlayCardSdkApi >
// CVq8800playSdkApi.
//
// Every exported function that concerns a card calls one virtual operation of
// the card's API object, which forwards it to one operation of the board
// support or of the play engine and returns that result unchanged. The object
// checks no argument and translates no value (that is the exports' work).
//
// Sections: the general section is held around the playback, captured-stream,
// preview, overlay-mode, effect, source/output, write-card and serial-number
// operations and the channel start/stop, status and card-time operations; the
// overlay-update section only around CgUpdateOneFrame and CgUpdateOneField;
// the clock section only around the two card-clock reads; no section around the
// renderer exchange, the recorder, VideoPlayLock/VideoPlayUnlock,
// EnableCgOverlay, DisableCgOverlay, CgClearScreen, the channel frame reads and
// writes and the operations of CSdkApi itself. A section is always taken before
// any lock of the engine or the board support.
//
// Each layer has a source file of its own (SdkApi.cpp, IoCardSdkApi.cpp,
// PlayCardSdkApi.cpp, Vq8800playSdkApi.cpp); the play card's operations are
// split by export family as exports/ is (PlayCardMedia.cpp, PlayCardCapture.cpp,
// PlayCardOverlay.cpp, PlayCardRender.cpp, PlayCardOutput.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/Vq8800playMainFunc.h"

class CVq8800playBoardSupport;

// Holds the general and overlay-update sections but locks neither in its own operations; the
// derived layers lock them around theirs. To put a base operation under a section, a derived class
// overrides it, as CPlayCardSdkApi does with GetSerialNumber.
class CSdkApi {
public:
    // The pointers are taken as given and not checked, and ownership stays with the caller. The
    // object cannot be given another engine or board later, as it has no setter for them.
    CSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board);
    // Virtual, so that deleting a card's object through a CSdkApi pointer also destroys the
    // members of the derived layers, such as clockSection_.
    virtual ~CSdkApi();
    // Copying is forbidden because a copy would have sections of its own while it used the same
    // engine and board. Calls on the two objects would then no longer exclude one another.
    CSdkApi(const CSdkApi&) = delete;
    CSdkApi& operator=(const CSdkApi&) = delete;

    // Hands out the stored pointer itself. A call made directly on the engine takes no section of
    // this object, so it can overlap an operation that holds one. The same goes for the board
    // support below.
    CVq8800playMainFunc* GetEngine() const { return engine_; }
    CVq8800playBoardSupport* GetBoardSupport() const { return board_; }
    // The sections, for tests that check which one a call holds.
    qn::os::CriticalSection& GetGeneralSection() { return generalSection_; }
    // Returns the very section that CgUpdateOneFrame and CgUpdateOneField lock, not a copy, so a
    // thread that holds it keeps both waiting on other threads.
    qn::os::CriticalSection& GetOverlayUpdateSection() { return overlayUpdateSection_; }

    // The operations from here on are virtual. Adding, removing or moving one changes the layout
    // of the function table, so code that uses these classes must be rebuilt together with them.
    virtual uint32_t RestoreDefault();
    // Gives a status as the result and the handle through the pointer. CreateFieldEvent makes the
    // same request and returns just the handle, for callers that do not need the status.
    virtual uint32_t InitialFieldEvent(const wchar_t* name, QnHandle* event);
    virtual uint32_t UnregisterFieldEvent(QnHandle event);
    virtual uint32_t UnregisterFieldEventByName(const wchar_t* name);
    virtual uint32_t CloseNamedEvent(const wchar_t* name);
    // Goes to the board alone and does not tell the engine. A handle that came from
    // InitialFieldEvent or CreateFieldEvent belongs with UnregisterFieldEvent, which closes it
    // through the engine.
    virtual uint32_t CloseEvent(QnHandle event);
    // The handle registered under the name, or 0.
    virtual QnHandle GetFieldEvent(const wchar_t* name);
    // A new field event of that name, or 0.
    virtual QnHandle CreateFieldEvent(const wchar_t* name);
    virtual uint32_t UnregisterFieldEventHandle(QnHandle event);
    virtual void EmptyOperation();
    virtual uint32_t GetCardTypeNumber(uint32_t* type);
    virtual uint32_t GetReservedValue(uint32_t* value);
    virtual uint32_t GetCardKind(uint32_t* kind);
    virtual uint32_t GetLocalMemoryBase(uintptr_t* base);
    // Supplies an address and nothing more. Reads and writes that the caller later makes through
    // it hold no section of this object, so they can overlap an overlay update.
    virtual uint32_t CgGetBufferAddress(void** address);
    // Memory helper forwards; count in 32-bit words.
    virtual void Copy64(void* destination, const void* source, uint32_t count);
    virtual void Fill64(void* destination, uint32_t value, uint32_t count);
    virtual void Copy128(void* destination, const void* source, uint32_t count);
    virtual uint32_t GetFieldNumber(uint32_t* value);
    virtual uint32_t GetVideoMode(uint32_t* mode);
    virtual uint32_t SetVideoMode(uint32_t mode);
    virtual uint32_t GetInnerOrExtraSync(uint32_t* value);
    virtual uint32_t SetInnerOrExtraSync(uint32_t value);
    virtual uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status);
    virtual uint32_t GetVideoSource(uint32_t channel, uint32_t* value);
    // Routes the board only. The overload of CPlayCardSdkApi that takes one argument routes
    // channel 0 and then tells the engine, so the number of arguments decides whether the engine
    // learns of the change.
    virtual uint32_t SetVideoSource(uint32_t channel, uint32_t value);
    // The read takes an index beside the channel, while the matching write takes a channel and a
    // value. The audio output pair further down has the same shape.
    virtual uint32_t GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* value);
    virtual uint32_t SetVideoOutput(uint32_t channel, uint32_t value);
    virtual uint32_t SetVideoBlackLevel(uint32_t channel, uint32_t value);
    virtual uint32_t GetVideoBlackLevel(uint32_t channel, uint32_t* value);
    virtual uint32_t GetVideoInputLockMode(uint32_t channel, uint32_t* mode);
    virtual uint32_t SetVideoInputLockMode(uint32_t channel, uint32_t mode);
    virtual uint32_t GetAudioSource(uint32_t channel, uint32_t* value);
    virtual uint32_t SetAudioSource(uint32_t channel, uint32_t value);
    virtual uint32_t GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* value);
    virtual uint32_t SetAudioOutput(uint32_t channel, uint32_t value);
    virtual uint32_t GetEncoderParameter(uint32_t* value);
    virtual uint32_t SetEncoderParameter(uint32_t value);
    virtual uint32_t GetFpgaParameter36(uint32_t* value);
    virtual uint32_t SetFpgaParameter36(uint32_t value);
    // This register can be written but has no read operation here, unlike parameters 36, 44 and
    // 48. A caller that needs the last value must keep it.
    virtual uint32_t WriteFpgaRegister40(uint32_t value);
    virtual uint32_t GetFpgaParameter44(uint32_t* value);
    virtual uint32_t SetFpgaParameter44(uint32_t value);
    virtual uint32_t GetFpgaParameter48(uint32_t* value);
    virtual uint32_t SetFpgaParameter48(uint32_t value);
    virtual uint32_t GetControlBit3Mode(uint32_t* mode);
    virtual uint32_t SetControlBit3Mode(uint32_t mode);
    virtual uint32_t GetVideoInputContrast(uint32_t channel, uint32_t* value);
    virtual uint32_t SetVideoInputContrast(uint32_t channel, uint32_t value);
    virtual uint32_t GetVideoInputBrightness(uint32_t channel, uint32_t* value);
    virtual uint32_t SetVideoInputBrightness(uint32_t channel, uint32_t value);
    virtual uint32_t GetVideoInputHue(uint32_t channel, uint32_t* value);
    virtual uint32_t SetVideoInputHue(uint32_t channel, uint32_t value);
    // The form with a component and the form without one lead to two separate board operations.
    // This layer fills in no default component for the shorter form.
    virtual uint32_t GetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t* value);
    virtual uint32_t GetVideoInputSaturation(uint32_t channel, uint32_t* value);
    virtual uint32_t SetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t value);
    virtual uint32_t SetVideoInputSaturation(uint32_t channel, uint32_t value);
    // The column comes before the row here and in the segment and rectangle calls. Both are
    // uint32_t, so swapped coordinates compile without a message.
    virtual uint32_t CgGetPixel(uint32_t x, uint32_t y, uint32_t* value);
    virtual uint32_t CgSetPixel(uint32_t x, uint32_t y, uint32_t value);
    // Takes no count, so the buffer must have room for a whole line. The segment calls pass a
    // count; the overlay calls as a group pass neither a buffer length nor a row stride, which
    // leaves the sizing of the buffer to the caller.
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
    // The buffer size does not go to the engine separately; width and height are all it has to go
    // by. A rectangle of 4 by 3 holds 12 pixels, or 48 bytes at 4 bytes a pixel.
    virtual uint32_t CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels);
    virtual uint32_t CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels);
    // This object's CgSetRectangle, through the table.
    virtual uint32_t CgPutRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels);
    virtual uint32_t RestartVideoCapture();
    virtual uint32_t GetStatus20Bit0(uint32_t* value);
    virtual uint32_t ReadLocalMemoryFrame(uint32_t* pixels);
    // Studio-range BT.601 conversion of one 8-bit RGB pixel.
    virtual void RgbToYCbCr(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* cb, uint8_t* cr);
    // 0xAARRGGBB pixels (height rows of width) into packed 4:2:2 words (height
    // rows of (width + 1) / 2 words: Y1 Cr1 Y0 Cb0 in memory). With an odd
    // width the last pair of a row repeats the row's last pixel.
    virtual void ArgbToYuv422(const uint32_t* source, uint32_t* destination, uint32_t width, uint32_t height);
    virtual uint32_t SetSwitchBit(uint32_t selector, uint32_t on);
    virtual uint32_t TestFpgaRegisters();
    virtual uint32_t IicTest();
    virtual uint32_t EepromTest();
    // Stops capture on channels 0..3, runs the board's memory test, restarts capture.
    virtual uint32_t MemoryTest();
    // The read, program and verify operations of this layer do not call this or
    // EndConfigDeviceAccess themselves. They make one board call each and leave the pairing of
    // begin and end to the caller.
    virtual uint32_t BeginConfigDeviceAccess();
    virtual uint32_t EndConfigDeviceAccess();
    virtual uint32_t ReadConfigDevice(uint8_t* buffer, uint32_t size);
    virtual uint32_t ReadConfigDeviceToFile(std::wstring path);
    // The buffer pointer is not const here or in the verify operations, so an image held as
    // constant data cannot be passed without a cast or a copy.
    virtual uint32_t EraseAndProgramConfigDevice(uint8_t* buffer, uint32_t size);
    virtual uint32_t EraseAndProgramConfigDeviceFromFile(std::wstring path);
    virtual uint32_t VerifyConfigDevice(uint8_t* buffer, uint32_t size);
    virtual uint32_t VerifyConfigDeviceFromFile(std::wstring path);
    virtual uint32_t EraseProgramAndVerifyConfigDevice(uint8_t* buffer, uint32_t size);
    virtual uint32_t EraseProgramAndVerifyConfigDeviceFromFile(std::wstring path);
    // Takes no section, so this object does not make a progress query wait for a programming or
    // verify call that runs on another thread.
    virtual uint32_t GetConfigDeviceProgress(uint32_t* operation, uint32_t* percent);
    virtual uint32_t ReloadFpgaFromConfigDevice();
    // Called without a section, so a thread that waits here does not hold up the general-section
    // operations of other threads.
    virtual uint32_t WaitLocalInterrupt();
    virtual uint32_t SetSwitchFlag(uint32_t flag, uint32_t persist);
    virtual uint32_t GetVideoRelayMode(uint32_t channel, uint32_t* mode);
    virtual uint32_t SetVideoRelayMode(uint32_t channel, uint32_t mode);
    virtual uint32_t GetAudioRelayMode(uint32_t channel, uint32_t* mode);
    virtual uint32_t SetAudioRelayMode(uint32_t channel, uint32_t mode);
    // CPlayCardSdkApi overrides this to hold the general section. A call through a CSdkApi pointer
    // to a play card reaches the override; a call qualified with CSdkApi:: goes past it and takes
    // no section.
    virtual uint32_t GetSerialNumber(uint32_t* serial);
    // The board's test-command dispatcher on the record (command, argument, 0, 0).
    virtual uint32_t Test(uint32_t command, uint32_t argument);
    virtual uint32_t ReloadFpgaAndResetBridge();
    virtual uint32_t GetBoardVersion(uint32_t* version);
    virtual uint32_t SetBoardVersion(uint32_t version);
    virtual uint32_t GetFPGAVersion(uint32_t* version);
    virtual uint32_t GetDriverVersion(uint32_t* version);
    // The five fields are set in a single board call. To change one of them a caller has to read
    // the five, replace the one and write them back, and this layer holds no section across those
    // two calls.
    virtual uint32_t SetBoardInformation(uint32_t field1, uint32_t field2, uint32_t field3, uint32_t field4,
                                         uint32_t field5);
    virtual uint32_t GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3, uint32_t* field4,
                                         uint32_t* field5);
    // Has no output pointer, so the board's return value is all the caller gets. GetStatus20Bit0
    // differs: it has an output pointer and goes by way of the engine.
    virtual uint32_t IsStatus20Bit1Set();
    virtual uint32_t GetStatus20(uint32_t* value);
    virtual uint32_t SetWriteFlag(uint32_t flag);
    virtual uint32_t SetWriteLogFileName(std::wstring name);

protected:
    // Built in this order (general, second, overlay update), destroyed in reverse.
    qn::os::CriticalSection generalSection_;
    qn::os::CriticalSection secondSection_;  // taken by no operation
    // Separate from the general section so that an overlay update does not wait for a general
    // operation, nor the other way round. Two updates on one object still run one after the other.
    qn::os::CriticalSection overlayUpdateSection_;
    // Borrowed, like board_ below: set once in the constructor and not deleted by the destructor.
    // Both must outlive this object.
    CVq8800playMainFunc* engine_;
    CVq8800playBoardSupport* board_;
};

// Adds the channel operations and the card-clock reads, with a clock section of its own, on top of
// the board settings of CSdkApi. The MemoryTest of the base layer calls the board directly, so
// overriding the start and stop operations here does not change what that test does.
class CIoCardSdkApi : public CSdkApi {
public:
    CIoCardSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board);

    virtual uint32_t StartAudioCapture(uint32_t channel);
    virtual uint32_t StopAudioCapture(uint32_t channel);
    virtual uint32_t StartVideoCapture(uint32_t channel);
    virtual uint32_t StopVideoCapture(uint32_t channel);
    virtual uint32_t SetChannel0ControlBit4(uint32_t channel);
    virtual uint32_t ClearChannel0ControlBit4(uint32_t channel);
    virtual uint32_t PulseAudioPlaybackRequest(uint32_t channel);
    virtual uint32_t PulseVideoPlaybackRequest(uint32_t channel);
    virtual uint32_t GetAudioCaptureStatus(uint32_t channel, uint32_t* status);
    virtual uint32_t GetAudioPlaybackStatus(uint32_t channel, uint32_t* status);
    virtual uint32_t SetVideoCaptureBufferMode(uint32_t channel, uint32_t mode);
    virtual uint32_t SetVideoPlaybackBufferMode(uint32_t channel, uint32_t mode);
    virtual uint32_t GetVideoCaptureStatus(uint32_t channel, uint32_t* status);
    virtual uint32_t GetVideoPlaybackStatus(uint32_t channel, uint32_t* status);
    // The frame is an untyped pointer with no length beside it. The buffer size is therefore not
    // checked by the signature, and the caller must provide room for a whole frame of the
    // channel's format.
    virtual uint32_t VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame);
    // The Ex forms carry the time in 32 unsigned bits, the plain forms in 64 signed bits. A time
    // above 4294967295 fits the plain form only.
    virtual uint32_t VideoCaptureReadOneFrameEx(uint32_t channel, uint32_t* time, void* frame);
    // The time goes in by value here, while the capture reads give it back through a pointer. The
    // frame pointer is not const although the call is a write.
    virtual uint32_t VideoPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame);
    virtual uint32_t VideoPlaybackWriteOneFrameEx(uint32_t channel, uint32_t time, void* frame);
    virtual uint32_t AudioCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame);
    virtual uint32_t AudioCaptureReadOneFrameEx(uint32_t channel, uint32_t* time, void* frame);
    virtual uint32_t AudioPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame);
    virtual uint32_t AudioPlaybackWriteOneFrameEx(uint32_t channel, uint32_t time, void* frame);
    virtual uint32_t GetCardTime(uint32_t channel, int64_t* time);
    // The card clock: 10 us ticks (timeGetTime() x 100 without hardware).
    virtual uint32_t GetDirectShowTimer(uint64_t* time);
    virtual uint32_t GetLatchedCounterLow(uint32_t* value);
    virtual uint32_t ReservedOperation(uint32_t* value);

    // Returns the section itself, as the two getters of the base class do, so a holder can keep
    // the clock reads of other threads waiting.
    qn::os::CriticalSection& GetClockSection() { return clockSection_; }

protected:
    CVq8800playMainFunc* ioEngine_;
    CVq8800playBoardSupport* ioBoard_;
    // Kept apart from the general section, so a clock read does not have to wait until a playback
    // or routing operation has finished. Code that needs a clock value to match some other state
    // cannot rely on this section for it.
    qn::os::CriticalSection clockSection_;
};

// Adds playback, rendering, recording, overlay, preview and captured-stream operations. The
// section depends on the operation and not on the class, so a new operation has to choose between
// the general section, the overlay-update section and none, by what it may overlap with.
class CPlayCardSdkApi : public CIoCardSdkApi {
public:
    // Passes both pointers to the base layer and keeps the same two in playEngine_ and playBoard_.
    CPlayCardSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board);

    // The serial-number read under the general section.
    uint32_t GetSerialNumber(uint32_t* serial) override;

    // The board routing operations of the base layer stay reachable beside the
    // source and output operations of this layer.
    using CSdkApi::SetVideoOutput;
    using CSdkApi::SetVideoSource;

    // The handle comes back through the pointer. It belongs with CloseEndOfFilePlaybackEvent,
    // which also makes the engine forget it; the plain CloseEvent of the base layer goes to the
    // board alone.
    virtual uint32_t InitialEndOfFilePlaybackEvent(const wchar_t* name, QnHandle* event);
    // The card's end-of-file event, forgotten by the engine before it is closed.
    virtual uint32_t CloseEndOfFilePlaybackEvent(QnHandle event);
    virtual uint32_t VideoPlayLock();
    virtual uint32_t VideoPlayUnlock();
    virtual uint32_t EnableMediaFilePlayback();
    virtual uint32_t DisableMediaFilePlayback();
    virtual uint32_t GetAnalyzedMediaFileInformation(std::wstring path, uint32_t entry, GraphFileInformation* info);
    // Status, file information, seek, rate, both DVE windows, picture settings, DVD indexes and
    // mosaic rectangles exist in a Media and a MediaNext form with the same parameters. MediaPlay,
    // MediaPause, MediaStop and MediaGetTimeCode have no MediaNext form.
    virtual uint32_t MediaNextOpen(std::wstring path);
    // Start and stop go in by value, and MediaNextPeek gives the pair back through pointers in the
    // same order. The two share one type, so swapped values compile.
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
    // The picture is an untyped pointer without a size or format, so caller and engine must agree
    // on its layout beforehand.
    virtual uint32_t MediaSetBackgroundPicture(const void* picture);
    // Position and size are unsigned. A negative int passed here turns into a large number, for
    // example -1 into 4294967295, so a window that starts left of or above the picture cannot be
    // expressed.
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
    // The count is the number of rectangles and not of bytes, so the array must hold at least that
    // many MosaicRectangle records.
    virtual uint32_t MediaSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count);
    virtual uint32_t MediaNextSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count);
    virtual uint32_t MediaSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window);
    // This setting has no plain Media form beside it, so it cannot be given with a Media call.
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
    // The recorder operations take no section, so opening, starting and stopping from different
    // threads is not put in order by this object. A caller that spreads them over threads must
    // order them itself.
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
    // Enable, disable and CgClearScreen take no section while the mode calls take the general one,
    // so a switch of the overlay can overlap a mode change made on another thread.
    virtual uint32_t EnableCgOverlay();
    virtual uint32_t DisableCgOverlay();
    virtual uint32_t CgSetOverlayMode(uint32_t mode);
    virtual uint32_t CgGetOverlayMode(uint32_t* mode);
    virtual uint32_t CgClearScreen();
    // Holds the overlay-update section together with CgUpdateOneField, so a frame update and a
    // field update on two threads do not run at the same time.
    virtual uint32_t CgUpdateOneFrame();
    virtual uint32_t CgUpdateOneField();
    // Runs under the general section and not under the overlay-update section, so the switch does
    // not wait for an update that is in progress on another thread.
    virtual uint32_t EnableCGUpdateField();
    virtual uint32_t DisableCGUpdateField();
    virtual uint32_t EnableVideoPreviewWindow(uint32_t index);
    virtual uint32_t DisableVideoPreviewWindow(uint32_t index);
    // Position and size are signed here, unlike in the DVE window calls, so a negative x or y
    // arrives as it was given.
    virtual uint32_t VideoPreviewWindowSet(uint32_t index, QnWindow window, int32_t x, int32_t y, int32_t width,
                                           int32_t height);
    virtual uint32_t EnableShowSafeMargins();
    virtual uint32_t DisableShowSafeMargins();
    // The DVE, volume, channel, mute and volume-bar operations of this group have the same
    // parameters as their Media counterparts but are operations of their own. A change to one
    // group does not carry over to the other. Delay, buffer numbers, matting and keying exist here
    // alone.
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
    // No element count goes with the array, and the same holds for the keying parameters below.
    // The length is an agreement between caller and engine that the compiler cannot check.
    virtual uint32_t CapturedStreamSetVideoMattingParam(const uint32_t* values);
    virtual uint32_t CapturedStreamEnableVideoMatting();
    virtual uint32_t CapturedStreamDisableVideoMatting();
    virtual uint32_t CapturedStreamSetVideoKeyingParam(const float* values);
    virtual uint32_t CapturedStreamGetAudioVolumn(uint32_t* first, uint32_t* second);
    virtual uint32_t SetVideoOverlayMode(uint32_t mode);
    virtual uint32_t SetVideoSourceEx(std::wstring deviceName, uint32_t source);
    // An overload and not an override: the base version takes a channel and a value. Without the
    // using declarations above, this name would hide the base version from callers that hold a
    // CPlayCardSdkApi.
    virtual uint32_t SetVideoSource(uint32_t source);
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
    // The same engine that the base layer was given, kept again under this layer's name. Code that
    // replaced one of the two pointers would have to replace the other as well, or the layers
    // would work on different engines.
    CVq8800playMainFunc* playEngine_;
    CVq8800playBoardSupport* playBoard_;
};

// The last layer, the one for a specific card. It declares a constructor and a board pointer but
// no operation of its own, so the calls it answers are those of the layers above.
class CVq8800playSdkApi : public CPlayCardSdkApi {
public:
    CVq8800playSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board);

protected:
    CVq8800playBoardSupport* vqBoard_;
};
