// Emptying a graph object: Reset clears the opened file's state, removes and
// releases every filter (also those no field holds) and keeps the settings
// the next file is built with; ReleaseMpegBranch drops only the source branch;
// a filter the graph will not remove stops Reset there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/os/Os.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/graphs/ScriptedFilter.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

using Field = std::function<ComPtr<IBaseFilter>&(CFilterGraphTestAccess&)>;

// The name serves both as the filter's name in the graph and as its key in BuiltGraph. The
// accessor returns a reference, so the same entry can fill the field and later read it.
struct NamedField {
    const wchar_t* name;
    Field field;
};

// The fields that ReleaseMpegBranch empties. Reset empties these and the ones in the next table.
const NamedField kSourceBranch[] = {
    {L"source", [](CFilterGraphTestAccess& a) -> ComPtr<IBaseFilter>& { return a.sourceFilter(); }},
    {L"demultiplexer", [](CFilterGraphTestAccess& a) -> ComPtr<IBaseFilter>& { return a.demultiplexer(); }},
    {L"video decoder", [](CFilterGraphTestAccess& a) -> ComPtr<IBaseFilter>& { return a.videoDecoder(); }},
    {L"audio decoder", [](CFilterGraphTestAccess& a) -> ComPtr<IBaseFilter>& { return a.audioDecoder(); }},
};
// ReleaseMpegBranch leaves these in their fields and in the graph, while Reset removes them too. A
// filter field added to the graph object belongs in one of the two tables, or neither test covers
// it.
const NamedField kKeptByTheMpegRebuild[] = {
    {L"video renderer", [](CFilterGraphTestAccess& a) -> ComPtr<IBaseFilter>& { return a.videoRenderer(); }},
    {L"audio renderer", [](CFilterGraphTestAccess& a) -> ComPtr<IBaseFilter>& { return a.audioRenderer(); }},
    {L"converter", [](CFilterGraphTestAccess& a) -> ComPtr<IBaseFilter>& { return a.colourConverter(); }},
    {L"vob demultiplexer", [](CFilterGraphTestAccess& a) -> ComPtr<IBaseFilter>& { return a.vobDemultiplexer(); }},
    {L"vob source", [](CFilterGraphTestAccess& a) -> ComPtr<IBaseFilter>& { return a.vobSource(); }},
};

// A graph object made on this thread with a filter in every field above, one
// more only in the graph, demultiplexer pins and what an opened file sets.
class BuiltGraph {
public:
    // Puts the object in a state where a change shows: what Reset must clear starts nonzero, and
    // the settings it must keep get the values compared afterwards. The card index 5 comes from
    // Init, the render channel 1 from the constructor argument.
    BuiltGraph() {
        EXPECT_EQ(graph.Init(5, 0, 0), 1);
        for (const NamedField& f : kSourceBranch) Hold(f);
        for (const NamedField& f : kKeptByTheMpegRebuild) Hold(f);
        extra_.Attach(ScriptedFilter::Create({}));
        // No field points to this filter, so Reset can reach it only through the graph's own list.
        EXPECT_EQ(graph.AddFilter(extra_->Filter(), L"extra"), S_OK);
        // The owner of the pins is not added to the graph. Beyond the test's pointer it is held
        // only through the two pin fields, so its count tells whether both were released.
        pinOwner_.Attach(ScriptedFilter::Create(Outputs({L"Video", L"Audio"}, {})));
        access.subpicturePin(0) = ComPtr<IPin>(pinOwner_->Pin(0));
        access.audioPin(15) = ComPtr<IPin>(pinOwner_->Pin(1));
        // Sets the opened flag, the duration of 20 seconds, the frame time and the stream mask in
        // one call.
        access.SetOpened(20 * kSecond, kFrameTime, 0x11);
        access.recorderBuilt() = 1;
        access.rangeEndEnabled() = 1;
        access.streamKind() = 2;
        access.inPoint() = 2;
        access.outPoint() = 3;
        access.savedPosition() = 4.5;
        access.subpictureIndex() = 1;
        access.subpictureCount() = 2;
        access.audioIndex() = 3;
        access.audioCount() = 4;
        // Each cell gets a number of its own, cell 5 for instance 105, so a cell that was cleared
        // or overwritten with a neighbour's value can be told from one that was kept.
        for (uint32_t cell = 0; cell < GraphFileInformation::kCells; ++cell) access.fileInfo().cells[cell] = 100 + cell;
        // The settings the next file is built with.
        access.scheduleMode() = 4096;
        access.videoStandard() = 0;
        access.demuxNumber() = 1;
        access.subpictureEnabled() = 0;
        access.volume() = 80;
        access.timeBase() = 123456789;
        access.sourceRect() = RECT{1, 2, 3, 4};
        access.destRect() = RECT{5, 6, 7, 8};
    }
    ~BuiltGraph() { graph.Close(); }

