// The FFmpeg recorder on Debian's FFmpeg: its setters and what an opened file
// is set up with, the failures of an opening (nothing left open, nothing
// leaked), the decoding stamps each opening's first packets are checked
// against, and its encoder thread: the first step encodes audio and the drift
// line comes once, a stop while the thread waits encodes nothing, starts it
// refuses, a file whose writes fail ends the thread with one line naming the
// file and the error (the file keeps what was written), and a write that
// stalls past the stop's bound leaves the thread to end on its own with what
// it uses, touching no queue again.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "sdk/graphs/recorder/FileOutput.h"
#include "tests/sdk/graphs/RecorderQueueFixture.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/TempDir.h"

QN_SIM_TEST_ENVIRONMENT("ffrec", 0);

namespace {

namespace fs = std::filesystem;
using qn::test::kFrame100ns;
using qn::test::RecorderLog;
using qn::test::RecorderQueuePairs;

std::wstring Wide(const std::string& path) { return qn::os::Utf8ToWide(path); }

class Recorder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qn::test::LoadRecorder(recorder)); }
    void TearDown() override {
        recorder.StopEncoderThread();
        recorder.CloseFile();
        EXPECT_TRUE(qn::test::WaitNoEncoderThread(20000));
    }
    std::string File(const std::string& name) const { return dir.path() + "/" + name; }
    uint32_t Open(const std::string& name) { return recorder.OpenFile(Wide(File(name)).c_str()); }
    const AVCodecContext* Video() const { return recorder.Output()->VideoCodec(); }
    const AVCodecContext* Audio() const { return recorder.Output()->AudioCodec(); }

    qn::test::TempDir dir{"qn-recorder"};
    RecorderLog log;
    CFFmpegEncoderPro recorder{&log.writer};
};

TEST_F(Recorder, AnOpenedFileHasTheCardsVideoAndAudioSettingsBeforeAnyFrame) {
    ASSERT_EQ(Open("defaults.mpg"), 1u);
    ASSERT_NE(recorder.Output(), nullptr);
    EXPECT_STREQ(recorder.Output()->Format()->oformat->name, "dvd");
    const AVCodecContext* v = Video();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec_id, AV_CODEC_ID_MPEG2VIDEO);
    EXPECT_EQ(v->width, 720);
    EXPECT_EQ(v->height, 576);
    EXPECT_EQ(v->time_base.num, 1);
    EXPECT_EQ(v->time_base.den, 25);
    for (const int64_t rate : {v->bit_rate, v->rc_max_rate, v->rc_min_rate}) EXPECT_EQ(rate, 4200000);
    EXPECT_EQ(v->bit_rate_tolerance, 4200000);
    EXPECT_EQ(v->rc_buffer_size, 4200000);
    EXPECT_EQ(v->rc_initial_buffer_occupancy, 2520000);
    EXPECT_EQ(v->gop_size, 12);
    EXPECT_EQ(v->max_b_frames, 2);
    EXPECT_EQ(v->pix_fmt, AV_PIX_FMT_YUV420P);
    EXPECT_NE(v->flags & AV_CODEC_FLAG_PASS1, 0);
    EXPECT_EQ(v->sample_aspect_ratio.num, 16);
    EXPECT_EQ(v->sample_aspect_ratio.den, 15);
    EXPECT_EQ(recorder.Output()->PictureChroma(), qn::recorder::FileOutput::Chroma::Planar420);
    const AVCodecContext* a = Audio();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec_id, AV_CODEC_ID_MP2);
    EXPECT_EQ(a->bit_rate, 224000);
    EXPECT_EQ(a->sample_rate, 48000);
    EXPECT_EQ(a->ch_layout.nb_channels, 2);
    EXPECT_EQ(a->frame_size, 1152);
    EXPECT_EQ(recorder.Output()->SamplesPerFrame(), 1152);
    double position = -1.0;
    EXPECT_EQ(recorder.GetVideoPosition(&position), 1u);
    EXPECT_EQ(position, 0.0);
}

