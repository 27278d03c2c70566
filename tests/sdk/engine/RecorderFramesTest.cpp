// Recording on the simulated card under its manual clock, with the fake
// encoder and graph manager: opening loads the libraries, the taps go on only
// with a running recorder, the encoder gets exactly the frames put on air (or
// the live input) in order and one period apart, a stop and a close end its
// thread and drain the queues; the recording graph's getters (the 1-2-1
// filter, their waits, the byte counts); a recorder that takes nothing; and
// the pool while the writer drops a backlog that the recorder takes from at
// the same time (each side takes a record out before it uses it).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "sdk/base/MemOps.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/sdk/engine/OutputEngineFixture.h"
#include "tests/support/FrameCode.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

// Drives the engine's recorder calls and judges them by frame hashes, journals of the fakes'
// calls, log lines and queue counts. A record goes round a loop: it leaves a pair's free queue, is
// filled, waits in the filled queue, is taken and returns, which is why several tests end by
// counting the free queue. Card time moves only when a test ticks or advances it, while the
// encoder and writer threads run in real time, so their results are polled with a deadline. The
// later tests shrink the pool to four records and time the taker against the writer's drops, first
// with the getters and then with the FFmpeg recorder and an inspected file.
QN_SIM_TEST_ENVIRONMENT("recframes", 1);

namespace {

using qn::test::EncodedFrame;
using qn::test::FakeMediaGraphFactory;
using qn::test::LogTail;
using Clock = std::chrono::steady_clock;
using Engine = CPlayCardMainFunc;
// One frame period in the engine's time units; frame k of a stream is stamped k * F throughout.
constexpr int64_t F = 400000;
// Deliver subtracts this lead of eight periods from the time a frame is due, so a frame for the
// next tick carries a stamp of Now() + F - 8F, seven periods behind the present.
constexpr int64_t kLead = 8 * F;
// 720 x 576 pixels at two bytes each: 1440 bytes a row times 576 rows. The video buffers that hold
// these frames are twice as large, 1658880 bytes.
constexpr uint32_t kFrameBytes = 829440;
constexpr uint32_t kAudioBytes = 7680;

// Opens the engine's protected recording state to the tests. Reads and writes of it go through
// WithState, as other engine threads may be using the same fields.
class RecorderEngine : public qn::test::OutputEngine {
public:
    using OutputEngine::OutputEngine;
    // The threads end before any level of the engine goes.
    ~RecorderEngine() override { Close(1, 1); }
    // The four tap flags as one value, so that a test can compare the whole set at once and catch
    // a tap left on for the wrong mode.
    struct TapState {
        uint32_t capturedVideo, capturedAudio, outputVideo, outputAudio;
        bool operator==(const TapState&) const = default;
    };
    TapState Taps() {
        TapState t{};
        WithState([&] {
            t = {m_bRecordCapturedVideo, m_bRecordCapturedAudio, m_bRecordOutputVideo, m_bRecordOutputAudio};
        });
        return t;
    }
    // Sets the flags without opening or starting a recorder. No encoder thread then competes for
    // the queued records, so the test itself is the one taker through the getters.
    void SetTaps(TapState t) {
        WithState([&] {
            m_bRecordCapturedVideo = t.capturedVideo;
            m_bRecordCapturedAudio = t.capturedAudio;
            m_bRecordOutputVideo = t.outputVideo;
            m_bRecordOutputAudio = t.outputAudio;
        });
    }
    int64_t RecorderStartTime() {
        int64_t t = 0;
        WithState([&] { t = m_rtRecorderStart; });
        return t;
    }
};
constexpr RecorderEngine::TapState kNoTaps{0, 0, 0, 0};
constexpr RecorderEngine::TapState kCapturedTaps{1, 1, 0, 0};
constexpr RecorderEngine::TapState kOutputTaps{0, 0, 1, 1};

// A frame whose every pixel pair encodes k (never black).
uint32_t Word(uint32_t k) {
    // The level runs from 32 to 231 and repeats after 200 values. Word(0) is 0x80208020: 0x20 in
    // bytes 0 and 2, and 0x80 in bytes 1 and 3. Frames compared with each other must therefore not
    // be a multiple of 200 apart.
    const uint32_t y = 32 + k % 200;
    return y | 0x8000u | y << 16 | 0x80000000u;
}
uint64_t HashOf(uint32_t k) {
    std::vector<uint32_t> frame(kFrameBytes / 4, Word(k));
    return qn::cardsim::HashCardFrame(frame.data(), kFrameBytes);
}

// Builds an opened and begun engine with the fake media graph around each test. The factory is
// declared before the engine, so its journal and scripts outlive the calls the engine makes while
// it is being destroyed.
class Recording : public CardIoTest {
protected:
    void SetUp() override {
        CardIoTest::SetUp();
        // The fakes hash with the same function as the card's playout log and the tests, so a
        // recorded frame, a composed frame and an aired frame can be compared by their hashes
        // alone.
        graphs.hasher = &qn::cardsim::HashCardFrame;
        engine = std::make_unique<RecorderEngine>(board);
        engine->SetOpenMode(1);
        ASSERT_EQ(engine->Open(1, 1), 1u);
        engine->journalTaps = false;
        AdvanceFrames(300);
        ASSERT_TRUE(engine->Begin());
        // Set only after Begin has succeeded. A failed assertion above leaves SetUp early,
        // TearDown still runs, and this flag keeps it from ending an engine that never began.
        started = true;
        // Drops the calls made while opening, so that the exact call lists in the tests start with
        // the test's own calls.
        graphs.journal.Clear();
    }
    void TearDown() override {
        if (started) engine->End();
        // The engine was built on the fixture's board, so it has to go before the base class tears
        // down.
        engine.reset();
        CardIoTest::TearDown();
    }

