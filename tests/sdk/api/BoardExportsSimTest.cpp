// The card-setting, version, test and log exports end to end: through the
// library onto the simulated card, whose EEPROM keeps the settings between
// opens. The play engine is the library's own, whose work is not built yet: the
// source and output setters route the board and then report the engine's
// result, so here only their effect on the board is checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cardsim/InspectionIic.h"
#include "platform/os/Os.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/hardware/BoardSupport.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("exa-board", 1);

namespace {

constexpr uint32_t kCard = 0;
constexpr uint32_t kUntouched = 0xA5A5A5A5u;

// EEPROM bytes of the settings these tests look at.
constexpr uint8_t kSyncByte = 57;
constexpr uint8_t kSourceByte = 58;
constexpr uint8_t kOutputValueByte = 90;   // index 0
constexpr uint8_t kOutputOwnerByte = 209;  // index 0

class CardOnSimulator : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void TearDown() override { Quarnel_CloseCard(kCard); }

    void Open() {
        ASSERT_EQ(Quarnel_OpenCard(0, kCard), 1u);
        // The sync change waits for the signal to settle; nothing settles here.
        qn::api::FindOpenedApi(kCard)->GetBoardSupport()->SetSyncSettleTime(0);
    }
    void Reopen() {
        ASSERT_EQ(Quarnel_CloseCard(kCard), 1u);
        Open();
    }
};

uint32_t Read(uint32_t (*get)(uint32_t*, uint32_t)) {
    uint32_t value = kUntouched;
    EXPECT_EQ(get(&value, kCard), 1u);
    return value;
}

TEST_F(CardOnSimulator, SettingsSurviveCloseAndReopenThroughTheEeprom) {
    struct Setting {
        const char* name;
        uint32_t (*set)(uint32_t, uint32_t);
        uint32_t (*get)(uint32_t*, uint32_t);
        uint32_t value;
    };
    const std::vector<Setting> settings = {
        {"video mode", Quarnel_SetVideoMode, Quarnel_GetVideoMode, 0},
        {"contrast", Quarnel_SetVideoInputContrast, Quarnel_GetVideoInputContrast, 71},
        {"brightness", Quarnel_SetVideoInputBrightness, Quarnel_GetVideoInputBrightness, 72},
        {"hue", Quarnel_SetVideoInputHue, Quarnel_GetVideoInputHue, 73},
        {"saturation", Quarnel_SetVideoInputSaturation, Quarnel_GetVideoInputSaturation, 74},
        {"lock mode", Quarnel_SetVideoInputLockMode, Quarnel_GetVideoInputLockMode, 0},
        {"sync", Quarnel_SetInnerOrExtraSync, Quarnel_GetInnerOrExtraSync, 1},
        {"video source", Quarnel_SetVideoSource, Quarnel_GetVideoSource, 2},
    };
    for (const Setting& s : settings) {
        const uint32_t result = s.set(s.value, kCard);
        if (s.set != Quarnel_SetVideoSource) {
            EXPECT_EQ(result, 1u) << s.name;
        }
    }
    for (const Setting& s : settings) EXPECT_EQ(Read(s.get), s.value) << s.name << " before the close";

    Reopen();
    for (const Setting& s : settings) EXPECT_EQ(Read(s.get), s.value) << s.name << " after the reopen";

    // The factory settings replace them, and persist as well.
    EXPECT_EQ(Quarnel_RestoreDefault(kCard), 1u);
    Reopen();
    EXPECT_EQ(Read(Quarnel_GetVideoMode), 1u);
    EXPECT_EQ(Read(Quarnel_GetVideoInputContrast), 128u);
    EXPECT_EQ(Read(Quarnel_GetInnerOrExtraSync), 0u);
    EXPECT_EQ(Read(Quarnel_GetVideoSource), 0u);
}

