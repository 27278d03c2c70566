// The switch of the cued file on air and the graph monitor, on the simulated
// card with the scripted graph manager and output threads that take a switch
// at once (or are held back): the switch's calls and time base, its bound
// under the video-play lock and at close, the monitor's end-of-file handling
// and the end-of-file event.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/engine/MediaEngineFixture.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Slowdown.h"

QN_SIM_TEST_ENVIRONMENT("mswitch", 1);

namespace {

using Clock = std::chrono::steady_clock;
using GraphEvent = qn::test::FakeMediaGraphManager::GraphEvent;
constexpr int64_t F = 400000;

class MediaSwitchTest : public MediaEngineTest {
protected:
    void Cue(const std::wstring& path, qn::test::FakeMediaGraphManager::Positions positions) {
        fake->ScriptFile(path, {"file", 1, {}, positions, true});
        ASSERT_EQ(engine->MediaNextOpen(path), 1u);
    }
    // Waits at most `ms` until the journal holds `n` calls beginning with `prefix`.
    bool WaitForCalls(const std::string& prefix, size_t n, int ms = 3000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (factory.journal.Count(prefix) < n) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static std::wstring Event(const char* suffix) { return L"mswitch-eof-" + qn::os::Utf8ToWide(suffix); }
};

TEST_F(MediaSwitchTest, SwitchStartsTheCuedFileAtTheCardsTime) {
    Cue(L"b.mpg", {3 * F, 0, 10 * F});
    engine->MediaDisableAutoSwitch();
    factory.journal.Clear();
    const int64_t t = EngineTime();
    ASSERT_EQ(engine->SwitchToNextMedia(), 1u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"manager.SetStartTime " + std::to_string(t),
                                                 "manager.PrepareMediaNextSwitch", "manager.MediaNextRun",
                                                 "manager.SwapMediaGraphs", "manager.MediaNextStopAndReset"}));
    EXPECT_EQ(engine->TimeBase(), std::make_pair(t, int64_t{7 * F}));
    EXPECT_EQ(engine->OnAirGraph(), 1u);
    EXPECT_FALSE(engine->AnySwitchPending());

    // With first-frame pause the cued file is not run; field-wise overlay
    // starts four frames earlier.
    Cue(L"c.mpg", {0, 0, 0});
    engine->MediaEnableFirstFramePause();
    engine->SetCgUpdateField(true);
    factory.journal.Clear();
    ASSERT_EQ(engine->SwitchToNextMedia(), 1u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"manager.SetStartTime " + std::to_string(t - 1600000),
                                                 "manager.PrepareMediaNextSwitch", "manager.SwapMediaGraphs",
                                                 "manager.MediaNextStopAndReset"}));
    EXPECT_EQ(engine->OnAirGraph(), 0u);
}

