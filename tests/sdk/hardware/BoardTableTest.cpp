// The board's operation table on the simulated card: every bit operation and
// per-channel forward reaches its register and bit (channel 5 acts on channel
// 0), absent chip slots do nothing, no-hardware mode reaches every component,
// and the reserved operations change nothing.
#include <functional>
#include <string>

#include "platform/cardsim/InspectionFlash.h"
#include "platform/cardsim/InspectionFpga.h"
#include "sdk/hardware/FpgaRegisters.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/hardware/BoardTestFixture.h"

// Drives the board's forwards with channels 0, 1 and 5 and compares the effect with the
// simulator's own registers, ring counters and IIC trace. Bit operations come from a table and
// start with both channels' bits in the wrong state, so a missing write and a write to the wrong
// channel both show. The word and ring tests leave traces that the pass for channel 5 would find
// again on channel 0, so they vary the values by channel or power the card on afresh. A second
// fixture leaves the device closed, for operations that must come before the open.
QN_SIM_TEST_ENVIRONMENT("boardtest", 1);

namespace {

using namespace qn::cardsim;
using namespace qn::fpga;

// 5 stands for a channel number out of range. It runs after 0, so it meets whatever the channel 0
// pass left behind.
constexpr uint32_t kChannels[] = {0, 1, 5};
// Mirrors the rule under test: only 1 selects channel 1, and every other number falls back to 0,
// so 5 gives 0.
uint32_t Effective(uint32_t channel) { return channel == 1 ? 1 : 0; }

class BoardTable : public BoardTest {
protected:
    BoardTable() : BoardTest(qn::test::kBoardEngineVersion, true) {}

