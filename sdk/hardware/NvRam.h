// The card's 256-byte IIC EEPROM at 0xA0: the persisted settings at fixed
// byte offsets, the board version and the board-information block.
//
// Every byte costs one IIC transfer followed by a pause (the EEPROM's 20 ms
// write cycle, also kept after reads), taken outside the IIC mutexes. Every
// get reads the EEPROM again. A get whose IIC read failed reports 0 (its
// output is then not written), so a bus fault never looks like an erased
// EEPROM; sets report 1 as the transfers do. Arguments out of range report 0
// and touch nothing.
#pragma once

#include <cstdint>

class CIicMaster;

class CNonvolatileRam {
public:
    static constexpr uint32_t kDefaultBytePauseMs = 20;

    explicit CNonvolatileRam(CIicMaster* iic) : iic_(iic) {}
    virtual ~CNonvolatileRam() = default;
    CNonvolatileRam(const CNonvolatileRam&) = delete;
    CNonvolatileRam& operator=(const CNonvolatileRam&) = delete;

    void SetNoHardwareMode(uint32_t flag) { noHardware_ = flag; }
    uint32_t GetNoHardwareMode() const { return noHardware_; }
    // The pause after every byte (tests shorten it).
    void SetBytePause(uint32_t ms) { pauseMs_ = ms; }

    // Byte access: 1, or 0 when an IIC read failed (ReadBytes, WriteBitField).
    uint32_t WriteBytes(uint32_t offset, const uint8_t* source, uint32_t count);
    uint32_t ReadBytes(uint32_t offset, uint8_t* destination, uint32_t count);
    uint32_t WriteBitField(uint32_t offset, const uint8_t* value, uint32_t shift, uint32_t width);
    // Writes 0..47 to bytes 0..47 and reads them back, then 0xFF likewise; 0 at
    // the first mismatch (or failed read). Leaves the bytes at 0xFF when it passes.
    uint32_t SelfTest();

    virtual uint32_t SetBoardVersion(const uint8_t* version);
    virtual uint32_t GetBoardVersion(uint32_t* version);
    virtual uint32_t SetBoardInformation(uint32_t field1, uint32_t field2, uint32_t field3, uint32_t field4,
                                         uint32_t field5);
    virtual uint32_t GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3, uint32_t* field4,
                                         uint32_t* field5);
    virtual uint32_t SetSwitchFlag(uint32_t flag);
    virtual uint32_t GetSwitchFlag(uint32_t* flag);
    virtual uint32_t GetVideoMode(uint32_t* mode);
    virtual uint32_t SetVideoMode(uint32_t mode);
    virtual uint32_t GetInnerOrExtraSync(uint32_t* code);
    virtual uint32_t SetInnerOrExtraSync(uint32_t code);
    virtual uint32_t GetVideoSource(uint32_t channel, uint32_t* code);
    virtual uint32_t SetVideoSource(uint32_t channel, uint32_t code);
    virtual uint32_t GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* value);
    virtual uint32_t SetVideoOutput(uint32_t channel, uint32_t index, uint32_t value);
    virtual uint32_t GetSetting59(uint32_t* value);
    virtual uint32_t SetSetting59(uint32_t value);
    virtual uint32_t GetVideoInputLockMode(uint32_t* mode);
    virtual uint32_t SetVideoInputLockMode(uint32_t mode);
    virtual uint32_t GetAudioSource(uint32_t channel, uint32_t* code);
    virtual uint32_t SetAudioSource(uint32_t channel, uint32_t code);
    virtual uint32_t GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* value);
    virtual uint32_t SetAudioOutput(uint32_t channel, uint32_t index, uint32_t value);
    virtual uint32_t GetEncoderParameter(uint32_t* value);
    virtual uint32_t SetEncoderParameter(uint32_t value);
    virtual uint32_t GetFpgaParameter36(uint32_t* value);
    virtual uint32_t SetFpgaParameter36(uint32_t value);
    virtual uint32_t GetFpgaParameter44(uint32_t* value);
    virtual uint32_t SetFpgaParameter44(uint32_t value);
    virtual uint32_t GetFpgaParameter48(uint32_t* value);
    virtual uint32_t SetFpgaParameter48(uint32_t value);
    virtual uint32_t GetSetting70(uint32_t* value);
    virtual uint32_t SetSetting70(uint32_t value);
    virtual uint32_t GetControlBit3Mode(uint32_t* value);
    virtual uint32_t SetControlBit3Mode(uint32_t value);
    virtual uint32_t GetContrast(uint32_t channel, uint32_t* value);
    virtual uint32_t SetContrast(uint32_t channel, uint32_t value);
    virtual uint32_t GetBrightness(uint32_t channel, uint32_t* value);
    virtual uint32_t SetBrightness(uint32_t channel, uint32_t value);
    virtual uint32_t GetHue(uint32_t channel, uint32_t* value);
    virtual uint32_t SetHue(uint32_t channel, uint32_t value);
    virtual uint32_t GetSaturation(uint32_t channel, uint32_t component, uint32_t* value);
    virtual uint32_t SetSaturation(uint32_t channel, uint32_t component, uint32_t value);
    virtual uint32_t SetMediaBaseAudioVolumn(uint32_t level);
    virtual uint32_t GetMediaBaseAudioVolumn(uint32_t* level);
    virtual uint32_t SetCapturedStreamBaseAudioVolumn(uint32_t level);
    virtual uint32_t GetCapturedStreamBaseAudioVolumn(uint32_t* level);
    virtual uint32_t SetSetting96(uint32_t value);
    virtual uint32_t GetSetting96(uint8_t* value);
    virtual uint32_t SetSetting100(uint32_t value);
    virtual uint32_t GetSetting100(uint8_t* value);
    virtual uint32_t SetSetting223(const uint8_t* value);
    virtual uint32_t GetSetting223(uint8_t* value);

protected:
    uint32_t WriteByteAt(uint32_t offset, uint8_t value) { return WriteBytes(offset, &value, 1); }
    // One byte through a read clamp (kNoClamp: none); 0 when the read failed.
    uint32_t GetByte(uint32_t offset, uint32_t* out, uint32_t clampMax);
    void Pause() const;

    uint8_t writeAddress_ = 0xA0;
    uint8_t readAddress_ = 0xA0;
    CIicMaster* iic_;
    uint32_t noHardware_ = 0;
    uint32_t pauseMs_ = kDefaultBytePauseMs;
};

class CVq8800ioNvRam : public CNonvolatileRam {
public:
    explicit CVq8800ioNvRam(CIicMaster* iic) : CNonvolatileRam(iic) {}
};
