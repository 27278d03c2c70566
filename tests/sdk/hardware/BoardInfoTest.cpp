// Versions, board information, serial numbers, the card clock (with and
// without hardware, and read by two processes at once) and the field
// interrupts of the board support on the simulated card.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/cardsim/InspectionFpga.h"
#include "tests/sdk/hardware/BoardTestFixture.h"
#include "tests/support/Subprocess.h"

namespace {

using namespace qn::cardsim;

// ---------------------------------------------------------------- versions and board information

class BoardVersions : public BoardTest {};

// With nothing programmed the getters succeed with 0x10000 instead of failing or handing out the
// erased bytes as a version.
TEST_F(BoardVersions, AnUnprogrammedBoardVersionReadsAsTheDefault) {
    uint32_t version = 0;
    EXPECT_EQ(board->GetBoardVersion(&version), 1u);
    EXPECT_EQ(version, 0x10000u);
    EXPECT_EQ(board->GetCardVersion(&version), 1u);
    EXPECT_EQ(version, 0x10000u);
}

TEST_F(BoardVersions, SetBoardVersionStoresTheLow24Bits) {
    // The version is stored with its lowest byte first, in bytes 124 to 127. The 0xAB on top is
    // dropped and byte 127 is written as 0, so the value reads back as 0x20304.
    ASSERT_EQ(board->SetBoardVersion(0xAB020304), 1u);
    EXPECT_EQ(Eeprom(124), 0x04);
    EXPECT_EQ(Eeprom(125), 0x03);
    EXPECT_EQ(Eeprom(126), 0x02);
    EXPECT_EQ(Eeprom(127), 0x00);
    uint32_t version = 0;
    EXPECT_EQ(board->GetBoardVersion(&version), 1u);
    EXPECT_EQ(version, 0x20304u);
    EXPECT_EQ(board->GetCardVersion(&version), 1u);
    EXPECT_EQ(version, 0x20304u);
    EXPECT_EQ(board->GetCachedCardVersion(), 0x20304u);
}

TEST_F(BoardVersions, FpgaVersionCardTypeDriverAndChipset) {
    uint32_t v = 0;
    EXPECT_EQ(board->GetFPGAVersion(&v), 1u);
    EXPECT_EQ(v, qn::test::kBoardEngineVersion);
    // The cached getter is asked only after GetFPGAVersion has read the register.
    EXPECT_EQ(board->GetCachedFpgaVersion(), qn::test::kBoardEngineVersion);
    ASSERT_TRUE(SetCardType(0, 0x2210));
    EXPECT_EQ(board->GetCardTypeNumber(&v), 1u);
    EXPECT_EQ(v, 0x2210u);
    uint32_t expected = 0;
    // The driver version and the chipset class belong to the bridge. The test asks the bridge
    // first and expects the board to pass on the same answers.
    ASSERT_EQ(rig->bridge.GetDriverVersion(&expected), 1u);
    EXPECT_EQ(board->GetDriverVersion(&v), 1u);
    EXPECT_EQ(v, expected);
    ASSERT_EQ(rig->bridge.GetChipsetClass(&expected), 1u);
    EXPECT_EQ(board->GetChipsetClass(&v), 1u);
    EXPECT_EQ(v, expected);
}

// Board information and the serial number by FPGA version.
class BoardSerial : public BoardTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    BoardSerial() : BoardTest(GetParam()) {}
};

