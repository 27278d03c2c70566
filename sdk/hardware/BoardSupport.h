// The board-support object: one per card, the only road from the card object,
// the API object and the play engine to the card's chips. It holds borrowed
// pointers to every hardware component the card builds (the card owns and
// deletes them) and offers the whole card through one table of virtual
// operations.
//
// Class family (single inheritance; each level's constructor runs its base's first):
//   CBoardSupport            the operation table from SetName to SetWriteLogFileName,
//                            the generic component slots (four decoders, four
//                            encoders, four audio decoders and encoders)
//   CIoCardBoardSupport      device open and close, stored settings, factory
//                            defaults, the memory test; adds the card clock, the
//                            per-channel FPGA forwards, base volumes and the
//                            reserved operations
//   CVq8800ioBoardSupport    board initialisation and shutdown, board information,
//                            serial number, chip self tests
//   CVq8800playBoardSupport  the object the card builds: adds the audio meter reference
//
// Conventions: every operation returns a 32-bit result, nonzero (as a rule 1)
// for success and 0 for failure or refusal; a forward returns the component's
// result unchanged. Out values go through pointers. Per-channel FPGA forwards
// take the channel LAST (1 selects channel 1, any other value channel 0);
// chip-level operations take a channel 0..3 FIRST (one decoder or encoder slot
// each; an absent slot does nothing and succeeds unless stated otherwise).
//
// Setters also store their value in the card's EEPROM while the persist flag is
// set (see SetPersistSettings); getters read the EEPROM, not the chips.
//
// The object has no lock of its own; the components serialise their accesses
// (FPGA mutex, IIC mutexes, DMA channel mutexes). Cached members are plain
// 32-bit stores.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/os/Os.h"

class CPlxPciBridge;
class CFpga;
class CIoCardFpga;
class CVq8800ioFpga;
class CGlobalVars;
class CNonvolatileRam;
class CAlteraFpgaAsConfig;
class CAlteraJtagConfig;
class CVideoDecoder;
class CVideoEncoder;
class CVideoEncoderSaa7128;
class CAudioDecoder;
class CAudioEncoder;
class CAudioCodec;
class CDmaManager;

// The record of a test command (Test), updated in place.
struct BoardTestCommand {
    uint32_t code;     // command code
    uint32_t address;  // chip subaddress, or FPGA register byte offset
    uint32_t value;    // value to write
    uint32_t result;   // the value read back
};
static_assert(sizeof(BoardTestCommand) == 16, "four 32-bit words");

class CBoardSupport {
public:
    static constexpr uint32_t kSlots = 4;
    // The FPGA's register space behind BAR 3, in bytes; the test commands reach
    // only 32-bit registers inside it.
    static constexpr uint32_t kFpgaRegisterSpaceBytes = 4096;
    // Sync value of the internal (free-running) sync.
    static constexpr uint32_t kInternalSync = 0x80;
    // How long the bridge is left to settle after it is opened.
    static constexpr uint32_t kOpenSettleMs = 200;

    CBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CFpga* fpga, CGlobalVars* globals, CNonvolatileRam* nvram,
                  CAlteraFpgaAsConfig* fpgaConfig, CAlteraJtagConfig* cpldConfig,
                  CVideoDecoder* const videoDecoders[kSlots], CVideoEncoder* const videoEncoders[kSlots],
                  CAudioDecoder* const audioDecoders[kSlots], CAudioEncoder* const audioEncoders[kSlots]);
    virtual ~CBoardSupport();
    CBoardSupport(const CBoardSupport&) = delete;
    CBoardSupport& operator=(const CBoardSupport&) = delete;

    // ---- state the card object sets and reads (not part of the operation table)
    void SetOpenMode(uint32_t mode) { openMode_ = mode & 0xFF; }
    uint32_t GetOpenMode() const { return openMode_; }
    // While set (1 at construction) every setter also stores its value in the EEPROM.
    void SetPersistSettings(uint32_t flag) { persistSettings_ = flag; }
    uint32_t GetPersistSettings() const { return persistSettings_; }
    // Set by the card's open when the relays are to be left as they are.
    void SetKeepRelays(uint32_t flag) { keepRelays_ = flag; }
    uint32_t GetKeepRelays() const { return keepRelays_; }
    // The bridge's kind word of the selected device, copied by OpenDevice.
    uint32_t GetCardKind() const { return cardKind_; }
    uint32_t GetNoHardwareMode() const { return noHardware_; }
    // The card's PCI bridge (the engine's channel objects move frames through it).
    CPlxPciBridge* GetPciBridge() const { return bridge_; }
    uint32_t GetCardIndex() const { return cardIndex_; }
    const std::wstring& GetName() const { return name_; }
    uint32_t IsPal() const { return isPal_.load(); }
    // The last source value per channel 0..3 (video: low byte of SetVideoSource).
    uint32_t GetCurrentVideoSource(uint32_t channel) const { return channel < kSlots ? videoSource_[channel] : 0; }
    uint32_t GetCurrentAudioSource(uint32_t channel) const { return channel < kSlots ? audioSource_[channel] : 0; }
    uint32_t GetLastSourceValue() const { return lastSourceValue_; }
    uint32_t GetCachedFpgaVersion() const { return fpgaVersion_; }
    uint32_t GetCachedCardVersion() const { return cardVersion_; }
    // The settle time of the sync source change (500 ms; tests shorten it).
    void SetSyncSettleTime(uint32_t ms) { syncSettleMs_ = ms; }
    // The settle time after the bridge is opened (200 ms; tests shorten it).
    void SetOpenSettleTime(uint32_t ms) { openSettleMs_ = ms; }
    // The card memory mapped for overlay frames (the local memory base); null
    // on this card, whose memory is reached by DMA only.
    void* GetOverlayMemory() const { return reinterpret_cast<void*>(localMemoryBase_); }

    // ---- setup, interrupts and general control bits
    virtual uint32_t SetName(const std::wstring& name);
    virtual uint32_t SetNoHardwareMode();
    virtual uint32_t EnableFieldInterrupt();
    virtual uint32_t DisableFieldInterrupt();
    virtual uint32_t SetControlBit13();
    virtual uint32_t StartAudioCapture(uint32_t channel);
    virtual uint32_t StopAudioCapture(uint32_t channel);
    virtual uint32_t StopVideoCapture(uint32_t channel);
    virtual uint32_t StartVideoCapture(uint32_t channel);
    virtual uint32_t ClearControlBit11(uint32_t channel);
    virtual uint32_t SetControlBit11(uint32_t channel);
    virtual uint32_t SetControlBit19();
    virtual uint32_t ClearControlBit19();
    virtual uint32_t GetFieldStatus(uint32_t* status);
    virtual uint32_t WriteFpgaRegister40(uint32_t value);
    virtual uint32_t SetControlBit10();
    virtual uint32_t ClearControlBit10();
    virtual uint32_t SetControlBit29();
    virtual uint32_t ClearControlBit29();

    // ---- lifecycle, interrupt notification and events
    virtual uint32_t Init();
    virtual uint32_t Close();
    virtual uint32_t ApplyStoredSettings();
    virtual uint32_t GetCardVersion(uint32_t* version);
    virtual uint32_t OpenDevice(uint32_t resetBridge);
    virtual uint32_t CloseDevice(uint32_t lastInSystem);
    virtual uint32_t MapBars();
    virtual uint32_t UnmapBars();
    virtual uint32_t RestoreDefault();
    virtual uint32_t ResetBridge();
    virtual uint32_t RegisterInterruptNotification();
    // An existing named event opened with full access; kNullHandle when there is none.
    virtual qn::os::Handle OpenEvent(const std::wstring& name);
    virtual uint32_t CloseEvent(qn::os::Handle event);

    // ---- information
    virtual uint32_t GetLocalMemoryBase(uintptr_t* base);
    virtual uint32_t GetCardTypeNumber(uint32_t* type);
    virtual uint32_t GetReservedValue(uint32_t* value);
    virtual uint32_t GetDriverVersion(uint32_t* version);
    virtual uint32_t GetBoardVersion(uint32_t* version);
    virtual uint32_t SetBoardVersion(uint32_t version);
    virtual uint32_t SetBoardInformation(uint32_t field1, uint32_t field2, uint32_t field3, uint32_t field4,
                                         uint32_t field5);
    virtual uint32_t GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3, uint32_t* field4,
                                         uint32_t* field5);
    virtual uint32_t GetSerialNumber(uint32_t* serial);
    virtual uint32_t GetChipsetClass(uint32_t* chipsetClass);

    // ---- video input picture controls (channel 0..3)
    virtual uint32_t GetVideoInputContrast(uint32_t channel, uint32_t* value);
    virtual uint32_t SetVideoInputContrast(uint32_t channel, uint32_t value);
    virtual uint32_t GetVideoInputBrightness(uint32_t channel, uint32_t* value);
    virtual uint32_t SetVideoInputBrightness(uint32_t channel, uint32_t value);
    virtual uint32_t GetVideoInputHue(uint32_t channel, uint32_t* value);
    virtual uint32_t SetVideoInputHue(uint32_t channel, uint32_t value);
    virtual uint32_t GetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t* value);
    virtual uint32_t GetVideoInputSaturation(uint32_t channel, uint32_t* value);
    virtual uint32_t SetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t value);
    virtual uint32_t SetVideoInputSaturation(uint32_t channel, uint32_t value);

    // ---- switch flag
    virtual uint32_t GetSwitchFlag(uint32_t* flag);
    virtual uint32_t SetSwitchFlag(uint32_t flag, uint32_t persist);
    virtual uint32_t SetSwitchBit(uint32_t selector, uint32_t on);

    // ---- persisted video and audio settings
    virtual uint32_t GetVideoMode(uint32_t* mode);
    virtual uint32_t SetVideoMode(uint32_t mode);
    virtual uint32_t GetInnerOrExtraSync(uint32_t* value);
    virtual uint32_t SetInnerOrExtraSync(uint32_t value);
    virtual uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status);
    virtual uint32_t GetVideoSource(uint32_t channel, uint32_t* value);
    virtual uint32_t SetVideoSource(uint32_t channel, uint32_t value);
    virtual uint32_t GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* value);
    virtual uint32_t SetVideoOutput(uint32_t channel, uint32_t value);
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
    virtual uint32_t GetFpgaParameter44(uint32_t* value);
    virtual uint32_t SetFpgaParameter44(uint32_t value);
    virtual uint32_t GetFpgaParameter48(uint32_t* value);
    virtual uint32_t SetFpgaParameter48(uint32_t value);
    virtual uint32_t GetControlBit3Mode(uint32_t* mode);
    virtual uint32_t SetControlBit3Mode(uint32_t mode);

    // ---- FPGA helpers of the engine's field handling
    virtual uint32_t RestartVideoCapture();
    virtual uint32_t IsStatus20Bit0Set(uint32_t unused);

    // ---- configuration flash (forwards to the programmer)
    virtual uint32_t BeginConfigDeviceAccess();
    virtual uint32_t EndConfigDeviceAccess();
    virtual uint32_t ReadConfigDevice(uint8_t* buffer, uint32_t size);
    virtual uint32_t ReadConfigDeviceToFile(std::wstring path);
    virtual uint32_t EraseAndProgramConfigDevice(uint8_t* buffer, uint32_t size);
    virtual uint32_t EraseAndProgramConfigDeviceFromFile(std::wstring path);
    virtual uint32_t VerifyConfigDevice(uint8_t* buffer, uint32_t size);
    virtual uint32_t VerifyConfigDeviceFromFile(std::wstring path);
    virtual uint32_t EraseProgramAndVerifyConfigDevice(uint8_t* buffer, uint32_t size);
    virtual uint32_t EraseProgramAndVerifyConfigDeviceFromFile(std::wstring path);
    virtual uint32_t ReloadFpgaFromConfigDevice();
    virtual uint32_t GetConfigDeviceProgress(uint32_t* operation, uint32_t* percent);
    virtual uint32_t ReloadFpgaAndResetBridge();

    // ---- interrupt waits and relays
    // Waits (at most 1,000 ms) for the next field interrupt and acknowledges it;
    // without hardware it returns at the next edge of a field clock of the video
    // mode (20 ms, or 1/59.94 s).
    virtual uint32_t WaitFieldInterrupt();
    virtual uint32_t WaitLocalInterrupt();
    virtual uint32_t GetVideoRelayMode(uint32_t channel, uint32_t* mode);
    virtual uint32_t SetVideoRelayMode(uint32_t channel, uint32_t mode);
    virtual uint32_t GetAudioRelayMode(uint32_t channel, uint32_t* mode);
    virtual uint32_t SetAudioRelayMode(uint32_t channel, uint32_t mode);

    // ---- tests and versions
    virtual uint32_t MemoryTest();
    virtual uint32_t TestFpgaRegisters();
    virtual uint32_t IicTest();
    virtual uint32_t EepromTest();
    virtual uint32_t GetFPGAVersion(uint32_t* version);
    virtual uint32_t SetChannel0ControlBit4(uint32_t unused);
    virtual uint32_t ClearChannel0ControlBit4(uint32_t unused);
    virtual uint32_t ReservedOperation(uint32_t unused);
    // Codes 0-2 / 16-18 write and read back a decoder / encoder register, 128-130 /
    // 144-146 read one, 240 sets (address nonzero) or clears register 16 bit 4,
    // 241 writes and reads back an FPGA register, 242 reads one. FPGA offsets
    // outside the register space or not a multiple of 4 are refused (0), as are
    // absent chips and other codes.
    virtual uint32_t Test(BoardTestCommand* command);
    virtual uint32_t SetChannel0ControlBit23(uint32_t value);
    virtual uint32_t IsStatus20Bit1Set();
    virtual uint32_t GetStatus20(uint32_t* value);
    virtual uint32_t SetWriteFlag(uint32_t flag);
    virtual uint32_t SetWriteLogFileName(const wchar_t* name);

