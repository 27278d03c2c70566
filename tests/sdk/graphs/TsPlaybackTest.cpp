// The transport-stream path end to end on the simulated card, on the shared
// manual card clock, with the system filters and the kit's renderers
// registered. The program holds the library's objects and exports its
// Quarnel_ functions, so that the renderer modules hand their frames to this
// copy, whose engine the test makes through a component factory of its own.
//
// The card's type-1 recorder records the output into memory (its transport
// stream into the packet ring) while 50 numbered pictures and a 1 kHz tone go
// on air through Render0. A CTSFilterGraph then plays that stream: its "TS
// Source" reads the card's ring through the packet reader the engine offers,
// its "Demux" finds the recorder's program, the system decoders decode, and
// its "Video Render" (the kit's video renderer) and the kit's audio renderer
// hand every frame to Render1, where the test takes it out as an output
// thread would.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/engine/EngineDriver.h"
#include "filters/interfaces/PrivateInterfaces.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "platform/com/Runtime.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "sdk/graphs/TsFilterGraph.h"
#include "sdk/graphs/recorder/FFmpegEncoderPro.h"
#include "tests/sdk/graphs/RecorderQueueFixture.h"
#include "tests/support/FrameCode.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/ModuleProbe.h"
#include "tests/support/RegisteredModules.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Slowdown.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/ProcessThreads.h"

QN_SIM_TEST_ENVIRONMENT("tsplay", 1);

namespace {

struct ManualClockEnvironment : ::testing::Environment {
    void SetUp() override { ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1); }
};
[[maybe_unused]] ::testing::Environment* const g_manual =
    ::testing::AddGlobalTestEnvironment(new ManualClockEnvironment);
[[maybe_unused]] ::testing::Environment* const g_modules =
    ::testing::AddGlobalTestEnvironment(new qn::com::test::RegisteredModules(
        QN_REGSVR, {QN_VIDEO_RENDERER_MODULE, QN_AUDIO_RENDERER_MODULE, QN_AVFILTERS_MODULE}));

using Engine = CPlayCardMainFunc;
using qn::com::ComPtr;

constexpr uint64_t kFrames = 50;
constexpr int kFirstNumber = 1000;
// The recorder's default multiplexer settings: program (service) 4097, video
// on PID 256, audio on PID 257.
constexpr int32_t kProgram = 4097;
constexpr int32_t kVideoPid = 256;
constexpr int32_t kAudioPid = 257;

// The engine with the recorder's memory output opened as RecorderOpen opens a
// file, and views of its queues.
class TsEngine : public CVq8800playMainFunc {
public:
    using CVq8800playMainFunc::CVq8800playMainFunc;
    uint32_t RecorderBacklog() { return GetFramePair(kRecorderVideoPair).filled->GetCount(); }
    bool OpenMemoryRecording() {
        if (m_pEncoder == nullptr) return false;
        if (m_bFFmpegLoaded == 0) {
            if (!m_pEncoder->LoadFFmpeg(L"avformat.dll", L"avcodec.dll", L"avutil.dll")) return false;
            m_bFFmpegLoaded = 1;
        }
        m_pEncoder->SetVideoSize(qn::test::kWidth, qn::test::kHeight);
        return m_pEncoder->OpenBuffer() == 1;
    }
    CKxQueue<MediaFrame>& Filled(uint32_t pair) { return *GetFramePair(pair).filled; }
    CKxQueue<MediaFrame>& Free(uint32_t pair) { return *GetFramePair(pair).free; }
    // How long a renderer waits for a free record before it gives its frame up.
    void SetFrameBufferWait(uint32_t ms) { m_nFrameBufferWaitMs = ms; }
};

class TsFactory : public CCardComponentFactory {
public:
    CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma) override {
        return new TsEngine(cardIndex, board, dma);
    }
};

// Takes Render1's frames out as the output thread would and notes each
// picture's number and each sound frame's left-channel samples.
class Render1Drain {
public:
    explicit Render1Drain(TsEngine& engine) : engine_(engine) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                const bool moved = Take();
                if (!moved) qn::os::Sleep(1);
            }
            Take();
        });
    }
    ~Render1Drain() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::vector<int> Numbers() {
        std::lock_guard<std::mutex> hold(lock_);
        return numbers_;
    }
    std::vector<std::vector<int16_t>> Sound() {
        std::lock_guard<std::mutex> hold(lock_);
        return sound_;
    }

