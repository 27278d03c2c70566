// The graph object's life and small operations: a new object's fields, Init
// on both kinds of thread, the video standard, removing a held filter, the
// crossbar's pages, the bit-rate exclusion, and Close, also of a graph that
// never reports stopped (bounded, one log line).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/com/Runtime.h"
#include "sdk/base/LogWriter.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/graphs/ScriptedFilter.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// Neither `Init` nor a COM set-up by the test comes before these checks, so every value is what
// construction alone leaves behind.
TEST(FilterGraphObject, ANewObjectHoldsItsDefaults) {
    CFilterGraph graph(7, 1);
    CFilterGraphTestAccess access(graph);
    EXPECT_EQ(access.scheduleMode(), 0u);
    EXPECT_EQ(access.videoStandard(), 1u);
    EXPECT_EQ(access.subpictureEnabled().load(), 1u);
    EXPECT_EQ(access.writerKind(), 1u);
    EXPECT_EQ(access.volume(), 255u);
    EXPECT_EQ(access.renderChannel(), 1u);
    EXPECT_EQ(access.opened(), 0u);
    EXPECT_EQ(access.streamKind(), 0u);
    EXPECT_EQ(access.sourceRect().right, 720);
    EXPECT_EQ(access.destRect().bottom, 576);
    EXPECT_EQ(access.savedPosition(), 0.0);
    for (uint32_t cell : access.fileInfo().cells) {
        EXPECT_EQ(cell, 0u);
    }
    // The profile manager is there without `Init`; the bit-rate test below depends on that, as it
    // never calls `Init` either.
    EXPECT_NE(access.profileManager(), nullptr);
    // The media type records come with `Init`, even a failing one, and go again with `Close`.
    EXPECT_FALSE(access.hasMediaTypeRecords());
    EXPECT_EQ(graph.ReservedOperation(5), 0u);
    EXPECT_EQ(graph.Open(L"/nonexistent/clip.mpg"), 0);
}

TEST(FilterGraphObject, InitOnAMultithreadedThreadFails) {
    OnThread([] {
        // S_OK, not S_FALSE, means this is the thread's first COM initialization, so `Init` meets
        // a multithreaded apartment and no other.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            // The inner scope destroys the graph before `CoUninitialize`, so whatever interfaces
            // it holds are released while COM is still up on this thread.
            CFilterGraph graph(0, 0);
            CFilterGraphTestAccess access(graph);
            // A failed `Init` is not undone: the card index 2 and the records are already stored,
            // and only the event interface stays null. A stored index is therefore no sign of
            // success.
            EXPECT_EQ(graph.Init(2, 0, 0), 0);
            EXPECT_EQ(access.mediaEvents(), nullptr);
            EXPECT_EQ(access.cardIndex(), 2u);
            EXPECT_TRUE(access.hasMediaTypeRecords()) << "the records stay";
        }
        CoUninitialize();
    });
}

TEST(FilterGraphObject, InitMakesTheGraphAndCloseEmptiesIt) {
    OnThread([] {
        CFilterGraph graph(0, 0);
        CFilterGraphTestAccess access(graph);
        ASSERT_EQ(graph.Init(3, 0, 0), 1);
        EXPECT_NE(access.mediaEvents(), nullptr);
        EXPECT_TRUE(access.hasMediaTypeRecords());
        EXPECT_EQ(access.cardIndex(), 3u);

        // Two filters go into the graph, but only `held` is also kept in one of the object's
        // fields. `Close` has to take out both, not just those it has a field for.
        ComPtr<ScriptedFilter> held;
        held.Attach(ScriptedFilter::Create({}));
        ComPtr<ScriptedFilter> loose;
        loose.Attach(ScriptedFilter::Create({}));
        ASSERT_EQ(graph.AddFilter(held->Filter(), L"held"), S_OK);
        ASSERT_EQ(graph.AddFilter(loose->Filter(), L"loose"), S_OK);
        // The field takes a reference of its own, besides the graph's and the test's.
        access.videoDecoder() = ComPtr<IBaseFilter>(held->Filter());
        ASSERT_EQ(graph.Play(), 1);

        EXPECT_EQ(graph.Close(), 1);
        EXPECT_EQ(graph.IsStopped(), 1);
        EXPECT_TRUE(FilterNames(graph).empty());
        EXPECT_FALSE(access.videoDecoder());
        EXPECT_FALSE(access.hasMediaTypeRecords());
        // The one reference left is the test's own pointer; a higher count would mean that the
        // graph or the field still holds the filter.
        EXPECT_EQ(RefsOf(held->Filter()), 1u);
        EXPECT_EQ(RefsOf(loose->Filter()), 1u);
    });
}