// The output plays what the leaving file has queued before it moves on, so the
// cued file's first picture is laid in the period after the leaving file's
// last queued one, its base moved at its first picture so that it lands
// there; never before the card's time, so that the cued graph has the
// output's whole lead to queue its first picture.
TEST_F(MediaSwitchTest, TheCuedFileStartsAfterTheLeavingFilesLastQueuedPicture) {
    engine->MediaDisableAutoSwitch();
    const int64_t t = EngineTime();
    const auto getOnAir = [&](MediaFrame* f) {
        return engine->OnAirGraph() == 0 ? engine->Render0GetVideoFrameBuffer(f)
                                         : engine->Render1GetVideoFrameBuffer(f);
    };
    const auto renderOnAir = [&](MediaFrame f) {
        return engine->OnAirGraph() == 0 ? engine->Render0RenderOneVideoFrame(f)
                                         : engine->Render1RenderOneVideoFrame(f);
    };
    struct Case {
        std::vector<int64_t> queued;  // the pictures' times, from the card's time in periods
        int64_t start;                // the cued file's start, the same way
        bool seam;                    // laid after the leaving file's last picture
    };
    const std::vector<Case> cases{{{3, 4, 5}, 6, true}, {{-7}, 0, false}, {{-3, -2, -1}, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const uint32_t leaving = engine->OnAirGraph();
        // The pictures carry no re-base mark: they keep the base their stream
        // took last, the engine's (0 at first), at position 0.
        const int64_t base = engine->TimeBase().first;
        for (std::size_t i = 0; i < c.queued.size(); ++i) {
            MediaFrame f{};
            ASSERT_EQ(getOnAir(&f), 1u);
            f.time = t + c.queued[i] * F - base;
            ASSERT_EQ(renderOnAir(f), 1u);
        }
        Cue(L"b.mpg", {0, 0, 0});
        factory.journal.Clear();
        ASSERT_EQ(engine->SwitchToNextMedia(), 1u);
        const std::vector<std::string> calls = Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "manager.SetStartTime " + std::to_string(t + c.start * F));
        EXPECT_EQ(engine->TimeBase().first, t + c.start * F);
        ASSERT_NE(engine->OnAirGraph(), leaving);
        // The cued file's first picture comes a period into the file: at a
        // seam its base moves back by that period, so that it lands there.
        MediaFrame first{};
        ASSERT_EQ(getOnAir(&first), 1u);
        first.time = F;
        first.rebase = 1;
        ASSERT_EQ(renderOnAir(first), 1u);
        EXPECT_EQ(engine->TimeBase().first, t + (c.seam ? c.start - 1 : c.start) * F);
    }
}

TEST_F(MediaSwitchTest, SwitchRefusesWithoutACuedFileBeforeTheInPointOrWithoutAFlip) {
    EXPECT_EQ(engine->SwitchToNextMedia(), 0u);
    EXPECT_TRUE(Calls().empty());
    Cue(L"b.mpg", {5 * F, 0, 4 * F});
    factory.journal.Clear();
    EXPECT_EQ(engine->SwitchToNextMedia(), 0u);
    EXPECT_EQ(factory.journal.Count("manager.MediaNextRun"), 0u) << "nothing started";
    EXPECT_EQ(factory.journal.Count("manager.SwapMediaGraphs"), 0u);

    Cue(L"c.mpg", {0, 0, 0});
    fake->swapFlips = false;
    factory.journal.Clear();
    EXPECT_EQ(engine->SwitchToNextMedia(), 0u) << "the graphs did not change places";
    EXPECT_EQ(factory.journal.Count("manager.MediaNextStopAndReset"), 0u);
    EXPECT_EQ(engine->OnAirGraph(), 0u);
    EXPECT_FALSE(engine->AnySwitchPending());
}

TEST_F(MediaSwitchTest, MediaSwitchNeedsTheEndOfFileEventAndReleasesItsLock) {
    Cue(L"b.mpg", {0, 0, 0});
    EXPECT_EQ(engine->MediaSwitch(), 0u) << "no end-of-file event set up";
    factory.journal.Clear();
    QnHandle event = 0;
    ASSERT_EQ(engine->InitialEndOfFilePlaybackEvent((Event("a")).c_str(), &event), 1u);
    ASSERT_EQ(engine->MediaSwitch(), 1u);
    // The lock is free again: a second switch (nothing cued now) answers at once.
    EXPECT_EQ(engine->MediaSwitch(), 0u);
    EXPECT_EQ(factory.journal.Count("manager.ResetEndOfFileEvent"), 2u);
    EXPECT_EQ(engine->CloseEndOfFilePlaybackEvent(event), 1u);
}

