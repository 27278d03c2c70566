// The card's IIC EEPROM: byte access, self test and the settings' byte map.
#include "sdk/hardware/NvRam.h"

#include <cstring>

#include "platform/os/Os.h"
#include "sdk/hardware/IicMaster.h"

namespace {

// Tells GetByte to return the byte as stored; no real limit for a byte can collide with it.
constexpr uint32_t kNoClamp = 0xFFFFFFFF;

// EEPROM byte offsets.
constexpr uint32_t kVideoMode = 56;
constexpr uint32_t kSync = 57;
constexpr uint32_t kVideoSource0 = 58;
constexpr uint32_t kSetting59 = 59;
constexpr uint32_t kLockMode = 60;
constexpr uint32_t kEncoderParameter = 61;
constexpr uint32_t kFpga36 = 62;
constexpr uint32_t kFpga44 = 63;
constexpr uint32_t kFpga48 = 64;
constexpr uint32_t kBit3Mode = 65;
constexpr uint32_t kSetting70 = 70;
constexpr uint32_t kAudioSource0 = 89;
// Base of four bytes, 90 to 93, one per output index. The next setting starts at 94, so an index
// above 3 would run into it.
constexpr uint32_t kVideoOutputValue = 90;
constexpr uint32_t kMediaVolume = 94;
constexpr uint32_t kCapturedVolume = 95;
constexpr uint32_t kSetting96 = 96;
constexpr uint32_t kSetting100 = 100;
constexpr uint32_t kSwitchFlag = 123;
// Four bytes, 124 to 127.
constexpr uint32_t kBoardVersion = 124;
// Base indexed by channel, 192 to 195.
constexpr uint32_t kSaturation1 = 192;
constexpr uint32_t kVideoSource1 = 208;
// Owner bytes 209 to 212, parallel to the value bytes at 90 to 93; 213 already belongs to the next
// setting.
constexpr uint32_t kVideoOutputOwner = 209;
constexpr uint32_t kAudioSource1 = 213;
constexpr uint32_t kAudioOutputValue = 214;
// Owner bytes 218 to 221, matching the values at 214 to 217.
constexpr uint32_t kAudioOutputOwner = 218;
constexpr uint32_t kSetting223 = 223;
constexpr uint32_t kBoardInformation = 240;  // 13 bytes
// The third byte of the board information block, 240 + 2.
constexpr uint32_t kBoardInformationFormat = 242;
// The test overwrites offsets 0 to 47, which lie below the first setting at 56. Raising this above
// 56 would make the test destroy settings.
constexpr uint32_t kSelfTestBytes = 48;

// Picture controls of channels 0..3.
constexpr uint32_t kBrightness[4] = {66, 176, 180, 184};
// Channel 0 keeps its four controls at 66 to 69, while channels 1 to 3 use blocks of four from
// 176, 180 and 184. The gap between them is why these are tables and not a base plus channel.
constexpr uint32_t kContrast[4] = {67, 177, 181, 185};
constexpr uint32_t kSaturation0[4] = {68, 178, 182, 186};
constexpr uint32_t kHue[4] = {69, 179, 183, 187};

// Saturates instead of cutting off high bits: 300 is stored as 255, where a plain cast would give
// 44.
uint8_t Cap255(uint32_t v) { return v > 255 ? 255 : static_cast<uint8_t>(v); }
uint8_t Flag(uint32_t v) { return v != 0 ? 1 : 0; }

}  // namespace

// Gives the chip time between accesses; an EEPROM does not answer while it is still storing the
// previous byte.
void CNonvolatileRam::Pause() const { qn::os::Sleep(pauseMs_); }

// Sends each byte as its own transfer with its own offset, then pauses, so no run depends on the
// chip's page limits. Offsets wrap at 256. The result speaks only for the arguments: 0 for a null
// source with a nonzero count, otherwise 1.
uint32_t CNonvolatileRam::WriteBytes(uint32_t offset, const uint8_t* source, uint32_t count) {
    if (source == nullptr && count != 0) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (iic_ != nullptr) iic_->Write(writeAddress_, static_cast<uint8_t>(offset + i), source + i, 1);
        Pause();
    }
    return 1;
}

// Reads one byte per transfer and carries on after a failure, so the later bytes are still
// attempted. A single failed byte, or having no master, makes the whole result 0; the buffer must
// not be used then.
uint32_t CNonvolatileRam::ReadBytes(uint32_t offset, uint8_t* destination, uint32_t count) {
    if (destination == nullptr && count != 0) return 0;
    uint32_t ok = 1;
    for (uint32_t i = 0; i < count; ++i) {
        if (iic_ == nullptr || iic_->Read(readAddress_, static_cast<uint8_t>(offset + i), destination + i, 1) == 0)
            ok = 0;
        Pause();
    }
    return ok;
}

