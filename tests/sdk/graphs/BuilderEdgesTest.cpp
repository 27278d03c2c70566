// Builder cases beside the format table: the RealMedia audio pin chosen in
// the source's order, the ASF builder's own renderer and audio object, the
// audio-file builder's unlisted type and selected stream, the VOB branch and
// the builders that let the graph render the file.
#include <gtest/gtest.h>

#include "tests/platform/graph/ToyFilters.h"
#include "tests/sdk/graphs/BuilderSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/TempDir.h"
#include "tests/support/graphs/RecordingDecoder.h"
#include "tests/support/graphs/ScriptedFilter.h"

using qn::com::ComPtr;
using qn::test::MediaFixture;
using namespace qn::graphs::test;

namespace {

// Calls the graph builders one at a time on a prepared BuilderGraph and checks the return value,
// the filters left in the fields and the way their pins are joined. Connections are followed in
// steps: FirstPin picks a filter's pin, PeerOf crosses to the pin joined to it, and OwnerOf gives
// the filter that pin belongs to. Settings such as the audio index, card and volume are written
// before the builder runs, because it reads them during the call. Refusals are tested as closely
// as successes, including what a failed builder leaves in the graph.
ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
    PIN_INFO info{};
    if (pin == nullptr || pin->QueryPinInfo(&info) != S_OK) {
        return nullptr;
    }
    ComPtr<IBaseFilter> owner;
    // QueryPinInfo returns the filter with a reference already added. Attach takes that reference
    // over; a plain assignment would add a second one and leak the first.
    owner.Attach(info.pFilter);
    return owner;
}

// Returns the first pin of the direction in the filter's own order, connected or not, and null for
// a null filter or when no pin matches. The null result can be passed straight on to PeerOf.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (filter == nullptr || filter->EnumPins(pins.Put()) != S_OK) {
        return nullptr;
    }
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION d = PINDIR_INPUT;
        pin->QueryDirection(&d);
        if (d == direction) {
            return pin;
        }
    }
    return nullptr;
}

TEST(RealMediaBuilder, DecodesTheSelectedPinInTheSourcesOrder) {
    qn::test::TempDir dir;
    // The scripted video goes through a stand-in of the RealVideo decoder.
    RecordingDecoderClass video(nullptr, S_OK, CLSID_RealVideoDecoder);
    ASSERT_TRUE(video.Registered());
    OnThread([&] {
        BuilderGraph b(dir.path() + "/scripted.rm", false);
        ASSERT_TRUE(b.ok);
        CFilterGraphTestAccess& a = b.access;
        // Two audio streams whose ids would sort the other way.
        CMediaType dnet = qn::graph::test::AudioType();
        dnet.SetSubtype(&MEDIASUBTYPE_DNET);  // AC-3 as RealMedia carries it
        PinScript video;
        video.name = L"Video";
        video.types = {qn::graph::test::VideoType(MEDIASUBTYPE_RV20)};
        PinScript first;
        first.name = L"Audio first";
        first.id = L"9";
        first.types = {dnet};
        // Copying the first pin keeps the type the same, so only the position and id can decide
        // which of the two is decoded.
        PinScript second = first;
        second.name = L"Audio second";
        second.id = L"1";
        // Fixes the pin numbers used below: 0 is the video, 1 the audio with id "9", 2 the audio
        // with id "1".
        ScriptedFilter* source = ScriptedFilter::Create({video, first, second});
        a.realMediaSource().Attach(source);
        ASSERT_EQ(b.graph.AddFilter(source, L"RealMedia Source"), S_OK);
        // The index counts audio pins only, so 1 means Pin(2) in the source's order. Sorted by id,
        // "1" would come before "9" and index 1 would be Pin(1) instead.
        a.audioIndex() = 1;
        ASSERT_EQ(b.graph.BuildRealMediaGraph(&a.realMediaSource(), &a.videoDecoder(), &a.audioDecoder(),
                                              &a.videoRenderer(), &a.audioRenderer(), MajorTemplate(MEDIATYPE_Video),
                                              MajorTemplate(MEDIATYPE_Audio)),
                  1);
        EXPECT_EQ(a.audioCount(), 2u);
        EXPECT_EQ(a.audioFormatCode(), 131u);
        EXPECT_NE(a.streamMask() & CFilterGraph::kMaskAudio, 0u);
        EXPECT_FALSE(PeerOf(source->Pin(1)));
        // Pin(1) left free and Pin(2) joined together prove that the source's order was used.
        ComPtr<IPin> decoded = PeerOf(source->Pin(2));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(ClassOf(OwnerOf(decoded.Get()).Get()), CLSID_RealAudioDecoder);
        EXPECT_FALSE(a.audioSeeking());  // this builder holds no seeking of the renderer
    });
}