    int64_t EngineTime() {
        int64_t t = 0;
        engine->GetCardTime(0, &t);
        return t;
    }
    // A fatal assertion in a helper returns from the helper only; the test that called it runs on
    // with the failure recorded. The same holds for the two Deliver helpers.
    void Tick() { ASSERT_TRUE(qn::test::TickOnManualClock(*engine, *clock_)); }
    int64_t Now() { return engine->State().now; }
    // One frame of `word` into a pair's filled queue, due at the next tick.
    void Deliver(uint32_t pair, uint32_t word) {
        MediaFrame f{};
        ASSERT_EQ(engine->Free(pair).Peek(&f, 0), 1u);
        // The record is taken off the free queue before its buffer is filled, and goes to the
        // filled queue afterwards. It is thus in one queue at a time and its buffer is never open
        // to two users.
        engine->Free(pair).RemoveHead();
        f.time = Now() + F - kLead;
        f.sourceWidth = 720;
        f.sourceHeight = 576;
        CMemOps::Fill128(static_cast<uint32_t*>(f.data), word, kFrameBytes / 4);
        ASSERT_EQ(engine->Filled(pair).Push(f), 1u);
    }
    // An overlay frame whose top half is opaque white and the rest transparent.
    void DeliverHalfWhiteOverlay() {
        MediaFrame f{};
        ASSERT_EQ(engine->Free(Engine::kCgPair).Peek(&f, 0), 1u);
        engine->Free(Engine::kCgPair).RemoveHead();
        // Four bytes a pixel: 720 x 576 x 4 = 1658880. The first half of the buffer is the upper
        // 288 rows. With 0xFF in all four bytes they are white and opaque whatever the channel
        // order, and zeros leave the lower rows transparent.
        std::memset(f.data, 0, 1658880);
        std::memset(f.data, 0xFF, 1658880 / 2);
        ASSERT_EQ(engine->Filled(Engine::kCgPair).Push(f), 1u);
    }
    // Polls in real time, because the encoder thread does not depend on the manual card clock.
    // After five seconds it returns whatever has arrived, so a caller has to check the size before
    // it indexes the result.
    std::vector<EncodedFrame> WaitForVideo(size_t n) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (graphs.lastEncoder->Video().size() < n && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return graphs.lastEncoder->Video();
    }
    uint32_t Open() { return engine->RecorderOpen(0, 0, 1, L"take.ts"); }
    uint32_t Start(uint32_t mode) { return engine->RecorderStart(mode, 0, 0, nullptr); }
    uint32_t Stop(uint32_t mode) { return engine->RecorderStop(mode, 0, 0, nullptr); }
    uint32_t UseGraphRecorder() {
        // The first field selects the recorder: 3 sends the later calls to the graph manager. The
        // journal shows how the rest is passed on: 5000 arrives as 5000000, and the 576 and 720
        // arrive in the order 720 576.
        RecorderConfiguration c{3, 5000, 0, 1, 0, 576, 720};
        return engine->RecorderConfig(0, 0, &c, 1, L"");
    }
    uint32_t Count(uint32_t pair, bool filled) {
        return (filled ? engine->Filled(pair) : engine->Free(pair)).GetCount();
    }
    uint32_t Write(bool video, MediaFrame* f, int64_t time, uint32_t bytes) {
        return video ? engine->RecorderWriteOneVideoFrame(0, f, time, bytes)
                     : engine->RecorderWriteOneAudioFrame(0, f, time, bytes);
    }
    uint32_t Get(bool video, MediaFrame* f, uint32_t bytes) {
        return video ? engine->RecorderGetOneVideoFrame(0, f, bytes) : engine->RecorderGetOneAudioFrame(0, f, bytes);
    }
    // Nothing filled, and each of the pool's `records` buffers in the free queue once.
    ::testing::AssertionResult PoolWhole(uint32_t pair, uint32_t records) {
        if (Count(pair, true) != 0) return ::testing::AssertionFailure() << Count(pair, true) << " still filled";
        // Two records with the same data pointer mean that one buffer was returned twice, and two
        // later users would write over each other. A count alone could miss that, since a
        // duplicate can make up for a lost record.
        std::set<void*> buffers;
        uint32_t queued = 0;
        MediaFrame r{};
        // Walks the queue without removing anything. PeekAt moves the position on and the walk
        // ends once it turns negative. The count rises in the loop's increment, after the
        // duplicate check of that record.
        for (int32_t at = 0; at >= 0 && engine->Free(pair).PeekAt(&at, &r) == 1; ++queued) {
            if (!buffers.insert(r.data).second) return ::testing::AssertionFailure() << "a buffer queued twice";
        }
        if (queued != records) return ::testing::AssertionFailure() << queued << " free of " << records;
        return ::testing::AssertionSuccess();
    }

