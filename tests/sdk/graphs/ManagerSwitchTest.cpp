// The manager's switch: the swap of the roles with the leaving graph's
// renderers drained, the bounded waits, the volume and destination rectangle
// that follow a file onto the air, and the end-of-file check.
#include <chrono>

#include "tests/sdk/graphs/ManagerSupport.h"
#include "tests/support/Slowdown.h"

namespace qn::graphs::test {
namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back, so a change of the wall clock during a wait cannot falsify
// the bounds checked below.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using ManagerSwitch = ScriptedManager;

// SetUp holds the renderers without marking a file as opened, so the swap has nothing to drain and
// only turns the index over, 0 to 1 and back to 0.
TEST_F(ManagerSwitch, AnEmptyOnAirGraphSwapsWithoutARendererCallAndTwoSwapsRestoreTheRoles) {
    EXPECT_EQ(&access.onAir(), &access.playback(0));
    ASSERT_EQ(manager.SwapMediaGraphs(), 1u);
    EXPECT_EQ(manager.m_nOnAirIndex.load(), 1u);
    EXPECT_EQ(&access.onAir(), &access.playback(1));
    EXPECT_EQ(&access.cued(), &access.playback(0));
    EXPECT_TRUE(renderers[0].journal.Calls().empty());
    ASSERT_EQ(manager.SwapMediaGraphs(), 1u);
    EXPECT_EQ(manager.m_nOnAirIndex.load(), 0u);
    EXPECT_EQ(&access.onAir(), &access.playback(0));
    EXPECT_EQ(&access.cued(), &access.playback(1));
}

// Open only marks playback graph 0 as holding a file with video and audio, which is enough to make
// the swap drain its renderers. Both renderers write to one journal, so the order of calls across
// the two can be compared.
TEST_F(ManagerSwitch, AnOpenedOnAirGraphIsSuspendedVideoThenAudioAndPolledIdle) {
    Open(0);
    ASSERT_EQ(manager.SwapMediaGraphs(), 1u);
    const std::vector<std::string> calls = renderers[0].journal.Calls();
    // Both suspended before either busy flag is read, video first.
    const std::vector<std::string> expected{"video SetRenderSuspended 1", "audio SetRenderSuspended 1",
                                            "video GetRenderBusy", "audio GetRenderBusy"};
    // Other renderer calls may stand in the journal; only the suspend calls and busy reads are
    // kept. The exact match also shows that an idle renderer is asked once and not polled again.
    std::vector<std::string> switchCalls;
    for (const std::string& c : calls) {
        if (c.find("Suspended") != std::string::npos || c.find("Busy") != std::string::npos) switchCalls.push_back(c);
    }
    EXPECT_EQ(switchCalls, expected);
    EXPECT_EQ(manager.m_nOnAirIndex.load(), 1u);
    EXPECT_TRUE(renderers[1].journal.Calls().empty()) << "the cued graph's renderers are left alone";
}

// A renderer that never goes idle delays the switch but does not fail it: the swap still returns 1
// and the index still moves. The lower bound proves the wait took place, the upper one that it
// ends, with slack for slow builds.
TEST_F(ManagerSwitch, AStuckBusyFlagIsWaitedForASecondThenTheRolesSwapWithOneLogLine) {
    Open(0);
    renderers[0].video.probe->ScriptBusy(TRUE);
    // Made before the swap, because the log's tail counts only lines written after it was made.
    ManagerLog log;
    const auto start = Clock::now();
    ASSERT_EQ(manager.SwapMediaGraphs(), 1u);
    const double took = SecondsSince(start);
    EXPECT_GE(took, 1.0);
    EXPECT_LT(took, 1.1 + 5.0 * qn::test::kSlowdown);
    EXPECT_EQ(log.Count("stayed busy"), 1u) << log.Text();
    EXPECT_EQ(manager.m_nOnAirIndex.load(), 1u);
}

TEST_F(ManagerSwitch, TheLogLineNamesEachRendererThatStayedBusy) {
    struct Case {
        bool video;
        bool audio;
        const char* named;
    };
    // Cuts the wait from a second to 20 ms, as three cases each run it out.
    access.busyWaitMs() = 20;
    for (const Case c :
         {Case{true, false, "the video renderer of card"}, Case{false, true, "the audio renderer of card"},
          Case{true, true, "the video and audio renderers of card"}}) {
        SCOPED_TRACE(c.named);
        // Each swap changes which graph is leaving: graph 0 in the first and third case, graph 1
        // in the second. Opening and scripting both graphs lets every case find its busy renderers
        // on the leaving side. Scripting both flags also clears what the case before had set.
        Open(0);
        Open(1);
        for (GraphRenderers& r : renderers) {
            r.video.probe->ScriptBusy(c.video);
            r.audio.probe->ScriptBusy(c.audio);
        }
        ManagerLog log;
        ASSERT_EQ(manager.SwapMediaGraphs(), 1u);
        EXPECT_EQ(log.Count("stayed busy"), 1u) << log.Text();
        // No expected text is contained in another, since the third says "renderers", so a line
        // naming both cannot pass for a line naming one.
        EXPECT_EQ(log.Count(c.named), 1u) << log.Text();
    }
}

// Graph 1 is the cued one here because the on-air index starts at 0. MediaNextRun needs the graph
// to report that it is running; when that never comes, it gives up after two seconds, returns 0
// and logs one line.
TEST_F(ManagerSwitch, ACuedGraphThatNeverRunsFailsTheRunAfterTwoSeconds) {
    Open(1);
    scripted[1].script.failures["GetState"] = E_FAIL;  // Run is taken, running is never reported
    ManagerLog log;
    const auto start = Clock::now();
    EXPECT_EQ(manager.MediaNextRun(), 0u);
    const double took = SecondsSince(start);
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 2.1 + 5.0 * qn::test::kSlowdown);
    EXPECT_EQ(log.Count("did not run"), 1u);
}