TEST(AsfBuilder, CardRendererAtAnyScheduleModeAndTheAudioObjectOnTheNextPin) {
    OnThread([] {
        // This schedule mode makes the audio branch take the system renderer; the ASF builder must
        // still choose the card's. The source flag is false because the builder brings its own
        // reader.
        BuilderGraph b(qn::test::MediaFixturePath(MediaFixture::Wmv), false, CFilterGraph::kGraphClockSchedule);
        ASSERT_TRUE(b.ok);
        CFilterGraphTestAccess& a = b.access;
        a.cardIndex() = 2;
        a.renderChannel() = 1;
        a.volume() = 100;
        ASSERT_EQ(b.graph.BuildAsfGraph(b.Path(), nullptr, &a.videoDecoder(), &a.audioDecoder(), &a.videoRenderer(),
                                        &a.audioRenderer()),
                  1);
        EXPECT_EQ(ClassOf(a.audioRenderer().Get()), CLSID_QuarnelAudioRenderer);
        RendererRecord record;
        b.Probe(a.audioRenderer())->Snapshot(&record);
        // 4096 is the graph clock mode given to the constructor, passed on unchanged. Here volume,
        // channel and card follow in that order, the reverse of the audio branch.
        const std::vector<std::string> expected = {"SetScheduleMode 4096", "SetVolume 100", "SetRenderChannel 1",
                                                   "SetCardIndex 2"};
        EXPECT_EQ(record.calls, expected);
        EXPECT_EQ(ClassOf(a.sourceFilter().Get()), CLSID_AsfReader);
        EXPECT_TRUE(a.fileSource());
        // Video and audio come from two different outputs of the reader.
        ComPtr<IPin> videoFrom = PeerOf(FirstPin(a.videoDecoder().Get(), PINDIR_INPUT).Get());
        // Goes back from the decoder's input to the output that feeds it, so the check does not
        // depend on how the reader numbers its pins.
        ComPtr<IPin> audioFrom = PeerOf(FirstPin(a.audioDecoder().Get(), PINDIR_INPUT).Get());
        // Both must exist before the ids are compared, since IdOf gives an empty text for a null
        // pin.
        ASSERT_TRUE(videoFrom && audioFrom);
        EXPECT_EQ(OwnerOf(audioFrom.Get()).Get(), a.sourceFilter().Get());
        EXPECT_NE(IdOf(videoFrom.Get()), IdOf(audioFrom.Get()));
    });
}