TEST_P(BoardSerial, SerialNumberAndInformationBlock) {
    // This is an equality, not a threshold: one exact version takes the serial number from the
    // FPGA, and the other versions tested use the EEPROM block.
    const bool fromFpga = GetParam() == CVq8800ioBoardSupport::kSerialInFpgaVersion;
    // The serial register holds two 16-bit halves, each a plain number: 1234 above and 567 below.
    ASSERT_TRUE(SetSerialNumber(0, (1234u << 16) | 567u));
    ASSERT_EQ(board->SetBoardInformation(0x1122, 1, 0x3344, 0xAABB0007, 0x0009CCDD), 1u);
    // The second argument is the format version. A refused call must also leave the stored block
    // alone, which the following read shows by still returning 0x1122 and format 1.
    EXPECT_EQ(board->SetBoardInformation(1, 2, 3, 4, 5), 0u) << "format version 1 only";
    uint32_t f1 = 0, f2 = 0, f3 = 0, f4 = 0, f5 = 0, serial = 0;
    ASSERT_EQ(board->GetBoardInformation(&f1, &f2, &f3, &f4, &f5), 1u);
    EXPECT_EQ(f1, 0x1122u);
    EXPECT_EQ(f2, 1u);
    EXPECT_EQ(f3, 0x3344u);
    ASSERT_EQ(board->GetSerialNumber(&serial), 1u);
    if (fromFpga) {
        // The FPGA's decimal halves read as hexadecimal digits.
        EXPECT_EQ(f4, 0x12340001u);
        EXPECT_EQ(f5, 0x0567u);
        EXPECT_EQ(serial, (1234u << 16) | 567u) << "register 92 unchanged";
    } else {
        EXPECT_EQ(f4, 0xAABB0007u);
        EXPECT_EQ(f5, 0x0009CCDDu);
        // The serial number joins the upper half of the fourth field, 0xAABB, and the lower half
        // of the fifth, 0xCCDD. The 0007 and 0009 in the other halves take no part in it.
        EXPECT_EQ(serial, 0xAABBCCDDu);
    }

    // A block of another format is no block.
    ASSERT_TRUE(PokeEeprom(0, 242, 2));
    EXPECT_EQ(board->GetBoardInformation(&f1, &f2, &f3, &f4, &f5), 0u);
    // The marker shows that a failed getter leaves its output alone. With the serial number in the
    // FPGA, the call doesn't need the EEPROM block and still succeeds.
    serial = 0x5555;
    EXPECT_EQ(board->GetSerialNumber(&serial), fromFpga ? 1u : 0u);
    EXPECT_EQ(serial, fromFpga ? (1234u << 16) | 567u : 0x5555u);
}

INSTANTIATE_TEST_SUITE_P(FpgaVersions, BoardSerial, ::testing::Values(0x20304u, 0x20305u, 0x20401u));

// ---------------------------------------------------------------- events

TEST_F(BoardVersions, OpenEventFindsOnlyExistingEvents) {
    // A manual-reset event, at first not signalled. Setting it through the handle from the board
    // must wake a wait on this one, which proves that both name one event and not two.
    const qn::os::Handle own = qn::os::CreateEvent("BoardTestEvent", true, false);
    ASSERT_NE(own, qn::os::kNullHandle);
    const qn::os::Handle opened = board->OpenEvent(L"BoardTestEvent");
    ASSERT_NE(opened, qn::os::kNullHandle);
    ASSERT_TRUE(qn::os::SetEvent(opened));
    EXPECT_EQ(qn::os::WaitForSingleObject(own, 0), qn::os::WaitResult::Signaled) << "the same event";
    EXPECT_EQ(board->CloseEvent(opened), 1u);
    // A handle already closed is reported with 0, so a second close can be told from the first.
    EXPECT_EQ(board->CloseEvent(opened), 0u);
    EXPECT_EQ(board->OpenEvent(L"NoSuchBoardTestEvent"), qn::os::kNullHandle);
    qn::os::CloseHandle(own);
}

// ---------------------------------------------------------------- card clock

class BoardClock : public BoardTest {
protected:
    BoardClock() : BoardTest(qn::test::kBoardEngineVersion, true) {}
};

TEST_F(BoardClock, TheHardwareClockIsTheLatchedCardCounter) {
    // 12345 ms are 1,234,500 ticks of 10 us. The exact comparison below needs a card counter that
    // doesn't move between the read and CardTicks, which is why the test moves the time itself.
    AdvanceMs(12345);
    int64_t time = 0;
    ASSERT_EQ(board->GetDirectShowTimer(&time), 1u);
    EXPECT_EQ(static_cast<uint64_t>(time), CardTicks(0)) << "10 us ticks, unscaled";
    // The jump changes only the upper 32 bits of the counter. A reader that took just the low word
    // would return the same value as before.
    ASSERT_TRUE(InjectClockJump(0, int64_t{5} << 32));
    ASSERT_EQ(board->GetDirectShowTimer(&time), 1u);
    EXPECT_EQ(static_cast<uint64_t>(time), CardTicks(0) + (uint64_t{5} << 32)) << "both halves";
    uint32_t low = 0;
    // The low word must match the last full reading, since no newer latch has taken place in
    // between.
    ASSERT_EQ(board->GetLatchedCounterLow(&low), 1u);
    EXPECT_EQ(low, static_cast<uint32_t>(time));
}