protected:
    // Whether a chip slot 0..3 holds a chip.
    CVideoDecoder* Decoder(uint32_t slot) const { return slot < kSlots ? videoDecoders_[slot] : nullptr; }
    CVideoEncoder* Encoder(uint32_t slot) const { return slot < kSlots ? videoEncoders_[slot] : nullptr; }
    // The decoder group (high nibble) of a sync or source value, or kSlots for none.
    static uint32_t SourceGroup(uint32_t value, uint32_t maxInputCode);
    // Writes one log line.
    static void Log(const char* line);
    // The CBoardSupport part of OpenDevice (steps up to the 200 ms settle).
    uint32_t OpenBridgeDevice(uint32_t resetBridge);

    uint32_t localInterruptRegistered_ = 0;
    CPlxPciBridge* bridge_;
    CFpga* fpga_;
    CGlobalVars* globals_;
    CNonvolatileRam* nvram_;
    CAlteraFpgaAsConfig* fpgaConfig_;
    CAlteraJtagConfig* cpldConfig_;
    CVideoDecoder* videoDecoders_[kSlots] = {};
    CVideoEncoder* videoEncoders_[kSlots] = {};
    CAudioDecoder* audioDecoders_[kSlots] = {};
    CAudioEncoder* audioEncoders_[kSlots] = {};
    uint32_t videoRelayMode_[kSlots] = {};
    uint32_t audioRelayMode_[kSlots] = {};
    std::wstring name_;
    uint32_t cardIndex_;
    uint32_t cardKind_ = 0;
    uint32_t chipsetClass_ = 0;
    uint32_t cardVersion_;
    uint32_t fpgaVersion_ = 0;
    uint32_t driverVersion_ = 0;
    uint32_t noHardware_ = 0;
    uint32_t openMode_ = 0;
    uintptr_t localMemoryBase_ = 0;
    // Read by the engine's worker threads (card time) while the application
    // may change the video mode.
    std::atomic<uint32_t> isPal_{1};
    uint32_t persistSettings_ = 1;
    uint32_t videoSource_[kSlots] = {};
    uint32_t audioSource_[kSlots] = {};
    uint32_t keepRelays_ = 0;
    uint32_t lastSourceValue_ = 0;
    uint32_t syncSettleMs_ = 500;
    uint32_t openSettleMs_ = kOpenSettleMs;
};

