// The board-support object: construction, the general control bits, the
// configuration-flash forwards, events, relays and the per-channel FPGA
// forwards. Settings, versions and clocks, initialisation and close, and the
// test commands live in BoardSupport*.cpp beside this file.
#include "sdk/hardware/BoardSupport.h"

#include <array>

#include "sdk/base/GlobalVars.h"
#include "sdk/base/LogWriter.h"
#include "sdk/hardware/AudioCodec.h"
#include "sdk/hardware/ConfigDeviceFrontEnd.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/PciBridge.h"
#include "sdk/hardware/VideoChips.h"

// ======================================================================== construction

CBoardSupport::CBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CFpga* fpga, CGlobalVars* globals,
                             CNonvolatileRam* nvram, CAlteraFpgaAsConfig* fpgaConfig, CAlteraJtagConfig* cpldConfig,
                             CVideoDecoder* const videoDecoders[kSlots], CVideoEncoder* const videoEncoders[kSlots],
                             CAudioDecoder* const audioDecoders[kSlots], CAudioEncoder* const audioEncoders[kSlots])
    : bridge_(bridge),
      fpga_(fpga),
      globals_(globals),
      nvram_(nvram),
      fpgaConfig_(fpgaConfig),
      cpldConfig_(cpldConfig),
      cardIndex_(cardIndex),
      cardVersion_(globals != nullptr ? globals->GetDefaultCardVersion() : CGlobalVars::kDefaultCardVersion) {
    // The caller's arrays are read only during this loop, so they may be temporaries. A null array
    // pointer counts as four empty slots, and a null entry as one empty slot. Decoder() and
    // Encoder() later return nullptr for such a slot.
    for (uint32_t i = 0; i < kSlots; ++i) {
        videoDecoders_[i] = videoDecoders != nullptr ? videoDecoders[i] : nullptr;
        videoEncoders_[i] = videoEncoders != nullptr ? videoEncoders[i] : nullptr;
        audioDecoders_[i] = audioDecoders != nullptr ? audioDecoders[i] : nullptr;
        audioEncoders_[i] = audioEncoders != nullptr ? audioEncoders[i] : nullptr;
    }
    // Building a board has this effect on the log writer that Log, SetWriteFlag and
    // SetWriteLogFileName also use, before a caller has had the chance to pick a file name.
    GetLogWriter().OpenDefault();
}

// The members are plain pointers to borrowed components, so destroying the board deletes none of
// them and calls neither Close nor CloseDevice. Any shutdown must have been done before the object
// goes away.
CBoardSupport::~CBoardSupport() = default;

// Static, so it needs no board object. The text is handed over as UTF-8, while the log file name
// in SetWriteLogFileName is a wide string.
void CBoardSupport::Log(const char* line) { GetLogWriter().WriteLineUtf8(line); }

// Splits a value into a group (high nibble) and an input code (low nibble). The result kSlots
// means "no group" and can be passed straight to Decoder(), which answers nullptr for it.
uint32_t CBoardSupport::SourceGroup(uint32_t value, uint32_t maxInputCode) {
    // 0x3F is the highest code of group 3, so the first test keeps the shifted result within 0..3.
    // With maxInputCode 5, 0x25 gives group 2, 0x26 is refused for its low nibble 6, and
    // kInternalSync (0x80) is refused by the first test.
    if (value > 0x3F || (value & 0x0F) > maxInputCode) return kSlots;
    return value >> 4;
}

namespace {

// The generic slots of this card's components (they live while the base
// constructors copy them).
std::array<CVideoDecoder*, 4> DecoderSlots(CVideoDecoder* decoder0, CVideoDecoder* decoder1) {
    // The array length must stay equal to kSlots, because the base constructor reads that many
    // entries whatever the board really has. A null decoder passed in simply leaves its slot
    // empty.
    return {decoder0, decoder1, nullptr, nullptr};
}

// T is named explicitly by the callers so that the pointer is converted to the base class before
// it is stored. An array of derived pointers cannot stand in for an array of base pointers, even
// though a single pointer converts by itself.
template <typename T>
std::array<T*, 4> FirstSlot(T* first) {
    // A null first entry yields four empty slots, the same result as passing no array to the
    // CBoardSupport constructor.
    return {first, nullptr, nullptr, nullptr};
}

}  // namespace

