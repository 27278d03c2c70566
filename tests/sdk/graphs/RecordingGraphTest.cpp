// The recording graph of a graph object with the test push sources before the
// real writers: which filters each writer kind adds, keeps and replaces, the
// push sources' settings, the failures of each step, the graph without a
// clock and the profile file of the ASF writer, the close, and recordings of
// each kind read back with libavformat.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/avfilters/recording/RecordingInterfaces.h"
#include "platform/com/Catalogue.h"
#include "tests/sdk/graphs/RecordingGraphSupport.h"
#include "tests/support/MediaInspector.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// The tests pass these kinds to Open and compare them with access.writerKind(), which tells the
// kind of the writer the graph holds now.
constexpr uint32_t kMpeg = CFilterGraph::kWriterMpeg;
constexpr uint32_t kAvi = CFilterGraph::kWriterAvi;
constexpr uint32_t kAsf = CFilterGraph::kWriterAsf;

// The names are compared with what Names() returns, which is the graph's filter names converted to
// UTF-8, so they must match letter for letter.
const std::string kVideoPush = "Quarnel VideoPush Source";
const std::string kAudioPush = "Quarnel AudioPush Source";

// Works on its own copy and gives the order Names() gives. The comparison is by character code, so
// "AVI Mux" comes before "FileWriter", and both before the push sources.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

using RecordingGraph = RecorderGraph;

// A second opening of the same kind keeps the writer and makes new push sources; an opening of
// another kind drops the old writer. The references held in encoder and firstVideo keep the old
// objects alive, so a new filter cannot land at an old address and pass for the same object.
TEST_F(RecordingGraph, TwoMpegOpeningsAddTheEncoderOnceAndAviAfterThemReplacesIt) {
    ASSERT_EQ(Open("one.mpg", kMpeg), 1);
    EXPECT_EQ(access.recorderBuilt(), 1u);
    EXPECT_EQ(access.writerKind(), kMpeg);
    const ComPtr<IBaseFilter> encoder = access.writer();
    const ComPtr<IBaseFilter> firstVideo = access.videoPushSource();
    EXPECT_EQ(Names(), Sorted({kAudioPush, kVideoPush, "MainConcept Mpeg Encoder"}));

    access.recorderBuilt() = 0;  // what the manager does when it stops the recording
    ASSERT_EQ(Open("two.mpg", kMpeg), 1);
    EXPECT_EQ(access.writer().Get(), encoder.Get());
    EXPECT_NE(access.videoPushSource().Get(), firstVideo.Get());
    EXPECT_EQ(Names(), Sorted({kAudioPush, kVideoPush, "MainConcept Mpeg Encoder"}));

    access.recorderBuilt() = 0;
    ASSERT_EQ(Open("three.avi", kAvi), 1);
    EXPECT_EQ(access.writerKind(), kAvi);
    EXPECT_NE(access.writer().Get(), encoder.Get());
    EXPECT_EQ(Names(), Sorted({kAudioPush, kVideoPush, "AVI Mux", "FileWriter"}));
}

// The AVI kind has two filters behind the push sources, and only the mux survives a second
// opening. The file writer is made anew, and as in the MPEG test the old one is held so that the
// pointers can be compared.
TEST_F(RecordingGraph, TwoAviOpeningsKeepTheMuxAndReplaceTheFileWriter) {
    ASSERT_EQ(Open("one.avi", kAvi), 1);
    const ComPtr<IBaseFilter> mux = access.writer();
    const ComPtr<IBaseFilter> fileWriter = access.fileWriter();
    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(mux.As(&config), S_OK);
    LONG master = -1;
    ASSERT_EQ(config->GetMasterStream(&master), S_OK);
    // The mux counts its streams from 0, so 1 is the second one. The start value -1 stands for "no
    // master stream" in this interface, so a mux that was never configured cannot pass.
    EXPECT_EQ(master, 1);

    access.recorderBuilt() = 0;
    ASSERT_EQ(Open("two.avi", kAvi), 1);
    EXPECT_EQ(access.writer().Get(), mux.Get());
    EXPECT_NE(access.fileWriter().Get(), fileWriter.Get());
    EXPECT_EQ(Names(), Sorted({kAudioPush, kVideoPush, "AVI Mux", "FileWriter"}));
    // A filter's name in the graph is free text, so the class is checked too. The loop would pass
    // over a missing name without a word; the comparison of the names before it makes sure that
    // both are there.
    const std::vector<GraphFilter> filters = FiltersOf(graph.GetGraph());
    for (const GraphFilter& f : filters) {
        if (f.name == L"AVI Mux") {
            EXPECT_EQ(f.clsid, CLSID_AviMux);
        } else if (f.name == L"FileWriter") {
            EXPECT_EQ(f.clsid, CLSID_FileWriter);
        }
    }
}

