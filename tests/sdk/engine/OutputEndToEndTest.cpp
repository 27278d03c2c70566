// First frames on air, end to end: through the library on the simulated card
// on the shared manual card clock (the test moves card time a period at a
// time, once the output has kept up), a producer thread hands frames in through the renderer
// exchange exports and the card's play-out log shows what went on air (in
// order, one frame apart, with eight frames of media lead and eight of write
// lead), late frames dropped, a slow producer's picture repeated, the second
// playback stream after a switch, the capture graph's frames as the captured
// stream, and a close while the producer runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "sdk/base/MemOps.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "tests/filters/ClockStepper.h"
#include "tests/filters/ManualClockCards.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/support/Slowdown.h"

[[maybe_unused]] static ::testing::Environment* const g_cards =
    ::testing::AddGlobalTestEnvironment(new qn::filters::test::ManualClockCards("out2end", 1));

namespace {

using namespace qn::cardsim;
using Clock = std::chrono::steady_clock;
constexpr int64_t F = 400000;
constexpr uint32_t kFrameBytes = 829440;

// Under the sanitizers the output's threads run far slower than those of the
// producers: the order of the frames is checked there (a frame that came too
// late is passed over), their timing only in the plain build.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kPaced = false;
#else
constexpr bool kPaced = true;
#endif

enum class Stream { Render0, Render1, Capture };

class EndToEndEngine : public CVq8800playMainFunc {
public:
    using CVq8800playMainFunc::CVq8800playMainFunc;
    void RaiseSwitch(uint32_t onAir) {
        m_csState.Enter();
        m_nOnAirGraph = onAir;
        m_bVideoSwitchPending.store(1);
        m_csState.Leave();
    }
    bool SwitchPending() const { return m_bVideoSwitchPending.load() != 0; }
    void UseCaptureDevice() {
        m_csState.Enter();
        m_nVideoSource = 0x80000000u;
        m_sizeCaptureSource = FrameSize{720, 576};
        m_csState.Leave();
    }
    uint32_t FreeCount(uint32_t pair) { return GetFramePair(pair).free->GetCount(); }
    static uint32_t PairOf(Stream stream) {
        return stream == Stream::Render0   ? kRender0VideoPair
               : stream == Stream::Render1 ? kRender1VideoPair
                                           : kRenderCaptureVideoPair;
    }
    VideoOutputCounters Counters() const { return GetVideoOutputCounters(); }
};

class EndToEndFactory : public CCardComponentFactory {
public:
    CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma) override {
        return new EndToEndEngine(cardIndex, board, dma);
    }
};

