// The configuration-flash programmer: identification, bulk erase, page
// programming, read-back and verify over the flash's serial interface, and the
// FPGA reload through its configuration line.
#include "sdk/hardware/FpgaConfig.h"
#include "sdk/hardware/PinWindowAccess.h"

#include <cstdio>

#include "sdk/hardware/PciBridge.h"

namespace {

// Programs, reads back and checks the flash by moving its lines one level at a time. The base
// class holds the protocol: its operations open the image and the access period, keep the FPGA off
// the flash, identify the chip, run the transfer steps and end the access period. Identify has to
// come before erasing or reading, because it sets the capacity that bounds them. The steps reach
// the hardware through virtual pin calls, which the card class turns into writes of a cached pin
// word. A failing call returns 0 up the chain and stops the operation.
constexpr uint8_t kCmdWriteEnable = 0x06;
constexpr uint8_t kCmdBulkErase = 0xC7;
constexpr uint8_t kCmdReadStatus = 0x05;
constexpr uint8_t kCmdPageProgram = 0x02;
constexpr uint8_t kCmdReadBytes = 0x03;
constexpr uint8_t kCmdSiliconId = 0xAB;

// Mirrors the bit order, so bit 0 of the input becomes bit 7 of the result: 0x06 (00000110) gives
// 0x60 (01100000).
uint8_t Reverse(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<uint8_t>(r << 1 | ((b >> i) & 1u));
    }
    return r;
}

void Print(const char* text) {
    std::fputs(text, stdout);
    // Standard output may be buffered; without the flush, a text printed before a long erase could
    // appear only after it.
    std::fflush(stdout);
}

}  // namespace

// ------------------------------------------------------------------ CAlteraFpgaAsConfig

CAlteraFpgaAsConfig::CAlteraFpgaAsConfig()
    : image_(new CAlteraFpgaProgramFile), progressLock_(new qn::os::CriticalSection) {}

CAlteraFpgaAsConfig::~CAlteraFpgaAsConfig() {
    delete image_;
    delete progressLock_;
}

uint32_t CAlteraFpgaAsConfig::BeginAccess() { return 1; }
uint32_t CAlteraFpgaAsConfig::EndAccess() { return 1; }
uint32_t CAlteraFpgaAsConfig::EndAccessWithReset() { return 1; }
// The level stays as the caller set it. ShiftInRaw presets 0, so without an override the bytes
// read as 0x00 and Identify rejects the device.
uint32_t CAlteraFpgaAsConfig::ReadData(uint32_t*) { return 1; }
uint32_t CAlteraFpgaAsConfig::SetDclk(uint32_t) { return 1; }
uint32_t CAlteraFpgaAsConfig::SetNConfig(uint32_t) { return 1; }
uint32_t CAlteraFpgaAsConfig::SetAsdi(uint32_t) { return 1; }
uint32_t CAlteraFpgaAsConfig::SetNcs(uint32_t) { return 1; }
uint32_t CAlteraFpgaAsConfig::SetNce(uint32_t) { return 1; }
uint32_t CAlteraFpgaAsConfig::Reserved1(uint32_t) { return 1; }
uint32_t CAlteraFpgaAsConfig::Reserved2(uint32_t, uint32_t, uint32_t) { return 1; }
uint32_t CAlteraFpgaAsConfig::Reserved3(uint32_t, uint32_t) { return 1; }
uint32_t CAlteraFpgaAsConfig::Reserved4(uint32_t) { return 1; }
uint32_t CAlteraFpgaAsConfig::Settle() { return 1; }

uint32_t CAlteraFpgaAsConfig::GetProgress(uint32_t* state, uint32_t* percent) {
    // Both values are copied under one lock, so a polling thread gets a state and a percentage
    // from the same update.
    progressLock_->Enter();
    if (state != nullptr) {
        *state = progressState_;
    }
    if (percent != nullptr) {
        *percent = progressPercent_;
    }
    progressLock_->Leave();
    return 1;
}

void CAlteraFpgaAsConfig::SetProgress(uint32_t state, uint32_t percent) {
    progressLock_->Enter();
    progressState_ = state;
    progressPercent_ = percent;
    progressLock_->Leave();
    // The observer gets the arguments rather than the fields, and may itself call GetProgress
    // because the lock is already released.
    if (observer_ != nullptr) {
        observer_(observerContext_, state, percent);
    }
}

