// The board's diagnostics on the simulated card: the test-command dispatcher
// (with the register offsets it refuses), the card-memory test by DMA with its
// reports and its release of lock and buffers, the chip self tests and the
// EEPROM and FPGA register tests.
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "platform/os/Os.h"
#include "tests/sdk/hardware/BoardTestFixture.h"

namespace {

using namespace qn::cardsim;

// Most commands are tested as a pair. A write code is checked in the simulated chip or register
// and again in the command's result. The matching read code is then used on a value put there past
// the board, so it can't merely echo the earlier write.
class BoardCommands : public BoardTest {};

// Holds the inputs only. The loop fills in the result field itself, so it can see whether a
// refused command touched it.
struct CommandCase {
    uint32_t code, address, value;
};

// For the chips a read code is the write code plus 128: decoder 0 uses 0 and 128, encoder 0 uses
// 16 and 144. FPGA registers use 241 to write and 242 to read.
TEST_F(BoardCommands, TheDispatcherByCode) {
    // Chip codes: only decoder 0 and encoder 0 exist on this card.
    const CommandCase refused[] = {{1, 0x10, 0},   {2, 0x10, 0},   {3, 0x10, 0},   {17, 0x10, 0},
                                   {18, 0x10, 0},  {129, 0x10, 0}, {130, 0x10, 0}, {145, 0x10, 0},
                                   {146, 0x10, 0}, {243, 80, 0},   {999, 0, 0}};
    // The marker 0x5A5A must still be there afterwards: a refused command returns 0 and leaves the
    // result alone, so a caller has to look at the return value first.
    for (const CommandCase& c : refused) {
        BoardTestCommand command{c.code, c.address, c.value, 0x5A5A};
        EXPECT_EQ(board->Test(&command), 0u) << "code " << c.code;
        EXPECT_EQ(command.result, 0x5A5Au) << "code " << c.code;
    }

    // The value is wider than the chip's 8-bit register. Of 0x1A7 only 0xA7 arrives, and the
    // result reports what the register holds, not what was asked for.
    BoardTestCommand command{0, 0x15, 0x1A7, 0};
    ASSERT_EQ(board->Test(&command), 1u);
    EXPECT_EQ(PeekIicRegister(0, kDecoderAddress, 0x15), 0xA7);
    EXPECT_EQ(command.result, 0xA7u) << "read back, low byte";
    ASSERT_TRUE(PokeIicRegister(0, kDecoderAddress, 0x16, 0x3C));
    command = {128, 0x16, 0, 0};
    ASSERT_EQ(board->Test(&command), 1u);
    EXPECT_EQ(command.result, 0x3Cu);

    command = {16, 0x27, 0x5B, 0};
    ASSERT_EQ(board->Test(&command), 1u);
    EXPECT_EQ(PeekIicRegister(0, kEncoderAddress, 0x27), 0x5B);
    EXPECT_EQ(command.result, 0x5Bu);
    ASSERT_TRUE(PokeIicRegister(0, kEncoderAddress, 0x28, 0x6D));
    command = {144, 0x28, 0, 0};
    ASSERT_EQ(board->Test(&command), 1u);
    EXPECT_EQ(command.result, 0x6Du);

    // Code 240 takes its switch from the address field, not from value: 1 sets bit 4 of register
    // 16 and 0 clears it. It has nothing to read back, so the 0x77 must stay.
    command = {240, 1, 0, 0x77};
    ASSERT_EQ(board->Test(&command), 1u);
    EXPECT_TRUE(Bit(16, 4));
    EXPECT_EQ(command.result, 0x77u) << "unchanged";
    command = {240, 0, 0, 0x77};
    ASSERT_EQ(board->Test(&command), 1u);
    EXPECT_FALSE(Bit(16, 4));

    command = {241, 80, 0xCAFEF00D, 0};
    ASSERT_EQ(board->Test(&command), 1u);
    EXPECT_EQ(Reg(80), 0xCAFEF00Du);
    EXPECT_EQ(command.result, 0xCAFEF00Du) << "all 32 bits read back";
    // Registers are 4 bytes wide in a space of 4096 bytes, so 4092 is the highest offset accepted;
    // 4096 is refused in the next test.
    ASSERT_TRUE(PokeFpgaRegister(0, 4092, 0x12345678));
    command = {242, 4092, 0, 0};
    ASSERT_EQ(board->Test(&command), 1u);
    EXPECT_EQ(command.result, 0x12345678u) << "the last register of the space";
}

TEST_F(BoardCommands, RegisterOffsetsOutsideTheSpaceOrBetweenRegistersAreRefused) {
    // The first four are multiples of 4 but lie past the end. 0xFFFFFFFC is the one that a check
    // of the form offset + 4 <= 4096 would let through, because the sum wraps to 0. The last three
    // don't fall on a multiple of 4, and 4093 also runs past the end.
    const uint32_t offsets[] = {4096, 4100, 0x10000, 0xFFFFFFFC, 82, 4093, 1};
    // Register 80 is the neighbour at risk: offset 82 rounded down to a multiple of 4 would
    // overwrite this marker, just as offset 1 would land in register 0.
    ASSERT_TRUE(PokeFpgaRegister(0, 80, 0x11111111));
    for (uint32_t offset : offsets) {
        for (uint32_t code : {241u, 242u}) {
            BoardTestCommand command{code, offset, 0xDEADBEEF, 0x5A5A};
            EXPECT_EQ(board->Test(&command), 0u) << "code " << code << " offset " << offset;
            EXPECT_EQ(command.result, 0x5A5Au);
        }
    }
    EXPECT_EQ(Reg(80), 0x11111111u) << "no neighbouring register was written";
    EXPECT_EQ(Reg(0), 0u);
    EXPECT_EQ(board->Test(nullptr), 0u);
}

// ---------------------------------------------------------------- memory test

// A bridge whose card-to-host transfers see one bit stuck at 1 in card memory.
class StuckBitBridge : public CVq8800playPciBridge {
public:
    // The address is a byte address in card memory, the bit a position from 0 to 31 in the 32-bit
    // word there.
    StuckBitBridge(uint32_t address, uint32_t bit) : address_(address), bit_(bit) {}
    uint32_t DmaTransfer(uint8_t channel, uintptr_t userBuffer, uint32_t localAddress, uint32_t byteCount,
                         uint32_t direction) override {
        // The real transfer runs first and the bit is set afterwards in the host's copy. The
        // card's memory keeps the right data, so the fault shows only in what is read back.
        const uint32_t ok = CVq8800playPciBridge::DmaTransfer(channel, userBuffer, localAddress, byteCount, direction);
        // The order of the two comparisons matters: the subtraction is unsigned and would wrap to
        // a huge number if the address lay below the start of the transfer. A failed or
        // host-to-card transfer passes through unchanged.
        if (ok != 0 && direction != 0 && address_ >= localAddress && address_ - localAddress < byteCount) {
            reinterpret_cast<uint32_t*>(userBuffer)[(address_ - localAddress) / 4] |= 1u << bit_;
        }
        return ok;
    }

private:
    uint32_t address_, bit_;
};

// Besides the result, these tests check what a run leaves behind, on success and on failure: the
// DMA lock must be free and the page buffers given back.
class BoardMemoryTest : public BoardTest {
protected:
    // Whether another thread can take the system-wide DMA channel-0 lock now.
    bool DmaLockIsFree() {
        // The name comes from the bridge, so this is the very lock its transfers on channel 0 use.
        const std::string name = rig->bridge.DmaMutexName(0);
        std::atomic<bool> free{false};
        // A mutex belongs to the thread holding it, and that thread may take it again. Asked from
        // the test's own thread, a lock left behind by the memory test could therefore still look
        // free.
        std::thread other([&] {
            const qn::os::Handle h = qn::os::OpenMutex(name.c_str());
            // A mutex that can't be opened counts as not free, so the check fails instead of
            // passing without having tested anything.
            if (h == qn::os::kNullHandle) return;
            const qn::os::WaitResult r = qn::os::WaitForSingleObject(h, 0);
            // The timeout of 0 only asks and never waits. An abandoned mutex is also handed to the
            // waiter, so both results must be followed by a release.
            if (r == qn::os::WaitResult::Signaled || r == qn::os::WaitResult::Abandoned) {
                free = true;
                qn::os::ReleaseMutex(h);
            }
            qn::os::CloseHandle(h);
        });
        other.join();
        return free.load();
    }