    // Changes one bit straight in the simulated register, without going through the board, so the
    // preparation does not depend on the code being tested. The other bits are written back as
    // read.
    void SetBitTo(uint32_t offset, uint32_t bit, bool on) {
        const uint32_t v = Reg(offset);
        // For bit 4 the mask is 0x10: it is added for on, and its complement keeps the other 31
        // bits for off.
        PokeFpgaRegister(0, offset, on ? v | (1u << bit) : v & ~(1u << bit));
    }
};

// One bit operation: the register and bit of channel 0 and of channel 1 (the
// same for operations without a channel), and the bit's value afterwards (a
// pulse ends at 0).
struct BitRow {
    const char* name;
    // Receives the channel in every case; operations that have none ignore it and simply run three
    // times with the same outcome.
    std::function<uint32_t(CVq8800playBoardSupport&, uint32_t channel)> op;
    uint32_t reg0, bit0, reg1, bit1;
    // Also fixes the starting state, which is its opposite. A pulse row therefore starts at 1 and
    // shows only that the bit ends at 0, not that it rose in between.
    bool after;
};

// Where the two register and bit pairs are equal, the operation has one target for all channels.
// The switch rows show that indexes 0 and 2 share bit 17 with reversed sense: switching 0 on
// clears it and switching 2 off sets it, while index 1 drives bit 18 directly. A new row needs a
// distinct pair for channel 1 to have the other channel checked as well.
const BitRow kBitRows[] = {
    {"EnableFieldInterrupt", [](auto& b, uint32_t) { return b.EnableFieldInterrupt(); }, 144, 1, 144, 1, true},
    {"DisableFieldInterrupt", [](auto& b, uint32_t) { return b.DisableFieldInterrupt(); }, 144, 1, 144, 1, false},
    {"SetControlBit13", [](auto& b, uint32_t) { return b.SetControlBit13(); }, 144, 13, 144, 13, true},
    {"StartAudioCapture", [](auto& b, uint32_t c) { return b.StartAudioCapture(c); }, 16, 11, 768, 11, true},
    {"StopAudioCapture", [](auto& b, uint32_t c) { return b.StopAudioCapture(c); }, 16, 11, 768, 11, false},
    {"StartVideoCapture", [](auto& b, uint32_t c) { return b.StartVideoCapture(c); }, 144, 2, 512, 4, true},
    {"StopVideoCapture", [](auto& b, uint32_t c) { return b.StopVideoCapture(c); }, 144, 2, 512, 4, false},
    {"SetControlBit11", [](auto& b, uint32_t c) { return b.SetControlBit11(c); }, 144, 11, 144, 11, true},
    {"ClearControlBit11", [](auto& b, uint32_t c) { return b.ClearControlBit11(c); }, 144, 11, 144, 11, false},
    {"SetControlBit19", [](auto& b, uint32_t) { return b.SetControlBit19(); }, 144, 19, 144, 19, true},
    {"ClearControlBit19", [](auto& b, uint32_t) { return b.ClearControlBit19(); }, 144, 19, 144, 19, false},
    {"SetControlBit10", [](auto& b, uint32_t) { return b.SetControlBit10(); }, 144, 10, 144, 10, true},
    {"ClearControlBit10", [](auto& b, uint32_t) { return b.ClearControlBit10(); }, 144, 10, 144, 10, false},
    {"SetControlBit29", [](auto& b, uint32_t) { return b.SetControlBit29(); }, 144, 29, 144, 29, true},
    {"ClearControlBit29", [](auto& b, uint32_t) { return b.ClearControlBit29(); }, 144, 29, 144, 29, false},
    {"RestartVideoCapture", [](auto& b, uint32_t) { return b.RestartVideoCapture(); }, 144, 2, 144, 2, false},
    {"SetChannel0ControlBit4", [](auto& b, uint32_t c) { return b.SetChannel0ControlBit4(c); }, 16, 4, 16, 4, true},
    {"ClearChannel0ControlBit4", [](auto& b, uint32_t c) { return b.ClearChannel0ControlBit4(c); }, 16, 4, 16, 4,
     false},
    {"SetChannel0ControlBit23 1", [](auto& b, uint32_t) { return b.SetChannel0ControlBit23(1); }, 16, 23, 16, 23, true},
    {"SetChannel0ControlBit23 0", [](auto& b, uint32_t) { return b.SetChannel0ControlBit23(0); }, 16, 23, 16, 23,
     false},
    {"SetSwitchBit 0 on", [](auto& b, uint32_t) { return b.SetSwitchBit(0, 1); }, 144, 17, 144, 17, false},
    {"SetSwitchBit 2 off", [](auto& b, uint32_t) { return b.SetSwitchBit(2, 0); }, 144, 17, 144, 17, true},
    {"SetSwitchBit 1 on", [](auto& b, uint32_t) { return b.SetSwitchBit(1, 1); }, 144, 18, 144, 18, true},
    {"SetSwitchBit 1 off", [](auto& b, uint32_t) { return b.SetSwitchBit(1, 0); }, 144, 18, 144, 18, false},
    {"SetSwitchFlag", [](auto& b, uint32_t) { return b.SetSwitchFlag(0, 0); }, 144, 18, 144, 18, true},
    {"SetVideoCaptureReadRequest", [](auto& b, uint32_t c) { return b.SetVideoCaptureReadRequest(c); }, 16, 5, 512, 1,
     true},
    {"ClearVideoCaptureReadRequest", [](auto& b, uint32_t c) { return b.ClearVideoCaptureReadRequest(c); }, 16, 5, 512,
     1, false},
    {"SetAudioCaptureReadRequest", [](auto& b, uint32_t c) { return b.SetAudioCaptureReadRequest(c); }, 16, 9, 768, 9,
     true},
    {"ClearAudioCaptureReadRequest", [](auto& b, uint32_t c) { return b.ClearAudioCaptureReadRequest(c); }, 16, 9, 768,
     9, false},
    {"CommitVideoCaptureRead", [](auto& b, uint32_t c) { return b.CommitVideoCaptureRead(c); }, 16, 2, 512, 0, false},
    {"CommitVideoPlaybackFrame", [](auto& b, uint32_t c) { return b.CommitVideoPlaybackFrame(c); }, 16, 3, 512, 2,
     false},
    {"CommitAudioCaptureRead", [](auto& b, uint32_t c) { return b.CommitAudioCaptureRead(c); }, 16, 7, 768, 7, false},
    {"CommitAudioPlaybackFrame", [](auto& b, uint32_t c) { return b.CommitAudioPlaybackFrame(c); }, 16, 8, 768, 8,
     false},
    {"PulseVideoPlaybackRequest", [](auto& b, uint32_t c) { return b.PulseVideoPlaybackRequest(c); }, 16, 6, 512, 3,
     false},
    {"PulseAudioPlaybackRequest", [](auto& b, uint32_t c) { return b.PulseAudioPlaybackRequest(c); }, 16, 10, 768, 10,
     false},
};

TEST_F(BoardTable, EveryBitOperationReachesItsRegisterAndBit) {
    for (const BitRow& row : kBitRows) {
        for (uint32_t channel : kChannels) {
            SCOPED_TRACE(std::string(row.name) + " channel " + std::to_string(channel));
            // For StartVideoCapture on channel 1 this picks register 512 bit 4 as the target and
            // 144 bit 2 as the bit that must not move; channels 0 and 5 get the reverse.
            const bool one = Effective(channel) == 1;
            const uint32_t reg = one ? row.reg1 : row.reg0;
            const uint32_t bit = one ? row.bit1 : row.bit0;
            const uint32_t otherReg = one ? row.reg0 : row.reg1;
            const uint32_t otherBit = one ? row.bit0 : row.bit1;
            // Both channels' bits start opposite to the expected end value.
            SetBitTo(row.reg0, row.bit0, !row.after);
            // Repeated for each channel, since the previous pass has already brought its own bit
            // to the end value. If both pairs are the same bit, this just writes it twice.
            SetBitTo(row.reg1, row.bit1, !row.after);
            EXPECT_EQ(row.op(*board, channel), 1u);
            EXPECT_EQ(Bit(reg, bit), row.after);
            // With a single shared target there is no other bit to compare, and the check would
            // contradict the one above.
            if (otherReg != reg || otherBit != bit) {
                // The other channel's bit must keep its starting value, which catches an operation
                // that writes both channels.
                EXPECT_EQ(Bit(otherReg, otherBit), !row.after) << "other channel";
            }
        }
    }
}

TEST_F(BoardTable, WordForwardsUseTheChannelsRegisters) {
    for (uint32_t channel : kChannels) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const bool one = Effective(channel) == 1;
        // Frame times are written in card units (100 ns / 100), low and high words.
        const int64_t t = (int64_t{0x12} << 32 | 0x34567800) * 100;
        // The board divides by 100 and splits the result: the low word is 0x34567800 and the high
        // word 0x12. A time that fits in 32 bits would leave the high register untested.
        ASSERT_EQ(board->SetVideoPlaybackFrameTime(t, channel), 1u);
        EXPECT_EQ(Reg(one ? 596 : 188), 0x34567800u);
        EXPECT_EQ(Reg(one ? 600 : 272), 0x12u);
        // Adding 100 is one card unit, so the audio low word ends in 01 and cannot be mistaken for
        // the video one.
        ASSERT_EQ(board->SetAudioPlaybackFrameTime(t + 100, channel), 1u);
        EXPECT_EQ(Reg(one ? 848 : 232), 0x34567801u);
        EXPECT_EQ(Reg(one ? 852 : 276), 0x12u);
        // The Low variants take the register value as it is, without scaling. Adding the channel
        // number makes the pass for 5 write 0xABC5, which differs from the 0xABC0 that pass 0 left
        // in the same register.
        ASSERT_EQ(board->SetVideoPlaybackFrameTimeLow(0xABC0 + channel, channel), 1u);
        EXPECT_EQ(Reg(one ? 596 : 188), 0xABC0 + channel);
        ASSERT_EQ(board->SetAudioPlaybackFrameTimeLow(0xDEF0 + channel, channel), 1u);
        EXPECT_EQ(Reg(one ? 848 : 232), 0xDEF0 + channel);
        // The values are 3, 4 and 8 over the three passes, so register 236 must really be
        // rewritten each time.
        ASSERT_EQ(board->SetAudioPlaybackFramePhase(3 + channel, channel), 1u);
        EXPECT_EQ(Reg(236), 3 + channel) << "one phase register for both channels";

        // Capture stamps of slot 2, read until stable and scaled to 100 ns.
        PokeFpgaRegister(0, (one ? 528 : 156) + 8, 0x1000 + channel);
        // Slots are 4 bytes apart, which puts slot 2 at offset 8. On channel 0 its video stamp is
        // the low word at 164 and the high word at 288.
        PokeFpgaRegister(0, (one ? 560 : 280) + 8, 0x2);
        PokeFpgaRegister(0, (one ? 784 : 200) + 8, 0x3000 + channel);
        PokeFpgaRegister(0, (one ? 816 : 312) + 8, 0x4);
        int64_t time = 0;
        uint32_t low = 0;
        ASSERT_EQ(board->GetVideoCaptureFrameTime(2, &time, channel), 1u);
        // The high word 2 and the low word are joined before scaling. Scaling the low word alone
        // and adding the high word afterwards would give a different time.
        EXPECT_EQ(time, (int64_t{2} << 32 | (0x1000 + channel)) * 100);
        ASSERT_EQ(board->GetVideoCaptureFrameTimeLow(2, &low, channel), 1u);
        // The Low variant returns the raw low word, so neither the high word nor the factor of 100
        // appears in it.
        EXPECT_EQ(low, 0x1000 + channel);
        ASSERT_EQ(board->GetAudioCaptureFrameTime(2, &time, channel), 1u);
        EXPECT_EQ(time, (int64_t{4} << 32 | (0x3000 + channel)) * 100);
        ASSERT_EQ(board->GetAudioCaptureFrameTimeLow(2, &low, channel), 1u);
        EXPECT_EQ(low, 0x3000 + channel);

        // The playback clocks are one pair of registers for both channels: the card clock.
        int64_t clock = 0, video = 0, audio = 0;
        // This timer counts in card units, while the two playback times are in 100 ns, hence the
        // factor of 100 below. Exact equality also needs the simulated clock to stand still
        // between the three reads.
        ASSERT_EQ(board->GetDirectShowTimer(&clock), 1u);
        ASSERT_EQ(board->GetVideoPlaybackTime(&video, channel), 1u);
        ASSERT_EQ(board->GetAudioPlaybackTime(&audio, channel), 1u);
        EXPECT_EQ(video, clock * 100);
        EXPECT_EQ(audio, clock * 100);
    }
    // Outside the loop because the register belongs to no channel.
    ASSERT_EQ(board->WriteFpgaRegister40(0x5A5A), 1u);
    EXPECT_EQ(Reg(40), 0x5A5Au);
}

