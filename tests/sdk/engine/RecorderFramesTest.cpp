// Recording on the simulated card under its manual clock, with the fake
// encoder and graph manager: opening loads the libraries, the taps go on only
// with a running recorder, the encoder gets exactly the frames put on air (or
// the live input) in order and one period apart, a stop and a close end its
// thread and drain the queues; the recording graph's getters (the 1-2-1
// filter, their waits, the byte counts); and a recorder that takes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "sdk/base/MemOps.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/sdk/engine/OutputEngineFixture.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("recframes", 1);

namespace {

using qn::test::EncodedFrame;
using qn::test::FakeMediaGraphFactory;
using qn::test::LogTail;
using Clock = std::chrono::steady_clock;
using Engine = CPlayCardMainFunc;
constexpr int64_t F = 400000;
constexpr int64_t kLead = 8 * F;
constexpr uint32_t kFrameBytes = 829440;
constexpr uint32_t kAudioBytes = 7680;

class RecorderEngine : public qn::test::OutputEngine {
public:
    using OutputEngine::OutputEngine;
    // The threads end before any level of the engine goes.
    ~RecorderEngine() override { Close(1, 1); }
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
    const uint32_t y = 32 + k % 200;
    return y | 0x8000u | y << 16 | 0x80000000u;
}
uint64_t HashOf(uint32_t k) {
    std::vector<uint32_t> frame(kFrameBytes / 4, Word(k));
    return qn::cardsim::HashCardFrame(frame.data(), kFrameBytes);
}

class Recording : public CardIoTest {
protected:
    void SetUp() override {
        CardIoTest::SetUp();
        graphs.hasher = &qn::cardsim::HashCardFrame;
        engine = std::make_unique<RecorderEngine>(board);
        engine->SetOpenMode(1);
        ASSERT_EQ(engine->Open(1, 1), 1u);
        engine->journalTaps = false;
        AdvanceFrames(300);
        ASSERT_TRUE(engine->Begin());
        started = true;
        graphs.journal.Clear();
    }
    void TearDown() override {
        if (started) engine->End();
        engine.reset();
        CardIoTest::TearDown();
    }

    int64_t EngineTime() {
        int64_t t = 0;
        engine->GetCardTime(0, &t);
        return t;
    }
    void Tick() { ASSERT_TRUE(qn::test::TickOnManualClock(*engine, *clock_)); }
    int64_t Now() { return engine->State().now; }
    // One frame of `word` into a pair's filled queue, due at the next tick.
    void Deliver(uint32_t pair, uint32_t word) {
        MediaFrame f{};
        ASSERT_EQ(engine->Free(pair).Peek(&f, 0), 1u);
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
        std::memset(f.data, 0, 1658880);
        std::memset(f.data, 0xFF, 1658880 / 2);
        ASSERT_EQ(engine->Filled(Engine::kCgPair).Push(f), 1u);
    }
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
        RecorderConfiguration c{3, 5000, 0, 1, 0, 576, 720};
        return engine->RecorderConfig(0, 0, &c, 1, L"");
    }
    uint32_t Count(uint32_t pair, bool filled) {
        return (filled ? engine->Filled(pair) : engine->Free(pair)).GetCount();
    }

    FakeMediaGraphFactory graphs;
    std::unique_ptr<RecorderEngine> engine;
    bool started = false;
};

// ------------------------------------------------------------------ open, start, stop

TEST_F(Recording, TheTapsGoOnOnlyOnceTheEncoderRuns) {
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
    ASSERT_EQ(Open(), 1u);
    EXPECT_EQ(graphs.journal.Count("encoder.LoadFFmpeg"), 0u) << "loaded once until a stop";

    EXPECT_EQ(Start(3), 0u);
    graphs.encoderScript.startResult = 0;
    EXPECT_EQ(Start(2), 0u);
    EXPECT_EQ(engine->Taps(), kNoTaps) << "a failed start leaves no tap without a consumer";
    graphs.encoderScript.startResult = 1;

    ASSERT_EQ(Start(2), 1u);
    EXPECT_EQ(engine->Taps(), kOutputTaps);
    EXPECT_EQ(engine->RecorderStartTime(), EngineTime());
    ASSERT_EQ(Start(1), 1u) << "the other mode with the thread already running";
    EXPECT_EQ(engine->Taps(), kCapturedTaps);
    EXPECT_EQ(graphs.journal.Count("encoder.StartEncoderThread"), 2u) << "the refused start and the first one";

    EXPECT_EQ(Stop(2), 1u);
    EXPECT_EQ(engine->Taps(), kCapturedTaps) << "stopping one mode leaves the other's taps";
    EXPECT_EQ(Stop(1), 0u) << "the encoder stopped with the first stop";
    EXPECT_EQ(engine->Taps(), kNoTaps);
    graphs.journal.Clear();
    ASSERT_EQ(Open(), 1u);
    EXPECT_EQ(graphs.journal.Count("encoder.LoadFFmpeg"), 1u) << "a stop releases the libraries";
}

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
    RecorderConfiguration none{2, 5000, 0, 1, 0, 0, 0};
    ASSERT_EQ(engine->RecorderConfig(0, 0, &none, 1, L""), 1u);
    EXPECT_EQ(Open(), 0u);
    EXPECT_EQ(Start(2), 0u);
    EXPECT_EQ(engine->Taps(), kNoTaps);
}

