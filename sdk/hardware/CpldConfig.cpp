// The CPLD's JTAG configuration path.
#include "sdk/hardware/CpldConfig.h"
#include "sdk/hardware/PinWindowAccess.h"

#include <cstdio>
#include <new>

#include "platform/jam/JamPlayer.h"
#include "sdk/hardware/PciBridge.h"

// ------------------------------------------------------------------ CAlteraJtagConfig

CAlteraJtagConfig::CAlteraJtagConfig()
    : image_(new CAlteraCpldProgramFile), progressLock_(new qn::os::CriticalSection) {}

// The lock and the image are created in the constructor and the work buffer by AllocateWorkBuffer.
// All three are owned here through raw pointers, which is why the class cannot be copied.
CAlteraJtagConfig::~CAlteraJtagConfig() {
    delete[] workBuffer_;
    delete progressLock_;
    delete image_;
}

// These defaults let RunAction go through without a card. ReadTdo leaves its output untouched, so
// JtagIo sees the level 0 it started with.
uint32_t CAlteraJtagConfig::BeginAccess() { return 1; }
uint32_t CAlteraJtagConfig::EndAccess() { return 1; }
uint32_t CAlteraJtagConfig::Reserved1() { return 1; }
uint32_t CAlteraJtagConfig::Reserved2(uint32_t, uint32_t) { return 1; }
uint32_t CAlteraJtagConfig::SetTck(uint32_t) { return 1; }
uint32_t CAlteraJtagConfig::SetTms(uint32_t) { return 1; }
uint32_t CAlteraJtagConfig::SetTdi(uint32_t) { return 1; }
uint32_t CAlteraJtagConfig::ReadTdo(uint32_t*) { return 1; }

// Runs one JTAG clock cycle through the virtual pin methods, so a derived class supplies the real
// pins. TMS and TDI are set first, TDO is sampled before the clock rises, then TCK goes high and
// low again. Repeating each step stretches the cycle. The result is 0 when no read was asked for.
uint32_t CAlteraJtagConfig::JtagIo(uint32_t tms, uint32_t tdi, uint32_t read) {
    uint32_t tdo = 0;
    for (int i = 0; i < CVq8800ioCpldConfig::kRepeat; ++i) SetTms(tms);
    for (int i = 0; i < CVq8800ioCpldConfig::kRepeat; ++i) SetTdi(tdi);
    if (read != 0) {
        for (int i = 0; i < CVq8800ioCpldConfig::kRepeat; ++i) {
            uint32_t level = 0;
            // Each pass overwrites the one before, so the last sample counts; a failed read counts
            // as level 0.
            tdo = ReadTdo(&level) ? level : 0;
        }
    }
    for (int i = 0; i < CVq8800ioCpldConfig::kRepeat; ++i) SetTck(1);
    for (int i = 0; i < CVq8800ioCpldConfig::kRepeat; ++i) SetTck(0);
    return tdo;
}

uint32_t CAlteraJtagConfig::DelayMicroseconds(uint32_t microseconds) {
    // Sleep takes milliseconds. Anything below 1000 is raised to 1, so 300 gives 1 ms rather than
    // Sleep(0), and 5000 gives 5 ms.
    qn::os::Sleep(microseconds < 1000 ? 1 : microseconds / 1000);
    return 1;
}

void CAlteraJtagConfig::SetProgram(const uint8_t* address, uint32_t size) {
    if (address == nullptr || size < 1) {
        return;
    }
    // Stores the pointer without copying, so the bytes must stay valid until the run is over.
    program_ = address;
    programSize_ = size;
}

uint32_t CAlteraJtagConfig::AllocateWorkBuffer(uint32_t size) {
    delete[] workBuffer_;
    // A size of 0 still allocates one byte, so the pointer is not null and the call succeeds,
    // while the recorded size stays 0. The old buffer is already gone, so nothing is carried over.
    workBuffer_ = new (std::nothrow) uint8_t[size == 0 ? 1 : size];
    workBufferSize_ = workBuffer_ != nullptr ? size : 0;
    return workBuffer_ != nullptr ? 1 : 0;
}