TEST_F(BoardTable, RingStatusForwardsReadTheChannelsRing) {
    for (uint32_t channel : kChannels) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        // The pass for channel 5 uses the rings of channel 0 again. Without a fresh card its three
        // commits would come on top of the first three, and the counts below would no longer hold.
        ASSERT_TRUE(qn::test::PowerOnCard(qn::test::kBoardEngineVersion));
        // The board is called with the raw channel, but the simulator's ring functions get the
        // folded one. For channel 5, e is 0 and the other channel is 1.
        const uint32_t e = Effective(channel), other = 1 - e;
        // Playback rings: three frames committed on the channel's video ring, two on its audio ring.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(board->CommitVideoPlaybackFrame(channel), 1u);
        // Two audio frames against three video frames, so a forward that reads the wrong kind of
        // ring gives the wrong number.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(board->CommitAudioPlaybackFrame(channel), 1u);
        uint32_t v = 99;
        EXPECT_EQ(board->GetVideoPlaybackWriteNo(&v, channel), 1u);
        EXPECT_EQ(v, 3u);
        // The card has taken no frame yet, so the read number stays 0 and the write number equals
        // the number of commits.
        EXPECT_EQ(board->GetVideoPlaybackReadNo(&v, channel), 1u);
        EXPECT_EQ(v, 0u);
        // A ring has 8 places: 8 - 3 leaves 5 for video, and 8 - 2 leaves 6 for audio further
        // down.
        EXPECT_EQ(board->GetVideoPlaybackFreeCount(&v, channel), 1u);
        EXPECT_EQ(v, 5u);
        EXPECT_EQ(board->GetVideoPlaybackFreeCount(&v, other), 1u);
        EXPECT_EQ(v, 8u) << "the other channel's ring is empty";
        EXPECT_EQ(board->IsVideoPlaybackBufferEmpty(channel), 0u);
        // Checked next to the filled ring, so a forward that ignores its channel fails one of the
        // two.
        EXPECT_EQ(board->IsVideoPlaybackBufferEmpty(other), 1u);
        EXPECT_EQ(board->GetAudioPlaybackWriteNo(&v, channel), 1u);
        EXPECT_EQ(v, 2u);
        EXPECT_EQ(board->GetAudioPlaybackReadNo(&v, channel), 1u);
        EXPECT_EQ(v, 0u);
        EXPECT_EQ(board->GetAudioPlaybackFreeCount(&v, channel), 1u);
        EXPECT_EQ(v, 6u);
        EXPECT_EQ(board->IsAudioPlaybackBufferEmpty(channel), 0u);
        EXPECT_EQ(board->IsAudioPlaybackBufferEmpty(other), 1u);
        // The simulator forces the full state, so this needs no eight commits and works although
        // the ring holds only three frames.
        ASSERT_TRUE(SetStuckFull(0, FpgaRing::VideoPlayback, e, 100));
        ASSERT_TRUE(SetStuckFull(0, FpgaRing::AudioPlayback, e, 100));
        EXPECT_EQ(board->IsVideoPlaybackBufferFull(channel), 1u);
        EXPECT_EQ(board->IsVideoPlaybackBufferFull(other), 0u);
        EXPECT_EQ(board->IsAudioPlaybackBufferFull(channel), 1u);
        EXPECT_EQ(board->IsAudioPlaybackBufferFull(other), 0u);

        // Capture rings: frames arrive on the card clock once capture is enabled.
        ASSERT_EQ(board->StartVideoCapture(channel), 1u);
        // Both captures are started before the clock moves, since the same advance has to fill
        // both rings.
        ASSERT_EQ(board->StartAudioCapture(channel), 1u);
        // No frame arrives until the simulated clock is moved, so the number captured does not
        // depend on how fast the test runs.
        AdvanceMs(170);
        for (FpgaRing ring : {FpgaRing::VideoCapture, FpgaRing::AudioCapture}) {
            const bool video = ring == FpgaRing::VideoCapture;
            SCOPED_TRACE(video ? "video capture" : "audio capture");
            // The reference comes from the simulator after the advance, so the test does not fix
            // how many frames arrive in that time.
            const RingCounters c = GetRingCounters(0, ring, e);
            // One frame is released below, so at least three are wanted to be sure that the ring
            // is still not empty afterwards.
            ASSERT_GE(c.count, 3u);
            uint32_t count = 0, write = 0, read = 9;
            EXPECT_EQ(video ? board->GetVideoCaptureFrameCount(&count, channel)
                            : board->GetAudioCaptureFrameCount(&count, channel),
                      1u);
            // Must be compared before the commit, which releases a frame and makes the snapshot
            // out of date.
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(
                video ? board->GetVideoCaptureWriteNo(&write, channel) : board->GetAudioCaptureWriteNo(&write, channel),
                1u);
            EXPECT_EQ(write, c.writeIndex);
            // Releases one frame, which moves the read number from 0 to 1 and leaves the write
            // number alone.
            EXPECT_EQ(video ? board->CommitVideoCaptureRead(channel) : board->CommitAudioCaptureRead(channel), 1u);
            EXPECT_EQ(
                video ? board->GetVideoCaptureReadNo(&read, channel) : board->GetAudioCaptureReadNo(&read, channel),
                1u);
            EXPECT_EQ(read, 1u);
            EXPECT_EQ(video ? board->IsVideoCaptureBufferEmpty(channel) : board->IsAudioCaptureBufferEmpty(channel),
                      0u);
            EXPECT_EQ(video ? board->IsVideoCaptureBufferEmpty(other) : board->IsAudioCaptureBufferEmpty(other), 1u);
            // The count still holds three or more from the earlier read, so the 0 expected next
            // can only come from this call.
            EXPECT_EQ(video ? board->GetVideoCaptureFrameCount(&count, other)
                            : board->GetAudioCaptureFrameCount(&count, other),
                      1u);
            EXPECT_EQ(count, 0u);
        }
        // Forced last, after the count and empty checks, which need the ring in its natural state.
        ASSERT_TRUE(SetStuckFull(0, FpgaRing::VideoCapture, e, 100));
        ASSERT_TRUE(SetStuckFull(0, FpgaRing::AudioCapture, e, 100));
        EXPECT_EQ(board->IsVideoCaptureBufferFull(channel), 1u);
        EXPECT_EQ(board->IsVideoCaptureBufferFull(other), 0u);
        EXPECT_EQ(board->IsAudioCaptureBufferFull(channel), 1u);
        EXPECT_EQ(board->IsAudioCaptureBufferFull(other), 0u);

        // A read request is acknowledged on its own channel only.
        ASSERT_EQ(board->SetVideoCaptureReadRequest(channel), 1u);
        ASSERT_EQ(board->SetAudioCaptureReadRequest(channel), 1u);
        // The acknowledgement is read without a wait, so the simulated card has to answer as soon
        // as the request bit is set.
        EXPECT_EQ(board->IsVideoCaptureReadAcknowledged(channel), 1u);
        EXPECT_EQ(board->IsVideoCaptureReadAcknowledged(other), 0u);
        EXPECT_EQ(board->IsAudioCaptureReadAcknowledged(channel), 1u);
        EXPECT_EQ(board->IsAudioCaptureReadAcknowledged(other), 0u);
        // The acknowledgement is already there, so these calls cover the successful end of the
        // wait.
        EXPECT_EQ(board->WaitVideoCaptureReadAcknowledged(channel), 1u);
        EXPECT_EQ(board->WaitAudioCaptureReadAcknowledged(channel), 1u);
    }
    // The bounded wait gives up on a request that is never acknowledged.
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::VideoCapture, 1, true));
    // The wait reports its timeout by returning 0, so a caller has to look at the result before it
    // reads the ring.
    EXPECT_EQ(board->WaitVideoCaptureReadAcknowledged(1), 0u);
}