TEST_F(CardOnSimulator, SyncAndSourceCodesAreTranslatedBothWays) {
    struct Row {
        uint32_t exported;
        uint8_t stored;
        uint32_t readBack;
    };
    for (Row r : {Row{5, 0x80, 0}, {0, 0x80, 0}, {1, 0x10, 1}, {2, 0x00, 2}}) {
        EXPECT_EQ(Quarnel_SetInnerOrExtraSync(r.exported, kCard), 1u);
        EXPECT_EQ(qn::cardsim::PeekEeprom(kCard, kSyncByte), r.stored) << "sync " << r.exported;
        EXPECT_EQ(Read(Quarnel_GetInnerOrExtraSync), r.readBack) << "sync " << r.exported;
    }
    // Only 0, 1 and 2 are decoder inputs; the plain setter makes 10 the first input.
    for (Row r : {Row{2, 7, 2}, {1, 1, 1}, {10, 0, 0}, {3, 0, 0}}) {
        Quarnel_SetVideoSource(r.exported, kCard);
        EXPECT_EQ(qn::cardsim::PeekEeprom(kCard, kSourceByte), r.stored) << "source " << r.exported;
        EXPECT_EQ(Read(Quarnel_GetVideoSource), r.readBack) << "source " << r.exported;
    }
    // Output 0 routes like output 1: encoder 0's first output.
    ASSERT_TRUE(qn::cardsim::PokeEeprom(kCard, kOutputValueByte, 0x33));
    Quarnel_SetVideoOutput(0, kCard);
    EXPECT_EQ(qn::cardsim::PeekEeprom(kCard, kOutputValueByte), 0u);
    EXPECT_EQ(qn::cardsim::PeekEeprom(kCard, kOutputOwnerByte), 0u);
}

TEST_F(CardOnSimulator, VideoOutputReadsBackWhatWasSet) {
    for (uint32_t output : {1u, 0u}) {
        ASSERT_EQ(Quarnel_SetVideoOutput(output, kCard), 1u);
        EXPECT_EQ(qn::cardsim::PeekEeprom(kCard, kOutputOwnerByte), 0u);
        uint32_t readBack = kUntouched;
        EXPECT_EQ(Quarnel_GetVideoOutput(&readBack, kCard), 1u);
        EXPECT_EQ(readBack, 1u) << "output " << output;  // 0 routes like 1
    }
}

TEST_F(CardOnSimulator, FailedBoardReadLeavesTheCallersValueUnwritten) {
    // Output index 0 owned by another channel: the EEPROM refuses the read.
    ASSERT_TRUE(qn::cardsim::PokeEeprom(kCard, kOutputOwnerByte, 1));
    ASSERT_TRUE(qn::cardsim::PokeEeprom(kCard, kOutputValueByte, 0));
    uint32_t output = kUntouched;
    EXPECT_EQ(Quarnel_GetVideoOutput(&output, kCard), 0u);
    EXPECT_EQ(output, kUntouched);
}

TEST_F(CardOnSimulator, RelaysAreOnAfterTheOpenAndSwitchOnChannelZero) {
    EXPECT_EQ(Read(Quarnel_GetVideoRelayMode), 1u);
    EXPECT_EQ(Read(Quarnel_GetAudioRelayMode), 1u);
    EXPECT_EQ(Quarnel_SetVideoRelayMode(0, kCard), 1u);
    EXPECT_EQ(Quarnel_SetAudioRelayMode(0, kCard), 1u);
    EXPECT_EQ(Read(Quarnel_GetVideoRelayMode), 0u);
    EXPECT_EQ(Read(Quarnel_GetAudioRelayMode), 0u);
    EXPECT_EQ(Quarnel_SetVideoRelayMode(2, kCard), 0u);  // modes are 0 and 1
    EXPECT_EQ(Read(Quarnel_GetVideoRelayMode), 0u);
}

TEST_F(CardOnSimulator, VersionsAndCardType) {
    EXPECT_EQ(Read(Quarnel_GetFPGAVersion), 0x20301u);
    EXPECT_EQ(Read(Quarnel_GetCardTypeNumber), 0x5110u);
    EXPECT_NE(Read(Quarnel_GetDriverVersion), kUntouched);
    EXPECT_NE(Read(Quarnel_GetBoardVersion), kUntouched);
    uint32_t status = kUntouched;
    Quarnel_GetVideoInputStatus(&status, kCard);
    EXPECT_LE(status, 1u);
}