// Changes width bits at shift within one stored byte and keeps the rest. If the old byte cannot be
// read nothing is written, because its other bits would be lost.
uint32_t CNonvolatileRam::WriteBitField(uint32_t offset, const uint8_t* value, uint32_t shift, uint32_t width) {
    if (value == nullptr) return 0;
    uint8_t old = 0;
    uint32_t ok = 0;
    if (iic_ != nullptr && iic_->Read(readAddress_, static_cast<uint8_t>(offset), &old, 1) != 0) {
        const uint8_t updated = CIicMaster::UpdateField(old, *value, shift, width);
        iic_->Write(writeAddress_, static_cast<uint8_t>(offset), &updated, 1);
        ok = 1;
    }
    Pause();
    return ok;
}

// Overwrites the test area and does not restore it: a pass leaves 0xFF in offsets 0 to 47, a
// failure leaves whatever had been written by then. The reads alone take up to 96 pauses, so this
// is slow.
uint32_t CNonvolatileRam::SelfTest() {
    // Each cell gets its own offset as value and all are written before the first is read, so two
    // offsets that reach the same cell show up as a mismatch.
    for (uint32_t i = 0; i < kSelfTestBytes; ++i) WriteByteAt(i, static_cast<uint8_t>(i));
    for (uint32_t i = 0; i < kSelfTestBytes; ++i) {
        uint8_t b = 0;
        if (ReadBytes(i, &b, 1) == 0 || b != i) return 0;
    }
    for (uint32_t i = 0; i < kSelfTestBytes; ++i) WriteByteAt(i, 0xFF);
    for (uint32_t i = 0; i < kSelfTestBytes; ++i) {
        uint8_t b = 0;
        // The read result has to be tested as well as the value, since the IIC masters fill a
        // failed read with 0xFF, exactly the pattern expected here.
        if (ReadBytes(i, &b, 1) == 0 || b != 0xFF) return 0;
    }
    return 1;
}

// Common path of the one-byte getters. A stored value above clampMax is returned as clampMax, so a
// cell holding 0xFF reads as 1 under limit 1. On failure the caller's variable is left alone.
uint32_t CNonvolatileRam::GetByte(uint32_t offset, uint32_t* out, uint32_t clampMax) {
    if (out == nullptr) return 0;
    uint8_t b = 0;
    if (ReadBytes(offset, &b, 1) == 0) return 0;
    *out = clampMax != kNoClamp && b > clampMax ? clampMax : b;
    return 1;
}

// ======================================================================== board version and information

uint32_t CNonvolatileRam::SetBoardVersion(const uint8_t* version) {
    if (version == nullptr) return 0;
    return WriteBytes(kBoardVersion, version, 4);
}

// Reads into a local buffer first, so the caller's value changes only when all four bytes arrived.
uint32_t CNonvolatileRam::GetBoardVersion(uint32_t* version) {
    if (version == nullptr) return 0;
    uint8_t bytes[4] = {};
    if (ReadBytes(kBoardVersion, bytes, 4) == 0) return 0;
    std::memcpy(version, bytes, 4);  // the caller's byte order
    return 1;
}

// Packs the fields high byte first: field1 at 240, field2 at 242, field3 at 243, field4 at 245 and
// field5 at 249. Field1 and field3 keep only their low 16 bits; a field1 of 0x1234 is stored as
// 0x12, 0x34.
uint32_t CNonvolatileRam::SetBoardInformation(uint32_t field1, uint32_t field2, uint32_t field3, uint32_t field4,
                                              uint32_t field5) {
    // Field2 marks the layout of the block, and 1 is the only one written or accepted back.
    if (field2 != 1) return 0;
    const uint8_t bytes[13] = {
        static_cast<uint8_t>(field1 >> 8),  static_cast<uint8_t>(field1),       static_cast<uint8_t>(field2),
        static_cast<uint8_t>(field3 >> 8),  static_cast<uint8_t>(field3),       static_cast<uint8_t>(field4 >> 24),
        static_cast<uint8_t>(field4 >> 16), static_cast<uint8_t>(field4 >> 8),  static_cast<uint8_t>(field4),
        static_cast<uint8_t>(field5 >> 24), static_cast<uint8_t>(field5 >> 16), static_cast<uint8_t>(field5 >> 8),
        static_cast<uint8_t>(field5)};
    return WriteBytes(kBoardInformation, bytes, sizeof(bytes));
}