TEST_F(BoardTable, PlainReadsAndFieldStatus) {
    // Both bits are set at once and cleared again below, so each test sees its bit in both states.
    // The single-bit calls return 1 or 0, while GetStatus20 hands over the whole word.
    PokeFpgaRegister(0, kStatus20, 0x3);
    EXPECT_EQ(board->IsStatus20Bit0Set(0), 1u);
    EXPECT_EQ(board->IsStatus20Bit1Set(), 1u);
    uint32_t v = 0;
    EXPECT_EQ(board->GetStatus20(&v), 1u);
    EXPECT_EQ(v, 3u);
    PokeFpgaRegister(0, kStatus20, 0x0);
    EXPECT_EQ(board->IsStatus20Bit0Set(0), 0u);
    EXPECT_EQ(board->IsStatus20Bit1Set(), 0u);
    PokeFpgaRegister(0, kParameter36, 0x77);
    EXPECT_EQ(board->GetFpgaParameter36(&v), 1u);
    EXPECT_EQ(v, 0x77u);
    PokeFpgaRegister(0, kStatus244, 0x244);
    EXPECT_EQ(board->GetFpgaRegister244(&v), 1u);
    EXPECT_EQ(v, 0x244u);

    // Bit 0 of register 24 toggles with every field (20 ms at 625 lines).
    uint32_t first = 0, second = 0;
    ASSERT_EQ(board->GetFieldStatus(&first), 1u);
    // Moves the clock by exactly one field. Two fields would bring the bit back to where it was.
    AdvanceMs(20);
    ASSERT_EQ(board->GetFieldStatus(&second), 1u);
    // Only bit 0 is compared, since the word may carry other bits that say nothing about the
    // field.
    EXPECT_NE(first & 1u, second & 1u);
}

