#include "sdk/api/SdkApi.h"

#include <utility>

#include "sdk/base/MemOps.h"
#include "sdk/hardware/BoardSupport.h"

// ---------------------------------------------------------------- CSdkApi

CSdkApi::CSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board) : engine_(engine), board_(board) {}

CSdkApi::~CSdkApi() = default;

uint32_t CSdkApi::RestoreDefault() { return board_->RestoreDefault(); }
uint32_t CSdkApi::InitialFieldEvent(const wchar_t* name, QnHandle* event) {
    return engine_->InitialFieldEvent(name, event);
}
uint32_t CSdkApi::UnregisterFieldEvent(QnHandle event) { return engine_->CloseFieldEvent(event); }
uint32_t CSdkApi::UnregisterFieldEventByName(const wchar_t* name) { return engine_->CloseFieldEventByName(name); }

uint32_t CSdkApi::CloseNamedEvent(const wchar_t* name) {
    const qn::os::Handle event = board_->OpenEvent(name != nullptr ? std::wstring(name) : std::wstring());
    if (event == qn::os::kNullHandle) return 0;
    return board_->CloseEvent(event);
}

uint32_t CSdkApi::CloseEvent(QnHandle event) { return board_->CloseEvent(event); }

QnHandle CSdkApi::GetFieldEvent(const wchar_t* name) {
    QnHandle event = 0;
    return engine_->GetFieldEvent(name, &event) ? event : 0;
}

QnHandle CSdkApi::CreateFieldEvent(const wchar_t* name) {
    QnHandle event = 0;
    return engine_->InitialFieldEvent(name, &event) ? event : 0;
}

uint32_t CSdkApi::UnregisterFieldEventHandle(QnHandle event) { return engine_->CloseFieldEvent(event); }
void CSdkApi::EmptyOperation() {}

uint32_t CSdkApi::GetCardTypeNumber(uint32_t* type) {
    board_->GetCardTypeNumber(type);
    return 1;
}

uint32_t CSdkApi::GetReservedValue(uint32_t* value) { return board_->GetReservedValue(value); }

uint32_t CSdkApi::GetCardKind(uint32_t* kind) {
    *kind = board_->GetCardKind();
    return 1;
}

uint32_t CSdkApi::GetLocalMemoryBase(uintptr_t* base) {
    board_->GetLocalMemoryBase(base);
    return 1;
}

uint32_t CSdkApi::CgGetBufferAddress(void** address) {
    engine_->CgGetBufferAddress(address);
    return 1;
}

void CSdkApi::Copy64(void* destination, const void* source, uint32_t count) {
    CMemOps::Copy64(static_cast<uint32_t*>(destination), static_cast<const uint32_t*>(source), count);
}
void CSdkApi::Fill64(void* destination, uint32_t value, uint32_t count) {
    CMemOps::Fill64(static_cast<uint32_t*>(destination), value, count);
}
void CSdkApi::Copy128(void* destination, const void* source, uint32_t count) {
    CMemOps::Copy128(static_cast<uint32_t*>(destination), static_cast<const uint32_t*>(source), count);
}

