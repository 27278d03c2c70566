// The simulated card's core: registers, identity, DMA, field interrupts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cardsim/CardClock.h"
#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Inspection.h"
#include "platform/os/Os.h"
#include "tests/support/SimTestEnv.h"

// Two simulated cards are driven through calls shaped like those of a PCI bridge driver, while
// inspection calls preset state and look at effects from the card's side. Card state outlives a
// single test, so those that depend on power-on state reset card 0 first. The DMA fixture then
// opens both channels and enables their done interrupts; the field fixture swaps in a manual clock
// before its reset and removes it afterwards.
QN_SIM_TEST_ENVIRONMENT("cardsim", 2);

namespace {

using namespace qn::cardsim;
namespace plx = qn::plx;

TEST(CardSim, FpgaRegisterFileIsBoundsCheckedWithReadOnlyIdentity) {
    ASSERT_EQ(CardCount(), 2u);
    uint32_t v = 0;
    EXPECT_EQ(BarWrite32(0, 3, 80, 0x12345678), plx::kSuccess);
    EXPECT_EQ(BarRead32(0, 3, 80, &v), plx::kSuccess);
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(PeekFpgaRegister(1, 80), 0u) << "cards are apart";

    // Identity registers keep their value against writes; tests preset them.
    EXPECT_EQ(BarRead32(0, 3, kRegFpgaVersion, &v), plx::kSuccess);
    EXPECT_EQ(v, 0x20301u);
    // The write reports success although it changes nothing, so a caller can't learn from the
    // status that a register is read only.
    EXPECT_EQ(BarWrite32(0, 3, kRegFpgaVersion, 0x99), plx::kSuccess);
    EXPECT_EQ(BarRead32(0, 3, kRegFpgaVersion, &v), plx::kSuccess);
    EXPECT_EQ(v, 0x20301u);
    ASSERT_TRUE(SetFpgaVersion(0, 0x20600));
    ASSERT_TRUE(SetCardType(0, 0x2210));
    ASSERT_TRUE(SetSerialNumber(0, 4711));
    for (auto [offset, want] :
         {std::pair{kRegFpgaVersion, 0x20600u}, {kRegCardType, 0x2210u}, {kRegSerialNumber, 4711u}}) {
        EXPECT_EQ(BarRead32(0, 3, offset, &v), plx::kSuccess);
        EXPECT_EQ(v, want) << offset;
    }

    // Offsets: misaligned, past the end; BARs that are absent or do not exist.
    v = 7;
    EXPECT_EQ(BarRead32(0, 3, 82, &v), plx::kInvalidArgument);
    EXPECT_EQ(BarRead32(0, 3, kFpgaRegisterBytes, &v), plx::kOutOfRange);
    // This offset is aligned, but adding the four bytes of the access wraps to 0 in 32 bits. A
    // bounds check written as offset plus size would let it through.
    EXPECT_EQ(BarWrite32(0, 3, 0xFFFFFFFC, 1), plx::kOutOfRange);
    // The 7 stored beforehand shows that failed reads leave the caller's variable alone.
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(BarRead32(0, 1, 0, &v), plx::kFailed);
    EXPECT_EQ(BarRead32(0, 6, 0, &v), plx::kInvalidArgument);
    EXPECT_EQ(BarRead32(2, 3, 0, &v), plx::kInvalidHandle) << "no third card";

    // BAR 2, the pin window, keeps what is written and counts the writes.
    EXPECT_EQ(BarWrite32(0, 2, 4 * 0x132C, 0), plx::kSuccess);
    EXPECT_EQ(PinWindowWrites(0), 1u);
    EXPECT_EQ(BarWrite32(0, 2, kPinWindowBytes, 0), plx::kOutOfRange);
}

TEST(CardSim, BridgeRegistersAndEeprom) {
    ASSERT_TRUE(ResetCard(0));  // power-on state, whatever ran before in this process
    uint32_t v = 0;
    EXPECT_EQ(BridgeRegisterRead(0, kBridgeRegBusRegion0, &v), plx::kSuccess);
    EXPECT_NE(v & (1u << 6), 0u) << "ready input enabled at power-on";

    // 0x6C: bit 16 is the output the host drives, bit 17 the input the card drives.
    EXPECT_EQ(BridgeRegisterWrite(0, kBridgeRegControl, 1u << kUserInputBit), plx::kSuccess);
    EXPECT_EQ(BridgeRegisterRead(0, kBridgeRegControl, &v), plx::kSuccess);
    EXPECT_EQ(v, 0u) << "the input pin cannot be written";
    EXPECT_FALSE(GetUserOutput(0));
    ASSERT_TRUE(SetUserInput(0, true));
    EXPECT_EQ(BridgeRegisterWrite(0, kBridgeRegControl, 1u << kUserOutputBit), plx::kSuccess);
    EXPECT_EQ(BridgeRegisterRead(0, kBridgeRegControl, &v), plx::kSuccess);
    // The word written had the input bit clear, yet the bit reads back set: the level given by the
    // card side survives host writes.
    EXPECT_EQ(v, (1u << kUserOutputBit) | (1u << kUserInputBit));
    EXPECT_TRUE(GetUserOutput(0));
    EXPECT_EQ(BridgeRegisterRead(0, 0x100, &v), plx::kOutOfRange);
    // 0x6A is inside the register range but is not a multiple of four, so it fails for another
    // reason than 0x100 above.
    EXPECT_EQ(BridgeRegisterRead(0, 0x6A, &v), plx::kInvalidArgument);

    plx::EepromState state{};
    EXPECT_EQ(BridgeEepromState(0, &state), plx::kSuccess);
    EXPECT_EQ(state, plx::EepromState::Valid);
    EXPECT_EQ(BridgeEepromWrite(0, 0x10, 0xCAFEF00D), plx::kSuccess);
    EXPECT_EQ(BridgeEepromRead(0, 0x10, &v), plx::kSuccess);
    EXPECT_EQ(v, 0xCAFEF00Du);
    // The start lies inside the EEPROM, but a four-byte read from there would run two bytes past
    // its end.
    EXPECT_EQ(BridgeEepromRead(0, kBridgeEepromBytes - 2, &v), plx::kOutOfRange);
    ASSERT_TRUE(SetBridgeEepromState(0, plx::EepromState::Absent));
    EXPECT_EQ(BridgeEepromRead(0, 0x10, &v), plx::kFailed);
}

TEST(CardSim, PciIdentityAndConfigurationWords) {
    CardIdentity id{};
    ASSERT_TRUE(GetIdentity(1, &id));
    EXPECT_EQ(id.vendorId, kVendorId);
    EXPECT_EQ(id.deviceId, kDevicePlay);
    EXPECT_STREQ(id.driverName, "VQ8KPLAY");

    uint32_t v = 0;
    EXPECT_TRUE(ReadPciConfig(id.location, 0, &v));
    // The first configuration word holds the device id in its upper half and the vendor id in its
    // lower half: 0x2000 and 0x514E.
    EXPECT_EQ(v, 0x2000514Eu);
    EXPECT_TRUE(ReadPciConfig(id.location, 0x0C, &v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(WritePciConfig(id.location, 0x0C, 0x4008));
    EXPECT_EQ(PciConfigWord(1, 0x0C), 0x4008u);
    EXPECT_EQ(PciConfigWord(0, 0x0C), 0u) << "another card's word";
    EXPECT_FALSE(WritePciConfig(id.location, 0, 0x12345678)) << "the ids are read only";

    EXPECT_TRUE(ReadPciConfig(PciLocation{0, 0, 0}, 0, &v));
    EXPECT_EQ(v & 0xFFFF, kHostBridgeVendor);
    ASSERT_TRUE(SetHostBridge(0x8086, 0x1A30));
    EXPECT_TRUE(ReadPciConfig(PciLocation{0, 0, 0}, 0, &v));
    EXPECT_EQ(v, 0x1A308086u);
    EXPECT_FALSE(ReadPciConfig(PciLocation{9, 9, 0}, 0, &v));
    // An address where no device answers reads as all ones, as on a real PCI bus, and the call
    // fails as well.
    EXPECT_EQ(v, 0xFFFFFFFFu);

    ASSERT_TRUE(SetDeviceId(1, kDeviceIo));
    ASSERT_TRUE(SetDriverName(1, "PlxDma"));
    ASSERT_TRUE(GetIdentity(1, &id));
    EXPECT_EQ(id.deviceId, kDeviceIo);
    EXPECT_STREQ(id.driverName, "PlxDma");
    // The ids refuse configuration writes but follow the inspection calls, so this word and the
    // identity record have to agree after a change.
    EXPECT_EQ(PciConfigWord(1, 0), 0x2200514Eu);
}

// Gives each test card 0 with both DMA channels open and idle.
class CardSimDma : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ResetCard(0));
        ASSERT_EQ(DmaOpen(0, 0), plx::kSuccess);
        ASSERT_EQ(DmaOpen(0, 1), plx::kSuccess);
        plx::Interrupt dma;
        // One bit stands for one channel, so 3 covers channels 0 and 1. Without it transfers would
        // still succeed, but done would stay false.
        dma.dmaDone = 3;
        ASSERT_EQ(SetInterrupts(0, dma, true), plx::kSuccess);
    }
    // Faults are counted in transfers, and a test may end before its count is used up. Clearing
    // them keeps the rest from hitting the next test.
    void TearDown() override { ClearFaults(0); }

