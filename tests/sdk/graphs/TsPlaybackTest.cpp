// A recording made into memory plays through the transport-stream graph onto
// the card: the recorder writes numbered frames and their tone into its
// transport-stream memory output; the test TS source reads them through the
// output's read interface, the test demultiplexer (the system filters' core
// demultiplexer over what its input pin receives) finds program 0's PIDs, the
// graph chooses the system filters' decoders, and the kit's video renderer
// hands each decoded picture to the Render1 exchange of an engine on the
// simulated card under its manual clock. The test takes every frame out of
// that exchange as the output thread would and reads its number.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "filters/videorenderer/VideoRenderer.h"
#include "platform/com/Runtime.h"
#include "sdk/graphs/DXGraph.h"
#include "sdk/graphs/TsFilterGraph.h"
#include "sdk/graphs/recorder/TsRing.h"
#include "tests/filters/ScriptedExchange.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/sdk/engine/OutputEngineFixture.h"
#include "tests/sdk/graphs/RecorderQueueFixture.h"
#include "tests/sdk/graphs/TsTestFilters.h"
#include "tests/support/FrameCode.h"
#include "tests/support/RegisteredModules.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Slowdown.h"

QN_SIM_TEST_ENVIRONMENT("tsplay", 1);

namespace {

[[maybe_unused]] ::testing::Environment* const kModules = ::testing::AddGlobalTestEnvironment(
    new qn::com::test::RegisteredModules(QN_REGSVR, {QN_AVFILTERS_MODULE, QN_TEST_RENDERERS_MODULE}));

using qn::filters::test::ExchangePath;
using Engine = CPlayCardMainFunc;

// Frames recorded; the last two or three are still in the encoder (its B
// pictures wait for the next reference) when the recording stops, so only the
// first kShown are sure to reach the card.
constexpr int kRecorded = 40;
constexpr int kShown = 34;

// The renderer's calls go to the engine; what reaches its Render1 video
// exchange is taken out again at once (as its output thread would) and the
// picture's number noted.
class Render1Exchange final : public qn::filters::test::ExchangeScript {
public:
    explicit Render1Exchange(qn::test::OutputEngine& engine) : engine_(engine) {}