TEST_F(CardOnSimulator, TestCommandReachesTheDispatcher) {
    EXPECT_EQ(Quarnel_Test(242, 240, kCard), 1u);   // FPGA register read
    EXPECT_EQ(Quarnel_Test(128, 0x00, kCard), 1u);  // decoder 0 register read
    EXPECT_EQ(Quarnel_Test(129, 0x00, kCard), 0u);  // no decoder 1 on this card
    EXPECT_EQ(Quarnel_Test(7, 0, kCard), 0u);       // unknown command
}

TEST_F(CardOnSimulator, FixedResultsAndAlwaysWrittenOutputs) {
    EXPECT_EQ(Quarnel_SetVideoBlackLevel(99, kCard), 1u);
    uint32_t level = kUntouched;
    EXPECT_EQ(Quarnel_GetVideoBlackLevel(&level, kCard), 1u);
    EXPECT_EQ(level, 0u);  // kept nowhere: a defined 0

    // The overlay section that the card's open mapped.
    void* address = &level;
    EXPECT_EQ(Quarnel_CgGetBufferAddress(&address, kCard), 1u);
    EXPECT_NE(address, nullptr);
    EXPECT_NE(address, static_cast<void*>(&level));

    EXPECT_EQ(Quarnel_CloseFieldEvent(QnHandle{0}, kCard), 1u);
    EXPECT_EQ(Quarnel_SetWriteFlag(1, kCard), 1u);

    // A handle that is not the card's end-of-file event is left open.
    const qn::os::Handle other = qn::os::CreateEvent(nullptr, false, false);
    ASSERT_NE(other, qn::os::kNullHandle);
    EXPECT_EQ(Quarnel_CloseEndOfFilePlaybackEvent(static_cast<QnHandle>(other), kCard), 1u);
    EXPECT_TRUE(qn::os::SetEvent(other));
    EXPECT_TRUE(qn::os::CloseHandle(other));

    // Mode 3 is refused before the card is looked at.
    for (uint32_t card : {kCard, 1u, 16u, 0xFFFFFFFFu}) EXPECT_EQ(Quarnel_SetVideoOverlayMode(3, card), 0u);
}

std::vector<std::filesystem::path> LogFiles(const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    const std::filesystem::path folder =
        std::filesystem::path(qn::test::SimulatedCardEnvironment::Folder()) / "Logfile";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
}

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(CardOnSimulator, NamedLogFileIsCreatedByTheNextLoggedLine) {
    ASSERT_EQ(Quarnel_SetWriteLogFileName(L"exa-named", kCard), 1u);
    // The open card's threads may log a line of their own at any time (a late
    // DMA interrupt under load), so whether the file exists before the relay
    // line is not checked here; the log writer's own tests show that setting a
    // name creates no file. Switching a relay writes a line to the log.
    ASSERT_EQ(Quarnel_SetVideoRelayMode(0, kCard), 1u);
    const auto files = LogFiles("exa-named_");
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    // name + "_" + "%Y%m%d-%H%M%S" + ".log"
    EXPECT_EQ(name.size(), std::string("exa-named_").size() + 15 + 4) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
    EXPECT_NE(Contents(files[0]).find("Video Relay off"), std::string::npos);

    // A name that is not a plain file name is refused by the log writer; the
    // export still reports 1 and the log stays where it was.
    EXPECT_EQ(Quarnel_SetWriteLogFileName(L"../exa-escape", kCard), 1u);
    EXPECT_EQ(Quarnel_SetWriteLogFileName(nullptr, kCard), 1u);
    ASSERT_EQ(Quarnel_SetVideoRelayMode(1, kCard), 1u);
    EXPECT_NE(Contents(files[0]).find("Video Relay on"), std::string::npos);
    EXPECT_TRUE(LogFiles("exa-escape").empty());
}

}  // namespace