class CIoCardBoardSupport : public CBoardSupport {
public:
    // A millisecond clock (64-bit, monotonic) behind the card clock without hardware.
    using MillisecondClock = uint64_t (*)();

    CIoCardBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CIoCardFpga* fpga, CGlobalVars* globals,
                        CNonvolatileRam* nvram, CAlteraFpgaAsConfig* fpgaConfig, CAlteraJtagConfig* cpldConfig,
                        CVideoDecoder* const videoDecoders[kSlots], CVideoEncoder* const videoEncoders[kSlots],
                        CAudioDecoder* const audioDecoders[kSlots], CAudioEncoder* const audioEncoders[kSlots],
                        CDmaManager* dma);

    // The clock of GetDirectShowTimer without hardware (tests put their own in place;
    // nullptr restores the system's monotonic clock).
    void SetMillisecondClock(MillisecondClock clock);

    uint32_t Init() override;
    uint32_t Close() override;
    uint32_t ApplyStoredSettings() override;
    uint32_t OpenDevice(uint32_t resetBridge) override;
    uint32_t CloseDevice(uint32_t lastInSystem) override;
    uint32_t MapBars() override;
    uint32_t UnmapBars() override;
    uint32_t RestoreDefault() override;
    uint32_t MemoryTest() override;

    // ---- timer and counters
    // The card's free-running counter in 10 us ticks (latch and both halves read
    // under the FPGA mutex); without hardware the 64-bit millisecond clock x 100.
    virtual uint32_t GetDirectShowTimer(int64_t* time);
    virtual uint32_t GetLatchedCounterLow(uint32_t* value);
    virtual uint32_t GetFpgaRegister244(uint32_t* value);

    // ---- per-channel FPGA forwards (channel last)
    virtual uint32_t PulseAudioPlaybackRequest(uint32_t channel);
    virtual uint32_t PulseVideoPlaybackRequest(uint32_t channel);
    virtual uint32_t IsAudioCaptureBufferFull(uint32_t channel);
    virtual uint32_t IsAudioCaptureBufferEmpty(uint32_t channel);
    virtual uint32_t IsAudioPlaybackBufferFull(uint32_t channel);
    virtual uint32_t IsAudioPlaybackBufferEmpty(uint32_t channel);
    virtual uint32_t IsVideoCaptureBufferFull(uint32_t channel);
    virtual uint32_t IsVideoCaptureBufferEmpty(uint32_t channel);
    virtual uint32_t IsVideoPlaybackBufferFull(uint32_t channel);
    virtual uint32_t IsVideoPlaybackBufferEmpty(uint32_t channel);
    virtual uint32_t SetVideoCaptureReadRequest(uint32_t channel);
    virtual uint32_t ClearVideoCaptureReadRequest(uint32_t channel);
    virtual uint32_t IsVideoCaptureReadAcknowledged(uint32_t channel);
    virtual uint32_t GetVideoCaptureReadNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetVideoCaptureWriteNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetVideoCaptureFrameCount(uint32_t* count, uint32_t channel);
    virtual uint32_t GetVideoCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel);
    virtual uint32_t GetVideoCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel);
    virtual uint32_t CommitVideoCaptureRead(uint32_t channel);
    virtual uint32_t GetVideoPlaybackTime(int64_t* time, uint32_t channel);
    virtual uint32_t GetVideoPlaybackReadNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetVideoPlaybackWriteNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetVideoPlaybackFreeCount(uint32_t* count, uint32_t channel);
    virtual uint32_t SetVideoPlaybackFrameTime(int64_t time, uint32_t channel);
    virtual uint32_t SetVideoPlaybackFrameTimeLow(uint32_t value, uint32_t channel);
    virtual uint32_t CommitVideoPlaybackFrame(uint32_t channel);
    virtual uint32_t SetAudioCaptureReadRequest(uint32_t channel);
    virtual uint32_t ClearAudioCaptureReadRequest(uint32_t channel);
    virtual uint32_t IsAudioCaptureReadAcknowledged(uint32_t channel);
    virtual uint32_t GetAudioCaptureReadNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetAudioCaptureWriteNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetAudioCaptureFrameCount(uint32_t* count, uint32_t channel);
    virtual uint32_t GetAudioCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel);
    virtual uint32_t GetAudioCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel);
    virtual uint32_t CommitAudioCaptureRead(uint32_t channel);
    virtual uint32_t GetAudioPlaybackTime(int64_t* time, uint32_t channel);
    virtual uint32_t GetAudioPlaybackReadNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetAudioPlaybackWriteNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetAudioPlaybackFreeCount(uint32_t* count, uint32_t channel);
    virtual uint32_t SetAudioPlaybackFrameTime(int64_t time, uint32_t channel);
    virtual uint32_t SetAudioPlaybackFrameTimeLow(uint32_t value, uint32_t channel);
    virtual uint32_t SetAudioPlaybackFramePhase(uint32_t value, uint32_t channel);
    virtual uint32_t CommitAudioPlaybackFrame(uint32_t channel);

    // ---- base audio volumes (0..255, stored in the EEPROM)
    virtual uint32_t SetMediaBaseAudioVolumn(uint32_t level);
    virtual uint32_t GetMediaBaseAudioVolumn(uint32_t* level);
    virtual uint32_t SetCapturedStreamBaseAudioVolumn(uint32_t level);
    virtual uint32_t GetCapturedStreamBaseAudioVolumn(uint32_t* level);

    // ---- reserved: do nothing, return 1
    virtual uint32_t Reserved1(uint32_t);
    virtual uint32_t Reserved2(uint32_t);
    virtual uint32_t Reserved3(uint32_t, uint32_t);
    virtual uint32_t Reserved4(uint32_t, uint32_t);
    virtual uint32_t Reserved5(uint32_t, uint32_t, uint32_t);
    virtual uint32_t Reserved6(uint32_t, uint32_t);
    virtual uint32_t Reserved7(uint32_t);
    virtual uint32_t Reserved8(uint32_t, uint32_t);
    virtual uint32_t Reserved9(uint32_t);
    virtual uint32_t Reserved10(uint32_t);
    virtual uint32_t Reserved11(uint32_t, uint32_t);
    virtual uint32_t Reserved12(uint32_t, uint32_t);
    virtual uint32_t Reserved13(uint32_t, uint32_t);
    virtual uint32_t Reserved14(uint32_t, uint32_t);
    virtual uint32_t Reserved15(uint32_t);
    virtual uint32_t Reserved16(uint32_t);
    virtual uint32_t Reserved17(uint32_t);
    virtual uint32_t Reserved18(uint32_t, uint32_t);
    virtual uint32_t Reserved19(uint32_t, uint32_t);
    virtual uint32_t Reserved20(uint32_t, uint32_t);
    virtual uint32_t Reserved21(uint32_t, uint32_t);
    virtual uint32_t Reserved22(uint32_t);

    // ---- bounded waits for a capture read acknowledge (at most limitMs; 1 when
    // acknowledged, at once without hardware; 0 on a time-out)
    static constexpr uint32_t kAcknowledgeWaitMs = 1000;
    virtual uint32_t WaitVideoCaptureReadAcknowledged(uint32_t channel, uint32_t limitMs = kAcknowledgeWaitMs);
    virtual uint32_t WaitAudioCaptureReadAcknowledged(uint32_t channel, uint32_t limitMs = kAcknowledgeWaitMs);

    // The card-memory throughput test (no operation calls it): three runs of 10
    // rounds over 8 frame transfers, host to card, card to host and both, each
    // reported in a message box. 0 when a transfer or buffer fails.
    uint32_t MemoryThroughputTest();

