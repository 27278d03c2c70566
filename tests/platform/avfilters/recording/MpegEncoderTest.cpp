// The MPEG encoders of both classes: their own file sink, writing an MPEG
// program stream of MPEG-2 video and MP2 audio with every picture drained,
// at main level below 720 lines and at high level in the class for 720
// lines and more.
#include <gtest/gtest.h>

#include "platform/avfilters/core/ByteSource.h"
#include "platform/avfilters/core/Demuxer.h"
#include "platform/avfilters/recording/MpegEncoder.h"
#include "platform/com/ComPtr.h"
#include "platform/os/Os.h"
#include "tests/platform/avfilters/recording/RecordingFixture.h"
#include "tests/support/MediaInspector.h"

namespace qn::rec::test {
namespace {

struct EncoderCase {
    const char* name;
    bool highLevel;
    int width, height, frames;
    int level;  // libavcodec's number: 8 main, 4 high
};

class MpegEncoderTest : public ::testing::TestWithParam<EncoderCase> {};

int LevelOf(const std::string& path) {
    int code = 0;
    std::shared_ptr<av::ByteSource> source = av::FileByteSource::Open(path, &code);
    if (!source) {
        return -1;
    }
    std::string error;
    auto demuxer = av::Demuxer::Open(source, av::DemuxerOptions{}, &error);
    return demuxer && !demuxer->Streams().empty() ? demuxer->Streams()[0].format.level : -1;
}

TEST_P(MpegEncoderTest, ProgramStreamOfEveryPicture) {
    const EncoderCase& c = GetParam();
    const std::string path = OutputPath(std::string(c.name) + ".mpg");
    Recording rec;
    auto* encoder = rec.Add(new MpegEncoder(c.highLevel), L"Mpeg Encoder");
    auto* video = rec.Add(new PushSource({true, c.width, c.height, c.frames}), L"video");
    auto* audio = rec.Add(new PushSource({false, 0, 0, c.frames}), L"audio");
    ASSERT_EQ(encoder->SetFileName(os::Utf8ToWide(path).c_str(), nullptr), S_OK);
    // Video first, then audio: the order a graph takes the free inputs in.
    ASSERT_EQ(Recording::Connect(video, 0, encoder, 0), S_OK);
    ASSERT_EQ(Recording::Connect(audio, 0, encoder, 1), S_OK);
    // No property pages to show.
    com::ComPtr<IUnknown> pages;
    EXPECT_EQ(encoder->NonDelegatingQueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()), E_NOINTERFACE);

    ASSERT_TRUE(rec.RecordToTheEnd());

    const auto r = qn::test::InspectMedia(path);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.format, "mpeg");
    const auto* v = r.First("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, "mpeg2video");
    EXPECT_EQ(v->pixelFormat, "yuv420p");
    EXPECT_EQ(v->width, c.width);
    EXPECT_EQ(v->height, c.height);
    EXPECT_EQ(v->frames, c.frames);
    EXPECT_TRUE(qn::test::RisesByOne(v->numbers));
    ASSERT_FALSE(v->keyFrames.empty());
    for (size_t k = 1; k < v->keyFrames.size(); ++k) {
        EXPECT_EQ(v->keyFrames[k] - v->keyFrames[k - 1], 12);
    }
    const auto* a = r.First("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, "mp2");
    EXPECT_EQ(a->sampleRate, 48000);
    EXPECT_EQ(a->channels, 2);
    EXPECT_NEAR(static_cast<double>(a->samples), c.frames * kSamplesPerFrame, 1152);
    EXPECT_EQ(LevelOf(path), c.level);
}

INSTANTIATE_TEST_SUITE_P(Classes, MpegEncoderTest,
                         ::testing::Values(EncoderCase{"Standard", false, 720, 576, 250, 8},
                                           EncoderCase{"HighAt720Lines", true, 1280, 720, 25, 4},
                                           EncoderCase{"HighAt576Lines", true, 720, 576, 25, 4},
                                           EncoderCase{"StandardTooLargeForMainLevel", false, 1280, 720, 13, 4}),
                         [](const ::testing::TestParamInfo<EncoderCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qn::rec::test
