// Intelligent connection: direct first, then filters of the graph, then
// registered filters by merit (never at MERIT_DO_NOT_USE), up to chains of
// several converters; a failure leaves the graph as it was. Rendering a pin
// or a file ends in the renderer already present.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

// Checks how the graph builder joins a source to a renderer when their formats may differ, and
// what remains in the graph afterwards. A table of cases drives one parameterized test, which sets
// up registered converters and toy filters, connects two pins and compares the classes added with
// those expected. Further tests hand the builder just an output pin or a file path and let it find
// the way to the renderer already in the graph. Converters are registered and the renderer is
// added before the builder is called, because its search draws on both.
struct ConnectCase {
    const char* name;
    GUID sourceSubtype;
    std::vector<Kind> registered;
    bool converterInGraph;  // an unregistered UYVY-to-YUY2 converter added first
    HRESULT expected;
    std::vector<CLSID> addedClasses;  // classes the connection added, in order
};

class Connect : public ::testing::TestWithParam<ConnectCase> {
protected:
    // As a fixture member it outlives the locals of the test body, so the registered filters and
    // the graph go away while the temporary registry still stands.
    qn::com::test::TempRegistry registry_;
};

TEST_P(Connect, JoinsTheSourceToTheRendererOrLeavesNothing) {
    const ConnectCase& c = GetParam();
    RegisteredFilters filters(c.registered);
    Graph graph;
    SourceSettings settings;
    settings.offered = {VideoType(c.sourceSubtype)};
    ComPtr<ToySource> source;
    source.Attach(ToySource::Create(settings));
    ComPtr<ToyRenderer> renderer;
    renderer.Attach(ToyRenderer::Create());
    ComPtr<Converter> present;
    ASSERT_EQ(graph.Add(source->Filter(), L"source"), S_OK);
    if (c.converterInGraph) {
        present.Attach(Converter::Create(MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YUY2));
        ASSERT_EQ(graph.Add(present->Filter(), L"YUV Transform"), S_OK);
    }
    ASSERT_EQ(graph.Add(renderer->Filter(), L"renderer"), S_OK);
    // Taken once the test's own filters are in, so that later differences come from the connection
    // alone.
    const std::vector<CLSID> before = graph.Classes();

    EXPECT_EQ(graph.builder->Connect(OutputOf(source.Get()), InputOf(renderer.Get())), c.expected);

    std::vector<CLSID> added;
    for (const CLSID& clsid : graph.Classes()) {
        // Filters are told apart by class, so a second filter of a class already present would not
        // be listed. Graph order is kept, which lets the table state the order of addition.
        if (std::find(before.begin(), before.end(), clsid) == before.end()) {
            added.push_back(clsid);
        }
    }
    EXPECT_EQ(added, c.addedClasses);
    // Both ends must agree with the result: a failed attempt may not leave either pin connected.
    EXPECT_EQ(source->Pin()->IsConnected(), SUCCEEDED(c.expected));
    EXPECT_EQ(renderer->InputPin()->IsConnected(), SUCCEEDED(c.expected));
    if (present) {
        // The converter already in the graph must carry the connection, even though a registered
        // one could do the same conversion.
        EXPECT_EQ(present->InputPin()->IsConnected(), SUCCEEDED(c.expected));
    }
    if (SUCCEEDED(c.expected)) {
        // The renderer ends up with YUY2 whether the source offered it directly or a converter
        // produced it.
        EXPECT_EQ(*renderer->InputPin()->CurrentMediaType().Subtype(), MEDIASUBTYPE_YUY2);
    }
}