TEST_F(RecordingGraph, ThePictureHeightChoosesTheMpegEncoder) {
    struct Case {
        uint32_t width;
        uint32_t height;
        CLSID clsid;
        const char* name;
    };
    // Height 576 gives one encoder class, 720 and 1080 the other. Heights between 576 and 720 are
    // not pinned down here.
    const Case cases[] = {
        {720, 576, CLSID_MainConceptMpegEncoder, "MainConcept Mpeg Encoder"},
        {1280, 720, CLSID_HonestTechMpegEncoder, "HonestTech Mpeg Encoder"},
        {1920, 1080, CLSID_HonestTechMpegEncoder, "HonestTech Mpeg Encoder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // A writer of another kind first, so that each opening adds its encoder.
        access.recorderBuilt() = 0;
        // Without this opening the 1080 case would find the encoder of the 720 case, since an
        // opening of the same kind keeps its writer, and the choice for 1080 would go untested.
        ASSERT_EQ(Open("x.avi", kAvi), 1);
        access.recorderBuilt() = 0;
        ASSERT_EQ(Open("x.mpg", kMpeg, c.width, c.height), 1);
        CLSID clsid{};
        ASSERT_EQ(access.writer()->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, c.clsid);
        EXPECT_EQ(Names(), Sorted({kAudioPush, kVideoPush, c.name}));
        // Must stop the test when the list is empty, because back() of an empty vector is
        // undefined.
        ASSERT_FALSE(CallsOf(access.videoPushSource()).empty());
        // The size is the last thing the new video source is told; for the second case the entry
        // reads "SetFrameSize 1280 720".
        EXPECT_EQ(CallsOf(access.videoPushSource()).back(),
                  "SetFrameSize " + std::to_string(c.width) + " " + std::to_string(c.height));
    }
}

// gtest makes a TEST_F fixture with its default constructor, so another card number needs a class
// of its own. The base's SetUp hands the 2 to graph.Init.
class RecordingGraphOfCard2 : public RecorderGraph {
protected:
    RecordingGraphOfCard2() : RecorderGraph(2) {}
};

TEST_F(RecordingGraphOfCard2, ThePushSourcesAreToldTheCardAndTheSize) {
    ASSERT_EQ(Open("one.avi", kAvi, 720, 480), 1);
    // Comparing the whole list checks the order of the calls as well, and that no other call was
    // noted. The audio source gets the same first two calls but no frame size.
    EXPECT_EQ(CallsOf(access.videoPushSource()),
              (std::vector<std::string>{"SetReservedValue2 0", "SetCardIndex 2", "SetFrameSize 720 480"}));
    EXPECT_EQ(CallsOf(access.audioPushSource()), (std::vector<std::string>{"SetReservedValue2 0", "SetCardIndex 2"}));
}

TEST_F(RecordingGraphOfCard2, AsfLeavesTheGraphWithoutAClockAndTheProfileBesideTheRecording) {
    ASSERT_EQ(Open("card.asf", kAsf), 1);
    EXPECT_EQ(access.writerKind(), kAsf);
    EXPECT_EQ(Names(), Sorted({kAudioPush, kVideoPush, "WM Asf Writer"}));
    ComPtr<IMediaFilter> media;
    // The reference clock belongs to the graph's IMediaFilter interface. The result of
    // GetSyncSource is not looked at; what counts is that the pointer stays empty.
    ASSERT_EQ(graph.GetGraph()->QueryInterface(QN_IID_PPV_ARGS(media.Put())), S_OK);
    ComPtr<IReferenceClock> clock;
    media->GetSyncSource(clock.Put());
    EXPECT_FALSE(clock);

    // The text the profile manager makes of the writer's profile, as UTF-16.
    ComPtr<IConfigAsfWriter> config;
    ASSERT_EQ(access.writer().As(&config), S_OK);
    ComPtr<IWMProfile> profile;
    ASSERT_EQ(config->GetCurrentProfile(profile.Put()), S_OK);
    DWORD length = 0;
    // The first call, without a buffer, only asks for the length in characters with the
    // terminator; the second fills the buffer of that length. The resize then drops the
    // terminator.
    ASSERT_EQ(access.profileManager()->SaveProfile(profile.Get(), nullptr, &length), S_OK);
    std::wstring text(length, L'\0');
    ASSERT_EQ(access.profileManager()->SaveProfile(profile.Get(), text.data(), &length), S_OK);
    text.resize(length - 1);
    EXPECT_NE(text.find(L"quarnelProfile_2"), std::wstring::npos);

    // Binary mode matters, as the bytes are counted and compared one by one. The 2 in the file's
    // name is the card's number, as it is in the profile's name.
    std::ifstream in(Path("Card_2.prx"), std::ios::binary);
    ASSERT_TRUE(in) << "no Card_2.prx beside the recording";
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string file = bytes.str();
    // Copies character by character into 16-bit units, because wchar_t may be wider than two
    // bytes. The file ends with the terminator that was cut from text, so it is put back here.
    std::u16string expected(text.begin(), text.end());
    expected.push_back(u'\0');
    // Two bytes for each unit and nothing before them, not even a byte order mark: a text of 3
    // characters would make 3 + 1 units, 8 bytes.
    ASSERT_EQ(file.size(), expected.size() * 2);
    std::u16string read(file.size() / 2, u'\0');
    for (size_t i = 0; i < read.size(); ++i) {
        // The low byte comes first: the bytes 0x71 0x00 give 0x0071, the letter q. The casts to
        // uint8_t keep a byte of 0x80 or more from being sign-extended into the other half.
        read[i] = static_cast<char16_t>(static_cast<uint8_t>(file[2 * i]) | static_cast<uint8_t>(file[2 * i + 1]) << 8);
    }
    EXPECT_EQ(read, expected);
}

// The refusal comes late: the push sources have been replaced and the encoder is already out of
// the graph when the kind is turned down. writerKind() still says MPEG then, so it does not prove
// that a writer is there.
TEST_F(RecordingGraph, AnotherKindFailsWithThePushSourcesInTheGraphAndTheKindKept) {
    ASSERT_EQ(Open("one.mpg", kMpeg), 1);
    access.recorderBuilt() = 0;
    EXPECT_EQ(Open("one.xyz", 4), 0);
    EXPECT_EQ(access.recorderBuilt(), 0u);
    EXPECT_EQ(access.writerKind(), kMpeg);
    EXPECT_EQ(Names(), Sorted({kAudioPush, kVideoPush}));
    EXPECT_EQ(graph.RecorderOpen(nullptr, kMpeg, 720, 576), 0);
}

TEST_F(RecordingGraph, AFailingStepLeavesTheGraphUnbuiltAndTheNextOpeningClearsIt) {
    struct Case {
        CLSID hidden;
        uint32_t kind;
        std::vector<std::string> left;  // what stays after the failing opening
    };
    // Read downwards, the cases show the order of the build: video source, audio source, writer,
    // and for AVI the file writer after the mux. Each failure leaves what was added before it. The
    // lists in left are compared as they stand, so they must be written in sorted order.
    const Case cases[] = {
        {CLSID_QuarnelVideoPushSource, kAsf, {}},
        {CLSID_QuarnelAudioPushSource, kAsf, {kVideoPush}},
        {CLSID_MainConceptMpegEncoder, kMpeg, {kAudioPush, kVideoPush}},
        {CLSID_AviMux, kAvi, {kAudioPush, kVideoPush}},
        {CLSID_FileWriter, kAvi, {"AVI Mux", kAudioPush, kVideoPush}},
        {CLSID_AsfWriter, kAsf, {kAudioPush, kVideoPush}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qn::com::GuidToUtf8(c.hidden));
        // From an empty graph, so that the writer is made anew.
        ASSERT_EQ(graph.RecorderClose(), 1);
        {
            // Lives only to the end of the inner block; its destructor registers the class again,
            // which the second opening below relies on.
            HiddenClass hidden(c.hidden);
            EXPECT_EQ(Open("fail.out", c.kind), 0);
            EXPECT_EQ(access.recorderBuilt(), 0u);
            EXPECT_EQ(Names(), c.left);
        }
        // Needs no reset of recorderBuilt() first, as the failed opening left it at 0.
        ASSERT_EQ(Open("again.out", c.kind), 1);
        EXPECT_EQ(access.recorderBuilt(), 1u);
        // One of each: what the failing opening left is gone.
        const std::vector<std::string> names = Names();
        EXPECT_EQ(std::count(names.begin(), names.end(), kVideoPush), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), kAudioPush), 1);
        // Two push sources and one writer make 3; AVI has the file writer as well, which makes 4.
        EXPECT_EQ(names.size(), c.kind == kAvi ? 4u : 3u);
    }
}