// The bridge, FPGA and EEPROM are stored twice: in the base as generic pointers and here for this
// level's own methods. Both copies name the same objects. ioFpga_ keeps the CIoCardFpga type,
// which the per-channel forwards call through and the base's CFpga pointer does not offer. The
// millisecond clock starts as the system's monotonic one.
CIoCardBoardSupport::CIoCardBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CIoCardFpga* fpga,
                                         CGlobalVars* globals, CNonvolatileRam* nvram, CAlteraFpgaAsConfig* fpgaConfig,
                                         CAlteraJtagConfig* cpldConfig, CVideoDecoder* const videoDecoders[kSlots],
                                         CVideoEncoder* const videoEncoders[kSlots],
                                         CAudioDecoder* const audioDecoders[kSlots],
                                         CAudioEncoder* const audioEncoders[kSlots], CDmaManager* dma)
    : CBoardSupport(cardIndex, bridge, fpga, globals, nvram, fpgaConfig, cpldConfig, videoDecoders, videoEncoders,
                    audioDecoders, audioEncoders),
      ioBridge_(bridge),
      ioFpga_(fpga),
      ioNvram_(nvram),
      ioDma_(dma),
      msClock_(&qn::os::MonotonicTimeMs) {}

// Swaps a plain function pointer without a lock, so it belongs before other threads start to read
// the timer.
void CIoCardBoardSupport::SetMillisecondClock(MillisecondClock clock) {
    // msClock_ is kept non-null here and in the constructor, so code that calls it needs no test
    // of its own.
    msClock_ = clock != nullptr ? clock : &qn::os::MonotonicTimeMs;
}

// Turns single components into the slot arrays the base expects: decoders in slots 0 and 1, the
// encoder in slot 0. The one codec object fills slot 0 of both the audio decoder and the audio
// encoder arrays, so those two slots reach the same chip. The typed vq pointers name the same
// components as the generic slots.
CVq8800ioBoardSupport::CVq8800ioBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CVq8800ioFpga* fpga,
                                             CGlobalVars* globals, CNonvolatileRam* nvram,
                                             CAlteraFpgaAsConfig* fpgaConfig, CAlteraJtagConfig* cpldConfig,
                                             CVideoDecoder* videoDecoder0, CVideoDecoder* videoDecoder1,
                                             CVideoEncoderSaa7128* videoEncoder0, CAudioCodec* audioCodec,
                                             CDmaManager* dma)
    : CIoCardBoardSupport(cardIndex, bridge, fpga, globals, nvram, fpgaConfig, cpldConfig,
                          DecoderSlots(videoDecoder0, videoDecoder1).data(),
                          FirstSlot<CVideoEncoder>(videoEncoder0).data(), FirstSlot<CAudioDecoder>(audioCodec).data(),
                          FirstSlot<CAudioEncoder>(audioCodec).data(), dma),
      vqFpga_(fpga),
      vqBridge_(bridge),
      vqDecoder0_(videoDecoder0),
      vqDecoder1_(videoDecoder1),
      vqEncoder_(videoEncoder0),
      vqCodec_(audioCodec),
      vqGlobals_(globals),
      vqDma_(dma) {}

// Passes everything through unchanged. The only state added at this level is audioMeterReference_,
// which gets its starting value in the class declaration.
CVq8800playBoardSupport::CVq8800playBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CVq8800ioFpga* fpga,
                                                 CGlobalVars* globals, CNonvolatileRam* nvram,
                                                 CAlteraFpgaAsConfig* fpgaConfig, CAlteraJtagConfig* cpldConfig,
                                                 CVideoDecoder* videoDecoder0, CVideoDecoder* videoDecoder1,
                                                 CVideoEncoderSaa7128* videoEncoder0, CAudioCodec* audioCodec,
                                                 CDmaManager* dma)
    : CVq8800ioBoardSupport(cardIndex, bridge, fpga, globals, nvram, fpgaConfig, cpldConfig, videoDecoder0,
                            videoDecoder1, videoEncoder0, audioCodec, dma) {}

// ======================================================================== setup and general control bits

uint32_t CBoardSupport::SetName(const std::wstring& name) {
    // The board's own copy is stored first and is kept whether or not the other components exist.
    name_ = name;
    // The globals take the name as UTF-8; the FPGA and the bridge take the wide string as it is.
    if (globals_ != nullptr) globals_->SetName(qn::os::WideToUtf8(name));
    if (fpga_ != nullptr) fpga_->SetName(name);
    if (bridge_ != nullptr) bridge_->SetCardName(name);
    // The results of the component calls are dropped, so this reports success even with no
    // component present.
    return 1;
}

