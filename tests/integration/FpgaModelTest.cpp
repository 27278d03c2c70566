// The live FPGA of the simulated card, driven through the card's FPGA object
// over the PCI bridge, on a test-controlled card clock.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/cardsim/CardClock.h"
#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionFpga.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaRegisters.h"
#include "sdk/hardware/PciBridge.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("fpgamodel", 1);

namespace {

using namespace qn::cardsim;
using namespace qn::fpga;

constexpr uint64_t kMs = 10000;  // 100 ns units per millisecond
constexpr uint32_t kVideoFrameBytes = 829440;

// Gives each test a freshly reset card, a clock that moves only on request, both DMA channels open
// and an FPGA object on top of the bridge. Tests can therefore expect exact frame counts and
// stamps instead of tolerances.
class LiveFpga : public ::testing::Test {
protected:
    LiveFpga() : globals(0) {}

    void SetUp() override {
        // The manual clock goes in before the reset, so that card time 0 lies on this clock. A
        // failed ASSERT in SetUp skips the test body, but TearDown still runs.
        SetTimeSource(&clock);
        ASSERT_TRUE(ResetCard(0));
        uint32_t count = 0;
        ASSERT_EQ(bridge.GetCardCount(&count), 1u);
        ASSERT_EQ(bridge.SelectCard(0), 1u);
        ASSERT_EQ(bridge.OpenDevice(), 1u);
        // Both channels are closed first so that the opens below start from a closed channel,
        // whatever state they were in.
        bridge.CloseDmaChannel(0);
        bridge.CloseDmaChannel(1);
        ASSERT_EQ(bridge.OpenDmaChannel(0), 1u);
        ASSERT_EQ(bridge.OpenDmaChannel(1), 1u);
        ASSERT_EQ(bridge.EnableDmaInterrupt(0), 1u);
        ASSERT_EQ(bridge.EnableDmaInterrupt(1), 1u);
        ASSERT_EQ(bridge.RegisterDmaNotification(0), 1u);
        ASSERT_EQ(bridge.RegisterDmaNotification(1), 1u);
        globals.SetName("QuarnelVq8800play");
        ASSERT_EQ(globals.CreateMutexes(), 1u);
        fpga = std::make_unique<CVq8800playFpga>(&bridge, &globals);
    }

    void TearDown() override {
        // The FPGA object was given pointers to the bridge and the globals, so it goes before
        // either is shut down.
        fpga.reset();
        globals.ReleaseMutexes();
        bridge.DisableDmaInterrupt(0);
        bridge.DisableDmaInterrupt(1);
        bridge.CloseDmaChannel(0);
        bridge.CloseDmaChannel(1);
        bridge.CloseDevice();
        // The clock is a member of this fixture and dies with it, so the simulator must stop using
        // it here.
        SetTimeSource(nullptr);
    }

    // Card time moves only here (card time 0 is the reset).
    void AdvanceMs(uint64_t ms) { clock.Advance(ms * kMs); }