// The accessor gives the graph's own pointer, so the Reset takes the manager away from the graph
// itself.
TEST_F(RecordingGraph, AnAsfOpeningWithoutAProfileManagerFails) {
    access.profileManagerField().Reset();
    EXPECT_EQ(Open("none.asf", kAsf), 0);
    EXPECT_EQ(access.recorderBuilt(), 0u);
}

// The folders in the path are never made, so no writer can create its file. The opening still
// returns 1 for each kind, and the error shows when the graph is run.
TEST_F(RecordingGraph, AnUnwritablePathFailsAtTheRunNotAtTheOpening) {
    for (uint32_t kind : {kMpeg, kAvi, kAsf}) {
        SCOPED_TRACE(kind);
        access.recorderBuilt() = 0;
        const std::wstring path = qn::os::Utf8ToWide(Path("missing/folder/out.rec"));
        ASSERT_EQ(graph.RecorderOpen(path.c_str(), kind, 720, 576), 1);
        EXPECT_EQ(graph.Run(), 0);
        // The qualified call runs the base class's Stop and passes by the graph object's own, as
        // RecordToTheEnd does.
        graph.CDXGraph::Stop();
    }
}

// ReleaseRecorderFilters(0) takes out both push sources with their control interfaces and leaves
// the writer; RecorderClose takes out everything, and returns 1 again when nothing is left to
// close.
TEST_F(RecordingGraph, CloseRemovesEveryRecorderFilterAndReleaseWithoutTheWriterKeepsIt) {
    ASSERT_EQ(Open("one.mpg", kMpeg), 1);
    const ComPtr<IBaseFilter> encoder = access.writer();
    ASSERT_EQ(graph.ReleaseRecorderFilters(0), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"MainConcept Mpeg Encoder"}));
    EXPECT_EQ(access.writer().Get(), encoder.Get());
    EXPECT_FALSE(access.videoPushSource() || access.videoPushControl() || access.audioPushSource() ||
                 access.audioPushControl());

    access.recorderBuilt() = 0;
    ASSERT_EQ(Open("two.avi", kAvi), 1);
    // Any value but 0 would do: the graph object's Stop sets the in point back to 0, so finding 0
    // after the close shows which Stop was called.
    access.inPoint() = 12345678;
    EXPECT_EQ(graph.RecorderClose(), 1);
    EXPECT_EQ(access.inPoint(), 0) << "stopped through the graph object's Stop";
    EXPECT_TRUE(Names().empty());
    EXPECT_FALSE(access.writer() || access.fileWriter() || access.videoPushSource() || access.audioPushSource());
    EXPECT_EQ(access.recorderBuilt(), 0u);
    EXPECT_EQ(graph.RecorderClose(), 1);
}

