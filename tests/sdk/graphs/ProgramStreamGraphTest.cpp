// The MPEG program-stream graph on fixtures: the demultiplexer of each stream
// kind and its replacement when it shows no audio, the decoder of the chroma
// format and its set-up, the DVD sub-pictures of a VOB file from either
// demultiplexer, and the rebuild of an opened file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sdk/graphs/OpenSupport.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/graphs/RecordingDecoder.h"

using qn::com::ComPtr;
using qn::test::MediaFixture;
using qn::test::MediaFixtureInfo;
using qn::test::MediaFixturePath;
using namespace qn::graphs::test;

namespace {

// Builds DirectShow graphs for MPEG files and examines the filters, pins and decoder calls that
// result, in several tests by playing the graph and checking its frames. Tests on a BuilderGraph
// call the builder directly through this helper, which hands it the object's own fields to fill;
// tests on an OpenGraph go through Open and ReopenMpeg. Where a test puts its own class in place
// of a decoder or demultiplexer, that class has to be registered before the build that creates the
// filter. Tests whose outcome depends on the Elecard sub-picture setting set it themselves first.
BOOL BuildProgramStream(BuilderGraph& b, uint32_t kind) {
    return b.graph.BuildMpegProgramStreamGraph(b.Path(), &b.access.sourceFilter(), &b.access.demultiplexer(),
                                               &b.access.videoDecoder(), &b.access.audioDecoder(),
                                               &b.access.videoRenderer(), &b.access.audioRenderer(),
                                               MajorTemplate(MEDIATYPE_Video), MajorTemplate(MEDIATYPE_Audio), kind, 1);
}

TEST(ProgramStreamGraph, EachStreamKindGetsItsDemultiplexer) {
    struct Case {
        uint32_t kind;
        uint32_t demuxNumber;
        MediaFixture fixture;
        CLSID clsid;
        const wchar_t* name;
    };
    // For kind 2 the demultiplexer number makes the choice: 0 gives the Elecard filter, 1 the
    // splitter, on the same fixture.
    const Case cases[] = {
        {1, 0, MediaFixture::Mpeg1System, CLSID_QuarnelMpegDemultiplexer, L"Quarnel MPEG Demultiplexer"},
        {2, 0, MediaFixture::Mpeg2Program420, CLSID_ElecardMpegDemultiplexer, L"Elecard MPEG Demultiplexer"},
        {2, 1, MediaFixture::Mpeg2Program420, CLSID_MpegSplitter, L"MPEG-Splitter"},
        {3, 1, MediaFixture::VobSubpicture, CLSID_MpegSplitter, L"MPEG-Splitter"},
    };
    for (const Case& c : cases) {
        // Kind and number are shown as two digits, for example 21 for kind 2 with number 1.
        SCOPED_TRACE(c.kind * 10 + c.demuxNumber);
        BuilderGraph b(MediaFixturePath(c.fixture), true);
        ASSERT_TRUE(b.ok);
        b.access.demuxNumber() = c.demuxNumber;
        ASSERT_EQ(BuildProgramStream(b, c.kind), 1);
        EXPECT_EQ(ClassOf(b.access.demultiplexer().Get()), c.clsid);
        EXPECT_EQ(FilterName(b.access.demultiplexer().Get()), c.name);
        EXPECT_EQ(b.graph.StreamKind(), c.kind);
        EXPECT_EQ(b.access.audioCount(), 1u);
        EXPECT_TRUE(b.access.audioPin(0));  // the audio branch's list
    }
    BuilderGraph b(MediaFixturePath(MediaFixture::Mpeg2Program420), true);
    ASSERT_TRUE(b.ok);
    // Kind 4 is refused before a demultiplexer is stored, and the stream kind stays 0.
    EXPECT_EQ(BuildProgramStream(b, 4), 0);
    EXPECT_FALSE(b.access.demultiplexer());
    EXPECT_EQ(b.graph.StreamKind(), 0u);
}

TEST(ProgramStreamGraph, ADemultiplexerWithoutAudioIsReplacedByTheMakers) {
    // The recipe asks for video only, so the file has no audio stream for a demultiplexer to show.
    qn::test::MuxRecipe recipe;
    recipe.muxer = "vob";
    recipe.seconds = 1.0;
    recipe.hasVideo = true;
    recipe.video.codec = AV_CODEC_ID_MPEG2VIDEO;
    recipe.video.width = 176;
    recipe.video.height = 144;
    const std::string path = qn::test::MediaFixtureFolder() + "/silent-mpeg2.mpg";
    std::string error;
    ASSERT_TRUE(qn::test::WriteMuxRecipe(recipe, path, &error)) << error;

    BuilderGraph b(path, true);
    ASSERT_TRUE(b.ok);
    // Missing audio does not fail the build: it returns 1 with an audio count of 0 and no audio
    // renderer.
    ASSERT_EQ(BuildProgramStream(b, 2), 1);
    EXPECT_EQ(ClassOf(b.access.demultiplexer().Get()), CLSID_QuarnelMpegDemultiplexer);
    // The replacement is the Quarnel class under the name of the splitter, so the name alone does
    // not tell which filter is in the graph.
    EXPECT_EQ(FilterName(b.access.demultiplexer().Get()), L"MPEG-Splitter");
    // The filter that was replaced must be out of the graph, not just out of the field.
    EXPECT_EQ(CountOf(b.graph.GetGraph(), CLSID_ElecardMpegDemultiplexer), 0);
    EXPECT_EQ(b.access.audioCount(), 0u);
    EXPECT_FALSE(b.access.audioPin(0));
    EXPECT_FALSE(b.access.audioRenderer());
    RendererRecord video;
    ASSERT_TRUE(b.RunToEnd(&video, nullptr));
    ExpectEveryFrameOnce(video, 25);
}

TEST(ProgramStreamGraph, TheDecoderFollowsTheChromaFormat) {
    {
        BuilderGraph b(MediaFixturePath(MediaFixture::Mpeg2Program422), true);
        ASSERT_TRUE(b.ok);
        ASSERT_EQ(BuildProgramStream(b, 2), 1);
        EXPECT_EQ(ClassOf(b.access.videoDecoder().Get()), CLSID_QuarnelMpegVideoDecoder422);
        EXPECT_EQ(FilterName(b.access.videoDecoder().Get()), L"Quarnel MPEG Video Decoder");
        // The 4:2:2 decoder leaves the control interface empty; the 4:2:0 decoder below fills it.
        EXPECT_FALSE(b.access.decoderControl());
    }
    // The scripted decoder gives this answer to its set-up. With E_FAIL the build returns 0, but
    // the journal is the same for both answers, so a refusal does not cut the set-up short, and
    // the decoder stays in its field.
    for (HRESULT answer : {S_OK, E_FAIL}) {
        SCOPED_TRACE(answer);
        // The journal comes first because the recording class keeps a pointer to it, and the graph
        // comes last so that it goes before both.
        qn::test::CallJournal journal;
        RecordingDecoderClass recording(&journal, answer);
        ASSERT_TRUE(recording.Registered());
        BuilderGraph b(MediaFixturePath(MediaFixture::Mpeg2Program420), true);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(BuildProgramStream(b, 2), answer == S_OK ? 1 : 0);
        EXPECT_EQ(ClassOf(b.access.videoDecoder().Get()), CLSID_QuarnelMpegVideoDecoder);
        EXPECT_TRUE(b.access.decoderControl());
        EXPECT_EQ(journal.Take(),
                  (std::vector<std::string>{"3 0.0", "4 1.0", "5 0.0", "6 1.0", "11 1", "13 1", "15 1", "1 1"}));
    }
}

// The types of the VOB fixture's pins as the Elecard demultiplexer shows
// them: main video, audio, sub-picture.
struct VobTypes {
    CMediaType video;
    CMediaType audio;
    CMediaType subpicture;
};

// Connects the fixture to the Elecard class and copies the first type of each pin. The checks
// inside do not stop the test, so the caller has to see whether all three types are valid.
VobTypes RealVobTypes() {
    VobTypes t;
    BuilderGraph b(MediaFixturePath(MediaFixture::VobSubpicture), true);
    ComPtr<IBaseFilter> demux;
    EXPECT_EQ(b.graph.AddFilterByCLSID(CLSID_ElecardMpegDemultiplexer, L"Elecard", demux.Put()), S_OK);
    // The pins are read only after this connection, since the demultiplexer needs the stream to
    // know what it holds.
    EXPECT_EQ(b.graph.ConnectFilters(b.access.sourceFilter().Get(), demux.Get()), S_OK);
    ComPtr<IEnumPins> pins;
    demux->EnumPins(pins.Put());
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        ComPtr<IEnumMediaTypes> types;
        AM_MEDIA_TYPE* type = nullptr;
        if (pin->EnumMediaTypes(types.Put()) != S_OK || types->Next(1, &type, nullptr) != S_OK) {
            continue;
        }
        // The copy has its own format block, so the enumerated type can be freed straight away.
        const CMediaType first(*type);
        DeleteMediaType(type);
        // The subtype is tested first, because a sub-picture type can have the video major type
        // and would then overwrite the main picture's type.
        if (*first.Subtype() == MEDIASUBTYPE_DVD_SUBPICTURE) {
            t.subpicture = first;
        } else if (*first.Type() == MEDIATYPE_Video) {
            t.video = first;
        } else if (*first.Type() == MEDIATYPE_Audio) {
            t.audio = first;
        }
    }
    return t;
}

