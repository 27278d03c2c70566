// The push sources into the recording writers with their frames from the
// play engine on the simulated card under its manual clock: the engine
// records its composed output for a recording graph (recorder type 3, the
// graph manager a fake), numbered pictures go on air one a tick, and the
// sources take them out through the engine's recorder getters into the AVI
// multiplexer and the file writer; the file is read back through libavformat.
//
// The engine's audio output thread idles in this fixture (the tests move
// the video output thread tick by tick), so each tick the test writes the
// tone's frame into the recorder's audio queue through the engine's own
// writer, stamped as that thread stamps it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/filters/PushSourceChain.h"
#include "tests/filters/ScriptedExchange.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/sdk/engine/OutputEngineFixture.h"
#include "tests/support/FrameCode.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("pushrec", 1);

using namespace qn::filters;
using namespace qn::filters::test;
using Engine = CPlayCardMainFunc;

namespace {

constexpr int kFrames = 50;
constexpr int64_t F = 400000;
constexpr int64_t kLead = 8 * F;

class RecordingEngine final : public qn::test::OutputEngine {
public:
    using OutputEngine::OutputEngine;
    ~RecordingEngine() override { Close(1, 1); }
    int64_t RecorderStartTime() {
        int64_t t = 0;
        WithState([&] { t = m_rtRecorderStart; });
        return t;
    }
};

// The sources' recorder calls go to the engine; counts what they asked and got.
class EngineRecorder final : public ExchangeScript {
public:
    explicit EngineRecorder(RecordingEngine& engine) : engine_(engine) {}
    uint32_t RecorderGetOneVideoFrame(MediaFrame* frame, uint32_t bytes, uint32_t) override {
        videoAsks.fetch_add(1);
        const uint32_t got = engine_.RecorderGetOneVideoFrame(0, frame, bytes);
        videoGot.fetch_add(got);
        return got;
    }
    uint32_t RecorderGetOneAudioFrame(MediaFrame* frame, uint32_t bytes, uint32_t) override {
        audioAsks.fetch_add(1);
        const uint32_t got = engine_.RecorderGetOneAudioFrame(0, frame, bytes);
        audioGot.fetch_add(got);
        return got;
    }
    // Every frame taken, and each source asking again (its last sample went downstream).
    bool AllTaken() const {
        return videoGot.load() == kFrames && audioGot.load() == kFrames && videoAsks.load() > kFrames &&
               audioAsks.load() > kFrames;
    }
    std::atomic<int> videoAsks{0}, videoGot{0}, audioAsks{0}, audioGot{0};

private:
    RecordingEngine& engine_;
};

class FromTheEngine : public CardIoTest {
protected:
    void SetUp() override {
        CardIoTest::SetUp();
        engine = std::make_unique<RecordingEngine>(board);
        engine->SetOpenMode(1);
        ASSERT_EQ(engine->Open(1, 1), 1u);
        engine->journalTaps = false;
        AdvanceFrames(300);
        ASSERT_TRUE(engine->Begin());
        started = true;
    }
    void TearDown() override {
        if (started) engine->End();
        engine.reset();
        CardIoTest::TearDown();
    }
    void Tick() { ASSERT_TRUE(qn::test::TickOnManualClock(*engine, *clock_)); }
    // Picture k of 720x576 into the media queue, due at the next tick.
    void DeliverPicture(int k) {
        MediaFrame f{};
        ASSERT_EQ(engine->Free(Engine::kRender0VideoPair).Peek(&f, 0), 1u);
        engine->Free(Engine::kRender0VideoPair).RemoveHead();
        f.time = engine->State().now + F - kLead;
        f.sourceWidth = 720;
        f.sourceHeight = 576;
        qn::test::FillYuy2Frame(static_cast<uint8_t*>(f.data), 720, 576, k);
        ASSERT_EQ(engine->Filled(Engine::kRender0VideoPair).Push(f), 1u);
    }

    qn::test::FakeMediaGraphFactory graphs;
    std::unique_ptr<RecordingEngine> engine;
    bool started = false;
};

TEST_F(FromTheEngine, FiftyPlayedFramesAndTheirSoundAreReadBackInOrder) {
    engine->SetMediaOn(true);
    RecorderConfiguration config{3, 5000, 0, 1, 0, 576, 720};
    ASSERT_EQ(engine->RecorderConfig(0, 0, &config, 1, L""), 1u);
    ASSERT_EQ(engine->RecorderOpen(0, 0, 1, L"take.avi"), 1u);
    ASSERT_EQ(engine->RecorderStart(2, 0, 0, nullptr), 1u);

    EngineRecorder recorder(*engine);
    ScopedScript scoped(recorder);
    PushSourceChain chain("from-the-engine.avi");
    ASSERT_NO_FATAL_FAILURE(chain.Start());

    std::vector<int16_t> tone(2 * 1920);
    for (int k = 0; k < kFrames; ++k) {
        DeliverPicture(k);
        ASSERT_NO_FATAL_FAILURE(Tick());
        // The tick's sound, as the audio output thread writes it for the recorder.
        qn::test::FillTone(tone.data(), 1920, 2, 48000, int64_t{k} * 1920);
        MediaFrame sound{};
        sound.data = tone.data();
        const int64_t time = engine->State().now + kLead - engine->RecorderStartTime();
        ASSERT_EQ(engine->RecorderWriteOneAudioFrame(0, &sound, time, 7680), 1u);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!recorder.AllTaken() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(recorder.AllTaken()) << recorder.videoGot.load() << " pictures, " << recorder.audioGot.load()
                                     << " sound frames";
    // A source waiting in the engine's getter ends its wait within the getter's bound.
    const auto before = std::chrono::steady_clock::now();
    chain.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    ASSERT_EQ(engine->RecorderStop(2, 0, 0, nullptr), 1u);

    chain.ExpectReadBack(kFrames);
}

}  // namespace