    FakeMediaGraphFactory graphs;
    std::unique_ptr<RecorderEngine> engine;
    bool started = false;
};

// ------------------------------------------------------------------ open, start, stop

TEST_F(Recording, TheTapsGoOnOnlyOnceTheEncoderRuns) {
    // The refusals come in the order in which a caller can meet them: no open, a bad name, a bad
    // channel count, libraries that do not load, an unknown mode, and a thread that does not
    // start. After a refused start the taps must be off, as nothing would empty the queues they
    // fill.
    EXPECT_EQ(Start(2), 0u) << "no open yet";
    EXPECT_EQ(engine->Taps(), kNoTaps);
    EXPECT_EQ(graphs.journal.Count("encoder.StartEncoderThread"), 0u);

    EXPECT_EQ(engine->RecorderOpen(0, 0, 1, nullptr), 0u);
    EXPECT_EQ(engine->RecorderOpen(0, 0, 1, L""), 0u);
    EXPECT_EQ(engine->RecorderOpen(0, 1, 1, L"take.ts"), 0u) << "one channel";
    EXPECT_TRUE(qn::test::CallsBesidesPolls(graphs.journal).empty()) << "nothing reaches the encoder";

    graphs.encoderScript.loadResult = 0;
    {
        LogTail log;
        EXPECT_EQ(Open(), 0u);
        EXPECT_TRUE(log.Has(" ffmpeg dll 加载失败！！！"));
    }
    graphs.encoderScript.loadResult = 1;
    graphs.journal.Clear();
    ASSERT_EQ(Open(), 1u);
    // The graph monitor's polls go on beside the encoder's calls.
    EXPECT_EQ(qn::test::WithoutPolls(graphs.journal.Take()),
              (std::vector<std::string>{"encoder.LoadFFmpeg avformat.dll avcodec.dll avutil.dll",
                                        "encoder.SetVideoSize 720 576", "encoder.OpenFile take.ts"}));
    // Take emptied the journal just before, so a count of zero here means that this second open
    // loaded nothing.
    ASSERT_EQ(Open(), 1u);
    EXPECT_EQ(graphs.journal.Count("encoder.LoadFFmpeg"), 0u) << "loaded once until a stop";

    // Mode 3 is refused before the encoder is asked: the two StartEncoderThread calls counted
    // further down are the scripted failure and the first success, and leave no room for one from
    // here.
    EXPECT_EQ(Start(3), 0u);
    graphs.encoderScript.startResult = 0;
    EXPECT_EQ(Start(2), 0u);
    EXPECT_EQ(engine->Taps(), kNoTaps) << "a failed start leaves no tap without a consumer";
    graphs.encoderScript.startResult = 1;

    ASSERT_EQ(Start(2), 1u);
    EXPECT_EQ(engine->Taps(), kOutputTaps);
    // An exact comparison works because the manual clock stands still between the start and this
    // read.
    EXPECT_EQ(engine->RecorderStartTime(), EngineTime());
    ASSERT_EQ(Start(1), 1u) << "the other mode with the thread already running";
    EXPECT_EQ(engine->Taps(), kCapturedTaps);
    EXPECT_EQ(graphs.journal.Count("encoder.StartEncoderThread"), 2u) << "the refused start and the first one";

    EXPECT_EQ(Stop(2), 1u);
    EXPECT_EQ(engine->Taps(), kCapturedTaps) << "stopping one mode leaves the other's taps";
    // This stop answers 0 because the encoder is already stopped, yet it must still clear its own
    // mode's taps. The return value alone does not tell whether the taps changed.
    EXPECT_EQ(Stop(1), 0u) << "the encoder stopped with the first stop";
    EXPECT_EQ(engine->Taps(), kNoTaps);
    graphs.journal.Clear();
    ASSERT_EQ(Open(), 1u);
    EXPECT_EQ(graphs.journal.Count("encoder.LoadFFmpeg"), 1u) << "a stop releases the libraries";
}

// The fake manager refuses the first start and accepts the second. Both show up in the journal,
// while the taps follow the result of the call and not the attempt.
TEST_F(Recording, StartAndStopForwardToTheRecordingGraph) {
    ASSERT_EQ(UseGraphRecorder(), 1u);
    ASSERT_EQ(Open(), 1u);
    graphs.lastManager->recorderStartResult = 0;
    EXPECT_EQ(Start(2), 0u);
    EXPECT_EQ(engine->Taps(), kNoTaps);
    graphs.lastManager->recorderStartResult = 1;
    EXPECT_EQ(Start(2), 1u);
    EXPECT_EQ(engine->Taps(), kOutputTaps);
    EXPECT_EQ(Stop(2), 1u);
    // The graph monitor's polls go on beside the recorder's calls.
    EXPECT_EQ(
        qn::test::WithoutPolls(graphs.journal.Take()),
        (std::vector<std::string>{"manager.RecorderConfig 5000000 0 720 576 0", "manager.RecorderOpen 3 720 576 0",
                                  "manager.RecorderStart 0", "manager.RecorderStart 0", "manager.RecorderStop 0"}));
    // With 2 in the first field the configuration itself is accepted, but there is nothing to
    // record with: the open and the start that follow both answer 0.
    RecorderConfiguration none{2, 5000, 0, 1, 0, 0, 0};
    ASSERT_EQ(engine->RecorderConfig(0, 0, &none, 1, L""), 1u);
    EXPECT_EQ(Open(), 0u);
    EXPECT_EQ(Start(2), 0u);
    EXPECT_EQ(engine->Taps(), kNoTaps);
}

TEST(RecorderStart, NeedsTheCardsClock) {
    // Without the card's channel object there is no clock to count the recorded times from.
    FakeMediaGraphFactory graphs;
    // The factory above is declared first so that it is still there when this engine's destructor
    // closes the recorder. The open succeeds, so the refused start is due to the missing clock and
    // not to a missing file.
    qn::test::EngineTestBoard bridgeless;
    RecorderEngine engine(&bridgeless);
    engine.SetOpenMode(1);
    ASSERT_EQ(engine.Open(1, 1), 1u);
    ASSERT_EQ(engine.RecorderOpen(0, 0, 1, L"x.ts"), 1u);
    EXPECT_EQ(engine.RecorderStart(2, 0, 0, nullptr), 0u);
    EXPECT_EQ(engine.Taps(), kNoTaps);
    EXPECT_EQ(graphs.journal.Count("encoder.StartEncoderThread"), 0u);
}

// ------------------------------------------------------------------ what the encoder gets

TEST_F(Recording, TheEncoderGetsExactlyThePlayedFramesInOrderOnePeriodApart) {
    // The test follows each frame to two places, the encoder and the card, so writing to the card
    // has to be on as well as the media.
    engine->SetWriteCard(true);
    engine->SetMediaOn(true);
    // The overlay is delivered and ticked in before the recorder starts, so it is on air from the
    // first recorded frame, and the frame of that tick is not among the twelve expected below.
    DeliverHalfWhiteOverlay();
    Tick();
    ASSERT_EQ(Open(), 1u);
    ASSERT_EQ(Start(2), 1u);
    constexpr uint32_t kFrames = 6;
    // The frame each tick wrote to the card.
    std::vector<uint64_t> played;
    // The first round records without the overlay, with words 0 to 5, and the second with it, with
    // words 6 to 11. No word repeats, so a frame that is late, lost or doubled changes a hash.
    for (const uint32_t cg : {0u, 1u}) {
        ASSERT_EQ(engine->RecorderCgEnable(cg), 1u);
        for (uint32_t k = 0; k < kFrames; ++k) {
            Deliver(Engine::kRender0VideoPair, Word(cg * kFrames + k));
            Tick();
            // Hashed straight after the tick, since the next tick composes a new output frame.
            played.push_back(qn::cardsim::HashCardFrame(engine->State().composer.OutputFrame(), kFrameBytes));
        }
    }
    const auto got = WaitForVideo(2 * kFrames);
    ASSERT_EQ(got.size(), 2 * kFrames);
    // Checked across the switch of the overlay too: from frame 5 to frame 6 the step is still one
    // period, so the switch neither drops nor doubles a frame.
    for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].time - got[i - 1].time, F) << i;
    for (uint32_t k = 0; k < kFrames; ++k) {
        EXPECT_EQ(got[k].hash, HashOf(k)) << "without the overlay, frame " << k;
        EXPECT_NE(played[k], HashOf(k)) << "the overlay was on air, frame " << k;
    }
    for (uint32_t k = kFrames; k < 2 * kFrames; ++k)
        EXPECT_EQ(got[k].hash, played[k]) << "with the overlay, frame " << k;
    // And the card put every one of them on air, in order.
    AdvanceFrames(12);
    const auto log = qn::cardsim::GetPlayoutLog(0, qn::cardsim::FpgaRing::VideoPlayback, 0);
    ASSERT_GE(log.size(), played.size());
    std::vector<uint64_t> onAir;
    // Takes the last twelve entries of the log; whatever was aired before them, such as the
    // overlay's own tick, is left out of the comparison.
    for (size_t i = log.size() - played.size(); i < log.size(); ++i) onAir.push_back(log[i].hash);
    EXPECT_EQ(onAir, played);
    EXPECT_EQ(engine->Counters().writesAbandoned, 0u);
    EXPECT_EQ(Stop(2), 1u);
}