PinScript Pin(PIN_DIRECTION direction, const std::wstring& name, const std::wstring& id, const CMediaType& type) {
    PinScript p;
    p.direction = direction;
    p.name = name;
    p.id = id;
    // An input pin gets no types; whatever the caller passes for it is ignored.
    if (direction == PINDIR_OUTPUT) {
        p.types = {type};
    }
    return p;
}

TEST(ProgramStreamGraph, TheSelectedSubpictureStreamIsConnectedInIdOrder) {
    SetElecardSubpictures(1);
    // This must run before the scripted class below takes over the same CLSID, or it would read
    // the types from the script.
    const VobTypes types = RealVobTypes();
    ASSERT_TRUE(types.video.IsValid() && types.audio.IsValid() && types.subpicture.IsValid());
    // The sub-picture pins stand in the order B, C, A, so an index into the sorted list differs
    // from one into the pins as given.
    ScriptedFilterClass elecard(
        CLSID_ElecardMpegDemultiplexer,
        {Pin(PINDIR_INPUT, L"In", L"", {}), Pin(PINDIR_OUTPUT, L"Video", L"0", types.video),
         Pin(PINDIR_OUTPUT, L"Audio", L"1", types.audio), Pin(PINDIR_OUTPUT, L"Sub B", L"B", types.subpicture),
         Pin(PINDIR_OUTPUT, L"Sub C", L"C", types.subpicture), Pin(PINDIR_OUTPUT, L"Sub A", L"A", types.subpicture)});
    ASSERT_TRUE(elecard.Registered());
    struct Case {
        uint32_t selected;
        int connected;  // index into the sorted list
    };
    // Index 0 picks A and 2 picks C. Index 5 lies past the three streams and falls back to the
    // first.
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{5, 0}}) {
        SCOPED_TRACE(c.selected);
        BuilderGraph b(MediaFixturePath(MediaFixture::VobSubpicture), true);
        ASSERT_TRUE(b.ok);
        b.access.subpictureIndex() = c.selected;
        ASSERT_EQ(BuildProgramStream(b, 3), 1);
        ASSERT_EQ(b.access.subpictureCount(), 3u);
        const wchar_t* const order[] = {L"A", L"B", L"C"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(IdOf(b.access.subpicturePin(i).Get()), order[i]);
            // Only the selected stream may have a peer; the others are listed but stay
            // unconnected.
            EXPECT_EQ(static_cast<bool>(PeerOf(b.access.subpicturePin(i).Get())), i == c.connected) << i;
        }
        // The main demultiplexer showed the sub-pictures itself, so the second one is not needed.
        EXPECT_FALSE(b.access.vobDemultiplexer());
    }
}