uint32_t CSdkApi::GetFieldNumber(uint32_t* value) { return engine_->GetFieldNumber(value); }
uint32_t CSdkApi::GetVideoMode(uint32_t* mode) { return board_->GetVideoMode(mode); }
uint32_t CSdkApi::SetVideoMode(uint32_t mode) { return board_->SetVideoMode(mode); }
uint32_t CSdkApi::GetInnerOrExtraSync(uint32_t* value) { return board_->GetInnerOrExtraSync(value); }
uint32_t CSdkApi::SetInnerOrExtraSync(uint32_t value) { return board_->SetInnerOrExtraSync(value); }
uint32_t CSdkApi::GetVideoInputStatus(uint32_t source, uint32_t* status) {
    return board_->GetVideoInputStatus(source, status);
}
uint32_t CSdkApi::GetVideoSource(uint32_t channel, uint32_t* value) { return board_->GetVideoSource(channel, value); }
uint32_t CSdkApi::SetVideoSource(uint32_t channel, uint32_t value) { return board_->SetVideoSource(channel, value); }
uint32_t CSdkApi::GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* value) {
    return board_->GetVideoOutput(channel, index, value);
}
uint32_t CSdkApi::SetVideoOutput(uint32_t channel, uint32_t value) { return board_->SetVideoOutput(channel, value); }
uint32_t CSdkApi::SetVideoBlackLevel(uint32_t, uint32_t) { return 1; }
uint32_t CSdkApi::GetVideoBlackLevel(uint32_t, uint32_t*) { return 1; }
uint32_t CSdkApi::GetVideoInputLockMode(uint32_t channel, uint32_t* mode) {
    return board_->GetVideoInputLockMode(channel, mode);
}
uint32_t CSdkApi::SetVideoInputLockMode(uint32_t channel, uint32_t mode) {
    return board_->SetVideoInputLockMode(channel, mode);
}
uint32_t CSdkApi::GetAudioSource(uint32_t channel, uint32_t* value) { return board_->GetAudioSource(channel, value); }
uint32_t CSdkApi::SetAudioSource(uint32_t channel, uint32_t value) { return board_->SetAudioSource(channel, value); }
uint32_t CSdkApi::GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* value) {
    return board_->GetAudioOutput(channel, index, value);
}
uint32_t CSdkApi::SetAudioOutput(uint32_t channel, uint32_t value) { return board_->SetAudioOutput(channel, value); }
uint32_t CSdkApi::GetEncoderParameter(uint32_t* value) { return board_->GetEncoderParameter(value); }
uint32_t CSdkApi::SetEncoderParameter(uint32_t value) { return board_->SetEncoderParameter(value); }
uint32_t CSdkApi::GetFpgaParameter36(uint32_t* value) { return board_->GetFpgaParameter36(value); }
uint32_t CSdkApi::SetFpgaParameter36(uint32_t value) { return board_->SetFpgaParameter36(value); }
uint32_t CSdkApi::WriteFpgaRegister40(uint32_t value) { return board_->WriteFpgaRegister40(value); }
uint32_t CSdkApi::GetFpgaParameter44(uint32_t* value) { return board_->GetFpgaParameter44(value); }
uint32_t CSdkApi::SetFpgaParameter44(uint32_t value) { return board_->SetFpgaParameter44(value); }
uint32_t CSdkApi::GetFpgaParameter48(uint32_t* value) { return board_->GetFpgaParameter48(value); }
uint32_t CSdkApi::SetFpgaParameter48(uint32_t value) { return board_->SetFpgaParameter48(value); }
uint32_t CSdkApi::GetControlBit3Mode(uint32_t* mode) { return board_->GetControlBit3Mode(mode); }
uint32_t CSdkApi::SetControlBit3Mode(uint32_t mode) { return board_->SetControlBit3Mode(mode); }
uint32_t CSdkApi::GetVideoInputContrast(uint32_t channel, uint32_t* value) {
    return board_->GetVideoInputContrast(channel, value);
}
uint32_t CSdkApi::SetVideoInputContrast(uint32_t channel, uint32_t value) {
    return board_->SetVideoInputContrast(channel, value);
}
uint32_t CSdkApi::GetVideoInputBrightness(uint32_t channel, uint32_t* value) {
    return board_->GetVideoInputBrightness(channel, value);
}
uint32_t CSdkApi::SetVideoInputBrightness(uint32_t channel, uint32_t value) {
    return board_->SetVideoInputBrightness(channel, value);
}
uint32_t CSdkApi::GetVideoInputHue(uint32_t channel, uint32_t* value) {
    return board_->GetVideoInputHue(channel, value);
}
uint32_t CSdkApi::SetVideoInputHue(uint32_t channel, uint32_t value) {
    return board_->SetVideoInputHue(channel, value);
}
uint32_t CSdkApi::GetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t* value) {
    return board_->GetVideoInputSaturationEx(channel, component, value);
}
uint32_t CSdkApi::GetVideoInputSaturation(uint32_t channel, uint32_t* value) {
    return board_->GetVideoInputSaturation(channel, value);
}
uint32_t CSdkApi::SetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t value) {
    return board_->SetVideoInputSaturationEx(channel, component, value);
}
uint32_t CSdkApi::SetVideoInputSaturation(uint32_t channel, uint32_t value) {
    return board_->SetVideoInputSaturation(channel, value);
}
uint32_t CSdkApi::CgGetPixel(uint32_t x, uint32_t y, uint32_t* value) { return engine_->CgGetPixel(x, y, value); }
uint32_t CSdkApi::CgSetPixel(uint32_t x, uint32_t y, uint32_t value) { return engine_->CgSetPixel(x, y, value); }
uint32_t CSdkApi::CgGetLine(uint32_t line, uint32_t* pixels) { return engine_->CgGetLine(line, pixels); }
uint32_t CSdkApi::CgSetLine(uint32_t line, const uint32_t* pixels) { return engine_->CgSetLine(line, pixels); }
uint32_t CSdkApi::CgGetLineSegment(uint32_t x, uint32_t line, uint32_t count, uint32_t* pixels) {
    return engine_->CgGetLineSegment(x, line, count, pixels);
}
uint32_t CSdkApi::CgSetLineSegment(uint32_t x, uint32_t line, uint32_t count, const uint32_t* pixels) {
    return engine_->CgSetLineSegment(x, line, count, pixels);
}
uint32_t CSdkApi::CgGetColumn(uint32_t x, uint32_t* pixels) { return engine_->CgGetColumn(x, pixels); }
uint32_t CSdkApi::CgSetColumn(uint32_t x, const uint32_t* pixels) { return engine_->CgSetColumn(x, pixels); }
uint32_t CSdkApi::CgGetColumnSegment(uint32_t x, uint32_t line, uint32_t count, uint32_t* pixels) {
    return engine_->CgGetColumnSegment(x, line, count, pixels);
}
uint32_t CSdkApi::CgSetColumnSegment(uint32_t x, uint32_t line, uint32_t count, const uint32_t* pixels) {
    return engine_->CgSetColumnSegment(x, line, count, pixels);
}
uint32_t CSdkApi::CgGetFrame(uint32_t* pixels, uint32_t frame) { return engine_->CgGetFrame(pixels, frame); }
uint32_t CSdkApi::CgSetFrame(const uint32_t* pixels, uint32_t frame) { return engine_->CgSetFrame(pixels, frame); }
uint32_t CSdkApi::ClearFrameMemory() { return engine_->ClearFrameMemory(); }
uint32_t CSdkApi::CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels) {
    return engine_->CgGetRectangle(x, y, width, height, pixels);
}
uint32_t CSdkApi::CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels) {
    return engine_->CgSetRectangle(x, y, width, height, pixels);
}
uint32_t CSdkApi::CgPutRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels) {
    return CgSetRectangle(x, y, width, height, pixels);
}
uint32_t CSdkApi::RestartVideoCapture() { return engine_->ForwardToBoard2(); }
uint32_t CSdkApi::GetStatus20Bit0(uint32_t* value) { return engine_->ForwardToBoard3(value); }
uint32_t CSdkApi::ReadLocalMemoryFrame(uint32_t* pixels) { return engine_->ReadCardFrame(pixels); }

namespace {

uint8_t ClampToByte(double v, double low, double high) {
    if (v > high) {
        v = high;
    } else if (v < low) {
        v = low;
    }
    return static_cast<uint8_t>(v);  // truncation; the offsets carry the rounding
}

}  // namespace