// Sends bit 0 first. The data line is set while the clock is low, so it is stable at the rising
// edge where the flash samples it. Image bytes go through here unreversed, and ShiftInRaw collects
// them in the same order, which lets VerifyPages compare them directly.
uint32_t CAlteraFpgaAsConfig::ShiftOut(uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
        if (!SetDclk(0) || !SetAsdi((byte >> bit) & 1u) || !SetDclk(1)) {
            return 0;
        }
    }
    return 1;
}

// The flash expects commands and addresses with the highest bit first, while ShiftOut starts at
// the lowest, so the byte is mirrored beforehand. 0x06 is passed on as 0x60 and appears on the
// line as 0,0,0,0,0,1,1,0.
uint32_t CAlteraFpgaAsConfig::SendCommand(uint8_t byte) { return ShiftOut(Reverse(byte)); }

// Clocks in eight bits and puts the first one in bit 0. The result is stored only after all eight
// have arrived, so a failure leaves the caller's byte unchanged.
uint32_t CAlteraFpgaAsConfig::ShiftInRaw(uint8_t* byte) {
    if (!Settle()) {
        return 0;
    }
    uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        uint32_t level = 0;
        if (!SetDclk(0)) {
            return 0;
        }
        qn::os::Sleep(0);
        if (!SetDclk(1)) {
            return 0;
        }
        qn::os::Sleep(0);
        if (!Settle() || !ReadData(&level)) {
            return 0;
        }
        if (level == 1) {
            value = static_cast<uint8_t>(value | 1u << bit);
        }
    }
    *byte = value;
    return 1;
}

// Status and silicon ID arrive highest bit first, so the raw byte is mirrored to get its numeric
// value. Image data skips this step.
uint32_t CAlteraFpgaAsConfig::ReadStatusByte(uint8_t* byte) {
    uint8_t raw = 0;
    if (!ShiftInRaw(&raw)) {
        return 0;
    }
    *byte = Reverse(raw);
    return 1;
}

// A low nCONFIG holds the FPGA in reset and a high nCE disables it, so it does not drive the flash
// lines itself. Raising chip select ends any command in progress, and the next falling edge starts
// a new one.
uint32_t CAlteraFpgaAsConfig::EnterProgramming() { return SetNConfig(0) && SetNce(1) && SetNcs(1) && Settle() ? 1 : 0; }

// nCE goes low before nCONFIG rises, so the FPGA is already enabled when the rising edge starts
// its configuration from the flash.
uint32_t CAlteraFpgaAsConfig::LeaveProgramming() { return SetNce(0) && SetNConfig(1) && SetNcs(1) && Settle() ? 1 : 0; }

// Callers must compare the result with 1: kWrongFile is -20, which would count as true in a plain
// test. The three zero bytes after the command are dummies that the flash needs before it sends
// the ID.
int32_t CAlteraFpgaAsConfig::Identify(uint32_t size, bool checkSize) {
    if (!SetNcs(0) || !SendCommand(kCmdSiliconId) || !SendCommand(0) || !SendCommand(0) || !SendCommand(0) ||
        !Settle()) {
        return 0;
    }
    uint8_t id = 0;
    if (!ReadStatusByte(&id)) {
        return 0;
    }
    switch (id) {
        case 0x10:
            units_ = 1;
            break;
        case 0x12:
            units_ = 4;
            break;
        case 0x14:
            units_ = 16;
            break;
        default:
            Print("\nError: Unsupported Device");
            return 0;
    }
    std::printf("\nInfo: Silicon ID - 0x%x \n", static_cast<unsigned>(id));
    std::printf("Info: Serial Configuration Device - EPCS%d\n", static_cast<int>(units_));
    std::fflush(stdout);
    // One unit is 131072 bytes (1 << 17), so 4 units give 524288 bytes and 16 give 2097152.
    capacity_ = units_ << 17;
    if (checkSize && size > capacity_) {
        Print("\nError: Wrong programming file");
        return kWrongFile;
    }
    return SetNcs(1) && Settle() ? 1 : 0;
}

// Expects the read-status command to be sent and chip select still low; the flash then repeats its
// status for as long as it is clocked. Bit 0 is the write-in-progress flag. The status is read
// before the time is checked, so a device that is already done succeeds even with a limit of 0.
uint32_t CAlteraFpgaAsConfig::WaitWriteDone(uint32_t limitMs) {
    const uint64_t start = qn::os::MonotonicTimeMs();
    for (;;) {
        uint8_t status = 0;
        if (!ReadStatusByte(&status)) {
            return 0;
        }
        if ((status & 1u) == 0) {
            return 1;
        }
        if (qn::os::MonotonicTimeMs() - start > limitMs) {
            return 0;  // the device never finished
        }
    }
}