// A frame whose every pixel pair encodes k.
uint32_t Word(uint32_t k) {
    const uint32_t y = 32 + k % 200;  // never black
    return y | 0x8000u | y << 16 | 0x80000000u;
}
uint64_t HashOf(uint32_t k) {
    std::vector<uint32_t> frame(kFrameBytes / 4, Word(k));
    return HashCardFrame(frame.data(), kFrameBytes);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        SetCardComponentFactory(&factory_);
        pagesBefore_ = qn::os::PageAllocationCount();
        ASSERT_EQ(Quarnel_OpenCard(1, 0), 1u);
        engine = static_cast<EndToEndEngine*>(qn::api::FindOpenedApi(0)->GetEngine());
    }
    void TearDown() override {
        if (engine != nullptr) Quarnel_CloseCard(0);
        SetCardComponentFactory(nullptr);
    }
    int64_t CardTime() {
        int64_t t = 0;
        engine->GetCardTime(0, &t);
        return t;
    }
    // Hands frame k in on a stream, stamped t; false when no frame was lent.
    bool Hand(Stream stream, uint32_t k, int64_t t, bool rebase) {
        MediaFrame f{};
        const auto get = stream == Stream::Render0   ? &Quarnel_Render0GetVideoFrameBuffer
                         : stream == Stream::Render1 ? &Quarnel_Render1GetVideoFrameBuffer
                                                     : &Quarnel_RenderCaptureGetVideoFrameBuffer;
        const auto put = stream == Stream::Render0   ? &Quarnel_Render0RenderOneVideoFrame
                         : stream == Stream::Render1 ? &Quarnel_Render1RenderOneVideoFrame
                                                     : &Quarnel_RenderCaptureRenderOneVideoFrame;
        stream_.store(stream);
        if (get(&f, 0) == 0) return false;
        CMemOps::Fill128(static_cast<uint32_t*>(f.data), Word(k), kFrameBytes / 4);
        f.time = t;
        f.rebase = rebase ? 1 : 0;
        f.sourceWidth = 720;
        f.sourceHeight = 576;
        return put(f, 0) == 1;
    }
    // The frames k of [first, last] seen on air, in log order, with their entries.
    std::vector<std::pair<uint32_t, PlayoutEntry>> OnAir(uint32_t first, uint32_t last) {
        std::map<uint64_t, uint32_t> byHash;
        for (uint32_t k = first; k <= last; ++k) byHash[HashOf(k)] = k;
        std::vector<std::pair<uint32_t, PlayoutEntry>> seen;
        for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
            const auto it = byHash.find(e.hash);
            if (it != byHash.end()) seen.emplace_back(it->second, e);
        }
        return seen;
    }
    bool HasBeenOnAir(uint32_t k) {
        const uint64_t hash = HashOf(k);
        for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
            if (e.hash == hash) return true;
        }
        return false;
    }
    // Card time moves on once the producer of the test is through, or has
    // every frame of its stream's pool (it waits for the output to give one
    // back): however slowly its thread runs, no frame comes after its period.
    bool ProducerAhead() {
        return producerDone_.load() || engine->FreeCount(EndToEndEngine::PairOf(stream_.load())) == 0;
    }
    // Moves card time on until frame k has been on air, at most `periods` times.
    bool StepUntilOnAir(uint32_t k, int periods) {
        return stepper_.StepUntil([&] { return HasBeenOnAir(k); }, periods, [&] { return ProducerAhead(); });
    }
    void StepPeriods(int periods) {
        for (int i = 0; i < periods; ++i) stepper_.Step([] { return true; });
    }
    // Distinct frames of the run, each once, in order, one frame apart.
    void ExpectInOrder(std::vector<std::pair<uint32_t, PlayoutEntry>> seen, uint32_t first, uint32_t last) {
        // What went on air and what the output counted, for a failure's message.
        std::string trace = "on air:";
        for (const auto& [k, entry] : seen)
            trace += " " + std::to_string(k) + "@" + std::to_string(entry.cardTime100ns / F);
        const CVq8800playMainFunc::VideoOutputCounters c = engine->Counters();
        trace += "; media frames dropped " + std::to_string(c.mediaDropped) + ", writes given up " +
                 std::to_string(c.writesAbandoned) + ", clock restarts " + std::to_string(c.resyncs) + " (" +
                 std::to_string(c.resyncsAdopted) + " the audio thread's)";
        SCOPED_TRACE(trace);
        if (!kPaced) {
            // A frame held for more than one period shows again, and one that
            // came too late is passed over: only the order counts.
            ASSERT_FALSE(seen.empty());
            for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].first, seen[i].first) << i;
            EXPECT_EQ(seen.back().first, last);
            return;
        }
        // The last frame stays on show once the producer is done.
        while (seen.size() >= 2 && seen.back().first == last && seen[seen.size() - 2].first == last) seen.pop_back();
        ASSERT_EQ(seen.size(), last - first + 1);
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].first, first + i);
            if (i > 0 && kPaced) {
                EXPECT_EQ(seen[i].second.presentationTime - seen[i - 1].second.presentationTime, 4000u);
            }
        }
    }

    EndToEndFactory factory_;
    size_t pagesBefore_ = 0;
    EndToEndEngine* engine = nullptr;
    qn::filters::test::ClockStepper stepper_;
    std::atomic<Stream> stream_{Stream::Render0};
    std::atomic<bool> producerDone_{false};
};

TEST_F(EndToEnd, FramesGoOnAirInOrderOneFrameApartWithSixteenFramesOfLead) {
    ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
    constexpr uint32_t kFrames = 40;
    const int64_t t0 = CardTime();
    std::thread producer([&] {
        for (uint32_t k = 0; k < kFrames; ++k) {
            while (!Hand(Stream::Render0, k, t0 + k * F, k == 0)) {
            }
        }
        producerDone_ = true;
    });
    ASSERT_TRUE(StepUntilOnAir(kFrames - 1, 2 * kFrames + 40));
    producer.join();
    auto seen = OnAir(0, kFrames - 1);
    ExpectInOrder(seen, 0, kFrames - 1);
    seen.resize(kFrames - 1);  // the last one may show again
    for (const auto& [k, e] : seen) {
        if (!kPaced) break;
        const int64_t want = t0 + (k + 16) * F;
        EXPECT_LE(std::llabs(static_cast<int64_t>(e.presentationTime) * 100 - want), F) << "frame " << k;
        EXPECT_GT(e.presentationTime * 100, e.commitTime100ns) << "committed before it was due";
    }
    if (kPaced) {
        EXPECT_EQ(engine->Counters().mediaDropped, 0u);
    }
    EXPECT_EQ(engine->FreeCount(CPlayCardMainFunc::kRender0VideoPair), 7u) << "the eighth is on air";
}

