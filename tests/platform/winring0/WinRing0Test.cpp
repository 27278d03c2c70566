// The PCI configuration library over the simulated cards.
#include <gtest/gtest.h>

#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Inspection.h"
#include "platform/winring0/WinRing0.h"
#include "tests/support/SimTestEnv.h"

// Checks the PCI configuration library against simulated cards: its functions are fetched by
// ordinal, a card is looked up by vendor, device and index, and the result addresses word reads
// and writes. Lookups and reads give results only between initialize and deinitialize. Writes are
// confirmed through cardsim, not just read back.
QN_SIM_TEST_ENVIRONMENT("winring0", 3);

namespace {

namespace w = qn::winring0;

// The casts are unchecked, so each ordinal must be paired with the right signature. An unknown
// ordinal gives null, which is why the members are tested before the first call.
struct Library {
    w::InitializeProc initialize = reinterpret_cast<w::InitializeProc>(w::ProcByOrdinal(7));
    w::DeinitializeProc deinitialize = reinterpret_cast<w::DeinitializeProc>(w::ProcByOrdinal(8));
    w::ReadPciConfigWordProc read = reinterpret_cast<w::ReadPciConfigWordProc>(w::ProcByOrdinal(83));
    w::WritePciConfigWordProc write = reinterpret_cast<w::WritePciConfigWordProc>(w::ProcByOrdinal(86));
    w::FindPciDeviceByIdProc find = reinterpret_cast<w::FindPciDeviceByIdProc>(w::ProcByOrdinal(87));
};

TEST(WinRing0, FindsReadsAndWritesTheSimulatedCards) {
    Library lib;
    ASSERT_TRUE(lib.initialize && lib.deinitialize && lib.read && lib.write && lib.find);
    EXPECT_EQ(w::ProcByOrdinal(1), nullptr);
    // This leaves cards 0 and 2 with id 0x2000, so indexes 0 and 1 succeed below and index 2 finds
    // nothing.
    ASSERT_TRUE(qn::cardsim::SetDeviceId(1, 0x2200));
    // Not ready before Initialize.
    EXPECT_EQ(lib.find(0x514E, 0x2000, 0), w::kNoDevice);
    ASSERT_NE(lib.initialize(), 0);
    const uint32_t first = lib.find(0x514E, 0x2000, 0);
    const uint32_t second = lib.find(0x514E, 0x2000, 1);
    ASSERT_NE(first, w::kNoDevice);
    ASSERT_NE(second, w::kNoDevice);
    EXPECT_NE(first, second);
    EXPECT_EQ(lib.find(0x514E, 0x2000, 2), w::kNoDevice);
    EXPECT_NE(lib.find(0x514E, 0x2200, 0), w::kNoDevice);
    EXPECT_EQ(lib.find(0x514E, 0x2210, 0), w::kNoDevice);
    EXPECT_EQ(lib.read(first, 0), 0x514E);
    EXPECT_EQ(lib.read(first, 2), 0x2000);
    // The word at 0x0C and the one beside it at 0x0E.
    lib.write(first, 0x0C, 0x4008);
    lib.write(first, 0x0E, 0x0080);
    EXPECT_EQ(lib.read(first, 0x0C), 0x4008);
    // The two words share one 32-bit register: 0x0080 from 0x0E is the high half and 0x4008 from
    // 0x0C the low half.
    EXPECT_EQ(qn::cardsim::PciConfigWord(0, 0x0C), 0x00804008u);
    EXPECT_EQ(qn::cardsim::PciConfigWord(2, 0x0C) & 0xFFFF, 0u);
    lib.deinitialize();
    EXPECT_EQ(lib.read(first, 0x0C), 0xFFFF);
}

TEST(WinRing0, InitializeCanBeMadeToFail) {
    Library lib;
    w::FailInitializeForTesting(true);
    // EXPECT lets the test go on after a failure, so the forced failure is still switched off at
    // the end.
    EXPECT_EQ(lib.initialize(), 0);
    EXPECT_EQ(lib.find(0x514E, 0x2000, 0), w::kNoDevice);
    w::FailInitializeForTesting(false);
}

}  // namespace