uint32_t CAlteraFpgaAsConfig::Erase() {
    // Write enable must be a command of its own: the flash takes it over when chip select rises,
    // and ignores an erase without it.
    if (!SetNcs(0) || !SendCommand(kCmdWriteEnable) || !SetNcs(1) || !Settle()) {
        return 0;
    }
    // The erase starts at the rising edge of chip select, not with the last command bit.
    if (!SetNcs(0) || !SendCommand(kCmdBulkErase) || !SetNcs(1) || !Settle()) {
        return 0;
    }
    // Chip select stays low after this command so that WaitWriteDone can keep clocking out status
    // bytes.
    if (!SetNcs(0) || !SendCommand(kCmdReadStatus) || !Settle()) {
        return 0;
    }
    Print("Info: Erasing...\n");
    if (!WaitWriteDone(eraseWaitMs_)) {
        return 0;
    }
    Print("Info: Erase Done");
    return SetNcs(1) && Settle() ? 1 : 0;
}

uint32_t CAlteraFpgaAsConfig::ProgramPages(uint32_t size) {
    Print("\nInfo: Start programming process.\n");
    SetProgress(kProgramming, 0);
    // Rounds up without the overflow that adding 255 first could cause. 600 bytes give 2 full
    // pages and 1 partial page, so 3.
    const uint32_t pages = size / kPageBytes + (size % kPageBytes != 0 ? 1 : 0);
    if (!SetNcs(0) || !SendCommand(kCmdWriteEnable) || !SetNcs(1) || !Settle()) {
        return 0;
    }
    Print("\nInfo: Programming...\n");
    for (uint32_t page = 0; page < pages; ++page) {
        // The flash drops its write enable after a completed page program, so it is sent again for
        // each page.
        if (!SetNcs(0) || !SendCommand(kCmdWriteEnable) || !SetNcs(1) || !Settle()) {
            return 0;
        }
        // The address goes out as three bytes, highest first. Page 2 starts at 512 (0x000200),
        // sent as 00, 02, 00.
        const uint32_t address = page * kPageBytes;
        if (!SetNcs(0) || !SendCommand(kCmdPageProgram) || !SendCommand(static_cast<uint8_t>(address >> 16)) ||
            !SendCommand(static_cast<uint8_t>(address >> 8)) || !SendCommand(static_cast<uint8_t>(address)) ||
            !Settle()) {
            return 0;
        }
        // For 600 bytes, pages 0 and 1 take 256 bytes and page 2 takes the remaining 88. A size of
        // 512 has no remainder, so its last page is full.
        const uint32_t count = (page + 1 == pages && size % kPageBytes != 0) ? size % kPageBytes : kPageBytes;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t byte = 0;
            if (!image_->Read(&byte, 1) || !ShiftOut(byte)) {
                return 0;
            }
        }
        // Raising chip select starts the write of the page just sent; the status poll below has to
        // finish before the next page.
        if (!SetNcs(1) || !Settle()) {
            return 0;
        }
        if (!SetNcs(0) || !SendCommand(kCmdReadStatus) || !Settle() || !WaitWriteDone(pageWaitMs_) || !SetNcs(1) ||
            !Settle()) {
            return 0;
        }
        SetProgress(kProgramming, page * 100 / pages);
    }
    SetProgress(kProgramming, 100);
    Print("Info: Programming successful\n");
    return 1;
}

// Needs capacity_ from Identify. One read command at address 0 covers the whole device, because
// the flash advances the address itself while chip select stays low. Chip select is still low on
// return, and LeaveProgramming raises it.
uint32_t CAlteraFpgaAsConfig::ReadPages() {
    Print("Info: Reading...\n");
    SetProgress(kReading, 0);
    if (!SetNcs(0) || !SendCommand(kCmdReadBytes) || !SendCommand(0) || !SendCommand(0) || !SendCommand(0) ||
        !Settle()) {
        return 0;
    }
    for (uint32_t i = 0; i < capacity_; ++i) {
        uint8_t byte = 0;
        // A byte the image cannot take (a full caller buffer, a failing file) ends the read.
        if (!ShiftInRaw(&byte) || !image_->Write(&byte, 1)) {
            return 0;
        }
        if (i % kPageBytes == 0) {
            SetProgress(kReading, static_cast<uint32_t>(static_cast<uint64_t>(i) * 100 / capacity_));
        }
    }
    if (!Settle()) {
        return 0;
    }
    Print("Info: Read successful\n");
    SetProgress(kReading, 100);
    return 1;
}