TEST_F(Recording, ModeOneRecordsTheLiveInputNotTheOutput) {
    engine->SetMediaOn(true);
    ASSERT_EQ(Open(), 1u);
    ASSERT_EQ(Start(1), 1u);
    for (uint32_t k = 0; k < 4; ++k) {
        Deliver(Engine::kCapturedVideoPair, Word(k));
        // Both sources get a frame for the same tick, with words 0 to 3 on the live side and 100
        // to 103 on the output side. Their levels are 32 to 35 and 132 to 135, so one frame from
        // the wrong source fails its hash.
        Deliver(Engine::kRender0VideoPair, Word(100 + k));
        Tick();
    }
    const auto got = WaitForVideo(4);
    ASSERT_EQ(got.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(got[k].hash, HashOf(k)) << k;
}

TEST_F(Recording, TheAudioWriterQueuesItsBytesWithTheirTime) {
    ASSERT_EQ(Open(), 1u);
    ASSERT_EQ(Start(2), 1u);
    // The buffer holds 8192 bytes but 7680 are written, and the hash below covers just those 7680.
    // An encoder handed the whole buffer would give another hash.
    std::vector<uint8_t> samples(8192, 0x5A);
    MediaFrame f{};
    f.data = samples.data();
    ASSERT_EQ(engine->RecorderWriteOneAudioFrame(0, &f, 77 * F, kAudioBytes), 1u);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (graphs.lastEncoder->Audio().empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto got = graphs.lastEncoder->Audio();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].time, 77 * F);
    EXPECT_EQ(got[0].hash, qn::cardsim::HashCardFrame(samples.data(), kAudioBytes));
}

TEST_F(Recording, AStopEndsTheThreadBeforeTheFileAndDrainsBothQueues) {
    // The held encoder takes nothing, so the queue counts of 3 and 2 are exact rather than a race
    // with its thread.
    graphs.encoderScript.hold = true;
    ASSERT_EQ(Open(), 1u);
    ASSERT_EQ(Start(2), 1u);
    std::vector<uint32_t> frame(kFrameBytes / 4, Word(1));
    MediaFrame f{};
    f.data = frame.data();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(engine->RecorderWriteOneVideoFrame(0, &f, i * F, kFrameBytes), 1u);
    // The picture buffer serves as the sound source here; the writer is told to use 7680 of its
    // 829440 bytes.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(engine->RecorderWriteOneAudioFrame(0, &f, i * F, kAudioBytes), 1u);
    EXPECT_EQ(Count(Engine::kRecorderVideoPair, true), 3u);
    EXPECT_EQ(Count(Engine::kRecorderAudioPair, true), 2u);
    graphs.journal.Clear();
    // Stopping mode 1 ends the encoder although mode 2 was started. It leaves mode 2's taps on,
    // since a stop clears the taps of its own mode.
    ASSERT_EQ(Stop(1), 1u) << "a stop of the other mode still stops the encoder";
    EXPECT_EQ(engine->Taps(), kOutputTaps);
    // The graph monitor polls beside the stop.
    EXPECT_EQ(qn::test::CallsBesidesPolls(graphs.journal),
              (std::vector<std::string>{"encoder.StopEncoderThread", "encoder.CloseFile"}));
    for (const uint32_t pair : {Engine::kRecorderVideoPair, Engine::kRecorderAudioPair}) {
        EXPECT_EQ(Count(pair, true), 0u) << pair;
        // All 64 records must be back, including the ones that the encoder never took: three
        // pictures and two sounds were still queued when the stop began.
        EXPECT_EQ(Count(pair, false), 64u) << pair;
    }
}

