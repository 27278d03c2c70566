// Taking filters out: a running graph is stopped and emptied; everything
// downstream of a chain's source, or upstream of its renderer, goes and the
// filter itself stays; a filter the graph refuses to remove is passed over
// (its failure reported) rather than met forever.
#include <gtest/gtest.h>

#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/graphs/ScriptedFilter.h"
#include "tests/support/graphs/ScriptedGraph.h"

using qn::com::ComPtr;
using qn::graph::test::ToyRenderer;
using qn::graph::test::ToySource;
using qn::graph::test::ToyTransform;
using namespace qn::graphs::test;

namespace {

// The fixture keeps its own reference to each filter beside those the graph takes, so a test can
// still ask a removed filter for its pins, and TearDown can count what is left.
class DXGraphRemoval : public ::testing::Test {
protected:
    // source -> transform -> renderer.
    void SetUp() override {
        ASSERT_EQ(graph_.Create(), 1);
        qn::graph::test::SourceSettings settings;
        settings.samples = 1000;
        source_.Attach(ToySource::Create(settings));
        transform_.Attach(ToyTransform::Create());
        renderer_.Attach(ToyRenderer::Create());
        ASSERT_EQ(graph_.AddFilter(source_->Filter(), L"source"), S_OK);
        ASSERT_EQ(graph_.AddFilter(transform_->Filter(), L"transform"), S_OK);
        ASSERT_EQ(graph_.AddFilter(renderer_->Filter(), L"renderer"), S_OK);
        ASSERT_EQ(graph_.ConnectFilters(source_->Filter(), transform_->Filter()), S_OK);
        ASSERT_EQ(graph_.ConnectFilters(transform_->Filter(), renderer_->Filter()), S_OK);
    }
    // Removal must also answer S_OK on a graph the test has already emptied. The counts are read
    // after Release, when the fixture's own pointer is the one reference left; a higher count
    // means the graph leaked one.
    void TearDown() override {
        EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
        graph_.Release();
        EXPECT_EQ(RefsOf(source_->Filter()), 1u);
        EXPECT_EQ(RefsOf(transform_->Filter()), 1u);
        EXPECT_EQ(RefsOf(renderer_->Filter()), 1u);
    }
    // ConnectedTo fails on a pin without a peer. The peer's reference is given back on return, so
    // asking does not disturb the counts checked later.
    static bool Connected(IPin* pin) {
        ComPtr<IPin> peer;
        return SUCCEEDED(pin->ConnectedTo(peer.Put()));
    }

    // Declared before the graph, so it is constructed first and destroyed last.
    qn::com::test::TempRegistry registry_;
    CDXGraph graph_;
    ComPtr<ToySource> source_;
    ComPtr<ToyTransform> transform_;
    ComPtr<ToyRenderer> renderer_;
};

TEST_F(DXGraphRemoval, ARunningGraphIsStoppedAndEmptied) {
    ASSERT_EQ(graph_.Run(), 1);
    // Waiting for one rendered sample makes sure that data is flowing when the filters are taken
    // out.
    ASSERT_TRUE(renderer_->WaitRendered(1));
    EXPECT_EQ(graph_.IsRunning(), 1);
    EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
    EXPECT_TRUE(FilterNames(graph_).empty());
    EXPECT_EQ(graph_.IsStopped(), 1);
    EXPECT_FALSE(Connected(source_->Pin()));
}

TEST_F(DXGraphRemoval, DownstreamOfTheSourceEverythingGoes) {
    graph_.RemoveDownstream(source_->Filter());
    EXPECT_EQ(FilterNames(graph_), std::vector<std::wstring>{L"source"});
    EXPECT_FALSE(Connected(source_->Pin()));
    // Checked before the graph is released: the references to removed filters go with the removal
    // itself.
    EXPECT_EQ(RefsOf(transform_->Filter()), 1u);
    EXPECT_EQ(RefsOf(renderer_->Filter()), 1u);
}

TEST_F(DXGraphRemoval, UpstreamOfTheRendererEverythingGoes) {
    graph_.RemoveUpstream(renderer_->Filter());
    EXPECT_EQ(FilterNames(graph_), std::vector<std::wstring>{L"renderer"});
    EXPECT_FALSE(Connected(renderer_->GetPin(0)));
    // From the middle, each way takes its own side only.
    ASSERT_EQ(graph_.AddFilter(source_->Filter(), L"source"), S_OK);
    ASSERT_EQ(graph_.AddFilter(transform_->Filter(), L"transform"), S_OK);
    ASSERT_EQ(graph_.ConnectFilters(source_->Filter(), transform_->Filter()), S_OK);
    ASSERT_EQ(graph_.ConnectFilters(transform_->Filter(), renderer_->Filter()), S_OK);
    graph_.RemoveUpstream(transform_->Filter());
    // The renderer never left the graph while the transform was added again after it, which is the
    // order expected here.
    EXPECT_EQ(FilterNames(graph_), (std::vector<std::wstring>{L"renderer", L"transform"}));
    EXPECT_TRUE(Connected(renderer_->GetPin(0)));
}

// Three filters with the middle one stuck, so there is one to remove on each side of the refusal.
TEST(DXGraphRemovalOfAll, AFilterTheGraphKeepsIsPassedOver) {
    ScriptedGraph scripted;
    std::vector<ComPtr<ScriptedFilter>> filters;
    for (int i = 0; i < 3; ++i) {
        filters.emplace_back();
        filters.back().Attach(ScriptedFilter::Create({}));
        scripted.script.filters.emplace_back(filters.back()->Filter());
    }
    scripted.script.stuck = {filters[1]->Filter()};
    {
        CDXGraph graph;
        ASSERT_EQ(graph.Attach(scripted.Builder()), 1);
        // With filters 0, 1 and 2: 0 is removed, 1 refuses, 2 is removed, and the new walk meets 1
        // once more before it ends. That makes the four calls counted below, and the refusal is
        // the result although two removals worked.
        EXPECT_EQ(graph.RemoveAllFilters(), E_FAIL);
        ASSERT_EQ(scripted.script.filters.size(), 1u);
        EXPECT_EQ(scripted.script.filters[0].Get(), filters[1]->Filter());
        // Each removal starts the walk again, and meets the kept filter again.
        EXPECT_EQ(scripted.CallsOf("RemoveFilter").size(), 4u);
        // Stopped first, without waiting for it.
        scripted.script.state = State_Running;
        // Cleared after the setup, so the list compared below holds the calls of the second
        // removal and nothing else.
        scripted.journal.Clear();
        scripted.script.stuck.clear();
        EXPECT_EQ(graph.RemoveAllFilters(), S_OK);
        EXPECT_TRUE(scripted.script.filters.empty());
        EXPECT_EQ(scripted.journal.Calls(),
                  (std::vector<std::string>{"GetState 10", "Stop", "EnumFilters", "RemoveFilter"}));
    }
    EXPECT_EQ(scripted.Refs(), 0u);
    // This includes the filter that was refused at first; the second removal has let it go as
    // well.
    for (const auto& f : filters) {
        EXPECT_EQ(RefsOf(f->Filter()), 1u);
    }
}

}  // namespace