    uint32_t Transfer(uint8_t channel, void* host, uint32_t local, uint32_t bytes, bool toCard, bool* done,
                      uint32_t timeoutMs = 1000) {
        return DmaTransfer(0, channel, host, local, bytes, toCard, timeoutMs, done);
    }
};

TEST_F(CardSimDma, MovesDataBothWaysWithinCardMemory) {
    std::vector<uint32_t> out(1024), in(1024, 0);
    for (uint32_t i = 0; i < out.size(); ++i) {
        out[i] = 0xA5000000u + i;
    }
    // The block is 1024 words of four bytes, so this start makes the transfer end exactly at the
    // last byte of card memory.
    const uint32_t last = kCardMemoryBytes - 4096;
    bool done = false;
    EXPECT_EQ(Transfer(1, out.data(), last, 4096, true, &done), plx::kSuccess);
    EXPECT_TRUE(done);
    // The data went in over channel 1 and comes back over channel 0, which shows that both reach
    // the same memory.
    EXPECT_EQ(Transfer(0, in.data(), last, 4096, false, &done), plx::kSuccess);
    EXPECT_EQ(in, out);
    uint32_t word = 0;
    ASSERT_TRUE(ReadCardMemory(0, last + 4092, &word, 4));
    // Word 1023 sits at byte 4092 of the block and holds 0xA50003FF.
    EXPECT_EQ(word, out.back());

    // One byte past the end of card memory, a null buffer, a closed channel.
    EXPECT_EQ(Transfer(1, out.data(), last + 1, 4096, true, &done), plx::kOutOfRange);
    EXPECT_FALSE(done);
    EXPECT_EQ(Transfer(1, nullptr, 0, 4, true, &done), plx::kNullParameter);
    EXPECT_EQ(Transfer(2, out.data(), 0, 4, true, &done), plx::kInvalidArgument);
    EXPECT_EQ(DmaClose(0, 1), plx::kSuccess);
    EXPECT_EQ(Transfer(1, out.data(), 0, 4, true, &done), plx::kChannelClosed);

    const DmaChannelInfo info = GetDmaChannelInfo(0, 0);
    // Only the read back used channel 0 so far; the write and the refused transfers named other
    // channels, so one transfer of 4096 bytes is counted.
    EXPECT_EQ(info.transfers, 1u);
    EXPECT_EQ(info.bytes, 4096u);

    // A disabled DMA-done interrupt is not raised.
    plx::Interrupt dma;
    dma.dmaDone = 1;
    // The last argument turns off what the mask names, here channel 0 alone. The transfer that
    // follows still succeeds; just its done flag stays false.
    ASSERT_EQ(SetInterrupts(0, dma, false), plx::kSuccess);
    EXPECT_EQ(Transfer(0, in.data(), 0, 16, false, &done), plx::kSuccess);
    EXPECT_FALSE(done);
}