// SetMillisecondClock takes a plain function with no context argument, so the time the test sets
// has to live in a global.
std::atomic<uint64_t> g_testMs{0};
uint64_t TestMilliseconds() { return g_testMs.load(); }

TEST_F(BoardClock, WithoutHardwareTheClockKeepsCountingPast32BitsOfMilliseconds) {
    ASSERT_EQ(board->SetNoHardwareMode(), 1u);
    board->SetMillisecondClock(&TestMilliseconds);
    int64_t before = 0, after = 0;
    // The two readings lie 1 ms either side of... 2^32 ms. In 32 bits the second would wrap to 1,
    // and the clock would drop from 429,496,729,500 ticks to 100.
    g_testMs = (uint64_t{1} << 32) - 1;
    ASSERT_EQ(board->GetDirectShowTimer(&before), 1u);
    g_testMs = (uint64_t{1} << 32) + 1;
    ASSERT_EQ(board->GetDirectShowTimer(&after), 1u);
    EXPECT_EQ(before, static_cast<int64_t>(((uint64_t{1} << 32) - 1) * 100));
    EXPECT_EQ(after, static_cast<int64_t>(((uint64_t{1} << 32) + 1) * 100));
    EXPECT_GT(after, before) << "the clock never goes back";
    // Null removes the test's clock again; the board must then give a time of its own.
    board->SetMillisecondClock(nullptr);
    ASSERT_EQ(board->GetDirectShowTimer(&after), 1u);
    EXPECT_GT(after, 0);
}

// Two processes read the card clock while a third party moves it to just
// before a carry of its low word again and again: a latch of one process
// between the two reads of the other would tear the value by 2^32 ticks,
// which shows as the clock going back.
class BoardClockProcesses : public BoardTest {};

