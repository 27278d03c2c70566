// The capture threads on the simulated card under a manual clock, with the
// test in the place of the output threads (it takes the ready frames and
// gives their records back): frames reach the captured-stream queues in
// order with their capture stamps, directly or through the delay line; the
// delay line's life while the threads run (turned on and off, shortened, an
// allocation that fails, threads that do not leave it); its video and audio
// halves agreeing on a frame whose pass began before a change; a ready side
// that stops taking frames; and a card that never answers a read request.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "platform/os/Os.h"
#include "sdk/engine/MainFunc.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("capture", 1);

namespace {

using namespace qn::cardsim;
using qn::test::TestEngine;
using Clock = std::chrono::steady_clock;
using OpenStep = CCardMainFunc::OpenStep;

constexpr uint32_t kDelayFrames = 750;

// Polls `done` every millisecond for at most `ms` of real time.
bool WaitFor(const std::function<bool()>& done, uint32_t ms = 5000) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return done();
        qn::os::Sleep(1);
    }
    return true;
}

// A point on a capture thread's way where the test can hold it: closed, the
// next thread to come there stops (and says so) until it is opened again or
// `released()` says so (the engine's close has begun).
class HoldPoint {
public:
    void Close() {
        held_ = false;
        closed_ = true;
    }
    void Open() { closed_ = false; }
    bool Held() const { return held_.load(); }
    template <typename Released>
    void Pass(Released released) {
        if (!closed_.load()) return;
        held_ = true;
        while (closed_.load() && !released()) qn::os::Sleep(1);
    }

private:
    std::atomic<bool> closed_{false};
    std::atomic<bool> held_{false};
};

// A frame the test took from a ready queue.
struct Taken {
    uint64_t counter;  // video: the card's frame counter in the picture
    int64_t time;
    uint32_t volume;
};

class CaptureEngine : public TestEngine {
public:
    using TestEngine::TestEngine;
    // Ends the threads while this class's overrides still exist.
    ~CaptureEngine() override { Close(1, 1); }

    // Takes every ready frame of one kind and gives its record back.
    std::vector<Taken> TakeReady(bool video) {
        CKxQueue<MediaFrame>& filled = video ? m_qCapturedVideoFilled : m_qCapturedAudioFilled;
        CKxQueue<MediaFrame>& free = video ? m_qCapturedVideoFree : m_qCapturedAudioFree;
        std::vector<Taken> out;
        MediaFrame record;
        while (filled.Peek(&record, 0)) {
            const auto* words = static_cast<const uint32_t*>(record.data);
            const uint64_t counter = video ? (static_cast<uint64_t>(words[2]) << 32 | words[1]) : 0;
            out.push_back(Taken{counter, record.time, record.volume});
            filled.RemoveHead();
            free.Push(record);
        }
        return out;
    }
    uint32_t ReadyCount(bool video) { return (video ? m_qCapturedVideoFilled : m_qCapturedAudioFilled).GetCount(); }
    uint32_t DelayHeld(bool video) { return (video ? m_qDelayVideoFilled : m_qDelayAudioFilled).GetCount(); }
    bool DelayOn() const { return m_bCapturedStreamDelay.load() != 0; }
    uint32_t DelayPoolFrames() { return m_FramePools[kDelayVideoPair].Count() + m_FramePools[kDelayAudioPair].Count(); }
    uint64_t PreviewCounter() {
        qn::os::ScopedLock lock(m_csPreviewFrame[1]);
        return m_pPreviewFrame[1][1];
    }
    std::pair<int32_t, int32_t> InputLevels() {
        qn::os::ScopedLock lock(m_csInputLevels);
        return {m_nCapturedInputLevelLeft, m_nCapturedInputLevelRight};
    }
    void SetLeaveTimeout(uint32_t ms) { m_nDelayLeaveTimeoutMs = ms; }
    // A shorter line than the engine's own, for tests that allocate it often.
    void SetDelayLineFrames(uint32_t frames) {
        m_nMaxVideoDelayFrames = frames;
        m_nMaxAudioDelayFrames = frames;
    }
    bool ThreadsLeftTheKeptLine() const { return m_bDelayLineKept != 0 && m_DelayGate.HaveLeft(m_nDelayKeptRound); }
    // Waits at most `ms` until each running capture thread has finished a pass
    // begun after the call (a round of the delay line's gate).
    bool WaitForWholePasses(uint32_t ms) { return m_DelayGate.WaitUntilLeft(m_DelayGate.OpenRound(), ms); }