    // Runs one transfer and waits for its interrupt, holding the channel lock across both so that
    // the interrupt belongs to this transfer. If the transfer does not start, the wait is skipped
    // and 0 is returned; the lock is released either way. The tests pass direction 1 to read card
    // memory on channel 0, and 0 to write it on channel 1.
    uint32_t Dma(uint32_t channel, void* buffer, uint32_t local, uint32_t bytes, uint32_t direction) {
        bridge.LockDmaChannel(channel);
        uint32_t r = bridge.DmaTransfer(static_cast<uint8_t>(channel), reinterpret_cast<uintptr_t>(buffer), local,
                                        bytes, direction);
        if (r != 0) {
            r = bridge.WaitDmaInterrupt(channel);
        }
        bridge.UnlockDmaChannel(channel);
        return r;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // read the test goes on with the result, which is 0 unless the read stored something.
    uint32_t Reg(uint32_t offset) {
        uint32_t v = 0;
        EXPECT_EQ(fpga->ReadRegister(offset, &v), 1u);
        return v;
    }

    ManualTimeSource clock;
    CVq8800playPciBridge bridge;
    CVq8800playGlobalVars globals;
    std::unique_ptr<CVq8800playFpga> fpga;
};

TEST_F(LiveFpga, CaptureRingFillsAt25FramesASecondStampedAndReportsFull) {
    ASSERT_EQ(fpga->StartVideoCaptureChannel0(), 1u);
    EXPECT_EQ(fpga->IsVideoCaptureBufferEmptyChannel0(), 1u);
    // One millisecond short of the 40 ms frame period, so the ring must still be empty.
    AdvanceMs(39);
    uint32_t waiting = 99;
    ASSERT_EQ(fpga->GetVideoCaptureFrameCountChannel0(&waiting), 1u);
    EXPECT_EQ(waiting, 0u) << "no frame before the first frame period ends";

    AdvanceMs(81);  // 120 ms: three frames
    ASSERT_EQ(fpga->GetVideoCaptureFrameCountChannel0(&waiting), 1u);
    EXPECT_EQ(waiting, 3u);
    // The write number is the slot the next frame will take: with slots 0 to 2 filled it is 3.
    uint32_t writeNo = 99;
    ASSERT_EQ(fpga->GetVideoCaptureWriteNoChannel0(&writeNo), 1u);
    EXPECT_EQ(writeNo, 3u);
    for (uint32_t slot = 0; slot < 3; ++slot) {
        int64_t stamp = 0;
        ASSERT_EQ(fpga->GetVideoCaptureFrameTimeChannel0(slot, &stamp), 1u);
        // A frame is stamped at the end of its period, not at the start: slot 0 has 40 ms, which
        // is 400000 units of 100 ns.
        EXPECT_EQ(stamp, static_cast<int64_t>((slot + 1) * 40 * kMs)) << slot;
        uint32_t header[2] = {};
        ASSERT_TRUE(ReadCardMemory(0, RingSlotAddress(FpgaRing::VideoCapture, 0, slot), header, sizeof header));
        EXPECT_EQ(header[1], slot) << "the picture carries its frame counter";
    }

    // 120 + 880 = 1000 ms. Nothing has been read out, so of the 25 frames the first 8 fill the
    // ring and the other 17 are dropped; the oldest frames are kept.
    AdvanceMs(880);  // one second: 25 frame periods, 8 slots
    EXPECT_EQ(fpga->IsVideoCaptureBufferFullChannel0(), 1u);
    EXPECT_EQ(fpga->IsVideoCaptureBufferEmptyChannel0(), 0u);
    ASSERT_EQ(fpga->GetVideoCaptureFrameCountChannel0(&waiting), 1u);
    EXPECT_EQ(waiting, 8u);
    RingCounters c = GetRingCounters(0, FpgaRing::VideoCapture, 0);
    EXPECT_EQ(c.frames, 8u);
    EXPECT_EQ(c.dropped, 17u);
    // The capture log holds the frames taken in (not the dropped ones) with their stamps.
    const std::vector<CaptureEntry> taken = GetCaptureLog(0, FpgaRing::VideoCapture, 0);
    ASSERT_EQ(taken.size(), 8u);
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(taken[k].counter, k);
        // The log holds the same moment in two units: for k = 0 the stamp is 4000 (40 ms in 10 us
        // units) and the card time is 400000 (40 ms in 100 ns units).
        EXPECT_EQ(taken[k].stamp, (k + 1) * 4000u) << "10 us units";
        EXPECT_EQ(taken[k].cardTime100ns, (k + 1) * 40 * kMs);
    }
    EXPECT_TRUE(GetCaptureLog(0, FpgaRing::AudioCapture, 0).empty()) << "audio capture was not started";
    EXPECT_TRUE(GetCaptureLog(0, FpgaRing::VideoPlayback, 0).empty());