TEST_F(BoardTable, AbsentChipSlotsSucceedAndTouchNothing) {
    const uint32_t writesBefore = EepromWrites();
    // Drops earlier bus traffic, so whatever the trace holds at the end was caused by the calls in
    // the loop.
    ASSERT_TRUE(ClearIicTrace(0));
    // Channel 0 is left out because its chip is present and would be programmed.
    for (uint32_t channel = 1; channel < 4; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        // An absent chip counts as success here, unlike in SetVideoSource, which refuses a source
        // that needs a missing decoder. A caller cannot tell from the 1 that nothing was set.
        EXPECT_EQ(board->SetVideoInputContrast(channel, 200), 1u);
        EXPECT_EQ(board->SetVideoInputBrightness(channel, 200), 1u);
        EXPECT_EQ(board->SetVideoInputHue(channel, 200), 1u);
        EXPECT_EQ(board->SetVideoInputSaturation(channel, 200), 1u);
        EXPECT_EQ(board->SetVideoInputSaturationEx(channel, 1, 200), 1u);
    }
    // Nothing is stored for these channels although the calls succeed, so the setting is dropped
    // and not kept for later.
    EXPECT_EQ(EepromWrites(), writesBefore);
    EXPECT_TRUE(GetIicTrace(0).empty()) << "no chip and no EEPROM byte was reached";
    // Stored bytes of channel 1 stay erased.
    EXPECT_EQ(Eeprom(177), 0xFF);
    EXPECT_EQ(Eeprom(176), 0xFF);
}

