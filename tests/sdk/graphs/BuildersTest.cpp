// The per-format graph builders, each called as opening a file calls it, on
// fixtures written at test time: the filters they add (by class id and
// name), the audio decoder, the stream mask bits, the audio stream count and
// format code, the result; then every built graph that plays is run
// unclocked into the test renderers, which must see every frame once, rising
// by one, and the sound's full length.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "tests/sdk/graphs/BuilderSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/TempDir.h"
#include "tests/support/graphs/RecordingDecoder.h"

using qn::com::ComPtr;
using qn::test::MediaFixture;
using namespace qn::graphs::test;

namespace {

// Selects the call made by Build, the set-up done by Prepare and the answer of KeepsSource. The
// names follow the builder methods, not the file formats: the Mp4 value also opens the Matroska
// and transport stream rows, and AudioFile opens the Wma, Wav and Mp3 rows. A new value needs a
// case in Build, which otherwise answers 0.
enum class Builder { Avi, Mxf, Flv, RealMedia, Asf, Mp4, AudioFile };

// Files the fixture catalogue lacks, written once into a folder of this
// program's own.
enum class Extra {
    // The row uses its catalogue fixture. Callers test for this value before they call ExtraOf,
    // whose switch gives it neither a muxer nor a file name.
    None,
    AviAudioOnly,
    AviDvSilent,
    RealMediaSilent,
    WmvSilent,
    Mp4Silent,
    Mp4Mpeg2,
    Mp4Mpeg4,
    MatroskaMjpeg
};

// What the tests need to know about a written file: frames is the exact picture count to expect, 0
// when it has no video, and seconds is the length its sound must have.
struct ExtraFile {
    std::string path;
    int frames = 0;
    double seconds = 0;
};

// A small picture keeps encoding and decoding quick. H.264 names its encoder and works from a
// preset in place of the fixed bit rate used for the other codecs. Callers overwrite single fields
// afterwards where a codec needs something else, as the DV and MJPEG cases do.
qn::test::VideoRecipe SmallVideo(AVCodecID codec) {
    qn::test::VideoRecipe v;
    v.codec = codec;
    v.width = 176;
    v.height = 144;
    v.bitRate = 400000;
    if (codec == AV_CODEC_ID_H264) {
        v.encoder = "libx264";
        v.bitRate = 0;
        v.options = {{"preset", "ultrafast"}};
    }
    return v;
}

qn::test::AudioRecipe SmallAudio(AVCodecID codec, long bitRate) {
    qn::test::AudioRecipe a;
    a.codec = codec;
    a.bitRate = bitRate;
    return a;
}

// Writes the file at the first request and answers later ones from the map. References into a
// std::map survive later insertions, so a caller may hold the result while other files are made.
// The map has no lock: the tests call this from their own body, before the work handed to
// OnThread.
const ExtraFile& ExtraOf(Extra extra) {
    static qn::test::TempDir folder("qn-builders");
    static std::map<Extra, ExtraFile> made;
    auto found = made.find(extra);
    if (found != made.end()) {
        return found->second;
    }
    qn::test::MuxRecipe r;
    r.seconds = 1.0;
    std::string name;
    switch (extra) {
        case Extra::AviAudioOnly:
            r.muxer = "avi";
            r.audio = {SmallAudio(AV_CODEC_ID_PCM_S16LE, 0)};
            name = "audio-only.avi";
            break;
        case Extra::AviDvSilent:
            r.muxer = "avi";
            r.hasVideo = true;
            r.video = SmallVideo(AV_CODEC_ID_DVVIDEO);
            // DV has fixed frame sizes, so the 176 x 144 of SmallVideo cannot be encoded. 720 x
            // 576 in 4:2:0 is the 625-line form, and its data rate follows from the format, hence
            // no bit rate.
            r.video.width = 720;
            r.video.height = 576;
            r.video.pixelFormat = AV_PIX_FMT_YUV420P;
            r.video.bitRate = 0;
            name = "silent-dv.avi";
            break;
        case Extra::RealMediaSilent:
            r.muxer = "rm";
            r.hasVideo = true;
            r.video = SmallVideo(AV_CODEC_ID_RV20);
            name = "silent.rm";
            break;
        case Extra::WmvSilent:
            r.muxer = "asf";
            r.hasVideo = true;
            r.video = SmallVideo(AV_CODEC_ID_WMV2);
            name = "silent.wmv";
            break;
        case Extra::Mp4Silent:
            r.muxer = "mp4";
            r.hasVideo = true;
            r.video = SmallVideo(AV_CODEC_ID_H264);
            name = "silent.mp4";
            break;
        case Extra::Mp4Mpeg2:
            r.muxer = "mp4";
            r.hasVideo = true;
            r.video = SmallVideo(AV_CODEC_ID_MPEG2VIDEO);
            r.audio = {SmallAudio(AV_CODEC_ID_AAC, 128000)};
            name = "mpeg2.mp4";
            break;
        case Extra::Mp4Mpeg4:
            r.muxer = "mp4";
            r.hasVideo = true;
            r.video = SmallVideo(AV_CODEC_ID_MPEG4);
            r.audio = {SmallAudio(AV_CODEC_ID_AAC, 128000)};
            name = "mpeg4.mp4";
            break;
        case Extra::MatroskaMjpeg:
            r.muxer = "matroska";
            r.hasVideo = true;
            r.video = SmallVideo(AV_CODEC_ID_MJPEG);
            // Motion JPEG stores full-range samples, which the J variant of the 4:2:0 pixel format
            // stands for.
            r.video.pixelFormat = AV_PIX_FMT_YUVJ420P;
            r.audio = {SmallAudio(AV_CODEC_ID_AC3, 192000)};
            name = "mjpeg.mkv";
            break;
        case Extra::None:
            break;
    }
    ExtraFile file;
    file.path = folder.path() + "/" + name;
    file.seconds = r.seconds;
    // Adding 0.5 before the cast rounds to the nearest whole frame: one second at 29.97 frames
    // gives 30.47 and so 30, where plain truncation would give 29. Without video the count is 0.
    file.frames = r.hasVideo ? static_cast<int>(r.seconds * r.frameRate + 0.5) : 0;
    std::string error;
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. The entry is stored whatever the outcome, so a failed write is reported
    // once and not tried again.
    EXPECT_TRUE(qn::test::WriteMuxRecipe(r, file.path, &error)) << error;
    return made.emplace(extra, file).first->second;
}

// One builder call with the state it must leave. The decoder, code, mask and count fields are
// checked after a failing build too, so a row with result 0 still lists the filters made before
// the failure.
struct Row {
    const char* name;
    Builder builder;
    // Gives the path, frame count and length unless extra names a file, which then replaces all
    // three.
    MediaFixture fixture;
    Extra extra;
    BOOL result;
    const CLSID* videoDecoder;  // its class (the media-object wrapper for a DMO); null: none
    const wchar_t* videoName;
    const CLSID* audioDecoder;  // null: none
    uint32_t code;              // kNoCode: as it was
    // Bits that must be set; others in the mask are ignored. With 0x10 a mask of 0x13 passes,
    // since 0x13 & 0x10 is 0x10. With 0 the check passes for any mask.
    uint32_t maskSet;
    uint32_t audioCount;
    // False in the rows whose result is 0, where there is no finished graph to play.
    bool run;
    uint32_t scheduleMode = 0;
};

// Lies outside the codes in the table, which run from 1 to 141. BuildAndPlay writes it before the
// build, so a row that expects it shows that the builder left the field alone.
constexpr uint32_t kNoCode = 0xFFFF;

// The name becomes part of the test's name, so it must be unique and hold just letters and digits.
// AviWithoutVideo shows how a failing row reads: the build answers 0, yet the DV decoder it had
// already added is still expected in its slot.
const Row kRows[] = {
    {"AviDv", Builder::Avi, MediaFixture::AviDv, Extra::None, 1, &CLSID_DvVideoDecoder, L"DV Video Decoder", nullptr, 1,
     0x10, 1, true},
    {"AviMpeg4", Builder::Avi, MediaFixture::AviMpeg4, Extra::None, 1, &CLSID_AviDecompressor, L"Avi Decompressor",
     &CLSID_ElecardAudioDecoder, 113, 0x10, 1, true},
    {"AviWithoutVideo", Builder::Avi, MediaFixture::AviDv, Extra::AviAudioOnly, 0, &CLSID_DvVideoDecoder,
     L"DV Video Decoder", nullptr, kNoCode, 0, 0, false},
    {"AviWithoutAudio", Builder::Avi, MediaFixture::AviDv, Extra::AviDvSilent, 1, &CLSID_DvVideoDecoder,
     L"DV Video Decoder", nullptr, kNoCode, 0, 0, true},
    {"Mxf", Builder::Mxf, MediaFixture::Mxf, Extra::None, 1, &CLSID_QuarnelMpegVideoDecoder, L"Mpeg Video Decoder",
     nullptr, 1, 0x10, 1, true},
    {"Flv", Builder::Flv, MediaFixture::Flv, Extra::None, 1, &CLSID_H264Decoder, L"Mpeg Video Decoder",
     &CLSID_ElecardAudioDecoder, 113, 0x10, 1, true},
    {"RealMedia", Builder::RealMedia, MediaFixture::RealMedia, Extra::None, 1, &CLSID_RealVideoDecoder,
     L"RealVideo Decoder", &CLSID_RealAudioDecoder, 131, 0x10, 1, true},
    {"RealMediaWithoutAudio", Builder::RealMedia, MediaFixture::RealMedia, Extra::RealMediaSilent, 0,
     &CLSID_RealVideoDecoder, L"RealVideo Decoder", nullptr, kNoCode, 0, 0, false},
    {"Wmv", Builder::Asf, MediaFixture::Wmv, Extra::None, 1, &CLSID_DMOWrapperFilter, L"ASF Video DMO",
     &CLSID_DMOWrapperFilter, kNoCode, 0, 0, true, CFilterGraph::kGraphClockSchedule},
    {"WmvWithoutAudio", Builder::Asf, MediaFixture::Wmv, Extra::WmvSilent, 0, &CLSID_DMOWrapperFilter, L"ASF Video DMO",
     &CLSID_DMOWrapperFilter, kNoCode, 0, 0, false},
    {"Mp4", Builder::Mp4, MediaFixture::Mp4, Extra::None, 1, &CLSID_H264Decoder, L"H264 Decoder",
     &CLSID_CoreAacAudioDecoder, kNoCode, 0x10, 1, true},
    {"Mp4Mpeg2", Builder::Mp4, MediaFixture::Mp4, Extra::Mp4Mpeg2, 1, &CLSID_QuarnelMpegVideoDecoder, L"Mpg Decoder",
     &CLSID_CoreAacAudioDecoder, kNoCode, 0x10, 1, true},
    {"Mp4Mpeg4", Builder::Mp4, MediaFixture::Mp4, Extra::Mp4Mpeg4, 1, &CLSID_DMOWrapperFilter, L"MP4s DMO",
     &CLSID_CoreAacAudioDecoder, kNoCode, 0x10, 1, true},
    {"MatroskaMjpeg", Builder::Mp4, MediaFixture::Matroska, Extra::MatroskaMjpeg, 1, &CLSID_H264Decoder,
     L"H264 Decoder", &CLSID_Ac3Filter, 100, 0x10, 1, true},
    {"Mp4WithoutAudio", Builder::Mp4, MediaFixture::Mp4, Extra::Mp4Silent, 1, &CLSID_H264Decoder, L"H264 Decoder",
     nullptr, kNoCode, 0, 0, true},
    {"Matroska", Builder::Mp4, MediaFixture::Matroska, Extra::None, 1, &CLSID_H264Decoder, L"H264 Decoder",
     &CLSID_Ac3Filter, 100, 0x10, 1, true},
    // MP2 in a transport stream comes as the MPEG-1 audio payload.
    {"Transport", Builder::Mp4, MediaFixture::Transport, Extra::None, 1, &CLSID_QuarnelMpegVideoDecoder, L"Mpg Decoder",
     &CLSID_ElecardAudioDecoder, 112, 0x10, 1, true},
    {"Wma", Builder::AudioFile, MediaFixture::Wma, Extra::None, 1, nullptr, nullptr, nullptr, 141, 0, 1, true},
    {"Wav", Builder::AudioFile, MediaFixture::Wav, Extra::None, 1, nullptr, nullptr, nullptr, 1, 0, 1, true},
    {"Mp3", Builder::AudioFile, MediaFixture::Mp3, Extra::None, 1, nullptr, nullptr, &CLSID_ElecardAudioDecoder, 113, 0,
     1, true},
};

// Gives an empty string for a null filter or a failed query, which matches no name in the table,
// so the comparison fails with a readable message instead of a crash.
std::wstring NameOf(IBaseFilter* filter) {
    FILTER_INFO info{};
    if (filter == nullptr || filter->QueryFilterInfo(&info) != S_OK) {
        return L"";
    }
    // QueryFilterInfo hands out a counted reference to the graph. Without this release the graph
    // would outlive its test.
    if (info.pGraph != nullptr) {
        info.pGraph->Release();
    }
    return info.achName;
}

// What opening the file leaves before the builder: the file source for the
// builders that keep it, the RealMedia source for RealMedia, no video
// renderer for audio files.
BOOL Build(BuilderGraph& b, Builder builder) {
    CFilterGraphTestAccess& a = b.access;
    CFilterGraph& g = b.graph;
    // The Avi and RealMedia builders take both types, Mxf and Flv take the video one, and the
    // other three take neither.
    const CMediaType video = MajorTemplate(MEDIATYPE_Video);
    const CMediaType audio = MajorTemplate(MEDIATYPE_Audio);
    // The builders write into the slots that the access object hands out, so the tests read the
    // results from the same places afterwards. Asf and Mp4 get a null in place of a source slot.
    switch (builder) {
        case Builder::Avi:
            return g.BuildAviGraph(b.Path(), &a.sourceFilter(), &a.demultiplexer(), &a.videoDecoder(),
                                   &a.audioDecoder(), &a.videoRenderer(), &a.audioRenderer(), video, audio, 0);
        case Builder::Mxf:
            return g.BuildMxfGraph(b.Path(), &a.sourceFilter(), &a.demultiplexer(), &a.videoDecoder(),
                                   &a.audioDecoder(), &a.videoRenderer(), &a.audioRenderer(), video);
        case Builder::Flv:
            return g.BuildFlvGraph(b.Path(), &a.sourceFilter(), &a.demultiplexer(), &a.videoDecoder(),
                                   &a.audioDecoder(), &a.videoRenderer(), &a.audioRenderer(), video);
        case Builder::RealMedia:
            return g.BuildRealMediaGraph(&a.realMediaSource(), &a.videoDecoder(), &a.audioDecoder(), &a.videoRenderer(),
                                         &a.audioRenderer(), video, audio);
        case Builder::Asf:
            return g.BuildAsfGraph(b.Path(), nullptr, &a.videoDecoder(), &a.audioDecoder(), &a.videoRenderer(),
                                   &a.audioRenderer());
        case Builder::Mp4:
            return g.BuildMp4Graph(b.Path(), nullptr, &a.videoDecoder(), &a.audioDecoder(), &a.videoRenderer(),
                                   &a.audioRenderer());
        case Builder::AudioFile:
            return g.BuildAudioFileGraph(b.Path(), &a.secondSource(), &a.audioParser(), &a.audioDecoder(),
                                         &a.audioRenderer());
    }
    // Each case returns, so this is reached just for a value outside the enum; 0 reads as a failed
    // build.
    return 0;
}

// Must run after the BuilderGraph is made and before Build. False means that the set-up failed:
// BuildAndPlay treats that as an error, while the truncation test accepts it as a refused file.
bool Prepare(BuilderGraph& b, Builder builder) {
    CFilterGraphTestAccess& a = b.access;
    // BuildRealMediaGraph takes no path, so the file must already be loaded into its source. The
    // chain stops at the first step that fails, and Load is not reached without the
    // IFileSourceFilter interface.
    if (builder == Builder::RealMedia) {
        return b.graph.AddFilterByCLSID(CLSID_RealMediaSource, L"RealMedia Source", a.realMediaSource().Put()) ==
                   S_OK &&
               a.realMediaSource().As(&a.fileSource()) == S_OK && a.fileSource()->Load(b.Path(), nullptr) == S_OK;
    }
    if (builder == Builder::AudioFile) {
        // The control pointer is cleared before the renderer goes, so that no interface pointer is
        // left behind in that slot once the filter has been removed.
        a.videoRendererControl() = nullptr;
        return b.graph.RemoveAndReleaseFilter(&a.videoRenderer()) == 1;
    }
    return true;
}

// True for the three builders that Build hands the sourceFilter slot. The answer goes to the
// BuilderGraph constructor.
bool KeepsSource(Builder builder) {
    return builder == Builder::Avi || builder == Builder::Mxf || builder == Builder::Flv;
}

// Both TEST_P bodies below run once for each row of kRows.
class Builders : public ::testing::TestWithParam<Row> {};

// Builds first and compares the state left behind, for failing rows as well, then plays the graph
// if the row says so. Filter pointers are looked at on the OnThread thread, where the graph is
// also made and destroyed.
TEST_P(Builders, BuildAndPlay) {
    const Row& row = GetParam();
    std::string path = qn::test::MediaFixturePath(row.fixture);
    int frames = qn::test::MediaFixtureInfo(row.fixture).frames;
    double seconds = qn::test::MediaFixtureInfo(row.fixture).seconds;
    if (row.extra != Extra::None) {
        const ExtraFile& extra = ExtraOf(row.extra);
        path = extra.path;
        frames = extra.frames;
        seconds = extra.seconds;
    }
    // An ASSERT in this body leaves just the lambda, not the test function; nothing follows the
    // call, so the test ends there all the same. The lambda uses the locals above by reference, so
    // they must live until it has finished.
    OnThread([&] {
        BuilderGraph b(path, KeepsSource(row.builder), row.scheduleMode);
        ASSERT_TRUE(b.ok);
        ASSERT_TRUE(Prepare(b, row.builder));
        CFilterGraphTestAccess& a = b.access;
        a.audioFormatCode() = kNoCode;
        EXPECT_EQ(Build(b, row.builder), row.result);
        if (row.videoDecoder == nullptr) {
            EXPECT_FALSE(a.videoDecoder());
        } else {
            // The class alone does not settle it. Wmv and Mp4Mpeg4 both show the media-object
            // wrapper and differ by name, and the H.264 decoder is named "Mpeg Video Decoder" by
            // the Flv builder but "H264 Decoder" by the Mp4 one.
            EXPECT_EQ(ClassOf(a.videoDecoder().Get()), *row.videoDecoder);
            EXPECT_EQ(NameOf(a.videoDecoder().Get()), row.videoName);
        }
        if (row.audioDecoder == nullptr) {
            EXPECT_FALSE(a.audioDecoder());
        } else {
            EXPECT_EQ(ClassOf(a.audioDecoder().Get()), *row.audioDecoder);
        }
        EXPECT_EQ(a.audioFormatCode(), row.code);
        EXPECT_EQ(a.streamMask() & row.maskSet, row.maskSet);
        EXPECT_EQ(a.audioCount(), row.audioCount);
        // AviMpeg4 is the one Avi row where the DV decoder must be absent. The other three expect
        // it present, the failing AviWithoutVideo included.
        if (row.builder == Builder::Avi) {
            // The DV decoder is gone once another decoder took the video.
            EXPECT_EQ(b.Holds(CLSID_DvVideoDecoder), *row.videoDecoder == CLSID_DvVideoDecoder);
        }
        // HasFatalFailure catches an ASSERT that failed inside a called helper, which returns from
        // that helper alone. Failed EXPECT checks do not stop the run, so a wrong name and a
        // playback fault can show in one go.
        if (!row.run || row.result != 1 || HasFatalFailure()) {
            return;
        }
        RendererRecord video;
        RendererRecord audio;
        ASSERT_TRUE(b.RunToEnd(&video, &audio));
        // A file without video has a count of 0 and no pictures to compare.
        if (frames > 0) {
            ExpectEveryFrameOnce(video, frames);
        }
        // A graph without an audio renderer, or with one that gives no probe, is judged by its
        // pictures alone.
        if (a.audioRenderer() && b.Probe(a.audioRenderer())) {
            ExpectAudioDuration(audio, seconds);
        }
    });
}

// A copy of the row's file cut to half its length: the builder gives 1 or 0
// without harm, and a built graph plays what decodes to its end.
TEST_P(Builders, TruncatedFileBuildsOrFailsCleanly) {
    const Row& row = GetParam();
    const std::string whole =
        row.extra != Extra::None ? ExtraOf(row.extra).path : qn::test::MediaFixturePath(row.fixture);
    // Static, so the rows share one folder. The copy keeps the original file name behind "half-",
    // extension included.
    static qn::test::TempDir folder("qn-truncated");
    const std::string cut = folder.path() + "/half-" + std::filesystem::path(whole).filename().string();
    {
        // Binary mode matters on Windows: text mode would turn CR LF pairs into LF and could stop
        // at a 0x1A byte, so the copy would no longer be a plain prefix of the file.
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened also gives no bytes, so this stops the test before it
        // would cut nothing into nothing.
        ASSERT_GT(bytes.size(), 0u);
        // The division rounds down: 1001 bytes leave 500. The temporary stream is destroyed at the
        // end of this statement, which flushes and closes the copy before the graph opens it.
        std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    }
    // The count of the whole file, used below as an upper limit for the pictures of the cut one.
    const int frames =
        row.extra != Extra::None ? ExtraOf(row.extra).frames : qn::test::MediaFixtureInfo(row.fixture).frames;
    OnThread([&] {
        BuilderGraph b(cut, KeepsSource(row.builder), row.scheduleMode);
        ASSERT_TRUE(b.ok);
        if (!Prepare(b, row.builder)) {
            return;  // the source refuses the cut file: the open fails before any builder
        }
        // The answer is not compared with row.result, since what survives the cut depends on where
        // the format keeps its index and headers. BOOL is an int, so the next check pins it to
        // exactly 0 or 1.
        const BOOL built = Build(b, row.builder);
        EXPECT_TRUE(built == 0 || built == 1);
        if (built != 1) {
            return;
        }
        RendererRecord video;
        // No audio record is asked for: the sound left in half a file has no length known
        // beforehand.
        ASSERT_TRUE(b.RunToEnd(&video, nullptr));
        EXPECT_LE(static_cast<int>(video.pictures.size()), frames);
        // A decoder may show a cut picture as the one before it; none goes back.
        for (size_t i = 1; i < video.pictures.size(); ++i) {
            EXPECT_GE(video.pictures[i].number, video.pictures[i - 1].number) << "picture " << i;
        }
    });
}

// Builds names such as Formats/Builders.BuildAndPlay/AviDv, so one row can be chosen with a test
// filter.
INSTANTIATE_TEST_SUITE_P(Formats, Builders, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The MPEG decoder's set-up, on the recording decoder: the neutral picture,
// the three switches, then decoding on; a refusal of that last call is
// passed over by the MXF builder and fails the MP4 one. Built, not run.
TEST(BuildersMpegDecoder, SetUpCallsAndTheDecodingAnswer) {
    struct Case {
        const char* name;
        Builder builder;
        std::string path;
        HRESULT answer;
        BOOL result;
    };
    // The Mp4 rows use the MPEG-2 file because the catalogue's MP4 fixture leads to the H.264
    // decoder instead, as kRows shows, and would not reach these calls.
    const std::vector<Case> cases = {
        {"Mxf", Builder::Mxf, qn::test::MediaFixturePath(MediaFixture::Mxf), S_OK, 1},
        {"MxfRefused", Builder::Mxf, qn::test::MediaFixturePath(MediaFixture::Mxf), E_FAIL, 1},
        {"Mp4", Builder::Mp4, ExtraOf(Extra::Mp4Mpeg2).path, S_OK, 1},
        {"Mp4Refused", Builder::Mp4, ExtraOf(Extra::Mp4Mpeg2).path, E_FAIL, 0},
    };
    // Compared as a whole, so a missing, extra or reordered call fails. The first four entries are
    // the picture values, 11, 13 and 15 the switches, and "1 1" turns decoding on. Refused cases
    // expect the same list, since the refusal comes with the last call.
    const std::vector<std::string> expected = {"3 0.0", "4 1.0", "5 0.0", "6 1.0", "11 1", "13 1", "15 1", "1 1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new journal and decoder per case keep the calls apart. The journal comes first because
        // the decoder class holds a pointer to it; destruction runs in reverse order, so the
        // journal goes last.
        qn::test::CallJournal journal;
        RecordingDecoderClass decoder(&journal, c.answer);
        ASSERT_TRUE(decoder.Registered());
        OnThread([&] {
            BuilderGraph b(c.path, KeepsSource(c.builder));
            ASSERT_TRUE(b.ok);
            EXPECT_EQ(Build(b, c.builder), c.result);
            // Expected in the failing Mp4Refused case too: the refused call does not clear the
            // decoder's control interface.
            EXPECT_TRUE(b.access.decoderControl());
            EXPECT_EQ(journal.Calls(), expected);
        });
    }
}

// Outside filters that are not installed: the FLV builder plays without
// sound, where the AVI and MXF builders fail.
TEST(BuildersMissingClasses, OnlyFlvOpensWithoutItsAudio) {
    struct Case {
        const char* name;
        Builder builder;
        MediaFixture fixture;
        bool withoutDecoders;  // else without the card's audio renderer
        BOOL result;
    };
    // AviMpeg4 is used rather than AviDv because the DV row needs no audio decoder and would not
    // notice the loss. MXF has none either, so it is tested without the renderer.
    const Case cases[] = {
        {"FlvWithoutDecoders", Builder::Flv, MediaFixture::Flv, true, 1},
        {"AviWithoutDecoders", Builder::Avi, MediaFixture::AviMpeg4, true, 0},
        {"MxfWithoutRenderer", Builder::Mxf, MediaFixture::Mxf, false, 0},
        {"FlvWithoutRenderer", Builder::Flv, MediaFixture::Flv, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnThread([&] {
            BuilderGraph b(qn::test::MediaFixturePath(c.fixture), true);
            ASSERT_TRUE(b.ok);  // the video renderer is made before the class goes
            // Held by pointer so that either set can be chosen and the refusal ended before
            // playback.
            std::unique_ptr<RefusedClasses> refused;
            if (c.withoutDecoders) {
                // Refuses the whole group, not just the Elecard decoder that kRows expects for
                // these files, so the builder cannot turn to another of them.
                refused.reset(new RefusedClasses({CLSID_Ac3Filter, CLSID_ElecardAudioDecoder, CLSID_CoreAacAudioDecoder,
                                                  CLSID_RealAudioDecoder, CLSID_FfdsAudioDecoder}));
            } else {
                refused.reset(new RefusedClasses({CLSID_QuarnelAudioRenderer}));
            }
            ASSERT_TRUE(refused->Registered());
            EXPECT_EQ(Build(b, c.builder), c.result);
            // Checks the decoder cases alone; with the renderer refused, a decoder may be present
            // or not.
            EXPECT_FALSE(b.access.audioDecoder() && c.withoutDecoders);
            // The builder has made its choices by now, so the classes can be given back before the
            // graph runs.
            refused.reset();
            if (c.result != 1) {
                return;
            }
            RendererRecord video;
            ASSERT_TRUE(b.RunToEnd(&video, nullptr));
            // Losing the sound must not cost a picture: the full frame count is still required.
            ExpectEveryFrameOnce(video, qn::test::MediaFixtureInfo(c.fixture).frames);
        });
    }
}

}  // namespace