TEST_F(BoardClockProcesses, TheClockNeverTearsUnderTwoProcesses) {
    // The helper gets the same 2500 ms as the loop below, so both processes read during nearly the
    // same span.
    qn::test::Subprocess helper(BOARD_CLOCK_HELPER, {"2500"});
    ASSERT_TRUE(helper.started());
    std::string line;
    // The helper prints this once it has the card open. Starting the loops only then keeps its
    // start-up time out of the measured span.
    ASSERT_TRUE(helper.ReadLine(&line, 30000));
    ASSERT_EQ(line, "ready");
    std::atomic<bool> stop{false};
    std::thread mover([&] {
        while (!stop.load()) {
            int64_t now = 0;
            // The mover reads through the same board object as the main thread, so latches compete
            // between threads of this process as well as between the two processes.
            board->GetDirectShowTimer(&now);
            const uint64_t next = ((static_cast<uint64_t>(now) >> 32) + 1) << 32;
            // Leaves the counter 10 ticks before the carry. From 0x1_00000005 the next carry is
            // 0x2_00000000, and the jump lands on 0x1_FFFFFFF6.
            InjectClockJump(0, static_cast<int64_t>(next - 10 - static_cast<uint64_t>(now)));
            // Ten ticks of 10 us last as long as this sleep, so the low word carries at about the
            // time of the next round, while the readers are busy.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    ASSERT_TRUE(helper.WriteLine("go"));
    uint64_t reads = 0, backwards = 0;
    int64_t last = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < end) {
        // Starting from 0 makes a read that stored nothing count as a step back too.
        int64_t t = 0;
        board->GetDirectShowTimer(&t);
        if (t < last) ++backwards;
        last = t;
        ++reads;
    }
    // The mover is stopped only after the helper has reported, so the helper meets carries until
    // the end of its loop.
    ASSERT_TRUE(helper.ReadLine(&line, 30000));
    stop = true;
    mover.join();
    EXPECT_EQ(helper.Wait(), 0);
    EXPECT_EQ(backwards, 0u) << "over " << reads << " reads in this process";
    // A search from position 0 only tests how the line begins. The space after the 0 matters,
    // because the number of reads follows and is free to vary.
    EXPECT_EQ(line.rfind("done 0 ", 0), 0u) << line;
    // Guards against a pass in which hardly anything was read.
    EXPECT_GT(reads, 100u);
}

// ---------------------------------------------------------------- field interrupts

class BoardFields : public BoardTest {};

TEST_F(BoardFields, FieldInterruptsAreWaitedForAndAcknowledged) {
    ASSERT_EQ(board->RegisterInterruptNotification(), 1u);
    ASSERT_EQ(board->EnableFieldInterrupt(), 1u);
    // Only the increase counts, because fields may have been acknowledged before this point.
    const uint64_t acks = FieldAcknowledgements(0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(board->WaitFieldInterrupt(), 1u) << "wait " << i;
    EXPECT_EQ(FieldAcknowledgements(0), acks + 3);
    // An acknowledgement must follow the field it answers, so the field count recorded with the
    // last one can't be ahead of the card's own count.
    EXPECT_LE(FieldCountAtLastAcknowledge(0), FieldInterruptCount(0));
}

TEST_F(BoardFields, TheWaitTimesOutWhileTheFieldInterruptIsDisabled) {
    ASSERT_EQ(board->RegisterInterruptNotification(), 1u);
    ASSERT_EQ(board->DisableFieldInterrupt(), 1u);
    const uint64_t acks = FieldAcknowledgements(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(board->WaitFieldInterrupt(), 0u);
    // The wait must really have blocked. A field lasts about 20 ms, so 900 ms rules out an early
    // return by a wide margin.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(FieldAcknowledgements(0), acks) << "nothing to acknowledge";
}

TEST_F(BoardFields, TheLocalInterruptWaitRegistersOnFirstUse) {
    // Neither the notification nor the field interrupt is set up here, unlike in the two tests
    // above: the first wait has to do both before it can return 1.
    const uint64_t acks = FieldAcknowledgements(0);
    ASSERT_EQ(board->WaitLocalInterrupt(), 1u);
    EXPECT_TRUE(Bit(144, 1)) << "the field interrupt was enabled on first use";
    ASSERT_EQ(board->WaitLocalInterrupt(), 1u);
    EXPECT_EQ(FieldAcknowledgements(0), acks + 2);
}

// Without hardware the waits keep the field rhythm instead of returning at once.
class BoardFieldsWithoutHardware : public BoardTest {
protected:
    // Keeps the fixture from opening the device, so the test can switch to running without
    // hardware first.
    BoardFieldsWithoutHardware() { openDevice_ = false; }
};

TEST_F(BoardFieldsWithoutHardware, WaitsArePacedOnTheFieldPeriod) {
    ASSERT_EQ(board->SetNoHardwareMode(), 1u);
    struct Mode {
        uint32_t mode;
        double fieldMs;
    };
    // Mode 1 has 50 fields a second, 20 ms each. Mode 0 has 59.94, about 16.68 ms each.
    for (const Mode m : {Mode{1, 20.0}, Mode{0, 1000.0 / 59.94}}) {
        SCOPED_TRACE("mode " + std::to_string(m.mode));
        ASSERT_EQ(board->SetVideoMode(m.mode), 1u);
        ASSERT_EQ(board->WaitFieldInterrupt(), 1u);  // onto a field edge
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) ASSERT_EQ(board->WaitFieldInterrupt(), 1u);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Nine periods instead of ten allow for the first wait having returned late, after its
        // field edge: at least 180 ms in mode 1 and about 150 ms in mode 0.
        EXPECT_GE(ms, 9 * m.fieldMs) << "ten fields";
        // The upper limit is loose on purpose: a busy machine may delay the waits, but they must
        // not fall back to a long timeout each.
        EXPECT_LT(ms, 5000.0);
    }
}

}  // namespace