TEST(ProgramStreamGraph, SubpicturesComeFromEitherDemultiplexerOrNone) {
    {
        // No sub-picture stream in the file: neither demultiplexer shows one.
        SetElecardSubpictures(1);
        BuilderGraph b(FixtureAs(MediaFixture::Mpeg2Program420, "plain.vob"), true);
        ASSERT_TRUE(b.ok);
        ASSERT_EQ(BuildProgramStream(b, 3), 1);
        EXPECT_EQ(b.access.subpictureCount(), 0u);
        EXPECT_FALSE(b.access.vobDemultiplexer());
        EXPECT_FALSE(b.access.vobSource());
        // No filter of the second branch may stay behind in the graph when it has nothing to
        // supply.
        EXPECT_EQ(CountOf(b.graph.GetGraph(), CLSID_QuarnelVobDemux), 0);
    }
    // With 1 the Elecard demultiplexer shows the sub-pictures itself; with 0 the VOB demultiplexer
    // has to supply them.
    for (DWORD setting : {1u, 0u}) {
        SCOPED_TRACE(setting);
        SetElecardSubpictures(setting);
        // Shown and not shown: the same pictures but those of a display.
        std::vector<RenderedPicture> pictures[2];
        for (uint32_t enabled : {0u, 1u}) {
            BuilderGraph b(MediaFixturePath(MediaFixture::VobSubpicture), true);
            ASSERT_TRUE(b.ok);
            b.access.subpictureEnabled() = enabled;
            ASSERT_EQ(BuildProgramStream(b, 3), 1);
            EXPECT_EQ(b.access.subpictureCount(), enabled);
            // The second demultiplexer appears in one of the four combinations only: sub-pictures
            // enabled and not shown by the first.
            EXPECT_EQ(static_cast<bool>(b.access.vobDemultiplexer()), enabled == 1 && setting == 0);
            int freeInputs = 0;
            CDXGraph::CountFreePins(b.access.videoDecoder().Get(), PINDIR_INPUT, &freeInputs);
            // The decoder's input for sub-pictures is the one that stays free when they are
            // disabled.
            EXPECT_EQ(freeInputs, enabled == 1 ? 0 : 1);
            RendererRecord video;
            ASSERT_TRUE(b.RunToEnd(&video, nullptr));
            // With a full set of frames in both runs, the pictures can be compared index by index
            // below.
            ExpectEveryFrameOnce(video, MediaFixtureInfo(MediaFixture::VobSubpicture).frames);
            pictures[enabled] = video.pictures;
        }
        // The display at 0.5 s to 1.3 s shows in some picture of it; none
        // before it differs.
        int differing = 0;
        // At 25 frames a second, pictures 13 to 31 lie at 0.52 s to 1.24 s, inside the display.
        // Picture 5, at 0.2 s, lies before it and must be the same in both runs.
        for (int i = 13; i < 32; ++i) {
            differing += pictures[0][i].hash != pictures[1][i].hash ? 1 : 0;
        }
        EXPECT_GT(differing, 0);
        EXPECT_EQ(pictures[0][5].hash, pictures[1][5].hash);
    }
}