// Runs one named action of the program image. The image is opened and its buffer and size fetched,
// pin access begins, and the player executes the code, calling back into JtagIo and
// DelayMicroseconds. SetPath or SetBuffer must have named the image beforehand.
uint32_t CAlteraJtagConfig::RunAction(const char* action, bool report) {
    uint8_t* code = nullptr;
    uint32_t size = 0;
    if (!image_->Open(CFpgaProgramFile::kModeRead) || !image_->GetBuffer(&code) || !image_->GetSize(&size)) {
        image_->Close();
        return 0;
    }
    if (!BeginAccess()) {
        image_->Close();
        return 0;
    }
    SetProgram(code, size);
    SetAction(action);
    qn::jam::Host host;
    // The callbacks capture nothing, so the object reaches them as the context pointer.
    host.context = this;
    host.jtagIo = [](void* self, uint32_t tms, uint32_t tdi, uint32_t read) {
        return static_cast<CAlteraJtagConfig*>(self)->JtagIo(tms, tdi, read);
    };
    host.delay = [](void* self, uint32_t us) { static_cast<CAlteraJtagConfig*>(self)->DelayMicroseconds(us); };
    if (report) {
        qn::jam::CheckValue(program_, programSize_);
    }
    int32_t errorOffset = -1;
    // The exit code and idcode are kept in members, so they can still be queried after the run.
    lastExitCode_ = qn::jam::Execute(program_, programSize_, action_.c_str(), host, &lastIdcode_, &errorOffset);
    if (report) {
        char text[64];
        std::snprintf(text, sizeof text, "Result : %d", lastExitCode_);
        qn::os::MessageBox(text, "CPLD");
    }
    const uint32_t ended = EndAccess();
    // The bytes of the program live in the image's buffer: forget them with it.
    program_ = nullptr;
    programSize_ = 0;
    // Success needs both a clean release of the pins and the player's success code.
    if (!ended) {
        return 0;
    }
    image_->Close();
    return lastExitCode_ == qn::jam::kExitSuccess ? 1 : 0;
}

uint32_t CAlteraJtagConfig::JamRead() { return RunAction("READ", false); }
uint32_t CAlteraJtagConfig::JamProgramWithReport() { return RunAction("PROGRAM", true); }
uint32_t CAlteraJtagConfig::JamProgram() { return RunAction("PROGRAM", false); }
uint32_t CAlteraJtagConfig::JamVerify() { return RunAction("VERIFY", false); }

// ------------------------------------------------------------------ CVq8800ioCpldConfig

CVq8800ioCpldConfig::CVq8800ioCpldConfig(uint32_t cardIndex, CVq8800playPciBridge* bridge)
    : cardIndex_(cardIndex), bridge_(bridge), sink_(dynamic_cast<qn::hw::PinWindowSink*>(bridge)) {}

uint32_t CVq8800ioCpldConfig::SetPin(uint32_t bit, uint32_t level) {
    if (level > 1) {
        return 0;
    }
    // pinWord_ remembers the level of all the pins, so changing one keeps the others. From 0x13AC,
    // raising TCK (bit 10) gives 0x17AC and lowering it gives 0x13AC again.
    pinWord_ = (pinWord_ & ~(1u << bit)) | (level << bit);
    // The whole word goes out scaled by 4, so 0x13AC is passed as 0x4EB0.
    qn::hw::WritePinWindow(sink_, pinWindow_, 4 * pinWord_, 0);
    return 1;
}

uint32_t CVq8800ioCpldConfig::SetTck(uint32_t level) { return SetPin(kTckBit, level); }
uint32_t CVq8800ioCpldConfig::SetTms(uint32_t level) { return SetPin(kTmsBit, level); }
uint32_t CVq8800ioCpldConfig::SetTdi(uint32_t level) { return SetPin(kTdiBit, level); }

uint32_t CVq8800ioCpldConfig::ReadTdo(uint32_t* level) {
    // The select bits stay set in pinWord_ afterwards. The initial word already contains them and
    // SetPin is used for bits 10 to 12 only, so this does not disturb the JTAG pins.
    pinWord_ |= kReadSelect;
    qn::hw::WritePinWindow(sink_, pinWindow_, 4 * pinWord_, 0);
    return bridge_->GetUserInput(0, level);
}

// Opens the pin window, sets user output 0 low, exercises the pins and leaves them at rest. The
// window must be open before the first pin write.
uint32_t CVq8800ioCpldConfig::BeginAccess() {
    if (!qn::hw::OpenPinWindow(bridge_, cardIndex_, &pinWindow_)) {
        return 0;
    }
    bridge_->SetUserOutput(0, 0);
    for (uint32_t (CVq8800ioCpldConfig::*pin)(uint32_t) :
         {&CVq8800ioCpldConfig::SetTck, &CVq8800ioCpldConfig::SetTms, &CVq8800ioCpldConfig::SetTdi}) {
        // Each pin goes 0, 1, 0, 1, 0, 1 and so ends high; the three calls after the loop bring
        // the pins to their resting levels.
        for (int i = 0; i < 6; ++i) {
            (this->*pin)(static_cast<uint32_t>(i % 2));
        }
    }
    SetTck(0);
    SetTms(1);
    SetTdi(0);
    if (!bridge_->SetUserOutput(0, 0)) {
        // The window is already open here, so a failed start has to undo it.
        Finish();
        return 0;
    }
    return 1;
}

uint32_t CVq8800ioCpldConfig::Finish() {
    // Every step runs even when an earlier one fails, so that nothing stays held.
    uint32_t ok = bridge_->SetUserOutput(0, 1);
    SetTck(0);
    SetTms(1);
    SetTdi(0);
    // Closed last, because the pin writes above still go through the window.
    ok &= qn::hw::ClosePinWindow(bridge_, &pinWindow_, false);
    return ok != 0 ? 1 : 0;
}

uint32_t CVq8800ioCpldConfig::EndAccess() { return bridge_ == nullptr ? 0 : Finish(); }
