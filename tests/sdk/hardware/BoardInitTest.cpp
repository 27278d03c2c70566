// Opening and closing the device, board initialisation with its FPGA version
// gate and meter reference, the stored settings re-applied without writing the
// EEPROM, the factory defaults and the shutdown order, on the simulated card.
#include <array>
#include <cstdio>
#include <string>

#include "platform/cardsim/InspectionFpga.h"
#include "platform/os/Os.h"
#include "tests/sdk/hardware/BoardTestFixture.h"

namespace {

using namespace qn::cardsim;

// ---------------------------------------------------------------- device open and close

class BoardDevice : public BoardTest {
protected:
    // The fixture leaves the device closed, so each test decides who opens it, in what order and
    // with which flag.
    BoardDevice() { openDevice_ = false; }
};

TEST_F(BoardDevice, TheFirstOpenerResetsTheBridgeAndOpensTheDmaChannels) {
    // The model counts resets from earlier openings as well, so only the difference tells whether
    // this one reset the bridge.
    const uint32_t resets = DeviceResets(0);
    ASSERT_EQ(board->OpenDevice(1), 1u);
    // The test opens the board directly, past rig->Open, so it has to keep the rig's own record of
    // the open device right by hand, here and after the close.
    rig->opened = true;
    EXPECT_EQ(DeviceResets(0), resets + 1);
    EXPECT_EQ(GetDmaChannelInfo(0, 0).state, qn::plx::DmaState::Idle);
    EXPECT_EQ(GetDmaChannelInfo(0, 1).state, qn::plx::DmaState::Idle);
    // One bit for each DMA channel: 3 means that the done interrupts of channels 0 and 1 are both
    // on. Closing must clear both.
    EXPECT_EQ(GetInterruptEnables(0).dmaDone, 3u);
    EXPECT_EQ(board->GetCardKind(), rig->bridge.GetSelectedCardKind());
    // The kind starts in the bridge, and opening the device copies it to the board and to the
    // shared globals; all three must agree.
    EXPECT_EQ(rig->globals.GetCardKind(), board->GetCardKind());
    EXPECT_EQ(board->MapBars(), 1u);
    EXPECT_EQ(board->CloseDevice(1), 1u);
    rig->opened = false;
    EXPECT_EQ(GetDmaChannelInfo(0, 0).state, qn::plx::DmaState::Closed);
    EXPECT_EQ(GetInterruptEnables(0).dmaDone, 0u);
}

TEST_F(BoardDevice, ACardIndexBeyondTheCardsFoundIsRefusedUnlessWithoutHardware) {
    // A second board object on the same rig, with card index 3, which is more than the simulated
    // system has.
    CVq8800playBoardSupport beyond(3, &rig->bridge, rig->fpga.get(), &rig->globals, rig->nvram.get(), rig->config.get(),
                                   nullptr, rig->decoder.get(), nullptr, rig->encoder.get(), rig->codec.get(),
                                   rig->dma.get());
    EXPECT_EQ(beyond.OpenDevice(0), 0u);
    // The same index is accepted once the board runs without hardware, because no card has to be
    // found then. The mode must be chosen before the device is opened.
    beyond.SetNoHardwareMode();
    EXPECT_EQ(beyond.OpenDevice(0), 1u);
    EXPECT_EQ(beyond.CloseDevice(1), 1u);
}

// A second process's close must leave the field interrupt line of the bridge
// on for the processes that still have the card open.
TEST_F(BoardDevice, OnlyTheLastCloserInTheSystemDisablesTheFieldInterrupt) {
    // The order of opening matters: the first opener passes 1 and resets the bridge, while the
    // second passes 0 and must leave the running card alone.
    ASSERT_TRUE(rig->Open(1));
    ASSERT_EQ(board->RegisterInterruptNotification(), 1u);
    // Bit 0 of the local lines is the field interrupt at the bridge. It is separate from the
    // enable bit in the FPGA, and both are needed for a field to reach a waiting process.
    ASSERT_EQ(GetInterruptEnables(0).localLines & 1u, 1u);

    // A second rig on the same card plays the part of another process.
    qn::test::BoardRig second;
    ASSERT_TRUE(second.Build());
    ASSERT_TRUE(second.Open(0));
    EXPECT_EQ(second.board->CloseDevice(0), 1u);
    second.opened = false;
    EXPECT_EQ(GetInterruptEnables(0).localLines & 1u, 1u) << "another opener still waits for fields";
    ASSERT_EQ(board->EnableFieldInterrupt(), 1u);
    // The enable bit alone wouldn't prove much, so a field is actually waited for after the other
    // opener has gone.
    EXPECT_EQ(board->WaitFieldInterrupt(), 1u);

    EXPECT_EQ(board->CloseDevice(1), 1u);
    rig->opened = false;
    EXPECT_EQ(GetInterruptEnables(0).localLines & 1u, 0u);
}

// The generic board's mappings (the live board maps nothing): BAR 2 as local
// memory, BAR 3 handed to the FPGA; unmapping never leaves the FPGA a window.
TEST_F(BoardDevice, TheGenericMappingsAreUndoneWhole) {
    ASSERT_TRUE(rig->Open(1));
    // The qualified name bypasses the virtual call and runs the base class version, which does map
    // the BARs.
    ASSERT_EQ(board->CBoardSupport::MapBars(), 1u);
    uintptr_t base = 0;
    EXPECT_EQ(board->GetLocalMemoryBase(&base), 1u);
    EXPECT_NE(base, 0u);
    EXPECT_NE(rig->fpga->GetRegisterWindow(), nullptr);
    EXPECT_EQ(board->CBoardSupport::UnmapBars(), 1u);
    // After unmapping, the getter still succeeds but gives 0, so callers must test the address and
    // not just the return value.
    EXPECT_EQ(board->GetLocalMemoryBase(&base), 1u);
    EXPECT_EQ(base, 0u);
    EXPECT_EQ(rig->fpga->GetRegisterWindow(), nullptr) << "card version 0x10000 shares the mapping; it is forgotten";
    uint32_t version = 0;
    // With no window the FPGA object must use the bridge. Had it kept the old pointer, this read
    // would go to memory that is no longer mapped.
    EXPECT_EQ(board->GetFPGAVersion(&version), 1u) << "registers reached through the bridge again";
    EXPECT_EQ(version, qn::test::kBoardEngineVersion);
}

// ---------------------------------------------------------------- initialisation

class BoardInit : public BoardTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // Each test parameter is the FPGA version the simulated card reports, so the version gate can
    // be tried on both sides.
    BoardInit() : BoardTest(GetParam()) {}
};