// Passes the mode on to the four components that are told here: globals, bridge, FPGA and EEPROM.
// Each may be null. The video and audio chips, the configuration objects and the DMA manager get
// no call from this method.
uint32_t CBoardSupport::SetNoHardwareMode() {
    // The board's own flag is what GetNoHardwareMode returns; the components are switched through
    // their own calls below, so setting this member alone would leave them in normal mode.
    noHardware_ = 1;
    if (globals_ != nullptr) globals_->SetNoHardware(true);
    if (bridge_ != nullptr) bridge_->SetNoHardwareMode(1);
    if (fpga_ != nullptr) fpga_->SetNoHardwareMode();
    if (nvram_ != nullptr) nvram_->SetNoHardwareMode(1);
    return 1;
}

// From here on the forwards use fpga_ without a null test, unlike SetName and SetNoHardwareMode,
// so a board built without an FPGA object must not receive these calls.
uint32_t CBoardSupport::EnableFieldInterrupt() { return fpga_->EnableFieldInterrupt(); }
uint32_t CBoardSupport::DisableFieldInterrupt() { return fpga_->DisableFieldInterrupt(); }
uint32_t CBoardSupport::SetControlBit13() { return fpga_->SetGeneralControlBit13(); }
uint32_t CBoardSupport::StartAudioCapture(uint32_t channel) { return fpga_->StartAudioCapture(channel); }
uint32_t CBoardSupport::StopAudioCapture(uint32_t channel) { return fpga_->StopAudioCapture(channel); }
uint32_t CBoardSupport::StopVideoCapture(uint32_t channel) { return fpga_->StopVideoCapture(channel); }
uint32_t CBoardSupport::StartVideoCapture(uint32_t channel) { return fpga_->StartVideoCapture(channel); }
// Bit 11 takes a channel, whereas the calls for bits 10, 13, 19 and 29 act without one. The
// channel is passed on unchecked.
uint32_t CBoardSupport::ClearControlBit11(uint32_t channel) { return fpga_->ClearGeneralControlBit11(channel); }
uint32_t CBoardSupport::SetControlBit11(uint32_t channel) { return fpga_->SetGeneralControlBit11(channel); }
uint32_t CBoardSupport::SetControlBit19() { return fpga_->SetGeneralControlBit19(); }
uint32_t CBoardSupport::ClearControlBit19() { return fpga_->ClearGeneralControlBit19(); }
uint32_t CBoardSupport::GetFieldStatus(uint32_t* status) { return fpga_->GetFieldStatus(status); }
// The value goes directly to the FPGA; nothing is stored in the EEPROM by this call, and the
// persist flag is not looked at.
uint32_t CBoardSupport::WriteFpgaRegister40(uint32_t value) { return fpga_->SetParameterRegister40(value); }
uint32_t CBoardSupport::SetControlBit10() { return fpga_->SetGeneralControlBit10(); }
uint32_t CBoardSupport::ClearControlBit10() { return fpga_->ClearGeneralControlBit10(); }
uint32_t CBoardSupport::SetControlBit29() { return fpga_->SetGeneralControlBit29(); }
uint32_t CBoardSupport::ClearControlBit29() { return fpga_->ClearGeneralControlBit29(); }

// A restart is a pulse of general control bit 2, not a stop followed by a start of one channel,
// and so it takes no channel argument.
uint32_t CBoardSupport::RestartVideoCapture() { return fpga_->PulseGeneralControlBit2(); }
// The argument is ignored. The status bit is the return value itself, so 0 can be an ordinary
// answer here.
uint32_t CBoardSupport::IsStatus20Bit0Set(uint32_t) { return fpga_->IsStatus20Bit0Set(); }
// The argument is ignored here and in the clearing twin: passing 1 still acts on channel 0.
uint32_t CBoardSupport::SetChannel0ControlBit4(uint32_t) { return fpga_->SetChannel0ControlBit4(); }
uint32_t CBoardSupport::ClearChannel0ControlBit4(uint32_t) { return fpga_->ClearChannel0ControlBit4(); }
// Succeeds without touching the FPGA, so a return of 1 says nothing about the hardware.
uint32_t CBoardSupport::ReservedOperation(uint32_t) { return 1; }
// One call covers both states through its value, where bit 4 has separate set and clear
// operations.
uint32_t CBoardSupport::SetChannel0ControlBit23(uint32_t value) { return fpga_->SetChannel0ControlBit23(value); }
uint32_t CBoardSupport::IsStatus20Bit1Set() { return fpga_->IsStatus20Bit1Set(); }
uint32_t CBoardSupport::GetStatus20(uint32_t* value) { return fpga_->GetStatusRegister20(value); }

