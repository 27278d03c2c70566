// The IIC bus and the audio codec of the simulated card behind FPGA registers
// 96 and 108, driven by the SDK's own drivers (IIC master, EEPROM, video
// decoder, audio codec) over the FPGA object and the bridge, in both IIC modes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionIic.h"
#include "sdk/hardware/AudioCodec.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/VideoChips.h"
#include "tests/support/SimTestEnv.h"
#include "tests/integration/WiringFixture.h"

// Checks each driver from both ends: what it writes is looked up in the simulated card with a Peek
// call, and what a Poke call plants is read back through the driver. The parameterised tests run
// once per FPGA version, since the version decides which IIC path the transfers take. The plain
// fixture stays on the engine version and covers a card reset, the codec and a stuck engine. Both
// fixtures share card 0, so each SetUp resets it before opening it.
QN_SIM_TEST_ENVIRONMENT("wiringiic", 1);

namespace {

using namespace qn::cardsim;
using qn::test::kEngineModeVersion;
using qn::test::kPinModeVersion;

class CardIicTest : public ::testing::TestWithParam<uint32_t> {
protected:
    // The version is set between the reset and Open, so the objects made by Open meet a card that
    // already has it. A failed ASSERT here keeps the test body from running on null drivers.
    void SetUp() override {
        ASSERT_TRUE(ResetCard(0));
        ASSERT_TRUE(SetFpgaVersion(0, GetParam()));
        ASSERT_TRUE(card.Open());
        nvram = std::make_unique<CVq8800ioNvRam>(card.iic.get());
        nvram->SetBytePause(0);
        decoder = std::make_unique<CVideoDecoderSaa7114>(card.iic.get());
        // Cleared last, so a test finds its own transfers from index 0 of the trace.
        ASSERT_TRUE(ClearIicTrace(0));
    }

    // Any version but the engine one counts as Pins, which holds while the suite runs with just
    // these two values.
    IicPath Path() const { return GetParam() == kEngineModeVersion ? IicPath::Engine : IicPath::Pins; }

    // Declared before the drivers, and so destroyed after them, because they hold the raw pointer
    // from card.iic.
    qn::test::CardObjects card;
    std::unique_ptr<CVq8800ioNvRam> nvram;
    std::unique_ptr<CVideoDecoderSaa7114> decoder;
};

TEST_P(CardIicTest, EepromWrittenAndReadThroughTheDriver) {
    const std::vector<uint8_t> bytes = {0x12, 0x00, 0xFF, 0x5A, 0xA5, 0x80, 0x01, 0x7E};
    ASSERT_EQ(nvram->WriteBytes(40, bytes.data(), static_cast<uint32_t>(bytes.size())), 1u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(PeekEeprom(0, static_cast<uint8_t>(40 + i)), bytes[i]) << i;
    }
    std::vector<uint8_t> back(bytes.size(), 0);
    ASSERT_EQ(nvram->ReadBytes(40, back.data(), static_cast<uint32_t>(back.size())), 1u);
    EXPECT_EQ(back, bytes);

    // A preset of the card reads through the driver; the last byte wraps to offset 0.
    ASSERT_TRUE(PokeEeprom(0, 255, 0x3C));
    ASSERT_TRUE(PokeEeprom(0, 0, 0xC3));
    uint8_t edge[2] = {};
    // The two presets differ, so a read that stayed at offset 255 would return 0x3C twice and
    // fail.
    ASSERT_EQ(nvram->ReadBytes(255, edge, 2), 1u);
    EXPECT_EQ(edge[0], 0x3C);
    EXPECT_EQ(edge[1], 0xC3);

    // Every transfer took the path of the FPGA version and was made by this process.
    const std::vector<IicTraceEntry> trace = GetIicTrace(0);
    // Without this check an empty trace would pass the loop below.
    ASSERT_FALSE(trace.empty());
    for (const IicTraceEntry& e : trace) {
        EXPECT_EQ(e.path, Path());
        EXPECT_EQ(e.pid, static_cast<uint32_t>(::getpid()));
    }
}

TEST_P(CardIicTest, DecoderRegistersAndInputStatus) {
    ASSERT_EQ(decoder->WriteRegister(0x10, 0x5A), 1u);
    EXPECT_EQ(PeekIicRegister(0, kDecoderAddress, 0x10), 0x5A);
    ASSERT_TRUE(PokeIicRegister(0, kDecoderAddress, 0x11, 0x96));
    uint32_t value = 0;
    ASSERT_EQ(decoder->ReadRegister(0x11, &value), 1u);
    EXPECT_EQ(value, 0x96u);

    ASSERT_EQ(decoder->SelectSource1(), 1u);
    // The low four bits give the selected input, so a register of 0xC3 would mean input 3. The
    // signal is then switched on that input.
    const uint32_t input = PeekIicRegister(0, kDecoderAddress, kDecoderInputRegister) & 0x0Fu;
    ASSERT_TRUE(SetDecoderSignal(0, input, false));
    EXPECT_EQ(decoder->GetInputStatus(), 0u) << "no signal on input " << input;
    ASSERT_TRUE(SetDecoderSignal(0, input, true));
    EXPECT_EQ(decoder->GetInputStatus(), 1u);
    EXPECT_EQ(decoder->SelfTest(), 1u);
}

TEST_P(CardIicTest, AbsentDeviceIsNotAcknowledged) {
    CVideoDecoderSaa7113 absent(card.iic.get());  // 0x48: not fitted on the card
    uint32_t value = 0;
    if (Path() == IicPath::Pins) {
        EXPECT_EQ(absent.ReadRegister(0x10, &value), 0u) << "the address is not acknowledged";
    } else {
        // The engine path does not look at acknowledges: nobody drives the bus.
        EXPECT_EQ(absent.ReadRegister(0x10, &value), 1u);
        // The bus lines idle high, so eight bits that no device pulls low read as 0xFF.
        EXPECT_EQ(value, 0xFFu);
    }
    const std::vector<IicTraceEntry> trace = GetIicTrace(0);
    // Stops the test before index 1 is read. The missing acknowledge is traced in both modes,
    // though only the pin path turns it into a failed read.
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[1].kind, IicTraceKind::Byte);
    EXPECT_EQ(trace[1].value, kAbsentDecoderAddress);
    EXPECT_EQ(trace[1].ack, 0) << "no device at the address";
}

