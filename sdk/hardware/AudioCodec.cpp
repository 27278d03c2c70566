// The UDA1345TS audio codec driver on the L3 lines of FPGA register 108.
#include "sdk/hardware/AudioCodec.h"

#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaRegisters.h"

namespace {

// Counts the failed steps of a transfer.
class Steps {
public:
    // The argument is evaluated before this runs, so a failed step does not stop the later ones:
    // the sequence still runs to its end and only the result remembers the failure.
    void operator()(uint32_t result) { ok_ = ok_ && result != 0; }
    uint32_t Result() const { return ok_ ? 1 : 0; }

private:
    bool ok_ = true;
};

// Replaces one bit field and keeps the other bits: 0x80 with shift 2, width 1 and value 1 becomes
// 0x84. Value bits beyond the width are cut off, and a shift of 8 or more changes nothing.
uint8_t Update(uint8_t old, uint32_t shift, uint32_t width, uint32_t value) {
    if (shift >= 8) return old;
    const uint32_t mask = width >= 8 ? 0xFFu : ((1u << width) - 1u);
    return static_cast<uint8_t>((old & ~(mask << shift)) | ((value & mask) << shift));
}

}  // namespace

// ======================================================================== transfers

uint32_t CAudioCodecUda1345ts::L3SendByte(uint8_t byte) {
    if (released_ != 0) return 0;
    Steps s;
    s(L3Delay());
    for (int bit = 0; bit < 8; ++bit) {  // least significant bit first
        // The data line changes only while the clock is low, so it has settled before the rising
        // edge.
        s(ClearL3Clock());
        s(L3Delay());
        s(((byte >> bit) & 1) != 0 ? SetL3Data() : ClearL3Data());
        s(L3Delay());
        s(SetL3Clock());  // the codec latches the bit on this edge
        s(L3Delay());
    }
    return s.Result();
}

// L3MODE is low while the byte goes out, which marks it as an address; L3SendData keeps it high.
// Type 2 gives 0x14 | 2 = 0x16, the status address, and type 0 gives 0x14, the data address.
uint32_t CAudioCodecUda1345ts::L3SendAddress(uint8_t type) {
    Steps s;
    s(L3Delay());
    s(ClearL3Mode());
    s(L3Delay());
    s(L3SendByte(static_cast<uint8_t>(kDataAddress | type)));
    s(L3Delay());
    s(SetL3Mode());
    s(L3Delay());
    return s.Result();
}

uint32_t CAudioCodecUda1345ts::L3SendData(uint8_t byte) {
    Steps s;
    s(L3Delay());
    s(SetL3Mode());
    s(L3Delay());
    s(L3SendByte(byte));
    s(L3Delay());
    s(SetL3Mode());
    s(L3Delay());
    return s.Result();
}

// Sends the whole status copy: mode and clock are first brought high as the idle state, then the
// address and one data byte follow.
uint32_t CAudioCodecUda1345ts::WriteStatus() {
    if (released_ != 0) return 0;
    Steps s;
    s(L3Delay());
    s(SetL3Mode());
    s(L3Delay());
    s(SetL3Clock());
    s(L3Delay());
    s(L3SendAddress(2));
    s(L3Delay());
    s(L3SendData(status_));
    s(L3Delay());
    return s.Result();
}

uint32_t CAudioCodecUda1345ts::WriteData(uint32_t first, uint32_t count) {
    // Refuses ranges past the fourth register: first 2 with count 3 would end at 4.
    if (released_ != 0 || first > 3 || count > 4 || first + count - 1 > 3) return 0;
    Steps s;
    s(L3Delay());
    s(SetL3Mode());
    s(L3Delay());
    s(SetL3Clock());
    s(L3Delay());
    s(L3SendAddress(0));
    s(L3Delay());
    for (uint32_t i = 0; i < count; ++i) {
        // No register index is sent separately. The top two bits of the byte carry it, so field
        // changes must leave bits 6 and 7 alone.
        s(L3SendData(data_[first + i]));
        s(L3Delay());
        if (i + 1 < count) {  // a short dip of L3MODE between data bytes
            s(ClearL3Mode());
            s(L3Delay());
            s(SetL3Mode());
            s(L3Delay());
        }
    }
    return s.Result();
}

uint32_t CAudioCodecUda1345ts::SetStatusField(uint32_t index, uint32_t shift, uint32_t width, uint32_t value) {
    if (released_ != 0 || index != 0) return 0;
    // The copy changes before the transfer and is not put back if that fails, so the next
    // WriteStatus sends the new value. SetDataField works the same way.
    status_ = Update(status_, shift, width, value);
    return WriteStatus();
}

uint32_t CAudioCodecUda1345ts::SetDataField(uint32_t index, uint32_t shift, uint32_t width, uint32_t value) {
    if (released_ != 0 || index > 3) return 0;
    data_[index] = Update(data_[index], shift, width, value);
    return WriteData(index, 1);
}

