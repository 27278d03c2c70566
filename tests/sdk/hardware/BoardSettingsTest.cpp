// The board's persisted settings on the simulated card: what each setter
// programs, what it stores in the EEPROM (only accepted values), what the
// getters report, the sync selection with its no-signal fallback, relays, and
// that nothing is stored while persisting is off.
#include <string>

#include "platform/cardsim/IicSim.h"
#include "sdk/hardware/FpgaRegisters.h"
#include "tests/sdk/hardware/BoardTestFixture.h"

namespace {

using namespace qn::cardsim;

// Each test calls a setter on the board object, then checks up to three places independently of
// it: FPGA register bits, chip registers peeked through the simulated IIC bus, and raw EEPROM
// bytes. Getters are then read back to show that they report the stored value rather than the
// state of the hardware. The sync and source tests walk a table against one board that is not
// rebuilt between rows, so they seed the registers and bytes they judge before each call. Refusals
// are checked by the return value 0 together with erased bytes or an unchanged EEPROM write count.
class BoardSettings : public BoardTest {
protected:
    uint8_t DecoderReg(uint8_t reg) { return PeekIicRegister(0, kDecoderAddress, reg); }
    uint8_t EncoderReg(uint8_t reg) { return PeekIicRegister(0, kEncoderAddress, reg); }
};

// ---------------------------------------------------------------- sync

struct SyncCase {
    // Passed to SetInnerOrExtraSync and expected back unchanged in EEPROM byte 57, whatever sync
    // the board ends up using.
    uint32_t value;
    // Decides whether the signal is looked at: with value 0x00 and no signal, 0x5110 falls back to
    // internal sync while 0x2000 stays external.
    uint32_t cardType;
    bool signal;        // decoder 0's input 0 has a signal
    bool external;      // register 144 bit 4
    bool groupB;        // register 16 bit 12
    bool decoderExtra;  // decoder register 0x13 bit 7 (extra sync)
    bool encoderInner;  // encoder 0 given the internal sync set-up (0x62 bit 7 and 0x5E bit 6 clear)
};

// The rows share one board, so their order matters as well. External sync goes off, on, off, on,
// on, off, which makes the third and sixth rows prove that register 144 bit 4 is actively cleared
// and not merely left at 0. The group bit likewise is set by the fifth row and must be gone after
// the sixth.
const SyncCase kSyncCases[] = {
    // 0x80: internal; no decoder touched.
    {0x80, 0x5110, true, false, false, false, true},
    // 0x00 on a card type that checks the signal: with one, decoder 0's external sync.
    {0x00, 0x5110, true, true, false, true, false},
    // ... without one: internal sync (0x00 still stored).
    {0x00, 0x5110, false, false, false, false, true},
    // A card type outside the list never checks the signal.
    {0x00, 0x2000, false, true, false, true, false},
    // 0x10: group 1, whose decoder is absent on this card: FPGA set-up only.
    {0x10, 0x5110, false, true, true, false, false},
    // 0x34 (any value outside the table): internal in the FPGA, no decoder, encoder slave set-up.
    {0x34, 0x5110, true, false, false, false, false},
};

TEST_F(BoardSettings, SyncSelectionByValueCardTypeAndSignal) {
    for (const SyncCase& c : kSyncCases) {
        SCOPED_TRACE("sync 0x" + std::to_string(c.value) + " card type " + std::to_string(c.cardType) +
                     (c.signal ? " signal" : " no signal"));
        // The type changes without the board being rebuilt. The third and fourth rows differ only
        // in card type, so they can both pass only if the selection uses the type the card has
        // now.
        ASSERT_TRUE(SetCardType(0, c.cardType));
        ASSERT_TRUE(SetDecoderSignal(0, 0, c.signal));
        // Bit 7 starts clear, so finding it set afterwards shows that this row's call wrote it and
        // not an earlier row.
        ASSERT_TRUE(PokeIicRegister(0, kDecoderAddress, 0x13, 0x00));
        // Both encoder bits start set, the opposite of the internal set-up. An encoder that the
        // call leaves alone therefore reads as not internal.
        ASSERT_TRUE(PokeIicRegister(0, kEncoderAddress, 0x62, 0x80));
        ASSERT_TRUE(PokeIicRegister(0, kEncoderAddress, 0x5E, 0x40));
        ASSERT_EQ(board->SetInnerOrExtraSync(c.value), 1u);
        // The requested value is stored even when the fallback applies: the row with 0x00 and no
        // signal runs on internal sync, yet byte 57 holds 0x00.
        EXPECT_EQ(Eeprom(57), c.value);
        EXPECT_EQ(Bit(144, 4), c.external);
        EXPECT_EQ(Bit(16, 12), c.groupB);
        EXPECT_TRUE(Bit(16, 23)) << "register 16 bit 23 back on after the change";
        EXPECT_EQ((DecoderReg(0x13) & 0x80) != 0, c.decoderExtra);
        // Both bits must be clear to count as the internal set-up; one cleared bit alone gives
        // false.
        const bool inner = (EncoderReg(0x62) & 0x80) == 0 && (EncoderReg(0x5E) & 0x40) == 0;
        EXPECT_EQ(inner, c.encoderInner);
        uint32_t stored = 0;
        EXPECT_EQ(board->GetInnerOrExtraSync(&stored), 1u);
        // The getter answers with the request, not with the sync in effect, so a caller cannot
        // learn from it that the fallback was taken.
        EXPECT_EQ(stored, c.value);
    }
}

TEST_F(BoardSettings, InputStatusOfTheDecoderThatServesTheSource) {
    // Starts at a value that is neither 0 nor 1, so the first check fails if the call succeeds
    // without writing the status.
    uint32_t status = 7;
    ASSERT_TRUE(SetDecoderSignal(0, 0, false));
    EXPECT_EQ(board->GetVideoInputStatus(0x00, &status), 1u);
    EXPECT_EQ(status, 0u);
    ASSERT_TRUE(SetDecoderSignal(0, 0, true));
    EXPECT_EQ(board->GetVideoInputStatus(0x00, &status), 1u);
    EXPECT_EQ(status, 1u);
    // The low digit of a source value is the input code and the next digit the decoder: 0x03 is
    // code 3 on decoder 0, 0x10 is code 0 on decoder 1. In both cases only the result 0 is
    // checked, so the status is not to be relied on.
    EXPECT_EQ(board->GetVideoInputStatus(0x03, &status), 0u) << "input code 3 has no status";
    EXPECT_EQ(board->GetVideoInputStatus(0x10, &status), 0u) << "decoder 1 is absent";
}

// ---------------------------------------------------------------- video mode

TEST_F(BoardSettings, VideoModeProgramsFpgaAndChipsAndStoresTheMode) {
    ASSERT_EQ(board->SetVideoMode(0), 1u);
    EXPECT_TRUE(Bit(144, 12)) << "525-line timing";
    EXPECT_EQ(board->IsPal(), 0u);
    EXPECT_EQ(Eeprom(56), 0);
    // Preset to a value no mode has, so the 0 below must come from the getter.
    uint32_t mode = 9;
    EXPECT_EQ(board->GetVideoMode(&mode), 1u);
    EXPECT_EQ(mode, 0u);
    // The value is reduced before it is stored: 7 ends up as 1 in byte 56, not as 7 and not as its
    // low bit pattern.
    ASSERT_EQ(board->SetVideoMode(7), 1u) << "values above 1 count as 1";
    EXPECT_FALSE(Bit(144, 12));
    EXPECT_EQ(board->IsPal(), 1u);
    EXPECT_EQ(Eeprom(56), 1);
}

// ---------------------------------------------------------------- video source routing

struct SourceCase {
    uint32_t channel;
    // Bits 0 to 3 are the input code and bits 4 to 7 the decoder group, so 0x12 means code 2 on
    // decoder 1. Only the low byte is stored: 0x80000005 leaves 0x05.
    uint32_t value;
    uint32_t result;
    int stored;        // EEPROM byte of the channel afterwards (-1: erased, nothing stored)
    // The low nibble is the chip's own input number, not the code: code 1 becomes 9 and code 7
    // becomes 2.
    int decoderInput;  // decoder register 0x02 low nibble afterwards (-1: not routed)
};

// Acceptance depends on whether the source needs a decoder. 0x14 and 0x12 both name the absent
// decoder 1, but code 4 routes nothing and is accepted, while code 2 would have to be routed and
// is refused. The last row must stay an accepted one, because the check after the loop reads the
// value it leaves.
const SourceCase kSourceCases[] = {
    {0, 0x00, 1, 0x00, 0x0},      {0, 0x01, 1, 0x01, 0x9},  // the SAA7114's S-Video input
    {0, 0x07, 1, 0x07, 0x2},      {1, 0x01, 1, 0x01, 0x9},  // channel 1 stores at its own byte
    {0, 0x14, 1, 0x14, -1},                                 // input code 4: stored, routes nothing (no decoder needed)
    {0, 0x80000005, 1, 0x05, -1},                           // a source outside the decoders: stored, routes nothing
    {0, 0x0B, 0, -1, -1},                                   // refused: no such input code, nothing stored
    {0, 0x12, 0, -1, -1},                                   // refused: decoder 1 absent, nothing stored
    {0, 0x45, 0, -1, -1},                                   // refused: no such group
    {5, 0x00, 0, -1, -1},                                   // refused: no such channel
    {4, 0x00, 1, -1, 0x0},                                  // channel 4 routes but has no byte
};

TEST_F(BoardSettings, VideoSourceRoutingStoresOnlyAcceptedValues) {
    for (const SourceCase& c : kSourceCases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " value " + std::to_string(c.value));
        // Both channels' bytes are erased for each row, so a byte stored by an earlier row cannot
        // pass for this one's.
        ASSERT_TRUE(PokeEeprom(0, 58, 0xFF));
        ASSERT_TRUE(PokeEeprom(0, 208, 0xFF));
        // The low nibble 5 is an input that no row expects, so finding it afterwards means that
        // the routing was not touched.
        ASSERT_TRUE(PokeIicRegister(0, kDecoderAddress, 0x02, 0xF5));
        // Taken after the seeding above, so only writes made by the call itself can move the
        // count.
        const uint32_t writes = EepromWrites();
        EXPECT_EQ(board->SetVideoSource(c.channel, c.value), c.result);
        const uint8_t byte = c.channel == 1 ? Eeprom(208) : Eeprom(58);
        // Both bytes are checked whichever channel the row uses, which also catches a value stored
        // under the wrong channel.
        if (c.stored < 0) {
            EXPECT_EQ(Eeprom(58), 0xFF);
            EXPECT_EQ(Eeprom(208), 0xFF);
            // Channels above 1 have no byte here. The count shows that an accepted channel 4 value
            // was not written elsewhere in the EEPROM either.
            if (c.channel > 1) {
                EXPECT_EQ(EepromWrites(), writes);
            }
        } else {
            EXPECT_EQ(byte, c.stored);
            uint32_t back = 0;
            EXPECT_EQ(board->GetVideoSource(c.channel, &back), 1u);
            // The stored byte is all that comes back, so the upper bits of 0x80000005 are lost and
            // the getter gives 5.
            EXPECT_EQ(back, static_cast<uint32_t>(c.stored));
        }
        if (c.result == 0) {
            // The count is stricter than the byte checks, since writing 0xFF over an erased byte
            // would leave the bytes looking right.
            EXPECT_EQ(EepromWrites(), writes) << "a refused value stores nothing";
        }
        if (c.decoderInput < 0) {
            EXPECT_EQ(DecoderReg(0x02) & 0x0F, 0x5) << "not routed";
        } else {
            EXPECT_EQ(DecoderReg(0x02) & 0x0F, c.decoderInput);
        }
    }
    // The final row sets this through channel 4, so the last value is kept even for a channel
    // without a byte. It replaces the one left by the 0x80000005 row.
    EXPECT_EQ(board->GetLastSourceValue(), 0x00u) << "the last accepted value";
}