TEST_F(CardSimDma, InjectedFaults) {
    uint32_t buffer[4] = {1, 2, 3, 4};
    bool done = true;
    plx::DmaState state{};

    // Time-out: the channel stays busy until aborted; the transfer moved nothing.
    ASSERT_TRUE(InjectDmaFault(0, 0, DmaFault{DmaFaultKind::Timeout, 1, 0, 0}));
    EXPECT_EQ(Transfer(0, buffer, 0, 16, true, &done), plx::kWaitTimeout);
    EXPECT_FALSE(done);
    EXPECT_EQ(DmaStatus(0, 0, &state), plx::kSuccess);
    EXPECT_EQ(state, plx::DmaState::InProgress);
    // The fault was good for one transfer and is spent. This one is refused because the channel is
    // still in progress, and closing is refused for the same reason.
    EXPECT_EQ(Transfer(0, buffer, 0, 16, true, &done), plx::kDmaInProgress);
    EXPECT_EQ(DmaClose(0, 0), plx::kDmaInProgress);
    EXPECT_EQ(qn::cardsim::DmaControl(0, 0, plx::DmaCommand::Pause), plx::kSuccess);
    EXPECT_EQ(DmaStatus(0, 0, &state), plx::kSuccess);
    EXPECT_EQ(state, plx::DmaState::Paused);
    // Abort is what frees the channel; a pause only changes the state it is held in.
    EXPECT_EQ(qn::cardsim::DmaControl(0, 0, plx::DmaCommand::Abort), plx::kSuccess);
    EXPECT_EQ(DmaStatus(0, 0, &state), plx::kSuccess);
    EXPECT_EQ(state, plx::DmaState::Idle);
    uint32_t word = 99;
    ASSERT_TRUE(ReadCardMemory(0, 0, &word, 4));
    // A 1 here would mean that the first word of the buffer had been moved, a 99 that the read had
    // stored nothing.
    EXPECT_EQ(word, 0u);

    // Busy, another status, a lost DMA-done interrupt: each for one transfer.
    ASSERT_TRUE(InjectDmaFault(0, 1, DmaFault{DmaFaultKind::Busy, 1, 0, 0}));
    EXPECT_EQ(Transfer(1, buffer, 0, 16, true, &done), plx::kDmaInProgress);
    EXPECT_EQ(qn::cardsim::DmaControl(0, 1, plx::DmaCommand::Abort), plx::kSuccess);
    ASSERT_TRUE(InjectDmaFault(0, 1, DmaFault{DmaFaultKind::Status, 2, 0x250, 0}));
    EXPECT_EQ(Transfer(1, buffer, 0, 16, true, &done), 0x250u);
    EXPECT_EQ(Transfer(1, buffer, 0, 16, true, &done), 0x250u);
    // The count of 2 is used up by the two transfers before, so the third goes through with no
    // call to clear the fault.
    EXPECT_EQ(Transfer(1, buffer, 0, 16, true, &done), plx::kSuccess);
    EXPECT_TRUE(done);
    ASSERT_TRUE(InjectDmaFault(0, 1, DmaFault{DmaFaultKind::LostDone, 1, 0, 0}));
    EXPECT_EQ(Transfer(1, buffer, 0, 16, true, &done), plx::kSuccess);
    EXPECT_FALSE(done);
    ASSERT_TRUE(ReadCardMemory(0, 12, &word, 4));
    EXPECT_EQ(word, 4u) << "the data moved although no interrupt came";

    // Failing control commands report the injected status, in the order sent.
    ASSERT_TRUE(ClearDmaEvents(0, 0));
    // The mask picks commands by bit. Bit 2 hits Resume, while Pause still succeeds.
    ASSERT_TRUE(FailDmaControl(0, 0, 1u << 2, plx::kFailed));
    EXPECT_EQ(qn::cardsim::DmaControl(0, 0, plx::DmaCommand::Pause), plx::kSuccess);
    EXPECT_EQ(qn::cardsim::DmaControl(0, 0, plx::DmaCommand::Resume), plx::kFailed);
    const std::vector<DmaEvent> want = {DmaEvent::Pause, DmaEvent::Resume};
    // The failed Resume is in the log too: a command is recorded when it is sent, whatever its
    // status.
    EXPECT_EQ(GetDmaChannelInfo(0, 0).events, want);
}