// Configuration word 0x0C of card 0 back to 0 (the fix-up's word survives a power-on of the model).
bool ClearCacheLineWord() {
    CardIdentity identity{};
    // False means that card 0 wasn't found or the write failed. Callers assert on it, since a word
    // left from an earlier test would make the check of the fix-up pass without it having run.
    return GetIdentity(0, &identity) && WritePciConfig(identity.location, 0x0C, 0);
}

// Both parts are required: the marker alone could belong to some other message box, and the text
// alone could be plain debug output.
bool CapturedBox(const std::string& capture, const std::string& text) {
    return capture.find("MessageBox [") != std::string::npos && capture.find(text) != std::string::npos;
}

// Tells the user that the software is too old for this board and should be updated. It is searched
// for in the captured output, so it must match the board's text exactly.
const char kVersionBox[] = "软件版本太低，不支持此板卡，请更新软件！";

using BoardInitRefused = BoardInit;

TEST_P(BoardInitRefused, FpgaVersionsFrom0x20600AreRefusedWithAMessageBox) {
    // Taken before Init to show that a refusal comes first. Register 40, which a full
    // initialisation sets to 120, must also still be 0.
    const uint32_t general = Reg(144);
    qn::os::StartDebugCapture();
    EXPECT_EQ(board->Init(), 0u);
    const std::string capture = qn::os::StopDebugCapture();
    EXPECT_TRUE(CapturedBox(capture, kVersionBox)) << capture;
    EXPECT_EQ(Reg(144), general) << "nothing else of the initialisation ran";
    EXPECT_EQ(Reg(40), 0u);
}

