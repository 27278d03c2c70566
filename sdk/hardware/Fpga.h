// The card's FPGA: one object per card is the only road to the FPGA's 32-bit
// registers behind BAR 3 of the PCI bridge (register map: FpgaRegisters.h).
//
// Class family (single inheritance):
//   CFpga             object state and the whole virtual operation table
//   CIoCardFpga       this card's register layout and sync selection, the L3
//                     pin shadow, the latched counter and a few plain reads
//   CVq8800ioFpga     the serial number read
//   CVq8800playFpga   the object the card builds (general control 144,
//                     channel-0 control 16 from construction on)
//
// Every operation returns a 32-bit result, 1 for done and 0 for failure. A
// register access fails when the bridge reports a failed read or write: a
// failed read gives 0 (never "bit set"), a read-modify-write whose read failed
// writes nothing. Every wait for the card is bounded (kWaitTimeoutMs, or a
// number of polls where the operation says so) and reports a time-out as 0.
//
// Read-modify-write cycles, 64-bit reads and 64-bit writes hold the card's
// cross-process FPGA mutex ("FpgaMutex_%d" of the global variables) for the
// one primitive; whole-register reads and writes take no lock.
//
// Channel families come in threes: a selecting form that takes the channel as
// its last argument (1 selects channel 1, every other value channel 0), the
// channel-0 form and the channel-1 form.
//
// Times: the card counts in 10 us units; the 64-bit time operations carry
// 100 ns units (x 100 after reading, / 100 rounding toward zero before writing).
//
// No-hardware mode (card opened with flag 0x8000): reads give 0, writes change
// nothing, and the waits for the card end at once.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/hardware/FpgaRegisters.h"

class CPciBridge;
class CGlobalVars;
class CNamedMutex;

class CFpga {
public:
    // Longest wait for the card's answer in the handshakes, the indirect port,
    // the capture read acknowledge, the IIC pin strobe and the stable 64-bit read.
    static constexpr uint32_t kWaitTimeoutMs = 1000;
    // Polls of the IIC engine's waits.
    static constexpr uint32_t kIicEnginePolls = 1000;
    // The BAR through which the registers are reached.
    static constexpr uint8_t kRegisterBar = 3;

    CFpga(CPciBridge* bridge, CGlobalVars* globals);
    virtual ~CFpga();
    CFpga(const CFpga&) = delete;
    CFpga& operator=(const CFpga&) = delete;

    // ---- settings made by the board support (not part of the operation table)
    // The mapped register space (null: every access goes through the bridge).
    void SetRegisterWindow(volatile uint32_t* window) { window_ = window; }
    volatile uint32_t* GetRegisterWindow() const { return window_; }
    void SetName(const std::wstring& name) { name_ = name; }
    const std::wstring& GetName() const { return name_; }
    void SetNoHardwareMode() { noHardware_ = 1; }
    uint32_t GetNoHardwareMode() const { return noHardware_; }
    CPciBridge* GetBridge() const { return bridge_; }
    CGlobalVars* GetGlobalVars() const { return globals_; }
    uint32_t GetGeneralControlOffset() const { return general_; }
    uint32_t GetChannel0ControlOffset() const { return channel0_; }
    uint32_t GetVideoChannel1ControlOffset() const { return video1_; }
    uint32_t GetAudioChannel1ControlOffset() const { return audio1_; }

