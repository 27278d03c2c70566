// The PCI bridge's device operations: card numbering, open, registers, BARs,
// bridge EEPROM, general-purpose pins, chipset class, no-hardware mode.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/cardsim/Inspection.h"
#include "sdk/hardware/PciBridge.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/hardware/BridgeFixture.h"

// Runs the bridge classes against two simulated cards and checks both what the calls return and
// what the simulator saw. The table of edge cases runs as one parameterized test, which gives both
// cards a known device id and driver name before each case. The other tests use a bare bridge
// object or the fixture's bridge, which is already open. Cases that need a card follow the order
// count, select, open, because selecting relies on an earlier count.
QN_SIM_TEST_ENVIRONMENT("bridge", 2);

namespace {

namespace cardsim = qn::cardsim;

// The name becomes part of the gtest test name, so it must be unique and made of letters and
// digits. An ASSERT inside run leaves only that lambda.
struct EdgeCase {
    const char* name;
    std::function<void()> run;
};

// Takes the base class so that the play and io variants can both be counted. The start value
// 0xDEAD exposes a call that returns 1 without writing the count.
uint32_t Count(CPlxPciBridge& b) {
    uint32_t count = 0xDEAD;
    EXPECT_EQ(b.GetCardCount(&count), 1u);
    return count;
}

const EdgeCase kEdgeCases[] = {
    {"NoCardOfTheModel",
     [] {
         cardsim::SetDeviceId(0, 0x1234);
         cardsim::SetDeviceId(1, 0x1234);
         CVq8800playPciBridge b;
         // Finding no card is still a successful count: the call returns 1 and writes 0.
         EXPECT_EQ(Count(b), 0u);
         EXPECT_EQ(b.SelectCard(0), 0u);
     }},
    {"IndexSixteenAndBeyondTheCardsFound",
     [] {
         CVq8800playPciBridge b;
         EXPECT_EQ(Count(b), 2u);
         EXPECT_EQ(b.GetCardsFound(0), 2u);
         // With two cards found, only indexes 0 and 1 are valid. The refused calls must not spoil
         // the valid selection that follows.
         EXPECT_EQ(b.SelectCard(16), 0u);
         EXPECT_EQ(b.SelectCard(2), 0u);
         EXPECT_EQ(b.SelectCard(1), 1u);
         EXPECT_EQ(b.GetSelectedDeviceNumber(), 1u);
         EXPECT_EQ(b.GetSelectedVendorId(), 0x514Eu);
         EXPECT_EQ(b.GetSelectedDeviceId(), 0x2000u);
     }},
    {"SelectWithoutCount",
     [] {
         CVq8800playPciBridge b;
         // Two cards are present, but this object has not counted them, so even index 0 is
         // refused.
         EXPECT_EQ(b.SelectCard(0), 0u);
     }},
    {"IoVariantNumbers0x2200First",
     [] {
         // Card 1 becomes a 0x2200 while card 0 stays a 0x2000, so the io variant finds one card
         // under each of its two entries.
         cardsim::SetDeviceId(1, 0x2200);
         cardsim::SetDriverName(1, "VQ8KIO");
         CVq8800ioPciBridge io;
         EXPECT_EQ(Count(io), 2u);
         EXPECT_EQ(io.GetCardsFound(0), 1u);
         EXPECT_EQ(io.GetCardsFound(1), 1u);
         ASSERT_EQ(io.SelectCard(0), 1u);
         EXPECT_EQ(io.GetSelectedDeviceId(), 0x2200u);
         EXPECT_EQ(io.GetSelectedDeviceNumber(), 0u);
         // The index runs on across the entries, while the device number starts again in each.
         // Index 1 is past the single 0x2200, so it is number 1 - 1 = 0 among the 0x2000 cards.
         ASSERT_EQ(io.SelectCard(1), 1u);
         EXPECT_EQ(io.GetSelectedDeviceId(), 0x2000u);
         EXPECT_EQ(io.GetSelectedDeviceNumber(), 0u);
         CVq8800playPciBridge play;
         EXPECT_EQ(Count(play), 1u);
     }},
    {"OpenTwiceOnOneObjectIsRefused",
     [] {
         CVq8800playPciBridge b;
         EXPECT_EQ(Count(b), 2u);
         ASSERT_EQ(b.SelectCard(0), 1u);
         ASSERT_EQ(b.OpenDevice(), 1u);
         // The refused second open must leave the first one intact, so the mutexes and a register
         // write are checked after it.
         EXPECT_EQ(b.OpenDevice(), 0u);
         EXPECT_TRUE(b.HasDmaMutexes());
         const uint32_t value = 0x55;
         EXPECT_EQ(b.WriteBar32(3, 80, &value), 1u) << "still open and usable";
         EXPECT_EQ(cardsim::PeekFpgaRegister(0, 80), 0x55u);
         EXPECT_EQ(b.CloseDevice(), 1u);
         EXPECT_FALSE(b.HasDmaMutexes());
         EXPECT_EQ(b.CloseDevice(), 0u);
     }},
    {"OpenOnTwoObjectsIsAllowed",
     [] {
         CVq8800playPciBridge a, b;
         EXPECT_EQ(Count(a), 2u);
         EXPECT_EQ(Count(b), 2u);
         ASSERT_EQ(a.SelectCard(0), 1u);
         ASSERT_EQ(b.SelectCard(0), 1u);
         EXPECT_EQ(a.OpenDevice(), 1u);
         EXPECT_EQ(b.OpenDevice(), 1u);
         // Equal names make both objects use the same lock for a channel of this card.
         EXPECT_EQ(a.DmaMutexName(0), b.DmaMutexName(0));
         EXPECT_EQ(a.CloseDevice(), 1u);
         EXPECT_EQ(b.CloseDevice(), 1u);
     }},
    {"NoHardwareValues",
     [] {
         cardsim::SetHostBridge(0x8086, 0x2570);
         CVq8800playPciBridge b;
         b.SetNoHardwareMode(1);
         // The mode reports one card whatever the simulator holds; here it holds two.
         EXPECT_EQ(Count(b), 1u);
         EXPECT_EQ(b.ProbeDevice(0, 0), 1u);
         EXPECT_EQ(b.ProbeDevice(0, 1), 0u);
         // Index 5 is accepted although the count is 1, so a selection is not checked against the
         // count in this mode.
         EXPECT_EQ(b.SelectCard(5), 1u);
         EXPECT_EQ(b.OpenDevice(), 1u);
         EXPECT_FALSE(b.HasDmaMutexes());
         uint32_t chipset = 0;
         EXPECT_EQ(b.GetChipsetClass(&chipset), 1u);
         EXPECT_EQ(chipset, 2000u) << "the host bridge is read all the same";
         // Every operation succeeds, outputs stay unwritten, nothing moves.
         uint32_t v = 0xABCD;
         EXPECT_EQ(b.ReadBar32(3, 80, &v), 1u);
         EXPECT_EQ(b.GetDriverVersion(&v), 1u);
         EXPECT_EQ(b.ReadBridgeEeprom(0, &v), 1u);
         EXPECT_EQ(v, 0xABCDu);
         uint32_t words[4] = {1, 2, 3, 4};
         // Locking succeeds although HasDmaMutexes was false above; nothing is really locked.
         EXPECT_EQ(b.LockDmaChannel(0), 1u);
         EXPECT_EQ(b.DmaTransfer(0, reinterpret_cast<uintptr_t>(words), 0, 16, 0), 1u);
         EXPECT_EQ(b.WaitDmaInterrupt(0), 1u);
         EXPECT_EQ(b.UnlockDmaChannel(0), 1u);
         uint32_t card = 0;
         EXPECT_TRUE(cardsim::ReadCardMemory(0, 0, &card, 4));
         // Had the transfer run, the first word on the card would now be 1.
         EXPECT_EQ(card, 0u);
         // The elements of a braced list are evaluated from left to right, so CloseDevice is the
         // last call made.
         for (uint32_t r : {b.EnableLocalInterrupt(1), b.WaitLocalInterrupt(1), b.RegisterDmaNotification(1),
                            b.WaitAuxLocalInterrupt(), b.OpenDmaChannel(0), b.CloseDmaChannel(1), b.ResetDevice(),
                            b.IsBridgeEepromValid(), b.MapRegisterWindow(), b.WritePlxRegisterBit(0x18, 6, 0),
                            b.SetUserOutput(0, 1), b.CancelDmaNotification(0), b.CloseDevice()}) {
             EXPECT_EQ(r, 1u);
         }
         EXPECT_EQ(b.GetRegisterWindowFlag(), 0u);
         // Argument checks still apply.
         EXPECT_EQ(b.EnableLocalInterrupt(3), 0u);
         EXPECT_EQ(b.EnableDmaInterrupt(2), 0u);
         // ResetDevice returned 1 above, yet the simulated card was not reset.
         EXPECT_EQ(cardsim::DeviceResets(0), 0u);
     }},
    {"CardFoundThroughPlxDmaIsRefused",
     [] {
         cardsim::SetDriverName(1, "PlxDma");
         CVq8800playPciBridge b;
         EXPECT_EQ(Count(b), 1u) << "only card 0 counts";
         // Found normally when counted, through "PlxDma" when selected.
         cardsim::SetDriverName(1, "VQ8KPLAY");
         EXPECT_EQ(Count(b), 2u);
         // The names change after the count, so index 0 is still in range and the refusal comes
         // from the driver name found while selecting.
         cardsim::SetDriverName(0, "PlxDma");
         cardsim::SetDriverName(1, "PlxDma");
         EXPECT_EQ(b.SelectCard(0), 0u);
     }},
};

// gtest finds this by argument-dependent lookup and prints the case name instead of the raw bytes
// of the struct.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class BridgeEdgeCase : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(BridgeEdgeCase, Holds) {
    // Cases change ids and driver names and do not put them back, so both cards are set again
    // here. The host bridge is not reset; a test that reads the chipset class sets it first.
    for (uint32_t card = 0; card < 2; ++card) {
        ASSERT_TRUE(cardsim::SetDeviceId(card, 0x2000));
        ASSERT_TRUE(cardsim::SetDriverName(card, "VQ8KPLAY"));
    }
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(Bridge, BridgeEdgeCase, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST(Bridge, ChipsetClassFromTheHostBridge) {
    struct Case {
        uint16_t vendor;
        uint16_t device;
        uint32_t chipsetClass;
    };
    // The class depends on vendor and device together. 0x2560 gives 1000 under 0x8086 but 0 under
    // 0x1022. Within 0x8086, the unlisted ids 0x255F and 0x0000 give 100, while 0x2561 and 0x3000
    // give 0.
    const Case cases[] = {{0x8086, 0x2560, 1000}, {0x8086, 0x1A30, 1000}, {0x8086, 0x2570, 2000},
                          {0x8086, 0x2580, 3000}, {0x8086, 0x2770, 4000}, {0x8086, 0x2980, 5000},
                          {0x8086, 0x2990, 5000}, {0x8086, 0x29A0, 5000}, {0x8086, 0x255F, 100},
                          {0x8086, 0x0000, 100},  {0x8086, 0x2561, 0},    {0x8086, 0x3000, 0},
                          {0x1022, 0x2560, 0},    {0x1022, 0x1000, 0}};
    CVq8800playPciBridge b;  // needs no open device
    for (const Case& c : cases) {
        ASSERT_TRUE(cardsim::SetHostBridge(c.vendor, c.device));
        // Starts at a value no case expects, so that a result of 0 must have been written.
        uint32_t chipset = 0xFFFF;
        EXPECT_EQ(b.GetChipsetClass(&chipset), 1u);
        EXPECT_EQ(chipset, c.chipsetClass) << std::hex << c.vendor << ":" << c.device;
    }
}

using BridgeDevice = OpenBridgeFixture;

TEST_F(BridgeDevice, RegistersBarsEepromAndPins) {
    uint32_t v = 0;
    EXPECT_EQ(bridge.GetDriverVersion(&v), 1u);
    EXPECT_EQ(v, 0x020100u);
    EXPECT_EQ(bridge.GetSelectedCardKind(), 0u);

    // The local registers, through the driver and through the mapped window.
    for (bool window : {false, true}) {
        SCOPED_TRACE(window ? "window" : "driver");
        if (window) {
            ASSERT_EQ(bridge.MapRegisterWindow(), 1u);
            EXPECT_EQ(bridge.GetRegisterWindowFlag(), 1u);
        }
        // 0x43 has bits 6, 1 and 0 set. Clearing bit 6 (0x40) leaves 0x03, and bit number 38,
        // which is 6 modulo 32, sets it again.
        ASSERT_TRUE(cardsim::PokeBridgeRegister(0, 0x18, 0x43));
        EXPECT_EQ(bridge.WritePlxRegisterBit(0x18, 6, 0), 1u);
        EXPECT_EQ(cardsim::PeekBridgeRegister(0, 0x18), 0x03u);
        EXPECT_EQ(bridge.WritePlxRegisterBit(0x18, 6 + 32, 1), 1u) << "bit numbers act modulo 32";
        EXPECT_EQ(cardsim::PeekBridgeRegister(0, 0x18), 0x43u);
        // A bit value must be 0 or 1; the field write below then starts from an unchanged 0x43.
        EXPECT_EQ(bridge.WritePlxRegisterBit(0x18, 6, 2), 0u);
        EXPECT_EQ(bridge.WritePlxRegisterField(0x18, 7, 4, 2), 1u);
        // The upper four bits go from 4 to 7, and the low bits 0x3 stay.
        EXPECT_EQ(cardsim::PeekBridgeRegister(0, 0x18), 0x73u);
        uint32_t set = 9;
        EXPECT_EQ(bridge.ReadPlxRegisterBit(0x18, 5, &set), 1u);
        EXPECT_EQ(set, 1u);
        EXPECT_EQ(bridge.ReadPlxRegister(0x100, &v), 0u);
    }
    // The mapping made in the loop's second pass is still there and is dropped here.
    ASSERT_EQ(bridge.UnmapRegisterWindow(), 1u);
    EXPECT_EQ(bridge.GetRegisterWindowFlag(), 0u);
    EXPECT_EQ(bridge.UnmapRegisterWindow(), 0u) << "no mapping left";

    // General-purpose output and input of the 9054.
    EXPECT_EQ(bridge.SetUserOutput(0, 0), 1u);
    EXPECT_FALSE(cardsim::GetUserOutput(0));
    EXPECT_EQ(bridge.SetUserOutput(0, 1), 1u);
    EXPECT_TRUE(cardsim::GetUserOutput(0));
    EXPECT_EQ(bridge.SetUserOutput(0, 2), 0u);
    ASSERT_TRUE(cardsim::SetUserInput(0, true));
    EXPECT_EQ(bridge.GetUserInput(0, &v), 1u);
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(cardsim::SetUserInput(0, false));
    EXPECT_EQ(bridge.GetUserInput(0, &v), 1u);
    EXPECT_EQ(v, 0u);

    // BARs: counted mappings; BAR 3 is the FPGA.
    uintptr_t a = 0, b = 0;
    ASSERT_EQ(bridge.MapBar(3, &a), 1u);
    ASSERT_EQ(bridge.MapBar(3, &b), 1u);
    EXPECT_EQ(a, b);
    // Refused, and b must keep its address, since the UnmapBar of b below depends on it.
    EXPECT_EQ(bridge.MapBar(6, &b), 0u);
    // Gives back one of the two mappings and zeroes the caller's variable. The other stays valid
    // until b is unmapped.
    EXPECT_EQ(bridge.UnmapBar(&a), 1u);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(bridge.UnmapBar(&a), 0u) << "0 was never mapped";
    EXPECT_EQ(bridge.UnmapBar(&b), 1u);
    const uint32_t word = 0x1234;
    // Register access does not need a mapping held by the caller; both were given back above.
    EXPECT_EQ(bridge.WriteBar32(3, 80, &word), 1u);
    EXPECT_EQ(bridge.ReadBar32(3, 80, &v), 1u);
    EXPECT_EQ(v, 0x1234u);
    EXPECT_EQ(bridge.ReadBar32(3, 240, &v), 1u);
    EXPECT_EQ(v, 0x20301u);
    EXPECT_EQ(bridge.ReadBar32(3, 4096, &v), 0u);
    EXPECT_EQ(bridge.WriteBar32(3, 80, nullptr), 0u);

    // The bridge's serial EEPROM.
    EXPECT_EQ(bridge.IsBridgeEepromValid(), 1u);
    EXPECT_EQ(bridge.WriteBridgeEeprom(0x20, 0xA1B2C3D4), 1u);
    EXPECT_EQ(bridge.ReadBridgeEeprom(0x20, &v), 1u);
    EXPECT_EQ(v, 0xA1B2C3D4u);
    ASSERT_TRUE(cardsim::SetBridgeEepromState(0, qn::plx::EepromState::Blank));
    EXPECT_EQ(bridge.IsBridgeEepromValid(), 0u);
    ASSERT_TRUE(cardsim::SetBridgeEepromState(0, qn::plx::EepromState::Absent));
    EXPECT_EQ(bridge.ReadBridgeEeprom(0x20, &v), 0u);
    // Unlike the calls in no-hardware mode, this failed read does write its output, with every bit
    // set.
    EXPECT_EQ(v, 0xFFFFFFFFu);
}

TEST(Bridge, BaseClassesAreStubs) {
    CPciBridge base;
    uint32_t count = 77;
    EXPECT_EQ(base.GetCardCount(&count), 0u);
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(base.OpenDevice(), 1u);
    EXPECT_EQ(base.DmaTransfer(0, 0, 0, 0, 0), 1u);
    CPlxPciBridge plx;
    EXPECT_EQ(plx.GetSelectedVendorId(), 0x10B5u);
    // The base class accepts the value 5, while the card's own class refuses anything but 0 and 1.
    EXPECT_EQ(plx.SetUserOutput(0, 5), 1u);
    EXPECT_EQ(plx.LockDmaChannel(0), 0u) << "no lock before the device was opened";
    CPlxPci9054 chip;
    EXPECT_EQ(chip.GetSelectedDeviceId(), 0x9054u);
    CVq8800playPciBridge play;
    EXPECT_EQ(play.GetEntryCount(), 1u);
    // The numbers are the decimal vendor and device ids, 0x514E = 20814 and 0x2000 = 8192,
    // followed by the device number.
    EXPECT_EQ(play.DmaMutexName(0), "QuarnelPciBridgeDma0Mutex_20814_8192_0");
    // Channel 7 gets the name of channel 1, so an out-of-range channel still yields a usable name.
    EXPECT_EQ(play.DmaMutexName(7), "QuarnelPciBridgeDma1Mutex_20814_8192_0");
}

}  // namespace

TEST_F(BridgeDevice, PinWritesOfTheConfigurationPathsReachTheCardInOrder) {
    // Called through the interface, so the test covers the override that the configuration code
    // reaches.
    qn::hw::PinWindowSink* sink = &bridge;
    // Counts from the current value, because opening the card may already have written to the
    // window.
    const uint32_t before = cardsim::PinWindowWrites(0);
    EXPECT_EQ(sink->WritePinWindow(0x40, 0), 1u);
    EXPECT_EQ(sink->WritePinWindow(0x44, 0), 1u);
    EXPECT_EQ(cardsim::PinWindowWrites(0), before + 2);

    CVq8800playPciBridge closed;
    EXPECT_EQ(static_cast<qn::hw::PinWindowSink&>(closed).WritePinWindow(0x40, 0), 0u) << "no device open";
}
