// The audio branch on graphs prepared as the video builders leave them: its
// pins (sorted by id, of a companion file, at most sixteen), its renderer
// (the card's, configured in order, or the system one on the graph clock),
// the decoder chosen by the selected pin's subtypes and the audio format
// code it records, and the branch played into the test audio renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/graph/ToyFilters.h"
#include "tests/sdk/graphs/BuilderSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/TempDir.h"
#include "tests/support/graphs/ScriptedFilter.h"

using qn::com::ComPtr;
using qn::test::MediaFixture;
using namespace qn::graphs::test;

namespace {

// Each test builds a BuilderGraph, puts a demultiplexer into its field, sets the stream index and
// other inputs through the access object, and only then calls BuildAudioBranch, which reads them
// during the call. The results are read back from the same fields: pin count, stream mask, format
// code, decoder, renderer and the pins' peers. Most tests use a scripted demultiplexer and never
// load the named file; the last two load a real program stream and join the MPEG splitter to it
// first. Each graph is created, used and closed inside one OnThread body, so no graph state passes
// between cases.
constexpr uint32_t kEarlierCode = 77;  // a code the branch must keep

// Replaces only the subtype of the shared audio type, so the cases differ in nothing but the GUID
// by which the branch picks a decoder.
CMediaType AudioOf(const GUID& subtype) {
    CMediaType type = qn::graph::test::AudioType();
    type.SetSubtype(&subtype);
    return type;
}

// The id is set on its own because the branch orders pins by it; the name only repeats it for
// reading. The types keep the caller's order, which matters when a pin offers several.
PinScript AudioPin(const std::wstring& id, std::vector<CMediaType> types) {
    PinScript pin;
    pin.name = L"Audio " + id;
    pin.id = id;
    pin.types = std::move(types);
    return pin;
}

// A pin the audio branch has to pass over. Placed first in a script it must not shift the audio
// index: with VideoPin and then "a", the count is 1 and index 0 is "a".
PinScript VideoPin() {
    PinScript pin;
    pin.name = L"Video";
    pin.types = {qn::graph::test::VideoType(MEDIASUBTYPE_YUY2)};
    return pin;
}

// A scripted demultiplexer with these pins, added to the graph into its field.
bool AddScriptedDemultiplexer(BuilderGraph& b, std::vector<PinScript> pins) {
    // The field takes over the reference from Create through Attach, so it is held even if
    // AddFilter fails. The raw pointer stays usable because the field still owns the filter.
    ScriptedFilter* filter = ScriptedFilter::Create(std::move(pins));
    b.access.demultiplexer().Attach(filter);
    return b.graph.AddFilter(filter, L"Scripted Demultiplexer") == S_OK;
}

// Passes the addresses of the graph's own fields, so whatever the branch creates stays there for
// the checks after the call. With addRenderer 0 the caller must have put a renderer into its field
// already.
BOOL Branch(BuilderGraph& b, uint32_t addRenderer = 1) {
    CFilterGraphTestAccess& a = b.access;
    return b.graph.BuildAudioBranch(b.Path(), &a.secondSource(), &a.demultiplexer(), &a.audioParser(),
                                    &a.audioDecoder(), &a.audioRenderer(), addRenderer);
}

// A null pin counts as not connected, since PeerOf then returns an empty pointer.
bool IsConnected(IPin* pin) { return static_cast<bool>(PeerOf(pin)); }

// A scripted file path beside which nothing lies.
std::string LonePath(const qn::test::TempDir& dir, const char* name) { return dir.path() + "/" + name; }

TEST(AudioBranch, ScriptedPinsDecideOrderRendererAndDecoder) {
    const GUID pcm = MEDIASUBTYPE_PCM;
    // One scripted demultiplexer with the settings made before the call and the state expected
    // after it. A null decodedPin skips the check of the selected pin's connection.
    struct Case {
        const char* name;
        std::vector<PinScript> pins;
        uint32_t selected;
        uint32_t scheduleMode;
        BOOL result;
        uint32_t count;
        const CLSID* decoder;   // null: no decoder
        const CLSID* renderer;  // the renderer's class
        uint32_t code;          // kEarlierCode: kept
        const wchar_t* decodedPin;
    };
    // Ids sort as text: "2", "10", "1" become "1", "10", "2", so index 1 is "10", where a numeric
    // order would give "2". When one pin offers AAC and then AC-3, the first type offered decides,
    // hence the AAC decoder. Index 2 with two pins is one past the end: the branch returns 0, but
    // the count and the renderer are already in place. PCM needs no decoder and records code 1,
    // while the AAC and fallback cases leave the earlier code alone.
    const Case cases[] = {
        {"SortedByIdAndSelected",
         {AudioPin(L"2", {AudioOf(pcm)}), AudioPin(L"10", {AudioOf(pcm)}), AudioPin(L"1", {AudioOf(pcm)})},
         1,
         0,
         1,
         3,
         nullptr,
         &CLSID_QuarnelAudioRenderer,
         1,
         L"10"},
        {"PcmStraightToTheRenderer",
         {VideoPin(), AudioPin(L"a", {AudioOf(pcm)})},
         0,
         0,
         1,
         1,
         nullptr,
         &CLSID_QuarnelAudioRenderer,
         1,
         L"a"},
        {"ListOrderBeforeGroupOrder",
         {AudioPin(L"a", {AudioOf(MEDIASUBTYPE_AAC), AudioOf(MEDIASUBTYPE_DOLBY_AC3)})},
         0,
         0,
         1,
         1,
         &CLSID_CoreAacAudioDecoder,
         &CLSID_QuarnelAudioRenderer,
         kEarlierCode,
         nullptr},
        {"GraphClockTakesTheSystemRenderer",
         {AudioPin(L"a", {AudioOf(pcm)})},
         0,
         CFilterGraph::kGraphClockSchedule,
         1,
         1,
         nullptr,
         &CLSID_AudioRenderer,
         1,
         L"a"},
        {"SelectedPastTheCount",
         {AudioPin(L"a", {AudioOf(pcm)}), AudioPin(L"b", {AudioOf(pcm)})},
         2,
         0,
         0,
         2,
         nullptr,
         &CLSID_QuarnelAudioRenderer,
         kEarlierCode,
         nullptr},
        {"UnlistedSubtypeTakesTheFallback",
         {AudioPin(L"a", {AudioOf(MEDIASUBTYPE_IEEE_FLOAT)})},
         0,
         0,
         1,
         1,
         &CLSID_FfdsAudioDecoder,
         &CLSID_QuarnelAudioRenderer,
         kEarlierCode,
         nullptr},
    };
    qn::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnThread([&] {
            // The path is never opened, as the source flag is false. Its .avi extension keeps the
            // companion-file search out of these cases.
            BuilderGraph b(LonePath(dir, "scripted.avi"), false, c.scheduleMode);
            ASSERT_TRUE(b.ok);
            // A failed ASSERT leaves only this lambda, so the remaining cases still run.
            ASSERT_TRUE(AddScriptedDemultiplexer(b, c.pins));
            b.access.audioIndex() = c.selected;
            // Seeded with a value that no case expects the branch to write, so a code left alone
            // can be told from one that was recorded.
            b.access.audioFormatCode() = kEarlierCode;
            EXPECT_EQ(Branch(b), c.result);
            EXPECT_EQ(b.access.audioCount(), c.count);
            // Holds for the failing case too: the audio bit is set once pins are found, even if
            // the selected index is then refused.
            EXPECT_NE(b.access.streamMask() & CFilterGraph::kMaskAudio, 0u);
            EXPECT_EQ(b.access.audioFormatCode(), c.code);
            EXPECT_EQ(ClassOf(b.access.audioRenderer().Get()), *c.renderer);
            if (c.decoder == nullptr) {
                EXPECT_FALSE(b.access.audioDecoder());
            } else {
                EXPECT_EQ(ClassOf(b.access.audioDecoder().Get()), *c.decoder);
            }
            // The control and seeking interfaces are held only for the card's renderer. With the
            // system renderer both fields must stay empty, so their absence is checked as well.
            if (*c.renderer == CLSID_AudioRenderer) {
                EXPECT_FALSE(b.access.audioRendererControl());
                EXPECT_FALSE(b.access.audioSeeking());
            } else {
                EXPECT_TRUE(b.access.audioRendererControl());
                EXPECT_TRUE(b.access.audioSeeking());
            }
            if (c.decodedPin != nullptr) {
                // The index counts in the sorted list, not in the order of the script.
                IPin* selected = b.access.audioPin(static_cast<int>(c.selected)).Get();
                EXPECT_EQ(IdOf(selected), c.decodedPin);
                EXPECT_TRUE(IsConnected(selected));
            }
            // Checks the ends of the sorted list, and that only the selected pin is joined: "1" at
            // index 0 stays free while "10" at index 1 is connected.
            if (std::string(c.name) == "SortedByIdAndSelected") {
                EXPECT_EQ(IdOf(b.access.audioPin(0).Get()), L"1");
                EXPECT_EQ(IdOf(b.access.audioPin(2).Get()), L"2");
                EXPECT_FALSE(IsConnected(b.access.audioPin(0).Get()));
            }
        });
    }
}