    // ---- the operation table, in interface order
    virtual uint32_t GetRegisterLayout(uint32_t vendorId, uint32_t deviceId, uint32_t* general, uint32_t* channel0,
                                       uint32_t* videoChannel1, uint32_t* audioChannel1);
    virtual uint32_t SetRegisterLayout(uint32_t general, uint32_t channel0, uint32_t videoChannel1,
                                       uint32_t audioChannel1);
    virtual uint32_t NoOperationA();
    virtual uint32_t NoOperationB();
    virtual uint32_t GetFieldStatus(uint32_t* value);
    virtual uint32_t SelectInternalSync();
    virtual uint32_t SelectExternalSyncA();
    virtual uint32_t SelectExternalSyncB();
    virtual uint32_t SelectExternalSyncC();
    virtual uint32_t SelectExternalSyncD();
    virtual uint32_t SelectPalTiming();
    virtual uint32_t SelectNtscTiming();
    virtual uint32_t SetParameterRegister36(uint32_t value);
    virtual uint32_t SetParameterRegister44(uint32_t value);
    virtual uint32_t SetParameterRegister48(uint32_t value);
    virtual uint32_t SetGeneralControlBit3();
    virtual uint32_t ClearGeneralControlBit3();
    virtual uint32_t PulseGeneralControlBit2();
    virtual uint32_t IsStatus20Bit0Set();
    virtual uint32_t GetFpgaVersion(uint32_t* version);
    virtual uint32_t EnableFieldInterrupt();
    virtual uint32_t DisableFieldInterrupt();
    virtual uint32_t AcknowledgeFieldInterrupt();
    virtual uint32_t SetGeneralControlBit13();
    virtual uint32_t PulseGeneralControlBit14();
    virtual uint32_t LoadDefaultWindow();
    virtual uint32_t VideoRelayOn(uint32_t channel);
    virtual uint32_t VideoRelayOff(uint32_t channel);
    virtual uint32_t AudioRelayOn(uint32_t channel);
    virtual uint32_t AudioRelayOff(uint32_t channel);
    virtual uint32_t IsStatus20Bit1Set();
    // IIC pin mode on register 96 (FpgaIic.cpp). 0 when the strobe is not
    // answered in time or a register access fails.
    virtual uint32_t StrobeIicPins();
    virtual uint32_t SetIicSdaRelease(uint32_t release);
    virtual uint32_t SetIicSda(uint32_t level);
    virtual uint32_t GetIicSda(uint32_t* level);
    virtual uint32_t SetIicScl(uint32_t level);
    virtual uint32_t SetGeneralControlBit19();
    virtual uint32_t ClearGeneralControlBit19();
    virtual uint32_t SetParameterRegister40(uint32_t value);
    virtual uint32_t SetGeneralControlBit10();
    virtual uint32_t ClearGeneralControlBit10();
    virtual uint32_t SetGeneralControlBit29();
    virtual uint32_t ClearGeneralControlBit29();
    virtual uint32_t GetCardType(uint32_t* type);
    virtual uint32_t SetChannelSwitchOn(uint32_t channel);
    virtual uint32_t SetChannelSwitchOff(uint32_t channel);
    // Indirect port; 0 (and 0 read) when the card does not finish in time.
    virtual uint32_t ReadIndirectRegister(uint32_t address, uint32_t* value);
    virtual uint32_t WriteIndirectRegister(uint32_t address, const uint32_t* value);
    virtual uint32_t SetChannel0ControlBit4();
    virtual uint32_t ClearChannel0ControlBit4();
    virtual uint32_t SetVideoSourceRoute(uint32_t channel, uint32_t source);
    virtual uint32_t ApplyChannelSettingA(uint32_t channel, uint32_t value);
    virtual uint32_t SetVideoOutputRoute(uint32_t channel, uint32_t output);
    virtual uint32_t ApplyChannelSettingB(uint32_t channel, uint32_t value);
    virtual uint32_t NoOperationC(uint32_t value);
    virtual uint32_t StopVideoCapture(uint32_t channel);
    virtual uint32_t StopVideoCaptureChannel0();
    virtual uint32_t StopVideoCaptureChannel1();
    virtual uint32_t StartVideoCapture(uint32_t channel);
    virtual uint32_t StartVideoCaptureChannel0();
    virtual uint32_t StartVideoCaptureChannel1();
    virtual uint32_t ClearGeneralControlBit11(uint32_t unused);
    virtual uint32_t SetGeneralControlBit11(uint32_t unused);
    virtual uint32_t StopAudioCapture(uint32_t channel);
    virtual uint32_t StopAudioCaptureChannel0();
    virtual uint32_t StopAudioCaptureChannel1();
    virtual uint32_t StartAudioCapture(uint32_t channel);
    virtual uint32_t StartAudioCaptureChannel0();
    virtual uint32_t StartAudioCaptureChannel1();
    // Playback request handshake: request bit 0, 1; wait (1 ms polls, at most
    // kWaitTimeoutMs) for status bit 29; request bit 0. 0 on a time-out.
    virtual uint32_t RequestAudioPlayback(uint32_t channel);
    virtual uint32_t RequestAudioPlaybackChannel0();
    virtual uint32_t RequestAudioPlaybackChannel1();
    virtual uint32_t RequestVideoPlayback(uint32_t channel);
    virtual uint32_t RequestVideoPlaybackChannel0();
    virtual uint32_t RequestVideoPlaybackChannel1();
    // Ring flags: 1 when the bit is set; 0 when it is clear or the read failed.
    virtual uint32_t IsAudioCaptureBufferFull(uint32_t channel);
    virtual uint32_t IsAudioCaptureBufferFullChannel0();
    virtual uint32_t IsAudioCaptureBufferFullChannel1();
    virtual uint32_t IsAudioCaptureBufferEmpty(uint32_t channel);
    virtual uint32_t IsAudioCaptureBufferEmptyChannel0();
    virtual uint32_t IsAudioCaptureBufferEmptyChannel1();
    virtual uint32_t IsAudioPlaybackBufferFull(uint32_t channel);
    virtual uint32_t IsAudioPlaybackBufferFullChannel0();
    virtual uint32_t IsAudioPlaybackBufferFullChannel1();
    virtual uint32_t IsAudioPlaybackBufferEmpty(uint32_t channel);
    virtual uint32_t IsAudioPlaybackBufferEmptyChannel0();
    virtual uint32_t IsAudioPlaybackBufferEmptyChannel1();
    virtual uint32_t IsVideoCaptureBufferFull(uint32_t channel);
    virtual uint32_t IsVideoCaptureBufferFullChannel0();
    virtual uint32_t IsVideoCaptureBufferFullChannel1();
    virtual uint32_t IsVideoCaptureBufferEmpty(uint32_t channel);
    virtual uint32_t IsVideoCaptureBufferEmptyChannel0();
    virtual uint32_t IsVideoCaptureBufferEmptyChannel1();
    virtual uint32_t IsVideoPlaybackBufferFull(uint32_t channel);
    virtual uint32_t IsVideoPlaybackBufferFullChannel0();
    virtual uint32_t IsVideoPlaybackBufferFullChannel1();
    virtual uint32_t IsVideoPlaybackBufferEmpty(uint32_t channel);
    virtual uint32_t IsVideoPlaybackBufferEmptyChannel0();
    virtual uint32_t IsVideoPlaybackBufferEmptyChannel1();
    virtual uint32_t SetChannel0ControlBit23(uint32_t value);
    virtual uint32_t SetVideoCaptureReadRequest(uint32_t channel);
    virtual uint32_t SetVideoCaptureReadRequestChannel0();
    virtual uint32_t SetVideoCaptureReadRequestChannel1();
    virtual uint32_t ClearVideoCaptureReadRequest(uint32_t channel);
    virtual uint32_t ClearVideoCaptureReadRequestChannel0();
    virtual uint32_t ClearVideoCaptureReadRequestChannel1();
    virtual uint32_t IsVideoCaptureReadAcknowledged(uint32_t channel);
    virtual uint32_t IsVideoCaptureReadAcknowledgedChannel0();
    virtual uint32_t IsVideoCaptureReadAcknowledgedChannel1();
    virtual uint32_t GetVideoCaptureReadNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetVideoCaptureReadNoChannel0(uint32_t* slot);
    virtual uint32_t GetVideoCaptureReadNoChannel1(uint32_t* slot);
    virtual uint32_t GetVideoCaptureWriteNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetVideoCaptureWriteNoChannel0(uint32_t* slot);
    virtual uint32_t GetVideoCaptureWriteNoChannel1(uint32_t* slot);
    virtual uint32_t GetVideoCaptureFrameCount(uint32_t* count, uint32_t channel);
    virtual uint32_t GetVideoCaptureFrameCountChannel0(uint32_t* count);
    virtual uint32_t GetVideoCaptureFrameCountChannel1(uint32_t* count);
    virtual uint32_t GetVideoCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel);
    virtual uint32_t GetVideoCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel);
    virtual uint32_t GetVideoCaptureFrameTimeChannel0(uint32_t slot, int64_t* time);
    virtual uint32_t GetVideoCaptureFrameTimeLowChannel0(uint32_t slot, uint32_t* time);
    virtual uint32_t GetVideoCaptureFrameTimeChannel1(uint32_t slot, int64_t* time);
    virtual uint32_t GetVideoCaptureFrameTimeLowChannel1(uint32_t slot, uint32_t* time);
    virtual uint32_t CommitVideoCaptureRead(uint32_t channel);
    virtual uint32_t CommitVideoCaptureReadChannel0();
    virtual uint32_t CommitVideoCaptureReadChannel1();
    virtual uint32_t GetVideoPlaybackTime(int64_t* time, uint32_t channel);
    virtual uint32_t GetVideoPlaybackTimeChannel0(int64_t* time);
    virtual uint32_t GetVideoPlaybackTimeChannel1(int64_t* time);
    virtual uint32_t GetVideoPlaybackReadNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetVideoPlaybackReadNoChannel0(uint32_t* slot);
    virtual uint32_t GetVideoPlaybackReadNoChannel1(uint32_t* slot);
    virtual uint32_t GetVideoPlaybackWriteNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetVideoPlaybackWriteNoChannel0(uint32_t* slot);
    virtual uint32_t GetVideoPlaybackWriteNoChannel1(uint32_t* slot);
    virtual uint32_t GetVideoPlaybackFreeCount(uint32_t* count, uint32_t channel);
    virtual uint32_t GetVideoPlaybackFreeCountChannel0(uint32_t* count);
    virtual uint32_t GetVideoPlaybackFreeCountChannel1(uint32_t* count);
    virtual uint32_t SetVideoPlaybackFrameTime(int64_t time, uint32_t channel);
    virtual uint32_t SetVideoPlaybackFrameTimeLow(uint32_t value, uint32_t channel);
    virtual uint32_t SetVideoPlaybackFrameTimeChannel0(int64_t time);
    virtual uint32_t SetVideoPlaybackFrameTimeLowChannel0(uint32_t value);
    virtual uint32_t SetVideoPlaybackFrameTimeChannel1(int64_t time);
    virtual uint32_t SetVideoPlaybackFrameTimeLowChannel1(uint32_t value);
    virtual uint32_t CommitVideoPlaybackFrame(uint32_t channel);
    virtual uint32_t CommitVideoPlaybackFrameChannel0();
    virtual uint32_t CommitVideoPlaybackFrameChannel1();
    virtual uint32_t SetAudioCaptureReadRequest(uint32_t channel);
    virtual uint32_t SetAudioCaptureReadRequestChannel0();
    virtual uint32_t SetAudioCaptureReadRequestChannel1();
    virtual uint32_t ClearAudioCaptureReadRequest(uint32_t channel);
    virtual uint32_t ClearAudioCaptureReadRequestChannel0();
    virtual uint32_t ClearAudioCaptureReadRequestChannel1();
    virtual uint32_t IsAudioCaptureReadAcknowledged(uint32_t channel);
    virtual uint32_t IsAudioCaptureReadAcknowledgedChannel0();
    virtual uint32_t IsAudioCaptureReadAcknowledgedChannel1();
    virtual uint32_t GetAudioCaptureReadNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetAudioCaptureReadNoChannel0(uint32_t* slot);
    virtual uint32_t GetAudioCaptureReadNoChannel1(uint32_t* slot);
    virtual uint32_t GetAudioCaptureWriteNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetAudioCaptureWriteNoChannel0(uint32_t* slot);
    virtual uint32_t GetAudioCaptureWriteNoChannel1(uint32_t* slot);
    virtual uint32_t GetAudioCaptureFrameCount(uint32_t* count, uint32_t channel);
    virtual uint32_t GetAudioCaptureFrameCountChannel0(uint32_t* count);
    virtual uint32_t GetAudioCaptureFrameCountChannel1(uint32_t* count);
    virtual uint32_t GetAudioCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel);
    virtual uint32_t GetAudioCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel);
    virtual uint32_t GetAudioCaptureFrameTimeChannel0(uint32_t slot, int64_t* time);
    virtual uint32_t GetAudioCaptureFrameTimeLowChannel0(uint32_t slot, uint32_t* time);
    virtual uint32_t GetAudioCaptureFrameTimeChannel1(uint32_t slot, int64_t* time);
    virtual uint32_t GetAudioCaptureFrameTimeLowChannel1(uint32_t slot, uint32_t* time);
    virtual uint32_t CommitAudioCaptureRead(uint32_t channel);
    virtual uint32_t CommitAudioCaptureReadChannel0();
    virtual uint32_t CommitAudioCaptureReadChannel1();
    virtual uint32_t GetAudioPlaybackTime(int64_t* time, uint32_t channel);
    virtual uint32_t GetAudioPlaybackTimeChannel0(int64_t* time);
    virtual uint32_t GetAudioPlaybackTimeChannel1(int64_t* time);
    virtual uint32_t GetAudioPlaybackReadNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetAudioPlaybackReadNoChannel0(uint32_t* slot);
    virtual uint32_t GetAudioPlaybackReadNoChannel1(uint32_t* slot);
    virtual uint32_t GetAudioPlaybackWriteNo(uint32_t* slot, uint32_t channel);
    virtual uint32_t GetAudioPlaybackWriteNoChannel0(uint32_t* slot);
    virtual uint32_t GetAudioPlaybackWriteNoChannel1(uint32_t* slot);
    virtual uint32_t GetAudioPlaybackFreeCount(uint32_t* count, uint32_t channel);
    virtual uint32_t GetAudioPlaybackFreeCountChannel0(uint32_t* count);
    virtual uint32_t GetAudioPlaybackFreeCountChannel1(uint32_t* count);
    virtual uint32_t SetAudioPlaybackFrameTime(int64_t time, uint32_t channel);
    virtual uint32_t SetAudioPlaybackFrameTimeLow(uint32_t value, uint32_t channel);
    virtual uint32_t SetAudioPlaybackFrameTimeChannel0(int64_t time);
    virtual uint32_t SetAudioPlaybackFrameTimeLowChannel0(uint32_t value);
    virtual uint32_t SetAudioPlaybackFrameTimeChannel1(int64_t time);
    virtual uint32_t SetAudioPlaybackFrameTimeLowChannel1(uint32_t value);
    virtual uint32_t SetAudioPlaybackFramePhase(uint32_t value, uint32_t channel);
    virtual uint32_t SetAudioPlaybackFramePhaseChannel0(uint32_t value);
    virtual uint32_t SetAudioPlaybackFramePhaseChannel1(uint32_t value);
    virtual uint32_t CommitAudioPlaybackFrame(uint32_t channel);
    virtual uint32_t CommitAudioPlaybackFrameChannel0();
    virtual uint32_t CommitAudioPlaybackFrameChannel1();
    virtual uint32_t NoOperationD();
    // IIC engine mode on register 96 (FpgaIic.cpp); each wait is kIicEnginePolls polls.
    virtual uint32_t IicEngineStart(uint8_t device, uint32_t readFlag);
    virtual uint32_t IicEngineSendSubaddress(uint8_t device, uint8_t byte);
    virtual uint32_t IicEngineSendData(uint8_t device, const uint8_t* data);
    virtual uint32_t IicEngineReadData(uint8_t* data);
    virtual uint32_t IicEngineRequestRead(uint8_t device);
    virtual uint32_t SetChannel0ControlBit19();
    virtual uint32_t ClearChannel0ControlBit19();
    virtual uint32_t TestRegisterAccess();
    virtual uint32_t GetParameterRegister36(uint32_t* value);
    virtual uint32_t GetStatusRegister20(uint32_t* value);
    // ---- primitives
    // One register; a failed bridge read gives 0 and result 0.
    virtual uint32_t ReadRegister(uint32_t offset, uint32_t* value);
    virtual uint32_t WriteRegister(uint32_t offset, const uint32_t* value);
    virtual uint32_t ReadRegister64(uint32_t lowOffset, uint32_t highOffset, uint64_t* value);
    // Reads low, high, low, high until both pairs agree; 0 when they do not
    // within kWaitTimeoutMs (value: the last pair read) or a read fails (value 0).
    virtual uint32_t ReadRegister64Stable(uint32_t lowOffset, uint32_t highOffset, uint64_t* value);
    virtual uint32_t WriteRegister64(uint32_t lowOffset, uint32_t highOffset, uint64_t value);
    virtual uint32_t WriteField(uint32_t offset, uint32_t value, uint32_t shift, uint32_t width);
    // value 0 clears, 1 sets; any other value writes nothing and returns 0.
    virtual uint32_t WriteBit(uint32_t offset, uint32_t bit, uint32_t value);
    // bit := 1 when set, else 0 (also when the read failed: result 0).
    virtual uint32_t ReadBit(uint32_t offset, uint32_t bit, uint32_t* set);
    virtual uint32_t SetBits(uint32_t offset, uint32_t mask);
    virtual uint32_t NoOperationE(uint32_t a, uint32_t b, uint32_t c);
    // Reads the bit up to maxPolls + 1 times (Sleep(0) between); 1 when a
    // successful read shows the expected value, the last one included.
    virtual uint32_t WaitBit(uint32_t offset, uint32_t bit, uint32_t expected, uint32_t maxPolls);
    // ---- bounded waits for the capture read acknowledge (status bit 29),
    // polled with Sleep(0) for at most limitMs (kWaitTimeoutMs unless the
    // caller holds a lock that must not wait so long). 1 when acknowledged (at
    // once in no-hardware mode), 0 on a time-out.
    virtual uint32_t WaitVideoCaptureReadAcknowledged(uint32_t channel, uint32_t limitMs = kWaitTimeoutMs);
    virtual uint32_t WaitVideoCaptureReadAcknowledgedChannel0(uint32_t limitMs = kWaitTimeoutMs);
    virtual uint32_t WaitVideoCaptureReadAcknowledgedChannel1(uint32_t limitMs = kWaitTimeoutMs);
    virtual uint32_t WaitAudioCaptureReadAcknowledged(uint32_t channel, uint32_t limitMs = kWaitTimeoutMs);
    virtual uint32_t WaitAudioCaptureReadAcknowledgedChannel0(uint32_t limitMs = kWaitTimeoutMs);
    virtual uint32_t WaitAudioCaptureReadAcknowledgedChannel1(uint32_t limitMs = kWaitTimeoutMs);

    // ---- pure helpers of the ring status word
    // Index 0..7 (8 or more is taken as 7).
    static uint32_t StatusReadIndex(uint32_t status);
    static uint32_t StatusWriteIndex(uint32_t status);
    // Capture rule: 8 when full, else 0 when empty, else (write + 8 - read) mod 8.
    static uint32_t CaptureFramesWaiting(uint32_t status);
    // Playback rule: 0 when full, else 8 when empty, else (read + 8 - write) mod 8.
    static uint32_t PlaybackFreeSlots(uint32_t status);
    // 100 ns <-> card units of 10 us.
    static int64_t CardTicksTo100ns(uint64_t ticks) { return static_cast<int64_t>(ticks * 100u); }
    static int64_t Time100nsToCardTicks(int64_t time) { return time / 100; }