    bool Holds(const NamedField& f) { return static_cast<bool>(f.field(access)); }
    // Only names that went through Hold are known here; at() throws for any other.
    ULONG RefsOfFilter(const NamedField& f) { return RefsOf(filters_.at(f.name)->Filter()); }
    ULONG RefsOfExtra() { return RefsOf(extra_->Filter()); }
    ULONG RefsOfPins() { return RefsOf(pinOwner_->Filter()); }

    // Must stay ahead of the access object, which is constructed from it.
    CFilterGraph graph{0, 1};
    CFilterGraphTestAccess access{graph};

private:
    // After this a filter is held three times: by the graph, by the field and by the map. A count
    // of 1 later proves that both the graph and the field have let go, since only the map's
    // reference is left.
    void Hold(const NamedField& f) {
        ComPtr<ScriptedFilter> filter;
        filter.Attach(ScriptedFilter::Create({}));
        EXPECT_EQ(graph.AddFilter(filter->Filter(), f.name), S_OK);
        f.field(access) = ComPtr<IBaseFilter>(filter->Filter());
        filters_[f.name] = filter;
    }
    std::map<std::wstring, ComPtr<ScriptedFilter>> filters_;
    ComPtr<ScriptedFilter> extra_;
    ComPtr<ScriptedFilter> pinOwner_;
};

TEST(FilterGraphReset, ClearsTheFileAndEveryFilterAndKeepsTheSettings) {
    OnThread([] {
        BuiltGraph built;
        CFilterGraphTestAccess& a = built.access;
        // Manual-reset events that start signalled: they stay so until something resets them, so a
        // timeout after Reset shows that Reset did it.
        const qn::os::Handle event3 = qn::os::CreateEvent(nullptr, true, true);
        const qn::os::Handle event4 = qn::os::CreateEvent(nullptr, true, true);
        a.event3() = event3;
        a.event4() = event4;

        EXPECT_EQ(built.graph.Reset(), 1);
        EXPECT_TRUE(FilterNames(built.graph).empty());
        for (const NamedField& f : kSourceBranch) {
            EXPECT_FALSE(built.Holds(f));
            EXPECT_EQ(built.RefsOfFilter(f), 1u) << "only the test holds it";
        }
        for (const NamedField& f : kKeptByTheMpegRebuild) {
            EXPECT_FALSE(built.Holds(f));
            EXPECT_EQ(built.RefsOfFilter(f), 1u);
        }
        EXPECT_EQ(built.RefsOfExtra(), 1u);
        EXPECT_EQ(built.RefsOfPins(), 1u);
        EXPECT_FALSE(a.subpicturePin(0));
        EXPECT_FALSE(a.audioPin(15));
        // A wait of 0 only polls the event and cannot hang the test.
        EXPECT_EQ(qn::os::WaitForSingleObject(event3, 0), qn::os::WaitResult::Timeout);
        EXPECT_EQ(qn::os::WaitForSingleObject(event4, 0), qn::os::WaitResult::Timeout);

        EXPECT_EQ(a.opened(), 0u);
        EXPECT_EQ(a.recorderBuilt(), 0u);
        EXPECT_EQ(a.rangeEndEnabled(), 0u);
        EXPECT_EQ(a.streamMask(), 0u);
        EXPECT_EQ(a.streamKind(), 0u);
        EXPECT_EQ(a.duration(), 0);
        EXPECT_EQ(a.inPoint(), 0);
        EXPECT_EQ(a.outPoint(), 0);
        EXPECT_EQ(a.savedPosition(), 0.0);
        // The four were 1, 2, 3 and 4, so any one of them left as it was makes the sum nonzero.
        EXPECT_EQ(a.subpictureIndex() + a.subpictureCount() + a.audioIndex() + a.audioCount(), 0u);
        for (uint32_t cell = 0; cell < GraphFileInformation::kCells; ++cell) {
            // Reset clears one run of cells, both ends included. The cells before and after that
            // run must still hold 100 plus their index.
            const bool cleared = cell >= GraphFileInformation::kAspectX && cell <= GraphFileInformation::kPictureHeight;
            EXPECT_EQ(a.fileInfo().cells[cell], cleared ? 0u : 100 + cell) << "cell " << cell;
        }

        EXPECT_EQ(a.cardIndex(), 5u);
        EXPECT_EQ(a.renderChannel(), 1u);
        EXPECT_EQ(a.scheduleMode(), 4096u);
        EXPECT_EQ(a.videoStandard(), 0u);
        EXPECT_EQ(a.demuxNumber(), 1u);
        EXPECT_EQ(a.subpictureEnabled().load(), 0u);
        EXPECT_EQ(a.volume(), 80u);
        EXPECT_EQ(a.timeBase(), 123456789);
        EXPECT_EQ(a.sourceRect().left, 1);
        EXPECT_EQ(a.destRect().bottom, 8);
        EXPECT_NE(built.graph.GetGraph(), nullptr) << "the graph itself stays";
        // The handles are taken out of the graph object before they are closed, because the
        // destructor of built runs Close afterwards and must not find closed handles there.
        a.event3() = qn::os::kNullHandle;
        a.event4() = qn::os::kNullHandle;
        qn::os::CloseHandle(event3);
        qn::os::CloseHandle(event4);
    });
}

