// Files on air, end to end: through the library on the simulated card, with
// the scripted graph manager whose renderer threads hand the files' frames in
// through the renderer exchange exports. File A (30 frames) plays, file B is
// cued with a DVE window; at A's end the graph monitor switches to B and then
// signals the end-of-file event. The card's play-out log shows A0..A29 in
// order, then only B, the first B already in its window. And the DVE window of
// a file on air, set inside, at and beyond the frame's edges: the play-out log
// shows the window in force. Card time runs on a manual clock paced by the
// engine's threads and the renderer of the file on air (PacedCardClock.h), so
// that a busy machine cannot make a frame late.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/Vq8800playMainFunc.h"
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
// C's frames are all alike: what its test looks at is where the picture lies.
constexpr uint32_t kWordC = 0x80508050u;
uint32_t WordOf(const File& file, uint32_t k) {
    if (file.tag == "C") return kWordC;
    return Word(file.tag == "A" ? k : 100 + k);
}

// A frame of one word inside `window` on the black background.
uint64_t HashIn(uint32_t word, QnRect window) {
    std::vector<uint32_t> frame(kFrameBytes / 4, kBlack);
    for (int32_t y = window.top; y < window.bottom; ++y) {
        for (int32_t x = window.left / 2; x < window.right / 2; ++x) frame[y * 360 + x] = word;
    }
    return HashCardFrame(frame.data(), kFrameBytes);
}

// Frame k of A over the whole frame; of B inside its window.
uint64_t HashOf(char file, uint32_t k) {
    return file == 'A' ? HashIn(Word(k), QnRect{0, 0, 720, 576}) : HashIn(Word(100 + k), kWindowB);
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
            if (fake->FramesToRender(0) == 0 && fake->FramesToRender(1) == 0 && fake->OnAirIndex() == lastGraph_ &&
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

    // Media playback with its DVE windows, the black background picture instead
    // of the card's input around them, the end-of-file event, and `file` on air.
    void PlayWithDveOnBlack(const wchar_t* eventName, const wchar_t* file, QnHandle* event) {
        ASSERT_EQ(Quarnel_InitialEndOfFilePlaybackEvent(eventName, event, 0), 1u);
        ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
        ASSERT_EQ(Quarnel_MediaEnablePlaybackDve(0), 1u);
        ASSERT_EQ(Quarnel_DisableCapturedStreamPlayback(0), 1u);
        const std::vector<uint32_t> black(720 * 576, 0xFF000000u);
        ASSERT_EQ(Quarnel_MediaSetBackgroundPicture(black.data(), 0), 1u);
        ASSERT_EQ(Quarnel_MediaNextOpen(file, 0), 1u);
        ASSERT_EQ(Quarnel_MediaSwitch(0), 1u);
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
    // The graph of the last file to go on air: the first file cued goes into
    // graph 1, the one cued behind it into graph 0.
    std::atomic<uint32_t> lastGraph_{1};
};

TEST_F(MediaSwitchEndToEnd, AtTheEndOfAFileTheCuedOneFollowsInItsWindow) {
    qn::test::LogTail log;
    fake->ScriptFile(L"A.mpg", File{"A", kFramesA, {}, {}, true});
    fake->ScriptFile(L"B.mpg", File{"B", kFramesB, {}, {}, false});
    QnHandle event = 0;
    ASSERT_NO_FATAL_FAILURE(PlayWithDveOnBlack(L"mswitch2end-eof", L"A.mpg", &event));
    // Card time stops short once B is on air and handed in. (B's renderer may
    // finish before the switch or after it; with the first file's graph, the
    // end was never found when it finished after, and card time ran on until
    // B's last picture, shown again, pushed both files out of the log.)
    lastGraph_ = 0;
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

// The DVE window of the file on air, set again and again while it plays: a
// window inside the frame (its edges included) takes effect on air from the
// next frames on, one that reaches beyond the frame is refused with 0 and the
// window in force stays on air.
TEST_F(MediaSwitchEndToEnd, ADveWindowOutsideTheFrameIsRefusedAndTheOneInForceStaysOnAir) {
    constexpr uint32_t kFramesC = 1500;  // a minute: longer than the test
    fake->ScriptFile(L"C.mpg", File{"C", kFramesC, {}, {}, false});
    QnHandle event = 0;
    ASSERT_NO_FATAL_FAILURE(PlayWithDveOnBlack(L"mswitch2end-dve", L"C.mpg", &event));

    struct Row {
        const char* name;
        uint32_t x, y, w, h;
        bool inside;
    };
    const Row rows[] = {
        {"inside", 80, 64, 320, 288, true},
        {"one column too wide", 0, 0, 722, 576, false},
        {"the whole frame", 0, 0, 720, 576, true},
        {"beyond the right edge", 700, 0, 100, 100, false},
        {"at the bottom right corner", 520, 376, 200, 200, true},
        {"y wrapping round in 32 bits", 0, 0xFFFFFF00u, 0, 0x200, false},
        {"one row too low", 0, 2, 720, 576, false},
    };
    // The frames of C as each accepted window shows them.
    std::map<uint64_t, int> windowOf;
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        if (!rows[i].inside) continue;
        const Row& r = rows[i];
        const QnRect window{static_cast<int32_t>(r.x), static_cast<int32_t>(r.y), static_cast<int32_t>(r.x + r.w),
                            static_cast<int32_t>(r.y + r.h)};
        windowOf[HashIn(kWordC, window)] = i;
    }
    // The windows of the play-out log's frames after the card time `after`
    // (-1: none of them), and the card time of its last frame.
    const auto windowsAfter = [&](uint64_t after) {
        std::vector<int> seen;
        for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
            if (e.cardTime100ns <= after) continue;
            const auto it = windowOf.find(e.hash);
            seen.push_back(it != windowOf.end() ? it->second : -1);
        }
        return seen;
    };
    const auto lastOnAir = [] {
        const std::vector<PlayoutEntry> log = GetPlayoutLog(0, FpgaRing::VideoPlayback, 0);
        return log.empty() ? uint64_t{0} : log.back().cardTime100ns;
    };
    // C on air over the whole frame (the window of the switch, row 2's) before the windows change.
    int inForce = 2;
    const auto shown = [&] {
        const std::vector<int> seen = windowsAfter(0);
        return std::count(seen.begin(), seen.end(), inForce) != 0;
    };
    const auto end = Clock::now() + std::chrono::milliseconds(60000);
    while (Clock::now() < end && !shown()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(shown());
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        const uint64_t from = lastOnAir();
        EXPECT_EQ(Quarnel_MediaSetDveDestWindow(r.x, r.y, r.w, r.h, 0), r.inside ? 1u : 0u);
        if (r.inside) inForce = i;
        // Five frames on air in the window in force...
        const auto until = Clock::now() + std::chrono::milliseconds(60000);
        std::vector<int> seen;
        while (Clock::now() < until) {
            seen = windowsAfter(from);
            if (std::count(seen.begin(), seen.end(), inForce) >= 5) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(std::count(seen.begin(), seen.end(), inForce), 5);
        // ...and from the first of them on, none in another.
        const auto first = std::find(seen.begin(), seen.end(), inForce);
        EXPECT_TRUE(std::all_of(first, seen.end(), [&](int w) { return w == inForce; }));
        if (!r.inside) {
            EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](int w) { return w == inForce || w == -1; }))
                << "a refused window leaves the one in force on air";
        }
    }
    EXPECT_EQ(Quarnel_CloseEndOfFilePlaybackEvent(event, 0), 1u);
}

}  // namespace
