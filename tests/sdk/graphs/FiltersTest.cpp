// Adding filters, with the playback filters' module registered in a registry
// of the test's own: an unknown class fails with the graph unchanged and no
// output; a filter the graph refuses is released; the media-object wrapper
// added for "MP43 DMO", and not for an object it cannot host; rendering a
// file that does not exist fails.
#include <gtest/gtest.h>

#include "platform/com/Runtime.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/RegisteredModules.h"
#include "tests/support/graphs/ScriptedFilter.h"
#include "tests/support/graphs/ScriptedGraph.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// Runs filter additions through CDXGraph, both on a graph made by Create and on a scripted one
// that can be told to fail. The environment below registers the module before the first test, and
// googletest takes ownership of it. The fixture gives each of its tests a fresh graph, while the
// last test attaches a scripted graph to read its call journal and reference counts.
[[maybe_unused]] ::testing::Environment* const kModule =
    ::testing::AddGlobalTestEnvironment(new qn::com::test::RegisteredModules(QN_REGSVR, {QN_AVFILTERS_MODULE}));

const CLSID kUnknownClass = Guid("{9D3E2A10-1B4C-4E5F-8A6B-7C8D9E0F1A2B}");

class DXGraphFilters : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(graph_.Create(), 1); }
    void TearDown() override {
        // Has to come before Release, since a wrapper without a graph answers E_POINTER here
        // instead of S_OK.
        EXPECT_EQ(graph_.RemoveAllFilters(), S_OK);
        graph_.Release();
    }
    CDXGraph graph_;
};

TEST_F(DXGraphFilters, AnUnknownClassLeavesTheGraphUnchangedAndNoOutput) {
    ComPtr<IBaseFilter> filter;
    // A non-null value that is not a filter and is never dereferenced; only a call that writes
    // null on failure can pass the check below.
    IBaseFilter* out = reinterpret_cast<IBaseFilter*>(&graph_);
    EXPECT_EQ(graph_.AddFilterByCLSID(kUnknownClass, L"unknown", &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(FilterNames(graph_).empty());
    EXPECT_EQ(graph_.AddFilterByCLSID(CLSID_AsyncReader, L"AsyncReader", nullptr), E_POINTER);

    ASSERT_EQ(graph_.AddFilterByCLSID(CLSID_AsyncReader, L"AsyncReader", filter.Put()), S_OK);
    EXPECT_TRUE(filter);
    EXPECT_EQ(FilterNames(graph_), std::vector<std::wstring>{L"AsyncReader"});
    EXPECT_EQ(graph_.RemoveFilter(filter.Get()), 1);
    // The ComPtr keeps the filter alive after its removal, so the second call gets a valid object
    // the graph no longer holds and returns 0.
    EXPECT_EQ(graph_.RemoveFilter(filter.Get()), 0);
    EXPECT_EQ(graph_.AddFilter(nullptr, L"none"), E_FAIL);
    EXPECT_EQ(graph_.AddFilter(filter.Get(), L"again"), S_OK);
    EXPECT_EQ(graph_.RenderFile(L"/nonexistent/clip.avi"), 0);
}

TEST_F(DXGraphFilters, TheMediaObjectWrapperHostsOnlyWhatItKnows) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(graph_.AddDmoFilter(kUnknownClass, DMOCATEGORY_VIDEO_DECODER, L"unknown", filter.Put()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(filter);
    // The class is the one accepted further down; only the category differs, so class and category
    // must match together.
    EXPECT_EQ(graph_.AddDmoFilter(CLSID_Mp43DecoderDmo, DMOCATEGORY_AUDIO_DECODER, L"wrong category", filter.Put()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(filter);
    EXPECT_TRUE(FilterNames(graph_).empty());

    ASSERT_EQ(graph_.AddDmoFilter(CLSID_Mp43DecoderDmo, DMOCATEGORY_VIDEO_DECODER, L"MP43 DMO", filter.Put()), S_OK);
    EXPECT_EQ(FilterNames(graph_), std::vector<std::wstring>{L"MP43 DMO"});
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DMOWrapperFilter);
}

TEST(DXGraphFiltersOnAScriptedGraph, AFilterTheGraphRefusesIsReleased) {
    ScriptedGraph scripted;
    scripted.script.failures["AddFilter"] = VFW_E_DUPLICATE_NAME;
    ComPtr<ScriptedFilter> own;
    own.Attach(ScriptedFilter::Create({}));
    {
        CDXGraph graph;
        ASSERT_EQ(graph.Attach(scripted.Builder()), 1);
        ComPtr<IBaseFilter> filter;
        // A borrowed pointer with no reference added: the failed call must overwrite it with null
        // without releasing it, or the final count of own would fall short of 1.
        IBaseFilter* out = own->Filter();
        EXPECT_EQ(graph.AddFilterByCLSID(CLSID_AsyncReader, L"AsyncReader", &out), VFW_E_DUPLICATE_NAME);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(graph.AddDmoFilter(CLSID_Mp43DecoderDmo, DMOCATEGORY_VIDEO_DECODER, L"MP43 DMO", filter.Put()),
                  VFW_E_DUPLICATE_NAME);
        EXPECT_FALSE(filter);
        EXPECT_EQ(graph.AddFilter(own->Filter(), L"own"), VFW_E_DUPLICATE_NAME);
        EXPECT_TRUE(scripted.script.filters.empty());
        EXPECT_EQ(scripted.CallsOf("AddFilter"),
                  (std::vector<std::string>{"AddFilter AsyncReader", "AddFilter MP43 DMO", "AddFilter own"}));

        // A clock is needed, and goes to the graph's media filter.
        EXPECT_EQ(graph.SetSyncSource(nullptr), E_POINTER);
    }
    // The wrapper is gone by now, so 1 is the reference own took from Create, and a higher count
    // would be a leak from the refused add.
    EXPECT_EQ(RefsOf(own->Filter()), 1u);
    EXPECT_EQ(scripted.Refs(), 0u);
}

}  // namespace