protected:
    // One read-modify-write under the FPGA mutex: new := (old & ~clearMask) | setMask.
    uint32_t Modify(uint32_t offset, uint32_t clearMask, uint32_t setMask);
    // The FPGA mutex for one primitive; false when it cannot be taken.
    bool LockMutex();
    void UnlockMutex();
    // Writes the bit 0, then 1, then 0; 0 at the first failed write.
    uint32_t Pulse(uint32_t offset, uint32_t bit);
    // Single-bit field write (shift bit, width 1).
    uint32_t WriteFieldBit(uint32_t offset, uint32_t bit, uint32_t value);
    // 1 when the status bit is set; 0 when it is clear or the read failed.
    uint32_t StatusBit(uint32_t statusOffset, uint32_t bit);
    uint32_t ReadStatusValue(uint32_t statusOffset, uint32_t (*extract)(uint32_t), uint32_t* out);
    uint32_t PlaybackRequest(uint32_t controlOffset, uint32_t bit, uint32_t statusOffset);
    uint32_t WaitAcknowledge(uint32_t statusOffset, uint32_t limitMs);
    uint32_t CaptureTime(uint32_t lowBase, uint32_t highBase, uint32_t slot, int64_t* time);
    uint32_t CaptureTimeLow(uint32_t lowBase, uint32_t slot, uint32_t* time);
    uint32_t PlaybackTime(uint32_t lowOffset, uint32_t highOffset, int64_t* time);
    uint32_t SetPlaybackTime(uint32_t lowOffset, uint32_t highOffset, int64_t time);
    uint32_t WriteWord(uint32_t offset, uint32_t value);
    uint32_t RelayBit(uint32_t channel, uint32_t offset, uint32_t bit, uint32_t value);
    uint32_t IndirectWait();

    volatile uint32_t* window_ = nullptr;
    std::wstring name_;
    uint32_t noHardware_ = 0;
    uint32_t general_ = 16;
    uint32_t channel0_ = 144;
    uint32_t video1_ = 512;
    uint32_t audio1_ = 768;
    CGlobalVars* globals_;
    CNamedMutex* mutex_;
    CPciBridge* bridge_;
};