TEST_F(MediaSwitchTest, SwitchUnderTheVideoPlayLockEndsWithinItsBound) {
    Cue(L"b.mpg", {0, 0, 0});
    QnHandle event = 0;
    ASSERT_EQ(engine->InitialEndOfFilePlaybackEvent((Event("b")).c_str(), &event), 1u);
    // The video output thread cannot take the switch while the lock is held.
    engine->takeVideoSwitch = false;
    ASSERT_EQ(engine->VideoPlayLock(), 1u);
    const auto start = Clock::now();
    EXPECT_EQ(engine->MediaSwitch(), 0u);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000 + 500 * qn::test::kSlowdown));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1900));
    ASSERT_EQ(engine->VideoPlayUnlock(), 1u);
    engine->takeVideoSwitch = true;
    // The thread takes the switch later, and the next end of file is handled.
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (engine->AnySwitchPending() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(engine->AnySwitchPending());
    Cue(L"c.mpg", {0, 0, 0});
    factory.journal.Clear();
    fake->ScriptGraphEvents({GraphEvent::Completion});
    ASSERT_TRUE(WaitForCalls("manager.SetEndOfFileEvent", 1));
    EXPECT_EQ(factory.journal.Count("manager.SwapMediaGraphs"), 1u);
    EXPECT_EQ(engine->CloseEndOfFilePlaybackEvent(event), 1u);
}

TEST_F(MediaSwitchTest, CloseDuringTheMonitorsSwitchReturnsInItsBound) {
    Cue(L"b.mpg", {0, 0, 0});
    engine->takeVideoSwitch = false;
    fake->ScriptGraphEvents({GraphEvent::Completion});
    ASSERT_TRUE(WaitForCalls("manager.MediaNextStopAndReset", 1));
    const auto start = Clock::now();
    EXPECT_EQ(engine->Close(1, 1), 1u);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500 * qn::test::kSlowdown));
}

TEST_F(MediaSwitchTest, OutputThreadEndsWhileAnApplicationHoldsTheLock) {
    engine->runOutputThread = true;
    ASSERT_EQ(engine->Close(1, 1), 1u);
    ASSERT_EQ(engine->Open(1, 1), 1u);  // the real output thread this time
    ASSERT_EQ(engine->VideoPlayLock(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = Clock::now();
    EXPECT_EQ(engine->Close(1, 1), 1u);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500 * qn::test::kSlowdown));
    EXPECT_EQ(engine->VideoPlayUnlock(), 1u);
}

TEST_F(MediaSwitchTest, MonitorSwitchesAtTheEndOfFileThenSignalsTheEvent) {
    QnHandle event = 0;
    ASSERT_EQ(engine->InitialEndOfFilePlaybackEvent((Event("c")).c_str(), &event), 1u);
    Cue(L"b.mpg", {0, 0, 0});
    factory.journal.Clear();
    // Another event first: the completion is seen at the next poll.
    fake->ScriptGraphEvents({GraphEvent::Other, GraphEvent::Completion});
    ASSERT_TRUE(WaitForCalls("manager.SetEndOfFileEvent", 1));
    const std::vector<std::string> calls = Calls();
    const auto swap = std::find(calls.begin(), calls.end(), "manager.SwapMediaGraphs");
    const auto signal = std::find(calls.begin(), calls.end(), "manager.SetEndOfFileEvent");
    ASSERT_NE(swap, calls.end());
    EXPECT_LT(swap - calls.begin(), signal - calls.begin()) << "told after the switch";
    EXPECT_EQ(qn::os::WaitForSingleObject(event, 0), qn::os::WaitResult::Signaled);
    EXPECT_EQ(qn::os::WaitForSingleObject(event, 0), qn::os::WaitResult::Timeout) << "signalled once";
    const std::vector<std::string> all = factory.journal.Calls();
    const auto first = std::find(all.begin(), all.end(), "manager.CheckMediaEndOfFile");
    EXPECT_GE(std::count(first, std::find(all.begin(), all.end(), "manager.SwapMediaGraphs"),
                         std::string("manager.CheckMediaEndOfFile")),
              2)
        << "the completion was taken one poll after the other event";
    EXPECT_EQ(engine->CloseEndOfFilePlaybackEvent(event), 1u);
}

