// The recording writers: numbered YUY2 pictures and a PCM tone, stamped with
// card times, recorded into AVI, MPEG program stream and ASF files that
// FFmpeg reads back and decodes.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/avfilters/core/Demuxer.h"
#include "platform/avfilters/core/MediaWriter.h"
#include "tests/platform/avfilters/core/PlaybackFixture.h"
#include "tests/support/FrameCode.h"
#include "tests/support/MediaInspector.h"

namespace qn::av {
namespace {

using qn::test::InspectMedia;
using qn::test::MediaInspection;

// Records generated pictures and sound through MediaWriter and reads the finished files back to
// compare them with what went in. WriteFrame makes numbered pictures and a continuous tone, Record
// feeds them in and ends both inputs, and InspectMedia decodes the result, so a lost, repeated or
// reordered picture shows in the numbers. A file is inspected only after its writer is gone and,
// for AVI, after the sink is closed. Further tests cover refused inputs and paths, a recording cut
// short, and two threads writing at once.
constexpr MediaTime kFrame = 400000;
// Far from zero on purpose: the stamps in the file must count from the first frame, so a writer
// that passed card times through would fail the check of times below.
constexpr MediaTime kCardTime = 987654321000;  // where the card's clock stood at the first frame
// 48,000 samples a second times 0.04 s, so one block of sound lasts exactly as long as one
// picture.
constexpr int kSamplesPerFrame = 1920;         // 7,680 bytes of 48 kHz stereo

std::string OutputPath(const std::string& name) { return qn::test::MediaFixtureFolder() + "/" + name; }

// Frame `i` of a push source: picture `i` and 40 ms of tone.
void WriteFrame(MediaWriter& w, int width, int height, int i, bool video = true, bool audio = true) {
    if (video) {
        // YUY2 takes two bytes a pixel: 720 x 576 gives 829,440 bytes, with rows of 1,440.
        std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 2);
        qn::test::FillYuy2Frame(picture.data(), width, height, i);
        ASSERT_TRUE(w.WriteVideo(picture.data(), width * 2, kCardTime + i * kFrame));
    }
    if (audio) {
        std::vector<int16_t> pcm(kSamplesPerFrame * 2);
        // The tone starts at sample i x 1920, so it runs on across the blocks without a jump.
        qn::test::FillTone(pcm.data(), kSamplesPerFrame, 2, 48000, static_cast<int64_t>(i) * kSamplesPerFrame);
        // The writer takes a size in bytes: 3,840 values of two bytes each are 7,680.
        ASSERT_TRUE(w.WriteAudio(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2, kCardTime + i * kFrame));
    }
}

// Ending an input reports whether all inputs have now ended: false for the video while the sound
// is still open, true for the sound that closes the set. Both ends come before Finish.
void Record(MediaWriter& w, int width, int height, int frames) {
    for (int i = 0; i < frames; ++i) {
        WriteFrame(w, width, height, i);
    }
    EXPECT_FALSE(w.EndVideo());
    EXPECT_TRUE(w.EndAudio());
    EXPECT_TRUE(w.Finish());
}

const VideoInputFormat kSd{720, 576, {25, 1}};
const AudioInputFormat kStereo{48000, 2};

// An AVI recording as the AVI mux writes it: through the file writer's sink.
struct AviFile {
    // If the sink cannot be created the writer stays null as well, so tests need to check only the
    // writer.
    explicit AviFile(const std::string& path) {
        int code = 0;
        sink = FileByteSink::Create(path, &code);
        if (sink) {
            writer = MediaWriter::Create(AviWriterSettings(), &kSd, &kStereo, sink.get(), &error);
        }
    }
    // Declared before the writer, which works on it through a raw pointer. Members are destroyed
    // in reverse order, so the writer goes first and its sink is still there.
    std::unique_ptr<FileByteSink> sink;
    std::unique_ptr<MediaWriter> writer;
    std::string error;
};

TEST(MediaWriterTest, AviHoldsRawYuy2AndPcm) {
    const std::string path = OutputPath("record.avi");
    AviFile file(path);
    ASSERT_TRUE(file.writer) << file.error;
    auto& w = file.writer;
    auto& sink = file.sink;
    Record(*w, 720, 576, 50);
    // The writer must be gone before its sink is closed, and the sink closed before the file is
    // read.
    w.reset();
    ASSERT_EQ(sink->Close(), 0);
    const MediaInspection r = InspectMedia(path);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.format, "avi");
    ASSERT_EQ(r.streams.size(), 2u);
    const auto& v = *r.First("video");
    EXPECT_EQ(v.codec, "rawvideo");
    EXPECT_EQ(v.pixelFormat, "yuyv422");
    EXPECT_EQ(v.width, 720);
    EXPECT_EQ(v.height, 576);
    EXPECT_DOUBLE_EQ(v.frameRate, 25.0);
    EXPECT_EQ(v.frames, 50);
    EXPECT_TRUE(qn::test::RisesByOne(v.numbers));
    const auto& a = *r.First("audio");
    EXPECT_EQ(a.codec, "pcm_s16le");
    EXPECT_EQ(a.sampleRate, 48000);
    EXPECT_EQ(a.channels, 2);
    // 50 blocks of 1,920 samples; PCM has no encoder frames, so the count is exact.
    EXPECT_EQ(a.samples, 96000);
}