void CSdkApi::RgbToYCbCr(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    const double R = r, G = g, B = b;
    *y = ClampToByte(0.257 * R + 0.504 * G + 0.098 * B + 16.5, 16.0, 235.0);
    *cb = ClampToByte(-0.148 * R - 0.291 * G + 0.439 * B + 128.5, 16.0, 240.0);
    *cr = ClampToByte(0.439 * R - 0.368 * G - 0.071 * B + 128.5, 16.0, 240.0);
}

void CSdkApi::ArgbToYuv422(const uint32_t* source, uint32_t* destination, uint32_t width, uint32_t height) {
    if (width == 0) return;
    const uint32_t pairs = (width + 1) / 2;
    for (uint32_t row = 0; row < height; ++row) {
        const uint32_t* line = source + static_cast<size_t>(row) * width;
        uint32_t* out = destination + static_cast<size_t>(row) * pairs;
        for (uint32_t p = 0; p < pairs; ++p) {
            const uint32_t first = line[2 * p];
            // An odd width has no second pixel in its last pair: repeat the first
            // rather than reading into the next row (or past the source).
            const uint32_t second = 2 * p + 1 < width ? line[2 * p + 1] : first;
            uint8_t y0, cb0, cr0, y1, cb1, cr1;
            RgbToYCbCr(static_cast<uint8_t>(first >> 16), static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first),
                       &y0, &cb0, &cr0);
            RgbToYCbCr(static_cast<uint8_t>(second >> 16), static_cast<uint8_t>(second >> 8),
                       static_cast<uint8_t>(second), &y1, &cb1, &cr1);
            out[p] = (static_cast<uint32_t>(cb0) << 24) | (static_cast<uint32_t>(y0) << 16) |
                     (static_cast<uint32_t>(cr1) << 8) | y1;
        }
    }
}

uint32_t CSdkApi::SetSwitchBit(uint32_t selector, uint32_t on) { return board_->SetSwitchBit(selector, on); }
uint32_t CSdkApi::TestFpgaRegisters() { return board_->TestFpgaRegisters(); }
uint32_t CSdkApi::IicTest() { return board_->IicTest(); }
uint32_t CSdkApi::EepromTest() { return board_->EepromTest(); }

uint32_t CSdkApi::MemoryTest() {
    for (uint32_t channel = 0; channel < 4; ++channel) board_->StopAudioCapture(channel);
    for (uint32_t channel = 0; channel < 4; ++channel) board_->StopVideoCapture(channel);
    const uint32_t result = board_->MemoryTest();
    for (uint32_t channel = 0; channel < 4; ++channel) board_->StartAudioCapture(channel);
    for (uint32_t channel = 0; channel < 4; ++channel) board_->StartVideoCapture(channel);
    return result;
}

uint32_t CSdkApi::BeginConfigDeviceAccess() { return board_->BeginConfigDeviceAccess(); }
uint32_t CSdkApi::EndConfigDeviceAccess() { return board_->EndConfigDeviceAccess(); }
uint32_t CSdkApi::ReadConfigDevice(uint8_t* buffer, uint32_t size) { return board_->ReadConfigDevice(buffer, size); }
uint32_t CSdkApi::ReadConfigDeviceToFile(std::wstring path) { return board_->ReadConfigDeviceToFile(std::move(path)); }
uint32_t CSdkApi::EraseAndProgramConfigDevice(uint8_t* buffer, uint32_t size) {
    return board_->EraseAndProgramConfigDevice(buffer, size);
}
uint32_t CSdkApi::EraseAndProgramConfigDeviceFromFile(std::wstring path) {
    return board_->EraseAndProgramConfigDeviceFromFile(std::move(path));
}
uint32_t CSdkApi::VerifyConfigDevice(uint8_t* buffer, uint32_t size) {
    return board_->VerifyConfigDevice(buffer, size);
}
uint32_t CSdkApi::VerifyConfigDeviceFromFile(std::wstring path) {
    return board_->VerifyConfigDeviceFromFile(std::move(path));
}
uint32_t CSdkApi::EraseProgramAndVerifyConfigDevice(uint8_t* buffer, uint32_t size) {
    return board_->EraseProgramAndVerifyConfigDevice(buffer, size);
}
uint32_t CSdkApi::EraseProgramAndVerifyConfigDeviceFromFile(std::wstring path) {
    return board_->EraseProgramAndVerifyConfigDeviceFromFile(std::move(path));
}
uint32_t CSdkApi::GetConfigDeviceProgress(uint32_t* operation, uint32_t* percent) {
    return board_->GetConfigDeviceProgress(operation, percent);
}
uint32_t CSdkApi::ReloadFpgaFromConfigDevice() { return board_->ReloadFpgaFromConfigDevice(); }
uint32_t CSdkApi::WaitLocalInterrupt() { return board_->WaitLocalInterrupt(); }
uint32_t CSdkApi::SetSwitchFlag(uint32_t flag, uint32_t persist) { return board_->SetSwitchFlag(flag, persist); }
uint32_t CSdkApi::GetVideoRelayMode(uint32_t channel, uint32_t* mode) {
    return board_->GetVideoRelayMode(channel, mode);
}
uint32_t CSdkApi::SetVideoRelayMode(uint32_t channel, uint32_t mode) {
    return board_->SetVideoRelayMode(channel, mode);
}
uint32_t CSdkApi::GetAudioRelayMode(uint32_t channel, uint32_t* mode) {
    return board_->GetAudioRelayMode(channel, mode);
}
uint32_t CSdkApi::SetAudioRelayMode(uint32_t channel, uint32_t mode) {
    return board_->SetAudioRelayMode(channel, mode);
}
uint32_t CSdkApi::GetSerialNumber(uint32_t* serial) { return board_->GetSerialNumber(serial); }

