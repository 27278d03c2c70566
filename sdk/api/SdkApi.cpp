// The base layer of the card's API object: board settings, tests and versions,
// field events, overlay buffer access, the memory helpers and the colour
// conversions. None of its operations takes a section.
#include "sdk/api/SdkApi.h"

#include <utility>

#include "sdk/base/MemOps.h"
#include "sdk/base/ArgbToYuv.h"
#include "sdk/hardware/BoardSupport.h"

// Stores the two pointers and makes no call on either, so building the object does not touch the
// board. Both must be valid by the first forwarded call.
CSdkApi::CSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board) : engine_(engine), board_(board) {}

// Deletes neither the engine nor the board support: they are held as plain pointers, and their
// owner must keep them alive until the last call on this object is over.
CSdkApi::~CSdkApi() = default;

uint32_t CSdkApi::RestoreDefault() { return board_->RestoreDefault(); }
uint32_t CSdkApi::InitialFieldEvent(const wchar_t* name, QnHandle* event) {
    return engine_->InitialFieldEvent(name, event);
}
uint32_t CSdkApi::UnregisterFieldEvent(QnHandle event) { return engine_->CloseFieldEvent(event); }
uint32_t CSdkApi::UnregisterFieldEventByName(const wchar_t* name) { return engine_->CloseFieldEventByName(name); }

// Works from a name instead of a handle: it opens the event to get a handle and then closes that
// handle. A null name is replaced by an empty string first, because building a std::wstring from a
// null pointer is undefined. If the open gives the null handle, the method returns 0 without a
// close; otherwise the result is that of the close.
uint32_t CSdkApi::CloseNamedEvent(const wchar_t* name) {
    const qn::os::Handle event = board_->OpenEvent(name != nullptr ? std::wstring(name) : std::wstring());
    if (event == qn::os::kNullHandle) return 0;
    return board_->CloseEvent(event);
}

uint32_t CSdkApi::CloseEvent(QnHandle event) { return board_->CloseEvent(event); }

// Turns the engine's form, a status plus a handle through a pointer, into a plain handle. A zero
// status gives 0 even if something was written to the local variable, so the caller has to test
// just the returned value.
QnHandle CSdkApi::GetFieldEvent(const wchar_t* name) {
    QnHandle event = 0;
    return engine_->GetFieldEvent(name, &event) ? event : 0;
}

// Makes the same engine call as InitialFieldEvent but folds the status into the handle: a status
// of 0 becomes handle 0, and a nonzero status is dropped in favour of the handle.
QnHandle CSdkApi::CreateFieldEvent(const wchar_t* name) {
    QnHandle event = 0;
    return engine_->InitialFieldEvent(name, &event) ? event : 0;
}

// Makes the same engine call as UnregisterFieldEvent. A change to how field events are closed has
// to be made in both places, or the two will drift apart.
uint32_t CSdkApi::UnregisterFieldEventHandle(QnHandle event) { return engine_->CloseFieldEvent(event); }
void CSdkApi::EmptyOperation() {}

// The 1 is fixed and does not come from the board call, so a caller cannot read from it how that
// call went.
uint32_t CSdkApi::GetCardTypeNumber(uint32_t* type) {
    board_->GetCardTypeNumber(type);
    return 1;
}

uint32_t CSdkApi::GetReservedValue(uint32_t* value) { return board_->GetReservedValue(value); }

// The board returns the kind as a value and this method stores it through the pointer itself, so
// kind must not be null. The other queries of this layer pass the caller's pointer on instead of
// writing through it.
uint32_t CSdkApi::GetCardKind(uint32_t* kind) {
    *kind = board_->GetCardKind();
    return 1;
}

uint32_t CSdkApi::GetLocalMemoryBase(uintptr_t* base) {
    board_->GetLocalMemoryBase(base);
    return 1;
}