private:
    bool Take() {
        bool moved = false;
        MediaFrame f{};
        CKxQueue<MediaFrame>& video = engine_.Filled(Engine::kRender1VideoPair);
        while (video.Peek(&f, 0)) {
            video.RemoveHead();
            const int number =
                f.sourceWidth == qn::test::kWidth && f.sourceHeight == qn::test::kHeight
                    ? qn::test::ReadFrameNumber(static_cast<const uint8_t*>(f.data), qn::test::kWidth * 2, 2,
                                                qn::test::kWidth, qn::test::kHeight)
                    : -2;
            {
                std::lock_guard<std::mutex> hold(lock_);
                numbers_.push_back(number);
            }
            engine_.Free(Engine::kRender1VideoPair).Push(f);
            moved = true;
        }
        CKxQueue<MediaFrame>& audio = engine_.Filled(Engine::kRender1AudioPair);
        while (audio.Peek(&f, 0)) {
            audio.RemoveHead();
            std::vector<int16_t> left(qn::test::kAudioPairs);
            const auto* pairs = static_cast<const int16_t*>(f.data);
            for (uint32_t i = 0; i < qn::test::kAudioPairs; ++i) left[i] = pairs[2 * i];
            {
                std::lock_guard<std::mutex> hold(lock_);
                sound_.push_back(std::move(left));
            }
            engine_.Free(Engine::kRender1AudioPair).Push(f);
            moved = true;
        }
        return moved;
    }

    TsEngine& engine_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<int> numbers_;
    std::vector<std::vector<int16_t>> sound_;
    std::thread thread_;
};

// The numbers of the run's pictures as they came, each once.
std::vector<int> Distinct(const std::vector<int>& numbers) {
    std::vector<int> seen;
    for (const int n : numbers) {
        if (n >= kFirstNumber && n < kFirstNumber + static_cast<int>(kFrames) && (seen.empty() || seen.back() != n)) {
            seen.push_back(n);
        }
    }
    return seen;
}

// The tone's frequency over the sound frames that carry it (by their level),
// from the left channel's sign changes; `frames` counts them.
double ToneHz(const std::vector<std::vector<int16_t>>& sound, int* frames) {
    int64_t changes = 0;
    int64_t samples = 0;
    *frames = 0;
    for (const std::vector<int16_t>& frame : sound) {
        double energy = 0;
        for (const int16_t s : frame) energy += static_cast<double>(s) * s;
        if (std::sqrt(energy / static_cast<double>(frame.size())) < 1000.0) continue;
        ++*frames;
        for (size_t i = 1; i < frame.size(); ++i) changes += (frame[i - 1] < 0) != (frame[i] < 0) ? 1 : 0;
        samples += static_cast<int64_t>(frame.size());
    }
    return samples > 0 ? static_cast<double>(changes) / 2.0 * 48000.0 / static_cast<double>(samples) : 0.0;
}

void Paint(uint64_t k, void* picture, int32_t width, int32_t height) {
    qn::test::FillYuy2Frame(static_cast<uint8_t*>(picture), width, height, kFirstNumber + static_cast<int>(k));
}

std::size_t Threads() { return qn::test::ProcessThreads(); }

class TsPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        // The renderer modules must reach this program's copy of the library.
        ASSERT_EQ(::dlsym(RTLD_DEFAULT, "Quarnel_Render1RenderOneVideoFrame"),
                  reinterpret_cast<void*>(&Quarnel_Render1RenderOneVideoFrame));
        // A card that has been on for a second.
        qn::cardsim::AdvanceSharedClock(25 * qn::soak::kPeriod100ns);
        SetCardComponentFactory(&factory_);
        ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_OWNER, 0), 1u);
        opened_ = true;
        engine_ = static_cast<TsEngine*>(qn::api::FindOpenedApi(0)->GetEngine());
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override {
        if (opened_) {
            EXPECT_EQ(Quarnel_CloseCard(0), 1u);
        }
        SetCardComponentFactory(nullptr);
    }

    // The output, with the numbered pictures and the tone on air, recorded
    // into the recorder's packet ring; the memory output stays open.
    void RecordIntoMemory() {
        ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
        RecorderConfiguration config{1, 4200, 0, 1, 0, 576, 720};
        ASSERT_EQ(Quarnel_RecorderConfig(&config, 0), 1u);
        ASSERT_TRUE(engine_->OpenMemoryRecording());
        ASSERT_EQ(Quarnel_RecorderStart(2, 0), 1u);
        int64_t t0 = 0;
        engine_->GetCardTime(0, &t0);
        qn::soak::MediaProducer producer(qn::test::kWidth, qn::test::kHeight, &Paint);
        producer.Start(t0, kFrames);
        qn::soak::ClockDriver clock(producer);
        // The pictures, their lead through the output and enough periods
        // after them to carry the last ones out of the encoder. The clock
        // waits for the encoder to keep up.
        for (uint64_t i = 0; i < kFrames + 40; ++i) {
            ASSERT_TRUE(qn::test::WaitUntil([&] { return engine_->RecorderBacklog() <= 8; },
                                            static_cast<uint32_t>(60000 * qn::test::kSlowdown)));
            ASSERT_TRUE(clock.Advance()) << "period " << i << " waited past its bound: " << PacingState(producer);
        }
        EXPECT_TRUE(producer.finished());
        EXPECT_EQ(Quarnel_RecorderStop(2, 0), 1u);
        producer.Stop();
    }

    // What a period of the paced clock waits for: each playback ring's frames
    // (put on air + held), the capture rings' frames, the pictures handed in
    // and the encoder's backlog.
    std::string PacingState(const qn::soak::MediaProducer& producer) {
        using qn::cardsim::FpgaRing;
        std::ostringstream out;
        for (const auto& [name, ring] :
             {std::pair{"video out", FpgaRing::VideoPlayback}, std::pair{"audio out", FpgaRing::AudioPlayback},
              std::pair{"video in", FpgaRing::VideoCapture}, std::pair{"audio in", FpgaRing::AudioCapture}}) {
            const qn::cardsim::RingCounters c = qn::cardsim::GetRingCounters(0, ring, 0);
            out << name << " " << c.frames << "+" << c.count << ", ";
        }
        out << "pictures handed " << producer.handed() << ", encoder backlog " << engine_->RecorderBacklog();
        return out.str();
    }

    TsFactory factory_;
    bool opened_ = false;
    TsEngine* engine_ = nullptr;
    qn::test::RecorderLog log_;
};