    // The worker threads that have not ended (after a close that gave up on them).
    std::string ThreadsNotEnded() const {
        static const char* const kNames[kWorkerThreads] = {"video output",  "audio output", "video capture",
                                                           "audio capture", "preview",      "overlay snapshot",
                                                           "graph monitor"};
        std::string out;
        for (uint32_t i = 0; i < kWorkerThreads; ++i) {
            const qn::os::Handle h = Thread(i);
            if (h != qn::os::kNullHandle && qn::os::WaitForSingleObject(h, 0) == qn::os::WaitResult::Timeout) {
                out += std::string(out.empty() ? "" : ", ") + kNames[i];
            }
        }
        return out;
    }

    // The test takes the ready frames itself.
    uint32_t AudioOutputThread() override { return IdleUntilStopped(); }
    uint32_t VideoOutputThread() override { return IdleUntilStopped(); }
    // Which capture threads run (read at the open).
    std::atomic<bool> runVideoCapture{true};
    std::atomic<bool> runAudioCapture{true};
    uint32_t VideoCaptureThread() override {
        return runVideoCapture ? TestEngine::VideoCaptureThread() : IdleUntilStopped();
    }
    uint32_t AudioCaptureThread() override {
        return runAudioCapture ? TestEngine::AudioCaptureThread() : IdleUntilStopped();
    }

    // ---- the video capture reads: their start times, and a point that can hold them
    uint32_t VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) override {
        {
            std::lock_guard<std::mutex> lock(readsMutex_);
            readStarts_.push_back(Clock::now());
        }
        videoRead.Pass([this] { return Stopping(); });
        return TestEngine::VideoCaptureReadOneFrame(channel, time, frame);
    }
    std::vector<Clock::time_point> ReadStarts() {
        std::lock_guard<std::mutex> lock(readsMutex_);
        return readStarts_;
    }
    HoldPoint videoRead;

    // ---- each capture thread's look at its card ring, at a point that can hold it
    uint32_t GetVideoCaptureState(uint32_t channel, uint32_t* state) override {
        videoRingLook.Pass([this] { return Stopping(); });
        return TestEngine::GetVideoCaptureState(channel, state);
    }
    uint32_t GetAudioCaptureState(uint32_t channel, uint32_t* state) override {
        audioRingLook.Pass([this] { return Stopping(); });
        return TestEngine::GetAudioCaptureState(channel, state);
    }
    HoldPoint& RingLook(bool video) { return video ? videoRingLook : audioRingLook; }
    HoldPoint videoRingLook;
    HoldPoint audioRingLook;

private:
    std::mutex readsMutex_;
    std::vector<Clock::time_point> readStarts_;
};

class CaptureThreads : public CardIoTest {
protected:
    void SetUp() override {
        CardIoTest::SetUp();
        engine = std::make_unique<CaptureEngine>(board, 0);
        engine->SetOpenMode(1);
        pagesBeforeOpen = qn::os::PageAllocationCount();
        ASSERT_EQ(engine->Open(1, 1), 1u);
    }
    void TearDown() override {
        if (engine) {
            EXPECT_EQ(engine->Close(1, 1), 1u);
            engine.reset();
            EXPECT_EQ(qn::os::PageAllocationCount(), pagesBeforeOpen) << "every frame freed once";
        }
        CardIoTest::TearDown();
    }

