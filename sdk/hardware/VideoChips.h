// The video chips on the card's IIC bus: the SAA7114 video decoder (0x42/0x43)
// behind the generic decoder interface and the SAA7128 video encoder (0x88)
// behind the generic encoder interface. Each register access is a one-byte IIC
// transfer; bit fields are read-modify-writes of the IIC master. Register
// reads (ReadRegister, GetInputStatus, the self tests) report a failed IIC
// read as a failure; writes report 1 as the transfers do.
#pragma once

#include <cstdint>

class CIicMaster;

class CVideoDecoder {
public:
    explicit CVideoDecoder(CIicMaster* iic) : iic_(iic) {}
    virtual ~CVideoDecoder() = default;
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    virtual uint32_t ReadRegister(uint32_t subaddress, uint32_t* value);
    virtual uint32_t WriteRegister(uint32_t subaddress, uint32_t value);
    virtual uint32_t NoOp() { return 1; }
    virtual uint32_t Init() { return 1; }
    virtual uint32_t SetPal() { return 1; }
    virtual uint32_t SetNtsc() { return 1; }
    virtual uint32_t SetExtraSync() { return 1; }
    virtual uint32_t SetInnerSync() { return 1; }
    virtual uint32_t PulseRegister0E() { return 1; }
    // 1 when the input has a signal, 0 when it has none (or the status could not be read).
    virtual uint32_t GetInputStatus() { return 1; }
    virtual uint32_t SelectSource0() { return 1; }
    virtual uint32_t SelectSource8() { return 1; }
    virtual uint32_t SelectSource9() { return 1; }
    virtual uint32_t SelectSource10() { return 1; }
    virtual uint32_t SelectSource1() { return 1; }
    virtual uint32_t SelectSource2() { return 1; }
    virtual uint32_t SelectSource7() { return 1; }
    virtual uint32_t SelectSource3() { return 1; }
    virtual uint32_t SetInputLockMode0() { return 1; }
    virtual uint32_t SetInputLockMode1() { return 1; }
    virtual uint32_t SetContrast(uint32_t) { return 1; }
    virtual uint32_t SetBrightness(uint32_t) { return 1; }
    virtual uint32_t SetHue(uint32_t) { return 1; }
    virtual uint32_t SetSaturationEx(uint32_t, uint32_t) { return 1; }
    virtual uint32_t SetSaturation(uint32_t) { return 1; }
    virtual uint32_t SelfTest() { return 1; }

    uint8_t GetWriteAddress() const { return writeAddress_; }
    uint8_t GetReadAddress() const { return readAddress_; }

protected:
    uint32_t Put(uint8_t reg, uint8_t value);
    uint32_t Field(uint8_t reg, uint8_t value, uint32_t shift, uint32_t width);
    uint32_t Get(uint8_t reg, uint8_t* value);
    uint32_t PutTable(uint8_t first, const uint8_t* values, uint32_t count);
    // Register 88 bit 5 cleared, then set (the restart after a standard change).
    uint32_t RestartPulse();
    // 100 passes of 0x55 and 0xAA written and read back; 0 at the first mismatch.
    uint32_t RegisterTest(uint8_t reg);

    uint8_t writeAddress_ = 0;
    uint8_t readAddress_ = 0;
    CIicMaster* iic_;
};

// The register operations the SAA7113 and SAA7114 decoders share: the same
// subaddresses and bit fields for the restart of register 0E, the input status,
// source 1, the lock modes and the picture controls (each scales contrast its own way).
class CVideoDecoderSaa711x : public CVideoDecoder {
public:
    uint32_t PulseRegister0E() override;
    uint32_t GetInputStatus() override;
    uint32_t SelectSource1() override;
    uint32_t SetInputLockMode0() override;
    uint32_t SetInputLockMode1() override;
    uint32_t SetBrightness(uint32_t value) override;
    uint32_t SetHue(uint32_t value) override;
    uint32_t SetSaturation(uint32_t value) override;

protected:
    CVideoDecoderSaa711x(CIicMaster* iic, uint8_t writeAddress, uint8_t readAddress);
};

class CVideoDecoderSaa7114 : public CVideoDecoderSaa711x {
public:
    explicit CVideoDecoderSaa7114(CIicMaster* iic);

    // Register 0B for a contrast value 0..255.
    static uint8_t ScaleContrast(uint32_t value);

    uint32_t Init() override;
    uint32_t SetPal() override;
    uint32_t SetNtsc() override;
    uint32_t SetExtraSync() override;
    uint32_t SetInnerSync() override;
    uint32_t SelectSource0() override;
    uint32_t SelectSource7() override;
    uint32_t SetContrast(uint32_t value) override;
    uint32_t SelfTest() override;

    uint32_t ClearRegister83Field();  // register 83 bits 0-1 := 0
    uint32_t SetRegister83Field();    // register 83 bits 0-1 := 1
};