TEST(FilterGraphReset, TheMpegRebuildKeepsTheRenderersTheConverterAndTheVobPair) {
    OnThread([] {
        BuiltGraph built;
        EXPECT_EQ(built.graph.ReleaseMpegBranch(), 1);
        for (const NamedField& f : kSourceBranch) {
            EXPECT_FALSE(built.Holds(f));
            EXPECT_EQ(built.RefsOfFilter(f), 1u);
        }
        std::vector<std::wstring> kept;
        for (const NamedField& f : kKeptByTheMpegRebuild) {
            EXPECT_TRUE(built.Holds(f));
            kept.emplace_back(f.name);
        }
        // The extra filter is in no field and not part of the source branch, so it stays in the
        // graph. With the five from the table, six names are expected.
        kept.emplace_back(L"extra");
        std::vector<std::wstring> names = FilterNames(built.graph);
        // Both lists are sorted, so the comparison does not depend on the order in which the graph
        // lists its filters.
        std::sort(names.begin(), names.end());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(names, kept);
        EXPECT_FALSE(built.access.subpicturePin(0));
        // Covers the audio pin as well: if either pin field still held its pin, the owner would
        // have more than the test's reference.
        EXPECT_EQ(built.RefsOfPins(), 1u);
        EXPECT_EQ(built.access.opened(), 1u) << "the state stays";
        EXPECT_EQ(built.access.duration(), 20 * kSecond);
    });
}

// Unlike RemoveAllFilters, which passes over a refusal and goes on, Reset gives up at the first
// one and returns 0. What was cleared before that point stays cleared.
TEST(FilterGraphReset, AFilterTheGraphKeepsStopsTheReset) {
    ScriptedGraph scripted;
    ComPtr<ScriptedFilter> source;
    source.Attach(ScriptedFilter::Create({}));
    ComPtr<ScriptedFilter> renderer;
    renderer.Attach(ScriptedFilter::Create({}));
    scripted.script.filters = {ComPtr<IBaseFilter>(source->Filter()), ComPtr<IBaseFilter>(renderer->Filter())};
    // The source is the one refused and its turn comes before the renderer's, so the renderer
    // shows what happens to the members after the refusal.
    scripted.script.stuck = {source->Filter()};
    {
        CFilterGraph graph(0, 0);
        CFilterGraphTestAccess access(graph);
        ASSERT_EQ(graph.Attach(scripted.Builder()), 1);
        access.sourceFilter() = ComPtr<IBaseFilter>(source->Filter());
        access.videoRenderer() = ComPtr<IBaseFilter>(renderer->Filter());
        access.opened() = 1;
        EXPECT_EQ(graph.Reset(), 0);
        EXPECT_EQ(access.opened(), 0u) << "the state is cleared first";
        EXPECT_TRUE(access.sourceFilter()) << "kept with the graph";
        EXPECT_TRUE(access.videoRenderer()) << "later members as they were";
        // The renderer would have been let go if asked; that it is still listed shows Reset did
        // not get that far.
        EXPECT_EQ(scripted.script.filters.size(), 2u);
    }
}

}  // namespace
