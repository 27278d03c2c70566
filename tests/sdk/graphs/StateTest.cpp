// Run, pause and stop on a scripted graph: a request for the state the graph
// is in makes no call, also while a change is under way; the state code with
// its in-transition success; no control gives 0 and code 0. Events: the
// notify window's message, and draining frees each event's parameters. On
// the real manager a pause waiting for its first sample reports paused.
#include <gtest/gtest.h>

#include "platform/os/Os.h"
#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/graphs/ScriptedFilter.h"
#include "tests/support/graphs/ScriptedGraph.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// Drives a CDXGraph against a scripted graph and judges each request twice: by its return value
// and by the calls the script's journal recorded. A test sets scripted_.script first, clears the
// journal where only the following calls matter, then compares the list exactly, so one extra call
// fails it. The last test leaves the script for the real manager, where a toy source held at a
// gate keeps a pause unfinished while the state is read.
class DXGraphScriptedState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(graph_.Attach(scripted_.Builder()), 1);
        // Whatever Attach journals is dropped, so a test's exact call list starts empty.
        scripted_.journal.Clear();
    }
    void TearDown() override {
        // graph_ is destroyed only after TearDown, so its references have to go here for the count
        // below to reach 0.
        graph_.Release();
        EXPECT_EQ(scripted_.Refs(), 0u);
    }
    // Declared before graph_, hence destroyed after it: the graph never outlives the script it is
    // attached to.
    ScriptedGraph scripted_;
    CDXGraph graph_;
};

TEST_F(DXGraphScriptedState, ARequestForTheStateTheGraphIsInMakesNoCall) {
    const struct {
        OAFilterState state;
        HRESULT stateResult;
        BOOL (CDXGraph::*request)();
        // Only labels a failure; the journal expected in each case holds GetState alone.
        const char* call;
    } kCases[] = {
        {State_Running, S_OK, &CDXGraph::Run, "Run"},
        {State_Paused, S_OK, &CDXGraph::Pause, "Pause"},
        {State_Stopped, S_OK, &CDXGraph::Stop, "Stop"},
        {State_Paused, VFW_S_STATE_INTERMEDIATE, &CDXGraph::Pause, "Pause"},
    };
    for (const auto& c : kCases) {
        scripted_.script.state = c.state;
        scripted_.script.stateResult = c.stateResult;
        scripted_.journal.Clear();
        EXPECT_EQ((graph_.*c.request)(), 1) << c.call;
        EXPECT_EQ(scripted_.journal.Calls(), std::vector<std::string>{"GetState 10"}) << c.call;
    }
}

TEST_F(DXGraphScriptedState, ARequestForAnotherStateCallsTheControlAndGivesItsOutcome) {
    scripted_.script.state = State_Stopped;
    EXPECT_EQ(graph_.Run(), 1);
    EXPECT_EQ(scripted_.journal.Calls(), (std::vector<std::string>{"GetState 10", "Run"}));
    // The script was set to State_Stopped above, so a 1 here means the scripted Run moved the
    // state on itself.
    EXPECT_EQ(graph_.IsRunning(), 1);
    // Failures are keyed by method name. The graph is running now, so Pause is really called and
    // its E_FAIL comes back as 0.
    scripted_.script.failures["Pause"] = E_FAIL;
    EXPECT_EQ(graph_.Pause(), 0);
    // A state that cannot be read is no state: the call is made.
    scripted_.script.failures["GetState"] = E_FAIL;
    scripted_.journal.Clear();
    EXPECT_EQ(graph_.Stop(), 1);
    EXPECT_EQ(scripted_.journal.Calls(), (std::vector<std::string>{"GetState 10", "Stop"}));
}

TEST_F(DXGraphScriptedState, TheStateCodeComesWithTheStateTheGraphReports) {
    const struct {
        OAFilterState state;
        HRESULT stateResult;
        BOOL result;
        // These codes are not the OAFilterState values, where stopped is 0, paused 1 and running
        // 2: here stopped is 3 and 0 stands for no state.
        int code;
    } kCases[] = {
        {State_Paused, S_OK, 1, 1},
        {State_Running, S_OK, 1, 2},
        {State_Stopped, S_OK, 1, 3},
        {State_Paused, VFW_S_STATE_INTERMEDIATE, 1, 1},
        {State_Running, VFW_S_STATE_INTERMEDIATE, 1, 2},
        {State_Running, E_FAIL, 0, 0},
        {7, S_OK, 0, 0},
    };
    for (const auto& c : kCases) {
        scripted_.script.state = c.state;
        scripted_.script.stateResult = c.stateResult;
        // Starts at -1, so the 0 expected in the failing cases proves that GetState writes the
        // code even when it returns 0.
        int code = -1;
        EXPECT_EQ(graph_.GetState(&code), c.result) << c.state << " " << c.stateResult;
        EXPECT_EQ(code, c.code) << c.state << " " << c.stateResult;
    }
    scripted_.script.state = State_Paused;
    scripted_.script.stateResult = VFW_S_STATE_INTERMEDIATE;
    EXPECT_EQ(graph_.IsPaused(), 1);
    EXPECT_EQ(graph_.IsRunning(), 0);
}

