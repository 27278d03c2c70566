// The SAA7114 video decoder and the SAA7128 video encoder: register tables and
// register operations over the IIC master.
#include "sdk/hardware/VideoChips.h"

#include "platform/os/Os.h"
#include "sdk/hardware/IicMaster.h"

namespace {

// A run of consecutive registers starting at `first`. `count` may not exceed 16, and values left
// out of the braces are zero, so {0x01, 15, {}} clears registers 0x01 to 0x0F.
struct TableRun {
    uint8_t first;
    uint8_t count;
    uint8_t values[16];
};

// `put` is a plain function pointer, so callers pass a lambda without captures and hand the object
// over as `self`. Results of the single writes are dropped.
template <size_t N>
void WriteRuns(uint32_t (*put)(void*, uint8_t, uint8_t), void* self, const TableRun (&runs)[N]) {
    for (const TableRun& run : runs)
        for (uint32_t i = 0; i < run.count; ++i) put(self, static_cast<uint8_t>(run.first + i), run.values[i]);
}

// SAA7114 power-on settings (171 registers).
const TableRun kDecoderInit[] = {
    {0x01, 15, {0x08, 0xC0, 0x33, 0x00, 0x00, 0xEB, 0xE0, 0xB0, 0x47, 0x80, 0x43, 0x42, 0x00, 0x01, 0x0F}},
    {0x10, 14, {0x06, 0x00, 0x55, 0x90, 0x00, 0x11, 0xFE, 0xCC, 0x40, 0x80, 0x77, 0x42, 0xA9, 0x01}},
    {0x40, 16, {0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {0x50, 15, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00}},
    {0x80, 15, {0x00, 0x00, 0x00, 0x05, 0xF0, 0x00, 0x40, 0x01, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0x90, 16, {0x01, 0x08, 0x20, 0x80, 0x02, 0x00, 0xD0, 0x02, 0x14, 0x00, 0x22, 0x01, 0xD0, 0x02, 0x20, 0x01}},
    {0xA0, 16, {0x01, 0x00, 0x00, 0x00, 0x80, 0x40, 0x40, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}},
    {0xB0, 16, {0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xC0, 16, {0x01, 0x08, 0x20, 0x80, 0x02, 0x00, 0xD0, 0x02, 0x14, 0x00, 0x22, 0x01, 0xD0, 0x02, 0x20, 0x01}},
    {0xD0, 16, {0x01, 0x00, 0x00, 0x00, 0x80, 0x40, 0x40, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}},
    {0xE0, 16, {0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

// SAA7128 power-on settings (104 registers; the standard is PAL).
const TableRun kEncoderInit[] = {
    {0x01, 15, {}},
    {0x10, 16, {}},
    {0x20, 16, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x1D, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00}},
    {0x30, 11, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0x1A, 0x1B}},
    {0x4E, 1, {0x00}},
    {0x50, 1, {0x00}},
    {0x54, 12, {0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x7D, 0xAF, 0x33, 0x35, 0x35}},
    {0x60, 16, {0x00, 0x86, 0x33, 0xCB, 0x8A, 0x09, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x20, 0xA0, 0x14}},
    {0x70, 16, {0x49, 0x49, 0x00, 0x42, 0x08, 0x03, 0x05, 0x16, 0x04, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

}  // namespace

// ======================================================================== CVideoDecoder

uint32_t CVideoDecoder::Put(uint8_t reg, uint8_t value) {
    // Without an IIC master nothing is sent and the result is 0. Most setters discard this result
    // and return 1, so their return value does not prove that the chip answered.
    return iic_ != nullptr ? iic_->Write(writeAddress_, reg, &value, 1) : 0;
}

// `value` is given unshifted, with `shift` naming the lowest bit of the field: Field(0x08, 3, 3,
// 2) addresses bits 4 and 3 with the value 3.
uint32_t CVideoDecoder::Field(uint8_t reg, uint8_t value, uint32_t shift, uint32_t width) {
    return iic_ != nullptr ? iic_->WriteField(writeAddress_, readAddress_, reg, &value, shift, width) : 0;
}

uint32_t CVideoDecoder::Get(uint8_t reg, uint8_t* value) {
    return iic_ != nullptr ? iic_->Read(readAddress_, reg, value, 1) : 0;
}

uint32_t CVideoDecoder::PutTable(uint8_t first, const uint8_t* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Put(static_cast<uint8_t>(first + i), values[i]);
    return 1;
}

uint32_t CVideoDecoder::ReadRegister(uint32_t subaddress, uint32_t* value) {
    if (value == nullptr) return 0;
    uint8_t b = 0;
    // The output is written even when the read fails, so the caller has to check the result before
    // using the value.
    const uint32_t ok = Get(static_cast<uint8_t>(subaddress), &b);
    *value = b;
    return ok;
}

uint32_t CVideoDecoder::WriteRegister(uint32_t subaddress, uint32_t value) {
    Put(static_cast<uint8_t>(subaddress), static_cast<uint8_t>(value));
    return 1;
}

// Drives bit 5 of register 0x88 low and then high, keeping the other bits as read. With 0xF8 read,
// it writes 0xD8 and then 0xF8; the bit ends up set whatever it was before.
uint32_t CVideoDecoder::RestartPulse() {
    uint8_t b = 0;
    if (Get(0x88, &b) == 0) return 0;  // never write back a byte not read
    Put(0x88, static_cast<uint8_t>(b & ~0x20));
    Put(0x88, static_cast<uint8_t>(b | 0x20));
    return 1;
}

// 0x55 and 0xAA are complements, so each bit has to hold both 0 and 1 in every pass. The register
// is left at the last pattern written, so Init has to follow to restore its setting.
uint32_t CVideoDecoder::RegisterTest(uint8_t reg) {
    for (int pass = 0; pass < 100; ++pass) {
        for (uint8_t pattern : {uint8_t{0x55}, uint8_t{0xAA}}) {
            Put(reg, pattern);
            uint8_t b = 0;
            if (Get(reg, &b) == 0 || b != pattern) return 0;
        }
    }
    return 1;
}

// ======================================================================== CVideoDecoderSaa711x

CVideoDecoderSaa711x::CVideoDecoderSaa711x(CIicMaster* iic, uint8_t writeAddress, uint8_t readAddress)
    : CVideoDecoder(iic) {
    writeAddress_ = writeAddress;
    readAddress_ = readAddress;
}

// Bit 7 of 0x0E is held at 0 for at least a millisecond before it returns to 1; the other bits of
// the register belong to the colour standard.
uint32_t CVideoDecoderSaa711x::PulseRegister0E() {
    Field(0x0E, 0, 7, 1);
    qn::os::Sleep(1);
    Field(0x0E, 1, 7, 1);
    return 1;
}

uint32_t CVideoDecoderSaa711x::GetInputStatus() {
    uint8_t status = 0;
    if (Get(0x1F, &status) == 0) return 0;  // unknown is not "signal present"
    // Bit 6 is an inverted lock flag: set means the horizontal frequency is not locked, which
    // gives 0.
    return (status & 0x40) != 0 ? 0 : 1;
}

// Mode 9 in the low four bits of 0x02 is a separate luminance and chrominance input. Bit 7 of 0x09
// therefore bypasses the chrominance trap, which the other source selections switch back in.
uint32_t CVideoDecoderSaa711x::SelectSource1() {
    Field(0x02, 9, 0, 4);
    Field(0x09, 1, 7, 1);
    return 1;
}

// The two lock modes set bits 4 and 3 of 0x08, the horizontal time constant. SetPal and SetNtsc
// write that whole register, so a lock mode has to be chosen after the standard.
uint32_t CVideoDecoderSaa711x::SetInputLockMode0() { return Field(0x08, 1, 3, 2), 1; }
uint32_t CVideoDecoderSaa711x::SetInputLockMode1() { return Field(0x08, 3, 3, 2), 1; }
uint32_t CVideoDecoderSaa711x::SetBrightness(uint32_t value) { return Put(0x0A, static_cast<uint8_t>(value)), 1; }
// Moves the unsigned range to two's complement around a centre of 128: 128 gives 0, 0 gives 0x80
// and 255 gives 0x7F.
uint32_t CVideoDecoderSaa711x::SetHue(uint32_t value) { return Put(0x0D, static_cast<uint8_t>(value - 128)), 1; }
// Halving keeps bit 7, the sign of the register, clear: 128 gives 64 and 255 gives 127. Larger
// input wraps instead of being clamped, so 256 gives 0.
uint32_t CVideoDecoderSaa711x::SetSaturation(uint32_t value) {
    return Put(0x0C, static_cast<uint8_t>((value & 0xFF) >> 1)), 1;
}

// ======================================================================== CVideoDecoderSaa7114

CVideoDecoderSaa7114::CVideoDecoderSaa7114(CIicMaster* iic) : CVideoDecoderSaa711x(iic, 0x42, 0x43) {}

// Two straight lines that meet at the centre: 127 gives 67, 128 gives 68 and 200 gives 72 * 60 /
// 127 + 68 = 102. Input above 255 counts as 255.
uint8_t CVideoDecoderSaa7114::ScaleContrast(uint32_t value) {
    const uint32_t v = value > 255 ? 255 : value;
    return static_cast<uint8_t>(v < 128 ? (v * 68) >> 7 : ((v - 128) * 60) / 127 + 68);
}

// The table leaves 0x08 and 0x10 at the values SetPal uses, but 0x0E at 0x01 instead of 0x81, so a
// standard still has to be selected afterwards.
uint32_t CVideoDecoderSaa7114::Init() {
    Put(0x01, 0x08);
    WriteRuns([](void* self, uint8_t reg, uint8_t v) { return static_cast<CVideoDecoderSaa7114*>(self)->Put(reg, v); },
              this, kDecoderInit);
    return 1;
}

uint32_t CVideoDecoderSaa7114::SetPal() {
    Put(0x08, 0xB0);
    Put(0x0E, 0x81);
    Put(0x10, 0x06);
    // The pulse comes last, so that the restart happens with the new standard's registers already
    // in place.
    RestartPulse();
    return 1;
}

uint32_t CVideoDecoderSaa7114::SetNtsc() {
    Put(0x08, 0x59);
    Put(0x0E, 0x89);
    Put(0x10, 0x0E);
    RestartPulse();
    return 1;
}

// The sync choice is bit 7 of 0x13 on this chip, while the SAA7113 class uses bit 2 of 0x11.
uint32_t CVideoDecoderSaa7114::SetExtraSync() { return Field(0x13, 1, 7, 1), 1; }
uint32_t CVideoDecoderSaa7114::SetInnerSync() { return Field(0x13, 0, 7, 1), 1; }

uint32_t CVideoDecoderSaa7114::SelectSource0() {
    Field(0x02, 0, 0, 4);
    Field(0x09, 0, 7, 1);
    return 1;
}

// The 7 is not the chip's mode number: this source is mode 2 in register 0x02.
uint32_t CVideoDecoderSaa7114::SelectSource7() {
    Field(0x02, 2, 0, 4);
    Field(0x09, 0, 7, 1);
    return 1;
}

uint32_t CVideoDecoderSaa7114::SetContrast(uint32_t value) { return Put(0x0B, ScaleContrast(value)), 1; }
uint32_t CVideoDecoderSaa7114::SelfTest() { return RegisterTest(0x18); }
// Works on bits 1 and 0 of 0x83. Init writes 0x05 there, so the field starts at 1, the value
// SetRegister83Field puts back.
uint32_t CVideoDecoderSaa7114::ClearRegister83Field() { return Field(0x83, 0, 0, 2), 1; }
uint32_t CVideoDecoderSaa7114::SetRegister83Field() { return Field(0x83, 1, 0, 2), 1; }

// ======================================================================== CVideoDecoderSaa7113

CVideoDecoderSaa7113::CVideoDecoderSaa7113(CIicMaster* iic) : CVideoDecoderSaa711x(iic, 0x48, 0x49) {}

CVideoDecoderSaa7113::CVideoDecoderSaa7113(CIicMaster* iic, uint8_t writeAddress, uint8_t readAddress)
    : CVideoDecoderSaa711x(iic, writeAddress, readAddress) {}

// Same shape as the SAA7114 curve with the centre at 71: 127 gives 70, 128 gives 71 and 200 gives
// 103.
uint8_t CVideoDecoderSaa7113::ScaleContrast(uint32_t value) {
    const uint32_t v = value > 255 ? 255 : value;
    return static_cast<uint8_t>(v < 128 ? (v * 71) >> 7 : ((v - 128) * 57) / 127 + 71);
}

// Builds a full register image first, zero unless listed, and then sends it in ascending order. A
// value added to the image reaches the chip only if its register lies in one of the ranges below,
// which leave out 0x00, 0x1F and 0x60 to 0x62.
uint32_t CVideoDecoderSaa7113::Init() {
    uint8_t image[256] = {};
    const uint8_t nonZero[][2] = {{0x01, 0x08}, {0x02, 0xC0}, {0x03, 0x33}, {0x06, 0xEB}, {0x07, 0xE0}, {0x08, 0xB8},
                                  {0x09, 0x01}, {0x0A, 0x80}, {0x0B, 0x43}, {0x0C, 0x42}, {0x0D, 0x01}, {0x0E, 0x01},
                                  {0x0F, 0x0F}, {0x10, 0x08}, {0x11, 0x0C}, {0x12, 0xF4}, {0x15, 0x37}, {0x17, 0x01},
                                  {0x40, 0x02}, {0x59, 0x54}, {0x5A, 0x07}, {0x5B, 0x83}};
    for (const auto& rv : nonZero) image[rv[0]] = rv[1];
    for (uint32_t r = 0x41; r <= 0x57; ++r) image[r] = 0xFF;
    const uint8_t ranges[][2] = {{0x01, 0x1E}, {0x20, 0x5F}, {0x63, 0xFF}};  // 251 registers
    // The counter is wider than a register number on purpose: an 8-bit one could never pass 0xFF,
    // and the last range would not end.
    for (const auto& range : ranges)
        for (uint32_t r = range[0]; r <= range[1]; ++r) Put(static_cast<uint8_t>(r), image[r]);
    return 1;
}

uint32_t CVideoDecoderSaa7113::SetPal() {
    Put(0x08, 0x19);
    Put(0x0E, 0x81);
    Put(0x10, 0x08);
    RestartPulse();
    return 1;
}

uint32_t CVideoDecoderSaa7113::SetNtsc() {
    Put(0x08, 0x59);
    Put(0x0E, 0x81);
    Put(0x10, 0x00);
    RestartPulse();
    return 1;
}

uint32_t CVideoDecoderSaa7113::SetExtraSync() { return Field(0x11, 1, 2, 1), 1; }
uint32_t CVideoDecoderSaa7113::SetInnerSync() { return Field(0x11, 0, 2, 1), 1; }

uint32_t CVideoDecoderSaa7113::SelectSource0() {
    // The variant itself serves as the mode number, and only 0 and 3 are accepted. Any other
    // variant writes nothing, yet still returns 1.
    if (inputVariant_ != 0 && inputVariant_ != 3) return 1;
    Field(0x02, static_cast<uint8_t>(inputVariant_), 0, 4);
    Field(0x09, 0, 7, 1);
    return 1;
}

uint32_t CVideoDecoderSaa7113::SetContrast(uint32_t value) { return Put(0x0B, ScaleContrast(value)), 1; }
uint32_t CVideoDecoderSaa7113::SelfTest() { return RegisterTest(0x05); }

// ======================================================================== CVideoEncoder

uint32_t CVideoEncoder::Put(uint8_t reg, uint8_t value) {
    return iic_ != nullptr ? iic_->Write(writeAddress_, reg, &value, 1) : 0;
}

uint32_t CVideoEncoder::Field(uint8_t reg, uint8_t value, uint32_t shift, uint32_t width) {
    return iic_ != nullptr ? iic_->WriteField(writeAddress_, readAddress_, reg, &value, shift, width) : 0;
}

uint32_t CVideoEncoder::Get(uint8_t reg, uint8_t* value) {
    return iic_ != nullptr ? iic_->Read(readAddress_, reg, value, 1) : 0;
}

uint32_t CVideoEncoder::ReadRegister(uint32_t subaddress, uint32_t* value) {
    if (value == nullptr) return 0;
    uint8_t b = 0;
    const uint32_t ok = Get(static_cast<uint8_t>(subaddress), &b);
    *value = b;
    return ok;
}

uint32_t CVideoEncoder::WriteRegister(uint32_t subaddress, uint32_t value) {
    Put(static_cast<uint8_t>(subaddress), static_cast<uint8_t>(value));
    return 1;
}

// ======================================================================== CVideoEncoderSaa7128

CVideoEncoderSaa7128::CVideoEncoderSaa7128(CIicMaster* iic) : CVideoEncoder(iic) {
    writeAddress_ = 0x88;
    readAddress_ = 0x88;
}

CVideoEncoderSaa7128::CVideoEncoderSaa7128(CIicMaster* iic, uint8_t writeAddress, uint8_t readAddress)
    : CVideoEncoder(iic) {
    writeAddress_ = writeAddress;
    readAddress_ = readAddress;
}

// Changes only the addresses kept in the object and sends nothing, so it has to come before Init
// for a chip that answers at 0x8C.
void CVideoEncoderSaa7128::UseAlternateAddress() {
    writeAddress_ = 0x8C;
    readAddress_ = 0x8C;
}

// Leaves the outputs off: 0x61 is written as 0x86, with bit 7 set, and 0x2D as 0x38, with the low
// three bits clear. EnableOutputs has to follow for a picture.
uint32_t CVideoEncoderSaa7128::Init() {
    WriteRuns([](void* self, uint8_t reg, uint8_t v) { return static_cast<CVideoEncoderSaa7128*>(self)->Put(reg, v); },
              this, kEncoderInit);
    return 1;
}

uint32_t CVideoEncoderSaa7128::Standard(bool pal) {
    struct Setting {
        uint8_t reg, pal, ntsc;
    };
    // Registers 0x63 to 0x66 hold the colour subcarrier step, low byte first. PAL gives
    // 0x2A098ACB, about 4.43361875 MHz / 27 MHz * 2^32; NTSC gives 0x21F07C1F for 3.579545 MHz.
    static const Setting kTable[] = {
        {0x5A, 0x0F, 0x35}, {0x5B, 0x7D, 0x76}, {0x5C, 0xAF, 0xA5}, {0x63, 0xCB, 0x1F},
        {0x64, 0x8A, 0x7C}, {0x65, 0x09, 0xF0}, {0x66, 0x2A, 0x21}, {0x73, 0x42, 0x54},
        {0x76, 0x05, 0x06}, {0x77, 0x16, 0x10}, {0x78, 0x04, 0x05}, {0x79, 0x16, 0x10},
    };
    for (const Setting& s : kTable) Put(s.reg, pal ? s.pal : s.ntsc);
    struct FieldSetting {
        uint8_t reg, shift, width, pal, ntsc;
    };
    // These registers are shared, so only the bits of the standard change. Whole-byte writes would
    // disturb the sync choice in 0x5E bit 6 and 0x62 bit 7, and the output switch in 0x61 bit 7.
    static const FieldSetting kFields[] = {
        {0x28, 0, 6, 0x21, 0x19}, {0x5D, 0, 6, 0x33, 0x3A}, {0x5E, 0, 6, 0x35, 0x2E}, {0x5F, 0, 6, 0x35, 0x2E},
        {0x61, 4, 1, 0, 1},       {0x61, 1, 1, 1, 0},       {0x61, 0, 1, 0, 1},       {0x62, 0, 7, 0x33, 0x42},
    };
    for (const FieldSetting& f : kFields) Field(f.reg, pal ? f.pal : f.ntsc, f.shift, f.width);
    return 1;
}

uint32_t CVideoEncoderSaa7128::SetPal() { return Standard(true); }
uint32_t CVideoEncoderSaa7128::SetNtsc() { return Standard(false); }

// Bit 6 of 0x6E forces the blanking level before the outputs go off. EnableOutputs does not clear
// it; Init does, by writing 0xA0.
uint32_t CVideoEncoderSaa7128::Shutdown() {
    Field(0x6E, 1, 6, 1);
    return DisableOutputs();
}

// Internal and external sync differ in two bits, 0x62 bit 7 and 0x5E bit 6, which have to change
// together. Both survive a later change of standard.
uint32_t CVideoEncoderSaa7128::SetInnerSync() {
    ClearReg62Bit7();
    return ClearReg5EBit6();
}

uint32_t CVideoEncoderSaa7128::SetExtraSync() {
    SetReg62Bit7();
    return SetReg5EBit6();
}

uint32_t CVideoEncoderSaa7128::ClearReg62Bit7() { return Field(0x62, 0, 7, 1), 1; }
uint32_t CVideoEncoderSaa7128::SetReg62Bit7() { return Field(0x62, 1, 7, 1), 1; }
uint32_t CVideoEncoderSaa7128::SetReg5EBit6() { return Field(0x5E, 1, 6, 1), 1; }
uint32_t CVideoEncoderSaa7128::ClearReg5EBit6() { return Field(0x5E, 0, 6, 1), 1; }
// SetPal and SetNtsc load 0x5A with 0x0F or 0x35, so a value of one's own has to be written after
// them.
uint32_t CVideoEncoderSaa7128::WriteReg5A(uint32_t value) { return Put(0x5A, static_cast<uint8_t>(value)), 1; }
// Bit 7 of 0x3A makes the chip encode its built-in colour bars instead of the input video; Init
// leaves it clear.
uint32_t CVideoEncoderSaa7128::SetReg3ABit7() { return Field(0x3A, 1, 7, 1), 1; }
uint32_t CVideoEncoderSaa7128::ClearReg3ABit7() { return Field(0x3A, 0, 7, 1), 1; }

// The two registers have opposite senses: bit 7 of 0x61 powers the converters down when set, while
// the low three bits of 0x2D enable signals when set.
uint32_t CVideoEncoderSaa7128::EnableOutputs() {
    Field(0x61, 0, 7, 1);
    Field(0x2D, 7, 0, 3);
    return 1;
}

uint32_t CVideoEncoderSaa7128::DisableOutputs() {
    Field(0x61, 1, 7, 1);
    Field(0x2D, 0, 0, 3);
    return 1;
}

uint32_t CVideoEncoderSaa7128::SetReg3ABit3() { return Field(0x3A, 1, 3, 1), 1; }
uint32_t CVideoEncoderSaa7128::ClearReg3ABit3() { return Field(0x3A, 0, 3, 1), 1; }
// Bits 7 and 6 of 0x2D are independent of the low three bits that EnableOutputs and DisableOutputs
// switch. Init clears both.
uint32_t CVideoEncoderSaa7128::SetReg2DBit7() { return Field(0x2D, 1, 7, 1), 1; }
uint32_t CVideoEncoderSaa7128::ClearReg2DBit7() { return Field(0x2D, 0, 7, 1), 1; }
uint32_t CVideoEncoderSaa7128::SetReg2DBit6() { return Field(0x2D, 1, 6, 1), 1; }
uint32_t CVideoEncoderSaa7128::ClearReg2DBit6() { return Field(0x2D, 0, 6, 1), 1; }

// Overwrites 0x26 and leaves 0xAA there on success; Init sets it back to 0, so the test belongs
// before Init. A failed read ends it at once.
uint32_t CVideoEncoderSaa7128::SelfTest() {
    for (int pass = 0; pass < 100; ++pass) {
        for (uint8_t pattern : {uint8_t{0x55}, uint8_t{0xAA}}) {
            Put(0x26, pattern);
            uint8_t b = 0;
            if (Get(0x26, &b) == 0 || b != pattern) return 0;
        }
    }
    return 1;
}
