// The wrapper's life: Create joins a single-threaded apartment (a thread of
// the multithreaded one is refused), makes the graph and its object-table
// entry once, and a later Create after Release makes a new graph and entry;
// the destructor gives back only the initialisation Create made on its own
// thread; Attach of nothing empties the wrapper, after which every operation
// fails without a call; Attach of a scripted graph queries its interfaces,
// selects media time and makes no capture builder; Release leaves the video
// window hidden and ownerless.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/com/Runtime.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/graphs/ScriptedGraph.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// Takes CDXGraph through Create, Attach, Release and destruction and checks from outside what each
// step leaves behind: object-table entries, references on a scripted graph, and the COM
// initialisation count of the thread. Tests that depend on the apartment run their body through
// OnThread, so that they start on a thread without one. Wrappers local to a test are destroyed
// before TearDown, which therefore finds an empty table unless an entry was left behind. A
// ScriptedGraph is declared before the wrapper that uses it, so the wrapper lets go first.
class DXGraphLifecycle : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(GraphTableEntries().empty()); }
    qn::com::test::TempRegistry registry_;
};

TEST_F(DXGraphLifecycle, CreateMakesOneGraphWithOneTableEntryAndASecondCreateKeepsIt) {
    OnThread([] {
        CDXGraph graph;
        ASSERT_EQ(graph.Create(), 1);
        IGraphBuilder* const made = graph.GetGraph();
        ASSERT_NE(made, nullptr);
        EXPECT_NE(graph.GetMediaEvent(), nullptr);
        // The expected entry is computed from the graph's pointer, so this checks which graph is
        // listed as well as that there is just one.
        EXPECT_EQ(GraphTableEntries(), std::vector<std::wstring>{TableEntryOf(made)});
        EXPECT_EQ(graph.Create(), 0);
        EXPECT_EQ(graph.GetGraph(), made);
        EXPECT_EQ(GraphTableEntries().size(), 1u);
    });
}

TEST_F(DXGraphLifecycle, CreateAfterReleaseMakesANewGraphWhoseEntryReplacesTheOld) {
    CDXGraph graph;
    ASSERT_EQ(graph.Create(), 1);
    // Held, so the new graph cannot take the old one's address.
    const ComPtr<IGraphBuilder> first(graph.GetGraph());
    graph.Release();
    EXPECT_EQ(graph.GetGraph(), nullptr);
    EXPECT_EQ(graph.GetMediaEvent(), nullptr);
    // The old graph is still alive through first, so the entry has to go with Release and not with
    // the graph's destruction.
    EXPECT_TRUE(GraphTableEntries().empty());
    ASSERT_EQ(graph.Create(), 1);
    ASSERT_NE(graph.GetGraph(), first.Get());
    EXPECT_EQ(GraphTableEntries(), std::vector<std::wstring>{TableEntryOf(graph.GetGraph())});
}

TEST_F(DXGraphLifecycle, AThreadOfTheMultithreadedApartmentIsRefused) {
    OnThread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            CDXGraph graph;
            EXPECT_EQ(graph.Create(), 0);
            EXPECT_EQ(graph.GetGraph(), nullptr);
            EXPECT_EQ(graph.GetMediaEvent(), nullptr);
            EXPECT_TRUE(GraphTableEntries().empty());
        }
        // The thread's own initialisation is untouched.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        // S_FALSE also counts as a successful initialisation, so two calls balance the two above.
        CoUninitialize();
        CoUninitialize();
    });
}