    // Stopped, the ring keeps what it holds and drops nothing more.
    ASSERT_EQ(fpga->StopVideoCaptureChannel0(), 1u);
    // Ten more frame periods; a ring still running would raise the dropped count from 17 to 27.
    AdvanceMs(400);
    c = GetRingCounters(0, FpgaRing::VideoCapture, 0);
    EXPECT_EQ(c.dropped, 17u);
    EXPECT_EQ(c.count, 8u);
}

TEST_F(LiveFpga, CaptureInNtscTimingRunsAt2997FramesASecond) {
    ASSERT_EQ(fpga->SelectNtscTiming(), 1u);
    ASSERT_EQ(fpga->StartAudioCaptureChannel0(), 1u);
    // The integer division gives 200. Five periods of about 33.37 ms end by 166.8 ms and the sixth
    // ends at 200.2 ms, so one more millisecond brings it in.
    AdvanceMs(1001 / 5);  // 200 ms: six frames of 1001/30 ms
    uint32_t waiting = 0;
    ASSERT_EQ(fpga->GetAudioCaptureFrameCountChannel0(&waiting), 1u);
    EXPECT_EQ(waiting, 5u) << "the sixth frame period ends at 200.2 ms";
    AdvanceMs(1);
    ASSERT_EQ(fpga->GetAudioCaptureFrameCountChannel0(&waiting), 1u);
    EXPECT_EQ(waiting, 6u);
}

TEST_F(LiveFpga, FrameReadThroughTheHandshakeAndDmaFreesItsSlot) {
    ASSERT_EQ(fpga->StartVideoCaptureChannel0(), 1u);
    // Two frame periods, so that one frame is still waiting after the first has been read and
    // freed.
    AdvanceMs(80);
    ASSERT_EQ(fpga->IsVideoCaptureBufferEmptyChannel0(), 0u);
    EXPECT_EQ(fpga->IsVideoCaptureReadAcknowledgedChannel0(), 0u);
    // The order of the handshake matters: request, wait for the acknowledge, ask for the slot
    // number, copy the slot, commit, then drop the request. The commit must come after the copy,
    // because it gives the slot back to the ring.
    ASSERT_EQ(fpga->SetVideoCaptureReadRequestChannel0(), 1u);
    ASSERT_EQ(fpga->WaitVideoCaptureReadAcknowledgedChannel0(), 1u);
    uint32_t slot = 99;
    ASSERT_EQ(fpga->GetVideoCaptureReadNoChannel0(&slot), 1u);
    EXPECT_EQ(slot, 0u);
    int64_t stamp = 0;
    ASSERT_EQ(fpga->GetVideoCaptureFrameTimeChannel0(slot, &stamp), 1u);
    EXPECT_EQ(stamp, static_cast<int64_t>(40 * kMs));
    std::vector<uint32_t> frame(kVideoFrameBytes / 4);
    ASSERT_EQ(Dma(0, frame.data(), RingSlotAddress(FpgaRing::VideoCapture, 0, slot), kVideoFrameBytes, 1), 1u);
    // Word 1 of the picture holds the frame counter, which is 0 for the first frame after the
    // reset.
    EXPECT_EQ(frame[1], 0u);
    EXPECT_EQ(frame[1000], 0x80108010u) << "a black picture";
    ASSERT_EQ(fpga->CommitVideoCaptureReadChannel0(), 1u);
    ASSERT_EQ(fpga->ClearVideoCaptureReadRequestChannel0(), 1u);
    EXPECT_EQ(fpga->IsVideoCaptureReadAcknowledgedChannel0(), 0u) << "the acknowledge falls with the request";

    uint32_t waiting = 0;
    ASSERT_EQ(fpga->GetVideoCaptureFrameCountChannel0(&waiting), 1u);
    // Two frames were captured and one was committed, so one is left and the read number moves
    // from slot 0 to 1.
    EXPECT_EQ(waiting, 1u);
    ASSERT_EQ(fpga->GetVideoCaptureReadNoChannel0(&slot), 1u);
    EXPECT_EQ(slot, 1u);

    // A request the card never answers: the bounded wait reports the failure.
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::VideoCapture, 0, true));
    ASSERT_EQ(fpga->SetVideoCaptureReadRequestChannel0(), 1u);
    EXPECT_EQ(fpga->WaitVideoCaptureReadAcknowledgedChannel0(), 0u);
    // The request is withdrawn even though the wait failed, so it does not stay raised.
    ASSERT_EQ(fpga->ClearVideoCaptureReadRequestChannel0(), 1u);
}