    uint32_t GetDirectShowTimer(uint64_t* time, uint32_t card) override {
        int64_t t = 0;
        if (card != 0 || !engine_.GetCardTime(0, &t)) return 0;
        *time = static_cast<uint64_t>(t) / 100;
        return 1;
    }
    uint32_t GetVideoFrameBuffer(ExchangePath path, MediaFrame* out, uint32_t card) override {
        if (path != ExchangePath::Render1 || card != 0) return Wrong();
        return engine_.Render1GetVideoFrameBuffer(out);
    }
    uint32_t RenderOneVideoFrame(ExchangePath path, MediaFrame frame, uint32_t card) override {
        if (path != ExchangePath::Render1 || card != 0) return Wrong();
        const uint32_t result = engine_.Render1RenderOneVideoFrame(frame);
        CKxQueue<MediaFrame>& filled = engine_.Filled(Engine::kRender1VideoPair);
        MediaFrame out{};
        while (filled.Peek(&out, 0)) {
            filled.RemoveHead();
            const int number =
                out.sourceWidth == qn::test::kWidth && out.sourceHeight == qn::test::kHeight
                    ? qn::test::ReadFrameNumber(static_cast<const uint8_t*>(out.data), qn::test::kWidth * 2, 2,
                                                qn::test::kWidth, qn::test::kHeight)
                    : -2;
            {
                std::lock_guard<std::mutex> hold(lock_);
                numbers_.push_back(number);
            }
            engine_.Free(Engine::kRender1VideoPair).Push(out);
        }
        return result;
    }
    std::vector<int> Numbers() {
        std::lock_guard<std::mutex> hold(lock_);
        return numbers_;
    }
    std::atomic<int> wrong{0};

private:
    uint32_t Wrong() {
        wrong.fetch_add(1);
        return 0;
    }
    qn::test::OutputEngine& engine_;
    std::mutex lock_;
    std::vector<int> numbers_;
};

CUnknown* MakeVideoRenderer(IUnknown* outer, HRESULT* result) {
    return CQuarnelVideoRenderer::CreateInstance(outer, result, qn::filters::test::ScriptedExchange());
}

const qn::com::FactoryEntry kRenderer[] = {
    {L"video renderer over the test exchange", &CLSID_QuarnelVideoRenderer, &MakeVideoRenderer, nullptr},
};

class TsPlayback : public CardIoTest {
protected:
    void SetUp() override {
        CardIoTest::SetUp();
        if (HasFatalFailure()) return;
        engine = std::make_unique<qn::test::OutputEngine>(board);
        engine->SetOpenMode(1);
        ASSERT_EQ(engine->Open(1, 1), 1u);
        exchange = std::make_unique<Render1Exchange>(*engine);
        scoped = std::make_unique<qn::filters::test::ScopedScript>(*exchange);
        qn::graphs::test::SetTsTestFilterSetup(&setup);
        ASSERT_EQ(qn::com::RegisterClassesInProcess(qn::graphs::test::TsTestFilterClasses(),
                                                    qn::graphs::test::kTsTestFilterClasses, cookies),
                  S_OK);
        ASSERT_EQ(qn::com::RegisterClassesInProcess(kRenderer, 1, cookies + 2), S_OK);
    }
    void TearDown() override {
        for (DWORD cookie : cookies) {
            if (cookie != 0) CoRevokeClassObject(cookie);
        }
        qn::graphs::test::SetTsTestFilterSetup(nullptr);
        if (recorder) recorder->CloseBuffer();
        scoped.reset();
        if (engine) {
            EXPECT_EQ(engine->Close(1, 1), 1u);
        }
        engine.reset();
        CardIoTest::TearDown();
    }