TEST(AudioFileBuilder, UnlistedTypeConnectsNothingAndTheSelectedStreamMustExist) {
    qn::test::TempDir dir;
    // ADTS AAC under an .mp3 name: the stream splitter offers a type the
    // audio-file builder has no decoder for.
    qn::test::MuxRecipe adts;
    // An ADTS muxer writes bare AAC frames, so the .mp3 name given below does not match the
    // content.
    adts.muxer = "adts";
    adts.seconds = 1.0;
    qn::test::AudioRecipe aac;
    aac.codec = AV_CODEC_ID_AAC;
    aac.bitRate = 128000;
    adts.audio = {aac};
    const std::string unlisted = dir.path() + "/aac.mp3";
    std::string error;
    ASSERT_TRUE(qn::test::WriteMuxRecipe(adts, unlisted, &error)) << error;
    struct Case {
        const char* name;
        std::string path;
        uint32_t selected;
        BOOL result;
    };
    // A type without a decoder is not a failure: the builder returns 1 and leaves the renderer
    // unconnected. A selected index equal to the count is one: the MP3 file has one stream, so
    // index 1 gives 0.
    const Case cases[] = {
        {"Unlisted", unlisted, 0, 1},
        {"SelectedAtTheCount", qn::test::MediaFixturePath(MediaFixture::Mp3), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnThread([&] {
            BuilderGraph b(c.path, false);
            ASSERT_TRUE(b.ok);
            CFilterGraphTestAccess& a = b.access;
            // An audio file needs no video renderer. The control is a further reference to that
            // filter, so it is dropped before the filter is removed and released.
            a.videoRendererControl() = nullptr;
            ASSERT_EQ(b.graph.RemoveAndReleaseFilter(&a.videoRenderer()), 1);
            a.audioIndex() = c.selected;
            EXPECT_EQ(b.graph.BuildAudioFileGraph(b.Path(), &a.secondSource(), &a.audioParser(), &a.audioDecoder(),
                                                  &a.audioRenderer()),
                      c.result);
            // Both cases end in the same state whatever the result: one stream counted, no
            // decoder, and a renderer whose input is free.
            EXPECT_EQ(a.audioCount(), 1u);
            EXPECT_FALSE(a.audioDecoder());
            ASSERT_TRUE(a.audioRenderer());
            EXPECT_FALSE(PeerOf(FirstPin(a.audioRenderer().Get(), PINDIR_INPUT).Get()));
        });
    }
}

TEST(VobBuilder, SecondSourceAndDemultiplexerTakeTheFileSourceField) {
    OnThread([] {
        BuilderGraph b(qn::test::MediaFixturePath(MediaFixture::VobSubpicture), true);
        ASSERT_TRUE(b.ok);
        CFilterGraphTestAccess& a = b.access;
        // A plain pointer adds no reference that would disturb the count taken next; the source
        // field keeps the filter alive meanwhile.
        IUnknown* mainSource = a.sourceFilter().Get();
        const ULONG before = RefsOf(mainSource);
        ASSERT_EQ(b.graph.BuildVobGraph(b.Path(), &a.vobSource(), &a.vobDemultiplexer()), 1);
        EXPECT_EQ(RefsOf(mainSource), before - 1);  // its file source interface, once
        ComPtr<IFileSourceFilter> vobFile;
        // Asks the new source for the same interface, to compare it with the one the field now
        // holds in place of the main source's.
        ASSERT_EQ(a.vobSource().As(&vobFile), S_OK);
        EXPECT_EQ(a.fileSource().Get(), vobFile.Get());
        EXPECT_EQ(ClassOf(a.vobSource().Get()), CLSID_AsyncReader);
        EXPECT_EQ(ClassOf(a.vobDemultiplexer().Get()), CLSID_QuarnelVobDemux);
        // Cleared to null so that the release loop can run over the full capacity and skip the
        // slots that were not filled.
        IPin* pins[CDXGraph::kPinListCapacity] = {};
        int count = 0;
        ASSERT_EQ(CDXGraph::CollectFreePinsOfMajorType(a.vobDemultiplexer().Get(), PINDIR_OUTPUT, MEDIATYPE_Video,
                                                       &count, pins, CDXGraph::kPinListCapacity),
                  S_OK);
        // The demultiplexer offers each subpicture stream as a free output of the video major
        // type, so their number must equal the fixture's.
        EXPECT_EQ(count, qn::test::MediaFixtureInfo(MediaFixture::VobSubpicture).subpictureStreams);
        // The collected pins carry references that belong to the caller, so each one is released
        // here.
        for (IPin* pin : pins) {
            if (pin != nullptr) pin->Release();
        }
    });
}

// A WMA file, whose reader the graph finds by its extension (a WAV file's
// parser is registered for no intelligent connection, so the graph cannot
// render one by itself).
TEST(RenderFileBuilders, SucceedOnlyWhenTheRendererIsFull) {
    const std::string wma = qn::test::MediaFixturePath(MediaFixture::Wma);
    OnThread([&] {
        BuilderGraph b(wma, false);
        ASSERT_TRUE(b.ok);
        CFilterGraphTestAccess& a = b.access;
        // Added before rendering, so that the graph can connect to this renderer instead of
        // bringing in one of its own.
        ASSERT_EQ(b.graph.AddFilterByCLSID(CLSID_QuarnelAudioRenderer, L"AudioRenderer", a.audioRenderer().Put()),
                  S_OK);
        // Success means that no input of the renderer is left free after the file has been
        // rendered.
        EXPECT_EQ(b.graph.RenderFileAndCheck(b.Path(), &a.audioRenderer()), 1);
        EXPECT_NE(a.streamMask() & CFilterGraph::kMaskAudio, 0u);
    });
    OnThread([&] {
        BuilderGraph b(wma, false);
        ASSERT_TRUE(b.ok);
        // A renderer of two PCM inputs keeps one free.
        PinScript input;
        input.direction = PINDIR_INPUT;
        input.name = L"In 1";
        input.types = {qn::graph::test::AudioType()};
        PinScript second = input;
        second.name = L"In 2";
        ScriptedFilter* renderer = ScriptedFilter::Create({input, second});
        // Declared after the graph object, so its reference is dropped first and the graph lets go
        // of the filter when it closes.
        CFilterGraph::FilterField field;
        field.Attach(renderer);
        ASSERT_EQ(b.graph.AddFilter(renderer, L"Two Inputs"), S_OK);
        // One input gets the audio and the other stays free, so the builder returns 0 and the
        // audio bit is not set, although a connection may have been made.
        EXPECT_EQ(b.graph.RenderFileAndCheck(b.Path(), &field), 0);
        EXPECT_EQ(b.access.streamMask() & CFilterGraph::kMaskAudio, 0u);
    });
}

TEST(RenderFileBuilders, H264ProgramStreamAndRealMediaSplitterRefuse) {
    OnThread([] {
        BuilderGraph b(qn::test::MediaFixturePath(MediaFixture::Mpeg2Program420), true);
        ASSERT_TRUE(b.ok);
        CFilterGraphTestAccess& a = b.access;
        EXPECT_EQ(b.graph.RenderH264MpegFile(b.Path(), &a.sourceFilter(), &a.demultiplexer(), &a.videoRenderer(),
                                             &a.audioRenderer(), MajorTemplate(MEDIATYPE_Video)),
                  0);
        // After the refusal neither the field nor the graph holds the demultiplexer, while the
        // source loaded beforehand stays in place.
        EXPECT_FALSE(a.demultiplexer());
        EXPECT_FALSE(b.Holds(CLSID_QuarnelMpegDemultiplexer));
        EXPECT_TRUE(a.sourceFilter());
    });
    OnThread([] {
        BuilderGraph b(qn::test::MediaFixturePath(MediaFixture::RealMedia), true);
        ASSERT_TRUE(b.ok);
        CFilterGraphTestAccess& a = b.access;
        // A local field starts empty, so the check below shows that the refused builder put
        // nothing into it.
        CFilterGraph::FilterField splitter;
        EXPECT_EQ(b.graph.BuildRealMediaSplitterGraph(&a.sourceFilter(), &splitter, &a.videoDecoder(),
                                                      &a.audioDecoder(), &a.videoRenderer(), &a.audioRenderer(),
                                                      MajorTemplate(MEDIATYPE_Video), MajorTemplate(MEDIATYPE_Audio)),
                  0);
        EXPECT_FALSE(splitter);  // its class is not served
        EXPECT_FALSE(a.videoDecoder());
    });
}

}  // namespace