// ---------------------------------------------------------------- output owners

TEST_F(BoardSettings, VideoOutputValuesBelongToTheChannelThatStoredThem) {
    uint32_t value = 0;
    // The refusals run first, while bytes 90 and 209 are still erased, so the two checks after
    // them cover both calls.
    EXPECT_EQ(board->SetVideoOutput(0, 0x07), 0u) << "no such output code";
    EXPECT_EQ(board->SetVideoOutput(0, 0x12), 0u) << "encoder 1 absent";
    EXPECT_EQ(Eeprom(90), 0xFF);
    EXPECT_EQ(Eeprom(209), 0xFF);

    ASSERT_EQ(board->SetVideoOutput(1, 0x02), 1u);
    EXPECT_EQ(Eeprom(90), 0x02);
    // Byte 90 holds the output value at index 0 and byte 209 the channel that owns it. The getter
    // compares that owner with its caller, which is why channel 0 is turned away below although a
    // value is stored.
    EXPECT_EQ(Eeprom(209), 1);
    EXPECT_EQ(board->GetVideoOutput(0, 0, &value), 0u) << "index 0 belongs to channel 1";
    EXPECT_EQ(board->GetVideoOutput(1, 0, &value), 1u);
    EXPECT_EQ(value, 0x02u);
    EXPECT_EQ(board->GetVideoOutput(1, 4, &value), 0u) << "no index 4";
}