TEST_F(Recorder, SettersRefuseWhatTheyCannotTakeAndActOnTheNextOpening) {
    EXPECT_EQ(recorder.SetVideoSize(352, 288), 1u);
    EXPECT_EQ(recorder.SetVideoSize(721, 576), 0u);
    EXPECT_EQ(recorder.SetVideoSize(720, 577), 0u);
    EXPECT_EQ(recorder.SetConfig(nullptr), 0u);
    CKxQueue<MediaFrame> q(10);
    EXPECT_EQ(recorder.SetVideoQueues(nullptr, &q), 0u);
    EXPECT_EQ(recorder.SetVideoQueues(&q, nullptr), 0u);
    EXPECT_EQ(recorder.SetAudioQueues(nullptr, &q), 0u);
    EXPECT_EQ(recorder.SetAudioQueues(&q, nullptr), 0u);
    ASSERT_EQ(Open("small.mpg"), 1u);
    EXPECT_EQ(Video()->width, 352) << "the refused sizes kept the one before";
    EXPECT_EQ(Video()->height, 288);

    const qn::recorder::FileOutput* first = recorder.Output();
    const EncoderVideoConfig wide{8000000, 4, 16.0f, 9.0f};
    EXPECT_EQ(recorder.SetConfig(&wide), 1u);
    EXPECT_EQ(recorder.SetVideoSize(720, 576), 1u);
    EXPECT_EQ(Open("other.mpg"), 1u) << "open already";
    EXPECT_EQ(recorder.Output(), first);
    EXPECT_FALSE(fs::exists(File("other.mpg")));
    EXPECT_EQ(Video()->bit_rate, 4200000) << "the running file keeps its settings";
    EXPECT_EQ(Video()->width, 352);

    EXPECT_EQ(recorder.CloseFile(), 1u);
    EXPECT_EQ(recorder.CloseFile(), 1u) << "nothing open";
    ASSERT_EQ(Open("wide.mpg"), 1u);
    EXPECT_EQ(Video()->bit_rate, 8000000);
    EXPECT_EQ(Video()->bit_rate_tolerance, 8000000);
    EXPECT_EQ(Video()->rc_initial_buffer_occupancy, 4800000);
    EXPECT_EQ(Video()->pix_fmt, AV_PIX_FMT_YUV422P);
    EXPECT_EQ(recorder.Output()->PictureChroma(), qn::recorder::FileOutput::Chroma::Planar422);
    EXPECT_EQ(Video()->width, 720);
    EXPECT_EQ(Video()->sample_aspect_ratio.num, 64);
    EXPECT_EQ(Video()->sample_aspect_ratio.den, 45);
}