TEST(RecorderStart, NeedsTheCardsClock) {
    // Without the card's channel object there is no clock to count the recorded times from.
    FakeMediaGraphFactory graphs;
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
    engine->SetWriteCard(true);
    engine->SetMediaOn(true);
    DeliverHalfWhiteOverlay();
    Tick();
    ASSERT_EQ(Open(), 1u);
    ASSERT_EQ(Start(2), 1u);
    constexpr uint32_t kFrames = 6;
    // The frame each tick wrote to the card.
    std::vector<uint64_t> played;
    for (const uint32_t cg : {0u, 1u}) {
        ASSERT_EQ(engine->RecorderCgEnable(cg), 1u);
        for (uint32_t k = 0; k < kFrames; ++k) {
            Deliver(Engine::kRender0VideoPair, Word(cg * kFrames + k));
            Tick();
            played.push_back(qn::cardsim::HashCardFrame(engine->State().composer.OutputFrame(), kFrameBytes));
        }
    }
    const auto got = WaitForVideo(2 * kFrames);
    ASSERT_EQ(got.size(), 2 * kFrames);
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
    graphs.encoderScript.hold = true;
    ASSERT_EQ(Open(), 1u);
    ASSERT_EQ(Start(2), 1u);
    std::vector<uint32_t> frame(kFrameBytes / 4, Word(1));
    MediaFrame f{};
    f.data = frame.data();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(engine->RecorderWriteOneVideoFrame(0, &f, i * F, kFrameBytes), 1u);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(engine->RecorderWriteOneAudioFrame(0, &f, i * F, kAudioBytes), 1u);
    EXPECT_EQ(Count(Engine::kRecorderVideoPair, true), 3u);
    EXPECT_EQ(Count(Engine::kRecorderAudioPair, true), 2u);
    graphs.journal.Clear();
    ASSERT_EQ(Stop(1), 1u) << "a stop of the other mode still stops the encoder";
    EXPECT_EQ(engine->Taps(), kOutputTaps);
    // The graph monitor polls beside the stop.
    EXPECT_EQ(qn::test::CallsBesidesPolls(graphs.journal),
              (std::vector<std::string>{"encoder.StopEncoderThread", "encoder.CloseFile"}));
    for (const uint32_t pair : {Engine::kRecorderVideoPair, Engine::kRecorderAudioPair}) {
        EXPECT_EQ(Count(pair, true), 0u) << pair;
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
    started = false;
    graphs.journal.Clear();
    ASSERT_EQ(engine->Close(1, 1), 1u);
    const auto calls = graphs.journal.Calls();
    const auto at = [&](const std::string& call) {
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
    for (int i = 0; i < 64; ++i) ASSERT_EQ(engine->RecorderWriteOneVideoFrame(0, &f, i * F, kFrameBytes), 1u);
    EXPECT_EQ(Count(Engine::kRecorderVideoPair, true), 64u);
    EXPECT_FALSE(log.Has("no VideoFreeBuffer"));
    const auto begin = Clock::now();
    ASSERT_EQ(engine->RecorderWriteOneVideoFrame(0, &f, 64 * F, kFrameBytes), 1u);
    const auto waited = Clock::now() - begin;
    EXPECT_GE(waited, std::chrono::milliseconds(41));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_EQ(log.Count("RecorderWriteOneVideoFrame ch0 no VideoFreeBuffer!!"), 1u);
    EXPECT_EQ(Count(Engine::kRecorderVideoPair, true), 1u) << "the backlog dropped, the new frame queued";
    MediaFrame head{};
    ASSERT_EQ(engine->Filled(Engine::kRecorderVideoPair).Peek(&head, 0), 1u);
    EXPECT_EQ(head.time, 64 * F);

    for (int i = 0; i < 64; ++i) ASSERT_EQ(engine->RecorderWriteOneAudioFrame(0, &f, i * F, kAudioBytes), 1u);
    ASSERT_EQ(engine->RecorderWriteOneAudioFrame(0, &f, 64 * F, kAudioBytes), 1u);
    EXPECT_EQ(log.Count(" RecorderWriteOneAudioFrame ch 0 no AudioFreeBuffer!!"), 1u);
    EXPECT_EQ(Count(Engine::kRecorderAudioPair, true), 1u);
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
    std::vector<uint8_t> big(2 * 1658880, 0x11);
    MediaFrame f{};
    f.data = big.data();
    struct Case {
        const char* name;
        bool video, get;
        uint32_t bytes, result;
    };
    for (const Case c : {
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
            while (engine->Filled(pair).Peek(&left, 0)) {
                engine->Filled(pair).RemoveHead();
                engine->Free(pair).Push(left);
            }
        }
    }
    engine->SetTaps(kNoTaps);
}

}  // namespace