    // One more frame period, and the threads settle on what it brought (they have room).
    void Step(std::size_t ready, uint32_t held = 0) {
        AdvanceFrames(1);
        Settle(ready, held);
    }
    // Waits, taking what is ready, until the threads have emptied both capture
    // rings, `ready` frames of each kind were taken and the lines hold `held`
    // each, and that still holds once each thread has finished a whole pass
    // more (a pass that has read a frame into the line may still move the
    // oldest out: seen in between, its line looks settled).
    void Settle(std::size_t ready, uint32_t held) {
        const auto settled = [&] {
            Take();
            return GetRingCounters(0, FpgaRing::VideoCapture, 0).count == 0 &&
                   GetRingCounters(0, FpgaRing::AudioCapture, 0).count == 0 && video.size() == ready &&
                   audio.size() == ready && engine->DelayHeld(true) == held && engine->DelayHeld(false) == held;
        };
        ASSERT_TRUE(WaitFor([&] { return settled() && engine->WaitForWholePasses(1000) && settled(); }))
            << "taken " << video.size() << " video, " << audio.size() << " audio frames of " << ready << "; held "
            << engine->DelayHeld(true) << " of " << held;
    }
    void Take() {
        for (const Taken& t : engine->TakeReady(true)) video.push_back(t);
        for (const Taken& t : engine->TakeReady(false)) audio.push_back(t);
    }

    // What the card captured, by ring: counter -> stamp in 100 ns.
    static int64_t StampOf(FpgaRing ring, uint64_t counter) {
        for (const CaptureEntry& e : GetCaptureLog(0, ring, 0)) {
            if (e.counter == counter) return static_cast<int64_t>(e.stamp * 100);
        }
        return -1;
    }

    // The video frames taken are `first`, `first` + 1, ... and carry their capture stamps.
    void ExpectInOrderFrom(uint64_t first) {
        for (std::size_t i = 0; i < video.size(); ++i) {
            EXPECT_EQ(video[i].counter, first + i) << i;
            EXPECT_EQ(video[i].time, StampOf(FpgaRing::VideoCapture, video[i].counter)) << i;
        }
        for (std::size_t i = 1; i < audio.size(); ++i) {
            EXPECT_EQ(audio[i].time - audio[i - 1].time, static_cast<int64_t>(qn::test::kFramePeriod)) << i;
        }
    }

    qn::test::FakeMediaGraphFactory graphs;
    std::unique_ptr<CaptureEngine> engine;
    std::size_t pagesBeforeOpen = 0;
    std::vector<Taken> video;
    std::vector<Taken> audio;
};

TEST_F(CaptureThreads, WithoutDelayEachFrameIsReadyAsSoonAsItIsCaptured) {
    for (uint32_t k = 1; k <= 12; ++k) {
        Step(k);
        EXPECT_EQ(engine->PreviewCounter(), k - 1) << "the input preview shows the newest frame";
    }
    ExpectInOrderFrom(0);
    EXPECT_EQ(audio.front().time, StampOf(FpgaRing::AudioCapture, 0));
    for (const Taken& t : audio) EXPECT_EQ(t.volume, 255u);
    const auto [left, right] = engine->InputLevels();
    EXPECT_GT(left, 0) << "the input meters measure every frame read";
    EXPECT_GT(right, 0);
}

TEST_F(CaptureThreads, ThroughTheDelayLineAFrameIsReadyOnceTheLineHoldsItsLength) {
    for (const uint32_t n : {0u, 1u, 25u}) {
        SCOPED_TRACE(n);
        video.clear();
        audio.clear();
        const uint64_t first = GetRingCounters(0, FpgaRing::VideoCapture, 0).frames;
        ASSERT_EQ(engine->CapturedStreamSetDelayTime(n / 25, n % 25), 1u);
        ASSERT_EQ(engine->CapturedStreamEnableDelay(), 1u);
        for (uint32_t a = 1; a <= n + 6; ++a) {
            // The line fills up to one frame short of its length; from then on
            // each frame read pushes the oldest out.
            const std::size_t ready = a + 1 > n ? a + 1 - std::max(n, 1u) : 0;
            const uint32_t held = n == 0 ? 0 : std::min(a, n - 1);
            Step(ready, held);
            EXPECT_EQ(engine->PreviewCounter(), first + a - 1) << "the preview stays live";
        }
        ExpectInOrderFrom(first);
        ASSERT_EQ(engine->CapturedStreamDisableDelay(), 1u);
    }
}