uint32_t CAudioCodecUda1345ts::SetLevel(uint32_t level) {
    const uint32_t l = level > 63 ? 63 : level;
    // The register field runs opposite to the level: 63 stores 0, 20 stores 43 and 0 stores 63.
    return SetDataField(0, 0, 6, 63 - l);
}

uint32_t CAudioCodecUda1345ts::Init() {
    Steps s;
    s(L3Delay());
    s(SetL3Mode());
    s(L3Delay());
    s(SetL3Clock());
    s(L3Delay());
    // The copies are set before the transfers because those send them whole. In the four data
    // values the top two bits equal the index, from 00 in 0x00 to 11 in 0xC3.
    status_ = 0x21;
    data_[0] = 0x00;
    data_[1] = 0x40;
    data_[2] = 0x80;
    data_[3] = 0xC3;
    s(WriteStatus());
    s(WriteData(0, 4));
    // Level 63 stores 0 in bits 0-5, so register 0 goes out a second time with the same value.
    s(SetLevel(63));
    return s.Result();
}

// Turns the level down to its lowest, making data register 0 0x3F after Init's values; the bus
// stays claimed.
uint32_t CAudioCodecUda1345ts::Close() { return SetLevel(0); }
uint32_t CAudioCodecUda1345ts::SetData2Bit2() { return SetDataField(2, 2, 1, 1); }
uint32_t CAudioCodecUda1345ts::ClearData2Bit2() { return SetDataField(2, 2, 1, 0); }

// The return value is 1 whatever the line write gives.
uint32_t CAudioCodecUda1345ts::DriveControlBit3() {
    if (released_ != 0) return 1;  // control bit 3 is left alone while released
    if (selector_ != 0) {
        SetCodecControlBit3();
    } else {
        ClearCodecControlBit3();
    }
    return 1;
}

// The result tells whether the selector is set, not whether the line was cleared.
uint32_t CAudioCodecUda1345ts::ReleaseControlBit3() {
    if (released_ == 0) ClearCodecControlBit3();
    return selector_ != 0 ? 1 : 0;
}

uint32_t CAudioCodecUda1345ts::ReleaseBus() {
    // Both hooks run while released_ still has its old value, so an override can still send to the
    // codec here. In ClaimBus the flag also changes last, so transfers made from its hooks after a
    // release give 0.
    BeforeRelease();
    AfterRelease();
    released_ = 1;
    return 1;
}

uint32_t CAudioCodecUda1345ts::ClaimBus() {
    BeforeClaim();
    AfterClaim();
    released_ = 0;
    return 1;
}

// ======================================================================== FPGA lines

uint32_t CIoCardAudioCodecUda1345ts::Line(uint32_t bit, uint32_t value) {
    // Without an FPGA each line step gives 0, so a whole transfer reports 0.
    if (fpga_ == nullptr) return 0;
    // A locked read-modify-write of the register as it is now: the relay bit
    // (and anything else written meanwhile) is kept.
    return fpga_->WriteBit(qn::fpga::kCodecLines, bit, value);
}

// These overrides connect the base class's sequences to real lines. The base versions do nothing
// and give 1, so a transfer there succeeds without moving a line.
uint32_t CIoCardAudioCodecUda1345ts::SetL3Mode() { return Line(qn::fpga::kL3Mode, 1); }
uint32_t CIoCardAudioCodecUda1345ts::ClearL3Mode() { return Line(qn::fpga::kL3Mode, 0); }
uint32_t CIoCardAudioCodecUda1345ts::SetL3Clock() { return Line(qn::fpga::kL3Clock, 1); }
uint32_t CIoCardAudioCodecUda1345ts::ClearL3Clock() { return Line(qn::fpga::kL3Clock, 0); }
uint32_t CIoCardAudioCodecUda1345ts::SetL3Data() { return Line(qn::fpga::kL3Data, 1); }
uint32_t CIoCardAudioCodecUda1345ts::ClearL3Data() { return Line(qn::fpga::kL3Data, 0); }
uint32_t CIoCardAudioCodecUda1345ts::SetCodecControlBit3() { return Line(qn::fpga::kCodecControl3, 1); }
uint32_t CIoCardAudioCodecUda1345ts::ClearCodecControlBit3() { return Line(qn::fpga::kCodecControl3, 0); }

uint32_t CIoCardAudioCodecUda1345ts::L3Delay() {
    if (fpga_ == nullptr) return 0;
    // The time these ten calls take is the delay itself; their results are not used, and dropping
    // them would run the line changes together.
    for (int i = 0; i < 10; ++i) fpga_->RefreshL3Shadow();  // the bus's only pacing
    return 1;
}