TEST_F(Recording, ACloseWithTheEncoderRunningEndsItBeforeThePoolsGo) {
    engine->SetMediaOn(true);
    ASSERT_EQ(Open(), 1u);
    ASSERT_EQ(Start(2), 1u);
    for (uint32_t k = 0; k < 3; ++k) {
        Deliver(Engine::kRender0VideoPair, Word(k));
        Tick();
    }
    engine->End();
    // End has been called here, so TearDown must not call it a second time.
    started = false;
    graphs.journal.Clear();
    ASSERT_EQ(engine->Close(1, 1), 1u);
    const auto calls = graphs.journal.Calls();
    const auto at = [&](const std::string& call) {
        // Gives the index of the first such call, or the number of calls if there was none. A
        // missing call thus counts as later than those that were made, and an earlier step left
        // out fails its comparison.
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    EXPECT_LT(at("encoder.StopEncoderThread"), at("encoder.CloseFile"));
    EXPECT_LT(at("encoder.CloseFile"), at("encoder.UnloadFFmpeg"));
    EXPECT_LT(at("encoder.UnloadFFmpeg"), at("encoder.deleted"));
    EXPECT_EQ(graphs.journal.Count("encoder.CloseFile while running"), 0u);
}

// ------------------------------------------------------------------ a recorder that takes nothing

TEST_F(Recording, ARecorderThatTakesNothingLosesItsBacklogAfterThePool) {
    graphs.encoderScript.hold = true;
    ASSERT_EQ(Open(), 1u);
    ASSERT_EQ(Start(2), 1u);
    std::vector<uint32_t> frame(kFrameBytes / 4, Word(2));
    MediaFrame f{};
    f.data = frame.data();
    LogTail log;
    // The pool has 64 records, so the writes stamped 0 to 63 each find a free one without a retry
    // and nothing is logged yet. The next write is the first to find the free queue empty.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(engine->RecorderWriteOneVideoFrame(0, &f, i * F, kFrameBytes), 1u);
    EXPECT_EQ(Count(Engine::kRecorderVideoPair, true), 64u);
    EXPECT_FALSE(log.Has("no VideoFreeBuffer"));
    const auto begin = Clock::now();
    ASSERT_EQ(engine->RecorderWriteOneVideoFrame(0, &f, 64 * F, kFrameBytes), 1u);
    // The writer gives up after its 41 tries a millisecond apart, counted in
    // tries: the call returns with the encoder held and the card clock
    // standing still. How long the tries take is the scheduler's; only that
    // they were all made is the writer's.
    const auto waited = Clock::now() - begin;
    EXPECT_GE(waited, std::chrono::milliseconds(41));
    EXPECT_EQ(log.Count("RecorderWriteOneVideoFrame ch0 no VideoFreeBuffer!!"), 1u);
    EXPECT_EQ(Count(Engine::kRecorderVideoPair, true), 1u) << "the backlog dropped, the new frame queued";
    MediaFrame head{};
    ASSERT_EQ(engine->Filled(Engine::kRecorderVideoPair).Peek(&head, 0), 1u);
    // The record left is the newest, stamped 64 * F. So the writer threw away the 64 old frames
    // and kept the one it was called with.
    EXPECT_EQ(head.time, 64 * F);

    // The sound has a pool of its own, still untouched by the video drop, so again it takes
    // exactly 64 writes to fill it and one more to force the drop.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(engine->RecorderWriteOneAudioFrame(0, &f, i * F, kAudioBytes), 1u);
    ASSERT_EQ(engine->RecorderWriteOneAudioFrame(0, &f, 64 * F, kAudioBytes), 1u);
    EXPECT_EQ(log.Count(" RecorderWriteOneAudioFrame ch 0 no AudioFreeBuffer!!"), 1u);
    EXPECT_EQ(Count(Engine::kRecorderAudioPair, true), 1u);
}

// ------------------------------------------------------------------ a recorder that cannot write

TEST_F(Recording, ARecorderThatCannotWriteLosesItsTapsAndItsLengthStaysWhereTheFileStopped) {
    std::vector<uint32_t> frame(kFrameBytes / 4, Word(3));
    std::vector<uint32_t> out(kFrameBytes / 4);
    for (const bool graph : {false, true}) {
        SCOPED_TRACE(graph ? "the recording graph" : "the encoder");
        if (graph) {
            ASSERT_EQ(UseGraphRecorder(), 1u);
        }
        ASSERT_EQ(Open(), 1u);
        ASSERT_EQ(Start(2), 1u);
        MediaFrame f{};
        f.data = frame.data();
        // The stamps start at 10 periods so that the length read back can tell a time from a
        // count: three frames are written, yet the length will be 12 or 10 frames.
        for (int i = 10; i < 13; ++i) ASSERT_EQ(engine->RecorderWriteOneVideoFrame(0, &f, i * F, kFrameBytes), 1u);
        if (graph) {
            // The graph's source got two; the writer fails on the second, and
            // the source asks for no third.
            MediaFrame got{};
            got.data = out.data();
            ASSERT_EQ(engine->RecorderGetOneVideoFrame(0, &got, 0), 1u);
            ASSERT_EQ(engine->RecorderGetOneVideoFrame(0, &got, 0), 1u);
            graphs.lastManager->recorderFailed = 1;
        } else {
            // The failure is switched on only once all three frames are in. Otherwise the last
            // good frame, and with it the length, would depend on how far the thread had come.
            ASSERT_TRUE(qn::test::WaitUntil([&] { return graphs.lastEncoder->Video().size() == 3; }));
            graphs.encoderScript.writeFails = true;
        }
        // The taps are cleared by the engine's monitor and not by a call from here, so the test
        // waits for the change. The length is read after it, with no stop made yet.
        EXPECT_TRUE(qn::test::WaitUntil([&] { return engine->Taps() == kNoTaps; })) << "the graph monitor saw it";
        MediaTimeCode length{};
        ASSERT_EQ(engine->RecorderGetCurrentFileLength(0, 0, &length, 0, nullptr), 1u);
        EXPECT_EQ(length.seconds, 0u);
        // The encoder took the frames at 10, 11 and 12 periods, so its length is 12. The graph was
        // handed 10 and 11 and failed on the second, so the last frame in its file is the one at
        // 10.
        EXPECT_EQ(length.frames, graph ? 10u : 12u) << "the last frame the file took";
        EXPECT_EQ(Stop(2), 1u) << "a stop answers as usual";
        // In the graph round the frame at 12 periods is still queued when the recorder fails; the
        // stop has to bring that record back as well.
        EXPECT_EQ(Count(Engine::kRecorderVideoPair, false), 64u);
        graphs.encoderScript.writeFails = false;
        if (graph) graphs.lastManager->recorderFailed = 0;
    }
}

// ------------------------------------------------------------------ the recording graph's getters

TEST_F(Recording, TheGraphGetsEachPlayedFrameWithItsTime) {
    engine->SetMediaOn(true);
    ASSERT_EQ(UseGraphRecorder(), 1u);
    ASSERT_EQ(Open(), 1u);
    ASSERT_EQ(Start(2), 1u);
    std::vector<uint32_t> out(kFrameBytes / 4);
    MediaFrame f{};
    f.data = out.data();
    int64_t last = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        Deliver(Engine::kRender0VideoPair, Word(k));
        Tick();
        // Taking the frame within the loop keeps one record in flight at a time, so the frame and
        // the time returned belong to the tick just made.
        ASSERT_EQ(engine->RecorderGetOneVideoFrame(0, &f, 0), 1u);
        EXPECT_EQ(qn::cardsim::HashCardFrame(out.data(), kFrameBytes), HashOf(k)) << k;
        if (k > 0) {
            EXPECT_EQ(f.time - last, F);
        }
        last = f.time;
    }
    EXPECT_EQ(Count(Engine::kRecorderVideoPair, false), 64u) << "every record went back";
}

TEST_F(Recording, TheVideoGetterAppliesTheVerticalOneTwoOneFilter) {
    // The taps are set by hand and no recorder is started, so no encoder thread can take the
    // record before the getter does.
    engine->SetTaps(kOutputTaps);
    // Rows alternate between two levels: inside, each becomes their mean; the edge rows stay.
    std::vector<uint8_t> in(kFrameBytes), out(kFrameBytes, 0);
    for (int row = 0; row < 576; ++row) std::memset(&in[row * 1440], row % 2 == 0 ? 0x10 : 0x30, 1440);
    MediaFrame src{};
    src.data = in.data();
    ASSERT_EQ(engine->RecorderWriteOneVideoFrame(0, &src, 5 * F, kFrameBytes), 1u);
    MediaFrame dst{};
    dst.data = out.data();
    ASSERT_EQ(engine->RecorderGetOneVideoFrame(0, &dst, kFrameBytes), 1u);
    EXPECT_EQ(dst.time, 5 * F);
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[575 * 1440 + 1439], 0x30);
    // A row inside is (above + 2 x itself + below) / 4. For an odd row that is (16 + 96 + 16) / 4
    // = 32, for an even one (48 + 32 + 48) / 4 = 32, both 0x20. Rows 1 and 574 are the first and
    // last with two neighbours.
    for (const int row : {1, 2, 287, 574}) EXPECT_EQ(out[row * 1440 + 7], 0x20) << row;
    engine->SetTaps(kNoTaps);
}

