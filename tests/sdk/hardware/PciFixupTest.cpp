// The PCI configuration fix-up over the simulated cards' configuration space.
#include <gtest/gtest.h>

#include <string>

#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Inspection.h"
#include "platform/os/Os.h"
#include "platform/winring0/WinRing0.h"
#include "sdk/hardware/PciFixup.h"
#include "tests/support/SimTestEnv.h"

// Checks which simulated cards the PCI fix-up rewrites at configuration offset 0x0C and what it
// leaves there. The fixture gives four cards fixed device IDs and a zero word, a test runs the
// fix-up, and the word is then read back directly from the simulator. The access library's
// counters and the captured debug output show whether the library was started, used and stopped as
// expected.
QN_SIM_TEST_ENVIRONMENT("pcifixup", 4);

namespace {

struct PciFixup : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(qn::cardsim::CardCount(), 4u);
        // Cards 0 and 3 share ID 0x2000, so a rewrite chosen by device ID has to reach more than
        // one card.
        const uint16_t ids[4] = {0x2000, 0x2200, 0x2210, 0x2000};
        for (uint32_t card = 0; card < 4; ++card) {
            qn::cardsim::SetDeviceId(card, ids[card]);
            SetWord(card, 0);
        }
        qn::winring0::FailInitializeForTesting(false);
        qn::winring0::ResetCounters();
    }
    static void SetWord(uint32_t card, uint32_t value) {
        qn::cardsim::CardIdentity id{};
        ASSERT_TRUE(qn::cardsim::GetIdentity(card, &id));
        ASSERT_TRUE(qn::cardsim::WritePciConfig(id.location, 0x0C, value));
    }
    static uint32_t Word(uint32_t card) { return qn::cardsim::PciConfigWord(card, 0x0C) & 0xFFFF; }
};

TEST_F(PciFixup, CardTypeChoosesTheDevices) {
    struct Case {
        uint32_t cardType;
        uint32_t expected[4];
        const char* debug;
    } cases[] = {
        {0x2210, {0, 0, 0x4008, 0}, "rewrite !!"},
        {0x2000, {0x4008, 0x4008, 0, 0x4008}, nullptr},
        {0x1234, {0x4008, 0x4008, 0, 0x4008}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cardType);
        // Zeroes the words again: the case before left 0x4008 in some of them, which would hide a
        // missing or an unwanted write.
        SetUp();
        qn::os::StartDebugCapture();
        qn::hw::FixPciConfiguration(c.cardType);
        const std::string debug = qn::os::StopDebugCapture();
        for (uint32_t card = 0; card < 4; ++card) EXPECT_EQ(Word(card), c.expected[card]) << card;
        if (c.debug != nullptr) {
            EXPECT_NE(debug.find(c.debug), std::string::npos);
            EXPECT_EQ(debug.find("rewrite failed"), std::string::npos);
        }
        EXPECT_EQ(qn::winring0::GetCounters().initializes, qn::winring0::GetCounters().deinitializes);
    }
}

TEST_F(PciFixup, WritesOnlyWhereTheWordDiffers) {
    SetWord(0, 0x4008);
    // 0xAB00 has no bit in common with 0x4008, so the word must be replaced as a whole; merging
    // the two would give 0xEB08.
    SetWord(3, 0xAB00);
    // Both 0x2000 cards are read, but card 0 already holds the value and only card 3 is written.
    // The SetWord calls above go through the simulator and do not show in these counts.
    EXPECT_EQ(qn::hw::RewritePciConfigWord(0x514E, 0x2000, 0x0C, 0x4008, 0xFFFF), 1u);
    EXPECT_EQ(qn::winring0::GetCounters().reads, 2u);
    EXPECT_EQ(qn::winring0::GetCounters().writes, 1u);
    EXPECT_EQ(Word(0), 0x4008u);
    EXPECT_EQ(Word(3), 0x4008u);
    // The upper half of the dword (header type, BIST) stays.
    EXPECT_EQ(qn::cardsim::PciConfigWord(3, 0x0C) >> 16, 0u);
}

TEST_F(PciFixup, DoesNothingWhenTheLibraryCannotStart) {
    qn::winring0::FailInitializeForTesting(true);
    qn::os::StartDebugCapture();
    qn::hw::FixPciConfiguration(0x2210);
    const std::string debug = qn::os::StopDebugCapture();
    EXPECT_EQ(qn::hw::RewritePciConfigWord(0x514E, 0x2000, 0x0C, 0x4008, 0xFFFF), 0u);
    EXPECT_NE(debug.find("rewrite failed!!"), std::string::npos);
    const qn::winring0::Counters n = qn::winring0::GetCounters();
    // A start that failed must not be followed by a stop, so deinitializes has to stay zero as
    // well.
    EXPECT_EQ(n.reads + n.writes + n.deinitializes, 0u);
    for (uint32_t card = 0; card < 4; ++card) EXPECT_EQ(Word(card), 0u);
    qn::winring0::FailInitializeForTesting(false);
}

}  // namespace
