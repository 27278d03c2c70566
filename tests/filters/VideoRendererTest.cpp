// The video renderer as a filter over a scripted exchange: the types it
// connects with (through its pin's ReceiveConnection and a real connection),
// what a connection's type sets, its private interface's table of settings,
// and the end of stream: late samples, the range end, channel 2 and the
// completion sent at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/graph/ManualClock.h"
#include "tests/filters/CadenceRig.h"
#include "tests/filters/RendererRig.h"

namespace {

using namespace qn::filters;
using namespace qn::filters::test;
using qn::com::ComPtr;

// Times are in 100 ns units, so 400000 is 40 ms, one picture period at 25 a second. The samples
// and ranges below are counted in this step.
constexpr REFERENCE_TIME F = 400000;

// Hands the type straight to the filter with no pins joined, so a case sees SetMediaType's own
// result, not the one a connection attempt would give.
HRESULT SetType(RendererRig& rig, const CMediaType& type) { return rig.renderer->SetMediaType(&type); }

// ------------------------------------------------------------------ types

CMediaType WithSubtype(CMediaType type, const GUID& subtype) {
    // The argument is a copy, so only the subtype differs from what the caller built. The format
    // block still describes a good picture, and a refusal can only come from the subtype.
    type.SetSubtype(&subtype);
    return type;
}

CMediaType WithFormatType(CMediaType type, const GUID& format) {
    type.SetFormatType(&format);
    return type;
}

CMediaType WithoutBlock(CMediaType type) {
    // Frees the block but leaves the format type in place, so the case is a type that names a
    // video format and carries no data for it.
    type.ResetFormatBuffer();
    return type;
}

// One offered type and the result ReceiveConnection must give for it. The name also becomes the
// test's suffix, so it must be unique and made of letters, digits or underscores.
struct TypeCase {
    const char* name;
    CMediaType type;
    HRESULT result;
};

// Found by googletest through the type's namespace; a failure then prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

// The cases sit on the edges: 1088 lines are taken and 1090 refused, and a VIDEOINFOHEADER2 block
// one byte short is refused. A negative height is a top-down picture and is taken, while a
// negative width is refused.
std::vector<TypeCase> TypeCases() {
    const HRESULT refused = VFW_E_TYPE_NOT_ACCEPTED;
    return {
        {"Yuy2VideoInfo", PictureType(720, 576), S_OK},
        {"Yuy2VideoInfo2", PictureType(720, 576, F, true), S_OK},
        {"TheLargestPicture", PictureType(1920, 1088), S_OK},
        {"TopDown", PictureType(352, -288), S_OK},
        {"WaveFormatBlock", WithFormatType(PictureType(720, 576), FORMAT_WaveFormatEx), refused},
        {"Uyvy", WithSubtype(PictureType(720, 576), MEDIASUBTYPE_UYVY), refused},
        {"Rgb24", WithSubtype(PictureType(720, 576), MEDIASUBTYPE_RGB24), refused},
        {"ShortVideoInfo", PictureType(720, 576, F, false, 60), refused},
        {"ShortVideoInfo2", PictureType(720, 576, F, true, sizeof(VIDEOINFOHEADER2) - 1), refused},
        {"NoBlock", WithoutBlock(PictureType(720, 576)), refused},
        {"TallerThanTheFrame", PictureType(1920, 1090), refused},
        {"UltraHd", PictureType(3840, 2160), refused},
        {"NoWidth", PictureType(0, 576), refused},
        {"NoHeight", PictureType(720, 0), refused},
        {"NegativeWidth", PictureType(-720, 576), refused},
    };
}

class RendererTypes : public ::testing::TestWithParam<TypeCase> {};

// The connector itself is built with a good 720x576 type in each case, so the outcome depends only
// on the type passed to the call. The pin must also end up connected exactly when the answer is
// S_OK.
TEST_P(RendererTypes, ReceiveConnectionAcceptsOnlyYuy2PicturesAFrameHolds) {
    RendererRig rig;
    ComPtr<PictureSource> connector;
    connector.Attach(PictureSource::Create(PictureType(720, 576)));
    IPin* in = rig.renderer->InputPin();
    EXPECT_EQ(in->ReceiveConnection(connector->Pin(), &GetParam().type), GetParam().result);
    EXPECT_EQ(rig.renderer->InputPin()->IsConnected(), GetParam().result == S_OK);
    // Undoes an accepted connection before the connector and the rig go out of scope; after a
    // refusal there is nothing to undo.
    in->Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Table, RendererTypes, ::testing::ValuesIn(TypeCases()),
                         [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// A plain base class pin answers VFW_E_ALREADY_CONNECTED to a second ReceiveConnection. This pin
// instead takes the new type from the pin it is joined to, even while running, and the size and
// rate in the settings follow at once.
TEST(VideoRenderer, AConnectedPinTakesANewTypeFromItsUpstreamPin) {
    RendererRig rig;
    ASSERT_EQ(rig.Connect(PictureType(720, 576)), S_OK);
    rig.Run();
    IPin* in = rig.renderer->InputPin();
    const CMediaType smaller = PictureType(352, 288, kFrameTime2997);
    ASSERT_EQ(in->ReceiveConnection(rig.source->Pin(), &smaller), S_OK);
    const CadenceSettings s = rig.renderer->Settings();
    EXPECT_EQ(s.width, 352);
    EXPECT_EQ(s.height, 288);
    EXPECT_EQ(s.frameRate, kRate2997);
    // Both pointers are checked on a connected pin too: a null pin or a null type gives E_POINTER.
    EXPECT_EQ(in->ReceiveConnection(nullptr, &smaller), E_POINTER);
    EXPECT_EQ(in->ReceiveConnection(rig.source->Pin(), nullptr), E_POINTER);
}

TEST(VideoRenderer, AConnectionWhoseCompletionFailsLeavesBothPinsUnconnected) {
    RendererRig rig;
    // Only the fact of a failure is checked, not its code. What matters is that neither pin still
    // believes it is connected afterwards.
    EXPECT_TRUE(FAILED(rig.Connect(PictureType(720, 576), /*failBufferSize=*/true)));
    EXPECT_FALSE(rig.source->Pin()->IsConnected());
    EXPECT_FALSE(rig.renderer->InputPin()->IsConnected());
    // And the next connection goes through.
    RendererRig again;
    EXPECT_EQ(again.Connect(PictureType(720, 576)), S_OK);
}

// ------------------------------------------------------------------ SetMediaType

struct RateCase {
    // In 100 ns units as the format block carries it; 0 stands for a block that gives no frame
    // time.
    REFERENCE_TIME frameTime;
    float rate;        // after the type, from 24 before it
    bool rateChanged;  // the cadence restarts
};

class RendererRates : public ::testing::TestWithParam<RateCase> {};

// Each case starts from 24 pictures a second. The restart counter is compared with its value after
// that first type, since setting up may itself have counted. The frame time is kept as given, even
// where the rate is a rounded match: 330000 stays 330000 beside a rate of 29.97.
TEST_P(RendererRates, TheFrameTimeNamesTheRate) {
    RendererRig rig;
    ASSERT_EQ(SetType(rig, PictureType(720, 576, kFrameTime24)), S_OK);
    const uint32_t before = rig.renderer->Cadence().RateChangeCount();
    ASSERT_EQ(SetType(rig, PictureType(720, 576, GetParam().frameTime)), S_OK);
    EXPECT_EQ(rig.renderer->Settings().frameRate, GetParam().rate);
    EXPECT_EQ(rig.renderer->Cadence().RateChangeCount() - before, GetParam().rateChanged ? 1u : 0u);
    EXPECT_EQ(rig.renderer->Settings().frameTime, GetParam().frameTime);
}

// 340000 still reads as 29.97 and 340001 already as 24, although both are about 29.4 pictures a
// second, so the boundary is exact. 417082 and 0 end at the 24 that was already set and so must
// not restart the cadence.
INSTANTIATE_TEST_SUITE_P(Table, RendererRates,
                         ::testing::Values(RateCase{400000, kRate25, true}, RateCase{417082, kRate24, false},
                                           RateCase{330000, kRate2997, true}, RateCase{333667, kRate2997, true},
                                           RateCase{340000, kRate2997, true}, RateCase{340001, kRate24, true},
                                           RateCase{0, kRate24, false}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             return "FrameTime" + std::to_string(info.param.frameTime);
                         });

// The all-zero source rectangle is set before the type and means the whole picture, so it has to
// grow to 720x576 when the type arrives. The height of -576 is stored as 576; code that reads the
// settings never sees the sign.
TEST(VideoRenderer, ATopDownTypeGivesAPositiveHeightAndTheSourceRectangleFollows) {
    RendererRig rig;
    ASSERT_EQ(rig.control->SetSourceRect(RECT{0, 0, 0, 0}), 0u);
    ASSERT_EQ(SetType(rig, PictureType(720, -576)), S_OK);
    const CadenceSettings s = rig.renderer->Settings();
    EXPECT_EQ(s.width, 720);
    EXPECT_EQ(s.height, 576);
    EXPECT_EQ(s.source.right, 720);
    EXPECT_EQ(s.source.bottom, 576);
    EXPECT_EQ(rig.renderer->SetMediaType(nullptr), E_POINTER);
    // The same wave format type that ReceiveConnection refuses with VFW_E_TYPE_NOT_ACCEPTED gives
    // E_UNEXPECTED when it is set directly.
    EXPECT_EQ(SetType(rig, WithFormatType(PictureType(720, 576), FORMAT_WaveFormatEx)), E_UNEXPECTED);
}

// Each call allocates a format block of its own, which the caller must free with FreeMediaType.
// Writing to one copy must show neither in the renderer nor in the next copy.
TEST(VideoRenderer, GetMediaTypeHandsOutACopyOfTheConnectedType) {
    RendererRig rig;
    ASSERT_EQ(rig.Connect(PictureType(352, 288)), S_OK);
    AM_MEDIA_TYPE copy{};
    ASSERT_EQ(rig.control->GetMediaType(&copy), 0u);
    ASSERT_NE(copy.pbFormat, nullptr);
    EXPECT_EQ(copy.subtype, MEDIASUBTYPE_YUY2);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(copy.pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 352);
    info->bmiHeader.biWidth = 1;  // the renderer's own stays
    AM_MEDIA_TYPE again{};
    ASSERT_EQ(rig.control->GetMediaType(&again), 0u);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(again.pbFormat)->bmiHeader.biWidth, 352);
    // Distinct blocks are also what lets both copies be freed below; a shared one would be freed
    // twice.
    EXPECT_NE(again.pbFormat, copy.pbFormat);
    FreeMediaType(copy);
    FreeMediaType(again);
    EXPECT_EQ(rig.control->GetMediaType(nullptr), 1u);
}

// ------------------------------------------------------------------ interface

struct Setting {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything: each case
    // carries its values in its own body.
    uint32_t (*apply)(IQuarnelVideoRenderer*);
    // For the setters of rectangles, blocks, paths and reserved values 0 is accepted and 1
    // refused. SetRenderSuspended and GetStreamingState answer 1 when they succeed, so 1 alone
    // does not mean a refusal.
    uint32_t result;
};

void PrintTo(const Setting& s, std::ostream* out) { *out << s.name; }

// One block more than the hundred the renderer takes, so that the count of 101 is refused for its
// size and still describes a real array.
const MosaicBlock kBlocks[101] = {};

// The source cases are judged against the 352x288 picture the test sets first, the destination
// cases against a 720x576 output. Changing the picture in the test would change which of them are
// refused.
std::vector<Setting> Settings() {
    return {
        {"WholeSource",
         [](IQuarnelVideoRenderer* r) {
             return r->SetSourceRect(RECT{0, 0, 0, 0});
         },
         0},
        {"SourceInside",
         [](IQuarnelVideoRenderer* r) {
             return r->SetSourceRect(RECT{10, 20, 330, 260});
         },
         0},
        {"SourceOnePixelWider",
         [](IQuarnelVideoRenderer* r) {
             // One pixel past the 352 of the picture; the right edge may equal the width but not
             // pass it.
             return r->SetSourceRect(RECT{0, 0, 353, 288});
         },
         1},
        {"SourceNegativeLeft",
         [](IQuarnelVideoRenderer* r) {
             return r->SetSourceRect(RECT{-2, 0, 100, 100});
         },
         1},
        {"SourceRightBeforeLeft",
         [](IQuarnelVideoRenderer* r) {
             return r->SetSourceRect(RECT{50, 0, 40, 100});
         },
         1},
        {"SourceBottomAboveTop",
         [](IQuarnelVideoRenderer* r) {
             return r->SetSourceRect(RECT{0, 90, 40, 80});
         },
         1},
        {"SourceWrapping",
         [](IQuarnelVideoRenderer* r) {
             // In 32-bit arithmetic right minus left wraps round to 102, which looks like a width
             // that fits in 352. The edges themselves have to be compared, not only their
             // difference.
             return r->SetSourceRect(RECT{INT32_MAX - 1, 0, INT32_MIN + 100, 10});
         },
         1},
        {"WholeDestination",
         [](IQuarnelVideoRenderer* r) {
             return r->SetDestRect(RECT{0, 0, 720, 576});
         },
         0},
        {"DestinationPastTheRight",
         [](IQuarnelVideoRenderer* r) {
             return r->SetDestRect(RECT{700, 0, 740, 576});
         },
         1},
        {"DestinationPastTheBottom",
         [](IQuarnelVideoRenderer* r) {
             // The height of 77 lines is fine by itself; the bottom edge at 577 is one line below
             // the output.
             return r->SetDestRect(RECT{0, 500, 720, 577});
         },
         1},
        {"DestinationNegativeTop",
         [](IQuarnelVideoRenderer* r) {
             return r->SetDestRect(RECT{0, -4, 720, 576});
         },
         1},
        {"DestinationRightBeforeLeft",
         [](IQuarnelVideoRenderer* r) {
             return r->SetDestRect(RECT{30, 0, 20, 576});
         },
         1},
        {"ReservedValue1Zero", [](IQuarnelVideoRenderer* r) { return r->SetReservedValue1(0); }, 1},
        {"ReservedValue1", [](IQuarnelVideoRenderer* r) { return r->SetReservedValue1(5); }, 0},
        {"ReservedValue2Zero", [](IQuarnelVideoRenderer* r) { return r->SetReservedValue2(0); }, 1},
        {"ReservedValue3Zero", [](IQuarnelVideoRenderer* r) { return r->SetReservedValue3(0); }, 0},
        {"OutputPath2", [](IQuarnelVideoRenderer* r) { return r->SetOutputPath(2); }, 0},
        {"OutputPath3", [](IQuarnelVideoRenderer* r) { return r->SetOutputPath(3); }, 1},
        {"HundredBlocks", [](IQuarnelVideoRenderer* r) { return r->SetMosaicRectangles(kBlocks, 100); }, 0},
        {"HundredAndOneBlocks", [](IQuarnelVideoRenderer* r) { return r->SetMosaicRectangles(kBlocks, 101); }, 1},
        {"NullBlocksWithACount", [](IQuarnelVideoRenderer* r) { return r->SetMosaicRectangles(nullptr, 3); }, 1},
        {"NoBlocks", [](IQuarnelVideoRenderer* r) { return r->SetMosaicRectangles(nullptr, 0); }, 0},
        {"FrameRate30", [](IQuarnelVideoRenderer* r) { return r->SetFrameRate(30.0f); }, 0},
        {"Suspend", [](IQuarnelVideoRenderer* r) { return r->SetRenderSuspended(1); }, 1},
        {"StreamingStateWithNullPointers",
         [](IQuarnelVideoRenderer* r) { return r->GetStreamingState(nullptr, nullptr); }, 1},
        {"BusyWithANullPointer", [](IQuarnelVideoRenderer* r) { return r->GetRenderBusy(nullptr); }, 1},
    };
}

class RendererSettings : public ::testing::TestWithParam<Setting> {};

// On a 352x288 picture; a refusal keeps every setting as it was.
TEST_P(RendererSettings, GiveTheirResultAndARefusalChangesNothing) {
    RendererRig rig;
    ASSERT_EQ(SetType(rig, PictureType(352, 288)), S_OK);
    // Six different values in one block make a lost or replaced list visible: after a refusal
    // there must still be one block, with 6 in its last field.
    const MosaicBlock one{1, 2, 3, 4, 5, 6};
    ASSERT_EQ(rig.control->SetMosaicRectangles(&one, 1), 0u);
    const CadenceSettings before = rig.renderer->Settings();
    const uint32_t rates = rig.renderer->Cadence().RateChangeCount();
    EXPECT_EQ(GetParam().apply(rig.control), GetParam().result);
    const CadenceSettings after = rig.renderer->Settings();
    // Also entered by the calls that answer 1 on success, such as Suspend; they too must leave the
    // rectangles, path and blocks alone.
    if (GetParam().result == 1) {
        EXPECT_EQ(std::memcmp(&after.source, &before.source, sizeof(QnRect)), 0);
        EXPECT_EQ(std::memcmp(&after.destination, &before.destination, sizeof(QnRect)), 0);
        EXPECT_EQ(after.outputPath, before.outputPath);
        ASSERT_EQ(rig.renderer->MosaicBlocks().size(), 1u);
        EXPECT_EQ(rig.renderer->MosaicBlocks()[0].cellHeight, 6u);
    }
    // Holds for accepted settings as well. FrameRate30 answers 0, yet the rate in the settings
    // stays as it was and the cadence does not restart.
    EXPECT_EQ(after.frameRate, before.frameRate);
    EXPECT_EQ(rig.renderer->Cadence().RateChangeCount(), rates);
}

INSTANTIATE_TEST_SUITE_P(Table, RendererSettings, ::testing::ValuesIn(Settings()),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

// Everything is set between connecting and running, and a single sample then shows it all in one
// hand-over: channel 1 picks the path, 5 the card, and the all-zero source rectangle arrives as
// the whole 352x288 picture.
TEST(VideoRenderer, SettingsReachTheFrames) {
    RendererRig rig;
    ASSERT_EQ(rig.Connect(PictureType(352, 288)), S_OK);
    EXPECT_EQ(rig.control->SetSourceRect(RECT{0, 0, 0, 0}), 0u);
    EXPECT_EQ(rig.control->SetDestRect(RECT{16, 32, 376, 320}), 0u);
    EXPECT_EQ(rig.control->SetCardIndex(5), 0u);
    EXPECT_EQ(rig.control->SetRenderChannel(1), 0u);
    EXPECT_EQ(rig.control->SetFrameRate(kRate24), 0u);
    rig.Run();
    ASSERT_EQ(rig.source->DeliverAt(1, 0), S_OK);
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, ExchangePath::Render1);
    EXPECT_EQ(got[0].card, 5u);
    EXPECT_EQ(got[0].record.source.right, 352);
    EXPECT_EQ(got[0].record.source.bottom, 288);
    EXPECT_EQ(got[0].record.destination.left, 16);
    EXPECT_EQ(got[0].record.destination.bottom, 320);
    int32_t streaming = 0;
    // Starts at -1 so that a call which leaves the value unwritten cannot pass for a real time
    // stamp.
    int64_t last = -1;
    EXPECT_EQ(rig.control->GetStreamingState(&streaming, &last), 1u);
    EXPECT_EQ(streaming, 1);
    EXPECT_EQ(last, got[0].record.time);
    rig.Stop();
    EXPECT_EQ(rig.control->GetStreamingState(&streaming, &last), 1u);
    EXPECT_EQ(streaming, 0);
}

// Five samples go in and three come out. The rectangle 100,50 to 600,500 keeps its left and top
// and is cut to 352 and 288 on the right and bottom when the smaller picture arrives.
TEST(VideoRenderer, ASampleWithAChangedTypeTakesItsPictureAndClipsTheSourceRectangle) {
    RendererRig rig;
    ASSERT_EQ(rig.Connect(PictureType(720, 576)), S_OK);
    ASSERT_EQ(rig.control->SetSourceRect(RECT{100, 50, 600, 500}), 0u);
    rig.Run();
    const CMediaType smaller = PictureType(352, 288);
    Push push;
    push.number = 3;
    push.start = 0;
    push.end = F;
    push.changed = &smaller;
    push.width = 352;
    push.height = 288;
    ASSERT_EQ(rig.source->Deliver(push), S_OK);
    // A short block in a sample is ignored: the 352x288 picture stays.
    const CMediaType shortBlock = PictureType(720, 576, F, false, 40);
    push.changed = &shortBlock;
    push.number = 4;
    push.start = F;
    push.end = 2 * F;
    ASSERT_EQ(rig.source->Deliver(push), S_OK);
    // Too large a picture: samples drop until one fits.
    const CMediaType huge = PictureType(3840, 2160);
    push.changed = &huge;
    push.width = 720;
    push.height = 576;
    ASSERT_EQ(rig.source->Deliver(push), S_OK);
    // This sample carries no type at all and is still dropped: the refusal of the large picture
    // lasts until a type that fits comes along. Deliver answers S_OK for dropped samples, so only
    // the hand-overs tell.
    push.changed = nullptr;
    ASSERT_EQ(rig.source->Deliver(push), S_OK);
    push.changed = &smaller;
    push.width = 352;
    push.height = 288;
    push.number = 9;
    ASSERT_EQ(rig.source->Deliver(push), S_OK);
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), 3u);
    for (const HandOver& h : got) {
        EXPECT_EQ(h.record.sourceWidth, 352);
        EXPECT_EQ(h.record.sourceHeight, 288);
        EXPECT_EQ(h.record.source.left, 100);
        EXPECT_EQ(h.record.source.top, 50);
        EXPECT_EQ(h.record.source.right, 352);
        EXPECT_EQ(h.record.source.bottom, 288);
    }
    EXPECT_EQ(got[2].bytes[704 * 10], LineValue(9, 10));
}

