// The analyser on files FFmpeg writes ("dvd" MPEG-2 program streams, an
// MPEG-1 system stream, an elementary stream and a transport stream),
// against what libavformat reads from the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace qn::test {
namespace {

struct VideoTimes {
    std::vector<int64_t> stamps;  // the PTS of the video packets in file order, 90 kHz
    int frames = 0;               // the video frames libavformat reads
};

// The packets' stamps as they stand in the file (no parsing, nothing filled
// in), and the frames libavformat reads from the file (parsed: a packet a
// frame). Its own duration estimate from the stamps misses the frames of a
// stream's last packet after its first when a packet carries several, as
// the MPEG-1 system stream's do.
VideoTimes ReadVideoTimes(const std::string& path) {
    VideoTimes t;
    AVFormatContext* raw = avformat_alloc_context();
    raw->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "libavformat cannot open " << path;
        return t;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(raw, packet) >= 0) {
        const AVStream* st = raw->streams[packet->stream_index];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && packet->pts != AV_NOPTS_VALUE) {
            t.stamps.push_back(packet->pts);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&raw);

    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(ctx, nullptr) < 0) {
        ADD_FAILURE() << "libavformat cannot read " << path;
        avformat_close_input(&ctx);
        return t;
    }
    packet = av_packet_alloc();
    while (av_read_frame(ctx, packet) >= 0) {
        if (ctx->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++t.frames;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&ctx);
    return t;
}

std::string WriteDvd(const std::string& folder, const char* name, int rate, int rateBase, int width, int height) {
    MuxRecipe r;
    r.muxer = "dvd";
    r.seconds = 3.0;
    r.frameRate = rate;
    r.frameRateBase = rateBase;
    r.hasVideo = true;
    r.video.codec = AV_CODEC_ID_MPEG2VIDEO;
    r.video.width = width;
    r.video.height = height;
    r.video.bitRate = 4000000;
    r.video.maxBFrames = 2;
    AudioRecipe mp2;
    mp2.codec = AV_CODEC_ID_MP2;
    mp2.bitRate = 224000;
    r.audio.push_back(mp2);
    const std::string path = folder + "/" + name;
    std::string error;
    EXPECT_TRUE(WriteMuxRecipe(r, path, &error)) << error;
    return path;
}

struct RealCase {
    std::string name;
    std::string path;
    PackType type;
    float rate;
    int64_t frameDuration;  // the analyser's, in whole 100-ns units
    double exactFrame;      // the file's, 100 ns
};

TEST(MpegAnalyserRealFiles, ProgramStreamsAsLibavformatReadsThem) {
    TempDir dir("qn-analyser-real");
    const std::vector<RealCase> cases = {
        {"mpeg2 dvd at 25", WriteDvd(dir.path(), "pal.mpg", 25, 1, 720, 576), kPackTypeMpeg2, 25.0f, 400000, 400000.0},
        {"mpeg2 dvd at 29.97", WriteDvd(dir.path(), "ntsc.mpg", 30000, 1001, 720, 480), kPackTypeMpeg2, 29.97f, 333667,
         1e7 * 1001 / 30000},
        {"mpeg1 system stream", MediaFixturePath(MediaFixture::Mpeg1System), kPackTypeMpeg1, 25.0f, 400000, 400000.0},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoTimes times = ReadVideoTimes(c.path);
        ASSERT_GT(times.stamps.size(), 10u);
        CMpegStreamAnalyser a(c.path);
        ASSERT_EQ(a.OpenFile(), 1u);
        PackType type = kPackTypeNone;
        uint64_t offset = 99;
        EXPECT_EQ(a.DetectPackType(&type, &offset), 1u);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(offset, 0u);
        float rate = 0.0f;
        EXPECT_EQ(c.type == kPackTypeMpeg2 ? a.GetMpeg2FrameRate(&rate) : a.GetMpeg1FrameRate(&rate), 1u);
        EXPECT_EQ(rate, c.rate);
        int64_t duration = -1;
        EXPECT_EQ(c.type == kPackTypeMpeg2 ? a.GetMpeg2Duration(&duration, rate, offset)
                                           : a.GetMpeg1Duration(&duration, rate, offset),
                  1u);
        // The span of the stamps and the frames behind the last: within a
        // frame of the frames libavformat reads.
        EXPECT_NEAR(static_cast<double>(duration), times.frames * c.exactFrame, static_cast<double>(c.frameDuration));
        EXPECT_EQ(a.CloseFile(), 1u);

        // Trusted from the fourth stamp to the largest.
        const int64_t largest = *std::max_element(times.stamps.begin(), times.stamps.end());
        int64_t analysed = -1;
        EXPECT_EQ(CMpegStreamAnalyser(c.path).AnalyseFile("mpg", 100, &analysed), kAnalysisPassed);
        EXPECT_EQ(analysed, (largest - times.stamps[3]) * 10000000 / 90000);
    }
}

TEST(MpegAnalyserRealFiles, StreamsWithoutPacks) {
    for (const MediaFixture f : {MediaFixture::Mpeg1Video, MediaFixture::Transport}) {
        SCOPED_TRACE(MediaFixtureInfo(f).name);
        const std::string path = MediaFixturePath(f);
        CMpegStreamAnalyser a(path);
        ASSERT_EQ(a.OpenFile(), 1u);
        PackType type = kPackTypeMpeg2;
        uint64_t offset = 5;
        EXPECT_EQ(a.DetectPackType(&type, &offset), 0u);
        EXPECT_EQ(type, kPackTypeNone);
        a.CloseFile();
        int64_t duration = -1;
        EXPECT_EQ(CMpegStreamAnalyser(path).AnalyseFile("mpg", 100, &duration), kAnalysisNoPackHeader);
        EXPECT_EQ(duration, 0);
    }
}

}  // namespace
}  // namespace qn::test