uint32_t CSdkApi::Test(uint32_t command, uint32_t argument) {
    BoardTestCommand record{command, argument, 0, 0};
    return board_->Test(&record);
}

uint32_t CSdkApi::ReloadFpgaAndResetBridge() { return board_->ReloadFpgaAndResetBridge(); }
uint32_t CSdkApi::GetBoardVersion(uint32_t* version) { return board_->GetBoardVersion(version); }
uint32_t CSdkApi::SetBoardVersion(uint32_t version) { return board_->SetBoardVersion(version); }
uint32_t CSdkApi::GetFPGAVersion(uint32_t* version) { return board_->GetFPGAVersion(version); }
uint32_t CSdkApi::GetDriverVersion(uint32_t* version) { return board_->GetDriverVersion(version); }
uint32_t CSdkApi::SetBoardInformation(uint32_t field1, uint32_t field2, uint32_t field3, uint32_t field4,
                                      uint32_t field5) {
    return board_->SetBoardInformation(field1, field2, field3, field4, field5);
}
uint32_t CSdkApi::GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3, uint32_t* field4,
                                      uint32_t* field5) {
    return board_->GetBoardInformation(field1, field2, field3, field4, field5);
}
uint32_t CSdkApi::IsStatus20Bit1Set() { return board_->IsStatus20Bit1Set(); }
uint32_t CSdkApi::GetStatus20(uint32_t* value) { return board_->GetStatus20(value); }
uint32_t CSdkApi::SetWriteFlag(uint32_t flag) { return board_->SetWriteFlag(flag); }
uint32_t CSdkApi::SetWriteLogFileName(std::wstring name) { return board_->SetWriteLogFileName(name.c_str()); }

// ---------------------------------------------------------------- CIoCardSdkApi

CIoCardSdkApi::CIoCardSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board)
    : CSdkApi(engine, board), ioEngine_(engine), ioBoard_(board) {}

uint32_t CIoCardSdkApi::StartAudioCapture(uint32_t channel) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->StartAudioCapture(channel);
}
uint32_t CIoCardSdkApi::StopAudioCapture(uint32_t channel) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->StopAudioCapture(channel);
}
uint32_t CIoCardSdkApi::StartVideoCapture(uint32_t channel) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->StartVideoCapture(channel);
}
uint32_t CIoCardSdkApi::StopVideoCapture(uint32_t channel) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->StopVideoCapture(channel);
}
uint32_t CIoCardSdkApi::SetChannel0ControlBit4(uint32_t channel) {
    CSectionLock lock(&generalSection_);
    return ioBoard_->SetChannel0ControlBit4(channel);
}
uint32_t CIoCardSdkApi::ClearChannel0ControlBit4(uint32_t channel) {
    CSectionLock lock(&generalSection_);
    return ioBoard_->ClearChannel0ControlBit4(channel);
}
uint32_t CIoCardSdkApi::PulseAudioPlaybackRequest(uint32_t channel) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->PulseAudioPlaybackRequest(channel);
}
uint32_t CIoCardSdkApi::PulseVideoPlaybackRequest(uint32_t channel) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->PulseVideoPlaybackRequest(channel);
}
uint32_t CIoCardSdkApi::GetAudioCaptureStatus(uint32_t channel, uint32_t* status) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->GetAudioCaptureState(channel, status);
}
uint32_t CIoCardSdkApi::GetAudioPlaybackStatus(uint32_t channel, uint32_t* status) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->GetAudioPlaybackState(channel, status);
}
uint32_t CIoCardSdkApi::SetVideoCaptureBufferMode(uint32_t channel, uint32_t mode) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->SetVideoCaptureConversion(channel, mode);
}
uint32_t CIoCardSdkApi::SetVideoPlaybackBufferMode(uint32_t channel, uint32_t mode) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->SetVideoPlaybackConversion(channel, mode);
}
uint32_t CIoCardSdkApi::GetVideoCaptureStatus(uint32_t channel, uint32_t* status) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->GetVideoCaptureState(channel, status);
}
uint32_t CIoCardSdkApi::GetVideoPlaybackStatus(uint32_t channel, uint32_t* status) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->GetVideoPlaybackState(channel, status);
}
uint32_t CIoCardSdkApi::VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) {
    return ioEngine_->VideoCaptureReadOneFrame(channel, time, frame);
}
uint32_t CIoCardSdkApi::VideoCaptureReadOneFrameEx(uint32_t channel, uint32_t* time, void* frame) {
    return ioEngine_->VideoCaptureReadOneFrame32(channel, time, frame);
}
uint32_t CIoCardSdkApi::VideoPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame) {
    return ioEngine_->VideoPlaybackWriteOneFrame(channel, time, frame);
}
uint32_t CIoCardSdkApi::VideoPlaybackWriteOneFrameEx(uint32_t channel, uint32_t time, void* frame) {
    return ioEngine_->VideoPlaybackWriteOneFrame32(channel, time, frame);
}
uint32_t CIoCardSdkApi::AudioCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) {
    return ioEngine_->AudioCaptureReadOneFrame(channel, time, frame);
}
uint32_t CIoCardSdkApi::AudioCaptureReadOneFrameEx(uint32_t channel, uint32_t* time, void* frame) {
    return ioEngine_->AudioCaptureReadOneFrame32(channel, time, frame);
}
uint32_t CIoCardSdkApi::AudioPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame) {
    return ioEngine_->AudioPlaybackWriteOneFrame(channel, time, frame);
}
uint32_t CIoCardSdkApi::AudioPlaybackWriteOneFrameEx(uint32_t channel, uint32_t time, void* frame) {
    return ioEngine_->AudioPlaybackWriteOneFrame32(channel, time, frame);
}
uint32_t CIoCardSdkApi::GetCardTime(uint32_t channel, int64_t* time) {
    CSectionLock lock(&generalSection_);
    return ioEngine_->GetCardTime(channel, time);
}
uint32_t CIoCardSdkApi::GetDirectShowTimer(uint64_t* time) {
    CSectionLock lock(&clockSection_);
    return ioBoard_->GetDirectShowTimer(reinterpret_cast<int64_t*>(time));
}
uint32_t CIoCardSdkApi::GetLatchedCounterLow(uint32_t* value) {
    CSectionLock lock(&clockSection_);
    return ioBoard_->GetLatchedCounterLow(value);
}
uint32_t CIoCardSdkApi::ReservedOperation(uint32_t* value) {
    CSectionLock lock(&generalSection_);
    // The board's reserved operation ignores its argument and succeeds.
    return ioBoard_->ReservedOperation(0);
}