TEST(AudioBranch, ConfiguresTheCardRendererInOrderThenHoldsItsSeeking) {
    qn::test::TempDir dir;
    OnThread([&] {
        BuilderGraph b(LonePath(dir, "scripted.avi"), false);
        ASSERT_TRUE(b.ok);
        ASSERT_TRUE(AddScriptedDemultiplexer(b, {AudioPin(L"a", {AudioOf(MEDIASUBTYPE_PCM)})}));
        // Three different values, so that a setting passed to the wrong call would show in the
        // record.
        b.access.cardIndex() = 3;
        b.access.renderChannel() = 1;
        b.access.volume() = 200;
        ASSERT_EQ(Branch(b), 1);
        RendererRecord record;
        b.Probe(b.access.audioRenderer())->Snapshot(&record);
        // The whole list is compared, so an extra, missing or reordered call fails. The leading 0
        // is the schedule mode BuilderGraph sets by default. The ASF builder makes the same four
        // calls in another order.
        const std::vector<std::string> expected = {"SetScheduleMode 0", "SetCardIndex 3", "SetRenderChannel 1",
                                                   "SetVolume 200"};
        EXPECT_EQ(record.calls, expected);
        EXPECT_TRUE(b.access.audioSeeking());
    });
}

TEST(AudioBranch, WithoutTheRendererFlagTheHeldRendererIsUsed) {
    qn::test::TempDir dir;
    OnThread([&] {
        BuilderGraph b(LonePath(dir, "scripted.avi"), false);
        ASSERT_TRUE(b.ok);
        ASSERT_TRUE(AddScriptedDemultiplexer(b, {AudioPin(L"a", {AudioOf(MEDIASUBTYPE_PCM)})}));
        // The renderer has to be in the graph and in its field before the branch runs, because
        // with the flag at 0 the branch adds none and connects to the one it finds there.
        ASSERT_EQ(
            b.graph.AddFilterByCLSID(CLSID_QuarnelAudioRenderer, L"AudioRenderer", b.access.audioRenderer().Put()),
            S_OK);
        ASSERT_EQ(Branch(b, 0), 1);
        EXPECT_FALSE(b.access.audioRendererControl());  // nothing was configured
        EXPECT_TRUE(IsConnected(b.access.audioPin(0).Get()));
    });
}