TEST_F(ManagerSwitch, ACuedGraphThatRunsIsRunOnce) {
    Open(1);
    EXPECT_EQ(manager.MediaNextRun(), 1u);
    EXPECT_EQ(scripted[1].journal.Count("Run"), 1u);
}

TEST_F(ManagerSwitch, StopAndResetOfAnEmptyCuedGraphIsOneWithNoCall) {
    // Drops whatever was recorded while the graph was attached, so that the count covers this call
    // alone.
    scripted[1].journal.Clear();
    EXPECT_EQ(manager.MediaNextStopAndReset(), 1u);
    EXPECT_EQ(scripted[1].journal.Count("Stop"), 0u);
}

// Both channels have a volume of their own, and the one set last goes to the cued graph at the
// preparation. With 100 on air and then 50 cued the renderer gets 50; in the other order it gets
// 100. Nothing is swapped between the rounds, so graph 1 stays the cued one.
TEST_F(ManagerSwitch, TheVolumeSetLastFollowsTheCuedFileOntoTheAir) {
    struct Case {
        bool cuedLast;
        const char* expected;
    };
    for (const Case c : {Case{true, "audio SetVolume 50"}, Case{false, "audio SetVolume 100"}}) {
        if (c.cuedLast) {
            manager.MediaSetAudioVolumn(100);
            manager.MediaNextSetAudioVolumn(50);
        } else {
            manager.MediaNextSetAudioVolumn(50);
            manager.MediaSetAudioVolumn(100);
        }
        // Cleared after the setters, so that only the volume sent by the preparation is compared.
        renderers[1].journal.Clear();
        // The start time needs more than 32 bits: cut to 32 it would be 2, and the time base check
        // below would fail.
        manager.SetStartTime(0x100000002LL);
        EXPECT_EQ(manager.PrepareMediaNextSwitch(), 1u);
        EXPECT_EQ(renderers[1].Calls("audio SetVolume"), std::vector<std::string>{c.expected});
        EXPECT_EQ(CFilterGraphTestAccess(access.cued()).timeBase(), 0x100000002LL);
    }
}

