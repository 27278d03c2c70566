// Recordings read back: a producer thread fills the recorder queues as the
// engine does (64 video and 64 audio records) with numbered pictures and a
// tone that clicks every second, the recorder records them into a file, and
// libavformat reads the file back: the stream parameters, every picture in
// order with its chroma, the key frames and B frames, the audio's length and
// the clicks beside their pictures, the file's size, and the kit's stream
// analyser passes it with its duration; and with the 4:2:2 format, the wide
// aspect and a file name that is not ASCII.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "tests/sdk/graphs/RecorderQueueFixture.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/TempDir.h"

QN_SIM_TEST_ENVIRONMENT("ffround", 0);

namespace {

namespace fs = std::filesystem;
using qn::test::ChromaRows;
using qn::test::InspectedStream;
using qn::test::kFrame100ns;
using qn::test::MediaInspection;
using qn::test::RecorderQueuePairs;

constexpr int kClickEvery = 25;

struct Recording {
    std::string path;
    int frames = 0;
    ChromaRows chroma;
    EncoderVideoConfig config{4200000, 0, 4.0f, 3.0f};
};

// Records the frames through a recorder: open, start, a producer fills the
// queues, wait until every record is back free, stop, close.
void Record(const Recording& r) {
    qn::test::RecorderLog log;
    CFFmpegEncoderPro recorder(&log.writer);
    ASSERT_TRUE(qn::test::LoadRecorder(recorder));
    ASSERT_EQ(recorder.SetConfig(&r.config), 1u);
    RecorderQueuePairs queues(64);
    ASSERT_TRUE(queues.GiveTo(recorder));
    ASSERT_EQ(recorder.OpenFile(qn::os::Utf8ToWide(r.path).c_str()), 1u);
    ASSERT_EQ(recorder.StartEncoderThread(), 1u);
    // The card's clock does not start at 0.
    const int64_t t0 = 1000 * kFrame100ns;
    bool queued = true;
    std::thread producer([&] {
        for (int k = 0; k < r.frames && queued; ++k) {
            queued = queues.QueueVideo(t0 + k * kFrame100ns, k, r.chroma) &&
                     queues.QueueAudio(t0 + k * kFrame100ns, k, kClickEvery);
        }
    });
    producer.join();
    EXPECT_TRUE(queued);
    EXPECT_TRUE(queues.WaitAllFree(120000)) << "all " << 2 * queues.records() << " records back free";
    EXPECT_EQ(recorder.StopEncoderThread(), 1u);
    EXPECT_EQ(recorder.CloseFile(), 1u);
    EXPECT_EQ(log.Count("Audiostamp"), 1u) << "only the first step's: " << log.Text();
}

// The sample indices where a click starts: loud after at least half a second of tone.
std::vector<size_t> Clicks(const std::vector<int16_t>& pcm) {
    std::vector<size_t> clicks;
    for (size_t i = 0; i < pcm.size(); ++i) {
        if (std::abs(pcm[i]) > 20000 && (clicks.empty() || i - clicks.back() > 24000)) clicks.push_back(i);
    }
    return clicks;
}

void ExpectPicturesAndChroma(const InspectedStream& v, int frames, int cb, int cr) {
    EXPECT_EQ(v.frames, frames);
    EXPECT_TRUE(qn::test::RisesByOne(v.numbers)) << "every picture once, in order";
    ASSERT_EQ(v.meanCb.size(), static_cast<size_t>(frames));
    int off = 0;
    for (int i = 0; i < frames; ++i) off += std::abs(v.meanCb[i] - cb) > 4 || std::abs(v.meanCr[i] - cr) > 4;
    EXPECT_EQ(off, 0) << "Cb " << v.meanCb[0] << " against " << cb << ", Cr " << v.meanCr[0] << " against " << cr;
}

TEST(RecorderRoundTrip, TenSecondsComeBackFrameForFrameWithTheirSoundBesideThem) {
    qn::test::TempDir dir("qn-roundtrip");
    Recording r;
    r.path = dir.path() + "/take.mpg";
    r.frames = 250;
    ASSERT_NO_FATAL_FAILURE(Record(r));

    const MediaInspection file = qn::test::InspectMedia(r.path);
    ASSERT_TRUE(file.opened) << file.error;
    EXPECT_EQ(file.format, "mpeg");
    EXPECT_EQ(file.decodeErrors, 0);
    const InspectedStream* v = file.First("video");
    const InspectedStream* a = file.First("audio");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(v->codec, "mpeg2video");
    EXPECT_EQ(v->width, 720);
    EXPECT_EQ(v->height, 576);
    EXPECT_EQ(v->pixelFormat, "yuv420p");
    EXPECT_DOUBLE_EQ(v->frameRate, 25.0);
    EXPECT_EQ(v->aspectNum, 16);
    EXPECT_EQ(v->aspectDen, 15);
    EXPECT_EQ(v->fieldOrder, "tt");
    EXPECT_EQ(v->topFieldFirst, 250);
    EXPECT_EQ(v->bitRate, 4200000) << "the sequence header rate";
    std::vector<int> keys;
    for (int k = 0; k < 250; k += 12) keys.push_back(k);
    EXPECT_EQ(v->keyFrames, keys);
    EXPECT_NE(v->pictureTypes.find('B'), std::string::npos) << v->pictureTypes;
    ExpectPicturesAndChroma(*v, 250, r.chroma.Cb420(), r.chroma.Cr420());

    EXPECT_EQ(a->codec, "mp2");
    EXPECT_EQ(a->sampleRate, 48000);
    EXPECT_EQ(a->channels, 2);
    EXPECT_EQ(a->bitRate, 224000);
    EXPECT_NEAR(static_cast<double>(a->samples), 479232.0, 1152.0);
    const std::vector<size_t> clicks = Clicks(a->pcm);
    ASSERT_EQ(clicks.size(), 10u);
    ASSERT_EQ(v->times.size(), 250u);
    for (size_t c = 0; c < clicks.size(); ++c) {
        const int64_t heard = a->audioStart + static_cast<int64_t>(clicks[c]) * 10000000 / 48000;
        const int64_t shown = v->times[c * kClickEvery];
        EXPECT_LE(std::llabs(heard - shown), kFrame100ns) << "click " << c << " at " << heard << ", picture " << shown;
    }

    const double bytes = static_cast<double>(fs::file_size(r.path));
    EXPECT_NEAR(bytes, 4424000.0 * 10 / 8, 0.1 * 4424000.0 * 10 / 8);

    // The kit's own analyser trusts the file's stamps and finds its ten seconds.
    CMpegStreamAnalyser analysed{std::string_view(r.path)};
    int64_t analysedDuration = 0;
    EXPECT_EQ(analysed.AnalyseFile("mpg", 100, &analysedDuration), kAnalysisPassed);
    CMpegStreamAnalyser reader{std::string_view(r.path)};
    ASSERT_NE(reader.OpenFile(), 0u);
    PackType type = kPackTypeNone;
    uint64_t offset = 0;
    ASSERT_EQ(reader.DetectPackType(&type, &offset), 1u);
    EXPECT_EQ(type, kPackTypeMpeg2);
    float rate = 0.0f;
    ASSERT_EQ(reader.GetMpeg2FrameRate(&rate), 1u);
    EXPECT_FLOAT_EQ(rate, 25.0f);
    int64_t duration = 0;
    ASSERT_EQ(reader.GetMpeg2Duration(&duration, rate, offset), 1u);
    EXPECT_NEAR(static_cast<double>(duration), 100000000.0, static_cast<double>(kFrame100ns));
    reader.CloseFile();
}

TEST(RecorderRoundTrip, The422FormatAndTheWideAspectUnderANameThatIsNotAscii) {
    qn::test::TempDir dir("qn-roundtrip");
    Recording r;
    r.path = dir.path() + "/录像 été.mpg";
    r.frames = 36;
    r.config = EncoderVideoConfig{6000000, 4, 16.0f, 9.0f};
    ASSERT_NO_FATAL_FAILURE(Record(r));
    ASSERT_TRUE(fs::exists(fs::u8path(r.path))) << "the name as given";

    const MediaInspection file = qn::test::InspectMedia(r.path);
    ASSERT_TRUE(file.opened) << file.error;
    const InspectedStream* v = file.First("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->pixelFormat, "yuv422p");
    EXPECT_EQ(v->aspectNum, 64);
    EXPECT_EQ(v->aspectDen, 45);
    EXPECT_EQ(v->bitRate, 6000000);
    // 4:2:2 keeps every row's chroma; the bottom half's mean is that of an even and an odd row.
    ExpectPicturesAndChroma(*v, 36, (r.chroma.cbEven + r.chroma.cbOdd) / 2, (r.chroma.crEven + r.chroma.crOdd) / 2);
}

}  // namespace