TEST_F(EndToEnd, FramesStampedInThePastAreDroppedButTheLastOfTheRun) {
    ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
    qn::test::LogTail log;
    // Queued on the cued stream, so that the whole run is there when the
    // output takes it.
    const int64_t past = CardTime() - 100 * F;
    for (uint32_t k = 0; k < 5; ++k) ASSERT_TRUE(Hand(Stream::Render1, k, past + k * F, k == 0));
    engine->RaiseSwitch(1);
    producerDone_ = true;
    ASSERT_TRUE(StepUntilOnAir(4, 40));
    EXPECT_EQ(OnAir(0, 3).size(), 0u);
    EXPECT_EQ(engine->Counters().mediaDropped, 4u);
    EXPECT_TRUE(log.Has("PlayCardMainfun VideoMedia frame Dropped!"));
    EXPECT_EQ(engine->FreeCount(CPlayCardMainFunc::kRender1VideoPair), 7u);
}

TEST_F(EndToEnd, ASlowProducersPictureRepeatsOneFrameApart) {
    ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
    const int64_t t0 = CardTime();
    // A frame every three periods of card time, each stamped for its period.
    for (uint32_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(Hand(Stream::Render0, k, t0 + 3 * k * F, k == 0));
        StepPeriods(3);
    }
    producerDone_ = true;
    ASSERT_TRUE(StepUntilOnAir(2, 40));
    StepPeriods(5);
    const auto seen = OnAir(0, 2);
    ASSERT_GE(seen.size(), 7u);
    uint32_t repeats = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].second.presentationTime - seen[i - 1].second.presentationTime, 4000u);
        EXPECT_GE(seen[i].first, seen[i - 1].first);
        if (seen[i].first == seen[i - 1].first) ++repeats;
    }
    EXPECT_GE(repeats, 4u);
}

TEST_F(EndToEnd, AfterASwitchTheQueuedFramesOfTheFirstStreamGoFirst) {
    ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
    const int64_t t0 = CardTime();
    std::thread producer([&] {
        for (uint32_t k = 0; k < 10; ++k) {
            while (!Hand(Stream::Render0, k, t0 + k * F, k == 0)) {
            }
        }
        engine->RaiseSwitch(1);
        for (uint32_t k = 10; k < 20; ++k) {
            while (!Hand(Stream::Render1, k, t0 + k * F, k == 10)) {
            }
        }
        producerDone_ = true;
    });
    ASSERT_TRUE(StepUntilOnAir(19, 100));
    producer.join();
    ExpectInOrder(OnAir(0, 19), 0, 19);
    EXPECT_FALSE(engine->SwitchPending());
}

TEST_F(EndToEnd, CaptureGraphFramesAreTheCapturedStreamWithMediaOff) {
    engine->UseCaptureDevice();
    const int64_t t0 = CardTime();
    std::thread producer([&] {
        for (uint32_t k = 0; k < 12; ++k) {
            while (!Hand(Stream::Capture, k, t0 + k * F, false)) {
            }
        }
        producerDone_ = true;
    });
    ASSERT_TRUE(StepUntilOnAir(11, 80));
    producer.join();
    ExpectInOrder(OnAir(0, 11), 0, 11);
}

TEST_F(EndToEnd, CloseWhileTheProducerRunsEndsItsGetAndFreesEveryFrame) {
    ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
    const int64_t t0 = CardTime();
    std::atomic<bool> gotZero{false};
    std::atomic<bool> closing{false};
    std::thread producer([&] {
        for (uint32_t k = 0;; ++k) {
            // Before the close a Get may also give 0 after its second of real
            // time without a free frame (card time waits for a slow machine):
            // the frame is asked for again.
            while (!Hand(Stream::Render0, k, t0 + k * F, k == 0)) {
                if (closing.load()) {
                    gotZero = true;
                    return;
                }
            }
        }
    });
    EXPECT_TRUE(StepUntilOnAir(2, 40));  // the close comes either way, to end the producer
    const auto start = Clock::now();
    closing = true;
    EXPECT_EQ(Quarnel_CloseCard(0), 1u);
    // Well under a second on a quiet machine: the bound tells a close that the
    // producer's wait holds from one that a busy machine slowed down.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5 * qn::test::kSlowdown));
    engine = nullptr;
    producer.join();
    EXPECT_TRUE(gotZero.load());
    EXPECT_EQ(qn::os::PageAllocationCount(), pagesBefore_) << "every pool frame freed, the one on air included";
}

}  // namespace