TEST_F(CardSimDma, DelayedTransferTakesItsTimeOrTimesOut) {
    uint32_t buffer[4] = {};
    bool done = false;
    // The count of 2 covers both transfers of this test, each with a delay of 60 ms.
    ASSERT_TRUE(InjectDmaFault(0, 0, DmaFault{DmaFaultKind::Delay, 2, 0, 60}));
    uint64_t start = qn::os::MonotonicTimeMs();
    EXPECT_EQ(Transfer(0, buffer, 0, 16, true, &done), plx::kSuccess);
    // The limit is 5 ms below the delay, to leave room for the rounding of a millisecond clock.
    EXPECT_GE(qn::os::MonotonicTimeMs() - start, 55u);
    EXPECT_TRUE(done);
    // Longer than the caller's time-out: 532 after that time-out, still busy.
    start = qn::os::MonotonicTimeMs();
    // With 30 ms allowed and 60 ms needed, the call has to give up at its own time-out. The upper
    // limit below is wide so that a loaded machine does not fail the test.
    EXPECT_EQ(Transfer(0, buffer, 0, 16, true, &done, 30), plx::kWaitTimeout);
    const uint64_t took = qn::os::MonotonicTimeMs() - start;
    EXPECT_GE(took, 25u);
    EXPECT_LT(took, 1000u);
    plx::DmaState state{};
    EXPECT_EQ(DmaStatus(0, 0, &state), plx::kSuccess);
    EXPECT_EQ(state, plx::DmaState::InProgress);
    // A device reset frees the busy channel just as an abort does.
    EXPECT_EQ(ResetDevice(0), plx::kSuccess);
    EXPECT_EQ(DmaStatus(0, 0, &state), plx::kSuccess);
    EXPECT_EQ(state, plx::DmaState::Idle);
    // The card reset in SetUp is not counted as a device reset.
    EXPECT_EQ(DeviceResets(0), 1u);
    EXPECT_EQ(GetInterruptEnables(0).dmaDone, 0u) << "a reset clears the interrupt enables";
}