TEST_F(LiveFpga, ARingStuckFullDropsForItsFrames) {
    ASSERT_EQ(fpga->StartVideoCaptureChannel0(), 1u);
    // The fault covers three frame periods: the frames at 40, 80 and 120 ms are dropped, and the
    // one at 160 ms is stored.
    ASSERT_TRUE(SetStuckFull(0, FpgaRing::VideoCapture, 0, 3));
    AdvanceMs(40);
    EXPECT_EQ(fpga->IsVideoCaptureBufferFullChannel0(), 1u);
    EXPECT_EQ(fpga->IsVideoCaptureBufferEmptyChannel0(), 0u) << "never full and empty at once";
    AdvanceMs(120);  // the fault has lasted three periods; the fourth frame goes in
    EXPECT_EQ(fpga->IsVideoCaptureBufferFullChannel0(), 0u);
    const RingCounters c = GetRingCounters(0, FpgaRing::VideoCapture, 0);
    EXPECT_EQ(c.dropped, 3u);
    EXPECT_EQ(c.frames, 1u);
}

TEST_F(LiveFpga, PlaybackFramesGoOnAirInPresentationOrderAndAreLogged) {
    std::vector<uint64_t> hashes;
    // The times are multiples of the 40 ms frame period, so each frame comes due exactly on a
    // period boundary and its air time can be compared for equality.
    const int64_t times[] = {200 * kMs, 240 * kMs, 280 * kMs};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fpga->IsVideoPlaybackBufferFullChannel0(), 0u);
        uint32_t slot = 99;
        ASSERT_EQ(fpga->GetVideoPlaybackWriteNoChannel0(&slot), 1u);
        EXPECT_EQ(slot, i);
        // Adding i gives each frame its own content, so the hashes and first bytes in the log show
        // which frame went out.
        std::vector<uint32_t> frame(kVideoFrameBytes / 4, 0x80108010u + i);
        // The presentation time is set before the commit, which queues the frame and moves the
        // write number on to the next slot.
        ASSERT_EQ(fpga->SetVideoPlaybackFrameTimeChannel0(times[i]), 1u);
        ASSERT_EQ(Dma(1, frame.data(), RingSlotAddress(FpgaRing::VideoPlayback, 0, slot), kVideoFrameBytes, 0), 1u);
        ASSERT_EQ(fpga->CommitVideoPlaybackFrameChannel0(), 1u);
        hashes.push_back(HashCardFrame(frame.data(), kVideoFrameBytes));
    }
    uint32_t free = 0;
    ASSERT_EQ(fpga->GetVideoPlaybackFreeCountChannel0(&free), 1u);
    EXPECT_EQ(free, 5u);

    // The last period boundary so far is at 160 ms, before the first presentation time.
    AdvanceMs(199);
    EXPECT_TRUE(GetPlayoutLog(0, FpgaRing::VideoPlayback, 0).empty()) << "nothing is due before 200 ms";
    AdvanceMs(201);  // 400 ms: ten frame periods
    const std::vector<PlayoutEntry> log = GetPlayoutLog(0, FpgaRing::VideoPlayback, 0);
    ASSERT_EQ(log.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].slot, i);
        // The log keeps the presentation time in 10 us units: 200 ms is 2000000 units of 100 ns,
        // or 20000 here.
        EXPECT_EQ(log[i].presentationTime, static_cast<uint64_t>(times[i] / 100));
        EXPECT_EQ(log[i].cardTime100ns, static_cast<uint64_t>(times[i]));
        EXPECT_EQ(log[i].hash, hashes[i]);
        for (uint32_t w = 0; w < 8; ++w) {
            uint32_t word = 0;
            std::memcpy(&word, log[i].head.data() + 4 * w, 4);
            EXPECT_EQ(word, 0x80108010u + i) << "the frame's first bytes";
        }
    }
    const RingCounters c = GetRingCounters(0, FpgaRing::VideoPlayback, 0);
    EXPECT_EQ(c.frames, 3u);
    // Ten periods have passed and three had a new frame due, which leaves seven underruns.
    EXPECT_EQ(c.underruns, 7u) << "periods 40..160 ms and 320..400 ms repeat the last frame";
    EXPECT_EQ(fpga->IsVideoPlaybackBufferEmptyChannel0(), 1u);
    ASSERT_EQ(fpga->GetVideoPlaybackFreeCountChannel0(&free), 1u);
    EXPECT_EQ(free, 8u);
    uint32_t readNo = 99;
    ASSERT_EQ(fpga->GetVideoPlaybackReadNoChannel0(&readNo), 1u);
    EXPECT_EQ(readNo, 3u);
}