TEST_F(CaptureThreads, DelayOnTwiceAllocatesOneLineAndOffWhileRunningFreesIt) {
    const std::size_t pages = qn::os::PageAllocationCount();
    EXPECT_EQ(engine->CapturedStreamDisableDelay(), 1u) << "off without a line";
    ASSERT_EQ(engine->CapturedStreamSetDelayTime(0, 10), 1u);
    ASSERT_EQ(engine->CapturedStreamEnableDelay(), 1u);
    EXPECT_EQ(qn::os::PageAllocationCount(), pages + 2 * kDelayFrames);
    EXPECT_EQ(engine->CapturedStreamEnableDelay(), 1u);
    EXPECT_EQ(qn::os::PageAllocationCount(), pages + 2 * kDelayFrames) << "nothing more";
    for (uint32_t a = 1; a <= 14; ++a) Step(a >= 10 ? a - 9 : 0, std::min(a, 9u));

    ASSERT_EQ(engine->CapturedStreamDisableDelay(), 1u);
    EXPECT_EQ(qn::os::PageAllocationCount(), pages);
    EXPECT_FALSE(engine->DelayOn());
    // The delayed frames went with the line; the stream goes on undelayed.
    Step(6);
    EXPECT_EQ(video.back().counter, 14u);
}

TEST_F(CaptureThreads, AnEngineOpenedAgainStartsWithTheDelayOff) {
    ASSERT_EQ(engine->CapturedStreamSetDelayTime(0, 3), 1u);
    ASSERT_EQ(engine->CapturedStreamEnableDelay(), 1u);
    for (uint32_t a = 1; a <= 2; ++a) Step(0, a);
    ASSERT_EQ(engine->Close(1, 1), 1u);
    EXPECT_EQ(qn::os::PageAllocationCount(), pagesBeforeOpen);
    ASSERT_EQ(engine->Open(1, 1), 1u);
    EXPECT_FALSE(engine->DelayOn());
    Step(1);  // read directly, not into a line that is gone
    const std::size_t pages = qn::os::PageAllocationCount();
    EXPECT_EQ(engine->CapturedStreamEnableDelay(), 1u);
    EXPECT_EQ(qn::os::PageAllocationCount(), pages + 2 * kDelayFrames);
}

TEST_F(CaptureThreads, ShorteningTheDelayWhileRunningDrainsTheLineInOrder) {
    ASSERT_EQ(engine->CapturedStreamSetDelayTime(1, 0), 1u);
    ASSERT_EQ(engine->CapturedStreamEnableDelay(), 1u);
    for (uint32_t a = 1; a <= 30; ++a) Step(a >= 25 ? a - 24 : 0, std::min(a, 24u));

    ASSERT_EQ(engine->CapturedStreamSetDelayTime(0, 1), 1u);
    // The line gives its frames out as fast as the ready side takes them: with
    // the ready frames taken, each thread's next whole pass moves at least one
    // more frame out of its half (only its own passes fill the ready records
    // again, and each of those moved one), until the line is empty.
    uint32_t held[2] = {24, 24};  // audio, video
    while (held[0] > 0 || held[1] > 0) {
        Take();
        ASSERT_TRUE(engine->WaitForWholePasses(5000)) << "the threads go on with their passes";
        for (const bool isVideo : {false, true}) {
            const uint32_t now = engine->DelayHeld(isVideo);
            if (held[isVideo] > 0) {
                ASSERT_LT(now, held[isVideo]) << (isVideo ? "video" : "audio") << ": a frame out of the line a pass";
            }
            held[isVideo] = now;
        }
    }
    ASSERT_NO_FATAL_FAILURE(Settle(30, 0));
    Step(31);  // one frame of delay: ready as it is captured
    ExpectInOrderFrom(0);
}

