// The graph's filter list: names made unique, removal that unlinks both sides
// of every connection, enumeration in order of addition that goes out of sync
// after a change, and the interfaces the graph answers.
#include <gtest/gtest.h>

#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

// Drives a graph made by class id through its filter list, with toy filters that the tests hold
// themselves. The list tests add filters through the Graph helper, change the list through
// IGraphBuilder, and check Names(), the enumerator and the pins' own state. The last test adds no
// filters and checks COM identity instead.
class FilterList : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so the registry is in place before
    // Graph registers its classes, and it outlives the graph.
    qn::com::test::TempRegistry registry_;
    Graph graph_;
};

TEST_F(FilterList, ATakenNameGetsASuffixAndEveryNameIsFound) {
    ComPtr<ToyRenderer> a;
    a.Attach(ToyRenderer::Create());
    ComPtr<ToyRenderer> b;
    b.Attach(ToyRenderer::Create());
    EXPECT_EQ(graph_.Add(a->Filter(), L"AsyncReader"), S_OK);
    // VFW_S_DUPLICATE_NAME is a success code: the filter is in the graph, but under the altered
    // name.
    EXPECT_EQ(graph_.Add(b->Filter(), L"AsyncReader"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(graph_.Names(), (std::vector<std::wstring>{L"AsyncReader", L"AsyncReader 0001"}));
    ComPtr<IBaseFilter> found;
    ASSERT_EQ(graph_.builder->FindFilterByName(L"AsyncReader 0001", found.Put()), S_OK);
    EXPECT_EQ(found.Get(), b->Filter());
    // The lookup tells upper from lower case, so this spelling matches neither entry.
    EXPECT_EQ(graph_.builder->FindFilterByName(L"asyncreader", found.Put()), VFW_E_NOT_FOUND);
    // The same filter twice is refused.
    EXPECT_EQ(graph_.Add(a->Filter(), L"again"), E_INVALIDARG);
}

TEST_F(FilterList, RemovalUnlinksBothSidesAndLeavesTheGraph) {
    ComPtr<ManualSource> source;
    source.Attach(ManualSource::Create());
    ComPtr<ToyRenderer> renderer;
    renderer.Attach(ToyRenderer::Create());
    ASSERT_EQ(graph_.Add(source->Filter(), L"source"), S_OK);
    ASSERT_EQ(graph_.Add(renderer->Filter(), L"renderer"), S_OK);
    ASSERT_EQ(graph_.builder->ConnectDirect(OutputOf(source.Get()), InputOf(renderer.Get()), nullptr), S_OK);
    ASSERT_EQ(graph_.control->Pause(), S_OK);

    // Removal from a paused graph stops the graph: active pins do not unlink.
    ASSERT_EQ(graph_.builder->RemoveFilter(renderer->Filter()), S_OK);
    EXPECT_TRUE(renderer->IsStopped());
    EXPECT_EQ(graph_.State(), State_Stopped);
    EXPECT_FALSE(source->Pin()->IsConnected());
    EXPECT_FALSE(renderer->InputPin()->IsConnected());
    FILTER_INFO info{};
    ASSERT_EQ(renderer->QueryFilterInfo(&info), S_OK);
    // QueryFilterInfo hands out a counted reference to the graph when there is one; with null
    // there is nothing to release.
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(graph_.Names(), (std::vector<std::wstring>{L"source"}));
    EXPECT_EQ(graph_.builder->RemoveFilter(renderer->Filter()), VFW_E_NOT_FOUND);
}

TEST_F(FilterList, EnumerationKeepsTheOrderAndGoesOutOfSyncAfterAChange) {
    std::vector<ComPtr<ToyRenderer>> filters(3);
    // In neither rising nor falling alphabetical order, so a list sorted by name would not pass
    // for one in order of addition.
    const wchar_t* names[] = {L"c", L"a", L"b"};
    for (int i = 0; i < 3; ++i) {
        filters[i].Attach(ToyRenderer::Create());
        ASSERT_EQ(graph_.Add(filters[i]->Filter(), names[i]), S_OK);
    }
    EXPECT_EQ(graph_.Names(), (std::vector<std::wstring>{L"c", L"a", L"b"}));

    ComPtr<IEnumFilters> e;
    ASSERT_EQ(graph_.builder->EnumFilters(e.Put()), S_OK);
    IBaseFilter* f = nullptr;
    ASSERT_EQ(e->Next(1, &f, nullptr), S_OK);
    f->Release();
    // The enumerator has handed out "c"; taking "a" out changes the list under it, and both Next
    // and Skip then refuse.
    ASSERT_EQ(graph_.builder->RemoveFilter(filters[1]->Filter()), S_OK);
    EXPECT_EQ(e->Next(1, &f, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(e->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    // Reset takes up the changed list and goes back to its start, so the next two are filters 0
    // and 2.
    ASSERT_EQ(e->Reset(), S_OK);
    IBaseFilter* two[2] = {};
    ULONG fetched = 0;
    ASSERT_EQ(e->Next(2, two, &fetched), S_OK);
    EXPECT_EQ(two[0], filters[0]->Filter());
    EXPECT_EQ(two[1], filters[2]->Filter());
    two[0]->Release();
    two[1]->Release();
    // fetched still holds 2 from the call before, so the 0 below shows that a call at the end
    // writes the count too.
    EXPECT_EQ(e->Next(1, &f, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(FilterList, TheGraphAnswersEveryInterfaceOfTheWrapper) {
    const IID* iids[] = {&IID_IMediaControl, &IID_IMediaEventEx, &IID_IBasicVideo,    &IID_IBasicAudio,
                         &IID_IVideoWindow,  &IID_IMediaSeeking, &IID_IMediaFilter,   &IID_IFilterGraph,
                         &IID_IGraphBuilder, &IID_IMediaEvent,   &IID_IMediaEventSink};
    ComPtr<IUnknown> identity;
    // COM compares objects by their IUnknown pointer, so getting this same pointer back from each
    // interface shows that they belong to one object.
    ASSERT_EQ(graph_.builder->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    for (const IID* iid : iids) {
        SCOPED_TRACE(qn::com::GuidToUtf8(*iid));
        ComPtr<IUnknown> itf;
        ASSERT_EQ(graph_.builder->QueryInterface(*iid, itf.PutVoid()), S_OK);
        ComPtr<IUnknown> back;
        ASSERT_EQ(itf->QueryInterface(IID_IUnknown, back.PutVoid()), S_OK);
        EXPECT_EQ(back.Get(), identity.Get());
    }
    // The picture, audio and window interfaces serve nothing.
    ComPtr<IBasicAudio> audio;
    ASSERT_EQ(graph_.builder.As(&audio), S_OK);
    LONG volume = 7;
    EXPECT_EQ(audio->get_Volume(&volume), E_NOTIMPL);
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(graph_.builder.As(&window), S_OK);
    EXPECT_EQ(window->put_Visible(0), E_NOTIMPL);
    CLSID clsid{};
    ASSERT_EQ(graph_.filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_FilterGraph);
}

}  // namespace
