// Diagnostics of the board-support object: the test-command dispatcher, the
// card-memory tests by DMA, the chip self tests, the EEPROM and FPGA register tests.
#include <cstdio>

#include "platform/os/Os.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/PciBridge.h"
#include "sdk/hardware/VideoChips.h"

namespace {

// With 16 blocks of this size the memory test covers the first 16 MiB of card memory.
constexpr uint32_t kMemoryTestBlockBytes = 1u << 20;
constexpr uint32_t kMemoryTestBlockWords = kMemoryTestBlockBytes / 4;
constexpr uint32_t kMemoryTestBlocks = 16;
// Differs from every expected word, whose top byte is at most 0x0F. A read transfer that delivers
// nothing therefore shows up as a mismatch.
constexpr uint32_t kMemoryTestFill = 0x55AA55AA;
constexpr uint32_t kMemoryTestSettleMs = 100;
constexpr uint8_t kDmaChannel = 0;
constexpr uint32_t kToCard = 0;
constexpr uint32_t kToHost = 1;

void ShowMessage(const char* text) { qn::os::MessageBox(text, ""); }

// Puts the block number in the top byte and the word index below it: word 5 of block 3 is
// 0x03000005. The index stays under 0x40000, so the two never overlap and no two words of the
// tested range are alike.
void FillExpected(uint32_t* words, uint32_t block) {
    for (uint32_t j = 0; j < kMemoryTestBlockWords; ++j) words[j] = block * 0x1000000u + j;
}

// The two 1 MiB buffers of a memory test, released on every way out.
struct TestBuffers {
    TestBuffers() = default;
    // A test can leave before one or both buffers exist, so each pointer is tested.
    ~TestBuffers() {
        if (a != nullptr) qn::os::PageFree(a);
        if (b != nullptr) qn::os::PageFree(b);
    }
    // A copy would free the same pages a second time.
    TestBuffers(const TestBuffers&) = delete;
    TestBuffers& operator=(const TestBuffers&) = delete;

    uint32_t* a = nullptr;
    uint32_t* b = nullptr;
};

// Can return null, so each caller checks before using the block.
uint32_t* AllocateBlock() { return static_cast<uint32_t*>(qn::os::PageAlloc(kMemoryTestBlockBytes)); }

// The FPGA register offsets the test commands may reach: whole 32-bit registers of the register space.
bool IsTestRegister(uint32_t offset) { return offset < CBoardSupport::kFpgaRegisterSpaceBytes && offset % 4 == 0; }

}  // namespace

// ======================================================================== test commands

uint32_t CBoardSupport::Test(BoardTestCommand* command) {
    // The command code names both the operation and the chip slot. Read-only codes are the write
    // codes plus 128, and the low nibble gives the slot in both forms: 1 writes decoder 1 and
    // reads it back, 129 only reads it.
    if (command == nullptr) return 0;
    const uint32_t code = command->code;
    uint32_t value = 0;
    if (code <= 2 || (code >= 128 && code <= 130)) {
        CVideoDecoder* decoder = Decoder(code & 0x0F);
        if (decoder == nullptr) return 0;
        if (code <= 2) decoder->WriteRegister(command->address, command->value);
        decoder->ReadRegister(command->address, &value);
        // The chip registers are reported as one byte; the FPGA commands below return the full 32
        // bits.
        command->result = value & 0xFF;
        return 1;
    }
    if ((code >= 16 && code <= 18) || (code >= 144 && code <= 146)) {
        CVideoEncoder* encoder = Encoder(code & 0x0F);
        if (encoder == nullptr) return 0;
        // Within this branch, codes up to 18 are the writing ones. 17 writes encoder 1 and then
        // reads it, while 145 only reads it.
        if (code <= 18) encoder->WriteRegister(command->address, command->value);
        encoder->ReadRegister(command->address, &value);
        command->result = value & 0xFF;
        return 1;
    }
    switch (code) {
        case 240:
            // The address field serves as the switch here: 0 clears the bit, anything else sets
            // it.
            return command->address == 0 ? ClearChannel0ControlBit4(0) : SetChannel0ControlBit4(0);
        case 241:
            // Checked before the access, so an unaligned or out-of-range offset never reaches the
            // FPGA.
            if (!IsTestRegister(command->address)) return 0;
            fpga_->WriteRegister(command->address, &command->value);
            // Reading back after the write puts what the register now returns into the result, not
            // just the value sent.
            fpga_->ReadRegister(command->address, &value);
            command->result = value;
            return 1;
        case 242:
            if (!IsTestRegister(command->address)) return 0;
            fpga_->ReadRegister(command->address, &value);
            command->result = value;
            return 1;
        default:
            return 0;
    }
}