// ---------------------------------------------------------------- CPlayCardSdkApi

CPlayCardSdkApi::CPlayCardSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board)
    : CIoCardSdkApi(engine, board), playEngine_(engine), playBoard_(board) {}

uint32_t CPlayCardSdkApi::GetSerialNumber(uint32_t* serial) {
    CSectionLock lock(&generalSection_);
    return playBoard_->GetSerialNumber(serial);
}

uint32_t CPlayCardSdkApi::SetVideoSourceEx(std::wstring deviceName, uint32_t source) {
    CSectionLock lock(&generalSection_);
    if (!CSdkApi::SetVideoSource(0, source)) return 0;
    return playEngine_->SetVideoSourceEx(source, std::move(deviceName));
}

uint32_t CPlayCardSdkApi::SetVideoSource(uint32_t source) {
    CSectionLock lock(&generalSection_);
    if (!CSdkApi::SetVideoSource(0, source)) return 0;
    return playEngine_->SetVideoSource(source);
}

uint32_t CPlayCardSdkApi::SetVideoOutput(uint32_t output) {
    CSectionLock lock(&generalSection_);
    if (!CSdkApi::SetVideoOutput(0, output)) return 0;
    return playEngine_->SetVideoOutput(output);
}

uint32_t CPlayCardSdkApi::InitialEndOfFilePlaybackEvent(const wchar_t* name, QnHandle* event) {
    CSectionLock lock(&generalSection_);
    return playEngine_->InitialEndOfFilePlaybackEvent(name, event);
}

uint32_t CPlayCardSdkApi::CloseEndOfFilePlaybackEvent(QnHandle event) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CloseEndOfFilePlaybackEvent(event);
}

uint32_t CPlayCardSdkApi::VideoPlayLock() { return playEngine_->VideoPlayLock(); }

uint32_t CPlayCardSdkApi::VideoPlayUnlock() { return playEngine_->VideoPlayUnlock(); }

uint32_t CPlayCardSdkApi::EnableMediaFilePlayback() {
    CSectionLock lock(&generalSection_);
    return playEngine_->EnableMediaFilePlayback();
}

uint32_t CPlayCardSdkApi::DisableMediaFilePlayback() {
    CSectionLock lock(&generalSection_);
    return playEngine_->DisableMediaFilePlayback();
}

uint32_t CPlayCardSdkApi::GetAnalyzedMediaFileInformation(std::wstring path, uint32_t entry,
                                                          MediaFileInfoRecord* info) {
    CSectionLock lock(&generalSection_);
    return playEngine_->GetAnalyzedMediaFileInformation(std::move(path), entry, info);
}

uint32_t CPlayCardSdkApi::MediaNextOpen(std::wstring path) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextOpen(std::move(path));
}

uint32_t CPlayCardSdkApi::MediaNextSeek(MediaTimeCode start, MediaTimeCode stop) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSeek(start, stop);
}

uint32_t CPlayCardSdkApi::MediaNextPeek(MediaTimeCode* start, MediaTimeCode* stop) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextPeek(start, stop);
}

uint32_t CPlayCardSdkApi::MediaNextSetRate(double rate) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetRate(rate);
}

uint32_t CPlayCardSdkApi::MediaEnableAutoSwitch() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaEnableAutoSwitch();
}

uint32_t CPlayCardSdkApi::MediaDisableAutoSwitch() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaDisableAutoSwitch();
}

uint32_t CPlayCardSdkApi::MediaSwitch() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSwitch();
}

uint32_t CPlayCardSdkApi::MediaPlay() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaPlay();
}

uint32_t CPlayCardSdkApi::MediaPause() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaPause();
}

uint32_t CPlayCardSdkApi::MediaStop() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaStop();
}

uint32_t CPlayCardSdkApi::MediaEnableFirstFramePause() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaEnableFirstFramePause();
}

uint32_t CPlayCardSdkApi::MediaDisableFirstFramePause() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaDisableFirstFramePause();
}

uint32_t CPlayCardSdkApi::MediaGetStatus(uint32_t* state) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaGetStatus(state);
}

uint32_t CPlayCardSdkApi::MediaNextGetStatus(uint32_t* state) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextGetStatus(state);
}

uint32_t CPlayCardSdkApi::MediaSeek(MediaTimeCode start, MediaTimeCode stop) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSeek(start, stop);
}

uint32_t CPlayCardSdkApi::MediaPeek(MediaTimeCode* start, MediaTimeCode* stop) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaPeek(start, stop);
}

uint32_t CPlayCardSdkApi::MediaSetRate(double rate) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetRate(rate);
}

uint32_t CPlayCardSdkApi::MediaEnablePlaybackDve() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaEnablePlaybackDve();
}

uint32_t CPlayCardSdkApi::MediaDisablePlaybackDve() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaDisablePlaybackDve();
}

uint32_t CPlayCardSdkApi::MediaEnableWindowRatioAutoAdjust() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaEnableWindowRatioAutoAdjust();
}