uint32_t CBoardSupport::SetWriteFlag(uint32_t flag) { return GetLogWriter().SetWriteFlag(flag); }

// A null name is refused before the writer is called, so the log stays as it was.
uint32_t CBoardSupport::SetWriteLogFileName(const wchar_t* name) {
    return name != nullptr ? GetLogWriter().OpenNamed(name) : 0;
}

// ======================================================================== bridge, notifications and events

uint32_t CBoardSupport::ResetBridge() { return bridge_->ResetDevice(); }

// Two steps in a fixed order: the local interrupt is enabled first, and a notification is
// registered only if that worked. localInterruptRegistered_ is not changed here, so code that
// relies on that flag has to set it itself.
uint32_t CBoardSupport::RegisterInterruptNotification() {
    if (bridge_->EnableLocalInterrupt(1) == 0) return 0;
    // Any nonzero result of the bridge is reduced to exactly 1.
    return bridge_->RegisterLocalInterruptNotification(1) != 0 ? 1 : 0;
}

// The caller owns the returned handle and gives it back through CloseEvent.
qn::os::Handle CBoardSupport::OpenEvent(const std::wstring& name) {
    // The converted string is a temporary that lives until the end of this statement, long enough
    // for the call. Keeping the c_str() pointer in a variable for later use would leave it
    // dangling.
    return qn::os::OpenEvent(qn::os::WideToUtf8(name).c_str());
}

uint32_t CBoardSupport::CloseEvent(qn::os::Handle event) { return qn::os::CloseHandle(event) ? 1 : 0; }

// ======================================================================== configuration flash

uint32_t CBoardSupport::BeginConfigDeviceAccess() {
    // A front end is built around fpgaConfig_ for this one call and destroyed at its end. The same
    // holds for every flash operation below, so whatever must survive from Begin to End cannot be
    // held in the front end.
    return CConfigDeviceFrontEnd(fpgaConfig_).BeginConfigDeviceAccess();
}
uint32_t CBoardSupport::EndConfigDeviceAccess() { return CConfigDeviceFrontEnd(fpgaConfig_).EndConfigDeviceAccess(); }

uint32_t CBoardSupport::ReadConfigDevice(uint8_t* buffer, uint32_t size) {
    return CConfigDeviceFrontEnd(fpgaConfig_).ReadConfigDevice(buffer, size);
}

uint32_t CBoardSupport::ReadConfigDeviceToFile(std::wstring path) {
    // The path arrives by value and is moved on, so the caller's string is untouched and no second
    // copy is made here.
    return CConfigDeviceFrontEnd(fpgaConfig_).ReadConfigDeviceToFile(std::move(path));
}

uint32_t CBoardSupport::EraseAndProgramConfigDevice(uint8_t* buffer, uint32_t size) {
    // The board adds no size or null test; buffer and size reach the front end exactly as given.
    return CConfigDeviceFrontEnd(fpgaConfig_).EraseAndProgramConfigDevice(buffer, size);
}

uint32_t CBoardSupport::EraseAndProgramConfigDeviceFromFile(std::wstring path) {
    return CConfigDeviceFrontEnd(fpgaConfig_).EraseAndProgramConfigDeviceFromFile(std::move(path));
}

uint32_t CBoardSupport::VerifyConfigDevice(uint8_t* buffer, uint32_t size) {
    return CConfigDeviceFrontEnd(fpgaConfig_).VerifyConfigDevice(buffer, size);
}

uint32_t CBoardSupport::VerifyConfigDeviceFromFile(std::wstring path) {
    return CConfigDeviceFrontEnd(fpgaConfig_).VerifyConfigDeviceFromFile(std::move(path));
}

uint32_t CBoardSupport::EraseProgramAndVerifyConfigDevice(uint8_t* buffer, uint32_t size) {
    // Erasing, programming and verifying are requested as one front-end operation. Calling
    // EraseAndProgramConfigDevice and VerifyConfigDevice in turn would instead use two separate
    // front ends.
    return CConfigDeviceFrontEnd(fpgaConfig_).EraseProgramAndVerifyConfigDevice(buffer, size);
}