TEST_F(BoardSettings, AudioSourcesAndOutputs) {
    uint32_t value = 0;
    // Sources: codec slot 0 only, input codes 0..3; refused values store nothing.
    EXPECT_EQ(board->SetAudioSource(0, 0x04), 0u);
    // As with video sources, the upper digit picks the chip and the lower the input: 0x11 is input
    // 1 of codec slot 1.
    EXPECT_EQ(board->SetAudioSource(0, 0x11), 0u) << "no codec in slot 1";
    EXPECT_EQ(board->SetAudioSource(5, 0x00), 0u);
    EXPECT_EQ(Eeprom(89), 0xFF);
    ASSERT_EQ(board->SetAudioSource(0, 0x02), 1u);
    ASSERT_EQ(board->SetAudioSource(1, 0x03), 1u);
    EXPECT_EQ(Eeprom(89), 0x02);
    // Each channel has its own source byte, 89 for channel 0 and 213 for channel 1, so the second
    // call leaves the first value alone.
    EXPECT_EQ(Eeprom(213), 0x03);
    EXPECT_EQ(board->GetAudioSource(0, &value), 1u);
    EXPECT_EQ(value, 0x02u);
    // This variant returns the source itself instead of a success flag with an out parameter.
    EXPECT_EQ(board->GetCurrentAudioSource(1), 0x03u);
    // A channel without a byte is reported as a failure, never as an unwritten success.
    value = 0x1234;
    EXPECT_EQ(board->GetAudioSource(2, &value), 0u);

    EXPECT_EQ(board->SetAudioOutput(0, 0x14), 0u);
    EXPECT_EQ(Eeprom(214), 0xFF);
    ASSERT_EQ(board->SetAudioOutput(2, 0x01), 1u);
    EXPECT_EQ(Eeprom(214), 0x01);
    // Audio outputs keep an owner too: byte 214 is the value at index 0 and byte 218 its channel,
    // here 2. Channel 0 is therefore refused at the same index below.
    EXPECT_EQ(Eeprom(218), 2);
    EXPECT_EQ(board->GetAudioOutput(0, 0, &value), 0u);
    EXPECT_EQ(board->GetAudioOutput(2, 0, &value), 1u);
    EXPECT_EQ(value, 0x01u);
}

