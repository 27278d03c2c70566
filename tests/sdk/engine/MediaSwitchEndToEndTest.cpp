// Two files on air, end to end: through the library on the simulated card,
// with the scripted graph manager whose renderer threads hand the files'
// frames in through the renderer exchange exports. File A (30 frames) plays,
// file B is cued with a DVE window; at A's end the graph monitor switches to B
// and then signals the end-of-file event. The card's play-out log shows
// A0..A29 in order, then only B, the first B already in its window. Card time
// runs on a manual clock paced by the engine's threads and the renderer of the
// file on air (PacedCardClock.h), so that a busy machine cannot make a frame late.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/MainFunc.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/support/PacedCardClock.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("mswitch2end", 1);

namespace {

using namespace qn::cardsim;
using Clock = std::chrono::steady_clock;
using File = qn::test::FakeMediaGraphManager::File;
constexpr int64_t F = 400000;
constexpr uint32_t kFrameBytes = 829440;
constexpr uint32_t kBlack = 0x80108010u;
constexpr uint32_t kFramesA = 30;
constexpr uint32_t kFramesB = 10;
constexpr QnRect kWindowB{80, 64, 400, 352};

class SwitchEngine : public CVq8800playMainFunc {
public:
    // Card time moves only when the pacing thread moves it: the video output
    // thread's real-time bound on its wait for ring room must not run out while
    // a busy machine keeps that thread from running (a frame would be given up).
    SwitchEngine(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma)
        : CVq8800playMainFunc(cardIndex, board, dma) {
        m_nPlaybackRoomWaitMs = 60000;
    }
    uint64_t WritesAbandoned() const { return GetVideoOutputCounters().writesAbandoned; }
    // Whether a graph's renderer is as far ahead as the records let it be.
    bool RecordsTaken(uint32_t graph) {
        return GetFramePair(graph == 0 ? kRender0VideoPair : kRender1VideoPair).free->GetCount() == 0;
    }
};

class SwitchFactory : public CCardComponentFactory {
public:
    CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma) override {
        return new SwitchEngine(cardIndex, board, dma);
    }
};

uint32_t Word(uint32_t k) {
    const uint32_t y = 32 + k % 200;  // never black
    return y | 0x8000u | y << 16 | 0x80000000u;
}
uint32_t WordOf(const File& file, uint32_t k) { return Word(file.tag == "A" ? k : 100 + k); }

// Frame k of A over the whole frame; of B inside its window on the black background.
uint64_t HashOf(char file, uint32_t k) {
    std::vector<uint32_t> frame(kFrameBytes / 4, file == 'A' ? Word(k) : kBlack);
    if (file == 'B') {
        for (int32_t y = kWindowB.top; y < kWindowB.bottom; ++y) {
            for (int32_t x = kWindowB.left / 2; x < kWindowB.right / 2; ++x) frame[y * 360 + x] = Word(100 + k);
        }
    }
    return HashCardFrame(frame.data(), kFrameBytes);
}

bool RenderFrame(uint32_t graph, const File& file, uint32_t k) {
    MediaFrame f{};
    const auto get = graph == 0 ? &Quarnel_Render0GetVideoFrameBuffer : &Quarnel_Render1GetVideoFrameBuffer;
    const auto put = graph == 0 ? &Quarnel_Render0RenderOneVideoFrame : &Quarnel_Render1RenderOneVideoFrame;
    if (get(&f, 0) == 0) return false;
    CMemOps::Fill128(static_cast<uint32_t*>(f.data), WordOf(file, k), kFrameBytes / 4);
    f.time = static_cast<int64_t>(k) * F;
    f.rebase = k == 0 ? 1 : 0;
    f.sourceWidth = 720;
    f.sourceHeight = 576;
    return put(f, 0) == 1;
}

class MediaSwitchEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        SetCardComponentFactory(&components_);
        ASSERT_EQ(Quarnel_OpenCard(1, 0), 1u);
        fake = graphs.lastManager;
        ASSERT_NE(fake, nullptr);
        fake->SetRenderer(&RenderFrame);
        auto* engine = static_cast<SwitchEngine*>(qn::api::FindOpenedApi(0)->GetEngine());
        engine_ = engine;
        // Card time waits for each graph's renderer while it hands a file in
        // (the cued one's starts before the switch).
        // Once both files are handed in, card time runs on only as far as their
        // last frame needs to go on air: running on as fast as it can, the last
        // picture shown again would soon push the files out of the card's
        // play-out log.
        card_.SetAhead([this, engine] {
            const uint64_t periods = card_.pacing().periods();
            if (periods >= lastPeriod_) return false;
            for (uint32_t g = 0; g < 2; ++g) {
                if (fake->FramesToRender(g) != 0 && !engine->RecordsTaken(g)) return false;
            }
            if (fake->FramesToRender(0) == 0 && fake->FramesToRender(1) == 0 && fake->OnAirIndex() == 1 &&
                lastPeriod_ == UINT64_MAX) {
                lastPeriod_ = periods + kPeriodsAfterTheEnd;
            }
            return true;
        });
        card_.Start();
    }
    void TearDown() override {
        card_.Stop();
        Quarnel_CloseCard(0);
        SetCardComponentFactory(nullptr);
    }
    // The known frames of the play-out log in order, as "A3", "B0", ...
    std::vector<std::string> OnAir() {
        if (known.empty()) {
            for (uint32_t k = 0; k < kFramesA; ++k) known[HashOf('A', k)] = "A" + std::to_string(k);
            for (uint32_t k = 0; k < kFramesB; ++k) known[HashOf('B', k)] = "B" + std::to_string(k);
        }
        std::vector<std::string> seen;
        for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
            const auto it = known.find(e.hash);
            if (it != known.end()) seen.push_back(it->second);
        }
        return seen;
    }
    bool WaitOnAir(const std::string& frame, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            const auto seen = OnAir();
            if (std::find(seen.begin(), seen.end(), frame) != seen.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    qn::test::PacedManualClock card_;
    qn::test::FakeMediaGraphFactory graphs;
    SwitchFactory components_;
    qn::test::FakeMediaGraphManager* fake = nullptr;
    SwitchEngine* engine_ = nullptr;
    // The frames' hashes, by name.
    std::map<uint64_t, std::string> known;
    // Periods of card time the last frame handed in needs to go on air (eight
    // of media lead and eight of write lead), with room to spare.
    static constexpr uint64_t kPeriodsAfterTheEnd = 40;
    std::atomic<uint64_t> lastPeriod_{UINT64_MAX};
};

TEST_F(MediaSwitchEndToEnd, AtTheEndOfAFileTheCuedOneFollowsInItsWindow) {
    qn::test::LogTail log;
    fake->ScriptFile(L"A.mpg", File{"A", kFramesA, {}, {}, true});
    fake->ScriptFile(L"B.mpg", File{"B", kFramesB, {}, {}, false});
    QnHandle event = 0;
    ASSERT_EQ(Quarnel_InitialEndOfFilePlaybackEvent(L"mswitch2end-eof", &event, 0), 1u);
    ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
    ASSERT_EQ(Quarnel_MediaEnablePlaybackDve(0), 1u);
    // Around B's window: the background picture, black, instead of the card's input.
    ASSERT_EQ(Quarnel_DisableCapturedStreamPlayback(0), 1u);
    const std::vector<uint32_t> black(720 * 576, 0xFF000000u);
    ASSERT_EQ(Quarnel_MediaSetBackgroundPicture(black.data(), 0), 1u);
    ASSERT_EQ(Quarnel_MediaNextOpen(L"A.mpg", 0), 1u);
    ASSERT_EQ(Quarnel_MediaSwitch(0), 1u);
    ASSERT_EQ(Quarnel_MediaNextOpen(L"B.mpg", 0), 1u);
    ASSERT_EQ(Quarnel_MediaNextSetDveDestWindow(kWindowB.left, kWindowB.top, kWindowB.right - kWindowB.left,
                                                kWindowB.bottom - kWindowB.top, 0),
              1u);
    graphs.journal.Clear();

    // Bounded for a busy machine, where the paced run takes several seconds.
    ASSERT_TRUE(WaitOnAir("B" + std::to_string(kFramesB - 1), 60000));
    std::vector<std::string> seen = OnAir();
    // The last of A shows again while B is not yet due.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    std::vector<std::string> want;
    for (uint32_t k = 0; k < kFramesA; ++k) want.push_back("A" + std::to_string(k));
    for (uint32_t k = 0; k < kFramesB; ++k) want.push_back("B" + std::to_string(k));
    EXPECT_EQ(seen, want) << "card time moved on without waiting " << card_.pacing().stalls() << " times";
    EXPECT_FALSE(log.Has("VideoMedia frame Dropped!"));
    EXPECT_EQ(engine_->WritesAbandoned(), 0u) << "no frame given up";

    // The event was set once, after the switch.
    EXPECT_EQ(qn::os::WaitForSingleObject(event, 0), qn::os::WaitResult::Signaled);
    EXPECT_EQ(qn::os::WaitForSingleObject(event, 0), qn::os::WaitResult::Timeout);
    const std::vector<std::string> calls = graphs.journal.Calls();
    EXPECT_EQ(graphs.journal.Count("manager.SetEndOfFileEvent"), 1u);
    const auto swap = std::find(calls.begin(), calls.end(), "manager.SwapMediaGraphs");
    const auto signal = std::find(calls.begin(), calls.end(), "manager.SetEndOfFileEvent");
    EXPECT_LT(swap, signal);
    EXPECT_EQ(Quarnel_CloseEndOfFilePlaybackEvent(event, 0), 1u);
}

}  // namespace