// The video and audio halves of the line agree on every frame: a frame that
// the card captures after the delay was turned on or lengthened goes the new
// way on both, also when the pass that finds it in the card began before the
// change. Each thread in turn is held in its pass, at its look at the card's
// ring, while the delay changes and the card captures a frame.
TEST_F(CaptureThreads, AFrameCapturedAfterTheDelayChangesGoesTheNewWayOnBothHalves) {
    engine->SetDelayLineFrames(8);  // room for the five frames of delay, cheap to allocate twice
    for (const bool holdVideo : {true, false}) {
        SCOPED_TRACE(holdVideo ? "the video thread's pass under way" : "the audio thread's pass under way");
        HoldPoint& look = engine->RingLook(holdVideo);
        const auto whileAPassIsUnderWay = [&](const std::function<void()>& change) {
            look.Close();
            ASSERT_TRUE(WaitFor([&] { return look.Held(); }));
            change();
            AdvanceFrames(1);
            look.Open();
        };
        const std::size_t ready = video.size();
        ASSERT_EQ(engine->CapturedStreamSetDelayTime(0, 3), 1u);
        ASSERT_NO_FATAL_FAILURE(whileAPassIsUnderWay([&] { ASSERT_EQ(engine->CapturedStreamEnableDelay(), 1u); }));
        ASSERT_NO_FATAL_FAILURE(Settle(ready, 1)) << "turned on: the frame goes into the line on both halves";
        ASSERT_NO_FATAL_FAILURE(Step(ready, 2));
        ASSERT_NO_FATAL_FAILURE(whileAPassIsUnderWay([&] { ASSERT_EQ(engine->CapturedStreamSetDelayTime(0, 5), 1u); }));
        ASSERT_NO_FATAL_FAILURE(Settle(ready, 3)) << "lengthened: both halves keep the frame";
        ASSERT_EQ(engine->CapturedStreamDisableDelay(), 1u);
        ASSERT_NO_FATAL_FAILURE(Step(ready + 1));  // undelayed again
    }
    // Each row's three delayed frames went with its line; the next one was read directly.
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0].counter, 3u);
    EXPECT_EQ(video[1].counter, 7u);
    EXPECT_EQ(audio.size(), 2u);
}

TEST_F(CaptureThreads, AFailedAllocationLeavesNoLineAndTheDelayOff) {
    const std::size_t pages = qn::os::PageAllocationCount();
    uint32_t videoFrames = 0;
    engine->failAt = [&](OpenStep step, uint32_t index) {
        return step == OpenStep::PoolFrame && index == CPlayCardMainFunc::kDelayVideoPair && ++videoFrames == 300;
    };
    EXPECT_EQ(engine->CapturedStreamEnableDelay(), 0u);
    EXPECT_EQ(videoFrames, 300u);
    EXPECT_EQ(qn::os::PageAllocationCount(), pages);
    EXPECT_FALSE(engine->DelayOn());
    Step(1);  // frames go on undelayed

    engine->failAt = nullptr;
    EXPECT_EQ(engine->CapturedStreamEnableDelay(), 1u) << "a later try succeeds";
    EXPECT_EQ(qn::os::PageAllocationCount(), pages + 2 * kDelayFrames);
}