// The generated names must be unique, so a third version would need its own name here.
INSTANTIATE_TEST_SUITE_P(Modes, CardIicTest, ::testing::Values(kPinModeVersion, kEngineModeVersion),
                         [](const auto& info) { return info.param == kEngineModeVersion ? "Engine" : "Pins"; });

class CardIic : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ResetCard(0));
        ASSERT_TRUE(SetFpgaVersion(0, kEngineModeVersion));
        ASSERT_TRUE(card.Open());
    }
    qn::test::CardObjects card;
};

TEST_F(CardIic, EepromPersistsAcrossACardReset) {
    CVq8800ioNvRam nvram(card.iic.get());
    nvram.SetBytePause(0);
    const uint8_t bytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(nvram.WriteBytes(100, bytes, 4), 1u);
    EXPECT_GE(EepromSaves(0), 1u);
    EXPECT_TRUE(std::filesystem::exists(EepromFilePath(StateDirectory(), 0)));

    // A value other than 0, so that the reset is visible in the check below.
    ASSERT_TRUE(PokeIicRegister(0, kDecoderAddress, 0x10, 0x77));
    ASSERT_TRUE(ResetCard(0));
    EXPECT_EQ(PeekIicRegister(0, kDecoderAddress, 0x10), 0x00) << "the decoder powers on afresh";
    uint8_t back[4] = {};
    ASSERT_EQ(nvram.ReadBytes(100, back, 4), 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back[i], bytes[i]) << i;
    }
}

TEST_F(CardIic, AudioCodecProgrammedOverTheL3Lines) {
    CIoCardAudioCodecUda1345ts codec(card.fpga.get());
    ASSERT_TRUE(ClearL3Log(0));
    ASSERT_EQ(codec.Init(), 1u);
    EXPECT_EQ(GetCodecStatus(0), codec.GetStatusShadow());
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(GetCodecData(0, i), codec.GetDataShadow(i)) << i;
    }
    EXPECT_FALSE(GetL3Log(0).empty());
    ASSERT_EQ(codec.SetLevel(20), 1u);
    // The low six bits run against the level: 20 is stored as 43, and a higher level gives a
    // smaller number.
    EXPECT_EQ(GetCodecData(0, 0) & 0x3F, 63 - 20);
}

TEST_F(CardIic, StuckEngineFailsTheReadAndUnknownCardsAreRefused) {
    ASSERT_TRUE(SetIicEngineStuck(0, kIicEngineBusyBit));
    // Starts at 0, so the 0xFF below must have come from the failed read.
    uint8_t byte = 0;
    EXPECT_EQ(card.iic->Read(kEepromAddress, 0, &byte, 1), 0u);
    EXPECT_EQ(byte, 0xFF);
    ASSERT_TRUE(SetIicEngineStuck(0, 0));
    EXPECT_EQ(card.iic->Read(kEepromAddress, 0, &byte, 1), 1u);

    EXPECT_FALSE(PokeEeprom(5, 0, 1));
    EXPECT_EQ(PeekEeprom(5, 0), 0xFF);
    EXPECT_TRUE(GetIicTrace(5).empty());
}

}  // namespace