TEST_F(MediaSwitchTest, MonitorWithoutAutoSwitchOrEventStillHandlesTheEnd) {
    QnHandle event = 0;
    ASSERT_EQ(engine->InitialEndOfFilePlaybackEvent((Event("d")).c_str(), &event), 1u);
    Cue(L"b.mpg", {0, 0, 0});
    ASSERT_EQ(engine->MediaDisableAutoSwitch(), 1u);
    factory.journal.Clear();
    fake->ScriptGraphEvents({GraphEvent::Completion});
    ASSERT_TRUE(WaitForCalls("manager.SetEndOfFileEvent", 1));
    EXPECT_EQ(factory.journal.Count("manager.SwapMediaGraphs"), 0u) << "the file stays on air";
    EXPECT_EQ(qn::os::WaitForSingleObject(event, 0), qn::os::WaitResult::Signaled);

    // A closed handle is withdrawn first and never signalled; the end still switches.
    ASSERT_EQ(engine->CloseEndOfFilePlaybackEvent(event), 1u);
    EXPECT_EQ(engine->CloseEndOfFilePlaybackEvent(event), 0u) << "not ours any more";
    EXPECT_EQ(fake->m_hEndOfFileEvent, qn::os::kNullHandle);
    ASSERT_EQ(engine->MediaEnableAutoSwitch(), 1u);
    fake->ScriptGraphEvents({GraphEvent::Completion});
    ASSERT_TRUE(WaitForCalls("manager.SetEndOfFileEvent none", 1));
    EXPECT_EQ(factory.journal.Count("manager.SwapMediaGraphs"), 1u);
}

TEST_F(MediaSwitchTest, MonitorCountsAStallOfARendererThatStreamsWithoutNewFrames) {
    fake->ScriptRendererPosition(true, 5 * F);
    // Over 125 unchanged polls, 40 ms apart.
    const auto end = Clock::now() + std::chrono::seconds(60 * qn::test::kSlowdown);
    while (engine->RendererStallCount() == 0 && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(engine->RendererStallCount(), 1u);
    // A renderer that takes frames, or stops streaming, is not stalled.
    fake->ScriptRendererPosition(false, 5 * F);
    ASSERT_TRUE(WaitForCalls("manager.CheckMediaEndOfFile", factory.journal.Count("manager.CheckMediaEndOfFile") + 3,
                             3000 * qn::test::kSlowdown));
    EXPECT_EQ(engine->RendererStallCount(), 1u);
}

TEST_F(MediaSwitchTest, EndOfFileEventHandles) {
    EXPECT_EQ(engine->InitialEndOfFilePlaybackEvent(L"x", nullptr), 0u);
    QnHandle first = 0, second = 0;
    const std::wstring name = (Event("e"));
    ASSERT_EQ(engine->InitialEndOfFilePlaybackEvent(name.c_str(), &first), 1u);
    ASSERT_EQ(engine->InitialEndOfFilePlaybackEvent(name.c_str(), &second), 1u);
    EXPECT_NE(first, second);
    EXPECT_EQ(fake->m_hEndOfFileEvent, second) << "the second is the one the manager keeps";
    qn::os::SetEvent(first);
    EXPECT_EQ(qn::os::WaitForSingleObject(second, 0), qn::os::WaitResult::Signaled) << "one event, two handles";
    EXPECT_EQ(engine->CloseEndOfFilePlaybackEvent(12345), 0u);
    EXPECT_EQ(engine->CloseEndOfFilePlaybackEvent(first), 1u);
    EXPECT_EQ(fake->m_hEndOfFileEvent, second);
    EXPECT_EQ(engine->CloseEndOfFilePlaybackEvent(second), 1u);
    EXPECT_EQ(fake->m_hEndOfFileEvent, qn::os::kNullHandle);
}

}  // namespace