TEST_F(CaptureThreads, ALineAThreadDoesNotLeaveIsKeptForTheClose) {
    ASSERT_EQ(engine->CapturedStreamSetDelayTime(0, 5), 1u);
    ASSERT_EQ(engine->CapturedStreamEnableDelay(), 1u);
    const std::size_t withLine = qn::os::PageAllocationCount();
    for (uint32_t a = 1; a <= 3; ++a) Step(0, a);
    // The video thread is held inside a read of the delay path.
    engine->videoRead.Close();
    AdvanceFrames(1);
    ASSERT_TRUE(WaitFor([&] { return engine->videoRead.Held(); }));
    engine->SetLeaveTimeout(100);
    qn::test::LogTail log;
    EXPECT_EQ(engine->CapturedStreamDisableDelay(), 0u);
    EXPECT_EQ(qn::os::PageAllocationCount(), withLine) << "nothing freed under the thread";
    EXPECT_EQ(engine->DelayPoolFrames(), 2 * kDelayFrames);
    EXPECT_TRUE(log.Has("did not leave the delay line"));
    engine->videoRead.Open();

    // Once the threads have left it, turning the delay on again replaces the
    // kept line by a fresh one; the close frees that (checked by TearDown).
    AdvanceFrames(1);
    ASSERT_TRUE(WaitFor([&] {
        Take();
        return video.size() == 1;  // read directly: the thread is past the delay line
    }));
    EXPECT_EQ(video[0].counter, 4u);
    ASSERT_TRUE(WaitFor([&] { return engine->ThreadsLeftTheKeptLine(); }));
    EXPECT_EQ(engine->CapturedStreamEnableDelay(), 1u);
    EXPECT_EQ(qn::os::PageAllocationCount(), withLine) << "one line, not two";
    EXPECT_EQ(engine->DelayHeld(true), 0u) << "the fresh line starts empty";
}

// With one capture thread running (the other's body idles, as a thread of an
// engine that does not run it), turning the delay off waits for that thread
// alone: it returns 1 and frees the line, and the delay goes on again.
TEST_F(CaptureThreads, WithOneCaptureThreadRunningTheDelayGoesOffWithoutWaitingForTheOther) {
    for (const bool video : {true, false}) {
        SCOPED_TRACE(video ? "the video capture thread alone" : "the audio capture thread alone");
        ASSERT_EQ(engine->Close(1, 1), 1u);
        engine->runVideoCapture = video;
        engine->runAudioCapture = !video;
        ASSERT_EQ(engine->Open(1, 1), 1u);
        // A thread that waited for the idle one would never see it leave: a
        // long bound only keeps a slow machine's late pass from failing the test.
        engine->SetLeaveTimeout(30000);
        // The line is allocated and freed four times here: eight frames keep
        // that cheap under the thread checker, where each page mapped and
        // unmapped is slow (the full 750-frame lines took minutes there).
        constexpr uint32_t kLineFrames = 8;
        engine->SetDelayLineFrames(kLineFrames);
        const FpgaRing ring = video ? FpgaRing::VideoCapture : FpgaRing::AudioCapture;
        const std::size_t pages = qn::os::PageAllocationCount();
        ASSERT_EQ(engine->CapturedStreamSetDelayTime(0, 2), 1u);
        ASSERT_EQ(engine->CapturedStreamEnableDelay(), 1u);
        for (uint32_t a = 1; a <= 4; ++a) {
            AdvanceFrames(1);
            ASSERT_TRUE(WaitFor(
                [&] {
                    Take();
                    return GetRingCounters(0, ring, 0).count == 0 && engine->DelayHeld(video) == 1;
                },
                30000))
                << "the running thread reads its ring through the line";
        }
        qn::test::LogTail log;
        EXPECT_EQ(engine->CapturedStreamDisableDelay(), 1u) << "the running thread has left the line";
        EXPECT_FALSE(log.Has("did not leave the delay line"));
        EXPECT_EQ(qn::os::PageAllocationCount(), pages) << "the line is freed";
        EXPECT_EQ(engine->CapturedStreamEnableDelay(), 1u);
        EXPECT_EQ(qn::os::PageAllocationCount(), pages + 2 * kLineFrames) << "one fresh line";
        EXPECT_EQ(engine->CapturedStreamDisableDelay(), 1u);
        EXPECT_EQ(qn::os::PageAllocationCount(), pages);
    }
}

