// The SAA7114 decoder and SAA7128 encoder drivers against the simulated chips.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sdk/hardware/VideoChips.h"
#include "tests/sdk/hardware/IicFixture.h"

namespace {

// Drives the decoder and encoder classes over a simulated IIC bus and compares the chips'
// registers with expected bytes. The fixture first fills both chips with 0x5A, so a register that
// a driver leaves out stands out from one it writes. Tests then call a driver method and look at
// the result through the bridge's Peek, which does not depend on the driver's own read path. Whole
// tables are compared by ExpectImage, single settings by masking the bits concerned. The
// initializer runs before main, so the namespace is set before the first test starts.
const bool kNamespaceSet = SetIicTestNamespace();

// Registers from first on, as hexadecimal bytes separated by spaces.
struct RegRun {
    uint8_t first;
    const char* values;
};

// Walks each run until its string is used up, raising the register number by one per byte: {0x5A,
// "35 76 A5"} checks 0x5A, 0x5B and 0x5C. Registers between runs are not compared.
template <size_t N>
void ExpectImage(IicSimBridge& bridge, uint8_t address, const RegRun (&runs)[N]) {
    for (const RegRun& run : runs) {
        std::istringstream in(run.values);
        // Must be a wide integer: extracting into a uint8_t would read one character, not a
        // hexadecimal number.
        unsigned v = 0;
        uint32_t reg = run.first;
        while (in >> std::hex >> v) {
            EXPECT_EQ(bridge.Peek(address, static_cast<uint8_t>(reg)), v) << "register " << std::hex << reg;
            ++reg;
        }
    }
}

// The first run ends at 0x0F and the second at 0x1D, so 0x1E to 0x3F are left unchecked; the same
// goes for the other gaps.
const RegRun kDecoderImage[] = {
    {0x01, "08 C0 33 00 00 EB E0 B0 47 80 43 42 00 01 0F"},
    {0x10, "06 00 55 90 00 11 FE CC 40 80 77 42 A9 01"},
    {0x40, "20 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {0x50, "FF FF FF FF FF FF FF FF 00 00 07 00 00 00 00"},
    {0x80, "00 00 00 05 F0 00 40 01 F8 00 00 00 00 00 00"},
    {0x90, "01 08 20 80 02 00 D0 02 14 00 22 01 D0 02 20 01"},
    {0xA0, "01 00 00 00 80 40 40 00 00 04 00 00 00 02 00 00"},
    {0xB0, "00 04 00 04 00 00 00 00 00 00 00 00 00 00 00 00"},
    {0xC0, "01 08 20 80 02 00 D0 02 14 00 22 01 D0 02 20 01"},
    {0xD0, "01 00 00 00 80 40 40 00 00 04 00 00 00 02 00 00"},
    {0xE0, "00 04 00 04 00 00 00 00 00 00 00 00 00 00 00 00"},
};

const RegRun kEncoderImage[] = {
    {0x01, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {0x10, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {0x20, "00 00 00 00 00 00 00 00 21 1D 00 00 00 38 00 00"},
    {0x30, "00 00 00 00 00 00 00 00 1A 1A 1B"},
    {0x4E, "00"},
    {0x50, "00"},
    {0x54, "0C 00 00 00 00 00 0F 7D AF 33 35 35"},
    {0x60, "00 86 33 CB 8A 09 2A 00 00 00 00 00 02 20 A0 14"},
    {0x70, "49 49 00 42 08 03 05 16 04 16 00 00 00 00 00 00"},
};

class VideoChipsTest : public IicFixture {
protected:
    VideoChipsTest() : decoder(iic.get()), encoder(iic.get()) {
        // Registers the tables must overwrite.
        for (int r = 0; r < 256; ++r) {
            bridge.model.PokeRegister(0x42, static_cast<uint8_t>(r), 0x5A);
            bridge.model.PokeRegister(0x88, static_cast<uint8_t>(r), 0x5A);
        }
    }
    CVideoDecoderSaa7114 decoder;
    CVideoEncoderSaa7128 encoder;
};

TEST_F(VideoChipsTest, DecoderInitImageOnBothPaths) {
    for (uint32_t version : {kPinVersion, kEngineVersion}) {
        SCOPED_TRACE(version);
        bridge.version = version;
        EXPECT_EQ(decoder.Init(), 1u);
        ExpectImage(bridge, 0x42, kDecoderImage);
    }
}

TEST_F(VideoChipsTest, DecoderStandards) {
    decoder.Init();
    // Init leaves 0xF8 here, which already has bit 5 set. Clearing the register first makes the
    // 0x20 below proof that SetNtsc itself wrote the bit.
    bridge.model.PokeRegister(0x42, 0x88, 0x00);
    EXPECT_EQ(decoder.SetNtsc(), 1u);
    EXPECT_EQ(bridge.Peek(0x42, 0x08), 0x59);
    EXPECT_EQ(bridge.Peek(0x42, 0x0E), 0x89);
    EXPECT_EQ(bridge.Peek(0x42, 0x10), 0x0E);
    EXPECT_EQ(bridge.Peek(0x42, 0x88), 0x20);  // the restart pulse ends with bit 5 set
    EXPECT_EQ(decoder.SetPal(), 1u);
    // PAL puts 0x08 and 0x10 back to the values from the Init table, while 0x0E keeps bit 7 set,
    // which Init leaves clear.
    EXPECT_EQ(bridge.Peek(0x42, 0x08), 0xB0);
    EXPECT_EQ(bridge.Peek(0x42, 0x0E), 0x81);
    EXPECT_EQ(bridge.Peek(0x42, 0x10), 0x06);
}

TEST_F(VideoChipsTest, DecoderPictureControls) {
    struct Case {
        uint32_t (CVideoDecoder::*op)(uint32_t);
        uint8_t reg;
        uint32_t value;
        uint8_t expected;
    };
    // Contrast is not a plain halving: 128 gives 0x44 (68) rather than 64, yet 255 still ends at
    // 0x80. Hue is the value minus 128 in two's complement, so 0 becomes 0x80 and 255 becomes
    // 0x7F. Saturation is halved with the remainder dropped, 255 giving 127, and brightness passes
    // through unchanged.
    const Case cases[] = {
        {&CVideoDecoder::SetContrast, 0x0B, 0, 0x00},     {&CVideoDecoder::SetContrast, 0x0B, 127, 0x43},
        {&CVideoDecoder::SetContrast, 0x0B, 128, 0x44},   {&CVideoDecoder::SetContrast, 0x0B, 255, 0x80},
        {&CVideoDecoder::SetHue, 0x0D, 128, 0x00},        {&CVideoDecoder::SetHue, 0x0D, 0, 0x80},
        {&CVideoDecoder::SetHue, 0x0D, 255, 0x7F},        {&CVideoDecoder::SetSaturation, 0x0C, 255, 0x7F},
        {&CVideoDecoder::SetSaturation, 0x0C, 128, 0x40}, {&CVideoDecoder::SetBrightness, 0x0A, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "register " << int(c.reg) << " value " << c.value);
        EXPECT_EQ((decoder.*c.op)(c.value), 1u);
        EXPECT_EQ(bridge.Peek(0x42, c.reg), c.expected);
    }
}

TEST_F(VideoChipsTest, DecoderInputsAndStatus) {
    decoder.Init();
    bridge.model.SetDecoderSignal(9, false);
    EXPECT_EQ(decoder.SelectSource0(), 1u);
    EXPECT_EQ(bridge.Peek(0x42, 0x02) & 0x0F, 0);
    EXPECT_EQ(decoder.GetInputStatus(), 1u);  // input 0 has a signal
    EXPECT_EQ(decoder.SelectSource1(), 1u);
    EXPECT_EQ(bridge.Peek(0x42, 0x02) & 0x0F, 9);
    EXPECT_EQ(bridge.Peek(0x42, 0x09) & 0x80, 0x80);
    EXPECT_EQ(decoder.GetInputStatus(), 0u);  // input 9 has none
    bridge.model.SetDecoderSignal(9, true);
    EXPECT_EQ(decoder.GetInputStatus(), 1u);
    // The five selections below report success but must leave the input register as it is, so
    // input 9 stays selected.
    const uint8_t before = bridge.Peek(0x42, 0x02);
    for (auto op : {&CVideoDecoder::SelectSource2, &CVideoDecoder::SelectSource3, &CVideoDecoder::SelectSource8,
                    &CVideoDecoder::SelectSource9, &CVideoDecoder::SelectSource10})
        EXPECT_EQ((decoder.*op)(), 1u);
    EXPECT_EQ(bridge.Peek(0x42, 0x02), before);
    EXPECT_EQ(decoder.SetInputLockMode1(), 1u);
    // The lock mode sits in bits 3 and 4 of register 0x08. Init leaves 2 there, so both expected
    // values, 3 and 1, need a real write.
    EXPECT_EQ((bridge.Peek(0x42, 0x08) >> 3) & 3, 3);
    EXPECT_EQ(decoder.SetInputLockMode0(), 1u);
    EXPECT_EQ((bridge.Peek(0x42, 0x08) >> 3) & 3, 1);
    // A status that cannot be read is no signal.
    bridge.model.SetEngineStuck(qn::cardsim::kIicEngineBusyBit);
    // Input 9 gave 1 just before, so this 0 can only come from the failed read. The stuck engine
    // is set up last because the checks above need a working bus.
    EXPECT_EQ(decoder.GetInputStatus(), 0u);
    uint32_t v = 5;
    EXPECT_EQ(decoder.ReadRegister(0x02, &v), 0u);
}

TEST_F(VideoChipsTest, DecoderRegisterAccessAndSelfTest) {
    // Only the low byte reaches the chip: 0x19C is stored as 0x9C. Starting v with all bits set
    // shows that the read also clears its upper 24 bits.
    EXPECT_EQ(decoder.WriteRegister(0x30, 0x19C), 1u);
    uint32_t v = 0xFFFFFFFF;
    EXPECT_EQ(decoder.ReadRegister(0x30, &v), 1u);
    EXPECT_EQ(v, 0x9Cu);
    EXPECT_EQ(decoder.SelfTest(), 1u);
    // The self test leaves its last pattern in the register, so the register's earlier value is
    // lost.
    EXPECT_EQ(bridge.Peek(0x42, 0x18), 0xAA);
}

TEST_F(VideoChipsTest, EncoderInitAndStandards) {
    EXPECT_EQ(encoder.Init(), 1u);
    ExpectImage(bridge, 0x88, kEncoderImage);
    EXPECT_EQ(encoder.SetNtsc(), 1u);
    EXPECT_EQ(bridge.Peek(0x88, 0x61), 0x95);
    ExpectImage(
        bridge, 0x88,
        {RegRun{0x5A, "35 76 A5"}, RegRun{0x63, "1F 7C F0 21"}, RegRun{0x73, "54"}, RegRun{0x76, "06 10 05 10"}});
    // The masks leave out bits this test makes no claim about; bit 7 of 0x62, for one, belongs to
    // the sync selection tested in EncoderBitOperations.
    EXPECT_EQ(bridge.Peek(0x88, 0x28) & 0x3F, 0x19);
    EXPECT_EQ(bridge.Peek(0x88, 0x62) & 0x7F, 0x42);
    EXPECT_EQ(encoder.SetPal(), 1u);
    // These are the same bytes that Init writes, so PAL undoes every NTSC change in the listed
    // registers.
    ExpectImage(bridge, 0x88, {RegRun{0x5A, "0F 7D AF"}, RegRun{0x5D, "33 35 35"}, RegRun{0x61, "86 33 CB 8A 09 2A"}});
}

TEST_F(VideoChipsTest, EncoderBitOperations) {
    encoder.Init();
    // With all bits set beforehand, the results show exactly which bits are cleared: bit 7 of 0x62
    // and bit 6 of 0x5E. SetExtraSync sets the same two again.
    bridge.model.PokeRegister(0x88, 0x62, 0xFF);
    bridge.model.PokeRegister(0x88, 0x5E, 0xFF);
    EXPECT_EQ(encoder.SetInnerSync(), 1u);
    EXPECT_EQ(bridge.Peek(0x88, 0x62), 0x7F);
    EXPECT_EQ(bridge.Peek(0x88, 0x5E), 0xBF);
    EXPECT_EQ(encoder.SetExtraSync(), 1u);
    EXPECT_EQ(bridge.Peek(0x88, 0x62), 0xFF);
    EXPECT_EQ(bridge.Peek(0x88, 0x5E), 0xFF);
    encoder.SetReg3ABit3();
    encoder.EnableOutputs();
    encoder.SetReg2DBit7();
    encoder.SetReg2DBit6();
    EXPECT_EQ(bridge.Peek(0x88, 0x3A), 0x1B);
    // Init left 0x38, so the calls above together add bits 0 to 2, 6 and 7. Shutdown later takes
    // away only bits 0 to 2, which gives 0xF8.
    EXPECT_EQ(bridge.Peek(0x88, 0x2D), 0xFF);
    EXPECT_EQ(bridge.Peek(0x88, 0x61) & 0x80, 0);
    EXPECT_EQ(encoder.Shutdown(), 1u);
    EXPECT_EQ(bridge.Peek(0x88, 0x6E) & 0x40, 0x40);
    EXPECT_EQ(bridge.Peek(0x88, 0x61) & 0x80, 0x80);
    EXPECT_EQ(bridge.Peek(0x88, 0x2D), 0xF8);
    EXPECT_EQ(encoder.WriteReg5A(0x123), 1u);
    EXPECT_EQ(bridge.Peek(0x88, 0x5A), 0x23);
    bridge.model.ClearTrace();
    for (auto op : {&CVideoEncoder::SelectOutput0, &CVideoEncoder::SelectOutput1, &CVideoEncoder::SelectOutput2,
                    &CVideoEncoder::SelectOutput3})
        EXPECT_EQ((encoder.*op)(), 1u);
    // Selecting an output succeeds without any bus traffic; the trace was cleared just before so
    // that earlier writes do not count.
    EXPECT_TRUE(Events().empty());
}

TEST_F(VideoChipsTest, SelfTests) {
    EXPECT_EQ(encoder.SelfTest(), 1u);
    EXPECT_EQ(bridge.Peek(0x88, 0x26), 0xAA);
    fpga->SetNoHardwareMode();  // reads give 0x00: both fail on their first comparison
    EXPECT_EQ(encoder.SelfTest(), 0u);
    EXPECT_EQ(decoder.SelfTest(), 0u);
    // A status byte of 0x00 counts as a signal being present. That is why a failed read needs its
    // own answer of 0 and cannot simply be taken as a zero byte.
    EXPECT_EQ(decoder.GetInputStatus(), 1u);
}

}  // namespace

namespace {

// The SAA7113 driver: its own table and contrast curve; on this card nothing
// answers at its address, so its self test fails.
TEST_F(VideoChipsTest, Saa7113Driver) {
    // The two halves of the curve have different slopes: 0 to 128 rises to 71, and the remaining
    // 127 steps add only 57.
    EXPECT_EQ(CVideoDecoderSaa7113::ScaleContrast(0), 0);
    EXPECT_EQ(CVideoDecoderSaa7113::ScaleContrast(127), 70);
    EXPECT_EQ(CVideoDecoderSaa7113::ScaleContrast(128), 71);
    EXPECT_EQ(CVideoDecoderSaa7113::ScaleContrast(255), 128);
    CVideoDecoderSaa7113 absent(iic.get());
    EXPECT_EQ(absent.SelfTest(), 0u);
    // At the encoder's address its writes can be watched.
    CVideoDecoderSaa7113 d(iic.get(), 0x88, 0x89);
    EXPECT_EQ(d.Init(), 1u);
    ExpectImage(bridge, 0x88,
                {RegRun{0x01, "08 C0 33 00 00 EB E0 B8 01 80 43 42 01 01 0F 08 0C F4 00 00 37 00 01"},
                 RegRun{0x40, "02 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
                 RegRun{0x58, "00 54 07 83 00 00 00 00"}, RegRun{0x63, "00 00 00"}, RegRun{0xFF, "00"}});
    EXPECT_EQ(bridge.Peek(0x88, 0x1F), 0x5A);  // not in the table
    EXPECT_EQ(bridge.Peek(0x88, 0x60), 0x5A);
    // The variant decides what SelectSource0 does: with 3 it selects input 3, with 1 it writes
    // nothing. SelectSource1 is called in between so that the 9 it leaves reveals an unwanted
    // write.
    d.SetInputVariant(3);
    d.SelectSource0();
    EXPECT_EQ(bridge.Peek(0x88, 0x02) & 0x0F, 3);
    d.SetInputVariant(1);
    d.SelectSource1();
    d.SelectSource0();  // variant 1: nothing selected
    EXPECT_EQ(bridge.Peek(0x88, 0x02) & 0x0F, 9);
    d.SetExtraSync();
    EXPECT_EQ(bridge.Peek(0x88, 0x11) & 0x04, 0x04);
    EXPECT_EQ(d.SetPal(), 1u);
    EXPECT_EQ(bridge.Peek(0x88, 0x08), 0x19);
    EXPECT_EQ(bridge.Peek(0x88, 0x10), 0x08);
}

}  // namespace