TEST_F(Recorder, AFailedOpeningGivesZeroAndLeavesNothingOpen) {
    struct Case {
        const char* name;
        std::string path;
        EncoderVideoConfig config;
        const char* line;
    };
    const EncoderVideoConfig good{4200000, 0, 4.0f, 3.0f};
    const Case cases[] = {
        {"a missing folder", File("missing/x.mpg"), good, "the file failed"},
        {"a folder nobody may write to", "/proc/qn-recorder-test.mpg", good, "the file failed"},
        {"a pixel format the encoder refuses",
         File("rgb.mpg"),
         {4200000, AV_PIX_FMT_RGB24, 4.0f, 3.0f},
         "the video encoder failed"},
        {"a bit rate the encoder refuses", File("zero.mpg"), {-5, 0, 4.0f, 3.0f}, "the video encoder failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(recorder.SetConfig(&c.config), 1u);
        const uint32_t lines = log.Count(c.line);
        EXPECT_EQ(recorder.OpenFile(Wide(c.path).c_str()), 0u);
        EXPECT_EQ(recorder.Output(), nullptr);
        EXPECT_FALSE(fs::exists(c.path));
        EXPECT_EQ(log.Count(c.line), lines + 1) << log.Text();
        RecorderQueuePairs queues(2);
        ASSERT_TRUE(queues.GiveTo(recorder));
        EXPECT_EQ(recorder.StartEncoderThread(), 0u) << "no output to run on";
        EXPECT_EQ(recorder.CloseFile(), 1u);
    }
    EXPECT_EQ(recorder.OpenFile(nullptr), 0u);
    EXPECT_EQ(recorder.OpenFile(L""), 0u);
    ASSERT_EQ(recorder.SetConfig(&good), 1u);
    EXPECT_EQ(Open("after.mpg"), 1u) << "the failures left nothing in the way";
}

TEST_F(Recorder, StartsAreRefusedWithoutOutputQueuesOrWhenRunningAndAStopWithoutThreadGivesZero) {
    EXPECT_EQ(recorder.StopEncoderThread(), 0u);
    RecorderQueuePairs queues(2);
    ASSERT_TRUE(queues.GiveTo(recorder));
    EXPECT_EQ(recorder.StartEncoderThread(), 0u) << "nothing open";
    CFFmpegEncoderPro bare(&log.writer);
    ASSERT_TRUE(qn::test::LoadRecorder(bare));
    ASSERT_EQ(bare.OpenFile(Wide(File("bare.mpg")).c_str()), 1u);
    EXPECT_EQ(bare.StartEncoderThread(), 0u) << "no queues";
    ASSERT_EQ(Open("run.mpg"), 1u);
    ASSERT_EQ(recorder.StartEncoderThread(), 1u);
    EXPECT_EQ(recorder.StartEncoderThread(), 0u) << "runs already";
    EXPECT_EQ(recorder.StopEncoderThread(), 1u);
    EXPECT_EQ(recorder.StopEncoderThread(), 0u);
    EXPECT_EQ(recorder.StartEncoderThread(), 1u) << "a stopped thread starts again on the open file";
    EXPECT_EQ(recorder.StopEncoderThread(), 1u) << "before the queues go";
}

TEST_F(Recorder, TheFirstStepEncodesAudioAndTheDriftLineComesOnceAStopWhileWaitingEncodesNothing) {
    RecorderQueuePairs queues(4);
    ASSERT_TRUE(queues.GiveTo(recorder));
    ASSERT_EQ(Open("first.mpg"), 1u);
    const int64_t t = 250 * kFrame100ns;
    ASSERT_TRUE(queues.QueueAudio(t, 0));
    ASSERT_EQ(recorder.StartEncoderThread(), 1u);
    // Both encoders have had nothing: audio goes first, and its time is 250
    // frames past the video's, which has none yet.
    ASSERT_TRUE(log.WaitFor(" Audiostamp > VideoStamp  250 ", 10000)) << log.Text();
    ASSERT_TRUE(queues.QueueVideo(t, 0));
    ASSERT_TRUE(queues.QueueAudio(t + kFrame100ns, 1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queues.videoFree.GetCount() != 4 && std::chrono::steady_clock::now() < deadline) qn::os::Sleep(1);
    EXPECT_EQ(queues.videoFree.GetCount(), 4u) << "the video frame went back";
    // Audio again (1,152 of 1,920 pairs given against a frame), then the
    // video position of the step that waits for a second video frame.
    double position = 0.0;
    while (std::chrono::steady_clock::now() < deadline && position != 0.04) {
        recorder.GetVideoPosition(&position);
        qn::os::Sleep(1);
    }
    ASSERT_EQ(position, 0.04);
    EXPECT_EQ(recorder.StopEncoderThread(), 1u);
    EXPECT_EQ(recorder.Output()->FramesEncoded(), 1u) << "the stop in the wait encoded no picture again";
    EXPECT_EQ(log.Count("Audiostamp"), 1u) << log.Text();
    recorder.GetVideoPosition(&position);
    EXPECT_EQ(position, 0.04);
    EXPECT_EQ(recorder.CloseFile(), 1u);
}

TEST_F(Recorder, EachOpeningChecksItsFirstPacketsAgainstTheStampsTheLastOutputClosedWith) {
    using Stamps = std::pair<uint32_t, uint32_t>;
    const auto stamps = [&] {
        const qn::recorder::DecodingStamps s = recorder.Output()->LastStamps();
        return Stamps{s.video, s.audio};
    };
    ASSERT_EQ(Open("first.mpg"), 1u);
    EXPECT_EQ(stamps(), Stamps(0, 0)) << "a new recorder starts from 0";
    RecorderQueuePairs queues(12);
    ASSERT_TRUE(queues.GiveTo(recorder));
    for (int k = 0; k < 12; ++k) {
        ASSERT_TRUE(queues.QueueVideo(k * kFrame100ns, k));
        ASSERT_TRUE(queues.QueueAudio(k * kFrame100ns, k));
    }
    ASSERT_EQ(recorder.StartEncoderThread(), 1u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (queues.videoFree.GetCount() != 12 && std::chrono::steady_clock::now() < deadline) qn::os::Sleep(1);
    ASSERT_EQ(queues.videoFree.GetCount(), 12u) << "every picture taken";
    EXPECT_EQ(recorder.StopEncoderThread(), 1u);
    EXPECT_EQ(recorder.CloseFile(), 1u);

    ASSERT_EQ(Open("second.mpg"), 1u);
    const Stamps kept = stamps();
    EXPECT_NE(kept.first, 0u);
    EXPECT_NE(kept.second, 0u);
    EXPECT_EQ(recorder.CloseFile(), 1u);  // nothing encoded: nothing written
    EXPECT_EQ(recorder.OpenFile(Wide(File("missing/x.mpg")).c_str()), 0u);
    ASSERT_EQ(Open("third.mpg"), 1u);
    EXPECT_EQ(stamps(), kept) << "carried past an empty output and a failed opening";
}

TEST_F(Recorder, AFileWhoseWritesFailEndsTheThreadWithOneLineAndKeepsWhatWasWritten) {
    // The writes of the file go through until it holds about 300 kB; from
    // then on each fails as on a file that may grow no more.
    std::atomic<uint32_t> writes{0};
    recorder.SetWriteGate([&writes] { return writes.fetch_add(1) < 50 ? 0 : EFBIG; });
    RecorderQueuePairs queues(8);
    ASSERT_TRUE(queues.GiveTo(recorder));
    ASSERT_EQ(Open("full.mpg"), 1u);
    int64_t lastTime = -1;
    EXPECT_EQ(recorder.WriteFailed(&lastTime), 0u);
    ASSERT_EQ(recorder.StartEncoderThread(), 1u);
    std::atomic<bool> done{false};
    // Frames until the thread has given up: it takes them as its writes allow.
    std::thread producer([&] {
        const auto put = [&](bool video, int k) {
            while (!done) {
                if (video ? queues.QueueVideo(k * kFrame100ns, k, qn::test::ChromaRows{}, 100)
                          : queues.QueueAudio(k * kFrame100ns, k, 0, 100)) {
                    return true;
                }
            }
            return false;
        };
        for (int k = 0; put(true, k) && put(false, k); ++k) {
        }
    });
    const std::string line = "FFmpegEncoderPro: writing \"" + File("full.mpg") + "\" failed: File too large";
    const bool logged = log.WaitFor(line, 30000);
    done = true;
    producer.join();
    ASSERT_TRUE(logged) << log.Text();
    EXPECT_TRUE(qn::test::WaitNoEncoderThread(10000)) << "the thread ended";
    EXPECT_EQ(recorder.WriteFailed(&lastTime), 1u);
    EXPECT_GT(lastTime, 0) << "a picture was written before";
    EXPECT_EQ(recorder.StopEncoderThread(), 1u) << "the thread had ended";
    EXPECT_EQ(recorder.CloseFile(), 1u);
    EXPECT_EQ(recorder.Output(), nullptr);
    EXPECT_EQ(log.Count("FFmpegEncoderPro: writing"), 1u) << log.Text();

    // What went in before the failure reads back, picture for picture.
    const qn::test::MediaInspection file = qn::test::InspectMedia(File("full.mpg"));
    ASSERT_TRUE(file.opened) << file.error;
    const qn::test::InspectedStream* v = file.First("video");
    ASSERT_NE(v, nullptr);
    ASSERT_GT(v->frames, 1);
    // In the order written, each whole; of the last pictures coded ahead of
    // the ones shown before them, one may have no partner in the file.
    const std::vector<int> shown(v->numbers.begin(), v->numbers.end() - 1);
    EXPECT_TRUE(qn::test::RisesByOne(shown)) << ::testing::PrintToString(v->numbers);
    EXPECT_GT(v->numbers.back(), shown.back()) << ::testing::PrintToString(v->numbers);
    EXPECT_LE(v->numbers.back(), lastTime / kFrame100ns) << "the last picture written is the last in the file";

    // The next opening records again.
    recorder.SetWriteGate(nullptr);
    ASSERT_TRUE(qn::test::LoadRecorder(recorder));
    EXPECT_EQ(Open("next.mpg"), 1u);
}

TEST_F(Recorder, AWriteStalledPastTheBoundLeavesTheThreadToEndOnItsOwnTouchingNoQueue) {
    // Writes go through until told to hold, then wait until let go (a file
    // system that holds a write up).
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool hold = false;
    bool holding = false;
    recorder.SetWriteGate([&] {
        std::unique_lock<std::mutex> lock(gateLock);
        holding = hold;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return !hold; });
        holding = false;
        return 0;
    });
    auto queues = std::make_unique<RecorderQueuePairs>(16);
    ASSERT_TRUE(queues->GiveTo(recorder));
    ASSERT_EQ(Open("stalled.mpg"), 1u);
    {
        std::lock_guard<std::mutex> lock(gateLock);
        hold = true;
    }
    ASSERT_EQ(recorder.StartEncoderThread(), 1u);
    for (int k = 0; k < 16; ++k) {
        ASSERT_TRUE(queues->QueueVideo(k * kFrame100ns, k));
        ASSERT_TRUE(queues->QueueAudio(k * kFrame100ns, k));
    }
    {
        std::unique_lock<std::mutex> lock(gateLock);
        ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(30), [&] { return holding; }))
            << "the thread came to a write";
    }
    ASSERT_GT(queues->videoFilled.GetCount(), 0u) << "frames are left to take";

    recorder.SetStopBound(2, 50);
    EXPECT_EQ(recorder.StopEncoderThread(), 0u);
    EXPECT_EQ(log.Count("did not end within 100 ms"), 1u) << log.Text();
    EXPECT_EQ(CFFmpegEncoderPro::LiveEncoderThreads(), 1u);
    EXPECT_EQ(recorder.Output(), nullptr) << "the output went with the thread";
    EXPECT_EQ(recorder.CloseFile(), 1u);
    EXPECT_EQ(recorder.UnloadFFmpeg(), 1u);
    const uint32_t videoLeft = queues->videoFilled.GetCount();
    const uint32_t audioLeft = queues->audioFilled.GetCount();
    // What the engine would free after the stop: the queues stay as they are.
    {
        std::lock_guard<std::mutex> lock(gateLock);
        hold = false;
    }
    gateChanged.notify_all();
    EXPECT_TRUE(qn::test::WaitNoEncoderThread(30000));
    EXPECT_EQ(queues->videoFilled.GetCount(), videoLeft);
    EXPECT_EQ(queues->audioFilled.GetCount(), audioLeft);

    // The recorder goes on with a file of its own meanwhile.
    recorder.SetWriteGate(nullptr);
    ASSERT_TRUE(qn::test::LoadRecorder(recorder));
    EXPECT_EQ(Open("next.mpg"), 1u);
}

}  // namespace