TEST_F(CaptureThreads, AReadySideThatTakesNothingFillsItsRecordsAndLeavesTheRestInTheCard) {
    // Each frame period waits for both threads: a thread kept from running
    // while the clock moves on would let its card ring overflow early.
    for (uint32_t i = 1; i <= 20; ++i) {
        AdvanceFrames(1);
        const uint32_t inCard = std::min(i > 8 ? i - 8 : 0u, 8u);
        ASSERT_TRUE(WaitFor([&] {
            return engine->ReadyCount(true) == std::min(i, 8u) && engine->ReadyCount(false) == std::min(i, 8u) &&
                   GetRingCounters(0, FpgaRing::VideoCapture, 0).count == inCard &&
                   GetRingCounters(0, FpgaRing::AudioCapture, 0).count == inCard;
        })) << i;
    }
    // The threads keep trying, pass after pass: the rings stay as they are.
    ASSERT_TRUE(engine->WaitForWholePasses(5000));
    ASSERT_TRUE(engine->WaitForWholePasses(5000));
    for (const FpgaRing kind : {FpgaRing::VideoCapture, FpgaRing::AudioCapture}) {
        const bool isVideo = kind == FpgaRing::VideoCapture;
        SCOPED_TRACE(isVideo ? "video" : "audio");
        const RingCounters ring = GetRingCounters(0, kind, 0);
        EXPECT_EQ(engine->ReadyCount(isVideo), 8u);
        EXPECT_EQ(ring.count, 8u);
        EXPECT_EQ(ring.dropped, 4u) << "20 captured, 8 ready and 8 in the card";
    }
    // Taking frames again lets them flow: the frames in the card follow the ready ones.
    Take();
    ASSERT_TRUE(WaitFor([&] {
        Take();
        return video.size() == 16 && audio.size() == 16;
    }));
    EXPECT_EQ(GetRingCounters(0, FpgaRing::VideoCapture, 0).count, 0u);
    EXPECT_EQ(GetRingCounters(0, FpgaRing::AudioCapture, 0).count, 0u);
    ExpectInOrderFrom(0);
}

TEST_F(CaptureThreads, ACardThatNeverAnswersIsAskedOncePerFramePeriodAndTheCloseEnds) {
    Step(1);
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::VideoCapture, 0, true));
    AdvanceFrames(2);
    const std::size_t first = engine->ReadStarts().size();
    ASSERT_TRUE(WaitFor([&] { return engine->ReadStarts().size() >= first + 5; }));
    const std::vector<Clock::time_point> starts = engine->ReadStarts();
    for (std::size_t i = first + 1; i < starts.size(); ++i) {
        // The unanswered request (20 ms), then one frame period's wait (40 ms).
        EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(58)) << i;
    }
    EXPECT_EQ(GetRingCounters(0, FpgaRing::VideoCapture, 0).count, 2u);

    // Answered again, the frames waiting in the card follow in order.
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::VideoCapture, 0, false));
    ASSERT_TRUE(WaitFor([&] {
        Take();
        return video.size() == 3;
    }));
    ExpectInOrderFrom(0);

    // A close while the card does not answer: the stop finds the video thread
    // in a read that the card leaves unanswered. The thread ends after that
    // read without asking the card again, and every thread ends within the
    // engine's own rounds of the close (one that the stop did not end would
    // use them all up, and the close would fail and name it).
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::VideoCapture, 0, true));
    engine->videoRead.Close();
    AdvanceFrames(1);
    ASSERT_TRUE(WaitFor([&] { return engine->videoRead.Held(); }));
    const std::size_t readsBeforeTheStop = engine->ReadStarts().size();
    EXPECT_EQ(engine->Close(1, 1), 1u) << "still running: " << engine->ThreadsNotEnded();
    EXPECT_EQ(engine->RunningThreads(), 0);
    EXPECT_EQ(engine->ReadStarts().size(), readsBeforeTheStop) << "no read after the stop";
    engine->videoRead.Open();
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::VideoCapture, 0, false));
}

}  // namespace
