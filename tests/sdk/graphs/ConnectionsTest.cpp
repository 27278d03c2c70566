// Connections through the graph manager: the main picture is connected when
// a sub-picture pin comes first; a registered converter is inserted between
// pins that cannot meet; the major-type forms pick their pins; no free
// output gives E_FAIL and missing arguments E_POINTER; direct connections.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/graphs/ScriptedFilter.h"

using qn::com::ComPtr;
using qn::graph::test::AudioType;
using qn::graph::test::ToyRenderer;
using qn::graph::test::ToySource;
using qn::graph::test::VideoType;
using namespace qn::graphs::test;

namespace {

// Each test puts a toy renderer and one more filter into a graph, asks the graph manager to join
// them, then checks the result code and which pins have a peer. SetUp creates the graph and adds
// the renderer before a test adds its own filter. Every test empties the graph itself, so that it
// can check that its own filter is down to one reference; TearDown then does the same for the
// renderer.
class DXGraphConnections : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(graph_.Create(), 1);
        renderer_.Attach(ToyRenderer::Create());
        ASSERT_EQ(graph_.AddFilter(renderer_->Filter(), L"renderer"), S_OK);
    }
    void TearDown() override {
        EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
        graph_.Release();
        // Once the graph is emptied and released, renderer_ should hold the last reference. A
        // higher count means that a graph entry or a connection still keeps the filter.
        EXPECT_EQ(RefsOf(renderer_->Filter()), 1u);
    }
    // The caller gets a reference of its own. The search takes free pins, so call this while the
    // renderer's input is still unconnected.
    ComPtr<IPin> RendererInput() {
        ComPtr<IPin> pin;
        EXPECT_EQ(CDXGraph::FindFreePin(renderer_->Filter(), PINDIR_INPUT, pin.Put()), S_OK);
        return pin;
    }
    // ConnectedTo fails on a pin without a peer. When it succeeds it adds a reference to the peer,
    // which the local ComPtr gives back.
    static bool Connected(IPin* pin) {
        ComPtr<IPin> peer;
        return SUCCEEDED(pin->ConnectedTo(peer.Put()));
    }

    // Members are destroyed in reverse order, so the registry is in place before the graph is made
    // and outlives it.
    qn::com::test::TempRegistry registry_;
    CDXGraph graph_;
    ComPtr<ToyRenderer> renderer_;
};

TEST_F(DXGraphConnections, TheMainPictureIsConnectedWhenASubpicturePinComesFirst) {
    // The sub-picture type has the major type Video as well, so a search by major type alone would
    // stop at pin 0. The subtype is what tells it from the real picture on pin 1.
    CMediaType subpicture(&MEDIATYPE_Video);
    subpicture.SetSubtype(&MEDIASUBTYPE_DVD_SUBPICTURE);
    std::vector<PinScript> pins = Outputs({L"Sub-picture"}, {subpicture});
    pins.push_back(Outputs({L"Video"}, {VideoType(MEDIASUBTYPE_YUY2)})[0]);
    ComPtr<ScriptedFilter> demux;
    demux.Attach(ScriptedFilter::Create(std::move(pins)));
    ASSERT_EQ(graph_.AddFilter(demux->Filter(), L"demux"), S_OK);
    ASSERT_EQ(graph_.ConnectMainVideo(demux->Filter(), renderer_->Filter()), S_OK);
    EXPECT_FALSE(Connected(demux->Pin(0)));
    EXPECT_TRUE(Connected(demux->Pin(1)));
    EXPECT_EQ(FilterNames(graph_), (std::vector<std::wstring>{L"renderer", L"demux"}));
    EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
    EXPECT_EQ(RefsOf(demux->Filter()), 1u);
}

TEST_F(DXGraphConnections, ARegisteredConverterIsInsertedBetweenPinsThatCannotMeet) {
    // The registration has to be in place before ConnectFilters runs, and it lasts until the end
    // of the test.
    qn::graph::test::RegisteredFilters converters({qn::graph::test::Kind::Normal});
    qn::graph::test::SourceSettings settings;
    // UYVY is the one type the source offers, and the renderer does not take it directly. The
    // graph must therefore bridge the two.
    settings.offered = {VideoType(MEDIASUBTYPE_UYVY)};
    ComPtr<ToySource> source;
    source.Attach(ToySource::Create(settings));
    ASSERT_EQ(graph_.AddFilter(source->Filter(), L"source"), S_OK);
    ASSERT_EQ(graph_.ConnectFilters(source->Filter(), renderer_->Filter()), S_OK);
    const std::vector<std::wstring> names = FilterNames(graph_);
    // Three names are the renderer, the source and the inserted converter.
    EXPECT_EQ(names.size(), 3u);
    EXPECT_NE(std::find(names.begin(), names.end(), L"Normal Converter"), names.end());
    EXPECT_TRUE(Connected(source->Pin()));
    EXPECT_TRUE(Connected(renderer_->GetPin(0)));

    // Nothing is left free upstream now.
    EXPECT_EQ(graph_.ConnectFilters(source->Filter(), renderer_->Filter()), E_FAIL);
    EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
    EXPECT_EQ(RefsOf(source->Filter()), 1u);
}