uint32_t CPlayCardSdkApi::MediaDisableWindowRatioAutoAdjust() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaDisableWindowRatioAutoAdjust();
}

uint32_t CPlayCardSdkApi::MediaSetBackgroundPicture(const void* picture) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetBackgroundPicture(picture);
}

uint32_t CPlayCardSdkApi::MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetDveDestWindow(x, y, width, height);
}

uint32_t CPlayCardSdkApi::MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetDveSourceWindow(x, y, width, height);
}

uint32_t CPlayCardSdkApi::MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetDveDestWindow(x, y, width, height);
}

uint32_t CPlayCardSdkApi::MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetDveSourceWindow(x, y, width, height);
}

uint32_t CPlayCardSdkApi::MediaSetAudioVolumn(uint32_t volume) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::MediaSetBaseAudioVolumn(uint32_t volume) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetBaseAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::MediaGetBaseAudioVolumn(uint32_t* volume) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaGetBaseAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::MediaSetAudioChannel(uint32_t mode) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetAudioChannel(mode);
}

uint32_t CPlayCardSdkApi::MediaNextSetAudioVolumn(uint32_t volume) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::MediaNextSetAudioChannel(uint32_t mode) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetAudioChannel(mode);
}

uint32_t CPlayCardSdkApi::MediaEnableAudioMute() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaEnableAudioMute();
}

uint32_t CPlayCardSdkApi::MediaDisableAudioMute() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaDisableAudioMute();
}

uint32_t CPlayCardSdkApi::MediaEnableAudioVolumnAutoAdjust() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaEnableAudioVolumnAutoAdjust();
}

uint32_t CPlayCardSdkApi::MediaDisableAudioVolumnAutoAdjust() {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaDisableAudioVolumnAutoAdjust();
}

uint32_t CPlayCardSdkApi::MediaSetContrast(uint32_t value) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetContrast(value);
}

uint32_t CPlayCardSdkApi::MediaSetBrightness(uint32_t value) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetBrightness(value);
}

uint32_t CPlayCardSdkApi::MediaSetHue(uint32_t value) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetHue(value);
}

uint32_t CPlayCardSdkApi::MediaSetSaturation(uint32_t value) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetSaturation(value);
}

uint32_t CPlayCardSdkApi::MediaNextSetContrast(uint32_t value) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetContrast(value);
}

uint32_t CPlayCardSdkApi::MediaNextSetBrightness(uint32_t value) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetBrightness(value);
}

uint32_t CPlayCardSdkApi::MediaNextSetHue(uint32_t value) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetHue(value);
}

uint32_t CPlayCardSdkApi::MediaNextSetSaturation(uint32_t value) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetSaturation(value);
}

uint32_t CPlayCardSdkApi::MediaSetDvdAudioIndex(uint32_t index) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetDvdAudioIndex(index);
}

uint32_t CPlayCardSdkApi::MediaSetDvdSubPictureIndex(uint32_t index) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetDvdSubPictureIndex(index);
}

uint32_t CPlayCardSdkApi::MediaNextSetDvdAudioIndex(uint32_t index) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetDvdAudioIndex(index);
}

uint32_t CPlayCardSdkApi::MediaNextSetDvdSubPictureIndex(uint32_t index) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetDvdSubPictureIndex(index);
}

uint32_t CPlayCardSdkApi::MediaGetTimeCode(MediaTimeCode* timeCode) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaGetTimeCode(timeCode);
}

uint32_t CPlayCardSdkApi::MediaGetFileInformation(MediaFileInfoRecord* info) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaGetFileInformation(info);
}

uint32_t CPlayCardSdkApi::MediaNextGetFileInformation(MediaFileInfoRecord* info) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextGetFileInformation(info);
}

uint32_t CPlayCardSdkApi::MediaSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetMosaicRectangles(rectangles, count);
}

uint32_t CPlayCardSdkApi::MediaNextSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetMosaicRectangles(rectangles, count);
}

uint32_t CPlayCardSdkApi::MediaSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetVolumnShowBarMode(display, mode, window);
}

uint32_t CPlayCardSdkApi::MediaNextSetDemultiplexerNumber(uint32_t number) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaNextSetDemultiplexerNumber(number);
}

uint32_t CPlayCardSdkApi::MediaSetDVDSubEnable(uint32_t flag) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaSetDVDSubEnable(flag);
}

uint32_t CPlayCardSdkApi::MediaGetAudioPlaybackVolumn(uint32_t* first, uint32_t* second) {
    CSectionLock lock(&generalSection_);
    return playEngine_->MediaGetAudioPlaybackVolumn(first, second);
}