// Windows are given as position and size, while the renderer takes edges: 10, 20, 100, 50 becomes
// right 10 + 100 = 110 and bottom 20 + 50 = 70.
TEST_F(ManagerSwitch, TheDestinationOfTheWindowSetLastFollowsAndNeverASourceRectangle) {
    ASSERT_EQ(manager.MediaSetDveDestWindow(10, 20, 100, 50), 1u);
    renderers[1].journal.Clear();
    manager.PrepareMediaNextSwitch();
    EXPECT_EQ(renderers[1].Calls("video SetDestRect"), std::vector<std::string>{"video SetDestRect 10 20 110 70"});
    const RECT dest = CFilterGraphTestAccess(access.cued()).destRect();
    EXPECT_EQ(dest.left, 10);
    EXPECT_EQ(dest.bottom, 70);

    manager.MediaNextSetDveDestWindow(1, 2, 3, 4);
    manager.MediaSetDveDestWindow(10, 20, 100, 50);
    // A source window counts as a setting too. It makes the cued window the last one set, so the
    // cued destination 1, 2, 3, 4 (edges 1 2 4 6) wins although the on-air destination was set
    // after it. The source rectangle itself is not sent on by the preparation.
    ASSERT_EQ(manager.MediaNextSetDveSourceWindow(5, 5, 50, 50), 1u);
    renderers[1].journal.Clear();
    manager.PrepareMediaNextSwitch();
    EXPECT_EQ(renderers[1].Calls("video SetDestRect"), std::vector<std::string>{"video SetDestRect 1 2 4 6"});
    EXPECT_TRUE(renderers[1].Calls("video SetSourceRect").empty());
}

TEST_F(ManagerSwitch, TheEndOfFileCheckTakesOneEventACallAndPausesAtTheEnd) {
    // The first event is not a completion, so the first call consumes it and reports 0 without
    // pausing. The second finds the completion, reports 1 and pauses the graph. The third finds
    // the queue empty and returns 0.
    scripted[0].script.events = {{EC_COMPLETE + 0x20, 0, 0}, {EC_COMPLETE, 0, 0}};
    // 7 is a value the check does not produce here, so reading 0 afterwards proves that the call
    // wrote its result.
    uint32_t endOfFile = 7;
    EXPECT_EQ(manager.CheckMediaEndOfFile(&endOfFile), 1u);
    EXPECT_EQ(endOfFile, 0u);
    EXPECT_EQ(scripted[0].journal.Count("Pause"), 0u);
    EXPECT_EQ(manager.CheckMediaEndOfFile(&endOfFile), 1u);
    EXPECT_EQ(endOfFile, 1u);
    EXPECT_EQ(scripted[0].journal.Count("Pause"), 1u);
    endOfFile = 7;
    EXPECT_EQ(manager.CheckMediaEndOfFile(&endOfFile), 0u);
    EXPECT_EQ(endOfFile, 0u);
}

TEST_F(ManagerSwitch, TheEndOfFileEventIsSetAndResetOnlyWhenOneIsStored) {
    EXPECT_EQ(manager.SetEndOfFileEvent(), 0u);
    EXPECT_EQ(manager.ResetEndOfFileEvent(), 0u);
    const qn::os::Handle event = qn::os::CreateEvent(nullptr, false, false);
    manager.m_hEndOfFileEvent = event;
    EXPECT_EQ(manager.SetEndOfFileEvent(), 1u);
    EXPECT_EQ(qn::os::WaitForSingleObject(event, 0), qn::os::WaitResult::Signaled);
    // Set again so that the reset has a signal to clear; otherwise the timeout below could come
    // from the earlier wait having used it up.
    EXPECT_EQ(manager.SetEndOfFileEvent(), 1u);
    EXPECT_EQ(manager.ResetEndOfFileEvent(), 1u);
    EXPECT_EQ(qn::os::WaitForSingleObject(event, 0), qn::os::WaitResult::Timeout);
    // The manager outlives this test body, so it must let go of the handle before the handle is
    // closed.
    manager.m_hEndOfFileEvent = qn::os::kNullHandle;
    qn::os::CloseHandle(event);
}

}  // namespace
}  // namespace qn::graphs::test