// ---------------------------------------------------------------- picture controls and parameters

TEST_F(BoardSettings, PictureControlsProgramDecoderZeroAndStore) {
    ASSERT_EQ(board->SetVideoInputBrightness(0, 0x90), 1u);
    ASSERT_EQ(board->SetVideoInputHue(0, 0x90), 1u);
    ASSERT_EQ(board->SetVideoInputSaturation(0, 0x50), 1u);
    // 0x1C0 is cut to 0xC0, which is what byte 67 and the getter must show.
    ASSERT_EQ(board->SetVideoInputContrast(0, 0x1C0), 1u) << "only the low byte counts";
    EXPECT_EQ(DecoderReg(0x0A), 0x90) << "brightness";
    // The chip takes hue as an offset from the middle: 0x90 - 0x80 = 0x10.
    EXPECT_EQ(DecoderReg(0x0D), 0x10) << "hue, centred on 128";
    // The chip gets half the setting: 0x50 becomes 0x28.
    EXPECT_EQ(DecoderReg(0x0C), 0x50 / 2) << "saturation";
    // The bytes keep the settings as given, not in the chip's form. Byte 68 holds 0x50 although
    // the register has 0x28, so a getter needs no conversion back.
    EXPECT_EQ(Eeprom(66), 0x90);
    EXPECT_EQ(Eeprom(67), 0xC0);
    EXPECT_EQ(Eeprom(68), 0x50);
    EXPECT_EQ(Eeprom(69), 0x90);
    uint32_t value = 0;
    EXPECT_EQ(board->GetVideoInputContrast(0, &value), 1u);
    EXPECT_EQ(value, 0xC0u);
    // Component 0 shares its byte with the plain saturation setter, so it reads the 0x50 stored
    // above.
    EXPECT_EQ(board->GetVideoInputSaturationEx(0, 0, &value), 1u);
    EXPECT_EQ(value, 0x50u);
    EXPECT_EQ(board->GetVideoInputSaturationEx(0, 2, &value), 0u) << "no component 2";
    EXPECT_EQ(board->SetVideoInputSaturationEx(0, 2, 1), 0u);
    // Component 1 has byte 192 to itself; the plain getter still gives 0x50 afterwards.
    ASSERT_EQ(board->SetVideoInputSaturationEx(0, 1, 0x33), 1u);
    EXPECT_EQ(Eeprom(192), 0x33);
    EXPECT_EQ(board->GetVideoInputSaturation(0, &value), 1u);
    EXPECT_EQ(value, 0x50u) << "component 0";
    value = 0x1234;
    EXPECT_EQ(board->GetVideoInputSaturation(4, &value), 0u) << "no byte for channel 4";
}