uint32_t CBoardSupport::EraseProgramAndVerifyConfigDeviceFromFile(std::wstring path) {
    return CConfigDeviceFrontEnd(fpgaConfig_).EraseProgramAndVerifyConfigDeviceFromFile(std::move(path));
}

uint32_t CBoardSupport::ReloadFpgaFromConfigDevice() {
    return CConfigDeviceFrontEnd(fpgaConfig_).ReloadFpgaFromConfigDevice();
}

uint32_t CBoardSupport::GetConfigDeviceProgress(uint32_t* operation, uint32_t* percent) {
    // Each poll builds a new front end, so the operation and percentage have to come from
    // something that outlives it, not from the object that is doing the programming call.
    return CConfigDeviceFrontEnd(fpgaConfig_).GetConfigDeviceProgress(operation, percent);
}

uint32_t CBoardSupport::ReloadFpgaAndResetBridge() {
    // Goes through the configuration front end, not through bridge_, so it does not pass through
    // this class's ResetBridge.
    return CConfigDeviceFrontEnd(fpgaConfig_).ReloadFpgaAndResetBridge();
}

// ======================================================================== relays

namespace {

// These texts record which way a relay was asked to go. They do not carry the channel, so the log
// alone does not tell which of the four relays was meant.
constexpr char kVideoRelayOff[] = "   @@@@@@@@@@@@@@@@@@@Video Relay off @@@@@@@@@@@@@@@@@@@@@@@@@";
constexpr char kVideoRelayOn[] = "   @@@@@@@@@@@@@@@@@@@Video Relay on @@@@@@@@@@@@@@@@@@@@@@@@@@@@";
constexpr char kAudioRelayOff[] = "   @@@@@@@@@@@@@@@@@@@Audio Relay off @@@@@@@@@@@@@@@@@@@@@@@@@";
constexpr char kAudioRelayOn[] = "   @@@@@@@@@@@@@@@@@@@Audio Relay on @@@@@@@@@@@@@@@@@@@@@@@@@";

}  // namespace

// Answers from the cached mode and does not ask the FPGA. Until a first successful
// SetVideoRelayMode on the channel the answer is 0, whatever position the relay is in.
uint32_t CBoardSupport::GetVideoRelayMode(uint32_t channel, uint32_t* mode) {
    if (channel >= kSlots || mode == nullptr) return 0;
    *mode = videoRelayMode_[channel];
    return 1;
}

// Switches the relay and remembers the mode only if the FPGA accepted it. keepRelays_ is not
// consulted, so a direct call switches the relay even while that flag is set.
uint32_t CBoardSupport::SetVideoRelayMode(uint32_t channel, uint32_t mode) {
    // Both arguments are checked before the hardware is touched. The channel check also protects
    // the array index below: channels 0..3 pass, 4 is refused.
    if (mode > 1 || channel >= kSlots) return 0;
    const uint32_t ok = mode != 0 ? fpga_->VideoRelayOn(channel) : fpga_->VideoRelayOff(channel);
    // Logged before the result is tested, so the line marks an attempt and appears for a failed
    // switch too.
    Log(mode != 0 ? kVideoRelayOn : kVideoRelayOff);
    if (ok == 0) return 0;
    // Reached only after success. If channel 2 was set to 1 and a later request for 0 fails, the
    // cache still holds 1, although the last log line says "off".
    videoRelayMode_[channel] = mode;
    return 1;
}

// Uses its own cache, separate from the video one, with the same refusals: a channel above 3 or a
// null pointer returns 0 and writes nothing.
uint32_t CBoardSupport::GetAudioRelayMode(uint32_t channel, uint32_t* mode) {
    if (channel >= kSlots || mode == nullptr) return 0;
    *mode = audioRelayMode_[channel];
    return 1;
}

// Follows the same steps as SetVideoRelayMode. The two relays of a channel are independent:
// switching one changes neither the other's cache nor its relay call.
uint32_t CBoardSupport::SetAudioRelayMode(uint32_t channel, uint32_t mode) {
    if (mode > 1 || channel >= kSlots) return 0;
    const uint32_t ok = mode != 0 ? fpga_->AudioRelayOn(channel) : fpga_->AudioRelayOff(channel);
    Log(mode != 0 ? kAudioRelayOn : kAudioRelayOff);
    if (ok == 0) return 0;
    // Kept behind the failure return so that GetAudioRelayMode reports the last mode the FPGA
    // accepted.
    audioRelayMode_[channel] = mode;
    return 1;
}