TEST(FilterGraphObject, TheVideoStandardTakesZeroOrOne) {
    CFilterGraph graph(0, 0);
    CFilterGraphTestAccess access(graph);
    EXPECT_EQ(graph.SetVideoStandard(0), 1);
    EXPECT_EQ(access.videoStandard(), 0u);
    // The standard is 0 at this point, not the default 1, so the check after this call tells a
    // refused value that changes nothing from one that falls back to the default.
    EXPECT_EQ(graph.SetVideoStandard(2), 0);
    EXPECT_EQ(access.videoStandard(), 0u);
    EXPECT_EQ(graph.SetVideoStandard(1), 1);
    EXPECT_EQ(access.videoStandard(), 1u);
}

TEST(FilterGraphObject, RemoveAndReleaseFilterKeepsWhatTheGraphKeeps) {
    OnThread([] {
        CFilterGraph graph(0, 0);
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        ComPtr<IBaseFilter> empty;
        // An empty field counts as done, so a caller need not test it first.
        EXPECT_EQ(graph.RemoveAndReleaseFilter(&empty), 1);

        ComPtr<ScriptedFilter> outside;
        outside.Attach(ScriptedFilter::Create({}));
        ComPtr<IBaseFilter> field(outside->Filter());
        // On failure the field keeps its pointer, and the same field can be used again once the
        // filter has been added below.
        EXPECT_EQ(graph.RemoveAndReleaseFilter(&field), 0) << "not in the graph";
        EXPECT_EQ(field.Get(), outside->Filter());

        ASSERT_EQ(graph.AddFilter(outside->Filter(), L"held"), S_OK);
        // Success needs both halves: the filter leaves the graph and the field is emptied, which
        // brings the count back to the test's single reference.
        EXPECT_EQ(graph.RemoveAndReleaseFilter(&field), 1);
        EXPECT_FALSE(field);
        EXPECT_TRUE(FilterNames(graph).empty());
        EXPECT_EQ(RefsOf(outside->Filter()), 1u);
        graph.Close();
    });
}

TEST(FilterGraphObject, AFileGraphHasNoCrossbarPages) {
    CFilterGraph graph(0, 0);
    EXPECT_EQ(graph.ShowCrossbarPropertyPages(), 0);
}

TEST(FilterGraphObject, TheBitrateExclusionJoinsStreamOneToTheProfile) {
    CFilterGraph graph(0, 0);
    CFilterGraphTestAccess access(graph);
    ASSERT_NE(access.profileManager(), nullptr);
    EXPECT_EQ(graph.AddBitrateMutualExclusion(nullptr), E_POINTER);

    ComPtr<IWMProfile> profile;
    ASSERT_EQ(access.profileManager()->CreateEmptyProfile(WMT_VER_8_0, profile.Put()), S_OK);
    // No stream 1 yet: the stream lookup's failure ends it.
    EXPECT_TRUE(FAILED(graph.AddBitrateMutualExclusion(profile.Get())));
    // The failed call must leave the profile as it was, with no exclusion half added.
    DWORD exclusions = 0;
    ASSERT_EQ(profile->GetMutualExclusionCount(&exclusions), S_OK);
    EXPECT_EQ(exclusions, 0u);

    ComPtr<IWMStreamConfig> stream;
    ASSERT_EQ(profile->CreateNewStream(MEDIATYPE_Video, stream.Put()), S_OK);
    // The number has to be 1, the stream the exclusion looks up. `CreateNewStream` only makes a
    // configuration; the profile has the stream once `AddStream` has taken it.
    ASSERT_EQ(stream->SetStreamNumber(1), S_OK);
    ASSERT_EQ(stream->SetStreamName(L"Video"), S_OK);
    ASSERT_EQ(profile->AddStream(stream.Get()), S_OK);
    EXPECT_EQ(graph.AddBitrateMutualExclusion(profile.Get()), S_OK);
    ASSERT_EQ(profile->GetMutualExclusionCount(&exclusions), S_OK);
    EXPECT_EQ(exclusions, 1u);
}