// The result is 1 whatever the engine did. A caller that must know whether an address was supplied
// can set its pointer to null first and look at it afterwards.
uint32_t CSdkApi::CgGetBufferAddress(void** address) {
    engine_->CgGetBufferAddress(address);
    return 1;
}

// The casts make the helper see 32-bit words, and count is in those words: a count of 16 moves 64
// bytes. A byte length has to be divided by 4 first, or the copy runs four times too far.
void CSdkApi::Copy64(void* destination, const void* source, uint32_t count) {
    CMemOps::Copy64(static_cast<uint32_t*>(destination), static_cast<const uint32_t*>(source), count);
}
// The value is one 32-bit word, and count says how many such words to write: a count of 8 covers
// 32 bytes. The 64 in the name does not change the unit.
void CSdkApi::Fill64(void* destination, uint32_t value, uint32_t count) {
    CMemOps::Fill64(static_cast<uint32_t*>(destination), value, count);
}
void CSdkApi::Copy128(void* destination, const void* source, uint32_t count) {
    CMemOps::Copy128(static_cast<uint32_t*>(destination), static_cast<const uint32_t*>(source), count);
}

// Comes from the engine, while the mode, sync and input settings that follow are read from the
// board.
uint32_t CSdkApi::GetFieldNumber(uint32_t* value) { return engine_->GetFieldNumber(value); }
uint32_t CSdkApi::GetVideoMode(uint32_t* mode) { return board_->GetVideoMode(mode); }
uint32_t CSdkApi::SetVideoMode(uint32_t mode) { return board_->SetVideoMode(mode); }
uint32_t CSdkApi::GetInnerOrExtraSync(uint32_t* value) { return board_->GetInnerOrExtraSync(value); }
uint32_t CSdkApi::SetInnerOrExtraSync(uint32_t value) { return board_->SetInnerOrExtraSync(value); }
uint32_t CSdkApi::GetVideoInputStatus(uint32_t source, uint32_t* status) {
    return board_->GetVideoInputStatus(source, status);
}
uint32_t CSdkApi::GetVideoSource(uint32_t channel, uint32_t* value) { return board_->GetVideoSource(channel, value); }
// CPlayCardSdkApi calls this by its qualified name, with channel 0, while it holds the general
// section. A lock added here would therefore be taken inside that section.
uint32_t CSdkApi::SetVideoSource(uint32_t channel, uint32_t value) { return board_->SetVideoSource(channel, value); }
uint32_t CSdkApi::GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* value) {
    return board_->GetVideoOutput(channel, index, value);
}
uint32_t CSdkApi::SetVideoOutput(uint32_t channel, uint32_t value) { return board_->SetVideoOutput(channel, value); }
// Ignores both arguments and answers 1 without a board call.
uint32_t CSdkApi::SetVideoBlackLevel(uint32_t, uint32_t) { return 1; }
// Nothing is written through the pointer, so the caller's variable keeps its former value although
// the result is 1.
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
// From here to ReadLocalMemoryFrame the calls go to the engine and not to the board. Coordinates
// are passed on as given, with no range check in this layer.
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
// The pixel pointer comes first and the frame number second, the reverse of the line and column
// calls above, where the position comes first.
uint32_t CSdkApi::CgGetFrame(uint32_t* pixels, uint32_t frame) { return engine_->CgGetFrame(pixels, frame); }
uint32_t CSdkApi::CgSetFrame(const uint32_t* pixels, uint32_t frame) { return engine_->CgSetFrame(pixels, frame); }
uint32_t CSdkApi::ClearFrameMemory() { return engine_->ClearFrameMemory(); }
uint32_t CSdkApi::CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels) {
    return engine_->CgGetRectangle(x, y, width, height, pixels);
}
uint32_t CSdkApi::CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels) {
    return engine_->CgSetRectangle(x, y, width, height, pixels);
}
// Calls the virtual CgSetRectangle and not the engine, so a class that overrides CgSetRectangle
// changes this operation too. Such an override must not call CgPutRectangle, or the two would call
// each other without end.
uint32_t CSdkApi::CgPutRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels) {
    return CgSetRectangle(x, y, width, height, pixels);
}
// This operation and GetStatus20Bit0 go through the engine's ForwardToBoard2 and ForwardToBoard3
// although this object has a board pointer. Calling the board directly would leave out whatever
// the engine does on the way.
uint32_t CSdkApi::RestartVideoCapture() { return engine_->ForwardToBoard2(); }
uint32_t CSdkApi::GetStatus20Bit0(uint32_t* value) { return engine_->ForwardToBoard3(value); }
uint32_t CSdkApi::ReadLocalMemoryFrame(uint32_t* pixels) { return engine_->ReadCardFrame(pixels); }