// Checks the layout byte before reading the rest, since the other offsets mean something only for
// layout 1.
uint32_t CNonvolatileRam::GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3, uint32_t* field4,
                                              uint32_t* field5) {
    if (field1 == nullptr || field2 == nullptr || field3 == nullptr || field4 == nullptr || field5 == nullptr) return 0;
    if (GetByte(kBoardInformationFormat, field2, kNoClamp) == 0) return 0;
    // Field2 already holds the stored byte at this point, so on a mismatch the caller can see it
    // while the other four outputs stay untouched.
    if (*field2 != 1) return 0;
    uint8_t b[13] = {};
    // Reads around offset 242, which is already known: two bytes into b[0] and b[1], then ten into
    // b[3] to b[12]. Keeping b[2] empty lets the indexes match the offsets from 240.
    if (ReadBytes(kBoardInformation, b, 2) == 0 || ReadBytes(kBoardInformation + 3, b + 3, 10) == 0) return 0;
    *field1 = (static_cast<uint32_t>(b[0]) << 8) | b[1];
    *field3 = (static_cast<uint32_t>(b[3]) << 8) | b[4];
    *field4 = (static_cast<uint32_t>(b[5]) << 24) | (static_cast<uint32_t>(b[6]) << 16) |
              (static_cast<uint32_t>(b[7]) << 8) | b[8];
    *field5 = (static_cast<uint32_t>(b[9]) << 24) | (static_cast<uint32_t>(b[10]) << 16) |
              (static_cast<uint32_t>(b[11]) << 8) | b[12];
    return 1;
}

// ======================================================================== settings

uint32_t CNonvolatileRam::SetSwitchFlag(uint32_t flag) { return WriteByteAt(kSwitchFlag, Flag(flag)); }

// Only a stored 1 counts as set; a cell holding 0xFF reads as 0, whereas a getter limited to 1
// would return 1.
uint32_t CNonvolatileRam::GetSwitchFlag(uint32_t* flag) {
    uint32_t b = 0;
    if (flag == nullptr || GetByte(kSwitchFlag, &b, kNoClamp) == 0) return 0;
    *flag = b == 1 ? 1 : 0;
    return 1;
}

uint32_t CNonvolatileRam::GetVideoMode(uint32_t* mode) {
    if (mode == nullptr) return 0;
    // Without hardware the mode is fixed and the EEPROM is not accessed, so this getter still
    // succeeds.
    if (noHardware_ != 0) {
        *mode = 1;  // PAL
        return 1;
    }
    return GetByte(kVideoMode, mode, 1);
}

uint32_t CNonvolatileRam::SetVideoMode(uint32_t mode) { return WriteByteAt(kVideoMode, Flag(mode)); }
uint32_t CNonvolatileRam::GetInnerOrExtraSync(uint32_t* code) { return GetByte(kSync, code, kNoClamp); }
// Codes keep their low eight bits and are not capped: 0x101 is stored as 1. The same holds for the
// video and audio source codes.
uint32_t CNonvolatileRam::SetInnerOrExtraSync(uint32_t code) { return WriteByteAt(kSync, static_cast<uint8_t>(code)); }

// Only channels 0 and 1 have a stored source, and their offsets 58 and 208 are not adjacent, hence
// the choice instead of an addition.
uint32_t CNonvolatileRam::GetVideoSource(uint32_t channel, uint32_t* code) {
    if (channel > 1) return 0;
    return GetByte(channel == 0 ? kVideoSource0 : kVideoSource1, code, kNoClamp);
}

uint32_t CNonvolatileRam::SetVideoSource(uint32_t channel, uint32_t code) {
    if (channel > 1) return 0;
    return WriteByteAt(channel == 0 ? kVideoSource0 : kVideoSource1, static_cast<uint8_t>(code));
}

namespace {

// An output record: the value is returned only to the channel that stored it.
uint32_t GetOwned(CNonvolatileRam& ram, uint32_t ownerOffset, uint32_t valueOffset, uint32_t channel, uint32_t* value) {
    if (value == nullptr) return 0;
    uint8_t owner = 0;
    // The full channel number is compared with a single byte, so a channel above 255 never
    // matches. On a mismatch or a failed read the caller's value is not touched.
    if (ram.ReadBytes(ownerOffset, &owner, 1) == 0 || owner != channel) return 0;
    uint8_t v = 0;
    if (ram.ReadBytes(valueOffset, &v, 1) == 0) return 0;
    *value = v;
    return 1;
}

}  // namespace

