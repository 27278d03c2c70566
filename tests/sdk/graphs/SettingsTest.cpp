// The settings a graph object passes to its filters, on a scripted graph with
// the test renderers' controls: the decoder's picture adjustments (exact
// single-precision values, on a decoder control that keeps them), volume and
// channel, rectangles, suspension, busy and streaming reports, the output
// path, the demultiplexer number, the mosaic table and the file information.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/os/Os.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Slowdown.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// A decoder control that keeps every picture setting exactly as it came and
// answers as told.
class KeptSettings final : public CUnknown, public IQuarnelVideoDecoder {
public:
    // Not aggregated: there is no outer object, so the control answers for its own interfaces and
    // lifetime.
    KeptSettings() : CUnknown(L"kept decoder settings", nullptr) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        // The cast picks the decoder interface among the two bases, since the caller needs a
        // pointer to that one. Other interface requests are left to the base class.
        if (riid == IID_IQuarnelVideoDecoder) return GetInterface(static_cast<IQuarnelVideoDecoder*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE SetDecoding(LONG) override { return answer; }
    HRESULT STDMETHODCALLTYPE Slot2(LONG) override { return answer; }
    // The four picture setters are recorded under their place in the interface, 3 to 6, between
    // Slot2 and Slot7. The remaining methods just return the answer and leave no trace in the
    // list.
    HRESULT STDMETHODCALLTYPE SetBrightness(float v) override { return Keep(3, v); }
    HRESULT STDMETHODCALLTYPE SetContrast(float v) override { return Keep(4, v); }
    HRESULT STDMETHODCALLTYPE SetHue(float v) override { return Keep(5, v); }
    HRESULT STDMETHODCALLTYPE SetSaturation(float v) override { return Keep(6, v); }
    HRESULT STDMETHODCALLTYPE Slot7(LONG) override { return answer; }
    HRESULT STDMETHODCALLTYPE Slot8(LONG) override { return answer; }
    HRESULT STDMETHODCALLTYPE Slot9(LONG) override { return answer; }
    HRESULT STDMETHODCALLTYPE Slot10(LONG) override { return answer; }
    HRESULT STDMETHODCALLTYPE SetSwitchA(LONG) override { return answer; }
    HRESULT STDMETHODCALLTYPE Slot12(LONG) override { return answer; }
    HRESULT STDMETHODCALLTYPE SetSwitchB(LONG) override { return answer; }
    HRESULT STDMETHODCALLTYPE Slot14(LONG) override { return answer; }
    HRESULT STDMETHODCALLTYPE SetSwitchC(LONG) override { return answer; }

    // Method number and value of each picture setting, in the order of the calls.
    std::vector<std::pair<int, float>> kept;
    // Read anew at every call, so a test can change it between two adjustments.
    HRESULT answer = S_OK;

private:
    // The value is recorded before the answer is given, so a call that is answered with a failure
    // is still counted.
    HRESULT Keep(int method, float value) {
        kept.emplace_back(method, value);
        return answer;
    }
};

// Lets one table and one loop drive the four setters through Adjust.
enum class Adjustment { Brightness, Contrast, Hue, Saturation };

struct AdjustmentCase {
    Adjustment adjustment;
    uint32_t value;
    int method;  // the decoder's slot
    float sent;
};

// Each setting is neutral at 128, and input above 255 counts as 255. Brightness fits (v - 128) *
// 255 / 128, so 255 gives 127 * 255 / 128 = 253.0078125; hue fits the same with 180, giving
// 178.59375. Contrast has two slopes: v / 128 up to 128, so 64 gives 0.5, then (v - 128) / 127 * 9
// + 1, so 255 gives 10. Saturation follows the upper slope in the same way.
const AdjustmentCase kAdjustments[] = {
    {Adjustment::Brightness, 0, 3, -255.0f},
    {Adjustment::Brightness, 128, 3, 0.0f},
    {Adjustment::Brightness, 255, 3, 253.0078125f},
    {Adjustment::Brightness, 300, 3, 253.0078125f},
    {Adjustment::Contrast, 0, 4, 0.0f},
    {Adjustment::Contrast, 64, 4, 0.5f},
    {Adjustment::Contrast, 128, 4, 1.0f},
    {Adjustment::Contrast, 255, 4, 10.0f},
    {Adjustment::Saturation, 200, 6, static_cast<float>(72.0 / 127.0 * 9.0 + 1.0)},
    {Adjustment::Saturation, 1000, 6, 10.0f},
    {Adjustment::Hue, 0, 5, -180.0f},
    {Adjustment::Hue, 128, 5, 0.0f},
    {Adjustment::Hue, 255, 5, 178.59375f},
};

BOOL Adjust(CFilterGraph& graph, Adjustment a, uint32_t value) {
    switch (a) {
        case Adjustment::Brightness:
            return graph.SetBrightness(value);
        case Adjustment::Contrast:
            return graph.SetContrast(value);
        case Adjustment::Hue:
            return graph.SetHue(value);
        case Adjustment::Saturation:
            return graph.SetSaturation(value);
    }
    // Reached only for a value outside the enumeration; 0 then fails the test that passed it.
    return 0;
}

class DecoderSettings : public ScriptedFileGraph {
protected:
    void SetUp() override {
        // The base fixture goes first, so that the decoder control set below is the last one put
        // in place.
        ScriptedFileGraph::SetUp();
        control.Attach(new KeptSettings);
        // A CUnknown object starts with a count of 0 and Attach adds nothing, so the reference
        // that the pointer will release has to be taken by hand. The graph's field then takes its
        // own.
        control->NonDelegatingAddRef();
        access.decoderControl() = ComPtr<IQuarnelVideoDecoder>(control.Get());
    }
    ComPtr<KeptSettings> control;
};

TEST_F(DecoderSettings, EachAdjustmentSendsItsExactValue) {
    for (const AdjustmentCase& c : kAdjustments) {
        control->kept.clear();
        EXPECT_EQ(Adjust(graph, c.adjustment, c.value), 1) << c.value;
        // Exactly one call per adjustment; stopping here on a mismatch also protects the access to
        // the first entry.
        ASSERT_EQ(control->kept.size(), 1u) << c.value;
        EXPECT_EQ(control->kept[0].first, c.method) << c.value;
        // Exactly that single-precision value, bit for bit.
        EXPECT_EQ(control->kept[0].second, c.sent) << "method " << c.method << " value " << c.value;
    }
}

TEST_F(DecoderSettings, ADecoderThatDoesNotAnswerOkFails) {
    // S_FALSE is a success code to the usual macros, yet the graph must report 0 for it: only S_OK
    // counts as accepted.
    for (HRESULT answer : {S_FALSE, E_FAIL}) {
        control->answer = answer;
        for (Adjustment a : {Adjustment::Brightness, Adjustment::Contrast, Adjustment::Hue, Adjustment::Saturation}) {
            EXPECT_EQ(Adjust(graph, a, 100), 0);
        }
    }
    // Two answers times four adjustments: each value did reach the decoder before its answer was
    // judged.
    EXPECT_EQ(control->kept.size(), 8u);
}

TEST_F(DecoderSettings, WithoutADecoderControlNothingIsCalled) {
    // As in a graph of a 4:2:2 or AVI file.
    access.decoderControl() = nullptr;
    for (Adjustment a : {Adjustment::Brightness, Adjustment::Contrast, Adjustment::Hue, Adjustment::Saturation}) {
        // The result is 0, not a silent success. SetAudioVolume behaves differently without its
        // renderer: it stores the value and returns 1.
        EXPECT_EQ(Adjust(graph, a, 100), 0);
    }
    EXPECT_TRUE(control->kept.empty());
}

// The maker's decoder between the coloured program stream and the test
// renderer, adjusted before it runs: the first pictures' luma and chroma.
struct Adjusted {
    // -1 marks a decode that did not finish. A failing assertion in DecodeWith only leaves the
    // lambda, so the function still returns, with these values unchanged.
    double meanLuma = -1;
    int chromaLow = -1;
    int chromaHigh = -1;
};

// Builds the chain by hand, file source, splitter, decoder and renderer, plays it until five
// pictures have come through and returns the measurements of the fifth. Each call makes a fresh
// graph, so two results differ only through the arguments.
Adjusted DecodeWith(uint32_t brightness, uint32_t saturation) {
    Adjusted out;
    OnThread([&] {
        CFilterGraph graph{0, 0};
        CFilterGraphTestAccess a{graph};
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        const std::wstring path =
            qn::os::Utf8ToWide(qn::test::MediaFixturePath(qn::test::MediaFixture::ProgramStreamTwoTones));
        ASSERT_EQ(graph.AddFilterByCLSID(CLSID_AsyncReader, L"AsyncReader", a.sourceFilter().Put()), S_OK);
        ASSERT_EQ(a.sourceFilter().As(&a.fileSource()), S_OK);
        // The file is loaded before the source is connected, since the splitter has to read the
        // stream to accept it.
        ASSERT_EQ(a.fileSource()->Load(path.c_str(), nullptr), S_OK);
        ASSERT_EQ(graph.AddFilterByCLSID(CLSID_MpegSplitter, L"MPEG-Splitter", a.demultiplexer().Put()), S_OK);
        ASSERT_EQ(graph.ConnectFilters(a.sourceFilter().Get(), a.demultiplexer().Get()), S_OK);
        ASSERT_EQ(graph.AddFilterByCLSID(CLSID_QuarnelMpegVideoDecoder, L"Quarnel MPEG Video Decoder",
                                         a.videoDecoder().Put()),
                  S_OK);
        // Without this field the brightness and saturation calls below would return 0 and send
        // nothing.
        ASSERT_EQ(a.videoDecoder().As(&a.decoderControl()), S_OK);
        ASSERT_EQ(graph.ConnectMainVideo(a.demultiplexer().Get(), a.videoDecoder().Get()), S_OK);
        ASSERT_EQ(graph.AddFilterByCLSID(CLSID_QuarnelVideoRenderer, L"VideoRenderer", a.videoRenderer().Put()), S_OK);
        ASSERT_EQ(graph.ConnectFilters(a.videoDecoder().Get(), a.videoRenderer().Get()), S_OK);
        // Set while the graph is still stopped, so the first decoded picture already carries the
        // adjustment.
        EXPECT_EQ(graph.SetBrightness(brightness), 1);
        EXPECT_EQ(graph.SetSaturation(saturation), 1);

        ComPtr<ITestRendererProbe> probe;
        ASSERT_EQ(a.videoRenderer().As(&probe), S_OK);
        ComPtr<IMediaFilter> media;  // no clock: as fast as it decodes
        ASSERT_EQ(graph.GetGraph()->QueryInterface(IID_IMediaFilter, media.PutVoid()), S_OK);
        ASSERT_EQ(media->SetSyncSource(nullptr), S_OK);
        ASSERT_EQ(graph.Run(), 1);
        // Five pictures, because the fifth is the one read below, at index 4. The time limit is
        // stretched by the slowdown factor for slow builds.
        ASSERT_TRUE(probe->WaitRendered(5, static_cast<uint32_t>(20000 * qn::test::kSlowdown)));
        graph.Stop();
        RendererRecord record;
        probe->Snapshot(&record);
        const RenderedPicture& p = record.pictures[4];
        out = {p.meanLuma, p.chromaLow, p.chromaHigh};
        graph.Close();
    });
    return out;
}

TEST(DecoderSettingsOnTheDecoder, BrightnessRaisesLumaAndNoSaturationLeavesGrey) {
    // 128 is the neutral setting: brightness 0.0 and saturation 1.0. The other run raises
    // brightness to its limit and takes saturation to 0.
    const Adjusted neutral = DecodeWith(128, 128);
    const Adjusted bright = DecodeWith(255, 0);
    // Catches a neutral run that did not finish, whose -1 would make the comparison after it
    // meaningless. A failed bright run needs no such check, as -1 cannot exceed the neutral value
    // by 20.
    ASSERT_GE(neutral.meanLuma, 0.0);
    EXPECT_GT(bright.meanLuma, neutral.meanLuma + 20.0);
    EXPECT_LT(neutral.chromaLow, 120);  // the fixture's colour comes through
    // Grey is a chroma of 128; one step either way is allowed for rounding.
    EXPECT_GE(bright.chromaLow, 127);
    EXPECT_LE(bright.chromaHigh, 129);
}

// ------------------------------------------------------------------ renderers

using GraphRendererSettings = ScriptedFileGraph;

TEST_F(GraphRendererSettings, VolumeIsClampedStoredAndSent) {
    const struct {
        int volume;
        uint32_t stored;
    } kCases[] = {{-5, 255}, {0, 0}, {100, 100}, {255, 255}, {256, 255}};
    for (const auto& c : kCases) {
        // Emptied for each case, so the comparison below demands exactly one call.
        audio.probe->Clear();
        EXPECT_EQ(graph.SetAudioVolume(c.volume), 1);
        EXPECT_EQ(access.volume(), c.stored);
        EXPECT_EQ(audio.Calls(), std::vector<std::string>{"SetVolume " + std::to_string(c.stored)});
    }
    EXPECT_EQ(graph.SetAudioChannel(2), 1);
    EXPECT_EQ(audio.Calls().back(), "SetAudioChannel 2");

    // Without an audio renderer: stored, 1, nothing sent.
    access.audioRendererControl() = nullptr;
    audio.probe->Clear();
    // The stored 40 is kept for later even though there is nothing to send it to now.
    EXPECT_EQ(graph.SetAudioVolume(40), 1);
    EXPECT_EQ(access.volume(), 40u);
    EXPECT_EQ(graph.SetAudioChannel(1), 1);
    EXPECT_TRUE(audio.Calls().empty());
}

// The arguments are a corner and a size, while the stored and sent rectangles hold edges: 10 + 100
// = 110 and 20 + 50 = 70 for the destination, 1 + 30 = 31 and 2 + 40 = 42 for the source.
TEST_F(GraphRendererSettings, RectanglesAreStoredAndSent) {
    EXPECT_EQ(graph.SetDveDestWindow(10, 20, 100, 50), 1);
    EXPECT_EQ(graph.SetDveSourceWindow(1, 2, 30, 40), 1);
    EXPECT_EQ(video.Calls(), (std::vector<std::string>{"SetDestRect 10 20 110 70", "SetSourceRect 1 2 31 42"}));
    EXPECT_EQ(access.destRect().right, 110);
    EXPECT_EQ(access.sourceRect().bottom, 42);

    access.videoRendererControl() = nullptr;
    video.probe->Clear();
    // Without a video renderer the two rectangles differ: the destination is stored and reported
    // as 1, the source call returns 0.
    EXPECT_EQ(graph.SetDveDestWindow(0, 0, 360, 288), 1);
    EXPECT_EQ(access.destRect().bottom, 288);
    EXPECT_EQ(graph.SetDveSourceWindow(0, 0, 360, 288), 0);
    EXPECT_EQ(graph.SetOutputPath(2), 0);
    EXPECT_TRUE(video.Calls().empty());
}

TEST_F(GraphRendererSettings, SuspensionGoesToVideoThenAudio) {
    scripted.journal.Clear();
    EXPECT_EQ(graph.SetRenderSuspended(1), 1);
    EXPECT_EQ(Order(), (std::vector<std::string>{"video SetRenderSuspended 1", "audio SetRenderSuspended 1"}));
    access.videoRendererControl() = nullptr;
    EXPECT_EQ(graph.SetRenderSuspended(0), 1);
    // Only the call made since the first reading is expected, with no clearing in between. The
    // missing video renderer does not keep the audio one from being told.
    EXPECT_EQ(Order(), std::vector<std::string>{"audio SetRenderSuspended 0"});
}

TEST_F(GraphRendererSettings, BusyStreamingAndOutputPath) {
    // Only the video renderer is told to be busy, so the 0 from the audio query below shows that
    // each query asks its own renderer.
    video.probe->ScriptBusy(TRUE);
    int busy = -1;
    EXPECT_EQ(graph.GetVideoRenderBusy(&busy), 1);
    EXPECT_EQ(busy, 1);
    busy = -1;
    EXPECT_EQ(graph.GetAudioRenderBusy(&busy), 1);
    EXPECT_EQ(busy, 0);
    int streaming = -1;
    int64_t last = -1;
    EXPECT_EQ(graph.GetRendererPosition(&streaming, &last), 1);  // the renderer's answer
    EXPECT_EQ(streaming, 0);
    EXPECT_EQ(graph.SetOutputPath(2), 1);
    EXPECT_EQ(video.Calls().back(), "SetOutputPath 2");

    // Absent renderers: not busy, and no position.
    access.videoRendererControl() = nullptr;
    access.audioRendererControl() = nullptr;
    // Set to -1 before each query, so a 0 afterwards must have been written by the call.
    busy = -1;
    EXPECT_EQ(graph.GetVideoRenderBusy(&busy), 1);
    EXPECT_EQ(busy, 0);
    busy = -1;
    EXPECT_EQ(graph.GetAudioRenderBusy(&busy), 1);
    EXPECT_EQ(busy, 0);
    // The busy queries succeed without a renderer, but a position has no such default, so this one
    // returns 0.
    EXPECT_EQ(graph.GetRendererPosition(&streaming, &last), 0);
}

TEST_F(GraphRendererSettings, DemultiplexerNumberIsZeroOrOne) {
    EXPECT_EQ(graph.SetDemultiplexerNumber(1), 1);
    EXPECT_EQ(access.demuxNumber(), 1u);
    EXPECT_EQ(graph.SetDemultiplexerNumber(2), 0);
    // A refused number leaves the one set before in force.
    EXPECT_EQ(access.demuxNumber(), 1u);
    EXPECT_EQ(graph.SetDemultiplexerNumber(0), 1);
    EXPECT_EQ(access.demuxNumber(), 0u);
}

// ------------------------------------------------------------------ mosaic

struct MosaicCase {
    const char* name;
    // Initialised in the order top, bottom, left, right, cell width, cell height.
    MosaicBlock block;
    bool passes;
};

// The output is 720 by 576, and an edge lying on that limit passes. SmallCells is the tight case
// for the cell: the block is 60 - 50 = 10 wide and 200 - 100 = 100 high, exactly one cell. The two
// rows with equal edges use a cell size of 0 in that direction, so the cell is not larger than the
// block and the empty block itself is what gets refused.
const MosaicCase kMosaic[] = {
    {"WholeOutput", {0, 576, 0, 720, 720, 576}, true},
    {"SmallCells", {100, 200, 50, 60, 10, 100}, true},
    {"BottomBelowTheOutput", {0, 577, 0, 720, 8, 8}, false},
    {"RightBeyondTheOutput", {0, 576, 0, 721, 8, 8}, false},
    {"TopEqualsBottom", {10, 10, 0, 720, 8, 0}, false},
    {"LeftEqualsRight", {0, 576, 30, 30, 0, 8}, false},
    {"BottomAboveTop", {20, 10, 0, 720, 8, 8}, false},
    {"CellWiderThanTheOutput", {0, 576, 0, 720, 721, 8}, false},
    {"CellWiderThanTheBlock", {0, 576, 0, 16, 17, 8}, false},
    {"CellTallerThanTheBlock", {0, 16, 0, 720, 8, 17}, false},
};

TEST_F(GraphRendererSettings, MosaicBlocksAreCheckedOneByOne) {
    for (const MosaicCase& c : kMosaic) {
        video.probe->Clear();
        // The check and the setter are held to the same verdict, and a refused block must not
        // reach the renderer.
        EXPECT_EQ(CFilterGraph::IsValidMosaicBlock(c.block), c.passes) << c.name;
        EXPECT_EQ(graph.SetMosaicRectangles(&c.block, 1), c.passes ? 1 : 0) << c.name;
        EXPECT_EQ(video.Calls(),
                  c.passes ? std::vector<std::string>{"SetMosaicRectangles 1"} : std::vector<std::string>{})
            << c.name;
    }
}

TEST_F(GraphRendererSettings, OneBadBlockRefusesTheList) {
    const MosaicBlock good[3] = {kMosaic[0].block, kMosaic[1].block, kMosaic[1].block};
    ASSERT_EQ(graph.SetMosaicRectangles(good, 3), 1);
    // The bad block, whose cell is 17 high in a block of 16, stands between two good ones, so a
    // check of only the first or the last would miss it.
    MosaicBlock mixed[3] = {kMosaic[0].block, kMosaic[9].block, kMosaic[1].block};
    video.probe->Clear();
    EXPECT_EQ(graph.SetMosaicRectangles(mixed, 3), 0);
    EXPECT_TRUE(video.Calls().empty());  // the renderer keeps its list of three

    static const MosaicBlock kMany[101] = {};
    EXPECT_EQ(graph.SetMosaicRectangles(kMany, 101), 0);
    EXPECT_EQ(graph.SetMosaicRectangles(nullptr, 0), 0);
    EXPECT_TRUE(video.Calls().empty());
    // A count of 0 with a valid pointer is passed on as an empty list, while a null pointer is
    // refused even with a count of 0.
    EXPECT_EQ(graph.SetMosaicRectangles(good, 0), 1);  // an empty list
    EXPECT_EQ(video.Calls(), std::vector<std::string>{"SetMosaicRectangles 0"});

    access.videoRendererControl() = nullptr;
    // The block is valid, so the 0 comes from the missing renderer alone.
    EXPECT_EQ(graph.SetMosaicRectangles(good, 1), 0);
}

// ------------------------------------------------------------------ file information

TEST(FilterGraphFileInformation, AnEmptyGraphGivesZeroBytes) {
    CFilterGraph graph{0, 0};
    CFilterGraphTestAccess access{graph};
    access.fileInfo().cells[5] = 7;  // left from nothing: not reported
    GraphFileInformation info;
    // Filled with a pattern first, so any byte the call leaves unwritten shows up in the
    // comparison with the zeroed structure.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(graph.GetFileInformation(&info), 0);
    const GraphFileInformation zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
    EXPECT_EQ(graph.GetFileInformation(nullptr), 0);

    access.SetOpened(20 * kSecond, kFrameTime, CFilterGraph::kMaskVideo);
    EXPECT_EQ(graph.GetFileInformation(&info), 1);
    // The failed call zeroed only the caller's copy: the 7 in the graph's own cells is still there
    // and is reported once a file counts as opened.
    EXPECT_EQ(info.cells[5], 7u);
    // This cell is 32 bits wide, so only the low part of the frame time is compared.
    EXPECT_EQ(info.cells[GraphFileInformation::kFrameTimeLow], static_cast<uint32_t>(kFrameTime));
}

}  // namespace