uint32_t CPlayCardSdkApi::Render0GetVideoFrameBuffer(MediaFrame* frame) {
    return playEngine_->Render0GetVideoFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::Render1GetVideoFrameBuffer(MediaFrame* frame) {
    return playEngine_->Render1GetVideoFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::Render0RenderOneVideoFrame(MediaFrame frame) {
    return playEngine_->Render0RenderOneVideoFrame(frame);
}

uint32_t CPlayCardSdkApi::Render1RenderOneVideoFrame(MediaFrame frame) {
    return playEngine_->Render1RenderOneVideoFrame(frame);
}

uint32_t CPlayCardSdkApi::Render0GetAudioFrameBuffer(MediaFrame* frame) {
    return playEngine_->Render0GetAudioFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::Render1GetAudioFrameBuffer(MediaFrame* frame) {
    return playEngine_->Render1GetAudioFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::Render0RenderOneAudioFrame(MediaFrame frame) {
    return playEngine_->Render0RenderOneAudioFrame(frame);
}

uint32_t CPlayCardSdkApi::Render1RenderOneAudioFrame(MediaFrame frame) {
    return playEngine_->Render1RenderOneAudioFrame(frame);
}

uint32_t CPlayCardSdkApi::RenderCaptureGetVideoFrameBuffer(MediaFrame* frame) {
    return playEngine_->RenderCaptureGetVideoFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::RenderCaptureRenderOneVideoFrame(MediaFrame frame) {
    return playEngine_->RenderCaptureRenderOneVideoFrame(frame);
}

uint32_t CPlayCardSdkApi::RenderCaptureGetAudioFrameBuffer(MediaFrame* frame) {
    return playEngine_->RenderCaptureGetAudioFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::RenderCaptureRenderOneAudioFrame(MediaFrame frame) {
    return playEngine_->RenderCaptureRenderOneAudioFrame(frame);
}

uint32_t CPlayCardSdkApi::RecorderOpen(uint32_t mode, uint32_t channel, uint32_t reserved, const wchar_t* file) {
    return playEngine_->RecorderOpen(mode, channel, reserved, file);
}

uint32_t CPlayCardSdkApi::RecorderConfig(uint32_t reserved1, uint32_t channel, RecorderConfiguration* config,
                                         uint32_t reserved2, const wchar_t* text) {
    return playEngine_->RecorderConfig(reserved1, channel, config, reserved2, text);
}

uint32_t CPlayCardSdkApi::RecorderStart(uint32_t mode, uint32_t channel, uint32_t reserved1, const wchar_t* reserved2) {
    return playEngine_->RecorderStart(mode, channel, reserved1, reserved2);
}

uint32_t CPlayCardSdkApi::RecorderStop(uint32_t mode, uint32_t channel, uint32_t reserved1, const wchar_t* reserved2) {
    return playEngine_->RecorderStop(mode, channel, reserved1, reserved2);
}

uint32_t CPlayCardSdkApi::RecorderReserved1(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return playEngine_->RecorderReserved1(a, b, c, d);
}

uint32_t CPlayCardSdkApi::RecorderReserved2(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return playEngine_->RecorderReserved2(a, b, c, d);
}

uint32_t CPlayCardSdkApi::RecorderGetCurrentFileLength(uint32_t reserved1, uint32_t channel, MediaTimeCode* length,
                                                       uint32_t reserved2, const wchar_t* reserved3) {
    return playEngine_->RecorderGetCurrentFileLength(reserved1, channel, length, reserved2, reserved3);
}

uint32_t CPlayCardSdkApi::RecorderCgEnable(uint32_t flag) { return playEngine_->RecorderCgEnable(flag); }

uint32_t CPlayCardSdkApi::RecorderPlaybackFrameToFile(std::wstring path) {
    return playEngine_->RecorderPlaybackFrameToFile(std::move(path));
}

uint32_t CPlayCardSdkApi::RecorderGetOneAudioFrame(uint32_t channel, MediaFrame* frame, uint32_t bytes) {
    return playEngine_->RecorderGetOneAudioFrame(channel, frame, bytes);
}

uint32_t CPlayCardSdkApi::RecorderGetOneVideoFrame(uint32_t channel, MediaFrame* frame, uint32_t reserved) {
    return playEngine_->RecorderGetOneVideoFrame(channel, frame, reserved);
}

uint32_t CPlayCardSdkApi::EnableCgOverlay() { return playEngine_->EnableCgOverlay(); }

uint32_t CPlayCardSdkApi::DisableCgOverlay() { return playEngine_->DisableCgOverlay(); }

uint32_t CPlayCardSdkApi::CgSetOverlayMode(uint32_t mode) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CgSetOverlayMode(mode);
}

uint32_t CPlayCardSdkApi::CgGetOverlayMode(uint32_t* mode) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CgGetOverlayMode(mode);
}

uint32_t CPlayCardSdkApi::CgClearScreen() { return playEngine_->CgClearScreen(); }

uint32_t CPlayCardSdkApi::CgUpdateOneFrame() {
    CSectionLock lock(&overlayUpdateSection_);
    return playEngine_->CgUpdateOneFrame();
}

uint32_t CPlayCardSdkApi::CgUpdateOneField() {
    CSectionLock lock(&overlayUpdateSection_);
    return playEngine_->CgUpdateOneField();
}

uint32_t CPlayCardSdkApi::EnableCGUpdateField() {
    CSectionLock lock(&generalSection_);
    return playEngine_->EnableCGUpdateField();
}

uint32_t CPlayCardSdkApi::DisableCGUpdateField() {
    CSectionLock lock(&generalSection_);
    return playEngine_->DisableCGUpdateField();
}

uint32_t CPlayCardSdkApi::EnableVideoPreviewWindow(uint32_t index) {
    CSectionLock lock(&generalSection_);
    return playEngine_->EnableVideoPreviewWindow(index);
}

uint32_t CPlayCardSdkApi::DisableVideoPreviewWindow(uint32_t index) {
    CSectionLock lock(&generalSection_);
    return playEngine_->DisableVideoPreviewWindow(index);
}

uint32_t CPlayCardSdkApi::VideoPreviewWindowSet(uint32_t index, QnWindow window, int32_t x, int32_t y, int32_t width,
                                                int32_t height) {
    CSectionLock lock(&generalSection_);
    return playEngine_->VideoPreviewWindowSet(index, window, x, y, width, height);
}

uint32_t CPlayCardSdkApi::EnableShowSafeMargins() {
    CSectionLock lock(&generalSection_);
    return playEngine_->EnableShowSafeMargins();
}

uint32_t CPlayCardSdkApi::DisableShowSafeMargins() {
    CSectionLock lock(&generalSection_);
    return playEngine_->DisableShowSafeMargins();
}

uint32_t CPlayCardSdkApi::EnableCapturedStreamPlayback() {
    CSectionLock lock(&generalSection_);
    return playEngine_->EnableCapturedStreamPlayback();
}

uint32_t CPlayCardSdkApi::DisableCapturedStreamPlayback() {
    CSectionLock lock(&generalSection_);
    return playEngine_->DisableCapturedStreamPlayback();
}

uint32_t CPlayCardSdkApi::CapturedStreamEnablePlaybackDve() {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamEnablePlaybackDve();
}

uint32_t CPlayCardSdkApi::CapturedStreamDisablePlaybackDve() {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamDisablePlaybackDve();
}

uint32_t CPlayCardSdkApi::CapturedStreamSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetDveDestWindow(x, y, width, height);
}

uint32_t CPlayCardSdkApi::CapturedStreamSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetDveSourceWindow(x, y, width, height);
}

uint32_t CPlayCardSdkApi::CapturedStreamEnableDelay() {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamEnableDelay();
}

uint32_t CPlayCardSdkApi::CapturedStreamDisableDelay() {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamDisableDelay();
}

uint32_t CPlayCardSdkApi::CapturedStreamSetDelayTime(uint32_t seconds, uint32_t frames) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetDelayTime(seconds, frames);
}

uint32_t CPlayCardSdkApi::CapturedStreamSetAudioVolumn(uint32_t volume) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::CapturedStreamSetBaseAudioVolumn(uint32_t volume) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetBaseAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::CapturedStreamGetBaseAudioVolumn(uint32_t* volume) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamGetBaseAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::CapturedStreamSetAudioChannel(uint32_t mode) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetAudioChannel(mode);
}

