// Placeholder bodies while the board support is written.
#include "sdk/hardware/BoardSupport.h"

#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/VideoChips.h"

uint32_t CBoardSupport::SetName(const std::wstring& name) { return 1; }
uint32_t CBoardSupport::SetNoHardwareMode() { return 1; }
uint32_t CBoardSupport::EnableFieldInterrupt() { return 1; }
uint32_t CBoardSupport::DisableFieldInterrupt() { return 1; }
uint32_t CBoardSupport::SetControlBit13() { return 1; }
uint32_t CBoardSupport::StartAudioCapture(uint32_t channel) { return 1; }
uint32_t CBoardSupport::StopAudioCapture(uint32_t channel) { return 1; }
uint32_t CBoardSupport::StopVideoCapture(uint32_t channel) { return 1; }
uint32_t CBoardSupport::StartVideoCapture(uint32_t channel) { return 1; }
uint32_t CBoardSupport::ClearControlBit11(uint32_t channel) { return 1; }
uint32_t CBoardSupport::SetControlBit11(uint32_t channel) { return 1; }
uint32_t CBoardSupport::SetControlBit19() { return 1; }
uint32_t CBoardSupport::ClearControlBit19() { return 1; }
uint32_t CBoardSupport::GetFieldStatus(uint32_t* status) { return 1; }
uint32_t CBoardSupport::WriteFpgaRegister40(uint32_t value) { return 1; }
uint32_t CBoardSupport::SetControlBit10() { return 1; }
uint32_t CBoardSupport::ClearControlBit10() { return 1; }
uint32_t CBoardSupport::SetControlBit29() { return 1; }
uint32_t CBoardSupport::ClearControlBit29() { return 1; }
uint32_t CBoardSupport::Init() { return 1; }
uint32_t CBoardSupport::Close() { return 1; }
uint32_t CBoardSupport::ApplyStoredSettings() { return 1; }
uint32_t CBoardSupport::GetCardVersion(uint32_t* version) { return 1; }
uint32_t CBoardSupport::OpenDevice(uint32_t resetBridge) { return 1; }
uint32_t CBoardSupport::CloseDevice(uint32_t lastInSystem) { return 1; }
uint32_t CBoardSupport::MapBars() { return 1; }
uint32_t CBoardSupport::UnmapBars() { return 1; }
uint32_t CBoardSupport::RestoreDefault() { return 1; }
uint32_t CBoardSupport::ResetBridge() { return 1; }
uint32_t CBoardSupport::RegisterInterruptNotification() { return 1; }
qn::os::Handle CBoardSupport::OpenEvent(const std::wstring& name) { return 0; }
uint32_t CBoardSupport::CloseEvent(qn::os::Handle event) { return 1; }
uint32_t CBoardSupport::GetLocalMemoryBase(uintptr_t* base) { return 1; }
uint32_t CBoardSupport::GetCardTypeNumber(uint32_t* type) { return 1; }
uint32_t CBoardSupport::GetReservedValue(uint32_t* value) { return 1; }
uint32_t CBoardSupport::GetDriverVersion(uint32_t* version) { return 1; }
uint32_t CBoardSupport::GetBoardVersion(uint32_t* version) { return 1; }
uint32_t CBoardSupport::SetBoardVersion(uint32_t version) { return 1; }
uint32_t CBoardSupport::SetBoardInformation(uint32_t field1, uint32_t field2, uint32_t field3, uint32_t field4, uint32_t field5) { return 1; }
uint32_t CBoardSupport::GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3, uint32_t* field4, uint32_t* field5) { return 1; }
uint32_t CBoardSupport::GetSerialNumber(uint32_t* serial) { return 1; }
uint32_t CBoardSupport::GetChipsetClass(uint32_t* chipsetClass) { return 1; }
uint32_t CBoardSupport::GetVideoInputContrast(uint32_t channel, uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetVideoInputContrast(uint32_t channel, uint32_t value) { return 1; }
uint32_t CBoardSupport::GetVideoInputBrightness(uint32_t channel, uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetVideoInputBrightness(uint32_t channel, uint32_t value) { return 1; }
uint32_t CBoardSupport::GetVideoInputHue(uint32_t channel, uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetVideoInputHue(uint32_t channel, uint32_t value) { return 1; }
uint32_t CBoardSupport::GetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t* value) { return 1; }
uint32_t CBoardSupport::GetVideoInputSaturation(uint32_t channel, uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t value) { return 1; }
uint32_t CBoardSupport::SetVideoInputSaturation(uint32_t channel, uint32_t value) { return 1; }
uint32_t CBoardSupport::GetSwitchFlag(uint32_t* flag) { return 1; }
uint32_t CBoardSupport::SetSwitchFlag(uint32_t flag, uint32_t persist) { return 1; }
uint32_t CBoardSupport::SetSwitchBit(uint32_t selector, uint32_t on) { return 1; }
uint32_t CBoardSupport::GetVideoMode(uint32_t* mode) { return 1; }
uint32_t CBoardSupport::SetVideoMode(uint32_t mode) { return 1; }
uint32_t CBoardSupport::GetInnerOrExtraSync(uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetInnerOrExtraSync(uint32_t value) { return 1; }
uint32_t CBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) { return 1; }
uint32_t CBoardSupport::GetVideoSource(uint32_t channel, uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetVideoSource(uint32_t channel, uint32_t value) { return 1; }
uint32_t CBoardSupport::GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetVideoOutput(uint32_t channel, uint32_t value) { return 1; }
uint32_t CBoardSupport::GetVideoInputLockMode(uint32_t channel, uint32_t* mode) { return 1; }
uint32_t CBoardSupport::SetVideoInputLockMode(uint32_t channel, uint32_t mode) { return 1; }
uint32_t CBoardSupport::GetAudioSource(uint32_t channel, uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetAudioSource(uint32_t channel, uint32_t value) { return 1; }
uint32_t CBoardSupport::GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetAudioOutput(uint32_t channel, uint32_t value) { return 1; }
uint32_t CBoardSupport::GetEncoderParameter(uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetEncoderParameter(uint32_t value) { return 1; }
uint32_t CBoardSupport::GetFpgaParameter36(uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetFpgaParameter36(uint32_t value) { return 1; }
uint32_t CBoardSupport::GetFpgaParameter44(uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetFpgaParameter44(uint32_t value) { return 1; }
uint32_t CBoardSupport::GetFpgaParameter48(uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetFpgaParameter48(uint32_t value) { return 1; }
uint32_t CBoardSupport::GetControlBit3Mode(uint32_t* mode) { return 1; }
uint32_t CBoardSupport::SetControlBit3Mode(uint32_t mode) { return 1; }
uint32_t CBoardSupport::RestartVideoCapture() { return 1; }
uint32_t CBoardSupport::IsStatus20Bit0Set(uint32_t unused) { return 1; }
uint32_t CBoardSupport::BeginConfigDeviceAccess() { return 1; }
uint32_t CBoardSupport::EndConfigDeviceAccess() { return 1; }
uint32_t CBoardSupport::ReadConfigDevice(uint8_t* buffer, uint32_t size) { return 1; }
uint32_t CBoardSupport::ReadConfigDeviceToFile(std::wstring path) { return 1; }
uint32_t CBoardSupport::EraseAndProgramConfigDevice(uint8_t* buffer, uint32_t size) { return 1; }
uint32_t CBoardSupport::EraseAndProgramConfigDeviceFromFile(std::wstring path) { return 1; }
uint32_t CBoardSupport::VerifyConfigDevice(uint8_t* buffer, uint32_t size) { return 1; }
uint32_t CBoardSupport::VerifyConfigDeviceFromFile(std::wstring path) { return 1; }
uint32_t CBoardSupport::EraseProgramAndVerifyConfigDevice(uint8_t* buffer, uint32_t size) { return 1; }
uint32_t CBoardSupport::EraseProgramAndVerifyConfigDeviceFromFile(std::wstring path) { return 1; }
uint32_t CBoardSupport::ReloadFpgaFromConfigDevice() { return 1; }
uint32_t CBoardSupport::GetConfigDeviceProgress(uint32_t* operation, uint32_t* percent) { return 1; }
uint32_t CBoardSupport::ReloadFpgaAndResetBridge() { return 1; }
uint32_t CBoardSupport::WaitFieldInterrupt() { return 1; }
uint32_t CBoardSupport::WaitLocalInterrupt() { return 1; }
uint32_t CBoardSupport::GetVideoRelayMode(uint32_t channel, uint32_t* mode) { return 1; }
uint32_t CBoardSupport::SetVideoRelayMode(uint32_t channel, uint32_t mode) { return 1; }
uint32_t CBoardSupport::GetAudioRelayMode(uint32_t channel, uint32_t* mode) { return 1; }
uint32_t CBoardSupport::SetAudioRelayMode(uint32_t channel, uint32_t mode) { return 1; }
uint32_t CBoardSupport::MemoryTest() { return 1; }
uint32_t CBoardSupport::TestFpgaRegisters() { return 1; }
uint32_t CBoardSupport::IicTest() { return 1; }
uint32_t CBoardSupport::EepromTest() { return 1; }
uint32_t CBoardSupport::GetFPGAVersion(uint32_t* version) { return 1; }
uint32_t CBoardSupport::SetChannel0ControlBit4(uint32_t unused) { return 1; }
uint32_t CBoardSupport::ClearChannel0ControlBit4(uint32_t unused) { return 1; }
uint32_t CBoardSupport::ReservedOperation(uint32_t unused) { return 1; }
uint32_t CBoardSupport::Test(BoardTestCommand* command) { return 1; }
uint32_t CBoardSupport::SetChannel0ControlBit23(uint32_t value) { return 1; }
uint32_t CBoardSupport::IsStatus20Bit1Set() { return 1; }
uint32_t CBoardSupport::GetStatus20(uint32_t* value) { return 1; }
uint32_t CBoardSupport::SetWriteFlag(uint32_t flag) { return 1; }
uint32_t CBoardSupport::SetWriteLogFileName(const wchar_t* name) { return 1; }
uint32_t CIoCardBoardSupport::GetDirectShowTimer(int64_t* time) { return 1; }
uint32_t CIoCardBoardSupport::GetLatchedCounterLow(uint32_t* value) { return 1; }
uint32_t CIoCardBoardSupport::GetFpgaRegister244(uint32_t* value) { return 1; }
uint32_t CIoCardBoardSupport::PulseAudioPlaybackRequest(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::PulseVideoPlaybackRequest(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::IsAudioCaptureBufferFull(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::IsAudioCaptureBufferEmpty(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::IsAudioPlaybackBufferFull(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::IsAudioPlaybackBufferEmpty(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::IsVideoCaptureBufferFull(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::IsVideoCaptureBufferEmpty(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::IsVideoPlaybackBufferFull(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::IsVideoPlaybackBufferEmpty(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::SetVideoCaptureReadRequest(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::ClearVideoCaptureReadRequest(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::IsVideoCaptureReadAcknowledged(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetVideoCaptureReadNo(uint32_t* slot, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetVideoCaptureWriteNo(uint32_t* slot, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetVideoCaptureFrameCount(uint32_t* count, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetVideoCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetVideoCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::CommitVideoCaptureRead(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetVideoPlaybackTime(int64_t* time, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetVideoPlaybackReadNo(uint32_t* slot, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetVideoPlaybackWriteNo(uint32_t* slot, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetVideoPlaybackFreeCount(uint32_t* count, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::SetVideoPlaybackFrameTime(int64_t time, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::SetVideoPlaybackFrameTimeLow(uint32_t value, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::CommitVideoPlaybackFrame(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::SetAudioCaptureReadRequest(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::ClearAudioCaptureReadRequest(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::IsAudioCaptureReadAcknowledged(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetAudioCaptureReadNo(uint32_t* slot, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetAudioCaptureWriteNo(uint32_t* slot, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetAudioCaptureFrameCount(uint32_t* count, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetAudioCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetAudioCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::CommitAudioCaptureRead(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetAudioPlaybackTime(int64_t* time, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetAudioPlaybackReadNo(uint32_t* slot, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetAudioPlaybackWriteNo(uint32_t* slot, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::GetAudioPlaybackFreeCount(uint32_t* count, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::SetAudioPlaybackFrameTime(int64_t time, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::SetAudioPlaybackFrameTimeLow(uint32_t value, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::SetAudioPlaybackFramePhase(uint32_t value, uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::CommitAudioPlaybackFrame(uint32_t channel) { return 1; }
uint32_t CIoCardBoardSupport::SetMediaBaseAudioVolumn(uint32_t level) { return 1; }
uint32_t CIoCardBoardSupport::GetMediaBaseAudioVolumn(uint32_t* level) { return 1; }
uint32_t CIoCardBoardSupport::SetCapturedStreamBaseAudioVolumn(uint32_t level) { return 1; }
uint32_t CIoCardBoardSupport::GetCapturedStreamBaseAudioVolumn(uint32_t* level) { return 1; }
uint32_t CIoCardBoardSupport::Reserved1(uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved2(uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved3(uint32_t, uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::Reserved4(uint32_t, uint32_t) { return 1; }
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
uint32_t CIoCardBoardSupport::Reserved22(uint32_t) { return 1; }
uint32_t CIoCardBoardSupport::GetFieldStatus(uint32_t* status) { return 1; }
uint32_t CIoCardBoardSupport::Init() { return 1; }
uint32_t CIoCardBoardSupport::Close() { return 1; }
uint32_t CIoCardBoardSupport::ApplyStoredSettings() { return 1; }
uint32_t CIoCardBoardSupport::OpenDevice(uint32_t resetBridge) { return 1; }
uint32_t CIoCardBoardSupport::CloseDevice(uint32_t lastInSystem) { return 1; }
uint32_t CIoCardBoardSupport::MapBars() { return 1; }
uint32_t CIoCardBoardSupport::UnmapBars() { return 1; }
uint32_t CIoCardBoardSupport::RestoreDefault() { return 1; }
uint32_t CIoCardBoardSupport::MemoryTest() { return 1; }
uint32_t CVq8800ioBoardSupport::Init() { return 1; }
uint32_t CVq8800ioBoardSupport::Close() { return 1; }
uint32_t CVq8800ioBoardSupport::GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3, uint32_t* field4, uint32_t* field5) { return 1; }
uint32_t CVq8800ioBoardSupport::GetSerialNumber(uint32_t* serial) { return 1; }
uint32_t CVq8800ioBoardSupport::IicTest() { return 1; }
uint32_t CVq8800playBoardSupport::Init() { return 1; }
CBoardSupport::CBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CFpga* fpga, CGlobalVars* globals,
                             CNonvolatileRam* nvram, CAlteraFpgaAsConfig* fpgaConfig, CAlteraJtagConfig* cpldConfig,
                             CVideoDecoder* const videoDecoders[kSlots], CVideoEncoder* const videoEncoders[kSlots],
                             CAudioDecoder* const audioDecoders[kSlots], CAudioEncoder* const audioEncoders[kSlots])
    : bridge_(bridge), fpga_(fpga), globals_(globals), nvram_(nvram), fpgaConfig_(fpgaConfig),
      cpldConfig_(cpldConfig), cardIndex_(cardIndex), cardVersion_(0x10000) {
    for (uint32_t i = 0; i < kSlots; ++i) {
        videoDecoders_[i] = videoDecoders != nullptr ? videoDecoders[i] : nullptr;
        videoEncoders_[i] = videoEncoders != nullptr ? videoEncoders[i] : nullptr;
        audioDecoders_[i] = audioDecoders != nullptr ? audioDecoders[i] : nullptr;
        audioEncoders_[i] = audioEncoders != nullptr ? audioEncoders[i] : nullptr;
    }
}
CBoardSupport::~CBoardSupport() = default;
uint32_t CBoardSupport::SourceGroup(uint32_t, uint32_t) { return kSlots; }
void CBoardSupport::Log(const char*) {}
uint32_t CBoardSupport::OpenBridgeDevice(uint32_t) { return 1; }

CIoCardBoardSupport::CIoCardBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CIoCardFpga* fpga,
                                         CGlobalVars* globals, CNonvolatileRam* nvram, CAlteraFpgaAsConfig* fpgaConfig,
                                         CAlteraJtagConfig* cpldConfig, CVideoDecoder* const videoDecoders[kSlots],
                                         CVideoEncoder* const videoEncoders[kSlots],
                                         CAudioDecoder* const audioDecoders[kSlots],
                                         CAudioEncoder* const audioEncoders[kSlots], CDmaManager* dma)
    : CBoardSupport(cardIndex, bridge, fpga, globals, nvram, fpgaConfig, cpldConfig,
                    videoDecoders, videoEncoders, audioDecoders, audioEncoders),
      ioBridge_(bridge), ioFpga_(fpga), ioNvram_(nvram), ioDma_(dma), msClock_(nullptr) {}
void CIoCardBoardSupport::SetMillisecondClock(MillisecondClock clock) { msClock_ = clock; }
uint32_t CIoCardBoardSupport::MemoryThroughputTest() { return 1; }

CVq8800ioBoardSupport::CVq8800ioBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CVq8800ioFpga* fpga,
                                             CGlobalVars* globals, CNonvolatileRam* nvram,
                                             CAlteraFpgaAsConfig* fpgaConfig, CAlteraJtagConfig* cpldConfig,
                                             CVideoDecoder* videoDecoder0, CVideoDecoder* videoDecoder1,
                                             CVideoEncoderSaa7128* videoEncoder0, CAudioCodec* audioCodec,
                                             CDmaManager* dma)
    : CIoCardBoardSupport(cardIndex, bridge, fpga, globals, nvram, fpgaConfig,
                          cpldConfig, nullptr, nullptr, nullptr, nullptr, dma),
      vqFpga_(fpga), vqBridge_(bridge), vqDecoder0_(videoDecoder0), vqDecoder1_(videoDecoder1),
      vqEncoder_(videoEncoder0), vqCodec_(audioCodec), vqGlobals_(globals), vqDma_(dma) {}

CVq8800playBoardSupport::CVq8800playBoardSupport(uint32_t cardIndex, CPlxPciBridge* bridge, CVq8800ioFpga* fpga,
                                                 CGlobalVars* globals, CNonvolatileRam* nvram,
                                                 CAlteraFpgaAsConfig* fpgaConfig, CAlteraJtagConfig* cpldConfig,
                                                 CVideoDecoder* videoDecoder0, CVideoDecoder* videoDecoder1,
                                                 CVideoEncoderSaa7128* videoEncoder0, CAudioCodec* audioCodec,
                                                 CDmaManager* dma)
    : CVq8800ioBoardSupport(cardIndex, bridge, fpga, globals, nvram, fpgaConfig, cpldConfig, videoDecoder0,
                            videoDecoder1, videoEncoder0, audioCodec, dma) {}