TEST_F(DXGraphLifecycle, TheDestructorGivesBackOnlyTheInitialisationCreateMadeOnItsThread) {
    // Created (twice) and destroyed on one thread: the thread is as before.
    OnThread([] {
        {
            CDXGraph graph;
            EXPECT_EQ(graph.Create(), 1);
            // The refused second call must not leave an extra initialisation behind: the
            // destructor has to bring the count back to 0 after both.
            EXPECT_EQ(graph.Create(), 0);
        }
        // S_OK proves the count had reached 0; one initialisation left over would give S_FALSE.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    });
    // Created on one thread, destroyed on another that initialised itself:
    // the second thread's initialisation stands.
    auto* graph = new CDXGraph();
    OnThread([graph] { EXPECT_EQ(graph->Create(), 1); });
    OnThread([graph] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        delete graph;
        // The count was 1 before the delete. A destructor that uninitialised COM on this thread
        // would take it to 0 and turn this into S_OK.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        CoUninitialize();
        CoUninitialize();
    });
}

TEST_F(DXGraphLifecycle, AttachingTheGraphHeldKeepsIt) {
    CDXGraph graph;
    ASSERT_EQ(graph.Create(), 1);
    // No reference is taken here, unlike first in an earlier test, so Attach itself must keep the
    // graph alive while it swaps.
    IGraphBuilder* const held = graph.GetGraph();
    // The release inside Attach drops the wrapper's references first.
    EXPECT_EQ(graph.Attach(held), 1);
    EXPECT_EQ(graph.GetGraph(), held);
    EXPECT_EQ(graph.Run(), 1);
    EXPECT_EQ(graph.Stop(), 1);
    EXPECT_EQ(GraphTableEntries(), std::vector<std::wstring>{TableEntryOf(held)});
}

TEST_F(DXGraphLifecycle, AttachOfAScriptedGraphQueriesItsInterfacesAndSelectsMediaTime) {
    ScriptedGraph scripted;
    // Starts in another format, so that the change to media time below can only come from Attach.
    scripted.script.timeFormat = TIME_FORMAT_FRAME;
    {
        CDXGraph graph;
        ASSERT_EQ(graph.Attach(scripted.Builder()), 1);
        EXPECT_EQ(graph.GetGraph(), scripted.Builder());
        // The list is compared in order, so reordering the queries in Attach fails here even with
        // the same eight interfaces.
        EXPECT_EQ(scripted.CallsOf("QueryInterface"),
                  (std::vector<std::string>{"QueryInterface IMediaControl", "QueryInterface IMediaEventEx",
                                            "QueryInterface IBasicVideo", "QueryInterface IBasicAudio",
                                            "QueryInterface IVideoWindow", "QueryInterface IMediaSeeking",
                                            "QueryInterface IMediaFilter", "QueryInterface IFilterGraph"}));
        EXPECT_EQ(scripted.CallsOf("SetTimeFormat"), std::vector<std::string>{"SetTimeFormat MEDIA_TIME"});
        EXPECT_EQ(scripted.script.timeFormat, TIME_FORMAT_MEDIA_TIME);
        EXPECT_EQ(GraphTableEntries(), std::vector<std::wstring>{TableEntryOf(scripted.Builder())});
        EXPECT_EQ(scripted.Refs(), 10u);  // the builder, eight interfaces, the table

        // No capture builder comes with an attached graph.
        ComPtr<IUnknown> found;
        EXPECT_EQ(
            graph.FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, nullptr, IID_IAMStreamConfig, found.PutVoid()),
            E_POINTER);

        // Drops the calls made by Attach, leaving the list below to Release alone.
        scripted.journal.Clear();
        graph.Release();
        // The window is hidden before its owner is cleared; in the other order it would for a
        // moment be a visible top-level window of its own.
        EXPECT_EQ(scripted.CallsOf("put_"),
                  (std::vector<std::string>{"put_Visible 0", "put_MessageDrain 0", "put_Owner 0"}));
        EXPECT_EQ(scripted.Refs(), 0u);
        EXPECT_TRUE(GraphTableEntries().empty());
        // A released wrapper can be attached again. It is left attached at the end of the scope,
        // so the count of 0 after it tests the destructor.
        EXPECT_EQ(graph.Attach(scripted.Builder()), 1);
    }
    EXPECT_EQ(scripted.Refs(), 0u);
}

TEST_F(DXGraphLifecycle, AGraphWithoutOneInterfaceAttachesWithTheOthers) {
    ScriptedGraph scripted;
    scripted.script.withheld = {IID_IBasicAudio};
    // Differs from 0, so the 0 from GetVolume below cannot be the graph's own value.
    scripted.script.volume = 7;
    CDXGraph graph;
    // 0 reports the missing interface, yet the wrapper is not emptied: Run still reaches the
    // graph.
    EXPECT_EQ(graph.Attach(scripted.Builder()), 0);
    EXPECT_EQ(graph.GetVolume(), 0);
    EXPECT_TRUE(scripted.CallsOf("get_Volume").empty());
    EXPECT_EQ(graph.Run(), 1);
    EXPECT_EQ(scripted.CallsOf("Run"), std::vector<std::string>{"Run"});
}