TEST_F(TsPlayback, AMemoryRecordingPlaysThroughTheTransportStreamGraphIntoRender1) {
    ASSERT_NO_FATAL_FAILURE(RecordIntoMemory());
    // The graph's own threads and filters are counted against this.
    std::thread([] {}).join();
    const std::size_t threadsBefore = Threads();

    // Render1's records come free only as the drain takes frames, in real time
    // while the card clock stands still: a renderer's wait for a record must
    // not give a frame up while the test still waits for the pictures (the
    // engine takes a card clock that stands still for a second as a held
    // output, and a busy machine may keep the drain from running that long).
    constexpr uint32_t kPicturesWaitMs = 60000 * qn::test::kSlowdown;
    engine_->SetFrameBufferWait(kPicturesWaitMs);
    Render1Drain drain(*engine_);
    {
        CTSFilterGraph graph(0, 0);
        ASSERT_EQ(graph.Create(), 1);
        ASSERT_EQ(graph.OpenWithPids(kVideoPid, kAudioPid, 3, kProgram, 188, 0, &log_.writer), 1) << log_.Text();
        CCreateTSGraph* builder = graph.Builder();
        ASSERT_NE(builder, nullptr);
        CLSID clsid{};
        ASSERT_EQ(builder->GetVideoRenderers().size(), 1u);
        EXPECT_EQ(builder->GetVideoRenderers()[0]->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_QuarnelVideoRenderer) << "\"Video Render\" is the kit's renderer";

        EXPECT_EQ(graph.Play(), 1);
        const bool all =
            qn::test::WaitUntil([&] { return Distinct(drain.Numbers()).size() == kFrames; }, kPicturesWaitMs);
        EXPECT_EQ(graph.GetSourceStatus(), 1) << "the source takes the card's stream";
        EXPECT_TRUE(all) << Distinct(drain.Numbers()).size() << " of the pictures reached Render1";
        // The tone is decoded a little behind the pictures.
        int toneFrames = 0;
        EXPECT_TRUE(qn::test::WaitUntil(
            [&] {
                ToneHz(drain.Sound(), &toneFrames);
                return toneFrames >= static_cast<int>(kFrames);
            },
            static_cast<uint32_t>(60000 * qn::test::kSlowdown)));

        EXPECT_EQ(graph.Stop(), 1) << log_.Text();
        EXPECT_EQ(log_.Count("StopCapture!!"), 1u);
        EXPECT_EQ(log_.Count("Stop Successed!!"), 1u);
        EXPECT_EQ(graph.Builder(), nullptr);
    }
    drain.Stop();

    const std::vector<int> numbers = drain.Numbers();
    const std::vector<int> seen = Distinct(numbers);
    EXPECT_TRUE(qn::test::RisesByOne(seen, kFirstNumber)) << seen.size() << " distinct of " << numbers.size();
    EXPECT_EQ(seen.size(), kFrames);
    int toneFrames = 0;
    const double hz = ToneHz(drain.Sound(), &toneFrames);
    EXPECT_GE(toneFrames, static_cast<int>(kFrames)) << "the tone lasts as long as the pictures";
    EXPECT_NEAR(hz, qn::test::kToneHz, 30.0);

    // Closing left no filter of the graph and no thread.
    for (const char* module : {QN_AVFILTERS_MODULE, QN_VIDEO_RENDERER_MODULE, QN_AUDIO_RENDERER_MODULE}) {
        EXPECT_EQ(qn::test::ModuleCanUnloadNow(module), S_OK) << module;
    }
    EXPECT_TRUE(qn::test::WaitUntil([&] { return Threads() == threadsBefore; },
                                    static_cast<uint32_t>(10000 * qn::test::kSlowdown)))
        << Threads() << " threads, " << threadsBefore << " before the graph";
}

// "Video Render" is the kit's video renderer under the outside class id: its
// private interface, its card clock, and one object identity across them.
TEST_F(TsPlayback, VideoRenderIsTheKitsRendererAndTakesTheGraphsSettings) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(CLSID_TsVideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()),
              S_OK);
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QuarnelVideoRenderer);
    ComPtr<IQuarnelVideoRenderer> control;
    ASSERT_EQ(filter.As(&control), S_OK);
    EXPECT_EQ(control->SetScheduleMode(4096), 0u);
    EXPECT_EQ(control->SetCardIndex(0), 0u);
    EXPECT_EQ(control->SetRenderChannel(CTSFilterGraph::kRenderChannel), 0u);
    EXPECT_EQ(control->SetSourceRect(RECT{0, 0, 0, 0}), 0u);
    EXPECT_EQ(control->SetDestRect(RECT{0, 0, 720, 576}), 0u);
    ComPtr<IReferenceClock> clock;
    EXPECT_EQ(filter.As(&clock), S_OK) << "its card clock";
    ComPtr<IUnknown> fromFilter;
    ComPtr<IUnknown> fromControl;
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, fromFilter.PutVoid()), S_OK);
    ASSERT_EQ(control->QueryInterface(IID_IUnknown, fromControl.PutVoid()), S_OK);
    EXPECT_EQ(fromFilter.Get(), fromControl.Get()) << "one object";
    fromFilter = nullptr;
    fromControl = nullptr;
    clock = nullptr;
    control = nullptr;
    filter = nullptr;
    EXPECT_EQ(qn::test::ModuleCanUnloadNow(QN_AVFILTERS_MODULE), S_OK);
    EXPECT_EQ(qn::test::ModuleCanUnloadNow(QN_VIDEO_RENDERER_MODULE), S_OK);
}

}  // namespace