uint32_t CPlayCardSdkApi::CapturedStreamEnableAudioMute() {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamEnableAudioMute();
}

uint32_t CPlayCardSdkApi::CapturedStreamDisableAudioMute() {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamDisableAudioMute();
}

uint32_t CPlayCardSdkApi::CapturedStreamEnableAudioVolumnAutoAdjust() {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamEnableAudioVolumnAutoAdjust();
}

uint32_t CPlayCardSdkApi::CapturedStreamDisableAudioVolumnAutoAdjust() {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamDisableAudioVolumnAutoAdjust();
}

uint32_t CPlayCardSdkApi::CapturedStreamSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetVolumnShowBarMode(display, mode, window);
}

uint32_t CPlayCardSdkApi::CapturedStreamSetVideoBufferNumber(uint32_t count) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetVideoBufferNumber(count);
}

uint32_t CPlayCardSdkApi::CapturedStreamGetVideoBufferNumber(uint32_t* count) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamGetVideoBufferNumber(count);
}

uint32_t CPlayCardSdkApi::CapturedStreamSetAudioBufferNumber(uint32_t count) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetAudioBufferNumber(count);
}

uint32_t CPlayCardSdkApi::CapturedStreamGetAudioBufferNumber(uint32_t* count) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamGetAudioBufferNumber(count);
}

uint32_t CPlayCardSdkApi::CapturedStreamSetVideoMattingParam(const uint32_t* values) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetVideoMattingParam(values);
}

uint32_t CPlayCardSdkApi::CapturedStreamEnableVideoMatting() {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamEnableVideoMatting();
}

uint32_t CPlayCardSdkApi::CapturedStreamDisableVideoMatting() {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamDisableVideoMatting();
}

uint32_t CPlayCardSdkApi::CapturedStreamSetVideoKeyingParam(const float* values) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamSetVideoKeyingParam(values);
}

uint32_t CPlayCardSdkApi::CapturedStreamGetAudioVolumn(uint32_t* first, uint32_t* second) {
    CSectionLock lock(&generalSection_);
    return playEngine_->CapturedStreamGetAudioVolumn(first, second);
}

uint32_t CPlayCardSdkApi::SetVideoOverlayMode(uint32_t mode) {
    CSectionLock lock(&generalSection_);
    return playEngine_->SetVideoOverlayMode(mode);
}

uint32_t CPlayCardSdkApi::SetAudioPlayBackMode(uint32_t mode, uint32_t source) {
    CSectionLock lock(&generalSection_);
    return playEngine_->SetAudioPlayBackMode(mode, source);
}

uint32_t CPlayCardSdkApi::VideoStreamSetTransformEffect(uint32_t effect) {
    CSectionLock lock(&generalSection_);
    return playEngine_->VideoStreamSetTransformEffect(effect);
}

uint32_t CPlayCardSdkApi::VideoStreamSetTransformMode(uint32_t mode) {
    CSectionLock lock(&generalSection_);
    return playEngine_->VideoStreamSetTransformMode(mode);
}

uint32_t CPlayCardSdkApi::VideoStreamSetTransformEffectDuration(uint32_t duration) {
    CSectionLock lock(&generalSection_);
    return playEngine_->VideoStreamSetTransformEffectDuration(duration);
}

uint32_t CPlayCardSdkApi::VideoStreamTriggerTransform() {
    CSectionLock lock(&generalSection_);
    return playEngine_->VideoStreamTriggerTransform();
}

uint32_t CPlayCardSdkApi::HDMICaptureShowCrossbarProperty() {
    CSectionLock lock(&generalSection_);
    return playEngine_->HDMICaptureShowCrossbarProperty();
}

uint32_t CPlayCardSdkApi::SetPlayBackWriteCardEnable() {
    CSectionLock lock(&generalSection_);
    return playEngine_->SetPlayBackWriteCardEnable();
}

uint32_t CPlayCardSdkApi::SetPlayBackWriteCardDisable() {
    CSectionLock lock(&generalSection_);
    return playEngine_->SetPlayBackWriteCardDisable();
}

// ---------------------------------------------------------------- CVq8800playSdkApi

CVq8800playSdkApi::CVq8800playSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board)
    : CPlayCardSdkApi(engine, board), vqBoard_(board) {}