TEST_F(Recording, TheGettersWaitOnlyWhileATapMayStillBringAFrame) {
    std::vector<uint8_t> buffer(kFrameBytes);
    MediaFrame f{};
    f.data = buffer.data();
    struct Case {
        const char* name;
        RecorderEngine::TapState taps;
        int minMs, maxMs;
    };
    // The output tap is on but the output is held, so no frame comes.
    ASSERT_EQ(engine->VideoPlayLock(), 1u);
    // The bands of allowed time do not overlap (up to 50, 75 to 900, from 990 ms), so each result
    // can belong to one kind of wait only. The wide upper limits leave room for a busy machine.
    for (const Case c : {Case{"no tap", kNoTaps, 0, 50}, Case{"live tap only", kCapturedTaps, 75, 900},
                         Case{"output tap", kOutputTaps, 990, 3000}}) {
        engine->SetTaps(c.taps);
        for (const bool video : {true, false}) {
            if (!video && c.taps == kOutputTaps) continue;  // one wait of a second is enough
            const auto begin = Clock::now();
            const uint32_t result = video ? engine->RecorderGetOneVideoFrame(0, &f, 0)
                                          : engine->RecorderGetOneAudioFrame(0, &f, kAudioBytes);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
            EXPECT_EQ(result, 0u) << c.name;
            EXPECT_GE(ms, c.minMs) << c.name << (video ? " video" : " audio");
            EXPECT_LT(ms, c.maxMs) << c.name << (video ? " video" : " audio");
        }
    }
    engine->VideoPlayUnlock();
    engine->SetTaps(kNoTaps);
}

TEST_F(Recording, ByteCountsThatDoNotFitTheBuffersAreRefused) {
    engine->SetTaps(kOutputTaps);
    // Twice the size of a video buffer, so that even the counts one byte or sixteen bytes too
    // large stay inside the test's own memory.
    std::vector<uint8_t> big(2 * 1658880, 0x11);
    MediaFrame f{};
    f.data = big.data();
    struct Case {
        const char* name;
        bool video, get;
        uint32_t bytes, result;
    };
    for (const Case c : {
             // The limits are tested on both sides: a video write fits up to 1658880 bytes, a
             // sound record up to 8192, and a video get needs room for at least 829440 unless it
             // passes 0 for no count.
             Case{"video write of a whole buffer", true, false, 1658880, 1},
             Case{"video write past the buffer", true, false, 1658881, 0},
             Case{"audio write of a whole record", false, false, 8192, 1},
             Case{"audio write past the record", false, false, 8193, 0},
             Case{"video get without a count", true, true, 0, 1},
             Case{"video get of a frame", true, true, kFrameBytes, 1},
             Case{"video get into a larger buffer", true, true, kFrameBytes + 16, 1},
             Case{"video get into a short buffer", true, true, kFrameBytes - 1, 0},
             Case{"video get of one byte", true, true, 1, 0},
             Case{"audio get of a record", false, true, 8192, 1},
             Case{"audio get of a frame's sound", false, true, kAudioBytes, 1},
             Case{"audio get past the record", false, true, 8193, 0},
         }) {
        if (c.get) {
            // A frame to take, so a refusal is the count's.
            ASSERT_EQ(c.video ? engine->RecorderWriteOneVideoFrame(0, &f, 0, kFrameBytes)
                              : engine->RecorderWriteOneAudioFrame(0, &f, 0, kAudioBytes),
                      1u);
            const uint32_t result = c.video ? engine->RecorderGetOneVideoFrame(0, &f, c.bytes)
                                            : engine->RecorderGetOneAudioFrame(0, &f, c.bytes);
            EXPECT_EQ(result, c.result) << c.name;
        } else {
            const uint32_t result = c.video ? engine->RecorderWriteOneVideoFrame(0, &f, 0, c.bytes)
                                            : engine->RecorderWriteOneAudioFrame(0, &f, 0, c.bytes);
            EXPECT_EQ(result, c.result) << c.name;
        }
        // What the case left goes back.
        for (const uint32_t pair : {Engine::kRecorderVideoPair, Engine::kRecorderAudioPair}) {
            MediaFrame left{};
            // An accepted write and a refused get both leave a record in the filled queue. If it
            // stayed, a later get would take that older record, and the pool would shrink from
            // case to case.
            while (engine->Filled(pair).Peek(&left, 0)) {
                engine->Filled(pair).RemoveHead();
                engine->Free(pair).Push(left);
            }
        }
    }
    engine->SetTaps(kNoTaps);
}

TEST_F(Recording, TwoFramesQueuedBeforeTheFirstGetComeOutInTheirOrderAndEachRecordGoesBackOnce) {
    engine->SetTaps(kOutputTaps);
    for (const bool video : {true, false}) {
        SCOPED_TRACE(video ? "video" : "audio");
        const uint32_t pair = video ? Engine::kRecorderVideoPair : Engine::kRecorderAudioPair;
        const uint32_t bytes = video ? kFrameBytes : kAudioBytes;
        const uint8_t values[2] = {0x21, 0x42};
        for (int i = 0; i < 2; ++i) {
            // The source vector is gone at the end of each pass, before the first get. The right
            // bytes can come out only if the writer copied them into the record.
            std::vector<uint8_t> frame(bytes, values[i]);
            MediaFrame f{};
            f.data = frame.data();
            ASSERT_EQ(Write(video, &f, (3 + i) * F, bytes), 1u);
        }
        for (int i = 0; i < 2; ++i) {
            std::vector<uint8_t> out(bytes, 0);
            MediaFrame got{};
            got.data = out.data();
            ASSERT_EQ(Get(video, &got, bytes), 1u) << "get " << i;
            EXPECT_EQ(got.time, (3 + i) * F) << "get " << i;
            // Every byte has to match, for video as well: a frame of one value passes the 1-2-1
            // filter unchanged, as (33 + 66 + 33) / 4 = 33 for 0x21.
            EXPECT_EQ(std::count(out.begin(), out.end(), values[i]), static_cast<std::ptrdiff_t>(bytes)) << "get " << i;
        }
        EXPECT_TRUE(PoolWhole(pair, 64));
    }
    engine->SetTaps(kNoTaps);
}