// ======================================================================== per-channel FPGA forwards

uint32_t CIoCardBoardSupport::PulseAudioPlaybackRequest(uint32_t channel) {
    // The forwards in this section call ioFpga_ without a null test and without checking the
    // channel. Channels here select 0 or 1, not the 0..3 of the relay calls.
    return ioFpga_->RequestAudioPlayback(channel);
}
uint32_t CIoCardBoardSupport::PulseVideoPlaybackRequest(uint32_t channel) {
    return ioFpga_->RequestVideoPlayback(channel);
}
uint32_t CIoCardBoardSupport::IsAudioCaptureBufferFull(uint32_t channel) {
    // There is no out pointer in the buffer queries: the answer is the return value, so a 0 must
    // not be read as a failed call.
    return ioFpga_->IsAudioCaptureBufferFull(channel);
}
uint32_t CIoCardBoardSupport::IsAudioCaptureBufferEmpty(uint32_t channel) {
    return ioFpga_->IsAudioCaptureBufferEmpty(channel);
}
uint32_t CIoCardBoardSupport::IsAudioPlaybackBufferFull(uint32_t channel) {
    return ioFpga_->IsAudioPlaybackBufferFull(channel);
}
uint32_t CIoCardBoardSupport::IsAudioPlaybackBufferEmpty(uint32_t channel) {
    return ioFpga_->IsAudioPlaybackBufferEmpty(channel);
}
uint32_t CIoCardBoardSupport::IsVideoCaptureBufferFull(uint32_t channel) {
    return ioFpga_->IsVideoCaptureBufferFull(channel);
}
uint32_t CIoCardBoardSupport::IsVideoCaptureBufferEmpty(uint32_t channel) {
    return ioFpga_->IsVideoCaptureBufferEmpty(channel);
}
uint32_t CIoCardBoardSupport::IsVideoPlaybackBufferFull(uint32_t channel) {
    return ioFpga_->IsVideoPlaybackBufferFull(channel);
}
uint32_t CIoCardBoardSupport::IsVideoPlaybackBufferEmpty(uint32_t channel) {
    return ioFpga_->IsVideoPlaybackBufferEmpty(channel);
}
uint32_t CIoCardBoardSupport::SetVideoCaptureReadRequest(uint32_t channel) {
    return ioFpga_->SetVideoCaptureReadRequest(channel);
}
uint32_t CIoCardBoardSupport::ClearVideoCaptureReadRequest(uint32_t channel) {
    return ioFpga_->ClearVideoCaptureReadRequest(channel);
}
uint32_t CIoCardBoardSupport::IsVideoCaptureReadAcknowledged(uint32_t channel) {
    // A single look at the acknowledge. WaitVideoCaptureReadAcknowledged is the form that waits up
    // to a limit.
    return ioFpga_->IsVideoCaptureReadAcknowledged(channel);
}
uint32_t CIoCardBoardSupport::GetVideoCaptureReadNo(uint32_t* slot, uint32_t channel) {
    return ioFpga_->GetVideoCaptureReadNo(slot, channel);
}
uint32_t CIoCardBoardSupport::GetVideoCaptureWriteNo(uint32_t* slot, uint32_t channel) {
    return ioFpga_->GetVideoCaptureWriteNo(slot, channel);
}
uint32_t CIoCardBoardSupport::GetVideoCaptureFrameCount(uint32_t* count, uint32_t channel) {
    return ioFpga_->GetVideoCaptureFrameCount(count, channel);
}
uint32_t CIoCardBoardSupport::GetVideoCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel) {
    // Slot and channel are both 32-bit integers on either side of the time pointer, so exchanging
    // them compiles without complaint and reads another frame's time.
    return ioFpga_->GetVideoCaptureFrameTime(slot, time, channel);
}
uint32_t CIoCardBoardSupport::GetVideoCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel) {
    // Takes a 32-bit out value where GetVideoCaptureFrameTime takes a 64-bit one, so the two
    // pointers are not interchangeable.
    return ioFpga_->GetVideoCaptureFrameTimeLow(slot, time, channel);
}
uint32_t CIoCardBoardSupport::CommitVideoCaptureRead(uint32_t channel) {
    return ioFpga_->CommitVideoCaptureRead(channel);
}
uint32_t CIoCardBoardSupport::GetVideoPlaybackTime(int64_t* time, uint32_t channel) {
    return ioFpga_->GetVideoPlaybackTime(time, channel);
}
uint32_t CIoCardBoardSupport::GetVideoPlaybackReadNo(uint32_t* slot, uint32_t channel) {
    return ioFpga_->GetVideoPlaybackReadNo(slot, channel);
}
uint32_t CIoCardBoardSupport::GetVideoPlaybackWriteNo(uint32_t* slot, uint32_t channel) {
    return ioFpga_->GetVideoPlaybackWriteNo(slot, channel);
}
uint32_t CIoCardBoardSupport::GetVideoPlaybackFreeCount(uint32_t* count, uint32_t channel) {
    return ioFpga_->GetVideoPlaybackFreeCount(count, channel);
}
uint32_t CIoCardBoardSupport::SetVideoPlaybackFrameTime(int64_t time, uint32_t channel) {
    return ioFpga_->SetVideoPlaybackFrameTime(time, channel);
}
uint32_t CIoCardBoardSupport::SetVideoPlaybackFrameTimeLow(uint32_t value, uint32_t channel) {
    // Value first, channel last. Both have the same type, so the compiler does not catch a swap:
    // (1, 0) means value 1 for channel 0.
    return ioFpga_->SetVideoPlaybackFrameTimeLow(value, channel);
}
uint32_t CIoCardBoardSupport::CommitVideoPlaybackFrame(uint32_t channel) {
    return ioFpga_->CommitVideoPlaybackFrame(channel);
}
uint32_t CIoCardBoardSupport::SetAudioCaptureReadRequest(uint32_t channel) {
    return ioFpga_->SetAudioCaptureReadRequest(channel);
}
uint32_t CIoCardBoardSupport::ClearAudioCaptureReadRequest(uint32_t channel) {
    return ioFpga_->ClearAudioCaptureReadRequest(channel);
}
uint32_t CIoCardBoardSupport::IsAudioCaptureReadAcknowledged(uint32_t channel) {
    // The audio counterpart of the single video check; WaitAudioCaptureReadAcknowledged adds the
    // time limit.
    return ioFpga_->IsAudioCaptureReadAcknowledged(channel);
}
uint32_t CIoCardBoardSupport::GetAudioCaptureReadNo(uint32_t* slot, uint32_t channel) {
    return ioFpga_->GetAudioCaptureReadNo(slot, channel);
}
uint32_t CIoCardBoardSupport::GetAudioCaptureWriteNo(uint32_t* slot, uint32_t channel) {
    return ioFpga_->GetAudioCaptureWriteNo(slot, channel);
}
uint32_t CIoCardBoardSupport::GetAudioCaptureFrameCount(uint32_t* count, uint32_t channel) {
    return ioFpga_->GetAudioCaptureFrameCount(count, channel);
}
uint32_t CIoCardBoardSupport::GetAudioCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel) {
    return ioFpga_->GetAudioCaptureFrameTime(slot, time, channel);
}
uint32_t CIoCardBoardSupport::GetAudioCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel) {
    return ioFpga_->GetAudioCaptureFrameTimeLow(slot, time, channel);
}
uint32_t CIoCardBoardSupport::CommitAudioCaptureRead(uint32_t channel) {
    return ioFpga_->CommitAudioCaptureRead(channel);
}
uint32_t CIoCardBoardSupport::GetAudioPlaybackTime(int64_t* time, uint32_t channel) {
    return ioFpga_->GetAudioPlaybackTime(time, channel);
}
uint32_t CIoCardBoardSupport::GetAudioPlaybackReadNo(uint32_t* slot, uint32_t channel) {
    return ioFpga_->GetAudioPlaybackReadNo(slot, channel);
}
uint32_t CIoCardBoardSupport::GetAudioPlaybackWriteNo(uint32_t* slot, uint32_t channel) {
    return ioFpga_->GetAudioPlaybackWriteNo(slot, channel);
}
uint32_t CIoCardBoardSupport::GetAudioPlaybackFreeCount(uint32_t* count, uint32_t channel) {
    return ioFpga_->GetAudioPlaybackFreeCount(count, channel);
}
uint32_t CIoCardBoardSupport::SetAudioPlaybackFrameTime(int64_t time, uint32_t channel) {
    return ioFpga_->SetAudioPlaybackFrameTime(time, channel);
}
uint32_t CIoCardBoardSupport::SetAudioPlaybackFrameTimeLow(uint32_t value, uint32_t channel) {
    return ioFpga_->SetAudioPlaybackFrameTimeLow(value, channel);
}
uint32_t CIoCardBoardSupport::SetAudioPlaybackFramePhase(uint32_t value, uint32_t channel) {
    // The audio path has this extra phase value per frame; the video playback forwards have no
    // counterpart to it.
    return ioFpga_->SetAudioPlaybackFramePhase(value, channel);
}
uint32_t CIoCardBoardSupport::CommitAudioPlaybackFrame(uint32_t channel) {
    return ioFpga_->CommitAudioPlaybackFrame(channel);
}
// Here the channel comes first and the limit second, against the channel-last order of the other
// forwards. With the two swapped, (500, 1) would mean channel 0 with a limit of 1 ms instead of
// channel 1 with 500 ms.
uint32_t CIoCardBoardSupport::WaitVideoCaptureReadAcknowledged(uint32_t channel, uint32_t limitMs) {
    return ioFpga_->WaitVideoCaptureReadAcknowledged(channel, limitMs);
}
// The default limit belongs to the declaration in the header. An override that declares another
// default would give a different limit depending on the static type of the pointer used for the
// call.
uint32_t CIoCardBoardSupport::WaitAudioCaptureReadAcknowledged(uint32_t channel, uint32_t limitMs) {
    return ioFpga_->WaitAudioCaptureReadAcknowledged(channel, limitMs);
}

