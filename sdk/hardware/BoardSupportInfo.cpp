// Versions, board information, the card clock and the field interrupts of
// the board-support object.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/Os.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/PciBridge.h"

namespace {

constexpr uint32_t kUnprogrammed = 0xFFFFFFFFu;

// Field periods in 100-ns units: 20 ms at 625 lines, 1/59.94 s (1,001,000 / 6) at 525.
constexpr uint64_t kPalField = 200000;
constexpr uint64_t kNtscFieldNumerator = 1001000;
constexpr uint64_t kNtscFieldDenominator = 6;

// Sleeps until the next field edge of a free-running field clock.
void SleepUntilNextField(bool pal) {
    const uint64_t now = qn::os::MonotonicTime100ns();
    uint64_t next = 0;
    if (pal) {
        next = (now / kPalField + 1) * kPalField;
    } else {
        const uint64_t field = now * kNtscFieldDenominator / kNtscFieldNumerator;
        next = ((field + 1) * kNtscFieldNumerator + kNtscFieldDenominator - 1) / kNtscFieldDenominator;
    }
    const uint64_t ms = (next - now + 9999) / 10000;
    qn::os::Sleep(static_cast<uint32_t>(ms));
}

// "%.4d" of the number, read back as hexadecimal digits.
uint32_t DecimalDigitsAsHex(uint32_t number) {
    char text[16];
    std::snprintf(text, sizeof(text), "%.4u", number);
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

}  // namespace

// ======================================================================== versions

uint32_t CBoardSupport::GetFPGAVersion(uint32_t* version) {
    if (version == nullptr) return 0;
    uint32_t v = 0;
    if (fpga_->GetFpgaVersion(&v) == 0) return 0;
    fpgaVersion_ = v;
    *version = v;
    return 1;
}

uint32_t CBoardSupport::GetCardTypeNumber(uint32_t* type) { return fpga_->GetCardType(type); }

uint32_t CBoardSupport::GetReservedValue(uint32_t* value) {
    if (value == nullptr) return 0;
    *value = 0;
    return 1;
}

uint32_t CBoardSupport::GetLocalMemoryBase(uintptr_t* base) {
    if (base == nullptr) return 0;
    *base = localMemoryBase_;
    return 1;
}

uint32_t CBoardSupport::GetDriverVersion(uint32_t* version) {
    if (version == nullptr) return 0;
    uint32_t v = 0;
    if (bridge_->GetDriverVersion(&v) == 0) return 0;
    driverVersion_ = v;
    *version = v;
    return 1;
}

uint32_t CBoardSupport::GetChipsetClass(uint32_t* chipsetClass) {
    if (chipsetClass == nullptr) return 0;
    uint32_t v = 0;
    if (bridge_->GetChipsetClass(&v) == 0) return 0;
    chipsetClass_ = v;
    *chipsetClass = v;
    return 1;
}

uint32_t CBoardSupport::GetBoardVersion(uint32_t* version) {
    if (version == nullptr) return 0;
    // A version that cannot be read is taken as unprogrammed, so the output is always written.
    uint32_t v = kUnprogrammed;
    if (nvram_->GetBoardVersion(&v) == 0) v = kUnprogrammed;
    if (v == kUnprogrammed) v = cardVersion_;
    cardVersion_ = v;
    *version = v;
    return 1;
}

uint32_t CBoardSupport::GetCardVersion(uint32_t* version) {
    if (version == nullptr) return 0;
    uint32_t v = 0;
    if (GetBoardVersion(&v) == 0) return 0;
    if (v == kUnprogrammed) v = CGlobalVars::kDefaultCardVersion;
    cardVersion_ = v;
    *version = v;
    return 1;
}

uint32_t CBoardSupport::SetBoardVersion(uint32_t version) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8),
                              static_cast<uint8_t>(version >> 16), 0};
    nvram_->SetBoardVersion(bytes);
    // Read back as the EEPROM holds it, in the byte order GetBoardVersion gives.
    uint32_t written = 0, back = 0;
    std::memcpy(&written, bytes, sizeof(written));
    if (nvram_->GetBoardVersion(&back) == 0) return 0;
    return back == written ? 1 : 0;
}

// ======================================================================== board information and serial number