TEST(VideoRenderer, AShortSampleIsDroppedAndAnEmptyOneDoesNothing) {
    RendererRig rig;
    ASSERT_EQ(rig.Connect(PictureType(720, 576)), S_OK);
    rig.Run();
    Push push;
    push.start = 0;
    push.end = F;
    // A 720x576 YUY2 picture needs 720 x 576 x 2 = 829440 bytes; this is one short. The length is
    // checked before a frame is borrowed, which is why no lends are counted below.
    push.length = 829439;
    ASSERT_EQ(rig.source->Deliver(push), S_OK);
    push.length = 0;
    ASSERT_EQ(rig.source->Deliver(push), S_OK);
    EXPECT_EQ(rig.script.Lends(), 0);
    // The renderer must go on after the two bad samples: this one is handed over.
    push.length = -1;
    ASSERT_EQ(rig.source->Deliver(push), S_OK);
    EXPECT_EQ(rig.script.Count(), 1u);
}

// ------------------------------------------------------------------ end of stream

class EndOfStream : public ::testing::Test {
protected:
    // The renderer is already running when a test body starts, so ranges, durations and channels
    // are set on a live stream.
    void SetUp() override {
        ASSERT_EQ(rig.Connect(PictureType(352, 288)), S_OK);
        rig.Run();
    }
    // A running total since the rig was made, so the tests compare sums rather than new events.
    int Completions() { return rig.graph.Count(EC_COMPLETE); }
    // Sample k starts at k x F and ends at (k + 1) x F. A failed delivery ends only this helper;
    // the test body goes on.
    void Feed(int first, int count) {
        for (int k = first; k < first + count; ++k) ASSERT_EQ(rig.source->DeliverAt(k, k * F), S_OK);
    }
    // The interface takes each 64-bit time as two halves, low before high.
    void SetRange(int64_t in, int64_t out, int64_t frame) {
        const auto i = SplitHalves(in);
        const auto o = SplitHalves(out);
        const auto f = SplitHalves(frame);
        ASSERT_EQ(rig.control->SetPlayRange(i.low, i.high, o.low, o.high, f.low, f.high), 0u);
    }
    RendererRig rig;
};