uint32_t CAlteraFpgaAsConfig::VerifyPages(uint32_t size) {
    Print("Info: Verifying...\n");
    SetProgress(kVerifying, 0);
    // ProgramPages has moved the image position to the end, so the comparison must go back to the
    // first byte.
    if (!image_->Rewind()) {
        return 0;
    }
    if (!SetNcs(0) || !SendCommand(kCmdReadBytes) || !SendCommand(0) || !SendCommand(0) || !SendCommand(0) ||
        !Settle()) {
        return 0;
    }
    for (uint32_t i = 0; i < size; ++i) {
        uint8_t device = 0;
        uint8_t expected = 0;
        // The first differing byte ends the check with 0, the same result as a failed pin or image
        // call.
        if (!ShiftInRaw(&device) || !image_->Read(&expected, 1) || device != expected) {
            return 0;
        }
        if (i % kPageBytes == 0) {
            SetProgress(kVerifying, static_cast<uint32_t>(static_cast<uint64_t>(i) * 100 / size));
        }
    }
    Print("Info: Verify completed\n");
    SetProgress(kVerifying, 100);
    return SetNcs(1) && Settle() ? 1 : 0;
}

uint32_t CAlteraFpgaAsConfig::CloseAccessPeriod() {
    if (!EndAccess()) {
        return 0;
    }
    image_->Close();
    return 1;
}

// Returns 0 whatever the cleanup reports, so callers can clean up and fail in one statement.
uint32_t CAlteraFpgaAsConfig::FailAccessPeriod() {
    CloseAccessPeriod();
    return 0;
}

// Opens the image before the access period, so an unreadable file fails before any pin moves. On
// failure nothing is left for the caller to undo; after success the caller must finish with
// CloseAccessPeriod or FailAccessPeriod.
uint32_t CAlteraFpgaAsConfig::OpenForImage(uint32_t* size) {
    if (!image_->Open(CFpgaProgramFile::kModeRead)) {
        return 0;
    }
    if (!BeginAccess()) {
        image_->Close();
        return 0;
    }
    if (!image_->GetSize(size)) {
        return FailAccessPeriod();
    }
    return 1;
}

uint32_t CAlteraFpgaAsConfig::ReadDevice() {
    if (!BeginAccess()) {
        return 0;
    }
    if (!image_->Open(CFpgaProgramFile::kModeWrite) || !EnterProgramming() || Identify(0, false) != 1) {
        return FailAccessPeriod();
    }
    // A caller buffer must hold the whole device.
    uint32_t bufferSize = 0;
    // Checked after Identify, which sets capacity_, and before the long read. An EPCS4 needs a
    // buffer of at least 524288 bytes.
    if (image_->source() == CFpgaProgramFile::kSourceBuffer &&
        (!image_->GetSize(&bufferSize) || bufferSize < capacity_)) {
        return FailAccessPeriod();
    }
    // CopyBack has to run before the access period is closed, since closing the image frees the
    // buffer it copies from.
    if (!ReadPages() || !LeaveProgramming() || !image_->CopyBack()) {
        return FailAccessPeriod();
    }
    return CloseAccessPeriod();
}

uint32_t CAlteraFpgaAsConfig::RunProgram(bool verify) {
    uint32_t size = 0;
    if (!OpenForImage(&size)) {
        return 0;
    }
    // An empty image would leave an erased device behind.
    if (size == 0) {
        return FailAccessPeriod();
    }
    // The order protects the old content: Identify refuses an unknown device or an oversized image
    // before Erase runs. Verification comes before LeaveProgramming, while the FPGA is still held
    // off the flash.
    if (!EnterProgramming() || Identify(size, true) != 1 || !Erase() || !ProgramPages(size) ||
        (verify && !VerifyPages(size)) || !LeaveProgramming()) {
        return FailAccessPeriod();
    }
    return CloseAccessPeriod();
}

uint32_t CAlteraFpgaAsConfig::ProgramAndVerify() { return RunProgram(true); }
uint32_t CAlteraFpgaAsConfig::Program() { return RunProgram(false); }

uint32_t CAlteraFpgaAsConfig::Verify() {
    uint32_t size = 0;
    if (!OpenForImage(&size)) {
        return 0;
    }
    if (!EnterProgramming() || Identify(size, true) != 1 || !VerifyPages(size) || !LeaveProgramming()) {
        return FailAccessPeriod();
    }
    return CloseAccessPeriod();
}