// ======================================================================== memory tests

// The card's memory is reached only by DMA on this card; the mapped-memory test
// of the generic board has no memory to work on.
uint32_t CBoardSupport::MemoryTest() { return 0; }

// Writes all 16 blocks before reading any back. If two card addresses reached the same cell, the
// later write would spoil the earlier block and the second pass would find it.
uint32_t CIoCardBoardSupport::MemoryTest() {
    qn::os::Sleep(kMemoryTestSettleMs);
    TestBuffers buffers;
    // Records whether the channel is held. The failure lambda captures it by reference, so it
    // unlocks only a lock that was really obtained, also after the second locking below.
    bool locked = ioBridge_->LockDmaChannel(kDmaChannel) != 0;
    const auto fail = [&]() -> uint32_t {
        if (locked) ioBridge_->UnlockDmaChannel(kDmaChannel);
        ShowMessage("TestSdram Dma Operation Error!");
        return 0;
    };
    if (!locked) return fail();

    buffers.a = AllocateBlock();
    if (buffers.a == nullptr) return fail();
    for (uint32_t i = 0; i < kMemoryTestBlocks; ++i) {
        FillExpected(buffers.a, i);
        // The wait must finish before the next round, because the same host buffer is refilled for
        // the following block.
        if (ioBridge_->DmaTransfer(kDmaChannel, reinterpret_cast<uintptr_t>(buffers.a), i * kMemoryTestBlockBytes,
                                   kMemoryTestBlockBytes, kToCard) == 0 ||
            ioBridge_->WaitDmaInterrupt(kDmaChannel) == 0) {
            return fail();
        }
    }

    ioBridge_->UnlockDmaChannel(kDmaChannel);
    // The lock is taken afresh for the read pass, and the flag is updated so that a failure here
    // does not unlock a channel that is not held.
    locked = ioBridge_->LockDmaChannel(kDmaChannel) != 0;
    if (!locked) return fail();
    buffers.b = AllocateBlock();
    if (buffers.b == nullptr) return fail();

    uint32_t result = 1;
    for (uint32_t i = 0; i < kMemoryTestBlocks && result != 0; ++i) {
        FillExpected(buffers.a, i);
        // Wipes the data of the previous block, so old contents cannot be taken for a fresh read.
        for (uint32_t j = 0; j < kMemoryTestBlockWords; ++j) buffers.b[j] = kMemoryTestFill;
        if (ioBridge_->DmaTransfer(kDmaChannel, reinterpret_cast<uintptr_t>(buffers.b), i * kMemoryTestBlockBytes,
                                   kMemoryTestBlockBytes, kToHost) == 0) {
            result = 0;
            // Leaves the loop for the unlock at the end of the method.
            break;
        }
        if (ioBridge_->WaitDmaInterrupt(kDmaChannel) == 0) return fail();
        for (uint32_t j = 0; j < kMemoryTestBlockWords; ++j) {
            if (buffers.b[j] != buffers.a[j]) {
                char text[96];
                // The reported address is the byte offset in card memory: word 3 of block 2 gives
                // 0x20000C.
                std::snprintf(text, sizeof(text), "addr:0x%.8x error! 0x%.8x shall be 0x%.8x", i * 0x100000u + 4 * j,
                              buffers.b[j], buffers.a[j]);
                ShowMessage(text);
                // The first wrong word ends the test: the break leaves the comparison, and the
                // zero result stops the block loop.
                result = 0;
                break;
            }
        }
    }
    ioBridge_->UnlockDmaChannel(kDmaChannel);
    return result;
}