TEST(ProgramStreamRebuild, AVobIsRebuiltAroundTheSameRenderers) {
    SetElecardSubpictures(0);  // the VOB demultiplexer's branch supplies the sub-pictures
    OpenGraph g;
    ASSERT_TRUE(g.ok);
    const std::string path = MediaFixturePath(MediaFixture::VobSubpicture);
    ASSERT_EQ(g.Open(path), 1);
    ASSERT_EQ(g.graph.StreamKind(), 3u);
    // These copies hold references through the rebuilds. While the first demultiplexer is alive,
    // no new filter can get its address, so comparing pointers below really tells old from new.
    const ComPtr<IBaseFilter> video = g.access.videoRenderer();
    const ComPtr<IBaseFilter> audio = g.access.audioRenderer();
    const ComPtr<IBaseFilter> firstDemux = g.access.demultiplexer();
    // The second round would show filters left over from the first, as the counts below must stay
    // at 1.
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        SCOPED_TRACE(rebuild);
        ASSERT_EQ(g.graph.ReopenMpeg(qn::os::Utf8ToWide(path).c_str()), 1);
        EXPECT_EQ(g.access.videoRenderer().Get(), video.Get());
        EXPECT_EQ(g.access.audioRenderer().Get(), audio.Get());
        EXPECT_NE(g.access.demultiplexer().Get(), firstDemux.Get());
        EXPECT_EQ(CountOf(g.graph.GetGraph(), CLSID_QuarnelVobDemux), 1);
        EXPECT_EQ(CountOf(g.graph.GetGraph(), CLSID_ElecardMpegDemultiplexer), 1);
        EXPECT_EQ(CountOf(g.graph.GetGraph(), CLSID_QuarnelVideoRenderer), 1);
        EXPECT_EQ(g.access.subpictureCount(), 1u);
        EXPECT_EQ(g.access.opened(), 1u);
    }
    RendererRecord played;
    BuilderGraph::Field& renderer = g.access.videoRenderer();
    ComPtr<IMediaFilter> media;
    ASSERT_EQ(g.graph.GetGraph()->QueryInterface(IID_IMediaFilter, media.PutVoid()), S_OK);
    // Without a clock the renderers do not wait for presentation times, so the file plays as fast
    // as it decodes. This has to be set before the graph runs.
    ASSERT_EQ(media->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(g.graph.Run(), 1);
    LONG code = 0;
    // The wait ends after 120 s, so a graph that never completes fails the test instead of hanging
    // it.
    ASSERT_EQ(g.graph.GetMediaEvent()->WaitForCompletion(120000, &code), S_OK);
    g.graph.Stop();
    ComPtr<ITestRendererProbe> probe;
    ASSERT_EQ(renderer.As(&probe), S_OK);
    probe->Snapshot(&played);
    ExpectEveryFrameOnce(played, MediaFixtureInfo(MediaFixture::VobSubpicture).frames);
}