// On the studio-range scale black (0, 0, 0) is Y 16 with Cb and Cr 128, and white (255, 255, 255)
// is Y 235 with Cb and Cr 128, so a result does not fill the range 0 to 255.
void CSdkApi::RgbToYCbCr(uint8_t r, uint8_t g, uint8_t b, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    qn::base::RgbToYCbCr(r, g, b, y, cb, cr);
}

// The destination needs height * ((width + 1) / 2) words. For 5 by 2 pixels that is (5 + 1) / 2 =
// 3 words a row and 6 words, or 24 bytes, in all. For an even width the integer division drops the
// half: 4 gives 5 / 2 = 2.
void CSdkApi::ArgbToYuv422(const uint32_t* source, uint32_t* destination, uint32_t width, uint32_t height) {
    qn::base::ArgbToYuv422(source, destination, width, height);
}

uint32_t CSdkApi::SetSwitchBit(uint32_t selector, uint32_t on) { return board_->SetSwitchBit(selector, on); }
uint32_t CSdkApi::TestFpgaRegisters() { return board_->TestFpgaRegisters(); }
uint32_t CSdkApi::IicTest() { return board_->IicTest(); }
uint32_t CSdkApi::EepromTest() { return board_->EepromTest(); }

// The stops and starts go straight to the board and not through the capture operations of
// CIoCardSdkApi, and their results are dropped. No section is held, so it is the caller's part to
// keep other threads from starting a channel while the test runs.
uint32_t CSdkApi::MemoryTest() {
    for (uint32_t channel = 0; channel < 4; ++channel) board_->StopAudioCapture(channel);
    for (uint32_t channel = 0; channel < 4; ++channel) board_->StopVideoCapture(channel);
    // Kept in a local variable because the restarts have to come after the test and before the
    // return.
    const uint32_t result = board_->MemoryTest();
    // Runs whatever the test returned, so a failed test does not leave capture stopped. The
    // earlier state is not recorded: channels 0 to 3 get their start calls whether or not they
    // were capturing before.
    for (uint32_t channel = 0; channel < 4; ++channel) board_->StartAudioCapture(channel);
    for (uint32_t channel = 0; channel < 4; ++channel) board_->StartVideoCapture(channel);
    return result;
}

uint32_t CSdkApi::BeginConfigDeviceAccess() { return board_->BeginConfigDeviceAccess(); }
uint32_t CSdkApi::EndConfigDeviceAccess() { return board_->EndConfigDeviceAccess(); }
uint32_t CSdkApi::ReadConfigDevice(uint8_t* buffer, uint32_t size) { return board_->ReadConfigDevice(buffer, size); }
// The path is this call's own copy and nothing reads it after the move, so it can be given up to
// the board call.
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
// One board operation does the whole job; it is not put together here from
// EraseAndProgramConfigDevice and VerifyConfigDevice. An override of those two therefore has no
// effect on this one.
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

// The record is a local variable, so its address is good just for the length of the call. If the
// board changes the record, the change is not passed back; the caller gets the return value alone.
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
// The board gets a pointer into this call's own string, which ends with the call. A name that is
// needed later must have been copied by then.
uint32_t CSdkApi::SetWriteLogFileName(std::wstring name) { return board_->SetWriteLogFileName(name.c_str()); }