TEST_F(DXGraphLifecycle, AfterAttachingNothingEveryOperationFailsWithoutACall) {
    ScriptedGraph scripted;
    CDXGraph graph;
    ASSERT_EQ(graph.Attach(scripted.Builder()), 1);
    // Emptying counts as success and returns 1, and it lets go of the graph held before, as the
    // reference count shows.
    ASSERT_EQ(graph.Attach(nullptr), 1);
    EXPECT_EQ(scripted.Refs(), 0u);
    EXPECT_EQ(graph.GetGraph(), nullptr);
    scripted.journal.Clear();

    LONGLONG value = 5;
    LONGLONG stop = 0;
    double seconds = 0.0;
    // Added to GetState's result in the table, so the expected 0 needs the code to be reset as
    // well: with a result of 0 and the code left at 9, the sum would be 9.
    int code = 9;
    LONG size = 0;
    LONG buffer[16] = {};
    ComPtr<IBaseFilter> filter;
    ComPtr<IUnknown> object;
    ComPtr<IEnumMoniker> devices;
    // Two conventions meet in the table: calls answering with a flag or value give 0, those
    // returning an HRESULT give E_POINTER. long long holds either, keeping the sign of the error
    // code. The lambdas capture by reference and run only in the loop below, in table order,
    // sharing the variables above.
    const struct {
        const char* name;
        std::function<long long()> call;
        long long expected;
    } kCases[] = {
        {"Run", [&] { return graph.Run(); }, 0},
        {"Pause", [&] { return graph.Pause(); }, 0},
        {"Stop", [&] { return graph.Stop(); }, 0},
        {"IsRunning", [&] { return graph.IsRunning(); }, 0},
        {"IsPaused", [&] { return graph.IsPaused(); }, 0},
        {"IsStopped", [&] { return graph.IsStopped(); }, 0},
        {"GetState", [&] { return graph.GetState(&code) + code; }, 0},
        {"SetEventWindow", [&] { return graph.SetEventWindow(nullptr); }, 0},
        {"SetVideoWindowOwner", [&] { return graph.SetVideoWindowOwner(nullptr); }, 0},
        {"MoveVideoWindow", [&] { return graph.MoveVideoWindow(0, 0, 10, 10); }, 0},
        {"SetFullScreen", [&] { return graph.SetFullScreen(1); }, 0},
        {"IsFullScreen", [&] { return graph.IsFullScreen(); }, 0},
        {"SelectTimeFormat", [&] { return graph.SelectTimeFormat(TIME_FORMAT_MEDIA_TIME); }, 0},
        {"GetCurrentSeconds", [&] { return graph.GetCurrentSeconds(&seconds); }, 0},
        {"GetStopSeconds", [&] { return graph.GetStopSeconds(&seconds); }, 0},
        {"SeekToSeconds", [&] { return graph.SeekToSeconds(1.0); }, 0},
        {"SetRangeSeconds", [&] { return graph.SetRangeSeconds(1.0, 2.0); }, 0},
        {"ConvertFrameToField", [&] { return graph.ConvertFrameToField(&value, 3); }, 0},
        {"SetRate", [&] { return graph.SetRate(2.0); }, 0},
        {"GetRate", [&] { return graph.GetRate(&seconds); }, 0},
        {"StepOneFrame", [&] { return graph.StepOneFrame(); }, 0},
        {"StepFrames", [&] { return graph.StepFrames(3); }, 0},
        {"SeekToFrame", [&] { return graph.SeekToFrame(3); }, 0},
        {"GetCurrentFrame", [&] { return graph.GetCurrentFrame(&value); }, 0},
        {"GetFrameCount", [&] { return graph.GetFrameCount(&value); }, 0},
        {"SeekToByte", [&] { return graph.SeekToByte(3); }, 0},
        {"GetMediaPositions", [&] { return graph.GetMediaPositions(&value, &stop); }, 0},
        {"SetMediaPositions", [&] { return graph.SetMediaPositions(&value, &stop); }, 0},
        {"SeekRelative", [&] { return graph.SeekRelative(&value); }, 0},
        {"SeekToMediaTime", [&] { return graph.SeekToMediaTime(3); }, 0},
        {"GetMediaDuration", [&] { return graph.GetMediaDuration(&value); }, 0},
        {"SetVolume", [&] { return graph.SetVolume(-100); }, 0},
        {"GetVolume", [&] { return graph.GetVolume(); }, 0},
        {"SetBalance", [&] { return graph.SetBalance(100); }, 0},
        {"GetBalance", [&] { return graph.GetBalance(); }, 0},
        {"GetAverageFrameTime", [&] { return graph.GetAverageFrameTime(&seconds); }, 0},
        {"GetCurrentImage", [&] { return graph.GetCurrentImage(&size, buffer); }, 0},
        {"SaveCurrentImage", [&] { return graph.SaveCurrentImage(L"/nonexistent/picture.bmp"); }, 0},
        {"AddFilterByCLSID", [&] { return graph.AddFilterByCLSID(CLSID_AsyncReader, L"a", filter.Put()); }, E_POINTER},
        {"AddDmoFilter",
         [&] { return graph.AddDmoFilter(CLSID_Mp43DecoderDmo, DMOCATEGORY_VIDEO_DECODER, L"d", filter.Put()); },
         E_POINTER},
        {"RemoveFilter", [&] { return graph.RemoveFilter(nullptr); }, 0},
        {"RenderFile", [&] { return graph.RenderFile(L"/nonexistent/file.avi"); }, 0},
        {"RemoveAllFilters", [&] { return graph.RemoveAllFilters(); }, E_POINTER},
        {"SetSyncSource", [&] { return graph.SetSyncSource(nullptr); }, E_POINTER},
        {"ConnectFilters", [&] { return graph.ConnectFilters(nullptr, nullptr); }, E_POINTER},
        {"FindFilterInterface", [&] { return graph.FindFilterInterface(IID_IAMStreamConfig, object.PutVoid()); },
         E_POINTER},
        {"FindGraphInterface", [&] { return graph.FindGraphInterface(IID_IAMStreamConfig, object.PutVoid()); },
         E_POINTER},
        {"FindInterface",
         [&] { return graph.FindInterface(nullptr, nullptr, nullptr, IID_IAMStreamConfig, object.PutVoid()); },
         E_POINTER},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
    }
    EXPECT_FALSE(filter);
    // No result is compared for these three; the empty journal afterwards is the check that they
    // made no call.
    graph.DrainEvents(0, 0);
    graph.DisconnectPin(nullptr);
    graph.RemoveDownstream(nullptr);
    EXPECT_TRUE(scripted.journal.Calls().empty());
    EXPECT_TRUE(GraphTableEntries().empty());
}

}  // namespace