    // The board is a parameter because one test replaces the rig and has to run the new rig's
    // board. The outcome goes out through the pointer, leaving the return value for the captured
    // debug text.
    std::string RunCaptured(uint32_t* result, CVq8800playBoardSupport* which) {
        // Counted before the run and compared after it, so pages that the fixture itself holds
        // don't matter.
        const size_t pages = qn::os::PageAllocationCount();
        qn::os::StartDebugCapture();
        *result = which->MemoryTest();
        const std::string capture = qn::os::StopDebugCapture();
        EXPECT_EQ(qn::os::PageAllocationCount(), pages) << "the test buffers were released";
        return capture;
    }
};

TEST_F(BoardMemoryTest, PassesOnSoundMemory) {
    uint32_t result = 0;
    const std::string capture = RunCaptured(&result, board);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(capture.find("MessageBox ["), std::string::npos) << capture;
    EXPECT_TRUE(DmaLockIsFree());
    // The card's first 16 MiB hold the pattern: block 5, word 7.
    uint32_t word = 0;
    // The pattern puts the block number in the top byte and the word index below it. Byte address
    // 5 * 0x100000 + 28 is word 7 of block 5, hence 0x05000007.
    ASSERT_TRUE(ReadCardMemory(0, 5 * 0x100000 + 7 * 4, &word, 4));
    EXPECT_EQ(word, 0x05000007u);
}

TEST_F(BoardMemoryTest, ReportsTheFirstStuckBitWithItsAddressAndWords) {
    // The old rig must be gone before another one opens the same card. From here on the test uses
    // rig->board, since the fixture's board pointer was set for the rig just destroyed.
    rig.reset();
    // Address 0x300040 is block 3, word 0x40 / 4 = 0x10, where the pattern is 0x03000010. Bit 30
    // is 0 in that word, so forcing it to 1 makes a visible error.
    rig = std::make_unique<qn::test::BoardRig>(std::make_unique<StuckBitBridge>(0x300000 + 0x40, 30));
    ASSERT_TRUE(rig->Build());
    ASSERT_TRUE(rig->Open());
    // Starts at 1 so that the expected 0 must come from the run.
    uint32_t result = 1;
    const std::string capture = RunCaptured(&result, rig->board.get());
    EXPECT_EQ(result, 0u);
    // Setting bit 30 adds 0x40000000, so 0x03000010 is read as 0x43000010. The report gives the
    // card address, then the word found, then the word expected.
    EXPECT_NE(capture.find("addr:0x00300040 error! 0x43000010 shall be 0x03000010"), std::string::npos) << capture;
    EXPECT_TRUE(DmaLockIsFree());
}

TEST_F(BoardMemoryTest, ADmaFailureReportsTheOperationErrorAndReleasesEverything) {
    DmaFault fault;
    fault.kind = DmaFaultKind::Status;
    // A single failing transfer is enough: the memory test must give up on it with its own message
    // and still take the release path.
    fault.count = 1;
    ASSERT_TRUE(InjectDmaFault(0, 0, fault));
    uint32_t result = 1;
    const std::string capture = RunCaptured(&result, board);
    EXPECT_EQ(result, 0u);
    EXPECT_NE(capture.find("TestSdram Dma Operation Error!"), std::string::npos) << capture;
    EXPECT_TRUE(DmaLockIsFree());
}

TEST_F(BoardMemoryTest, TheThroughputTestReportsThreeRuns) {
    const size_t pages = qn::os::PageAllocationCount();
    qn::os::StartDebugCapture();
    EXPECT_EQ(board->MemoryThroughputTest(), 1u);
    const std::string capture = qn::os::StopDebugCapture();
    EXPECT_EQ(qn::os::PageAllocationCount(), pages);
    size_t writes = 0, reads = 0;
    // Each search starts one character after the last hit, so every report is counted once. The
    // three runs are one write and two reads.
    for (size_t at = capture.find("Write SDRAM speed test result"); at != std::string::npos;
         at = capture.find("Write SDRAM speed test result", at + 1))
        ++writes;
    for (size_t at = capture.find("Read SDRAM speed test result"); at != std::string::npos;
         at = capture.find("Read SDRAM speed test result", at + 1))
        ++reads;
    EXPECT_EQ(writes, 1u) << capture;
    EXPECT_EQ(reads, 2u) << capture;
}

// ---------------------------------------------------------------- chip self tests

class FailingDecoder : public CVideoDecoderSaa7114 {
public:
    using CVideoDecoderSaa7114::CVideoDecoderSaa7114;
    // Only the self test is replaced; the rest of the driver is the real one. The test can thus
    // make a chip fail while the simulated chip stays sound.
    uint32_t SelfTest() override { return 0; }
};

class FailingEncoder : public CVideoEncoderSaa7128 {
public:
    using CVideoEncoderSaa7128::CVideoEncoderSaa7128;
    uint32_t SelfTest() override { return 0; }
};

// A failed chip makes the test return 0 at every version; the version decides only whether the
// user also gets a message box.
struct IicTestCase {
    uint32_t fpgaVersion;
    bool boxes;  // message boxes for the failed chips
};

// The case as it shows in the test names (never its raw bytes: the padding
// after `boxes` would make the names change from build to build).
void PrintTo(const IicTestCase& c, std::ostream* os) {
    *os << "0x" << std::hex << c.fpgaVersion << std::dec << (c.boxes ? "_boxes" : "_quiet");
}

class BoardIicTest : public BoardTest, public ::testing::WithParamInterface<IicTestCase> {
protected:
    BoardIicTest() : BoardTest(GetParam().fpgaVersion) {}
};

TEST_P(BoardIicTest, ChipSelfTests) {
    EXPECT_EQ(board->IicTest(), 1u) << "sound chips";

    // The failing board shares the rig's bridge, FPGA and other parts and differs from the
    // fixture's board only in its two chips. The null arguments are the second decoder and
    // encoder, which this card doesn't have.
    FailingDecoder decoder(rig->iic.get());
    FailingEncoder encoder(rig->iic.get());
    CVq8800playBoardSupport failing(0, &rig->bridge, rig->fpga.get(), &rig->globals, rig->nvram.get(),
                                    rig->config.get(), nullptr, &decoder, nullptr, &encoder, rig->codec.get(),
                                    rig->dma.get());
    uint32_t version = 0;
    // Reads the FPGA version through the new board object before its chip test runs, since the
    // message boxes depend on that version.
    ASSERT_EQ(failing.GetFPGAVersion(&version), 1u);
    qn::os::StartDebugCapture();
    EXPECT_EQ(failing.IicTest(), 0u);
    const std::string capture = qn::os::StopDebugCapture();
    // Comparing with the flag checks both directions in one line: the text must appear when boxes
    // are expected and must be missing when they aren't.
    EXPECT_EQ(capture.find("Video Decoder 0 IIC Test Error!") != std::string::npos, GetParam().boxes) << capture;
    EXPECT_EQ(capture.find("Video Encoder 0 IIC Test Error!") != std::string::npos, GetParam().boxes) << capture;
    if (!GetParam().boxes) {
        EXPECT_EQ(capture.find("MessageBox ["), std::string::npos) << capture;
    }
}

// 0x20303 and 0x20304 are neighbours on the two sides of the change from quiet to message boxes.
INSTANTIATE_TEST_SUITE_P(Versions, BoardIicTest,
                         ::testing::Values(IicTestCase{0x20304, true}, IicTestCase{0x20401, true},
                                           IicTestCase{0x20303, false}));

TEST_F(BoardCommands, EepromAndFpgaRegisterTests) {
    EXPECT_EQ(board->EepromTest(), 1u);
    // Passing the test costs the old contents: a byte it has used reads 0xFF afterwards, not what
    // was stored there before.
    EXPECT_EQ(Eeprom(0), 0xFF) << "the tested bytes end erased";
    EXPECT_EQ(board->TestFpgaRegisters(), 1u);
}

}  // namespace