// 2 s is 50 F, so sample 50 starts exactly on the limit and is not late. Samples 51 to 56 make six
// late ones, 57 is the seventh and completes, and 58 to 60 complete once each, giving 4.
TEST_F(EndOfStream, TheSeventhLateSampleAndEveryLaterOneCompleteUntilOneIsWithin) {
    // In point 2 s, duration 4 s: starts after 2 s are late.
    SetRange(20000000, 0, 0);
    ASSERT_EQ(rig.control->SetStreamDuration(40000000, 0), 0u);
    Feed(0, 51);  // up to 2 s: within
    EXPECT_EQ(Completions(), 0);
    Feed(51, 6);
    EXPECT_EQ(Completions(), 0);
    Feed(57, 1);
    EXPECT_EQ(Completions(), 1);
    EXPECT_EQ(rig.graph.Param1Of(EC_COMPLETE), 0);
    // The event carries the filter's IBaseFilter pointer. The cast comes first because, with
    // several base classes, that address may differ from the object's own.
    EXPECT_EQ(rig.graph.Param2Of(EC_COMPLETE), reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(rig.renderer)));
    Feed(58, 3);
    EXPECT_EQ(Completions(), 4);
    // One sample within the limit clears the count, so it takes seven more late ones, 61 to 67,
    // before the next completion.
    ASSERT_EQ(rig.source->DeliverAt(10, 10 * F), S_OK);  // within again
    Feed(61, 6);
    EXPECT_EQ(Completions(), 4);
    Feed(67, 1);
    EXPECT_EQ(Completions(), 5);
}

