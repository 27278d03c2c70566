// The manager's operations on the on-air and cued graphs: rate, running on an
// empty graph, status, time code, seeking, the video standard and the
// sub-picture flag; the recorder delegation; closing.
#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/sdk/graphs/ManagerSupport.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Slowdown.h"
#include "tests/support/ThreadsAsleep.h"

namespace qn::graphs::test {
namespace {

using ManagerOperations = ScriptedManager;

// A refused rate must not reach the graph, so the journal is counted after both refusals. The
// limit itself passes: 0.05 gives 0 and no SetRate, while 0.1 gives 1 and exactly one. No file is
// open here, so the rate does not depend on one. Index 0 is the on-air graph and index 1 the cued
// one.
TEST_F(ManagerOperations, ARateBelowATenthIsRefusedWithoutACall) {
    EXPECT_EQ(manager.MediaSetRate(0.05), 0u);
    EXPECT_EQ(manager.MediaNextSetRate(0.05), 0u);
    EXPECT_EQ(scripted[0].journal.Count("SetRate"), 0u);
    EXPECT_EQ(manager.MediaSetRate(0.1), 1u);
    EXPECT_EQ(scripted[0].journal.Count("SetRate"), 1u);
    EXPECT_EQ(manager.MediaNextSetRate(2.0), 1u);
    EXPECT_EQ(scripted[1].journal.Count("SetRate"), 1u);
}

// The fixture opens nothing by itself, and without Open(0) the on-air graph counts as empty. The
// refusal has to come before any work: neither the graph's journal nor the renderers' may hold a
// trace of it.
TEST_F(ManagerOperations, PlayStopAndPauseOfAnEmptyOnAirGraphAreRefusedWithoutACall) {
    EXPECT_EQ(manager.MediaPlay(), 0u);
    EXPECT_EQ(manager.MediaStop(), 0u);
    EXPECT_EQ(manager.MediaPause(), 0u);
    for (const char* call : {"Run", "Stop", "Pause"}) EXPECT_EQ(scripted[0].journal.Count(call), 0u) << call;
    EXPECT_TRUE(renderers[0].journal.Calls().empty());
}

TEST_F(ManagerOperations, PlayHandsTheStartTimeToTheOnAirGraphAndGivesPlaysResult) {
    Open(0);
    // The 64-bit start time reaches the renderer as two 32-bit halves, low half first: 0x700000005
    // splits into 5 and 7, hence "SetTimeBase 5 7". Different halves make a swapped order show.
    manager.SetStartTime(0x700000005LL);
    EXPECT_EQ(manager.MediaPlay(), 1u);
    EXPECT_EQ(scripted[0].journal.Count("Run"), 1u);
    EXPECT_EQ(renderers[0].Calls("video SetTimeBase"), std::vector<std::string>{"video SetTimeBase 5 7"});
    // The graph is stopped before Run is scripted to fail, so the second play starts from a
    // stopped graph and its 0 comes from the failing Run.
    ASSERT_EQ(manager.MediaStop(), 1u);
    scripted[0].script.failures["Run"] = E_FAIL;
    EXPECT_EQ(manager.MediaPlay(), 0u) << "a graph that cannot run is reported";
}

TEST_F(ManagerOperations, TheTimeCodeCountsTwentyFiveFramesASecond) {
    Open(0);
    struct Case {
        int64_t position;
        MediaTimeCode expected;
    };
    // Positions are in units of 100 ns and the frame is cut, not rounded. 37600000 is 3.76 s, and
    // 0.76 * 25 gives frame 19. 36612345678 is 3661.23 s, which is 1 h 1 min 1 s, and 0.2345678 *
    // 25 = 5.86 gives frame 5.
    for (const Case c : {Case{37600000, {0, 0, 3, 19}}, Case{36612345678LL, {1, 1, 1, 5}}}) {
        // The duration is set far beyond both positions, so that neither lies past the end of the
        // file.
        CFilterGraphTestAccess(access.onAir()).duration() = 100000 * kSecond;
        scripted[0].script.current = c.position;
        MediaTimeCode code{9, 9, 9, 9};
        ASSERT_EQ(manager.MediaGetTimeCode(&code), 1u);
        EXPECT_EQ(code.hours, c.expected.hours);
        EXPECT_EQ(code.minutes, c.expected.minutes);
        EXPECT_EQ(code.seconds, c.expected.seconds);
        EXPECT_EQ(code.frames, c.expected.frames);
    }
    // Both calls that can read a position are made to fail, so neither can stand in for the other.
    // The result is then 0 and the time code is cleared: the nines put in beforehand would show a
    // record left unwritten.
    scripted[0].script.failures["GetCurrentPosition"] = E_FAIL;
    scripted[0].script.failures["GetPositions"] = E_FAIL;
    MediaTimeCode code{9, 9, 9, 9};
    EXPECT_EQ(manager.MediaGetTimeCode(&code), 0u);
    EXPECT_EQ(code.hours + code.minutes + code.seconds + code.frames, 0u);
}

TEST_F(ManagerOperations, ASeekReplaysARunningGraphAndOnlyMovesAPausedOne) {
    Open(0);
    manager.SetStartTime(0x300000004LL);
    for (const OAFilterState state : {State_Running, State_Paused}) {
        // The state is scripted directly instead of going through MediaPlay or MediaPause, and
        // both journals are cleared, so what they hold afterwards comes from the seek alone.
        scripted[0].script.state = state;
        scripted[0].journal.Clear();
        renderers[0].journal.Clear();
        // The eight numbers are two time codes, in point then out point, each as hours, minutes,
        // seconds and frames: here 1 s to 2 s.
        ASSERT_EQ(manager.MediaSeek(0, 0, 1, 0, 0, 0, 2, 0), 1u);
        EXPECT_GE(scripted[0].journal.Count("SetPositions"), 1u);
        // Replayed: the renderers take the stored start time again.
        const std::vector<std::string> replay{"video SetTimeBase 4 3"};
        EXPECT_EQ(renderers[0].Calls("video SetTimeBase"),
                  state == State_Running ? replay : std::vector<std::string>{});
        // The seek must leave the graph in the state it found: a running graph runs again and a
        // paused one stays paused.
        EXPECT_EQ(scripted[0].script.state, state);
    }
    EXPECT_EQ(manager.MediaSeek(0, 0, 2, 0, 0, 0, 1, 0), 0u) << "an out point below the in point";
}

// The codes seen here are 0 for a graph without a file, 1 for an opened cued graph, 2 for a
// running one and 3 for an opened on-air graph that is stopped. The call itself gives 1 even for
// an empty graph, so callers have to read the status and not the result.
TEST_F(ManagerOperations, StatusOfAnOpenedStoppedGraphIsThreeAndOfAnEmptyOneZero) {
    uint32_t status = 9;
    EXPECT_EQ(manager.MediaGetStatus(&status), 1u);
    EXPECT_EQ(status, 0u);
    Open(0);
    scripted[0].script.state = State_Stopped;
    EXPECT_EQ(manager.MediaGetStatus(&status), 1u);
    EXPECT_EQ(status, 3u);
    scripted[0].script.state = State_Running;
    EXPECT_EQ(manager.MediaGetStatus(&status), 1u);
    EXPECT_EQ(status, 2u);
    // The cued graph is still empty while the on-air one runs, so a 0 here shows that each role
    // reports its own graph.
    EXPECT_EQ(manager.MediaNextGetStatus(&status), 1u);
    EXPECT_EQ(status, 0u);
    Open(1);
    EXPECT_EQ(manager.MediaNextGetStatus(&status), 1u);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(manager.IsMediaOpened(), 1u);
    EXPECT_EQ(manager.IsMediaNextOpened(), 1u);
}

TEST_F(ManagerOperations, MosaicRectanglesBecomeBlocksWithCellsFromTheStrength) {
    struct Case {
        uint32_t strength;
        uint32_t cell;  // 0: refused
    };
    // The expected cells fit strength * 100 / 255, cut to a whole number and raised to at least 1:
    // 128 gives 50, 2 gives 0 and so 1, and 255 gives 100. 256 is past the range and is refused,
    // not clamped.
    for (const Case c : {Case{128, 50}, Case{2, 1}, Case{0, 1}, Case{255, 100}, Case{256, 0}}) {
        const MosaicRectangle r{10, 20, 200, 100, c.strength};
        MosaicBlock blocks[1];
        EXPECT_EQ(CCardGraphManagerTestAccess::MakeMosaicBlocks(&r, 1, blocks), c.cell != 0) << c.strength;
        // After a refusal nothing is promised about the block, which starts uninitialized here, so
        // it must not be read.
        if (c.cell == 0) continue;
        // The rectangle is left, top, width and height, while the block holds inclusive edges:
        // bottom is 20 + 100 - 1 = 119 and right is 10 + 200 - 1 = 209.
        EXPECT_EQ(blocks[0].top, 20u);
        EXPECT_EQ(blocks[0].bottom, 119u);
        EXPECT_EQ(blocks[0].left, 10u);
        EXPECT_EQ(blocks[0].right, 209u);
        EXPECT_EQ(blocks[0].cellWidth, c.cell) << c.strength;
        EXPECT_EQ(blocks[0].cellHeight, c.cell) << c.strength;
    }
    // One rectangle more than the manager takes. The same array serves both sides of the limit:
    // 101 is refused and 100 is accepted.
    const std::vector<MosaicRectangle> many(101, MosaicRectangle{0, 0, 16, 16, 10});
    renderers[1].journal.Clear();
    EXPECT_EQ(manager.MediaNextSetMosaicRectangles(many.data(), 101), 0u);
    EXPECT_EQ(manager.MediaNextSetMosaicRectangles(nullptr, 1), 0u);
    // Neither the excess count nor the null array may touch the renderer; a refused list does not
    // replace the mosaic with part of itself.
    EXPECT_TRUE(renderers[1].Calls("video SetMosaic").empty());
    EXPECT_EQ(manager.MediaNextSetMosaicRectangles(many.data(), 100), 1u);
    // All 100 rectangles go to the renderer in a single call, not one call for each.
    EXPECT_EQ(renderers[1].Calls("video SetMosaic").size(), 1u);
}

TEST_F(ManagerOperations, TheVideoStandardTakesZeroAndOneOnly) {
    EXPECT_EQ(manager.MediaNextSetVideoStandard(2), 0u);
    // The graph starts with standard 1, so finding 1 after the refused 2 shows that the refusal
    // stored nothing.
    EXPECT_EQ(CFilterGraphTestAccess(access.cued()).videoStandard(), 1u);
    EXPECT_EQ(manager.MediaNextSetVideoStandard(0), 1u);
    EXPECT_EQ(CFilterGraphTestAccess(access.cued()).videoStandard(), 0u);
}

TEST_F(ManagerOperations, TheSubpictureFlagReachesEveryGraph) {
    EXPECT_EQ(manager.MediaSetDVDSubEnable(0), 1u);
    // The flag is looked for on both playback graphs, whatever their role, and on both recorder
    // graphs.
    for (CFilterGraph* g : {&access.playback(0), &access.playback(1), &access.recorder(0), &access.recorder(1)}) {
        EXPECT_EQ(CFilterGraphTestAccess(*g).subpictureEnabled().load(), 0u);
    }
}

// The operations that change a graph take the manager's lock: windows, seeks,
// rates, streams and volumes.
struct LockedSetter {
    // Names the operation in the failure message, since the setters are otherwise known only by
    // their index.
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. The operation's
    // result is dropped: the test asks only when the call returns, not whether it succeeded.
    void (*call)(CCardGraphManager& m);
};

// The test takes its thread count from this table, so an operation added here is checked without
// further changes. An operation that does not take the manager's lock must stay out, as it would
// return during the swap and fail the test.
const LockedSetter kLockedSetters[] = {
    {"MediaSetDveDestWindow", [](CCardGraphManager& m) { m.MediaSetDveDestWindow(10, 20, 360, 288); }},
    {"MediaSetDveSourceWindow", [](CCardGraphManager& m) { m.MediaSetDveSourceWindow(0, 0, 176, 144); }},
    {"MediaNextSetDveDestWindow", [](CCardGraphManager& m) { m.MediaNextSetDveDestWindow(10, 20, 360, 288); }},
    {"MediaNextSetDveSourceWindow", [](CCardGraphManager& m) { m.MediaNextSetDveSourceWindow(0, 0, 176, 144); }},
    {"MediaSeek", [](CCardGraphManager& m) { m.MediaSeek(0, 0, 1, 0, 0, 0, 2, 0); }},
    {"MediaNextSeek", [](CCardGraphManager& m) { m.MediaNextSeek(0, 0, 1, 0, 0, 0, 2, 0); }},
    {"MediaSetPosition", [](CCardGraphManager& m) { m.MediaSetPosition(0, 0, 1, 0); }},
    {"MediaSetRate", [](CCardGraphManager& m) { m.MediaSetRate(1.0); }},
    {"MediaNextSetRate", [](CCardGraphManager& m) { m.MediaNextSetRate(1.0); }},
    {"MediaSetDvdAudioIndex", [](CCardGraphManager& m) { m.MediaSetDvdAudioIndex(0); }},
    {"MediaSetDvdSubPictureIndex", [](CCardGraphManager& m) { m.MediaSetDvdSubPictureIndex(0); }},
    {"MediaNextSetDvdAudioIndex", [](CCardGraphManager& m) { m.MediaNextSetDvdAudioIndex(0); }},
    {"MediaNextSetDvdSubPictureIndex", [](CCardGraphManager& m) { m.MediaNextSetDvdSubPictureIndex(0); }},
    {"MediaSetAudioChannel", [](CCardGraphManager& m) { m.MediaSetAudioChannel(1); }},
    {"MediaNextSetAudioChannel", [](CCardGraphManager& m) { m.MediaNextSetAudioChannel(1); }},
    {"MediaSetAudioVolumn", [](CCardGraphManager& m) { m.MediaSetAudioVolumn(30); }},
    {"MediaNextSetAudioVolumn", [](CCardGraphManager& m) { m.MediaNextSetAudioVolumn(30); }},
};

TEST_F(ManagerOperations, WhileASwapWaitsOnABusyRendererOnlyTheLockedOperationsWait) {
    Open(0);
    // The limit is ten minutes, so the swap does not give up on the busy renderer while the checks
    // below are still running.
    access.busyWaitMs() = 600000;  // until the test lets the renderer go
    renderers[0].video.probe->ScriptBusy(TRUE);
    std::atomic<bool> swapped{false};
    std::thread swap([&] {
        manager.SwapMediaGraphs();
        swapped = true;
    });
    // The swap holds the lock once it has suspended the renderers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30 * qn::test::kSlowdown);
    // Suspending the renderers is the sign that the swap has got as far as holding the lock.
    // Starting the checks sooner could let a setter take the lock first and return. The deadline
    // turns a swap that never gets there into a failure instead of a hang.
    while (renderers[0].journal.Count("audio SetRenderSuspended") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(renderers[0].journal.Count("audio SetRenderSuspended"), 1u);

    uint32_t status = 0;
    int64_t position = 0;
    // These calls run on the test's own thread while the swap holds the lock. One that took the
    // lock would not return until the swap ended, and the check of the swapped flag after them
    // would then fail.
    EXPECT_EQ(manager.MediaGetStatus(&status), 1u);
    manager.MediaNextGetCurrentPosition(&position);
    EXPECT_EQ(manager.SetEndOfFileEvent(), 0u);
    EXPECT_EQ(manager.RecorderOpen(L"", 3, 720, 576, 0), 0u) << "an empty name is refused before the lock";
    EXPECT_FALSE(swapped.load()) << "the unlocked operations returned while the swap waited";

    // Each setter on a thread of its own: one that does not take the lock
    // returns at once; one that takes it sleeps on it with the rest.
    constexpr size_t kCount = std::size(kLockedSetters);
    // One flag for each setter, all starting false. They are atomic because the setter threads
    // write them while this thread reads.
    std::array<std::atomic<bool>, kCount> returned{};
    std::vector<std::thread> setters;
    for (size_t i = 0; i < kCount; ++i) {
        // The index is captured by value, because the loop changes it while the threads are
        // running. The flags and the manager are captured by reference and must outlive the
        // threads, which the joins at the end ensure.
        setters.emplace_back([&, i] {
            kLockedSetters[i].call(manager);
            returned[i] = true;
        });
    }
    // Looked at from a thread other than the main one: every thread of the
    // process asleep, the setters' own among them (or gone).
    std::thread([&] {
        // The main thread sleeps in join meanwhile, so it does not count as busy. Waiting until
        // the others are asleep gives each setter the time to reach the lock; a flag read earlier
        // could be false merely because its thread had not started. At the deadline the loop ends
        // and the checks run all the same.
        while (!qn::test::OtherThreadsSettled() && std::chrono::steady_clock::now() < deadline) {
        }
    }).join();
    for (size_t i = 0; i < kCount; ++i) {
        EXPECT_FALSE(returned[i].load()) << kLockedSetters[i].name << " returned while the swap held the lock";
    }
    // The swap must still be waiting at this point, or the flags just read would say nothing about
    // the lock.
    EXPECT_FALSE(swapped.load());
    // The renderer has to be let go before the joins: the swap waits for it, and the setters wait
    // for the lock the swap holds.
    renderers[0].video.probe->ScriptBusy(FALSE);
    swap.join();
    for (std::thread& t : setters) t.join();
    EXPECT_TRUE(swapped.load());
    // The on-air index has moved to 1, so the swap was completed after its wait and not abandoned.
    EXPECT_EQ(manager.m_nOnAirIndex.load(), 1u);
}

TEST_F(ManagerOperations, TheRecorderRefusesOtherChannelsAndUnbuiltGraphs) {
    EXPECT_EQ(manager.RecorderConfig(2000000, 0, 360, 288, 7), 1u) << "nothing stored, accepted";
    EXPECT_EQ(manager.RecorderOpen(L"/tmp/none.wmv", 3, 720, 576, 7), 0u);
    // Channels 0 and 1 exist but have no recording built, and 7 is no channel at all; start and
    // stop answer 0 to both cases alike.
    for (uint32_t channel : {0u, 1u, 7u}) {
        EXPECT_EQ(manager.RecorderStart(channel), 0u);
        EXPECT_EQ(manager.RecorderStop(channel), 0u);
    }
}

// On graphs of the graph manager.
TEST(ManagerGraphs, ABuiltRecorderRefusesSettingsStartsOnlyStoppedAndStopClearsBuilt) {
    CCardGraphManager manager;
    CCardGraphManagerTestAccess access(manager);
    ASSERT_EQ(manager.Init(0, 0), 1u);
    CFilterGraphTestAccess recorder(access.recorder(0));
    // The built flag is set by hand, so the rules can be tried on an empty graph without a writer
    // or a file.
    recorder.recorderBuilt() = 1;
    EXPECT_EQ(manager.RecorderConfig(1000000, 5, 640, 480, 0), 0u);
    EXPECT_EQ(manager.RecorderOpen(L"/tmp/again.wmv", 3, 720, 576, 0), 0u);
    // Paused is neither stopped nor running, so it fails both conditions at once: a start needs a
    // stopped graph and a stop needs a running one.
    ASSERT_EQ(access.recorder(0).CDXGraph::Pause(), 1);
    EXPECT_EQ(manager.RecorderStart(0), 0u) << "paused";
    EXPECT_EQ(manager.RecorderStop(0), 0u) << "not running";
    ASSERT_EQ(access.recorder(0).CDXGraph::Stop(), 1);
    EXPECT_EQ(manager.RecorderStart(0), 1u);
    EXPECT_EQ(manager.RecorderStop(0), 1u);
    EXPECT_EQ(recorder.recorderBuilt(), 0u);
    EXPECT_TRUE(access.recorder(0).IsStopped());
    // The same settings that were refused at the start are accepted now, because stopping the
    // recording cleared the built flag.
    EXPECT_EQ(manager.RecorderConfig(1000000, 5, 640, 480, 0), 1u);
    EXPECT_EQ(manager.CloseAll(), 1u);
}

TEST(ManagerGraphs, AnOpenedCuedFileKeepsTheDemultiplexerItUsedAndTheGraphGoesBackToTheFirst) {
    CCardGraphManager manager;
    CCardGraphManagerTestAccess access(manager);
    ASSERT_EQ(manager.Init(0, 0), 1u);
    CFilterGraphTestAccess cued(access.cued());
    // A number other than the first is chosen, so that the reset after the open can be told from a
    // value that was never changed.
    cued.demuxNumber() = 1;
    const std::wstring missing = qn::os::Utf8ToWide(qn::test::MediaFixtureFolder() + "/missing.mp4");
    // Neither the missing file nor the null name may use up the chosen demultiplexer: the open
    // that succeeds afterwards still records number 1.
    EXPECT_EQ(manager.MediaNextOpen(missing.c_str()), 0u);
    EXPECT_EQ(manager.MediaNextOpen(nullptr), 0u);
    const std::wstring path = qn::os::Utf8ToWide(qn::test::MediaFixturePath(qn::test::MediaFixture::Mp4));
    ASSERT_EQ(manager.MediaNextOpen(path.c_str()), 1u);
    // The choice holds for one file. After the open the graph is back at 0 for the next file,
    // while the opened file's record keeps the 1 that was used.
    EXPECT_EQ(cued.demuxNumber(), 0u);
    EXPECT_EQ(access.cued().FileInformation().cells[GraphFileInformation::kDemultiplexer], 1u);
    EXPECT_EQ(manager.IsMediaNextOpened(), 1u);
    EXPECT_EQ(manager.IsMediaOpened(), 0u);
    EXPECT_EQ(manager.CloseAll(), 1u);
    EXPECT_EQ(manager.IsMediaNextOpened(), 0u);
}

// An application polls the status and the positions without the lock while
// the monitor's automatic switch opens, ranges, runs, swaps and empties the
// graphs under it (the thread checker sees every field they share).
TEST(ManagerGraphs, StatusAndPositionsArePolledWhileFilesSwitch) {
    CCardGraphManager manager;
    ASSERT_EQ(manager.Init(0, 0), 1u);
    const std::wstring path = qn::os::Utf8ToWide(qn::test::MediaFixturePath(qn::test::MediaFixture::Mp4));
    std::atomic<bool> done{false};
    std::atomic<int> polls{0};
    // The poller's results are not checked, as they depend on where the switch stands. It is there
    // to read the shared fields while the main thread changes them.
    std::thread poller([&] {
        while (!done.load()) {
            uint32_t status = 0;
            int64_t position = 0;
            manager.MediaGetStatus(&status);
            manager.MediaNextGetStatus(&status);
            manager.MediaGetCurrentPosition(&position);
            manager.MediaNextGetCurrentPosition(&position);
            ++polls;
        }
    });
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(manager.MediaNextOpen(path.c_str()), 1u) << i;
        // The range runs from frame 5, which is 0.2 s at 25 frames a second, to 1 s.
        EXPECT_EQ(manager.MediaNextSeek(0, 0, 0, 5, 0, 0, 1, 0), 1u);
        // The order matters: the cued graph is prepared and run before the swap puts it on air.
        // After the swap the cued role belongs to the graph that left the air, so
        // MediaNextStopAndReset empties the old file and not the new one. Six rounds take both
        // playback graphs through both roles.
        manager.PrepareMediaNextSwitch();
        manager.MediaNextRun();
        EXPECT_EQ(manager.SwapMediaGraphs(), 1u);
        EXPECT_EQ(manager.MediaNextStopAndReset(), 1u);
        EXPECT_EQ(manager.IsMediaOpened(), 1u);
        EXPECT_EQ(manager.IsMediaNextOpened(), 0u);
    }
    done = true;
    poller.join();
    // At least one poll must have been made, or the rounds would have run without any reader
    // beside them.
    EXPECT_GT(polls.load(), 0);
    EXPECT_EQ(manager.CloseAll(), 1u);
}

TEST(ManagerGraphs, CloseAllLeavesEveryGraphStoppedAndEmpty) {
    CCardGraphManager manager;
    CCardGraphManagerTestAccess access(manager);
    ASSERT_EQ(manager.Init(0, 0), 1u);
    TestRenderer video = TestRenderer::Make(CLSID_QuarnelVideoRenderer);
    ASSERT_EQ(access.onAir().AddFilter(video.filter.Get(), L"Video Renderer"), S_OK);
    CFilterGraphTestAccess(access.onAir()).videoRenderer() = video.filter;
    // The renderer was added by hand and no file was opened, so the flag is set here too; without
    // it the graph would count as empty and its status would not be 2.
    CFilterGraphTestAccess(access.onAir()).opened() = 1;
    ASSERT_EQ(access.onAir().Run(), 1);
    uint32_t status = 0;
    manager.MediaGetStatus(&status);
    EXPECT_EQ(status, 2u);
    EXPECT_EQ(manager.CloseAll(), 1u);
    // The graphs that were never used are checked along with the one that ran: closing has to work
    // on idle graphs too.
    for (CFilterGraph* g :
         {&access.playback(0), &access.playback(1), &access.analysis(), &access.recorder(0), &access.recorder(1)}) {
        EXPECT_TRUE(g->IsStopped());
        EXPECT_EQ(CFilterGraphTestAccess(*g).opened(), 0u);
        int count = -1;
        qn::com::ComPtr<IEnumFilters> filters;
        // The filters are counted in the graph manager itself, so a filter left behind shows even
        // if the graph's own fields have been cleared.
        ASSERT_EQ(g->GetGraph()->EnumFilters(filters.Put()), S_OK);
        count = 0;
        qn::com::ComPtr<IBaseFilter> f;
        while (filters->Next(1, f.Put(), nullptr) == S_OK) ++count;
        EXPECT_EQ(count, 0);
    }
}

TEST(ManagerGraphs, TheGraphThatLeftTheAirIsStoppedAndEmptied) {
    CCardGraphManager manager;
    CCardGraphManagerTestAccess access(manager);
    ASSERT_EQ(manager.Init(0, 0), 1u);
    GraphRenderers renderers;
    // The reference is taken before the swap and stays with this graph object. A later call to
    // onAir() would give the other one.
    CFilterGraph& first = access.onAir();
    ASSERT_EQ(first.AddFilter(renderers.video.filter.Get(), L"Video Renderer"), S_OK);
    CFilterGraphTestAccess(first).videoRenderer() = renderers.video.filter;
    renderers.Hold(first, true);
    ASSERT_EQ(first.Run(), 1);
    ASSERT_EQ(manager.SwapMediaGraphs(), 1u);
    // A swap exchanges roles and not contents: the graph that was on air is now the cued one,
    // which is why the cued operation below reaches it.
    EXPECT_EQ(&access.cued(), &first);
    EXPECT_EQ(manager.MediaNextStopAndReset(), 1u);
    EXPECT_TRUE(first.IsStopped());
    EXPECT_EQ(CFilterGraphTestAccess(first).opened(), 0u);
    // Emptying also drops the graph's own pointer to the renderer, not just the filter's place in
    // the graph.
    EXPECT_FALSE(CFilterGraphTestAccess(first).videoRenderer());
    EXPECT_EQ(manager.IsMediaNextOpened(), 0u);
    renderers.Release();
}

}  // namespace
}  // namespace qn::graphs::test