struct MpegCase {
    int width, height, frames;
    int level;  // libavcodec's number: 8 main, 4 high
};

class MpegWriterTest : public ::testing::TestWithParam<MpegCase> {};

// Runs once with standard and once with high definition pictures, whose heights select the
// writer's settings and lead to different levels.
TEST_P(MpegWriterTest, ProgramStreamOfMpeg2AndMp2) {
    const MpegCase& c = GetParam();
    const std::string path = OutputPath("record.mpg");
    const VideoInputFormat input{c.width, c.height, {25, 1}};
    std::string error;
    int code = -1;
    // The code starts at -1, so finding 0 afterwards proves that the call set it.
    auto w = MediaWriter::CreateFile(MpegProgramWriterSettings(c.height), &input, &kStereo, path, &error, &code);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(code, 0);
    Record(*w, c.width, c.height, c.frames);
    w.reset();
    const MediaInspection r = InspectMedia(path);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.format, "mpeg");
    const auto& v = *r.First("video");
    EXPECT_EQ(v.codec, "mpeg2video");
    EXPECT_EQ(v.pixelFormat, "yuv420p");
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    // Every picture, the B pictures held by the encoder included.
    EXPECT_EQ(v.frames, c.frames);
    EXPECT_TRUE(qn::test::RisesByOne(v.numbers));
    // Key frames stand at a fixed distance of 12 pictures, for instance 0, 12 and 24 in the
    // recording of 25.
    for (size_t k = 1; k < v.keyFrames.size(); ++k) {
        EXPECT_EQ(v.keyFrames[k] - v.keyFrames[k - 1], 12);
    }
    const auto& a = *r.First("audio");
    EXPECT_EQ(a.codec, "mp2");
    EXPECT_EQ(a.sampleRate, 48000);
    EXPECT_EQ(a.channels, 2);
    // MP2 codes sound in frames of 1,152 samples, so the length may differ from the input by up to
    // one such frame.
    EXPECT_NEAR(static_cast<double>(a.samples), c.frames * kSamplesPerFrame, 1152);
    auto d = test::OpenFile(path);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Streams()[0].format.level, c.level);
    EXPECT_EQ(d->Streams()[0].format.chromaFormat, 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MpegWriterTest,
                         ::testing::Values(MpegCase{720, 576, 250, 8}, MpegCase{1280, 720, 25, 4}),
                         [](const ::testing::TestParamInfo<MpegCase>& info) {
                             // Gives 576Lines and 720Lines; a further case needs a height of its
                             // own to keep the names unique.
                             return std::to_string(info.param.height) + "Lines";
                         });

class AsfWriterTest : public ::testing::TestWithParam<bool> {};

// The parameter chooses between constant quality and a bit rate. Both must keep every picture and
// scale 720 x 576 down to the profile's size.
TEST_P(AsfWriterTest, ScaledWmv2AndWma2) {
    AsfProfileSettings profile;  // 360 x 288, a key frame at least every 200 pictures
    profile.constantQuality = GetParam();
    profile.quality = 80;
    const std::string path = OutputPath("record.wmv");
    std::string error;
    int code = 0;
    auto w = MediaWriter::CreateFile(AsfWriterSettings(profile), &kSd, &kStereo, path, &error, &code);
    ASSERT_TRUE(w) << error;
    Record(*w, 720, 576, 250);
    w.reset();
    const MediaInspection r = InspectMedia(path);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.format, "asf");
    const auto& v = *r.First("video");
    EXPECT_EQ(v.codec, "wmv2");
    EXPECT_EQ(v.width, 360);
    EXPECT_EQ(v.height, 288);
    EXPECT_EQ(v.frames, 250);
    EXPECT_TRUE(qn::test::RisesByOne(v.numbers));
    ASSERT_FALSE(v.keyFrames.empty());
    EXPECT_EQ(v.keyFrames.front(), 0);
    for (size_t k = 1; k < v.keyFrames.size(); ++k) {
        EXPECT_LE(v.keyFrames[k] - v.keyFrames[k - 1], 200);
    }
    // The loop above measures only between key frames; this covers the stretch from the last one
    // to the end. With 250 pictures the last key frame must be number 50 or later.
    EXPECT_LE(v.frames - v.keyFrames.back(), 200);
    const auto& a = *r.First("audio");
    EXPECT_EQ(a.codec, "wmav2");
    EXPECT_EQ(a.sampleRate, 48000);
    EXPECT_EQ(a.channels, 2);
    // 250 pictures of 40 ms are 10 s, allowed to differ by one picture.
    EXPECT_NEAR(static_cast<double>(r.duration), 10.0 * kUnitsPerSecond, static_cast<double>(kFrame));
}

INSTANTIATE_TEST_SUITE_P(RateControl, AsfWriterTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "ConstantQuality" : "BitRate";
});

