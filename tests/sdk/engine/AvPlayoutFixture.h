// Fixture of the audio-and-video play-out tests: an owner's engine with every
// worker thread running on card 0 of the simulated card under its manual
// clock, media off, the live input passed through. The test moves the card
// clock one frame period at a time and waits for both output threads to have
// written their frame of that period; what the card took in and put on air is
// then read from its capture log and its play-out logs.
//
// Under the manual clock the output threads meet a full playback ring at each
// tick (their stamps lie eight periods and a field ahead, one frame more than
// the ring holds), so each frame is written once the clock has moved on by
// the next period: a period moved on is a frame written by each thread. Not
// so just after an output thread restarts its clock late, once card time has
// moved on, as a busy machine may make it at the start (the audio thread
// restarts at its first tick and the video thread takes that clock over; the
// video thread restarts at a first tick that came after card time had passed
// its lead): in the period of the restart it writes the frames of that period
// and of the next one, and then has nothing to write in the next period,
// whose frame the card already holds (its ring stays full until that frame
// is due).
//
// Card time runs as fast as the output threads write, many times faster than
// real time; on the card's own clock the capture threads have a whole period
// for each frame. So that card time does not outrun them (on a busy machine
// they may be kept from running for longer than the output threads, which
// run at a higher priority, need for several periods), a period also waits
// until the capture threads have read their rings down to the newest frame,
// which may wait there for a free ready record.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "platform/os/Os.h"
#include "sdk/engine/MainFunc.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/support/Slowdown.h"
#include "tests/support/WaitUntil.h"

namespace qn::test {

inline constexpr int64_t kPeriod100ns = static_cast<int64_t>(kFramePeriod);
inline constexpr int64_t kPeriod10us = kPeriod100ns / 100;

// The engine with the stamps its output threads write to the card.
class AvEngine : public TestEngine {
public:
    using TestEngine::TestEngine;
    // Ends the threads while this class's overrides still exist.
    ~AvEngine() override { Close(1, 1); }

    uint32_t VideoPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame) override {
        const uint32_t result = TestEngine::VideoPlaybackWriteOneFrame(channel, time, frame);
        Record(videoStamps_, time);
        return result;
    }
    uint32_t WriteOneAudioFrame(int64_t time, void* frame) override {
        const uint32_t result = TestEngine::WriteOneAudioFrame(time, frame);
        Record(audioStamps_, time);
        return result;
    }
    std::vector<int64_t> VideoStamps() { return Stamps(videoStamps_); }
    std::vector<int64_t> AudioStamps() { return Stamps(audioStamps_); }
    // The stamp of the last frame written (100 ns), or -1.
    int64_t LastVideoStamp() { return LastStamp(videoStamps_); }
    int64_t LastAudioStamp() { return LastStamp(audioStamps_); }
    std::size_t VideoWrites() { return VideoStamps().size(); }
    std::size_t AudioWrites() { return AudioStamps().size(); }

    // While held, the capture threads' reads wait: the threads are kept from
    // running, as on a machine too busy to schedule them.
    std::atomic<bool> holdCapture{false};
    uint32_t VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) override {
        WhileHeld();
        return TestEngine::VideoCaptureReadOneFrame(channel, time, frame);
    }
    uint32_t ReadOneAudioFrame(int64_t* time, void* frame) override {
        WhileHeld();
        return TestEngine::ReadOneAudioFrame(time, frame);
    }

    // Whether a playback graph's renderer is as far ahead as the records let
    // it be (it hands in a picture and then its sound: no picture or no sound
    // record is free).
    bool MediaRendererAhead(uint32_t graph) {
        return GetFramePair(graph == 0 ? kRender0VideoPair : kRender1VideoPair).free->GetCount() == 0 ||
               GetFramePair(graph == 0 ? kRender0AudioPair : kRender1AudioPair).free->GetCount() == 0;
    }

    VideoOutputCounters Counters() const { return GetVideoOutputCounters(); }
    // How many threads wait for the video-play lock.
    uint32_t VideoPlayWaiting() { return m_csVideoPlay.Waiting(); }
    // The counter of the input preview's frame (the capture thread's newest frame).
    uint64_t InputPreviewCounter() {
        qn::os::ScopedLock lock(m_csPreviewFrame[1]);
        return static_cast<uint64_t>(m_pPreviewFrame[1][2]) << 32 | m_pPreviewFrame[1][1];
    }

private:
    void WhileHeld() {
        while (holdCapture.load() && !StopRequested()) qn::os::Sleep(1);
    }
    void Record(std::vector<int64_t>& to, int64_t time) {
        std::lock_guard<std::mutex> lock(mutex_);
        to.push_back(time);
    }
    std::vector<int64_t> Stamps(const std::vector<int64_t>& from) {
        std::lock_guard<std::mutex> lock(mutex_);
        return from;
    }
    int64_t LastStamp(const std::vector<int64_t>& from) {
        std::lock_guard<std::mutex> lock(mutex_);
        return from.empty() ? -1 : from.back();
    }
    std::mutex mutex_;
    std::vector<int64_t> videoStamps_;
    std::vector<int64_t> audioStamps_;
};