TEST_F(EndOfStream, WithoutADurationNothingIsLate) {
    Feed(0, 20);
    EXPECT_EQ(Completions(), 0);
    EXPECT_EQ(rig.script.Count(), 20u);
}

// Both rules are set up to fire: with a duration of 1 samples 1 to 11 are late, and the range end
// at 3 F is reached by sample 2. Only the channel holds the completions back, while the pictures
// still go out on the same path as channel 1.
TEST_F(EndOfStream, Channel2NeverCompletes) {
    ASSERT_EQ(rig.control->SetRenderChannel(2), 0u);
    ASSERT_EQ(rig.control->SetStreamDuration(1, 0), 0u);
    SetRange(0, 4 * F, F);
    ASSERT_EQ(rig.control->EnableRangeEnd(1), 0u);
    Feed(0, 12);
    EXPECT_EQ(Completions(), 0);
    EXPECT_EQ(rig.script.HandOvers().back().path, ExchangePath::Render1);
}

TEST_F(EndOfStream, TheRangeEndComesOnceAtItsLastFrameAndAgainAfterANewRange) {
    // In 1 s, out 3 s, frame F: the sample ending at or after 2 s - F (49 F).
    SetRange(10000000, 30000000, F);
    ASSERT_EQ(rig.control->EnableRangeEnd(1), 0u);
    Feed(0, 48);  // the last ends at 48 F
    EXPECT_EQ(Completions(), 0);
    Feed(48, 1);  // ends at 49 F
    EXPECT_EQ(Completions(), 1);
    // These samples all end past the range end, but it is reported once and then stays quiet until
    // SetPlayRange is called again.
    Feed(49, 5);
    EXPECT_EQ(Completions(), 1);
    // Setting a range arms the end again. Out at 75 F less one frame gives 74 F, so sample 72,
    // ending at 73 F, is still short of it and sample 73 reaches it.
    SetRange(0, 30000000, F);  // a new out point on the same renderer: 74 F
    Feed(54, 19);              // the last ends at 73 F
    EXPECT_EQ(Completions(), 1);
    Feed(73, 2);
    EXPECT_EQ(Completions(), 2);
    // Disabled: nothing after a new range.
    ASSERT_EQ(rig.control->EnableRangeEnd(0), 0u);
    SetRange(0, 0, 0);
    Feed(75, 2);
    EXPECT_EQ(Completions(), 2);
}

TEST_F(EndOfStream, TheEndOfTheStreamIsSentAtOnceWhateverTheClock) {
    // A clock far behind the last sample's end: the base would wait for it.
    ComPtr<CManualClock> clock;
    clock.Attach(CManualClock::Create());
    ASSERT_TRUE(clock);
    // SetUp has already started the renderer, so it is stopped to change the clock and then run
    // again on the new one.
    rig.Stop();
    ASSERT_EQ(rig.renderer->SetSyncSource(clock.Get()), S_OK);
    ASSERT_EQ(rig.renderer->SetScheduleMode(0), 0u);
    rig.Run();
    // The sample ends at 10 s on a clock that nobody moves, so a completion tied to its end would
    // never come within the two seconds allowed below.
    ASSERT_EQ(rig.source->DeliverAt(1, 0, 100000000), S_OK);
    ASSERT_EQ(rig.source->Pin()->DeliverEndOfStream(), S_OK);
    EXPECT_TRUE(rig.graph.WaitForEvent(EC_COMPLETE, 2000));
    rig.Stop();
    // The rig belongs to the fixture and outlives this body's clock pointer, so the renderer gives
    // up its clock here.
    rig.renderer->SetSyncSource(nullptr);
}

}  // namespace