// ------------------------------------------------------------------ the pool under the writer's drop

// A pool of `keep` records for the scope: the others of the pair wait aside.
class SmallPool {
public:
    // With 64 records and a keep of 4, sixty are set aside and the writer runs dry after four
    // frames. The object must outlive the threads that use the queue, so the tests declare it
    // ahead of the writer.
    SmallPool(RecorderEngine& engine, uint32_t pair, uint32_t keep) : free_(engine.Free(pair)) {
        MediaFrame record{};
        while (free_.GetCount() > keep && free_.PopHead(&record)) aside_.push_back(record);
    }
    ~SmallPool() {
        for (const MediaFrame& record : aside_) free_.Push(record);
    }
    // A copy would hold the same records and push them a second time when it is destroyed.
    SmallPool(const SmallPool&) = delete;
    SmallPool& operator=(const SmallPool&) = delete;

private:
    CKxQueue<MediaFrame>& free_;
    std::vector<MediaFrame> aside_;
};

// The writer of one stream on a thread of its own, as fast as the writer
// takes frames: frame k (time k periods) is painted by `paint`. With the pool
// full for 41 ms the writer drops the backlog and goes on.
class UnpacedWriter {
public:
    using Paint = std::function<void(uint8_t*, int64_t)>;
    // The thread starts while the object is still being constructed. That works because `thread_`
    // is the last member: `stop_` and `frame_` are declared before it and so are ready when the
    // loop first reads them.
    UnpacedWriter(RecorderEngine& engine, bool video, uint32_t bytes, Paint paint)
        : frame_(video ? 1658880 : 8192), thread_([this, &engine, video, bytes, paint] {
              MediaFrame f{};
              f.data = frame_.data();
              // The number goes up whether or not the write succeeded, so no two frames share a
              // number or a time. Dropped frames show as gaps and never as repeats.
              for (int64_t k = 0; !stop_; ++k) {
                  paint(frame_.data(), k);
                  if (video) {
                      engine.RecorderWriteOneVideoFrame(0, &f, k * F, bytes);
                  } else {
                      engine.RecorderWriteOneAudioFrame(0, &f, k * F, bytes);
                  }
              }
          }) {}
    ~UnpacedWriter() { Stop(); }
    // Waits for the write in progress to return, retries included. It can be called again, since
    // the joinable check makes the destructor's call harmless after an explicit stop.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<uint8_t> frame_;
    std::thread thread_;
};

// Bytes that tell frame k; never those of a fresh record.
uint8_t Level(int64_t k) { return static_cast<uint8_t>(16 + k % 200); }
// One value for the whole buffer makes a mix of two frames visible as a wrong byte count, and the
// vertical filter leaves such a frame as it is.
void PaintLevel(uint8_t* data, uint32_t bytes, int64_t k) { std::memset(data, Level(k), bytes); }

// The taker's steps in a probe: rounds of one step that measures how long
// the writer waits before it drops, then kSweep steps 0.25 ms apart around
// that wait.
constexpr uint32_t kSweep = 16;
constexpr uint32_t kRound = kSweep + 1;
// Six rounds of 17 steps, 102 in all. Each round opens with a step that waits for a drop, which is
// where the tests get their minimum of kProbeSteps / kRound = 6 drops.
constexpr uint32_t kProbeSteps = 6 * kRound;

// Times the taker's steps against the writer's drops: each step waits until
// the writer has used up the free records, then about as long as the writer
// then waits before it drops the backlog (41 retries of 1 ms; longer on a busy
// machine, so it is measured: a step that measures waits for the drop
// itself), from 3 ms less to 1 ms more, so that what the taker does next
// falls before, inside and after a drop. `drops` counts the writer's drops so
// far (its log lines).
class DropAligner {
public:
    DropAligner(CKxQueue<MediaFrame>& free, std::function<uint32_t()> drops) : free_(free), drops_(std::move(drops)) {}
    void Step(uint32_t i) {
        const auto empty = WaitWhile([&] { return free_.GetCount() != 0; });
        // Measured anew at the start of every round, so that the 16 steps after it aim at the wait
        // as it is under the present load.
        if (i % kRound == 0) {
            const uint32_t before = drops_();
            wait_ = WaitWhile([&] { return drops_() == before; }) - empty;
            return;
        }
        // The index runs from 1 to 16 here, giving -2.75 ms to +1 ms. Index 4 is 2 ms early: with
        // a measured wait of 41 ms it wakes 39 ms after the pool ran dry. Index 12 falls on the
        // expected drop.
        const auto offset =
            std::chrono::microseconds(250) * static_cast<int>(i % kRound) - std::chrono::milliseconds(3);
        std::this_thread::sleep_until(empty + wait_ + offset);
    }

private:
    // Polls every 100 us while `holds` (at most 2 s); when it stopped.
    template <typename Holds>
    static Clock::time_point WaitWhile(Holds holds) {
        // The limit of 2 s keeps a writer that never drops from hanging the test; the missing
        // drops then show in the count of log lines.
        const auto start = Clock::now();
        while (holds() && Clock::now() - start < std::chrono::seconds(2)) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return Clock::now();
    }
    CKxQueue<MediaFrame>& free_;
    std::function<uint32_t()> drops_;
    Clock::duration wait_ = std::chrono::milliseconds(41);
};