// The header only forward-declares CFpga and so has to spell out its own 1000. The check sits
// here, where both constants are visible, and stops the build if one is changed without the other.
static_assert(CIoCardBoardSupport::kAcknowledgeWaitMs == CFpga::kWaitTimeoutMs, "one default acknowledge wait");

// ======================================================================== base audio volumes
// (0 for a board built without its EEPROM)

uint32_t CIoCardBoardSupport::SetMediaBaseAudioVolumn(uint32_t level) {
    // Unlike the FPGA forwards, this tests its component first. A 0 can therefore mean a missing
    // EEPROM as well as a failed store. The level is passed on without a range check here.
    return ioNvram_ != nullptr ? ioNvram_->SetMediaBaseAudioVolumn(level) : 0;
}
uint32_t CIoCardBoardSupport::GetMediaBaseAudioVolumn(uint32_t* level) {
    // Without an EEPROM the out value is left untouched, so a caller must test the result before
    // using the level.
    return ioNvram_ != nullptr ? ioNvram_->GetMediaBaseAudioVolumn(level) : 0;
}
uint32_t CIoCardBoardSupport::SetCapturedStreamBaseAudioVolumn(uint32_t level) {
    // A separate setting from the media volume, reached through its own pair of EEPROM calls;
    // changing one does not call the other's setter.
    return ioNvram_ != nullptr ? ioNvram_->SetCapturedStreamBaseAudioVolumn(level) : 0;
}
uint32_t CIoCardBoardSupport::GetCapturedStreamBaseAudioVolumn(uint32_t* level) {
    return ioNvram_ != nullptr ? ioNvram_->GetCapturedStreamBaseAudioVolumn(level) : 0;
}

// ======================================================================== reserved operations

uint32_t CIoCardBoardSupport::Reserved1(uint32_t) { return 1; }
// The parameters are unnamed because they are ignored. Each of these operations still occupies its
// own place in the virtual table, so removing or reordering their declarations changes the layout
// for code compiled against the header.
uint32_t CIoCardBoardSupport::Reserved2(uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved3(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved4(uint32_t, uint32_t) { return 1; }
// The only reserved operation with three arguments; the others take one or two.
uint32_t CIoCardBoardSupport::Reserved5(uint32_t, uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved6(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved7(uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved8(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved9(uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved10(uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved11(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved12(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved13(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved14(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved15(uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved16(uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved17(uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved18(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved19(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved20(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved21(uint32_t, uint32_t) { return 1; }
// Like the rest of the group it can be overridden by a derived board. A return of 1 means only
// that the call was accepted, not that anything was done.
uint32_t CIoCardBoardSupport::Reserved22(uint32_t) { return 1; }