protected:
    // One GetX / SetX step of re-applying the stored settings: the setter runs
    // only when the getter read a value.
    template <typename Get, typename Set>
    void Reapply(Get get, Set set);

    CPlxPciBridge* ioBridge_;
    CIoCardFpga* ioFpga_;
    CNonvolatileRam* ioNvram_;
    CDmaManager* ioDma_;
    MillisecondClock msClock_;
};

class CVq8800ioBoardSupport : public CIoCardBoardSupport {
public:
    // Constructor arguments in the order the card passes its components; the
    // CPLD configuration and decoder 1 are absent on this card (nullptr).
    CVq8800ioBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CVq8800ioFpga* fpga, CGlobalVars* globals,
                          CNonvolatileRam* nvram, CAlteraFpgaAsConfig* fpgaConfig, CAlteraJtagConfig* cpldConfig,
                          CVideoDecoder* videoDecoder0, CVideoDecoder* videoDecoder1,
                          CVideoEncoderSaa7128* videoEncoder0, CAudioCodec* audioCodec, CDmaManager* dma);

    // FPGA versions from this one on are refused by Init.
    static constexpr uint32_t kFirstUnsupportedFpgaVersion = 0x20600;
    // The FPGA version that keeps the serial number in its register 92.
    static constexpr uint32_t kSerialInFpgaVersion = 0x20304;

    uint32_t Init() override;
    uint32_t Close() override;
    uint32_t GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3, uint32_t* field4,
                                 uint32_t* field5) override;
    uint32_t GetSerialNumber(uint32_t* serial) override;
    uint32_t IicTest() override;