// Index 2, for example, checks the owner at 211 and then returns the value at 92.
uint32_t CNonvolatileRam::GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* value) {
    if (index > 3) return 0;
    return GetOwned(*this, kVideoOutputOwner + index, kVideoOutputValue + index, channel, value);
}

// Each index has one record shared by all channels. Storing makes this channel the owner, and
// GetVideoOutput then fails for the previous one.
uint32_t CNonvolatileRam::SetVideoOutput(uint32_t channel, uint32_t index, uint32_t value) {
    if (index > 3) return 0;
    WriteByteAt(kVideoOutputOwner + index, static_cast<uint8_t>(channel));
    // The result is that of the value write alone; the owner write above is not checked.
    return WriteByteAt(kVideoOutputValue + index, static_cast<uint8_t>(value));
}

uint32_t CNonvolatileRam::GetSetting59(uint32_t* value) { return GetByte(kSetting59, value, 3); }
// Values of 4 and more become 3, the same limit the getter applies when reading.
uint32_t CNonvolatileRam::SetSetting59(uint32_t value) {
    return WriteByteAt(kSetting59, value >= 4 ? 3 : static_cast<uint8_t>(value));
}
uint32_t CNonvolatileRam::GetVideoInputLockMode(uint32_t* mode) { return GetByte(kLockMode, mode, 1); }
uint32_t CNonvolatileRam::SetVideoInputLockMode(uint32_t mode) { return WriteByteAt(kLockMode, Flag(mode)); }

uint32_t CNonvolatileRam::GetAudioSource(uint32_t channel, uint32_t* code) {
    if (channel > 1) return 0;
    return GetByte(channel == 0 ? kAudioSource0 : kAudioSource1, code, kNoClamp);
}

// Channels above 1 count as done here, while GetAudioSource reports 0 for them, so a successful
// set does not mean the code can be read back.
uint32_t CNonvolatileRam::SetAudioSource(uint32_t channel, uint32_t code) {
    if (channel > 1) return 1;  // nothing to store for the other channels
    return WriteByteAt(channel == 0 ? kAudioSource0 : kAudioSource1, static_cast<uint8_t>(code));
}

uint32_t CNonvolatileRam::GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* value) {
    if (index > 3) return 0;
    return GetOwned(*this, kAudioOutputOwner + index, kAudioOutputValue + index, channel, value);
}

// Works like the video record with its own bytes: index 1 puts the owner at 219 and the value at
// 215.
uint32_t CNonvolatileRam::SetAudioOutput(uint32_t channel, uint32_t index, uint32_t value) {
    if (index > 3) return 0;
    WriteByteAt(kAudioOutputOwner + index, static_cast<uint8_t>(channel));
    return WriteByteAt(kAudioOutputValue + index, static_cast<uint8_t>(value));
}

uint32_t CNonvolatileRam::GetEncoderParameter(uint32_t* value) { return GetByte(kEncoderParameter, value, kNoClamp); }
// This setter and the three FPGA parameter setters below saturate at 255, so an oversized value is
// stored as the largest one, not wrapped to a small one.
uint32_t CNonvolatileRam::SetEncoderParameter(uint32_t value) { return WriteByteAt(kEncoderParameter, Cap255(value)); }
uint32_t CNonvolatileRam::GetFpgaParameter36(uint32_t* value) { return GetByte(kFpga36, value, kNoClamp); }
uint32_t CNonvolatileRam::SetFpgaParameter36(uint32_t value) { return WriteByteAt(kFpga36, Cap255(value)); }
uint32_t CNonvolatileRam::GetFpgaParameter44(uint32_t* value) { return GetByte(kFpga44, value, kNoClamp); }
uint32_t CNonvolatileRam::SetFpgaParameter44(uint32_t value) { return WriteByteAt(kFpga44, Cap255(value)); }
uint32_t CNonvolatileRam::GetFpgaParameter48(uint32_t* value) { return GetByte(kFpga48, value, kNoClamp); }
uint32_t CNonvolatileRam::SetFpgaParameter48(uint32_t value) { return WriteByteAt(kFpga48, Cap255(value)); }
uint32_t CNonvolatileRam::GetSetting70(uint32_t* value) { return GetByte(kSetting70, value, 5); }
// Limits to 0 to 5 on the way in; the getter limits again, which covers a cell that was never set
// through here.
uint32_t CNonvolatileRam::SetSetting70(uint32_t value) {
    return WriteByteAt(kSetting70, value >= 6 ? 5 : static_cast<uint8_t>(value));
}
uint32_t CNonvolatileRam::GetControlBit3Mode(uint32_t* value) { return GetByte(kBit3Mode, value, 1); }
uint32_t CNonvolatileRam::SetControlBit3Mode(uint32_t value) { return WriteByteAt(kBit3Mode, Flag(value)); }