// Field interrupts against a clock the test moves.
class CardSimField : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock has to be in place before the reset, because the card takes its power-on time
        // from the current source.
        SetTimeSource(&clock);
        ASSERT_TRUE(ResetCard(0));  // powered on in the test's time
    }
    // The clock is a member of the fixture and dies with it, so the pointer must be withdrawn here
    // or the simulation would go on reading a destroyed object.
    void TearDown() override { SetTimeSource(nullptr); }

    // A field interrupt has to pass two gates, the enable bit in the FPGA and the line enable in
    // the bridge, and this sets each on its own. The register is read first so that its other bits
    // stay as they are. A failed assertion in here leaves only this helper, and the calling test
    // runs on.
    void Enable(bool fpga, bool bridge) {
        const uint32_t general = PeekFpgaRegister(0, kRegGeneralControl);
        ASSERT_EQ(
            BarWrite32(0, 3, kRegGeneralControl,
                       fpga ? general | (1u << kFieldInterruptEnableBit) : general & ~(1u << kFieldInterruptEnableBit)),
            plx::kSuccess);
        plx::Interrupt line1;
        line1.pciMain = 1;
        line1.localLine = 1;
        ASSERT_EQ(SetInterrupts(0, line1, bridge), plx::kSuccess);
    }

    ManualTimeSource clock;
};