TEST(DXGraphStateWithoutControl, GivesZeroAndCodeZeroWithoutACall) {
    ScriptedGraph scripted;
    scripted.script.withheld = {IID_IMediaControl};
    // The script says running, so the 0 from IsRunning below can only come from the missing
    // control.
    scripted.script.state = State_Running;
    {
        CDXGraph graph;
        EXPECT_EQ(graph.Attach(scripted.Builder()), 0);
        scripted.journal.Clear();
        int code = -1;
        EXPECT_EQ(graph.GetState(&code), 0);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(graph.Run(), 0);
        EXPECT_EQ(graph.IsRunning(), 0);
        EXPECT_TRUE(scripted.journal.Calls().empty());
    }
    // Read after the inner scope has destroyed the graph: a failed Attach must not leave a
    // reference behind either.
    EXPECT_EQ(scripted.Refs(), 0u);
}

TEST_F(DXGraphScriptedState, EventsGoToTheWindowAndDrainingFreesEachOnesParameters) {
    // Only the address matters; it serves as the window handle and is journaled as a number.
    int window = 0;
    EXPECT_EQ(graph_.SetEventWindow(&window), 1);
    EXPECT_EQ(
        scripted_.journal.Calls(),
        std::vector<std::string>{"SetNotifyWindow " + std::to_string(reinterpret_cast<intptr_t>(&window)) + " 1044 0"});
    scripted_.script.events = {{1, 11, 12}, {0x0A501, 21, 22}, {3, 31, 32}};
    scripted_.journal.Clear();
    graph_.DrainEvents(5, 6);
    EXPECT_TRUE(scripted_.script.events.empty());
    // Three events take four GetEvent calls, the last finding the queue empty. The timeout of 0
    // keeps the drain from blocking, and 0x0A501 is journaled in decimal as 42241.
    EXPECT_EQ(
        scripted_.journal.Calls(),
        (std::vector<std::string>{"GetEvent 0", "FreeEventParams 1 11 12", "GetEvent 0", "FreeEventParams 42241 21 22",
                                  "GetEvent 0", "FreeEventParams 3 31 32", "GetEvent 0"}));
}

// ------------------------------------------------------------------ the real manager

TEST(DXGraphManagerState, APauseWaitingForItsFirstSampleReportsPaused) {
    qn::com::test::TempRegistry registry;
    // Manual-reset and unset: the source waits at it, and once set it stays open for later samples
    // too.
    const qn::os::Handle gate = qn::os::CreateEvent(nullptr, true, false);
    ASSERT_NE(gate, qn::os::kNullHandle);
    qn::graph::test::SourceSettings settings;
    settings.gate = gate;
    ComPtr<qn::graph::test::ToySource> source;
    source.Attach(qn::graph::test::ToySource::Create(settings));
    ComPtr<qn::graph::test::ToyRenderer> renderer;
    renderer.Attach(qn::graph::test::ToyRenderer::Create());
    {
        CDXGraph graph;
        ASSERT_EQ(graph.Create(), 1);
        ASSERT_EQ(graph.AddFilter(source->Filter(), L"source"), S_OK);
        ASSERT_EQ(graph.AddFilter(renderer->Filter(), L"renderer"), S_OK);
        ASSERT_EQ(graph.ConnectFilters(source->Filter(), renderer->Filter()), S_OK);

        ASSERT_EQ(graph.Pause(), 1);
        // Pause returns before the source has delivered, so wait until it is inside its fill; only
        // then is the transition surely under way.
        ASSERT_TRUE(source->Pin()->signal.WaitFor([&] { return source->Pin()->inFill.load(); }));
        ComPtr<IMediaControl> control;
        ASSERT_EQ(graph.GetGraph()->QueryInterface(QN_IID_PPV_ARGS(control.Put())), S_OK);
        OAFilterState state = -1;
        // A timeout of 0 reads the state at once instead of waiting for a transition that cannot
        // end while the gate is shut.
        EXPECT_EQ(control->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
        EXPECT_EQ(graph.IsPaused(), 1);
        int code = 0;
        EXPECT_EQ(graph.GetState(&code), 1);
        EXPECT_EQ(code, 1);
        // A second pause makes no call: the transition goes on.
        EXPECT_EQ(graph.Pause(), 1);

        qn::os::SetEvent(gate);
        // The first sample at the renderer shows that the source got past the gate before Stop is
        // asked for.
        EXPECT_TRUE(qn::graph::test::WaitUntil([&] { return !renderer->FirstSamples().empty(); }));
        EXPECT_EQ(graph.Stop(), 1);
        EXPECT_TRUE(qn::graph::test::WaitUntil([&] { return graph.IsStopped() == 1; }));
        EXPECT_EQ(graph.RemoveAllFilters(), S_OK);
    }
    // With the graph gone, the one reference left is this test's own ComPtr.
    EXPECT_EQ(RefsOf(source->Filter()), 1u);
    EXPECT_EQ(RefsOf(renderer->Filter()), 1u);
    qn::os::CloseHandle(gate);
}

}  // namespace