uint32_t CBoardSupport::SetBoardInformation(uint32_t field1, uint32_t field2, uint32_t field3, uint32_t field4,
                                            uint32_t field5) {
    return nvram_->SetBoardInformation(field1, field2, field3, field4, field5);
}

uint32_t CBoardSupport::GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3, uint32_t* field4,
                                            uint32_t* field5) {
    return nvram_->GetBoardInformation(field1, field2, field3, field4, field5);
}

uint32_t CBoardSupport::GetSerialNumber(uint32_t* serial) {
    if (serial == nullptr) return 0;
    uint32_t f1 = 0, f2 = 0, f3 = 0, f4 = 0, f5 = 0;
    if (CBoardSupport::GetBoardInformation(&f1, &f2, &f3, &f4, &f5) == 0) return 0;
    *serial = (f4 & 0xFFFF0000u) + (f5 & 0xFFFFu);
    return 1;
}

uint32_t CVq8800ioBoardSupport::GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3,
                                                    uint32_t* field4, uint32_t* field5) {
    if (CBoardSupport::GetBoardInformation(field1, field2, field3, field4, field5) == 0) return 0;
    if (fpgaVersion_ == kSerialInFpgaVersion) {
        // This FPGA keeps the serial number itself: its two halves in decimal
        // digits become the board's hexadecimal serial fields.
        uint32_t serial = 0;
        vqFpga_->GetSerialNumber(&serial);
        *field5 = serial;
        *field4 = (DecimalDigitsAsHex(serial >> 16) << 16) | 1;
        *field5 = DecimalDigitsAsHex(serial & 0xFFFF);
    }
    return 1;
}

uint32_t CVq8800ioBoardSupport::GetSerialNumber(uint32_t* serial) {
    if (serial == nullptr) return 0;
    if (fpgaVersion_ == kSerialInFpgaVersion) return vqFpga_->GetSerialNumber(serial);
    return CBoardSupport::GetSerialNumber(serial);
}

// ======================================================================== card clock

uint32_t CIoCardBoardSupport::GetDirectShowTimer(int64_t* time) {
    if (time == nullptr) return 0;
    if (globals_ != nullptr ? globals_->GetNoHardware() : noHardware_ != 0) {
        // 100 ticks a millisecond, as the card counts; 64 bits so it never wraps.
        *time = static_cast<int64_t>(msClock_() * 100u);
        return 1;
    }
    // Latch and both halves under one hold of the FPGA mutex, so another
    // process's latch cannot fall between the two reads.
    uint64_t ticks = 0;
    {
        CNamedMutexLock lock(globals_ != nullptr ? globals_->GetFpgaMutex() : nullptr);
        ioFpga_->ReadLatchedCounter(&ticks);
    }
    *time = static_cast<int64_t>(ticks);
    return 1;
}

uint32_t CIoCardBoardSupport::GetLatchedCounterLow(uint32_t* value) {
    if (value == nullptr) return 0;
    CNamedMutexLock lock(globals_ != nullptr ? globals_->GetFpgaMutex() : nullptr);
    ioFpga_->ReadLatchedCounterLow(value);
    return 1;
}

uint32_t CIoCardBoardSupport::GetFpgaRegister244(uint32_t* value) {
    if (value == nullptr) return 0;
    ioFpga_->GetRegister244(value);
    return 1;
}

// ======================================================================== field interrupts

uint32_t CBoardSupport::WaitFieldInterrupt() {
    if (noHardware_ != 0) {
        // No card to wait for: keep the field rhythm of the video mode.
        SleepUntilNextField(isPal_ != 0);
        return 1;
    }
    if (bridge_->EnableLocalInterrupt(1) == 0) return 0;
    if (bridge_->WaitLocalInterrupt(1) == 0) return 0;
    return fpga_->AcknowledgeFieldInterrupt();
}

uint32_t CBoardSupport::WaitLocalInterrupt() {
    if (localInterruptRegistered_ == 0) {
        EnableFieldInterrupt();
        if (bridge_->RegisterAuxLocalInterruptNotification() == 0) return 0;
        localInterruptRegistered_ = 1;
    }
    if (bridge_->EnableLocalInterrupt(1) == 0) return 0;
    if (bridge_->WaitAuxLocalInterrupt() == 0) return 0;
    return fpga_->AcknowledgeFieldInterrupt() != 0 ? 1 : 0;
}