TEST_F(CardSimField, OneInterruptPerFieldWhileEnabled) {
    const uint64_t t0 = CardTime100ns(0);
    clock.Advance(1000);
    EXPECT_EQ(CardTime100ns(0), t0 + 1000);
    // Card time counts 100 ns units and a tick is 100 of them, or 10 microseconds. Advancing by
    // 1000 units therefore adds ten ticks.
    EXPECT_EQ(CardTicks(0), (t0 + 1000) / 100);

    Enable(true, true);
    // The caller keeps the count of edges it has taken. A wait succeeds once the card's count is
    // beyond it and then raises it to the card's count; a time-out of 0 only polls.
    uint64_t seen = FieldInterruptCount(0);
    EXPECT_EQ(WaitLocalInterrupt(0, 1, &seen, 0), plx::kWaitTimeout) << "no edge yet";
    clock.Advance(kPalFieldPeriod);
    EXPECT_EQ(WaitLocalInterrupt(0, 1, &seen, 0), plx::kSuccess);
    EXPECT_EQ(WaitLocalInterrupt(0, 1, &seen, 0), plx::kWaitTimeout) << "the edge is taken";
    // Three fields pass: one wait takes them all.
    clock.Advance(3 * kPalFieldPeriod);
    const uint64_t before = seen;
    EXPECT_EQ(WaitLocalInterrupt(0, 1, &seen, 0), plx::kSuccess);
    EXPECT_EQ(seen, before + 3);
    // Line 2 is never raised.
    clock.Advance(10 * kPalFieldPeriod);
    uint64_t seen2 = 0;
    EXPECT_EQ(WaitLocalInterrupt(0, 2, &seen2, 0), plx::kWaitTimeout);

    // A waiter sleeps until the clock reaches the next edge.
    seen = FieldInterruptCount(0);
    uint32_t status = 0;
    // The thread gets one pointer to this pair on the test's stack, so the pair, the count and the
    // status must outlive it; the wait below sees to that.
    std::pair<uint64_t*, uint32_t*> arg{&seen, &status};
    const qn::os::Handle t = qn::os::CreateThread(
        [](void* a) -> uint32_t {
            auto* p = static_cast<std::pair<uint64_t*, uint32_t*>*>(a);
            *p->second = WaitLocalInterrupt(0, 1, p->first, 5000);
            return 0;
        },
        &arg);
    ASSERT_NE(t, qn::os::kNullHandle);
    // The pause gives the thread time to go to sleep in its wait. If it starts later the test
    // still passes, since its count was taken before the edge.
    qn::os::Sleep(20);
    clock.Advance(kPalFieldPeriod);
    // The limit is shorter than the thread's own 5000 ms, so a missed wake-up shows here as a
    // failure.
    EXPECT_EQ(qn::os::WaitForSingleObject(t, 3000), qn::os::WaitResult::Signaled);
    qn::os::CloseHandle(t);
    EXPECT_EQ(status, plx::kSuccess);
}

TEST_F(CardSimField, DisabledOnEitherSideRaisesNothing) {
    for (auto [fpga, bridge] : {std::pair{false, true}, {true, false}}) {
        Enable(fpga, bridge);
        uint64_t seen = FieldInterruptCount(0);
        clock.Advance(5 * kPalFieldPeriod);
        EXPECT_EQ(WaitLocalInterrupt(0, 1, &seen, 10), plx::kWaitTimeout) << fpga << bridge;
    }
    // Fields that passed while disabled are not delivered when it is enabled.
    Enable(true, true);
    // A count of 0 is older than any edge, so the time-out shows that the ten fields of the two
    // rounds above left nothing to deliver.
    uint64_t seen = 0;
    EXPECT_EQ(WaitLocalInterrupt(0, 1, &seen, 0), plx::kWaitTimeout);
    clock.Advance(kPalFieldPeriod);
    EXPECT_EQ(WaitLocalInterrupt(0, 1, &seen, 0), plx::kSuccess);
}

TEST_F(CardSimField, NtscFieldsComeEvery1001Over60000Seconds) {
    Enable(true, true);
    const uint32_t general = PeekFpgaRegister(0, kRegGeneralControl);
    // This bit switches the card to NTSC timing; the word in general was read before, so writing
    // it back later clears the bit again.
    ASSERT_EQ(BarWrite32(0, 3, kRegGeneralControl, general | (1u << kNtscTimingBit)), plx::kSuccess);
    const uint64_t start = FieldInterruptCount(0);
    clock.Advance(10000000);  // one second
    const uint64_t fields = FieldInterruptCount(0) - start;
    // 60000/1001 is about 59.94 fields a second, so a window of one second holds 59 or 60 edges,
    // depending on where it starts.
    EXPECT_GE(fields, 59u);
    EXPECT_LE(fields, 60u);
    // Back to 625 lines: the count goes on from where it was, 50 a second.
    ASSERT_EQ(BarWrite32(0, 3, kRegGeneralControl, general), plx::kSuccess);
    const uint64_t pal = FieldInterruptCount(0);
    clock.Advance(10000000);
    // The 625-line field lasts exactly 20 ms, which divides one second evenly, so the number is 50
    // wherever the window starts.
    EXPECT_EQ(FieldInterruptCount(0) - pal, 50u);
}

}  // namespace