protected:
    CVq8800ioFpga* vqFpga_;
    CPlxPciBridge* vqBridge_;
    CVideoDecoder* vqDecoder0_;
    CVideoDecoder* vqDecoder1_;
    CVideoEncoderSaa7128* vqEncoder_;
    CAudioCodec* vqCodec_;
    CGlobalVars* vqGlobals_;
    CDmaManager* vqDma_;
};

class CVq8800playBoardSupport : public CVq8800ioBoardSupport {
public:
    CVq8800playBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CVq8800ioFpga* fpga, CGlobalVars* globals,
                            CNonvolatileRam* nvram, CAlteraFpgaAsConfig* fpgaConfig, CAlteraJtagConfig* cpldConfig,
                            CVideoDecoder* videoDecoder0, CVideoDecoder* videoDecoder1,
                            CVideoEncoderSaa7128* videoEncoder0, CAudioCodec* audioCodec, CDmaManager* dma);

    uint32_t Init() override;

    // Full-scale reference of the engine's audio level meters: 3000 for FPGA
    // versions 0x202xx, else 5000 (set by Init; 5000 at construction).
    float GetAudioMeterReference() const { return audioMeterReference_; }
    static float AudioMeterReferenceFor(uint32_t fpgaVersion);
    // The same rule on the FPGA version that the card's open read, which every
    // opening process reads (Init runs only in the system's first opener).
    float GetAudioReferenceLevel() const { return AudioMeterReferenceFor(fpgaVersion_); }

protected:
    float audioMeterReference_ = 5000.0f;
};