TEST_F(LiveFpga, AudioSlotsFollowTheCardAudioClock) {
    // Capture: slot n holds the pairs of phase n (2,110 for phases 2, 5 and 7,
    // else 2,109), the first carrying the frame counter.
    ASSERT_EQ(fpga->StartAudioCaptureChannel0(), 1u);
    // Eight periods of 40 ms, exactly enough to fill the eight slots without a drop.
    AdvanceMs(320);
    uint32_t waiting = 0;
    ASSERT_EQ(fpga->GetAudioCaptureFrameCountChannel0(&waiting), 1u);
    ASSERT_EQ(waiting, 8u);
    // The chosen slots cover both frame lengths.
    for (uint32_t slot : {0u, 2u, 3u, 7u}) {
        std::vector<uint32_t> pairs(4096);
        ASSERT_EQ(Dma(0, pairs.data(), RingSlotAddress(FpgaRing::AudioCapture, 0, slot), 16384, 1), 1u);
        const uint32_t n = AudioPairsOfPhase(slot);
        EXPECT_EQ(n, slot == 2 || slot == 7 ? 2110u : 2109u);
        EXPECT_EQ(pairs[0], slot) << "frame counter";
        // A nonzero last pair followed by a zero one fixes the length of the frame exactly, not
        // just a lower bound.
        EXPECT_NE(pairs[n - 1], 0u) << slot;
        EXPECT_EQ(pairs[n], 0u) << slot;
    }

    // Playback: the log keeps each frame's phase and hashes the pairs of that phase.
    std::vector<uint32_t> frame(4096);
    for (uint32_t i = 0; i < frame.size(); ++i) {
        // The product wraps modulo 2^32, and as the factor is odd, each index gets a different
        // word. A shifted or shortened frame therefore does not match.
        frame[i] = i * 2654435761u;
    }
    // Phase and time are set before the commit, so that they apply to this frame. The phase
    // decides how many of the 4096 words count as audio.
    ASSERT_EQ(fpga->SetAudioPlaybackFramePhaseChannel0(5), 1u);
    ASSERT_EQ(fpga->SetAudioPlaybackFrameTimeChannel0(400 * kMs), 1u);
    ASSERT_EQ(Dma(1, frame.data(), RingSlotAddress(FpgaRing::AudioPlayback, 0, 0), 16384, 0), 1u);
    ASSERT_EQ(fpga->CommitAudioPlaybackFrameChannel0(), 1u);
    // The clock stood at 320 ms after the capture part, so this reaches the frame's presentation
    // time of 400 ms.
    AdvanceMs(80);
    const std::vector<PlayoutEntry> log = GetPlayoutLog(0, FpgaRing::AudioPlayback, 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].phase, 5u);
    EXPECT_EQ(log[0].cardTime100ns, 400 * kMs);
    // Phase 5 has 2110 pairs of 4 bytes, so 8440 of the 16384 transferred bytes are hashed; the
    // rest of the slot does not count.
    EXPECT_EQ(log[0].hash, HashCardFrame(frame.data(), 2110 * 4));
    // The pairs themselves, as they went on air.
    const std::vector<PlayedAudioFrame> played = GetPlayedOutAudio(0, 0);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].cardTime100ns, 400 * kMs);
    EXPECT_EQ(played[0].presentationTime, 4000u * 10);
    EXPECT_EQ(played[0].phase, 5u);
    EXPECT_EQ(played[0].pairs, std::vector<uint32_t>(frame.begin(), frame.begin() + 2110));
    EXPECT_TRUE(GetPlayedOutAudio(0, 1).empty());
}

