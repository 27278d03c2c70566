// The card's UDA1345TS audio codec on the three-wire L3 bus (register 108 of
// the FPGA: bit 0 L3MODE, bit 1 L3CLOCK, bit 2 L3DATA, bit 3 a fourth control
// line). The driver keeps copies of the codec's status register and four data
// registers and sends them whole; nothing reads the codec back.
//
// Register 108 also carries the audio relay (bit 7), switched by the FPGA's
// locked bit write. Each line change here is such a locked bit write of the
// current register too, so a relay change made while the codec is programmed
// is never overwritten.
#pragma once

#include <cstdint>

class CIoCardFpga;

class CAudioDecoder {
public:
    virtual ~CAudioDecoder() = default;
    virtual uint32_t SelectAudioInput(uint32_t) { return 1; }
    virtual uint32_t SetDecoderValue(uint32_t value) {
        decoderValue_ = value;
        return 1;
    }

protected:
    uint32_t decoderValue_ = 0;
};

class CAudioEncoder {
public:
    virtual ~CAudioEncoder() = default;
    virtual uint32_t SelectAudioOutput(uint32_t) { return 1; }
};

class CAudioCodec : public CAudioDecoder, public CAudioEncoder {
public:
    virtual uint32_t Init() { return 1; }
    virtual uint32_t Close() { return 1; }
    virtual uint32_t SetCodecValue(uint32_t) { return 1; }
    virtual uint32_t SetData2Bit2() { return 1; }
    virtual uint32_t ClearData2Bit2() { return 1; }
    virtual uint32_t CodecOperationA() { return 1; }
    virtual uint32_t CodecOperationB() { return 1; }
};

class CAudioCodecUda1345ts : public CAudioCodec {
public:
    static constexpr uint8_t kDataAddress = 0x14;
    static constexpr uint8_t kStatusAddress = 0x16;

    explicit CAudioCodecUda1345ts(uint32_t controlBit3Selector) : selector_(controlBit3Selector) {}

    uint32_t Init() override;
    uint32_t Close() override;
    uint32_t SetData2Bit2() override;
    uint32_t ClearData2Bit2() override;

    // Hooks of the bus claim and release (no effect).
    virtual uint32_t BeforeRelease() { return 1; }
    virtual uint32_t AfterRelease() { return 1; }
    virtual uint32_t BeforeClaim() { return 1; }
    virtual uint32_t AfterClaim() { return 1; }
    virtual uint32_t NoOperationE() { return 1; }
    virtual uint32_t NoOperationF() { return 1; }
    // The line operations (no effect in this class).
    virtual uint32_t SetL3Mode() { return 1; }
    virtual uint32_t ClearL3Mode() { return 1; }
    virtual uint32_t SetL3Clock() { return 1; }
    virtual uint32_t ClearL3Clock() { return 1; }
    virtual uint32_t SetL3Data() { return 1; }
    virtual uint32_t ClearL3Data() { return 1; }
    virtual uint32_t SetCodecControlBit3() { return 1; }
    virtual uint32_t ClearCodecControlBit3() { return 1; }
    virtual uint32_t L3Delay() { return 1; }

    // Output level 0..255 (above 63 taken as 63): data register 0 bits 0-5 := 63 - level.
    uint32_t SetLevel(uint32_t level);
    uint32_t SetStatusBit0() { return SetStatusField(0, 0, 1, 1); }
    uint32_t ClearStatusBit0() { return SetStatusField(0, 0, 1, 0); }
    uint32_t SetStatusBits1To3(uint32_t value) { return SetStatusField(0, 1, 3, value); }
    uint32_t SetStatusBits4To5(uint32_t value) { return SetStatusField(0, 4, 2, value); }
    uint32_t DriveControlBit3();
    uint32_t ReleaseControlBit3();
    uint32_t ReleaseBus();
    uint32_t ClaimBus();

    // Transfers (1 when every step succeeded; 0 while the bus is released or for refused arguments).
    uint32_t WriteStatus();
    uint32_t WriteData(uint32_t first, uint32_t count);
    uint32_t SetStatusField(uint32_t index, uint32_t shift, uint32_t width, uint32_t value);
    uint32_t SetDataField(uint32_t index, uint32_t shift, uint32_t width, uint32_t value);

    uint8_t GetStatusShadow() const { return status_; }
    uint8_t GetDataShadow(uint32_t index) const { return index < 4 ? data_[index] : 0; }
    uint32_t IsBusReleased() const { return released_; }

protected:
    uint32_t L3SendByte(uint8_t byte);
    uint32_t L3SendAddress(uint8_t type);
    uint32_t L3SendData(uint8_t byte);

    uint32_t constant_ = 5;
    uint32_t released_ = 0;
    uint32_t selector_;
    uint8_t status_ = 0;
    uint8_t data_[4] = {};
};

class CIoCardAudioCodecUda1345ts : public CAudioCodecUda1345ts {
public:
    explicit CIoCardAudioCodecUda1345ts(CIoCardFpga* fpga) : CAudioCodecUda1345ts(1), fpga_(fpga) {}

    uint32_t SetL3Mode() override;
    uint32_t ClearL3Mode() override;
    uint32_t SetL3Clock() override;
    uint32_t ClearL3Clock() override;
    uint32_t SetL3Data() override;
    uint32_t ClearL3Data() override;
    uint32_t SetCodecControlBit3() override;
    uint32_t ClearCodecControlBit3() override;
    uint32_t L3Delay() override;

private:
    uint32_t Line(uint32_t bit, uint32_t value);

    CIoCardFpga* fpga_;
};