TEST_F(BoardTable, ReservedOperationsChangeNothing) {
    // The two control registers that most bit operations write are compared once, after all the
    // calls, so a failure does not name the call that caused it.
    const uint32_t general = Reg(144), channel0 = Reg(16);
    ASSERT_TRUE(ClearIicTrace(0));
    EXPECT_EQ(board->Reserved1(1), 1u);
    EXPECT_EQ(board->Reserved2(1), 1u);
    EXPECT_EQ(board->Reserved3(1, 2), 1u);
    EXPECT_EQ(board->Reserved4(1, 2), 1u);
    EXPECT_EQ(board->Reserved5(1, 2, 3), 1u);
    EXPECT_EQ(board->Reserved6(1, 2), 1u);
    EXPECT_EQ(board->Reserved7(1), 1u);
    EXPECT_EQ(board->Reserved8(1, 2), 1u);
    EXPECT_EQ(board->Reserved9(1), 1u);
    EXPECT_EQ(board->Reserved10(1), 1u);
    EXPECT_EQ(board->Reserved11(1, 2), 1u);
    EXPECT_EQ(board->Reserved12(1, 2), 1u);
    EXPECT_EQ(board->Reserved13(1, 2), 1u);
    EXPECT_EQ(board->Reserved14(1, 2), 1u);
    EXPECT_EQ(board->Reserved15(1), 1u);
    EXPECT_EQ(board->Reserved16(1), 1u);
    EXPECT_EQ(board->Reserved17(1), 1u);
    EXPECT_EQ(board->Reserved18(1, 2), 1u);
    EXPECT_EQ(board->Reserved19(1, 2), 1u);
    EXPECT_EQ(board->Reserved20(1, 2), 1u);
    EXPECT_EQ(board->Reserved21(1, 2), 1u);
    EXPECT_EQ(board->Reserved22(1), 1u);
    EXPECT_EQ(board->ReservedOperation(7), 1u);
    // Starts nonzero, so the 0 shows that the call writes its out parameter and does not just
    // return success.
    uint32_t value = 5;
    EXPECT_EQ(board->GetReservedValue(&value), 1u);
    EXPECT_EQ(value, 0u);
    uintptr_t base = 5;
    // Success with a base of 0 is a regular answer, so a caller must test the pointer value and
    // not only the result.
    EXPECT_EQ(board->GetLocalMemoryBase(&base), 1u);
    EXPECT_EQ(base, 0u) << "the card's memory is reached by DMA only";
    EXPECT_EQ(Reg(144), general);
    EXPECT_EQ(Reg(16), channel0);
    EXPECT_TRUE(GetIicTrace(0).empty());
}