// Measures transfer time only; the data read is not compared with anything. Each phase must
// succeed before the next one starts.
uint32_t CIoCardBoardSupport::MemoryThroughputTest() {
    // Must stay within the 1 MiB host buffers, since each transfer moves one frame to or from the
    // start of a buffer.
    constexpr uint32_t kFrameBytes = 829440;
    constexpr uint32_t kFirstFrame = 0x7E9000;
    // Equals kFrameBytes, so the eight frames lie back to back, from 0x7E9000 up to 0xE3D000.
    constexpr uint32_t kFrameStride = 0xCA800;
    constexpr uint32_t kFrames = 8;
    constexpr uint32_t kRounds = 10;
    // 829440 bytes times 8 frames times 10 rounds times 8 bits. It must be changed along with any
    // of those constants.
    constexpr double kOneWayBits = 530841600.0;
    TestBuffers buffers;
    // Both buffers are allocated before the first run, which keeps allocation out of the timed
    // part.
    buffers.a = AllocateBlock();
    buffers.b = AllocateBlock();
    if (buffers.a == nullptr || buffers.b == nullptr) return 0;

    // Returns the elapsed milliseconds, or -1 as soon as a transfer or its wait fails. With both
    // flags set, each frame is written and then read before the next one.
    const auto run = [&](bool write, bool read) -> int64_t {
        const uint32_t start = qn::os::TimeGetTime();
        for (uint32_t round = 0; round < kRounds; ++round) {
            for (uint32_t k = 0; k < kFrames; ++k) {
                const uint32_t address = kFirstFrame + k * kFrameStride;
                if (write && (ioBridge_->DmaTransfer(kDmaChannel, reinterpret_cast<uintptr_t>(buffers.a), address,
                                                     kFrameBytes, kToCard) == 0 ||
                              ioBridge_->WaitDmaInterrupt(kDmaChannel) == 0))
                    return -1;
                if (read && (ioBridge_->DmaTransfer(kDmaChannel, reinterpret_cast<uintptr_t>(buffers.b), address,
                                                    kFrameBytes, kToHost) == 0 ||
                             ioBridge_->WaitDmaInterrupt(kDmaChannel) == 0))
                    return -1;
            }
        }
        return static_cast<int64_t>(qn::os::TimeGetTime() - start);
    };
    const auto report = [](const char* format, int64_t ms, double bits) {
        char text[160];
        // A run too short for the timer to register gives 0 ms, and the test avoids dividing by
        // it. 530841600 bits in 1000 ms come out as about 530.8.
        const double speed = ms > 0 ? bits / static_cast<double>(ms) * 1000.0 / 1000000.0 : 0.0;
        std::snprintf(text, sizeof(text), format, static_cast<int>(ms), speed);
        ShowMessage(text);
    };
    const int64_t writeMs = run(true, false);
    if (writeMs < 0) return 0;
    report("\nWrite SDRAM speed test result : Time - %d ms, Speed - %f MBits/Second", writeMs, kOneWayBits);
    const int64_t readMs = run(false, true);
    if (readMs < 0) return 0;
    report("\nRead SDRAM speed test result : Time - %d ms, Speed - %f MBits/Second", readMs, kOneWayBits);
    const int64_t bothMs = run(true, true);
    if (bothMs < 0) return 0;
    // This run moves every frame in both directions, hence twice the bits.
    report("\nRead SDRAM speed test result : Time - %d ms, Speed - %f MBits/Second", bothMs, 2 * kOneWayBits);
    return 1;
}

// ======================================================================== chip, EEPROM and register tests

uint32_t CBoardSupport::IicTest() {
    // A failure only clears the result and the loops go on, so one bad chip does not keep the
    // others from being tested.
    uint32_t result = 1;
    for (CVideoDecoder* decoder : videoDecoders_)
        if (decoder != nullptr && decoder->SelfTest() == 0) result = 0;
    for (CVideoEncoder* encoder : videoEncoders_)
        if (encoder != nullptr && encoder->SelfTest() == 0) result = 0;
    return result;
}

uint32_t CVq8800ioBoardSupport::IicTest() {
    // Below this FPGA version the general test runs instead, which shows no messages of its own.
    if (fpgaVersion_ < kSerialInFpgaVersion) return CBoardSupport::IicTest();
    struct Check {
        bool decoder;
        uint32_t slot;
        const char* message;
    };
    // This test covers just the slots listed: decoders 0 and 2 and encoders 0 to 2.
    static constexpr Check kChecks[] = {
        {true, 0, "Video Decoder 0 IIC Test Error!"},  {true, 2, "Video Decoder 2 IIC Test Error!"},
        {false, 0, "Video Encoder 0 IIC Test Error!"}, {false, 1, "Video Encoder 1 IIC Test Error!"},
        {false, 2, "Video Encoder 2 IIC Test Error!"},
    };
    uint32_t result = 1;
    for (const Check& check : kChecks) {
        uint32_t passed = 1;
        if (check.decoder) {
            // A chip that is not fitted is passed over and does not count as a failure.
            if (Decoder(check.slot) == nullptr) continue;
            passed = Decoder(check.slot)->SelfTest();
        } else {
            if (Encoder(check.slot) == nullptr) continue;
            passed = Encoder(check.slot)->SelfTest();
        }
        if (passed == 0) {
            // Each failing chip gets its own message, and the remaining checks still run.
            ShowMessage(check.message);
            result = 0;
        }
    }
    return result;
}

uint32_t CBoardSupport::EepromTest() { return nvram_->SelfTest(); }

uint32_t CBoardSupport::TestFpgaRegisters() { return fpga_->TestRegisterAccess(); }