// The SAA7113 decoder (fitted on no card of this kit; nothing builds it).
class CVideoDecoderSaa7113 : public CVideoDecoderSaa711x {
public:
    explicit CVideoDecoderSaa7113(CIicMaster* iic);  // 0x48 / 0x49
    CVideoDecoderSaa7113(CIicMaster* iic, uint8_t writeAddress, uint8_t readAddress);

    static uint8_t ScaleContrast(uint32_t value);
    // 0 or 3: the input that SelectSource0 selects; any other variant selects none.
    void SetInputVariant(uint32_t variant) { inputVariant_ = variant; }

    uint32_t Init() override;
    uint32_t SetPal() override;
    uint32_t SetNtsc() override;
    uint32_t SetExtraSync() override;
    uint32_t SetInnerSync() override;
    uint32_t SelectSource0() override;
    uint32_t SetContrast(uint32_t value) override;
    uint32_t SelfTest() override;

private:
    uint32_t inputVariant_ = 0;
};

class CVideoEncoder {
public:
    explicit CVideoEncoder(CIicMaster* iic) : iic_(iic) {}
    virtual ~CVideoEncoder() = default;
    CVideoEncoder(const CVideoEncoder&) = delete;
    CVideoEncoder& operator=(const CVideoEncoder&) = delete;

    virtual uint32_t Init() { return 1; }
    virtual uint32_t Shutdown() { return 1; }
    virtual uint32_t ReadRegister(uint32_t subaddress, uint32_t* value);
    virtual uint32_t WriteRegister(uint32_t subaddress, uint32_t value);
    virtual uint32_t SetPal() { return 1; }
    virtual uint32_t SetNtsc() { return 1; }
    virtual uint32_t SetInnerSync() { return 1; }
    virtual uint32_t SetSyncInput(uint32_t) { return 1; }
    virtual uint32_t SetSyncOption(uint32_t) { return 1; }
    virtual uint32_t ClearReg62Bit7() { return 1; }
    virtual uint32_t NoOperation1() { return 1; }
    virtual uint32_t NoOperation2() { return 1; }
    virtual uint32_t NoOperation3() { return 1; }
    virtual uint32_t NoOperation4() { return 1; }
    virtual uint32_t NoOperation5() { return 1; }
    virtual uint32_t NoOperation6() { return 1; }
    virtual uint32_t NoOperation7() { return 1; }
    virtual uint32_t NoOperation8() { return 1; }
    virtual uint32_t SetReg5EBit6() { return 1; }
    virtual uint32_t ClearReg5EBit6() { return 1; }
    virtual uint32_t WriteReg5A(uint32_t) { return 1; }
    virtual uint32_t SetReg3ABit7() { return 1; }
    virtual uint32_t ClearReg3ABit7() { return 1; }
    virtual uint32_t SelectOutput0() { return 1; }
    virtual uint32_t SelectOutput1() { return 1; }
    virtual uint32_t SelectOutput2() { return 1; }
    virtual uint32_t SelectOutput3() { return 1; }
    virtual uint32_t SelfTest() { return 1; }

protected:
    uint32_t Put(uint8_t reg, uint8_t value);
    uint32_t Field(uint8_t reg, uint8_t value, uint32_t shift, uint32_t width);
    uint32_t Get(uint8_t reg, uint8_t* value);

    uint8_t writeAddress_ = 0;
    uint8_t readAddress_ = 0;
    CIicMaster* iic_;
};

class CVideoEncoderSaa7128 : public CVideoEncoder {
public:
    explicit CVideoEncoderSaa7128(CIicMaster* iic);
    CVideoEncoderSaa7128(CIicMaster* iic, uint8_t writeAddress, uint8_t readAddress);

    uint32_t Init() override;
    uint32_t Shutdown() override;
    uint32_t SetPal() override;
    uint32_t SetNtsc() override;
    uint32_t SetInnerSync() override;
    uint32_t ClearReg62Bit7() override;
    uint32_t SetReg5EBit6() override;
    uint32_t ClearReg5EBit6() override;
    uint32_t WriteReg5A(uint32_t value) override;
    uint32_t SetReg3ABit7() override;
    uint32_t ClearReg3ABit7() override;
    uint32_t SelfTest() override;

    void UseAlternateAddress();  // both address bytes 0x8C
    uint32_t SetExtraSync();
    uint32_t SetReg62Bit7();
    uint32_t EnableOutputs();
    uint32_t DisableOutputs();
    uint32_t SetReg3ABit3();
    uint32_t ClearReg3ABit3();
    uint32_t SetReg2DBit7();
    uint32_t ClearReg2DBit7();
    uint32_t SetReg2DBit6();
    uint32_t ClearReg2DBit6();

private:
    uint32_t Standard(bool pal);
};