    // Numbered frames and their tone, kFrame100ns apart, into the memory
    // output; the output stays open for the source to read.
    void Record(int frames) {
        recorder = std::make_unique<CFFmpegEncoderPro>(nullptr);
        recorder->SetRingPackets(40000);
        ASSERT_TRUE(qn::test::LoadRecorder(*recorder));
        ASSERT_TRUE(queues.GiveTo(*recorder));
        ASSERT_EQ(recorder->OpenBuffer(), 1u);
        ASSERT_EQ(recorder->StartEncoderThread(), 1u);
        const int64_t t = 100 * qn::test::kFrame100ns;
        for (int k = 0; k < frames; ++k) {
            ASSERT_TRUE(queues.QueueVideo(t + k * qn::test::kFrame100ns, k));
            ASSERT_TRUE(queues.QueueAudio(t + k * qn::test::kFrame100ns, k));
        }
        ASSERT_TRUE(queues.WaitAllFree(static_cast<int>(120000 * qn::test::kSlowdown)));
        recorder->StopEncoderThread();
        ASSERT_GT(recorder->GetTsPacketCount(), 0u);
        setup.feed = [this](uint8_t* to, int32_t packets) {
            return recorder->ReadTsPackets(to, packets, qn::recorder::TsRing::kPacketSize);
        };
    }
    // Waits (bounded) until the exchange has seen `count` frames.
    bool WaitForFrames(std::size_t count) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(60000 * qn::test::kSlowdown));
        while (exchange->Numbers().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    qn::test::FakeMediaGraphFactory graphs;
    std::unique_ptr<qn::test::OutputEngine> engine;
    std::unique_ptr<Render1Exchange> exchange;
    std::unique_ptr<qn::filters::test::ScopedScript> scoped;
    qn::graphs::test::TsTestFilterSetup setup;
    DWORD cookies[3] = {0, 0, 0};
    qn::test::RecorderQueuePairs queues{16};
    std::unique_ptr<CFFmpegEncoderPro> recorder;
    qn::test::RecorderLog log;
};

TEST_F(TsPlayback, TheFramesOfAMemoryRecordingReachTheRender1ExchangeDecodedAndInOrder) {
    ASSERT_NO_FATAL_FAILURE(Record(kRecorded));
    {
        CTSFilterGraph graph(0, 0);
        ASSERT_EQ(graph.Create(), 1);
        ASSERT_EQ(graph.OpenWithPids(256, 257, 3, 0, 188, 0, &log.writer), 1) << log.Text();
        EXPECT_EQ(setup.source.card.load(), 0);
        EXPECT_EQ(setup.source.packetSize.load(), 188);
        EXPECT_EQ(setup.source.log.load(), &log.writer);
        ASSERT_NE(graph.Builder(), nullptr);
        CLSID decoder{};
        ASSERT_EQ(graph.Builder()->GetVideoDecoders().size(), 1u);
        EXPECT_EQ(graph.Builder()->GetVideoDecoders()[0]->GetClassID(&decoder), S_OK);
        EXPECT_EQ(decoder, CLSID_QuarnelMpegVideoDecoder);
        ASSERT_EQ(graph.Builder()->GetAudioDecoders().size(), 1u);
        EXPECT_EQ(graph.Builder()->GetAudioDecoders()[0]->GetClassID(&decoder), S_OK);
        EXPECT_EQ(decoder, CLSID_ElecardAudioDecoder);

        EXPECT_EQ(graph.Play(), 1);
        ASSERT_TRUE(WaitForFrames(kShown)) << exchange->Numbers().size() << " frames reached the exchange";
        const std::vector<int> numbers = exchange->Numbers();
        for (int k = 0; k < kShown; ++k) EXPECT_EQ(numbers[k], k) << "frame " << k;
        for (std::size_t k = kShown; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], static_cast<int>(k));
        EXPECT_EQ(exchange->wrong.load(), 0) << "only card 0's Render1 exchange";

        EXPECT_EQ(graph.Stop(), 1) << log.Text();
        EXPECT_EQ(setup.source.stops.load(), 1);
        EXPECT_EQ(log.Count("Filter Run!!"), 1u);
        EXPECT_EQ(log.Count("StopCapture!!"), 1u);
        EXPECT_EQ(log.Count("Stop Successed!!"), 1u);
        EXPECT_EQ(graph.Builder(), nullptr);
    }
    EXPECT_EQ(setup.live.load(), 0) << "the source and the demultiplexer are gone";
}

// The demultiplexer finds the program but offers no pin for its audio PID:
// the build gives up after its five seconds of waiting for the pins.
TEST_F(TsPlayback, AWithheldAudioPidEndsTheBuildAfterFiveSeconds) {
    ASSERT_NO_FATAL_FAILURE(Record(12));
    setup.withheldPid = 257;
    {
        CTSFilterGraph graph(0, 0);
        ASSERT_EQ(graph.Create(), 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(graph.OpenWithPids(256, 257, 3, 0, 188, 0, &log.writer), 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(seconds, 4.5);
        EXPECT_LT(seconds, 5.0 + 5.0 * qn::test::kSlowdown) << "five seconds and the build around them";
        EXPECT_EQ(log.Count("Create OutputPIN  Failed!!"), 1u) << log.Text();
        EXPECT_GT(setup.source.packets.load(), 0) << "the stream ran while the build waited";
        EXPECT_EQ(graph.IsOpened(), 0);
        ASSERT_NE(graph.Builder(), nullptr);
        qn::com::ComPtr<IPin> video;
        EXPECT_EQ(CDXGraph::FindFreePinByName(graph.Builder()->GetDemultiplexer(), 0, "PID 256 @ Prog# 0", video.Put()),
                  S_OK)
            << "the video PID has its pin";
        video = nullptr;
        EXPECT_EQ(exchange->Numbers().size(), 0u);
        EXPECT_EQ(graph.Stop(), 1);
    }
    EXPECT_EQ(setup.live.load(), 0);
}

}  // namespace