// The log lines of the test's own log file.
class OwnLog {
public:
    // The variable is set before `OpenNamed` so that the log is opened with the test's folder
    // already in place.
    OwnLog() : folder_("qn-graphs") {
        ::setenv("QN_LOG_DIR", folder_.path().c_str(), 1);
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(GetLogWriter().OpenNamed(L"graphobject"), 1u);
    }
    // The body runs before `folder_` is destroyed, so the variable never names a folder that is
    // already gone.
    ~OwnLog() { ::unsetenv("QN_LOG_DIR"); }
    // Each call reads the whole file again, so counts add up over the test: 1 after `Stop`, 2
    // after `Close`.
    size_t Count(const std::string& needle) const {
        std::ifstream in(GetLogWriter().GetPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }

private:
    qn::test::TempDir folder_;
};

TEST_F(ScriptedFileGraph, AGraphThatNeverReportsStoppedIsWaitedForFiveSeconds) {
    OwnLog log;
    scripted.script.state = State_Running;
    // A position of 4 s and an in point of 2 s give `Stop` something to store, so the unchanged
    // values below show that a failed stop keeps nothing.
    scripted.script.current = 4 * kSecond;
    // The graph is asked to stop, but no state query ever answers.
    scripted.script.failures["GetState"] = E_FAIL;
    access.inPoint() = 2 * kSecond;

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(graph.Stop(), 0);
    auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound follows the constant, but the 5500 ms limit and the 5000 in the log text are
    // written out: a change of `kStateWaitMs` has to change them too.
    EXPECT_GE(waited, std::chrono::milliseconds(CFilterGraph::kStateWaitMs));
    EXPECT_LT(waited, std::chrono::milliseconds(5500));
    EXPECT_EQ(log.Count("did not stop within 5000 ms"), 1u);
    EXPECT_EQ(access.savedPosition(), 0.0) << "nothing kept";
    EXPECT_EQ(access.inPoint(), 2 * kSecond);

    ComPtr<ScriptedFilter> held;
    held.Attach(ScriptedFilter::Create({}));
    // The filter goes straight into the scripted graph's list and into a field, which makes three
    // references with the test's own.
    scripted.script.filters.push_back(ComPtr<IBaseFilter>(held->Filter()));
    access.videoRenderer() = ComPtr<IBaseFilter>(held->Filter());
    started = std::chrono::steady_clock::now();
    // `Close` reports the failed stop with 0 but still empties the list and the fields.
    EXPECT_EQ(graph.Close(), 0);
    waited = std::chrono::steady_clock::now() - started;
    // Under 5500 ms means a single wait; waiting once to stop and again to reset would take about
    // 10 s.
    EXPECT_LT(waited, std::chrono::milliseconds(5500));
    EXPECT_EQ(log.Count("did not stop within 5000 ms"), 2u) << "one line for the close";
    EXPECT_TRUE(scripted.script.filters.empty()) << "reset all the same";
    EXPECT_FALSE(access.videoRenderer());
    EXPECT_FALSE(access.videoRendererControl());
    EXPECT_EQ(RefsOf(held->Filter()), 1u);
}

}  // namespace