TEST(AudioBranch, CompanionFilesAndTheirAbsence) {
    qn::test::TempDir dir;
    // clip.m2v without its clip.wav; clip.avi with a file named "clip." beside it.
    const std::string m2v = qn::test::MediaFixturePath(MediaFixture::CompanionM2v);
    // A copy in the empty temporary directory has the right extension but no .wav beside it,
    // unlike the fixture it comes from.
    const std::string lone = dir.path() + "/clip.m2v";
    std::filesystem::copy_file(m2v, lone);
    // Each temporary stream closes at the end of its statement, so both files exist before a
    // branch looks for them. "clip." is what is left of "clip.avi" without its extension letters;
    // it must not be taken for a companion. One byte is enough, as neither file is to be read.
    std::ofstream(dir.path() + "/clip.avi").put('x');
    std::ofstream(dir.path() + "/clip.").put('x');
    struct Case {
        const char* name;
        std::string path;
        uint32_t count;
        const CLSID* parser;  // null: no reader, no parser
    };
    // The video file's extension decides which companion is sought, and the companion decides the
    // parser. A companion that is absent, or an extension that has none, gives count 0.
    const Case cases[] = {
        {"MpvReadsItsMpa", qn::test::MediaFixturePath(MediaFixture::CompanionMpv), 1, &CLSID_MainConceptStreamParser},
        {"M2vReadsItsWav", m2v, 1, &CLSID_WaveParser},
        {"M2vWithoutItsWav", lone, 0, nullptr},
        {"OtherExtensionsHaveNone", dir.path() + "/clip.avi", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnThread([&] {
            BuilderGraph b(c.path, false);
            ASSERT_TRUE(b.ok);
            // Only a video pin is offered, so any audio counted below must come from the companion
            // file.
            ASSERT_TRUE(AddScriptedDemultiplexer(b, {VideoPin()}));
            // A missing companion is no error: the branch returns 1 in all four cases.
            EXPECT_EQ(Branch(b), 1);
            EXPECT_EQ(b.access.audioCount(), c.count);
            // This bit stands for audio from the demultiplexer. Companion audio has a bit of its
            // own, so this one stays clear even when a companion is found.
            EXPECT_EQ(b.access.streamMask() & CFilterGraph::kMaskAudio, 0u);
            // Without a companion the branch must leave nothing behind, not even the renderer it
            // was asked to add. The return ends this case, as there is no reader or parser to
            // inspect.
            if (c.parser == nullptr) {
                EXPECT_FALSE(b.access.secondSource());
                EXPECT_FALSE(b.access.audioParser());
                EXPECT_FALSE(b.access.audioRenderer());
                EXPECT_EQ(b.access.streamMask() & CFilterGraph::kMaskCompanionAudio, 0u);
                return;
            }
            EXPECT_EQ(ClassOf(b.access.secondSource().Get()), CLSID_AsyncReader);
            EXPECT_EQ(ClassOf(b.access.audioParser().Get()), *c.parser);
            EXPECT_NE(b.access.streamMask() & CFilterGraph::kMaskCompanionAudio, 0u);
            // The companion's pin takes slot 0 of the same pin list that demultiplexer pins use.
            EXPECT_TRUE(IsConnected(b.access.audioPin(0).Get()));
        });
    }
}

// Program streams through the MPEG splitter: each audio kind reaches its
// decoder and records its code.
TEST(AudioBranch, ProgramStreamAudioReachesItsDecoder) {
    qn::test::TempDir dir;
    // No fixture is used for LPCM in a program stream, so one second of it is muxed here beside a
    // small MPEG-2 picture.
    qn::test::MuxRecipe lpcm;
    lpcm.muxer = "dvd";
    lpcm.seconds = 1.0;
    lpcm.hasVideo = true;
    lpcm.video.codec = AV_CODEC_ID_MPEG2VIDEO;
    lpcm.video.width = 352;
    lpcm.video.height = 288;
    qn::test::AudioRecipe pcmDvd;
    pcmDvd.codec = AV_CODEC_ID_PCM_DVD;
    lpcm.audio = {pcmDvd};
    const std::string lpcmPath = dir.path() + "/lpcm.vob";
    std::string error;
    // Written before the case table runs, since a case opens this path; if muxing fails the whole
    // test stops with the muxer's message.
    ASSERT_TRUE(qn::test::WriteMuxRecipe(lpcm, lpcmPath, &error)) << error;
    struct Case {
        const char* name;
        std::string path;
        const CLSID* decoder;
        uint32_t code;
    };
    const Case cases[] = {
        {"Ac3FiveOne", qn::test::MediaFixturePath(MediaFixture::VobSubpicture), &CLSID_Ac3Filter, 100},
        {"LpcmInAVob", lpcmPath, &CLSID_ElecardAudioDecoder, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnThread([&] {
            BuilderGraph b(c.path, true);
            ASSERT_TRUE(b.ok);
            CFilterGraphTestAccess& a = b.access;
            // The branch works on the demultiplexer's pins, so the splitter is added and joined to
            // the loaded source before the call.
            ASSERT_EQ(b.graph.AddFilterByCLSID(CLSID_MpegSplitter, L"MPEG-Splitter", a.demultiplexer().Put()), S_OK);
            ASSERT_EQ(b.graph.ConnectFilters(a.sourceFilter().Get(), a.demultiplexer().Get()), S_OK);
            EXPECT_EQ(Branch(b), 1);
            EXPECT_EQ(ClassOf(a.audioDecoder().Get()), *c.decoder);
            EXPECT_EQ(a.audioFormatCode(), c.code);
            EXPECT_TRUE(IsConnected(a.audioPin(0).Get()));
        });
    }
}

TEST(AudioBranch, TwentyStreamsGiveSixteenPins) {
    OnThread([] {
        BuilderGraph b(qn::test::MediaFixturePath(MediaFixture::ProgramStream20Audio), true);
        ASSERT_TRUE(b.ok);
        CFilterGraphTestAccess& a = b.access;
        ASSERT_EQ(b.graph.AddFilterByCLSID(CLSID_MpegSplitter, L"MPEG-Splitter", a.demultiplexer().Put()), S_OK);
        ASSERT_EQ(b.graph.ConnectFilters(a.sourceFilter().Get(), a.demultiplexer().Get()), S_OK);
        EXPECT_EQ(Branch(b), 1);
        // The file has twenty audio streams; the list stops at sixteen and the branch still
        // succeeds. The loop below checks that slots 0 to 15 are all filled.
        EXPECT_EQ(a.audioCount(), 16u);
        for (int i = 0; i < 16; ++i) EXPECT_TRUE(a.audioPin(i)) << i;
        EXPECT_EQ(a.audioFormatCode(), 121u);
    });
}

}  // namespace