// Each kind records the test push sources' 100 frames into a file that
// libavformat reads back with every number in order.
struct KindCase {
    // Source and file sizes are kept apart because a writer may scale the picture. The format and
    // codec names are spelt as libavformat reports them.
    uint32_t kind;
    const char* file;
    const char* format;
    const char* videoCodec;
    const char* audioCodec;
    uint32_t sourceWidth;  // what the video push source sends
    uint32_t sourceHeight;
    int width;  // what the file holds
    int height;
};

class RecordingRoundTrip : public RecorderGraph, public ::testing::WithParamInterface<KindCase> {};

// Runs the whole path: open, record until the writer reports completion, then read the file back.
// The graph is stopped by then, but closed only in TearDown.
TEST_P(RecordingRoundTrip, TheFileHoldsEveryFrameInOrder) {
    const KindCase& c = GetParam();
    ASSERT_EQ(Open(c.file, c.kind, c.sourceWidth, c.sourceHeight), 1);
    ASSERT_TRUE(RecordToTheEnd());
    const qn::test::MediaInspection file = qn::test::InspectMedia(Path(c.file));
    ASSERT_TRUE(file.opened) << file.error;
    EXPECT_EQ(file.format, c.format);
    const qn::test::InspectedStream* video = file.First("video");
    const qn::test::InspectedStream* audio = file.First("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, c.videoCodec);
    EXPECT_EQ(audio->codec, c.audioCodec);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_EQ(video->frames, kTestPushFrames);
    EXPECT_TRUE(qn::test::RisesByOne(video->numbers, 0));
    ASSERT_EQ(video->times.size(), static_cast<size_t>(kTestPushFrames));
    // A picture the decoder gives out only at the end may come without a time.
    const size_t timed = video->times.back() < 0 ? video->times.size() - 1 : video->times.size();
    // Times are in units of 100 ns: 400000 is 40 ms, one frame at 25 per second, with 1 ms of
    // leeway. Stopping at timed keeps a last picture without a time out of the differences.
    for (size_t i = 1; i < timed; ++i) {
        EXPECT_NEAR(video->times[i] - video->times[i - 1], 400000, 10000) << "frame " << i;
    }
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->channels, 2);
    // The encoders pad their last frame: within one coded frame of what was sent.
    const int64_t sent = static_cast<int64_t>(kTestPushFrames) * kTestPushAudioSamples;
    // 4096 samples are about 85 ms at 48000 a second, allowed both ways.
    EXPECT_GE(audio->samples, sent - 4096);
    EXPECT_LE(audio->samples, sent + 4096);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, RecordingRoundTrip,
    // The ASF writer scales the engine's 720x576 to the profile's 360x288.
    ::testing::Values(KindCase{kMpeg, "kind1.mpg", "mpeg", "mpeg2video", "mp2", 352, 288, 352, 288},
                      KindCase{kAvi, "kind2.avi", "avi", "rawvideo", "pcm_s16le", 360, 288, 360, 288},
                      KindCase{kAsf, "kind3.asf", "asf", "wmv2", "wmav2", 720, 576, 360, 288}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
        // gtest wants these suffixes distinct and made of letters, digits and underscores, so the
        // kind's number serves and the file's name, with its dot, would not.
        return std::string("Kind") + std::to_string(info.param.kind);
    });

}  // namespace