// Builds the components but leaves the device closed, for operations that belong before
// OpenDevice, such as choosing no-hardware mode.
class BoardNoHardware : public BoardTest {
protected:
    // The base constructor has already run by now, so the flag takes effect later, when the
    // fixture sets itself up.
    BoardNoHardware() { openDevice_ = false; }
};

TEST_F(BoardNoHardware, SetNoHardwareModeReachesAllFiveObjects) {
    // Has to come before OpenDevice below, because the open itself must already leave the card
    // alone.
    ASSERT_EQ(board->SetNoHardwareMode(), 1u);
    // The board keeps the mode too; with the four checked next it makes up the five objects.
    EXPECT_EQ(board->GetNoHardwareMode(), 1u);
    EXPECT_TRUE(rig->globals.GetNoHardware());
    EXPECT_EQ(rig->bridge.GetNoHardwareMode(), 1u);
    EXPECT_EQ(rig->fpga->GetNoHardwareMode(), 1u);
    EXPECT_EQ(rig->nvram->GetNoHardwareMode(), 1u);

    // The card is left alone: the device opens without it, register writes do
    // not reach it and reads give 0.
    const uint32_t general = Reg(144);
    ASSERT_EQ(board->OpenDevice(1), 1u);
    // Writes report success in this mode, so callers run the same path with or without a card.
    // Only the unchanged register shows that nothing was written.
    EXPECT_EQ(board->EnableFieldInterrupt(), 1u);
    EXPECT_EQ(board->SetControlBit29(), 1u);
    EXPECT_EQ(Reg(144), general);
    // Nonzero at first, so the 0 below is a value the call delivered and not one left from before.
    uint32_t version = 5;
    EXPECT_EQ(board->GetFPGAVersion(&version), 1u);
    EXPECT_EQ(version, 0u);
    // The version reads of the card's open still answer.
    EXPECT_EQ(board->GetCardVersion(&version), 1u);
    uint32_t mode = 9;
    EXPECT_EQ(board->GetVideoMode(&mode), 1u);
    // With no card to ask, the mode comes back as 1, so a caller still gets a usable line
    // standard.
    EXPECT_EQ(mode, 1u) << "625 lines";
    // Closed here by hand because the test opened the board directly. The rig closes the device
    // only when its own Open() set the opened flag.
    EXPECT_EQ(board->CloseDevice(1), 1u);
}