TEST_F(Recording, AWriterDroppingWhileTheGraphTakesFramesKeepsThePoolWholeAndEveryFrameItsOwn) {
    engine->SetTaps(kOutputTaps);
    for (const bool video : {true, false}) {
        SCOPED_TRACE(video ? "video" : "audio");
        const uint32_t pair = video ? Engine::kRecorderVideoPair : Engine::kRecorderAudioPair;
        const uint32_t bytes = video ? kFrameBytes : kAudioBytes;
        const std::string dropLine = video ? "no VideoFreeBuffer" : "no AudioFreeBuffer";
        // A new tail for each stream, so that the drops counted belong to this round.
        LogTail log;
        uint32_t got = 0, torn = 0, repeated = 0;
        {
            SmallPool pool(*engine, pair, 4);
            UnpacedWriter writer(*engine, video, bytes, [bytes](uint8_t* d, int64_t k) { PaintLevel(d, bytes, k); });
            std::vector<uint8_t> out(bytes);
            // Starts below zero so that frame 0 does not count as a repeat.
            int64_t last = -1;
            DropAligner aligner(engine->Free(pair), [&] { return log.Count(dropLine); });
            for (uint32_t i = 0; i < kProbeSteps; ++i) {
                MediaFrame f{};
                f.data = out.data();
                // A successful get puts its record back, the writer fills it at once, and the pool
                // is dry again. That is the state from which the next aligner step times the drop.
                if (Get(video, &f, bytes) == 1) {
                    ++got;
                    const int64_t k = f.time / F;
                    // Gaps in the numbers are expected, since a drop loses frames. A number that
                    // stays or goes back means a record was handed out again or out of turn.
                    repeated += k <= last ? 1 : 0;
                    last = k;
                    // The time names the frame and the level must match it throughout. A record
                    // that the writer refilled during the copy would show bytes of another frame.
                    torn += std::count(out.begin(), out.end(), Level(k)) != static_cast<std::ptrdiff_t>(bytes) ? 1 : 0;
                }
                aligner.Step(i);
            }
            // The writer has to be finished before the leftovers go back, or it would fill them
            // again. After that the small pool returns the sixty others, and the 64 can be
            // checked.
            writer.Stop();
            MediaFrame left{};
            while (engine->Filled(pair).PopHead(&left)) engine->Free(pair).Push(left);
        }
        EXPECT_GE(log.Count(dropLine), kProbeSteps / kRound)
            << "the writer dropped its backlog while frames were taken";
        // One get of the 102 may come back empty.
        EXPECT_GE(got, kProbeSteps - 1);
        EXPECT_EQ(torn, 0u) << "of " << got << " frames taken";
        EXPECT_EQ(repeated, 0u) << "of " << got << " frames taken";
        EXPECT_TRUE(PoolWhole(pair, 64));
    }
    engine->SetTaps(kNoTaps);
}

// The engine with the real FFmpeg recorder writing a file.
class RecordingToFile : public Recording {
protected:
    void SetUp() override {
        // Set before the base SetUp, which creates and opens the engine.
        graphs.realEncoder = true;
        Recording::SetUp();
    }
    // As a member it lasts until after TearDown, which destroys the engine, so the directory
    // outlives whatever the recorder still does with its file.
    qn::test::TempDir dir{"qn-recpool"};
};

TEST_F(RecordingToFile, AWriterDroppingWhileTheEncoderTakesFramesKeepsThePoolsWholeAndEveryPictureItsOwn) {
    // One stream comes as fast as the writer takes it, the other a frame at a
    // time around the period, so that the encoder, which takes them in turn,
    // falls behind on the first: its writer drops while the encoder takes.
    for (const bool videoUnpaced : {true, false}) {
        SCOPED_TRACE(videoUnpaced ? "pictures unpaced" : "sound unpaced");
        const std::string path = dir.path() + (videoUnpaced ? "/pictures.mpg" : "/sound.mpg");
        ASSERT_EQ(engine->RecorderOpen(0, 0, 1, qn::os::Utf8ToWide(path).c_str()), 1u);
        ASSERT_EQ(Start(2), 1u);
        const std::string dropLine = videoUnpaced ? "no VideoFreeBuffer" : "no AudioFreeBuffer";
        LogTail log;
        {
            SmallPool videoPool(*engine, Engine::kRecorderVideoPair, 4);
            SmallPool audioPool(*engine, Engine::kRecorderAudioPair, 4);
            const auto picture = [](uint8_t* d, int64_t k) {
                // The picture carries its number in its image, so that the inspection can read it
                // back from the decoded file and find out which frame each one was.
                qn::test::FillYuy2Frame(d, 720, 576, static_cast<int>(k));
            };
            const auto sound = [](uint8_t* d, int64_t k) { PaintLevel(d, kAudioBytes, k); };
            UnpacedWriter writer(*engine, videoUnpaced, videoUnpaced ? kFrameBytes : kAudioBytes,
                                 videoUnpaced ? UnpacedWriter::Paint(picture) : UnpacedWriter::Paint(sound));
            std::vector<uint8_t> frame(videoUnpaced ? kAudioBytes : kFrameBytes);
            MediaFrame f{};
            f.data = frame.data();
            DropAligner aligner(engine->Free(videoUnpaced ? Engine::kRecorderVideoPair : Engine::kRecorderAudioPair),
                                [&] { return log.Count(dropLine); });
            for (uint32_t i = 0; i < kProbeSteps; ++i) {
                // The step comes before the write here: the slower stream's frame is what lets the
                // encoder move on and take from the crowded queue, so its arrival is what gets
                // aimed at the drop.
                aligner.Step(i);
                if (videoUnpaced) {
                    sound(frame.data(), i);
                    ASSERT_EQ(engine->RecorderWriteOneAudioFrame(0, &f, i * F, kAudioBytes), 1u);
                } else {
                    picture(frame.data(), i);
                    ASSERT_EQ(engine->RecorderWriteOneVideoFrame(0, &f, i * F, kFrameBytes), 1u);
                }
            }
            writer.Stop();
            EXPECT_GE(log.Count(dropLine), kProbeSteps / kRound) << "the writer dropped while the encoder took frames";
            // The stop comes after the writer has ended and while the small pools still exist. It
            // empties both queues into the free ones, and only then are the records set aside
            // added back.
            ASSERT_EQ(Stop(2), 1u);
        }
        EXPECT_TRUE(PoolWhole(Engine::kRecorderVideoPair, 64));
        EXPECT_TRUE(PoolWhole(Engine::kRecorderAudioPair, 64));
        const qn::test::MediaInspection file = qn::test::InspectMedia(path);
        ASSERT_TRUE(file.opened) << file.error;
        const qn::test::InspectedStream* v = file.First("video");
        ASSERT_NE(v, nullptr);
        // A minimum of pictures, so that the two zero counts below are not met by a nearly empty
        // file.
        EXPECT_GT(v->frames, 10);
        // Every picture is one of the frames written, whole, and none twice.
        uint32_t unreadable = 0, outOfTurn = 0;
        int last = -1;
        for (const int n : v->numbers) {
            unreadable += n < 0 ? 1 : 0;
            if (n >= 0) {
                // Numbers may skip, as dropped pictures never reach the file, but each must be
                // higher than the last readable one. Unreadable pictures are counted apart and do
                // not move `last`.
                outOfTurn += n <= last ? 1 : 0;
                last = n;
            }
        }
        EXPECT_EQ(unreadable, 0u) << "of " << v->frames;
        EXPECT_EQ(outOfTurn, 0u) << "of " << v->frames;
    }
}

}  // namespace