TEST_F(LiveFpga, PlaybackRequestIsAcknowledgedUnlessTheFaultHoldsIt) {
    EXPECT_EQ(fpga->RequestVideoPlaybackChannel0(), 1u);
    EXPECT_EQ(fpga->RequestAudioPlaybackChannel1(), 1u);
    // The shift binds tighter than the mask, so this picks out the acknowledge bit alone.
    EXPECT_EQ(Reg(kVideoPlaybackStatus0) >> kStatusAcknowledged & 1u, 0u) << "the request was dropped again";
    // The fault is set on audio channel 0 only, and its request must now return 0 instead of
    // waiting forever.
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::AudioPlayback, 0, true));
    EXPECT_EQ(fpga->RequestAudioPlaybackChannel0(), 0u);
}

// One video timing, how long to run it and the fields expected in that time. The NTSC case runs
// 1001 ms because 60 fields of 1001/60 ms fill it exactly; 1000 ms would end inside a field.
struct FieldCase {
    bool ntsc;
    uint64_t ms;
    uint64_t fields;
};

TEST_F(LiveFpga, FieldStatusToggles50Or5994TimesASecondAndBit21Acknowledges) {
    for (const FieldCase fc : {FieldCase{false, 1000, 50}, FieldCase{true, 1001, 60}}) {
        SCOPED_TRACE(fc.ntsc);
        // Each case needs its own reset, since the interrupt and acknowledge counts below are
        // compared as totals from zero.
        ASSERT_TRUE(ResetCard(0));
        ASSERT_EQ(fc.ntsc ? fpga->SelectNtscTiming() : fpga->SelectPalTiming(), 1u);
        ASSERT_EQ(fpga->EnableFieldInterrupt(), 1u);
        uint32_t status = 0;
        uint32_t toggles = 0;
        uint32_t last = 0;
        // Steps of 1 ms are much shorter than a field (20 ms or about 16.7 ms), so the status bit
        // cannot change twice between two reads and no toggle is missed.
        for (uint64_t t = 0; t < fc.ms; ++t) {
            AdvanceMs(1);
            ASSERT_EQ(fpga->GetFieldStatus(&status), 1u);
            toggles += (status & 1u) != last;
            last = status & 1u;
        }
        EXPECT_EQ(toggles, fc.fields);
        EXPECT_EQ(FieldInterruptCount(0), fc.fields);
        ASSERT_EQ(fpga->AcknowledgeFieldInterrupt(), 1u);
        EXPECT_EQ(FieldAcknowledgements(0), 1u) << "one pulse, one acknowledge";
        // The card records how many fields it had counted when the acknowledge arrived; no time
        // passes after the loop, so that is the full count.
        EXPECT_EQ(FieldCountAtLastAcknowledge(0), fc.fields);
    }
}

