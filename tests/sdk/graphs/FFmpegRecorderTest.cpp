// The FFmpeg recorder on Debian's FFmpeg: its setters and what an opened file
// is set up with, the failures of an opening (nothing left open, nothing
// leaked), and its encoder thread: the first step encodes audio and the drift
// line comes once, a stop while the thread waits encodes nothing, starts it
// refuses, a file that fills up ends the thread with a log line, and a write
// that stalls past the stop's bound leaves the thread to end on its own with
// what it uses, touching no queue again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "sdk/graphs/recorder/FileOutput.h"
#include "tests/sdk/graphs/RecorderQueueFixture.h"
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

TEST_F(Recorder, AFileThatFillsUpEndsTheThreadWithALineAndStopAndCloseStillWork) {
    RecorderQueuePairs queues(8);
    ASSERT_TRUE(queues.GiveTo(recorder));
    ASSERT_EQ(recorder.OpenFile(L"/dev/full"), 1u);
    ASSERT_EQ(recorder.StartEncoderThread(), 1u);
    std::atomic<bool> done{false};
    // Frames until the line shows: the thread takes them as its writes allow.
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
        for (int k = 0; k < 400 && put(true, k) && put(false, k); ++k) {
        }
    });
    const bool logged = log.WaitFor("Error while writing video frame", 30000);
    done = true;
    producer.join();
    EXPECT_TRUE(logged) << log.Text();
    EXPECT_EQ(recorder.StopEncoderThread(), 1u) << "the thread had ended";
    EXPECT_EQ(recorder.CloseFile(), 1u);
    EXPECT_EQ(recorder.Output(), nullptr);
    EXPECT_EQ(log.Count("Error while writing video frame"), 1u);
}

// A FIFO whose reader reads nothing until told to: writes into it stall.
class StalledFile {
public:
    explicit StalledFile(const std::string& path) : path_(path) {
        ::mkfifo(path.c_str(), 0600);
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~StalledFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool opened() const { return fd_ >= 0; }
    int Waiting() const {
        int n = 0;
        ::ioctl(fd_, FIONREAD, &n);
        return n;
    }
    int Capacity() const { return ::fcntl(fd_, F_GETPIPE_SZ); }
    // Reads until the writer has closed (at most `ms`); the bytes read.
    size_t ReadToEnd(int ms) {
        size_t total = 0;
        char buffer[65536];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                total += static_cast<size_t>(n);
            } else if (n == 0 && writerSeen_) {
                return total;
            } else {
                qn::os::Sleep(1);
            }
            writerSeen_ = writerSeen_ || n > 0;
        }
        return total;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool writerSeen_ = false;
};

TEST_F(Recorder, AWriteStalledPastTheBoundLeavesTheThreadToEndOnItsOwnTouchingNoQueue) {
    StalledFile fifo(File("stalled.mpg"));
    ASSERT_TRUE(fifo.opened());
    auto queues = std::make_unique<RecorderQueuePairs>(16);
    ASSERT_TRUE(queues->GiveTo(recorder));
    ASSERT_EQ(recorder.OpenFile(Wide(File("stalled.mpg")).c_str()), 1u);
    ASSERT_EQ(recorder.StartEncoderThread(), 1u);
    for (int k = 0; k < 16; ++k) {
        ASSERT_TRUE(queues->QueueVideo(k * kFrame100ns, k));
        ASSERT_TRUE(queues->QueueAudio(k * kFrame100ns, k));
    }
    // The pipe fills up and the thread stops taking frames: it hangs in a write.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    uint32_t taken = 0;
    auto still = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        const uint32_t now = queues->videoFree.GetCount() + queues->audioFree.GetCount();
        if (now != taken || fifo.Waiting() < fifo.Capacity()) {
            taken = now;
            still = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - still > std::chrono::seconds(1)) {
            break;
        }
        qn::os::Sleep(5);
    }
    ASSERT_EQ(fifo.Waiting(), fifo.Capacity());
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
    EXPECT_GT(fifo.ReadToEnd(30000), 0u);
    EXPECT_TRUE(qn::test::WaitNoEncoderThread(30000));
    EXPECT_EQ(queues->videoFilled.GetCount(), videoLeft);
    EXPECT_EQ(queues->audioFilled.GetCount(), audioLeft);

    // The recorder goes on with a file of its own meanwhile.
    ASSERT_TRUE(qn::test::LoadRecorder(recorder));
    EXPECT_EQ(Open("next.mpg"), 1u);
}

}  // namespace