TEST(ProgramStreamRebuild, OnlyFilesOpenedThroughThisGraphAreRebuilt) {
    {
        // A .mpeg file opened by its pack header is rebuilt with the kind found.
        OpenGraph g;
        ASSERT_TRUE(g.ok);
        // The fixture is the same as in the loop below; under this name it opens as stream kind 1
        // and can be rebuilt, under its own name it cannot.
        const std::string path = FixtureAs(MediaFixture::Transport, "transport.mpeg");
        ASSERT_EQ(g.Open(path), 1);
        ASSERT_EQ(g.graph.StreamKind(), 1u);
        EXPECT_EQ(g.graph.ReopenMpeg(qn::os::Utf8ToWide(path).c_str()), 1);
        EXPECT_EQ(g.graph.StreamKind(), 1u);
    }
    for (MediaFixture fixture : {MediaFixture::Transport, MediaFixture::Mp4}) {
        SCOPED_TRACE(MediaFixtureInfo(fixture).name);
        OpenGraph g;
        ASSERT_TRUE(g.ok);
        const std::string path = MediaFixturePath(fixture);
        ASSERT_EQ(g.Open(path), 1);
        // Keeping the filters from before the call shows that a refused rebuild leaves these very
        // objects in place, not equal new ones.
        const ComPtr<IBaseFilter> source = g.access.sourceFilter();
        const ComPtr<IBaseFilter> decoder = g.access.videoDecoder();
        EXPECT_EQ(g.graph.ReopenMpeg(qn::os::Utf8ToWide(path).c_str()), 0);
        EXPECT_EQ(g.access.sourceFilter().Get(), source.Get());
        EXPECT_EQ(g.access.videoDecoder().Get(), decoder.Get());
        // A source added before the refusal and left in the graph would make this 2.
        EXPECT_EQ(CountOf(g.graph.GetGraph(), CLSID_ContainerSource), 1);
        EXPECT_EQ(g.access.opened(), 1u);
    }
    {
        // A rebuild that fails (no audio stream 7) leaves the graph opened.
        OpenGraph g;
        ASSERT_TRUE(g.ok);
        const std::string path = MediaFixturePath(MediaFixture::Mpeg2Program420);
        ASSERT_EQ(g.Open(path), 1);
        // Changed only after the file is open, so the first build succeeds and the rebuild is the
        // one that fails.
        g.access.audioIndex() = 7;
        EXPECT_EQ(g.graph.ReopenMpeg(qn::os::Utf8ToWide(path).c_str()), 0);
        EXPECT_EQ(g.access.opened(), 1u);
        // Both renderers and the stream kind must outlast the failed rebuild.
        EXPECT_TRUE(g.access.videoRenderer());
        EXPECT_TRUE(g.access.audioRenderer());
        EXPECT_EQ(g.graph.StreamKind(), 2u);
    }
}

}  // namespace