uint32_t CAlteraFpgaAsConfig::Reload(bool reset) {
    if (!BeginAccess()) {
        return 0;
    }
    // A low pulse on nCONFIG makes the FPGA drop its configuration and load it again from the
    // flash. If a pin call fails, the access period is still ended.
    if (!SetNConfig(0) || !SetNConfig(1)) {
        reset ? EndAccessWithReset() : EndAccess();
        return 0;
    }
    return reset ? EndAccessWithReset() : EndAccess();
}

uint32_t CAlteraFpgaAsConfig::ReloadFpga() { return Reload(false); }
uint32_t CAlteraFpgaAsConfig::ReloadFpgaAndReset() { return Reload(true); }

// ------------------------------------------------------------------ CVq8800ioFpgaConfig

CVq8800ioFpgaConfig::CVq8800ioFpgaConfig(uint32_t cardIndex, CVq8800playPciBridge* bridge)
    : cardIndex_(cardIndex), bridge_(bridge), sink_(dynamic_cast<qn::hw::PinWindowSink*>(bridge)) {}

// The pin word selects the address, four bytes per step: 0x132C is written at offset 0x4CB0.
void CVq8800ioFpgaConfig::WritePins() { qn::hw::WritePinWindow(sink_, pinWindow_, 4 * pinWord_, 0); }

// Changes one bit of the cached word and writes the whole word, so the other pins keep their
// levels. Raising DCLK (bit 6) turns 0x132C into 0x136C. Levels above 1 are refused because they
// would spill into a neighbour: level 2 for nCE (bit 2) would set bit 3, nCONFIG.
uint32_t CVq8800ioFpgaConfig::SetPin(uint32_t bit, uint32_t level) {
    if (level > 1) {
        return 0;
    }
    pinWord_ = (pinWord_ & ~(1u << bit)) | (level << bit);
    WritePins();
    return 1;
}

uint32_t CVq8800ioFpgaConfig::SetDclk(uint32_t level) { return SetPin(kDclkBit, level); }
uint32_t CVq8800ioFpgaConfig::SetNConfig(uint32_t level) { return SetPin(kNConfigBit, level); }
uint32_t CVq8800ioFpgaConfig::SetAsdi(uint32_t level) { return SetPin(kAsdiBit, level); }
uint32_t CVq8800ioFpgaConfig::SetNcs(uint32_t level) { return SetPin(kNcsBit, level); }
uint32_t CVq8800ioFpgaConfig::SetNce(uint32_t level) { return SetPin(kNceBit, level); }

uint32_t CVq8800ioFpgaConfig::ReadData(uint32_t* level) {
    // These bits are outside the pins that SetPin changes, so they stay set in later writes.
    pinWord_ |= kReadSelect;
    WritePins();
    return bridge_->GetUserInput(0, level);
}

// Idle levels: clock and data low, flash deselected, FPGA not held in reset. Needs a mapped
// window, so it runs after the window is opened and before it is closed.
void CVq8800ioFpgaConfig::RestPins() {
    SetDclk(0);
    SetNConfig(1);
    SetAsdi(0);
    SetNcs(1);
    SetNce(1);
}

uint32_t CVq8800ioFpgaConfig::BeginAccess() {
    uint32_t count = 0;
    // Card index 1 needs a count of at least 2.
    if (bridge_ == nullptr || !bridge_->GetCardCount(&count) || count < cardIndex_ + 1) {
        return 0;
    }
    if (!qn::hw::OpenPinWindow(bridge_, cardIndex_, &pinWindow_)) {
        return 0;
    }
    RestPins();
    if (!bridge_->SetUserOutput(0, 0)) {
        // The window is already open here, so it must be closed again; callers do not end an
        // access period that failed to begin.
        Finish(false);
        return 0;
    }
    return 1;
}

uint32_t CVq8800ioFpgaConfig::Finish(bool reset) {
    // Every step runs even when an earlier one fails, so that nothing stays held.
    uint32_t ok = bridge_->SetUserOutput(0, 1);
    RestPins();
    ok &= qn::hw::ClosePinWindow(bridge_, &pinWindow_, reset);
    return ok != 0 ? 1 : 0;
}

uint32_t CVq8800ioFpgaConfig::EndAccess() { return bridge_ == nullptr ? 0 : Finish(false); }
uint32_t CVq8800ioFpgaConfig::EndAccessWithReset() { return bridge_ == nullptr ? 0 : Finish(true); }