TEST_F(BoardSettings, OutputParametersLockModeAndBit3) {
    // Cut to its low byte, 0xA5, both in the encoder register and in the EEPROM.
    ASSERT_EQ(board->SetEncoderParameter(0x1A5), 1u);
    EXPECT_EQ(Eeprom(61), 0xA5);
    EXPECT_EQ(EncoderReg(0x5A), 0xA5);
    // The three parameters get different values, so a swapped register or byte would show up.
    ASSERT_EQ(board->SetFpgaParameter36(0x81), 1u);
    ASSERT_EQ(board->SetFpgaParameter44(0x82), 1u);
    ASSERT_EQ(board->SetFpgaParameter48(0x92), 1u);
    EXPECT_EQ(Reg(36), 0x81u);
    EXPECT_EQ(Reg(44), 0x82u);
    EXPECT_EQ(Reg(48), 0x92u);
    EXPECT_EQ(Eeprom(62), 0x81);
    EXPECT_EQ(Eeprom(63), 0x82);
    EXPECT_EQ(Eeprom(64), 0x92);
    // Any nonzero mode means on and is stored as 1, so the 5 does not reach byte 65.
    ASSERT_EQ(board->SetControlBit3Mode(5), 1u);
    EXPECT_TRUE(Bit(144, 3));
    EXPECT_EQ(Eeprom(65), 1);
    ASSERT_EQ(board->SetControlBit3Mode(0), 1u);
    EXPECT_FALSE(Bit(144, 3));
    EXPECT_EQ(Eeprom(65), 0);
    // The first argument is 3 here and 0 in the next lock mode call, yet both change the same
    // decoder field and byte 60.
    ASSERT_EQ(board->SetVideoInputLockMode(3, 0x100), 1u) << "low byte 0";
    // The lock mode sits in bits 3 and 4 of the register: mode 0 gives 1 there and mode 1 gives 3.
    EXPECT_EQ((DecoderReg(0x08) >> 3) & 3, 1);
    EXPECT_EQ(Eeprom(60), 0);
    ASSERT_EQ(board->SetVideoInputLockMode(0, 1), 1u);
    EXPECT_EQ((DecoderReg(0x08) >> 3) & 3, 3);
    EXPECT_EQ(Eeprom(60), 1);
    ASSERT_EQ(board->SetSwitchFlag(1, 1), 1u);
    EXPECT_EQ(Eeprom(123), 1);
    EXPECT_EQ(board->SetSwitchBit(3, 1), 0u);
}

TEST_F(BoardSettings, BaseVolumesClampTo255) {
    uint32_t level = 0;
    // Volumes are clamped, unlike the settings that keep the low byte: 300 becomes 255, where a
    // cut would have given 44.
    ASSERT_EQ(board->SetMediaBaseAudioVolumn(300), 1u);
    EXPECT_EQ(Eeprom(94), 255);
    EXPECT_EQ(board->GetMediaBaseAudioVolumn(&level), 1u);
    EXPECT_EQ(level, 255u);
    ASSERT_EQ(board->SetCapturedStreamBaseAudioVolumn(77), 1u);
    EXPECT_EQ(Eeprom(95), 77);
    EXPECT_EQ(board->GetCapturedStreamBaseAudioVolumn(&level), 1u);
    EXPECT_EQ(level, 77u);
}

// ---------------------------------------------------------------- relays

