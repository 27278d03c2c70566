// The CPLD's JTAG configuration path against the simulated JTAG port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/jam/JamPlayer.h"
#include "platform/os/Os.h"
#include "sdk/hardware/CpldConfig.h"
#include "tests/sdk/hardware/FakeFlashBridge.h"

namespace {

// Runs the CPLD configuration object over a fake bridge that routes its pin writes to a simulated
// JTAG port. BeginAccess opens the card, maps BAR 2 and sets the pins to their start levels, and
// EndAccess closes the card again. The Jam actions take a program from the buffer and report
// through a return value, an exit code and the last id code read. The tests compare these with the
// fake's log of calls and pin words.
constexpr uint32_t kIdcode = 0x020A10DD;

struct Cpld : ::testing::Test {
    // The config object keeps a pointer to the bridge, so bridge must stay declared before it: it
    // is then built first and destroyed last.
    Cpld() : bridge(qn::cardsim::kEpcs1Id, kIdcode), config(0, &bridge) {}
    uint32_t Run(uint32_t (CAlteraJtagConfig::*action)(), const std::vector<uint8_t>& program) {
        // Kept in a member so that the bytes handed to SetBuffer outlive this call.
        code = program;
        config.SetBuffer(code.data(), static_cast<uint32_t>(code.size()));
        return (config.*action)();
    }
    FakeFlashBridge bridge;
    CVq8800ioCpldConfig config;
    std::vector<uint8_t> code;
};

TEST_F(Cpld, BeginAccessDrivesTheJtagPinsInOrder) {
    bridge.recordPins = true;
    ASSERT_EQ(config.BeginAccess(), 1u);
    std::vector<uint32_t> expected;
    // The pin levels as one word, one bit for each pin. The first two writes expected below are
    // 0x13AC, with bit 10 low already, and 0x17AC, with it high.
    uint32_t word = 0x13AC;
    auto set = [&](uint32_t bit, uint32_t level) {
        word = (word & ~(1u << bit)) | (level << bit);
        expected.push_back(word);
    };
    // Each of the three pins gets the levels 0, 1, 0, 1, 0, 1 and ends high. With the three final
    // levels that makes 21 writes.
    for (uint32_t bit : {10u, 12u, 11u})
        for (uint32_t i = 0; i < 6; ++i) set(bit, i % 2);
    set(10, 0);
    set(12, 1);
    set(11, 0);
    EXPECT_EQ(bridge.pinWords, expected);
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"SelectCard 0", "OpenDevice", "MapBar 2", "SetUserOutput 0",
                                                      "SetUserOutput 0"}));
    ASSERT_EQ(config.EndAccess(), 1u);
    EXPECT_FALSE(bridge.open);
    EXPECT_TRUE(bridge.ReadyInputEnabled());
    // No pin of the flash moved: nCONFIG never went low.
    EXPECT_EQ(bridge.reloads, 0u);
}

TEST_F(Cpld, JtagIoClocksOnceAndReadsTdoBeforeTheRisingEdge) {
    ASSERT_EQ(config.BeginAccess(), 1u);
    // Recording starts after BeginAccess, whose own writes would shift the indexes below.
    bridge.recordPins = true;
    config.JtagIo(1, 1, 1);
    // 50 TMS, 50 TDI, 50 TDO reads, 50 TCK high, 50 TCK low.
    ASSERT_EQ(bridge.pinWords.size(), 250u);
    // Word 149 is the last one before the clock rises, and word 150 the first with TCK (bit 10)
    // high. By then bits 7 to 9 must all be set.
    EXPECT_EQ(bridge.pinWords[149] & 0x380u, 0x380u);
    EXPECT_EQ(bridge.pinWords[150] & 0x400u, 0x400u);
    EXPECT_EQ(bridge.pinWords[249] & 0x400u, 0u);
    config.EndAccess();
}

TEST_F(Cpld, ActionsReportThePlayersExitCode) {
    qn::jam::ProgramInfo good;
    good.idcode = kIdcode;
    qn::jam::ProgramInfo other = good;
    other.idcode = 0x12345678;
    std::vector<uint8_t> bad = qn::jam::BuildProgram(good);
    bad[10] ^= 0xFF;  // the check value no longer matches
    struct Case {
        const char* name;
        uint32_t (CAlteraJtagConfig::*action)();
        std::vector<uint8_t> program;
        uint32_t result;
        int32_t exitCode;
    } cases[] = {
        {"read", &CAlteraJtagConfig::JamRead, qn::jam::BuildProgram(good), 1, qn::jam::kExitSuccess},
        {"program", &CAlteraJtagConfig::JamProgram, qn::jam::BuildProgram(good), 1, qn::jam::kExitSuccess},
        {"verify mismatch", &CAlteraJtagConfig::JamVerify, qn::jam::BuildProgram(other), 0,
         qn::jam::kExitIdcodeMismatch},
        {"bad file", &CAlteraJtagConfig::JamRead, bad, 0, qn::jam::kExitBadFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the last call seen below belongs to this run.
        bridge.calls.clear();
        EXPECT_EQ(Run(c.action, c.program), c.result);
        EXPECT_EQ(config.GetLastExitCode(), c.exitCode);
        EXPECT_FALSE(bridge.open);
        EXPECT_EQ(bridge.calls.back(), "CloseDevice");
    }
    // Relies on the bad file being the last case: the earlier runs did read an id code, so 0 shows
    // that it was reset.
    EXPECT_EQ(config.GetLastIdcode(), 0u);  // the bad file was refused before any JTAG cycle
}

TEST_F(Cpld, ProgramWithReportShowsTheResult) {
    qn::jam::ProgramInfo good;
    good.idcode = kIdcode;
    qn::os::StartDebugCapture();
    EXPECT_EQ(Run(&CAlteraJtagConfig::JamProgramWithReport, qn::jam::BuildProgram(good)), 1u);
    const std::string captured = qn::os::StopDebugCapture();
    EXPECT_NE(captured.find("Result : 0"), std::string::npos) << captured;
    EXPECT_EQ(config.GetLastIdcode(), kIdcode);
}

TEST_F(Cpld, RefusedOpenRunsNothing) {
    // The fake refuses OpenDevice while it is already open, so the action fails before it can
    // touch a pin.
    bridge.open = true;  // the card holds its device
    qn::jam::ProgramInfo good;
    good.idcode = kIdcode;
    bridge.recordPins = true;
    EXPECT_EQ(Run(&CAlteraJtagConfig::JamRead, qn::jam::BuildProgram(good)), 0u);
    EXPECT_TRUE(bridge.pinWords.empty());
    EXPECT_EQ(config.GetLastExitCode(), CAlteraJtagConfig::kNoRun);
}

}  // namespace