class CIoCardFpga : public CFpga {
public:
    CIoCardFpga(CPciBridge* bridge, CGlobalVars* globals);

    // (144, 16, 512, 768) for vendor 0x514E with device 0x2000, else (16, 144, 512, 768).
    uint32_t GetRegisterLayout(uint32_t vendorId, uint32_t deviceId, uint32_t* general, uint32_t* channel0,
                               uint32_t* videoChannel1, uint32_t* audioChannel1) override;
    uint32_t SelectInternalSync() override;   // general bit 4 := 0, channel-0 bit 12 := 0
    uint32_t SelectExternalSyncA() override;  // general bit 4 := 1, channel-0 bit 12 := 0
    uint32_t SelectExternalSyncB() override;  // general bit 4 := 1, channel-0 bit 12 := 1

    // Pulse on general bit 22 (the latch), then register 104 (and 256).
    uint32_t ReadLatchedCounterLow(uint32_t* value);
    uint32_t ReadLatchedCounter(uint64_t* value);
    uint32_t GetRegister244(uint32_t* value);

    // L3 pins of the audio codec on register 108, through the shadow word (FpgaIic.cpp).
    uint32_t RefreshL3Shadow();
    uint32_t SetL3Mode();
    uint32_t ClearL3Mode();
    uint32_t SetL3Clock();
    uint32_t ClearL3Clock();
    uint32_t SetL3Data();
    uint32_t ClearL3Data();
    uint32_t SetCodecControlBit3();
    uint32_t ClearCodecControlBit3();
    uint32_t GetL3Shadow() const { return l3Shadow_; }

    uint32_t GetRegister364(uint32_t* value);
    uint32_t GetRegister20(uint32_t* value);

protected:
    uint32_t WriteL3Bit(uint32_t bit, uint32_t value);

    uint32_t l3Shadow_ = 0;
};

class CVq8800ioFpga : public CIoCardFpga {
public:
    CVq8800ioFpga(CPciBridge* bridge, CGlobalVars* globals);

    uint32_t GetSerialNumber(uint32_t* serial);
};

class CVq8800playFpga : public CVq8800ioFpga {
public:
    CVq8800playFpga(CPciBridge* bridge, CGlobalVars* globals);
};