TEST_F(BoardSettings, RelaysActOnChannelZeroAndRecordEveryChannel) {
    uint32_t mode = 9;
    EXPECT_EQ(board->GetVideoRelayMode(2, &mode), 1u);
    EXPECT_EQ(mode, 0u) << "nothing set yet in this process";
    ASSERT_EQ(board->SetVideoRelayMode(0, 1), 1u);
    ASSERT_EQ(board->SetAudioRelayMode(0, 1), 1u);
    EXPECT_TRUE(Bit(144, 0));
    EXPECT_TRUE(Bit(108, 7));
    // Taken with the channel 0 relays on, so the comparisons below would notice another channel
    // switching them either way.
    const uint32_t general = Reg(144), codec = Reg(108);
    ASSERT_EQ(board->SetVideoRelayMode(2, 1), 1u);
    ASSERT_EQ(board->SetAudioRelayMode(3, 1), 1u);
    EXPECT_EQ(Reg(144), general) << "channels 1 to 3 have no relay on this card";
    EXPECT_EQ(Reg(108), codec);
    // The mode is recorded although no relay moved, so this getter tells what was asked for and
    // not what the hardware does.
    EXPECT_EQ(board->GetVideoRelayMode(2, &mode), 1u);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(board->GetAudioRelayMode(3, &mode), 1u);
    EXPECT_EQ(mode, 1u);
    ASSERT_EQ(board->SetVideoRelayMode(0, 0), 1u);
    ASSERT_EQ(board->SetAudioRelayMode(0, 0), 1u);
    EXPECT_FALSE(Bit(144, 0));
    EXPECT_FALSE(Bit(108, 7));

    EXPECT_EQ(board->SetVideoRelayMode(0, 2), 0u) << "modes are 0 and 1";
    EXPECT_EQ(board->SetAudioRelayMode(4, 1), 0u) << "channels are 0 to 3";
    EXPECT_EQ(board->GetVideoRelayMode(4, &mode), 0u);
    EXPECT_EQ(Eeprom(144), 0xFF) << "relays are not stored";
}

// ---------------------------------------------------------------- persisting off

TEST_F(BoardSettings, PersistingOffProgramsTheCardAndWritesNoEeprom) {
    board->SetPersistSettings(0);
    // One baseline serves all the calls below, so a single EEPROM write by one of them fails the
    // test.
    const uint32_t writes = EepromWrites();
    EXPECT_EQ(board->SetVideoMode(0), 1u);
    EXPECT_EQ(board->SetInnerOrExtraSync(0x00), 1u);
    // The results matter here: a refused value would store nothing either, so the write count
    // means something only if each call is accepted.
    EXPECT_EQ(board->SetVideoSource(0, 0x01), 1u);
    EXPECT_EQ(board->SetAudioSource(0, 0x01), 1u);
    EXPECT_EQ(board->SetVideoOutput(0, 0x01), 1u);
    EXPECT_EQ(board->SetAudioOutput(0, 0x01), 1u);
    EXPECT_EQ(board->SetVideoInputContrast(0, 0x55), 1u);
    EXPECT_EQ(board->SetVideoInputBrightness(0, 0x55), 1u);
    EXPECT_EQ(board->SetVideoInputHue(0, 0x55), 1u);
    EXPECT_EQ(board->SetVideoInputSaturation(0, 0x55), 1u);
    EXPECT_EQ(board->SetVideoInputSaturationEx(0, 1, 0x55), 1u);
    EXPECT_EQ(board->SetVideoInputLockMode(0, 1), 1u);
    EXPECT_EQ(board->SetEncoderParameter(0x55), 1u);
    EXPECT_EQ(board->SetFpgaParameter36(0x55), 1u);
    EXPECT_EQ(board->SetFpgaParameter44(0x55), 1u);
    EXPECT_EQ(board->SetFpgaParameter48(0x55), 1u);
    EXPECT_EQ(board->SetControlBit3Mode(1), 1u);
    EXPECT_EQ(board->SetSwitchFlag(1, 1), 1u);
    EXPECT_EQ(EepromWrites(), writes);
    EXPECT_TRUE(Bit(144, 12)) << "the hardware was still programmed";
    // With the mode bit above and the register below, this samples a chip and the FPGA to show
    // that turning persisting off skips the storing step only.
    EXPECT_EQ(DecoderReg(0x0A), 0x55);
    EXPECT_EQ(Reg(44), 0x55u);
}

}  // namespace