// 0x20600 is the first version refused; its neighbour 0x205FF is among the accepted ones below.
INSTANTIATE_TEST_SUITE_P(Versions, BoardInitRefused, ::testing::Values(0x20600u, 0x30000u));

using BoardInitPassed = BoardInit;

TEST_P(BoardInitPassed, InitialisesTheCardAndSetsTheMeterReference) {
    // The three encoder registers are set to the opposite of what Init should leave: bit 3 of 0x3A
    // and the output bits of 0x2D are clear, bit 7 of 0x61 is set. Values left by chance can't
    // satisfy the checks below.
    ASSERT_TRUE(PokeIicRegister(0, kEncoderAddress, 0x3A, 0x00));
    ASSERT_TRUE(PokeIicRegister(0, kEncoderAddress, 0x2D, 0x00));
    ASSERT_TRUE(PokeIicRegister(0, kEncoderAddress, 0x61, 0x80));
    ASSERT_TRUE(ClearCacheLineWord());
    qn::os::StartDebugCapture();
    ASSERT_EQ(board->Init(), 1u);
    const std::string capture = qn::os::StopDebugCapture();
    EXPECT_EQ(capture.find("MessageBox ["), std::string::npos) << capture;
    char versionLine[32];
    // The version is logged in lower-case hexadecimal without a prefix, as in "fpga 205ff".
    std::snprintf(versionLine, sizeof versionLine, "fpga %x", GetParam());
    EXPECT_NE(capture.find(versionLine), std::string::npos) << capture;

    // The mask drops the last two hexadecimal digits, so 0x20210 and 0x202FF both give 0x20200 and
    // a reference of 3000. 0x205FF and 0x20301 give 0x20500 and 0x20300, and so 5000.
    const float expected = (GetParam() & ~0xFFu) == 0x20200 ? 3000.0f : 5000.0f;
    EXPECT_EQ(board->GetAudioMeterReference(), expected);
    EXPECT_TRUE(Bit(144, 13));
    EXPECT_TRUE(Bit(144, 19));
    EXPECT_TRUE(Bit(144, 29));
    EXPECT_FALSE(Bit(144, 14)) << "pulsed";
    EXPECT_EQ(Reg(40), 120u);
    const std::array<uint32_t, 4> window{0, 720, 0, 288};
    EXPECT_EQ(ActiveWindow(0), window) << "the default window was loaded";
    EXPECT_EQ(PeekIicRegister(0, kEncoderAddress, 0x3A) & 0x08, 0x08);
    // The mask covers bits 0 to 2, 6 and 7. Bits 3 to 5 are left out, so the test says nothing
    // about them.
    EXPECT_EQ(PeekIicRegister(0, kEncoderAddress, 0x2D) & 0xC7, 0xC7) << "outputs on, bits 6 and 7 set";
    EXPECT_EQ(PeekIicRegister(0, kEncoderAddress, 0x61) & 0x80, 0x00);
    EXPECT_FALSE(GetL3Log(0).empty()) << "the audio codec was programmed";
    // Only the lower 16 bits are compared. In PCI configuration space these are the cache line
    // size, here 0x08, and the latency timer, here 0x40.
    EXPECT_EQ(PciConfigWord(0, 0x0C) & 0xFFFF, 0x4008u) << "the PCI configuration fix-up ran";
}

class BoardInitCardType : public BoardTest {};