TEST_F(BoardNoHardware, NameReachesGlobalsFpgaAndBridge) {
    // One wide name goes in. The FPGA and the bridge keep it wide, while the globals hold it as a
    // narrow string, so it is converted on the way.
    ASSERT_EQ(board->SetName(L"QuarnelVq8800play"), 1u);
    EXPECT_EQ(rig->globals.GetName(), "QuarnelVq8800play");
    EXPECT_EQ(rig->fpga->GetName(), L"QuarnelVq8800play");
    EXPECT_EQ(rig->bridge.GetCardName(), L"QuarnelVq8800play");
}

TEST_F(BoardNoHardware, ReloadFromTheConfigurationFlashBeforeTheDeviceOpens) {
    // The counter may already be above 0, so the test compares with this starting value and
    // expects exactly one reload more.
    const uint64_t reloads = FpgaReloads(0);
    EXPECT_EQ(board->ReloadFpgaFromConfigDevice(), 1u);
    EXPECT_EQ(FpgaReloads(0), reloads + 1);
    uint32_t operation = 9, percent = 9;
    // Only the success of the query is checked. The operation and percentage it reports are left
    // open, so nothing here fixes their values after a reload.
    EXPECT_EQ(board->GetConfigDeviceProgress(&operation, &percent), 1u);
}

}  // namespace
