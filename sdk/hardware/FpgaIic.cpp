// The FPGA's IIC register (96) in pin mode and engine mode, and the audio
// codec's L3 lines on register 108. None of these take the FPGA mutex: the IIC
// master serialises the IIC operations with its own mutexes, and the codec
// driver is the only writer of the L3 lines.
#include "platform/os/Os.h"
#include "sdk/hardware/Fpga.h"

using namespace qn::fpga;

namespace {

constexpr uint32_t Bit(uint32_t bit) { return 1u << bit; }

}  // namespace

// ======================================================================== pin mode

uint32_t CFpga::StrobeIicPins() {
    if (noHardware_ != 0) return 1;
    uint32_t word = 0;
    if (ReadRegister(kIic, &word) == 0) return 0;
    word |= Bit(kIicPinStrobe);
    if (WriteRegister(kIic, &word) == 0) return 0;
    word &= ~Bit(kIicPinStrobe);
    if (WriteRegister(kIic, &word) == 0) return 0;
    // Wait for the FPGA to report the lines updated, at most kWaitTimeoutMs.
    // It looks before it yields: the lines are usually updated by the time of
    // the first read, and a yield on a busy machine may give the processor
    // away for a whole time slice, which over the thousands of strobes of
    // programming a chip made an open take minutes.
    const uint64_t end = qn::os::MonotonicTimeMs() + kWaitTimeoutMs;
    for (;;) {
        uint32_t status = 0;
        if (ReadRegister(kIic, &status) != 0 && (status & Bit(kIicPinStrobeDone)) != 0) return 1;
        if (qn::os::MonotonicTimeMs() >= end) return 0;
        qn::os::Sleep(0);
    }
}

namespace {

// Read-modify-write of one pin bit of register 96 (unlocked); nothing is
// written when the read fails.
uint32_t WritePinBit(CFpga& fpga, uint32_t bit, bool set) {
    uint32_t word = 0;
    if (fpga.ReadRegister(kIic, &word) == 0) return 0;
    word = set ? (word | Bit(bit)) : (word & ~Bit(bit));
    return fpga.WriteRegister(kIic, &word);
}

}  // namespace

uint32_t CFpga::SetIicSdaRelease(uint32_t release) {
    if (WritePinBit(*this, kIicPinSdaRelease, release != 0) == 0) return 0;
    return StrobeIicPins();
}

uint32_t CFpga::SetIicSda(uint32_t level) {
    if (SetIicSdaRelease(0) == 0) return 0;  // drive SDA first
    if (WritePinBit(*this, kIicPinSdaOut, level != 0) == 0) return 0;
    return StrobeIicPins();
}

uint32_t CFpga::GetIicSda(uint32_t* level) {
    if (level != nullptr) *level = 0;
    if (SetIicSdaRelease(1) == 0) return 0;
    uint32_t word = 0;
    if (ReadRegister(kIic, &word) == 0) return 0;
    if (level != nullptr) *level = (word & Bit(kIicPinSdaIn)) != 0 ? 1 : 0;
    return StrobeIicPins();
}

uint32_t CFpga::SetIicScl(uint32_t level) {
    if (WritePinBit(*this, kIicPinScl, level != 0) == 0) return 0;
    return StrobeIicPins();
}

// ======================================================================== engine mode

uint32_t CFpga::IicEngineStart(uint8_t device, uint32_t readFlag) {
    if (readFlag > 1) return 0;
    uint32_t word = static_cast<uint32_t>(device) << kIicCmdByteShift;
    word = readFlag == 1 ? (word | Bit(kIicCmdByteShift)) : (word & ~Bit(kIicCmdByteShift));
    word |= kIicCmdStart | kIicCmdWrite | kIicCmdGo;
    if (WriteRegister(kIic, &word) == 0) return 0;
    return WaitBit(kIic, kIicEngineBusy, 0, kIicEnginePolls);
}

uint32_t CFpga::IicEngineSendSubaddress(uint8_t, uint8_t byte) {
    if (WaitBit(kIic, kIicEngineState, 0, kIicEnginePolls) == 0) return 0;
    uint32_t word = (static_cast<uint32_t>(byte) << kIicCmdByteShift) | kIicCmdWrite | kIicCmdGo;
    if (WriteRegister(kIic, &word) == 0) return 0;
    return WaitBit(kIic, kIicEngineBusy, 0, kIicEnginePolls);
}

uint32_t CFpga::IicEngineSendData(uint8_t, const uint8_t* data) {
    if (data == nullptr) return 0;
    if (WaitBit(kIic, kIicEngineState, 0, kIicEnginePolls) == 0) return 0;
    uint32_t word = (static_cast<uint32_t>(*data) << kIicCmdByteShift) | kIicCmdStop | kIicCmdWrite | kIicCmdGo;
    if (WriteRegister(kIic, &word) == 0) return 0;
    if (WaitBit(kIic, kIicEngineBusy, 0, kIicEnginePolls) == 0) return 0;
    return WaitBit(kIic, kIicEngineState, 0, kIicEnginePolls);
}

uint32_t CFpga::IicEngineReadData(uint8_t* data) {
    uint32_t word = 0;
    const uint32_t ok = ReadRegister(kIic, &word);
    if (data != nullptr) *data = static_cast<uint8_t>(word >> kIicEngineRxShift);
    return ok;
}

uint32_t CFpga::IicEngineRequestRead(uint8_t) {
    uint32_t word = kIicCmdStop | kIicCmdRead | kIicCmdNoAck | kIicCmdGo;
    if (WriteRegister(kIic, &word) == 0) return 0;
    return WaitBit(kIic, kIicEngineBusy, 0, kIicEnginePolls);
}

// ======================================================================== L3 lines

uint32_t CIoCardFpga::RefreshL3Shadow() {
    uint32_t word = 0;
    const uint32_t ok = ReadRegister(kCodecLines, &word);
    if (ok != 0) l3Shadow_ = word;  // a failed read keeps the last known lines
    return ok;
}

uint32_t CIoCardFpga::WriteL3Bit(uint32_t bit, uint32_t value) {
    l3Shadow_ = value != 0 ? (l3Shadow_ | Bit(bit)) : (l3Shadow_ & ~Bit(bit));
    return WriteRegister(kCodecLines, &l3Shadow_);
}

uint32_t CIoCardFpga::SetL3Mode() { return WriteL3Bit(kL3Mode, 1); }
uint32_t CIoCardFpga::ClearL3Mode() { return WriteL3Bit(kL3Mode, 0); }
uint32_t CIoCardFpga::SetL3Clock() { return WriteL3Bit(kL3Clock, 1); }
uint32_t CIoCardFpga::ClearL3Clock() { return WriteL3Bit(kL3Clock, 0); }
uint32_t CIoCardFpga::SetL3Data() { return WriteL3Bit(kL3Data, 1); }
uint32_t CIoCardFpga::ClearL3Data() { return WriteL3Bit(kL3Data, 0); }
uint32_t CIoCardFpga::SetCodecControlBit3() { return WriteL3Bit(kCodecControl3, 1); }
uint32_t CIoCardFpga::ClearCodecControlBit3() { return WriteL3Bit(kCodecControl3, 0); }