TEST_F(BoardInitCardType, CardType0x2210FixesOnlyItsOwnDevices) {
    ASSERT_TRUE(SetCardType(0, 0x2210));
    // Cleared first, so a 0 at the end means that this Init wrote nothing there.
    ASSERT_TRUE(ClearCacheLineWord());
    ASSERT_EQ(board->Init(), 1u);
    EXPECT_EQ(PciConfigWord(0, 0x0C) & 0xFFFF, 0u) << "this card's device 0x2000 is not the 0x2210's";
}

// 0x205FF is the last version the gate accepts. 0x20210 and 0x202FF lie inside the range with the
// lower meter reference, and 0x20301 lies just above it.
INSTANTIATE_TEST_SUITE_P(Versions, BoardInitPassed, ::testing::Values(0x205FFu, 0x20210u, 0x202FFu, 0x20301u));

TEST_F(BoardDevice, WithoutHardwareInitRefusesNothing) {
    ASSERT_EQ(board->SetNoHardwareMode(), 1u);
    ASSERT_EQ(board->OpenDevice(1), 1u);
    // The 9 shows that the getter really stores a 0. Version 0 lies below the gate and outside
    // 0x202xx, so Init succeeds and the meter reference is 5000.
    uint32_t version = 9;
    ASSERT_EQ(board->GetFPGAVersion(&version), 1u);
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(board->Init(), 1u);
    EXPECT_EQ(board->GetAudioMeterReference(), 5000.0f);
    EXPECT_EQ(board->CloseDevice(1), 1u);
}

// ---------------------------------------------------------------- stored settings

class BoardStored : public BoardTest {};

TEST_F(BoardStored, ApplyStoredSettingsProgramsTheCardAndWritesNoEeprom) {
    // A stored set-up: S-Video input, 525 lines, internal sync, brightness 0x70 on channel 0.
    ASSERT_TRUE(PokeEeprom(0, 58, 0x01));
    // Byte 89 is the audio source of channel 0. Byte 56 chooses the lines, with 0 for 525 and 1
    // for 625, and 0x80 in byte 57 stands for internal sync.
    ASSERT_TRUE(PokeEeprom(0, 89, 0x00));
    ASSERT_TRUE(PokeEeprom(0, 56, 0x00));
    ASSERT_TRUE(PokeEeprom(0, 57, 0x80));
    ASSERT_TRUE(PokeEeprom(0, 66, 0x70));
    ASSERT_TRUE(PokeEeprom(0, 209, 0x00));  // video output index 0 belongs to channel 0
    ASSERT_TRUE(PokeEeprom(0, 90, 0x00));
    // Counted after the stored set-up is in place, so that only writes made by the board can
    // change the number.
    const uint32_t writes = EepromWrites();
    ASSERT_EQ(board->ApplyStoredSettings(), 1u);
    EXPECT_EQ(EepromWrites(), writes);
    // The setters used here normally save what they set. Persisting has to be off while they run
    // and back on afterwards, or later changes by the user would be lost.
    EXPECT_EQ(board->GetPersistSettings(), 1u) << "persisting is back on afterwards";
    EXPECT_EQ(PeekIicRegister(0, kDecoderAddress, 0x02) & 0x0F, 0x9) << "the stored source was routed";
    EXPECT_TRUE(Bit(144, 12)) << "525-line timing";
    EXPECT_EQ(PeekIicRegister(0, kDecoderAddress, 0x0A), 0x70);
    EXPECT_FALSE(Bit(144, 4)) << "internal sync";
    EXPECT_EQ(board->GetCurrentVideoSource(0), 0x01u);
}

// A board whose video-mode getter fails: the setter must not run with a value
// left over from an earlier step.
class FailingModeBoard : public CVq8800playBoardSupport {
public:
    using CVq8800playBoardSupport::CVq8800playBoardSupport;
    // Fails without touching its argument, so whatever the caller's variable held before stays in
    // it.
    uint32_t GetVideoMode(uint32_t*) override { return 0; }
    // Counts the call and then does the real work, so a wrong call would also show in the timing
    // bit.
    uint32_t SetVideoMode(uint32_t mode) override {
        ++setModeCalls;
        return CVq8800playBoardSupport::SetVideoMode(mode);
    }
    int setModeCalls = 0;
};