TEST_F(LiveFpga, LatchedCounterAndPlaybackClocksFollowTheCardClock) {
    AdvanceMs(1234);
    uint64_t latched = 0;
    ASSERT_EQ(fpga->ReadLatchedCounter(&latched), 1u);
    // The counter runs in 10 us units, so 1234 ms reads as 123400.
    EXPECT_EQ(latched, 123400u);
    AdvanceMs(10);
    // Reads the register directly, without a new latch pulse, so it still shows 1234 ms although
    // the clock is at 1244 ms.
    EXPECT_EQ(Reg(kLatchedCounterLow), 123400u) << "the latch holds until the next pulse";
    int64_t video = 0;
    int64_t audio = 0;
    ASSERT_EQ(fpga->GetVideoPlaybackTimeChannel0(&video), 1u);
    ASSERT_EQ(fpga->GetAudioPlaybackTimeChannel0(&audio), 1u);
    EXPECT_EQ(video, static_cast<int64_t>(1244 * kMs));
    EXPECT_EQ(audio, video);

    // Jumps forward and back.
    ASSERT_TRUE(InjectClockJump(0, 100000));
    ASSERT_EQ(fpga->GetVideoPlaybackTimeChannel0(&video), 1u);
    EXPECT_EQ(video, static_cast<int64_t>(2244 * kMs));
    ASSERT_TRUE(InjectClockJump(0, -150000));
    ASSERT_EQ(fpga->GetVideoPlaybackTimeChannel0(&video), 1u);
    EXPECT_EQ(video, static_cast<int64_t>(744 * kMs));
    // This call latches again, so the counter now shows the time after both jumps.
    ASSERT_EQ(fpga->ReadLatchedCounter(&latched), 1u);
    EXPECT_EQ(latched, 74400u);
}

TEST_F(LiveFpga, TornClockReadIsRepeated) {
    AdvanceMs(500);
    // Makes the next three clock reads come back torn. The time must still be exact, and the count
    // left must be 0, which shows that the faults were really met.
    ASSERT_TRUE(InjectTornClockReads(0, 3));
    int64_t video = 0;
    ASSERT_EQ(fpga->GetVideoPlaybackTimeChannel0(&video), 1u);
    EXPECT_EQ(video, static_cast<int64_t>(500 * kMs));
    EXPECT_EQ(TornClockReadsLeft(0), 0u) << "every torn pass was read again";
}

TEST_F(LiveFpga, IndirectPortWindowStrobeAndStoredRegisters) {
    const uint32_t value = 0x5A;
    // Each direction is checked against the card's own view: a driver write is looked up with
    // PeekIndirect, and a value placed by PokeIndirect is read back by the driver. An error made
    // the same way in both driver calls would not cancel out.
    ASSERT_EQ(fpga->WriteIndirectRegister(0x21, &value), 1u);
    EXPECT_EQ(PeekIndirect(0, 0x21), 0x5Au);
    ASSERT_TRUE(PokeIndirect(0, 0x22, 0xC3));
    uint32_t read = 0;
    ASSERT_EQ(fpga->ReadIndirectRegister(0x22, &read), 1u);
    EXPECT_EQ(read, 0xC3u);

    // The window is all zero after the reset and takes its values only once the default window is
    // loaded.
    EXPECT_EQ(ActiveWindow(0), (std::array<uint32_t, 4>{0, 0, 0, 0}));
    ASSERT_EQ(fpga->LoadDefaultWindow(), 1u);
    EXPECT_EQ(ActiveWindow(0), (std::array<uint32_t, 4>{0, 720, 0, 288}));

    const uint32_t lines = 0x8Bu;
    ASSERT_EQ(fpga->WriteRegister(kCodecLines, &lines), 1u);
    EXPECT_EQ(Reg(kCodecLines), 0x8Bu);
    ASSERT_TRUE(SetReadOnlyRegister(0, kStatus244, 0x1234));
    const uint32_t other = 7;
    // The write itself reports success, but the register keeps the value the card was given.
    ASSERT_EQ(fpga->WriteRegister(kStatus244, &other), 1u);
    EXPECT_EQ(Reg(kStatus244), 0x1234u);
    // Status words are the card's: a write does not change the ring.
    const uint32_t bogus = 0x0505u;
    ASSERT_EQ(fpga->WriteRegister(kVideoCaptureStatus0, &bogus), 1u);
    // No capture was started, so the ring is empty and the empty bit is the only one set.
    EXPECT_EQ(Reg(kVideoCaptureStatus0), 1u << kStatusEmpty);
}

}  // namespace