class AvPlayoutTest : public CardIoTest {
protected:
    void SetUp() override {
        CardIoTest::SetUp();
        if (HasFatalFailure()) return;
        engine = std::make_unique<AvEngine>(board, 0);
        engine->SetOpenMode(1);
        // The card's ring has room again only once the test moves the clock:
        // the bound of the video thread's wait for it (real time) must not
        // run out while the test does something else between two periods.
        engine->SetPlaybackRoomWait(60000);
        ASSERT_EQ(engine->Open(1, 1), 1u);
        // Full volume, stereo: the captured sound goes out as it came in.
        ASSERT_EQ(engine->CapturedStreamSetBaseAudioVolumn(255), 1u);
        ASSERT_EQ(engine->CapturedStreamSetAudioVolumn(255), 1u);
        ASSERT_EQ(engine->CapturedStreamSetAudioChannel(0), 1u);
        // The audio clock starts at the first period's edge. While the rings
        // fill, a period may see two frames or none; then one a period.
        // The threads' first ticks are slow under the sanitizers: card time must
        // not run the lead ahead of them here, or the output restarts its clock.
        for (int i = 0; i < 12; ++i) LoosePeriod(100 * qn::test::kSlowdown);
        Periods(2);
    }
    void TearDown() override {
        if (engine) {
            EXPECT_EQ(engine->Close(1, 1), 1u);
        }
        engine.reset();
        CardIoTest::TearDown();
    }

    // Moves the card clock on by one frame period and waits until each output
    // thread has written one more frame, or has already written the frame of
    // this period (one written early after a restart of the clock, above),
    // and (unless they are held) the capture threads have read their rings down.
    void Period() {
        const std::size_t video = engine->VideoWrites();
        const std::size_t audio = engine->AudioWrites();
        AdvanceFrames(1);
        // The frame of this period is stamped seven periods after the card
        // time the engine reads (which is a field ahead of the card's clock).
        int64_t card = 0;
        ASSERT_EQ(engine->GetCardTime(0, &card), 1u);
        const int64_t due = card + 7 * kPeriod100ns;
        ASSERT_TRUE(WaitUntil([&] {
            return (engine->VideoWrites() > video || engine->LastVideoStamp() >= due) &&
                   (engine->AudioWrites() > audio || engine->LastAudioStamp() >= due);
        })) << "a frame from each output thread per period: video "
            << engine->VideoWrites() << " of " << video << ", audio " << engine->AudioWrites() << " of " << audio
            << " at card time " << CardTime() << " (stamps " << engine->LastVideoStamp() << ", "
            << engine->LastAudioStamp() << "); frames given up " << engine->Counters().writesAbandoned
            << ", clock restarts " << engine->Counters().resyncs << " (" << engine->Counters().resyncsAdopted
            << " the audio thread's)";
        if (engine->holdCapture.load()) return;
        ASSERT_TRUE(WaitForCaptureRingsReadDown())
            << "the capture threads keep up: video ring " << InCaptureRing(qn::cardsim::FpgaRing::VideoCapture)
            << ", audio ring " << InCaptureRing(qn::cardsim::FpgaRing::AudioCapture) << " frames";
        if (keepUp) {
            ASSERT_TRUE(WaitUntil(keepUp)) << "the other producers keep up";
        }
    }
    // Moves the card clock on by one frame period and gives the threads a
    // short while (after a clock jump or while the rings refill, a period may
    // see two frames or none).
    void LoosePeriod(uint32_t ms = 100) {
        const std::size_t video = engine->VideoWrites();
        const std::size_t audio = engine->AudioWrites();
        AdvanceFrames(1);
        WaitUntil([&] { return engine->VideoWrites() > video && engine->AudioWrites() > audio; }, ms);
        WaitUntil(CaptureRingsReadDown, ms);
        if (keepUp) WaitUntil(keepUp, ms);
    }
    static uint32_t InCaptureRing(qn::cardsim::FpgaRing ring) { return qn::cardsim::GetRingCounters(0, ring, 0).count; }
    static bool CaptureRingsReadDown() {
        return InCaptureRing(qn::cardsim::FpgaRing::VideoCapture) <= 1 &&
               InCaptureRing(qn::cardsim::FpgaRing::AudioCapture) <= 1;
    }
    // The frames the capture threads have read from both capture rings.
    static uint64_t ReadFromCaptureRings() {
        uint64_t read = 0;
        for (const auto ring : {qn::cardsim::FpgaRing::VideoCapture, qn::cardsim::FpgaRing::AudioCapture}) {
            const qn::cardsim::RingCounters c = qn::cardsim::GetRingCounters(0, ring, 0);
            read += c.frames - c.count;
        }
        return read;
    }
    // Waits until the capture threads have read their rings down, for as long
    // as they go on reading (frame by frame, however slowly a busy machine lets
    // them): false once a read has not come for a bound.
    static bool WaitForCaptureRingsReadDown() {
        return WaitUntilWhileMoving(CaptureRingsReadDown, ReadFromCaptureRings);
    }
    void Periods(uint32_t n) {
        for (uint32_t i = 0; i < n && !HasFatalFailure(); ++i) Period();
    }
    FakeMediaGraphFactory graphs;
    std::unique_ptr<AvEngine> engine;
    // What else a period waits for, as it waits for the capture threads (a
    // test's producer of media frames, say).
    std::function<bool()> keepUp;
};

}  // namespace qn::test