// Y411 takes two converters, Stage and then Normal, and the expected list fixes that order. With
// Stage alone the same source must fail and leave nothing added. Names become part of the test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Connect,
    ::testing::Values(
        ConnectCase{"Direct", MEDIASUBTYPE_YUY2, {Kind::Normal}, false, S_OK, {}},
        ConnectCase{"RegisteredConverter", MEDIASUBTYPE_UYVY, {Kind::Normal}, false, S_OK, {CLSID_ConverterNormal}},
        ConnectCase{"InGraphConverterFirst", MEDIASUBTYPE_UYVY, {Kind::Preferred}, true, S_OK, {}},
        ConnectCase{"BestMeritFirst",
                    MEDIASUBTYPE_UYVY,
                    {Kind::Normal, Kind::Preferred},
                    false,
                    S_OK,
                    {CLSID_ConverterPreferred}},
        ConnectCase{"DoNotUseSkipped", MEDIASUBTYPE_UYVY, {Kind::DoNotUse}, false, VFW_E_CANNOT_CONNECT, {}},
        ConnectCase{"TwoStages",
                    MEDIASUBTYPE_Y411,
                    {Kind::Stage, Kind::Normal},
                    false,
                    S_OK,
                    {CLSID_ConverterStage, CLSID_ConverterNormal}},
        ConnectCase{"DeadEndUndone", MEDIASUBTYPE_Y411, {Kind::Stage}, false, VFW_E_CANNOT_CONNECT, {}}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

class Render : public ::testing::Test {
protected:
    qn::com::test::TempRegistry registry_;
};

TEST_F(Render, APinEndsInTheRendererPresentThroughAConverter) {
    RegisteredFilters filters({Kind::Normal});
    Graph graph;
    SourceSettings settings;
    settings.offered = {VideoType(MEDIASUBTYPE_UYVY)};
    ComPtr<ToySource> source;
    source.Attach(ToySource::Create(settings));
    ComPtr<ToyRenderer> renderer;
    renderer.Attach(ToyRenderer::Create());
    ASSERT_EQ(graph.Add(source->Filter(), L"source"), S_OK);
    ASSERT_EQ(graph.Add(renderer->Filter(), L"renderer"), S_OK);
    ASSERT_EQ(graph.builder->Render(OutputOf(source.Get())), S_OK);
    EXPECT_TRUE(renderer->InputPin()->IsConnected());
    // The source, the renderer and the one converter added between them; no second renderer was
    // brought in.
    EXPECT_EQ(graph.Classes().size(), 3u);
    // The first call connected this pin, so rendering it again is refused.
    EXPECT_EQ(graph.builder->Render(OutputOf(source.Get())), VFW_E_ALREADY_CONNECTED);
}

TEST_F(Render, AFileOpensThroughItsExtensionsSourceAndPlaysToTheEnd) {
    RegisteredFilters filters({Kind::Normal}, true);
    Graph graph;
    ComPtr<ToyRenderer> renderer;
    renderer.Attach(ToyRenderer::Create());
    ASSERT_EQ(graph.Add(renderer->Filter(), L"renderer"), S_OK);
    // The extension is in capitals here and in small letters in the next test; both find the same
    // source, so case does not matter.
    ASSERT_EQ(graph.builder->RenderFile(L"/media/clip.TOY", nullptr), S_OK);
    EXPECT_EQ(graph.Classes(), (std::vector<CLSID>{CLSID_ToyRenderer, CLSID_ToyFileSource, CLSID_ConverterNormal}));
    // The source added for a file takes the path as its filter name. Index 1 follows the renderer,
    // which the test added first.
    EXPECT_EQ(graph.Names()[1], L"/media/clip.TOY");

    // Without a clock, frames do not wait for their times, so completion does not depend on
    // playing time.
    ASSERT_EQ(graph.filter->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(graph.control->Run(), S_OK);
    LONG code = 0;
    // The wait comes before the list is read, since frames arrive on another thread while the
    // graph runs.
    ASSERT_EQ(graph.events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(renderer->Rendered(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(graph.control->Stop(), S_OK);
}

TEST_F(Render, AFileThatCannotBeRenderedLeavesNoSource) {
    RegisteredFilters filters({}, true);  // no converter: UYVY reaches no renderer
    Graph graph;
    ComPtr<ToyRenderer> renderer;
    renderer.Attach(ToyRenderer::Create());
    ASSERT_EQ(graph.Add(renderer->Filter(), L"renderer"), S_OK);
    // This code, unlike the one for an unknown extension below, shows that a source was found and
    // the failure came later. The source must then be taken out again.
    EXPECT_EQ(graph.builder->RenderFile(L"/media/clip.toy", nullptr), VFW_E_CANNOT_RENDER);
    EXPECT_EQ(graph.Classes(), (std::vector<CLSID>{CLSID_ToyRenderer}));
    // No source for the extension and no file source registered.
    EXPECT_EQ(graph.builder->RenderFile(L"/media/clip.none", nullptr), REGDB_E_CLASSNOTREG);
}

}  // namespace