TEST_F(DXGraphConnections, TheMajorTypeFormsPickTheirPins) {
    std::vector<PinScript> pins = Outputs({L"Audio"}, {AudioType()});
    pins.push_back(Outputs({L"Video"}, {VideoType(MEDIASUBTYPE_YUY2)})[0]);
    ComPtr<ScriptedFilter> demux;
    demux.Attach(ScriptedFilter::Create(std::move(pins)));
    ASSERT_EQ(graph_.AddFilter(demux->Filter(), L"demux"), S_OK);

    // Both refused calls must leave the pins free, because the third call uses the same two
    // filters and has to succeed.
    EXPECT_EQ(graph_.ConnectFiltersByMajorTypes(demux->Filter(), renderer_->Filter(), MEDIATYPE_Video, MEDIATYPE_Audio),
              E_FAIL);  // the renderer offers no audio input
    EXPECT_EQ(graph_.ConnectFiltersByMajorType(demux->Filter(), renderer_->Filter(), MEDIATYPE_Stream), E_FAIL);
    EXPECT_EQ(graph_.ConnectFiltersByMajorType(demux->Filter(), renderer_->Filter(), MEDIATYPE_Video), S_OK);
    EXPECT_FALSE(Connected(demux->Pin(0)));
    EXPECT_TRUE(Connected(demux->Pin(1)));
    EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
    EXPECT_EQ(RefsOf(demux->Filter()), 1u);
}

TEST_F(DXGraphConnections, ConnectionsNeedAFreeOutputAndTheirArguments) {
    // A second renderer stands in the upstream place. It has no output to give, so both forms fail
    // even though the input downstream is free.
    ComPtr<ToyRenderer> second;
    second.Attach(ToyRenderer::Create());
    ASSERT_EQ(graph_.AddFilter(second->Filter(), L"second"), S_OK);
    EXPECT_EQ(graph_.ConnectFilters(second->Filter(), renderer_->Filter()), E_FAIL);
    EXPECT_EQ(graph_.ConnectMainVideo(second->Filter(), renderer_->Filter()), E_FAIL);
    EXPECT_EQ(graph_.ConnectFilters(nullptr, renderer_->Filter()), E_POINTER);
    EXPECT_EQ(graph_.ConnectPinToFilter(nullptr, renderer_->Filter()), E_POINTER);
    EXPECT_EQ(graph_.ConnectPinToFilterByMajorType(RendererInput().Get(), nullptr, MEDIATYPE_Video), E_POINTER);
    // ConnectPins answers 1 for success and 0 for failure. Do not read it as an HRESULT, where 0
    // is S_OK.
    EXPECT_EQ(graph_.ConnectPins(nullptr, RendererInput().Get(), nullptr), 0);
    EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
    EXPECT_EQ(RefsOf(second->Filter()), 1u);

    // This graph was never created. Both filters are valid, so E_POINTER comes from the missing
    // graph here, not from an argument.
    CDXGraph empty;
    EXPECT_EQ(empty.ConnectFilters(second->Filter(), renderer_->Filter()), E_POINTER);
}

TEST_F(DXGraphConnections, DirectConnectionsJoinTwoPinsAndOneSideCanBeBroken) {
    ComPtr<ToySource> source;
    source.Attach(ToySource::Create());
    ASSERT_EQ(graph_.AddFilter(source->Filter(), L"source"), S_OK);
    const ComPtr<IPin> input = RendererInput();
    const CMediaType uyvy = VideoType(MEDIASUBTYPE_UYVY);
    EXPECT_EQ(graph_.ConnectPins(source->Pin(), input.Get(), &uyvy), 0);  // no converter is sought
    EXPECT_EQ(graph_.ConnectPins(source->Pin(), input.Get(), nullptr), 1);
    EXPECT_TRUE(Connected(source->Pin()));
    // Disconnecting acts on one pin at a time, so the source's side needs its own call before
    // RenderPin can use that pin again.
    graph_.DisconnectPin(input.Get());
    EXPECT_FALSE(Connected(input.Get()));
    graph_.DisconnectPin(source->Pin());
    EXPECT_FALSE(Connected(source->Pin()));
    EXPECT_EQ(graph_.RenderPin(source->Pin()), 1);
    EXPECT_TRUE(Connected(source->Pin()));
    EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
    EXPECT_EQ(RefsOf(source->Filter()), 1u);
}

}  // namespace