TEST(MediaWriterTest, PathsThatCannotBeWrittenFailAndLeaveNothing) {
    const std::string file = OutputPath("plain-file");
    // The temporary stream is closed at the end of the statement, leaving an ordinary file that
    // the third case then uses as if it were a folder.
    std::ofstream(file) << "x";
    struct Case {
        std::string path;
        int code;
    };
    for (const Case& c :
         {Case{"", ENOENT}, Case{OutputPath("missing-folder/out.avi"), ENOENT}, Case{file + "/out.avi", ENOTDIR}}) {
        std::string error;
        int code = 0;
        auto w = MediaWriter::CreateFile(AviWriterSettings(), &kSd, &kStereo, c.path, &error, &code);
        EXPECT_FALSE(w) << c.path;
        EXPECT_EQ(code, c.code) << c.path;
        EXPECT_FALSE(error.empty());
        // An empty path names no file to look for, so the check is left out for it.
        if (!c.path.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.path));
        }
    }
}

// Tries an odd width, a frame rate of zero, six channels and no input at all. YUY2 stores pixels
// in pairs, which a width of 721 cannot fill.
TEST(MediaWriterTest, RefusedInputsWriteNothing) {
    const std::string path = OutputPath("refused.mpg");
    const VideoInputFormat odd{721, 576, {25, 1}};
    const VideoInputFormat noRate{720, 576, {0, 1}};
    const AudioInputFormat six{48000, 6};
    std::string error;
    int code = 0;
    EXPECT_FALSE(MediaWriter::CreateFile(MpegProgramWriterSettings(576), &odd, &kStereo, path, &error, &code));
    EXPECT_FALSE(MediaWriter::CreateFile(MpegProgramWriterSettings(576), &noRate, &kStereo, path, &error, &code));
    EXPECT_FALSE(MediaWriter::CreateFile(MpegProgramWriterSettings(576), &kSd, &six, path, &error, &code));
    EXPECT_FALSE(MediaWriter::CreateFile(MpegProgramWriterSettings(576), nullptr, nullptr, path, &error, &code));
    // All four attempts share this path, so one check at the end catches a file left by any of
    // them.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A recording stopped before its inputs end is finished all the same: the
// file reads back whole with what was written.
TEST(MediaWriterTest, StoppedEarlyStillReadsBackWhole) {
    const std::string path = OutputPath("stopped.mpg");
    std::string error;
    int code = 0;
    {
        // The writer lives only in this scope; its destructor completes the file before the
        // inspection below opens it.
        auto w = MediaWriter::CreateFile(MpegProgramWriterSettings(576), &kSd, &kStereo, path, &error, &code);
        ASSERT_TRUE(w) << error;
        for (int i = 0; i < 30; ++i) {
            WriteFrame(*w, 720, 576, i);
        }
        EXPECT_FALSE(w->Ended());
        // Destroyed without Finish, as at Stop.
    }
    const MediaInspection r = InspectMedia(path);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.decodeErrors, 0);
    EXPECT_EQ(r.First("video")->frames, 30);
    EXPECT_TRUE(qn::test::RisesByOne(r.First("video")->numbers));
}

// The push sources deliver on threads of their own; a missed picture leaves
// its place on the frame grid empty.
TEST(MediaWriterTest, InputsFromTwoThreads) {
    const std::string path = OutputPath("threads.avi");
    AviFile file(path);
    ASSERT_TRUE(file.writer) << file.error;
    auto& w = file.writer;
    auto& sink = file.sink;
    std::thread video([&] {
        for (int i = 0; i < 50; ++i) {
            // Leaves out picture 20 only, so 49 pictures are written while the sound keeps all its
            // 50 blocks.
            if (i != 20) {
                WriteFrame(*w, 720, 576, i, true, false);
            }
        }
        // Which thread ends its input last is not fixed, so the results of the two end calls are
        // not checked here; Ended is asked after both joins.
        w->EndVideo();
    });
    std::thread audio([&] {
        for (int i = 0; i < 50; ++i) {
            WriteFrame(*w, 720, 576, i, false, true);
        }
        w->EndAudio();
    });
    video.join();
    audio.join();
    EXPECT_TRUE(w->Ended());
    EXPECT_TRUE(w->Finish());
    EXPECT_EQ(w->VideoFrames(), 49);
    EXPECT_EQ(w->AudioSamples(), 96000);
    w.reset();
    sink->Close();
    const MediaInspection r = InspectMedia(path);
    ASSERT_TRUE(r.opened) << r.error;
    const auto& v = *r.First("video");
    ASSERT_EQ(v.frames, 49);
    EXPECT_EQ(v.numbers[19], 19);
    EXPECT_EQ(v.numbers[20], 21);
    // Entry 20 holds picture 21 at 21 x 400,000 = 8,400,000 units, or 840 ms. Closing the gap
    // would have put it at 800 ms and moved all later pictures ahead of the sound.
    EXPECT_EQ(v.times[20], 21 * kFrame);
    EXPECT_EQ(r.First("audio")->samples, 96000);
}

}  // namespace
}  // namespace qn::av