TEST_F(BoardStored, AFailedGetterSkipsItsSetter) {
    FailingModeBoard failing(0, &rig->bridge, rig->fpga.get(), &rig->globals, rig->nvram.get(), rig->config.get(),
                             nullptr, rig->decoder.get(), nullptr, rig->encoder.get(), rig->codec.get(),
                             rig->dma.get());
    failing.SetSyncSettleTime(0);
    // The audio step yields the value 0. Reused as a video mode it would mean 525 lines and set
    // bit 12 of register 144, so a leftover value would be visible on the card.
    ASSERT_TRUE(PokeEeprom(0, 214, 0x00));  // audio output index 0 of channel 0: value 0
    ASSERT_TRUE(PokeEeprom(0, 218, 0x00));
    // A getter that fails only skips its own setting; the call as a whole still reports success.
    ASSERT_EQ(failing.ApplyStoredSettings(), 1u);
    EXPECT_EQ(failing.setModeCalls, 0);
    EXPECT_FALSE(Bit(144, 12)) << "the timing was left alone";
}

TEST_F(BoardStored, RestoreDefaultWritesTheFactoryImage) {
    ASSERT_EQ(board->RestoreDefault(), 1u);
    std::array<uint8_t, 256> expected;
    // Every byte not named below must end as 0xFF, so the final loop over all 256 bytes also
    // catches stray writes and old settings that weren't erased.
    expected.fill(0xFF);
    expected[56] = 1;                                           // 625 lines
    expected[57] = 0x80;                                        // internal sync
    expected[58] = 0;                                           // video source of channel 0
    expected[89] = 0;                                           // audio source of channel 0
    expected[90] = 0;                                           // video output index 0 ...
    expected[209] = 0;                                          // ... of channel 0
    expected[214] = 0;                                          // audio output index 0 ...
    expected[218] = 0;                                          // ... of channel 0
    expected[61] = 0;                                           // encoder parameter
    for (uint32_t b : {66u, 67u, 68u, 69u}) expected[b] = 128;  // picture controls of channel 0
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(Eeprom(i), expected[i]) << "byte " << i;
}

// ---------------------------------------------------------------- shutdown

TEST_F(BoardStored, CloseRunsItsStepsInOrder) {
    // Relays and the field interrupt are switched on first, so that Close has something to undo
    // and the cleared bits at the end mean something.
    ASSERT_EQ(board->SetVideoRelayMode(0, 1), 1u);
    ASSERT_EQ(board->SetAudioRelayMode(0, 1), 1u);
    ASSERT_EQ(board->EnableFieldInterrupt(), 1u);
    // Empties the call log, so the list below holds only what Close does.
    rig->calls.Take();
    ASSERT_EQ(board->Close(), 1u);
    // The codec is closed first and the relays go last, after the encoder has been shut down. All
    // four relays of each kind are switched off, whether or not they were on.
    const std::vector<std::string> expected = {"CodecClose",      "DisableFieldInterrupt", "EncoderShutdown",
                                               "VideoRelayOff 0", "VideoRelayOff 1",       "VideoRelayOff 2",
                                               "VideoRelayOff 3", "AudioRelayOff 0",       "AudioRelayOff 1",
                                               "AudioRelayOff 2", "AudioRelayOff 3"};
    EXPECT_EQ(rig->calls.Take(), expected);
    EXPECT_FALSE(Bit(144, 1));
    EXPECT_FALSE(Bit(144, 0));
    // The audio relay bit shares register 108 with the codec's control lines, so it must be clear
    // even though the codec was closed through the same register.
    EXPECT_FALSE(Bit(108, 7));
    // The 9 can't pass for a relay mode of 0, so the getter must have stored the new mode itself.
    uint32_t mode = 9;
    EXPECT_EQ(board->GetVideoRelayMode(0, &mode), 1u);
    EXPECT_EQ(mode, 0u);
}

}  // namespace