// The channel test comes before the table lookup and keeps the index inside the four entries; the
// other picture controls do the same.
uint32_t CNonvolatileRam::GetContrast(uint32_t channel, uint32_t* value) {
    return channel < 4 ? GetByte(kContrast[channel], value, kNoClamp) : 0;
}
uint32_t CNonvolatileRam::SetContrast(uint32_t channel, uint32_t value) {
    return channel < 4 ? WriteByteAt(kContrast[channel], Cap255(value)) : 0;
}
uint32_t CNonvolatileRam::GetBrightness(uint32_t channel, uint32_t* value) {
    return channel < 4 ? GetByte(kBrightness[channel], value, kNoClamp) : 0;
}
uint32_t CNonvolatileRam::SetBrightness(uint32_t channel, uint32_t value) {
    return channel < 4 ? WriteByteAt(kBrightness[channel], Cap255(value)) : 0;
}
uint32_t CNonvolatileRam::GetHue(uint32_t channel, uint32_t* value) {
    return channel < 4 ? GetByte(kHue[channel], value, kNoClamp) : 0;
}
uint32_t CNonvolatileRam::SetHue(uint32_t channel, uint32_t value) {
    return channel < 4 ? WriteByteAt(kHue[channel], Cap255(value)) : 0;
}
// Component 0 uses the table, and every other component value shares the second set at 192 +
// channel. For channel 2 that means 182 or 194.
uint32_t CNonvolatileRam::GetSaturation(uint32_t channel, uint32_t component, uint32_t* value) {
    if (channel >= 4) return 0;
    return GetByte(component == 0 ? kSaturation0[channel] : kSaturation1 + channel, value, kNoClamp);
}
uint32_t CNonvolatileRam::SetSaturation(uint32_t channel, uint32_t component, uint32_t value) {
    if (channel >= 4) return 0;
    return WriteByteAt(component == 0 ? kSaturation0[channel] : kSaturation1 + channel, Cap255(value));
}

uint32_t CNonvolatileRam::SetMediaBaseAudioVolumn(uint32_t level) { return WriteByteAt(kMediaVolume, Cap255(level)); }
uint32_t CNonvolatileRam::GetMediaBaseAudioVolumn(uint32_t* level) { return GetByte(kMediaVolume, level, kNoClamp); }
uint32_t CNonvolatileRam::SetCapturedStreamBaseAudioVolumn(uint32_t level) {
    return WriteByteAt(kCapturedVolume, Cap255(level));
}
uint32_t CNonvolatileRam::GetCapturedStreamBaseAudioVolumn(uint32_t* level) {
    return GetByte(kCapturedVolume, level, kNoClamp);
}
// Keeps the low eight bits without capping, unlike the volume levels above: 256 is stored as 0.
uint32_t CNonvolatileRam::SetSetting96(uint32_t value) { return WriteByteAt(kSetting96, static_cast<uint8_t>(value)); }
// Reads straight into the caller's byte, without the limit or the local copy that GetByte uses.
uint32_t CNonvolatileRam::GetSetting96(uint8_t* value) {
    return value != nullptr ? ReadBytes(kSetting96, value, 1) : 0;
}
uint32_t CNonvolatileRam::SetSetting100(uint32_t value) {
    return WriteByteAt(kSetting100, static_cast<uint8_t>(value));
}
uint32_t CNonvolatileRam::GetSetting100(uint8_t* value) {
    return value != nullptr ? ReadBytes(kSetting100, value, 1) : 0;
}
// Expects four readable bytes at value and stores them in the given order at 223 to 226.
uint32_t CNonvolatileRam::SetSetting223(const uint8_t* value) {
    return value != nullptr ? WriteBytes(kSetting223, value, 4) : 0;
}
// The caller's buffer must hold four bytes. They are read directly into it, so after a failure it
// may be partly filled.
uint32_t CNonvolatileRam::GetSetting223(uint8_t* value) {
    return value != nullptr ? ReadBytes(kSetting223, value, 4) : 0;
}
