// The media fixtures read back through FFmpeg as they are described: the
// streams, every picture with its number in order, the sound's length.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/support/FrameCode.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/MediaInspector.h"

namespace qn::test {

// Test names show the fixture's name.
void PrintTo(const FixtureInfo& f, std::ostream* os) { *os << f.name; }

namespace {

// Audio may run up to one encoder block past the video's length, never a
// video frame short of it.
void ExpectAudioLength(const InspectedStream& s, const FixtureAudio& expected, double seconds) {
    EXPECT_EQ(s.codec, expected.codec);
    EXPECT_EQ(s.sampleRate, expected.sampleRate);
    EXPECT_EQ(s.channels, expected.channels);
    // Samples are counted per channel. For 3 s at 48000 Hz this wants 144000 and allows 1920
    // either way, the length of one video frame at 25 a second.
    const double wanted = seconds * expected.sampleRate;
    EXPECT_NEAR(static_cast<double>(s.samples), wanted, expected.sampleRate / 25.0) << s.codec;
}

class MediaFixtureTest : public ::testing::TestWithParam<FixtureInfo> {};

TEST_P(MediaFixtureTest, ReadsBackAsDescribed) {
    const FixtureInfo& f = GetParam();
    // Asking for the path writes the file and its companion on first use. If that fails, the
    // exception ends the test before anything is inspected.
    const MediaInspection r = InspectMedia(MediaFixturePath(f.id));
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.decodeErrors, 0);
    if (f.videoCodec.empty()) {
        EXPECT_EQ(r.Count("video"), 0);
    } else {
        // This has to stop the test, since First gives null when there is no video stream and the
        // next line dereferences it.
        ASSERT_EQ(r.Count("video"), 1);
        const InspectedStream& v = *r.First("video");
        EXPECT_EQ(v.codec, f.videoCodec);
        EXPECT_EQ(v.width, f.width);
        EXPECT_EQ(v.height, f.height);
        EXPECT_DOUBLE_EQ(v.frameRate, 25.0);
        EXPECT_EQ(v.frames, f.frames);
        EXPECT_TRUE(RisesByOne(v.numbers)) << "pictures out of order or unreadable";
    }
    // The loop below indexes the expected list by the streams found, so one stream too many would
    // read past its end.
    ASSERT_EQ(r.Count("audio"), static_cast<int>(f.audio.size()));
    int a = 0;
    for (const InspectedStream& s : r.streams) {
        if (s.type == "audio") {
            ExpectAudioLength(s, f.audio[a++], f.seconds);
        }
    }
    EXPECT_EQ(r.Count("subtitle"), f.subpictureStreams);
    if (f.subpictureStreams > 0) {
        // One sub-picture starts at each half second, so the whole seconds count them: a 3.0 s
        // file has those at 0.5, 1.5 and 2.5 s.
        EXPECT_EQ(r.First("subtitle")->frames, static_cast<int>(f.seconds));
    }
    if (!f.companion.empty()) {
        // The companion exists only because the path request at the top of this test wrote it.
        const std::string path = MediaFixtureFolder() + "/" + f.companion;
        const MediaInspection c = InspectMedia(path);
        ASSERT_TRUE(c.opened) << c.error;
        ASSERT_EQ(c.Count("audio"), 1);
        EXPECT_EQ(c.Count("video"), 0);
        ExpectAudioLength(*c.First("audio"), f.companionAudio, f.seconds);
    }
}

// GoogleTest wants these names unique and made of letters, digits and underscores, so catalogue
// names must keep to that.
INSTANTIATE_TEST_SUITE_P(Catalogue, MediaFixtureTest, ::testing::ValuesIn(MediaFixtureCatalogue()),
                         [](const ::testing::TestParamInfo<FixtureInfo>& info) { return info.param.name; });

TEST(FrameCodeTest, NumbersSurviveScalingAndGreyIsUnreadable) {
    constexpr int kWidth = 720;
    constexpr int kHeight = 576;
    std::vector<uint8_t> frame(kWidth * kHeight * 2);
    // The values include all cells black (0), all white (65535) and a mix of both in each grid row
    // (0x5A5A).
    for (const int number : {0, 1, 37, 0x5A5A, 65535}) {
        FillYuy2Frame(frame.data(), kWidth, kHeight, number);
        EXPECT_EQ(ReadFrameNumber(frame.data(), kWidth * 2, 2, kWidth, kHeight), number);
        // Every other pixel of every other row: the picture at half size.
        std::vector<uint8_t> half((kWidth / 2) * (kHeight / 2));
        for (int y = 0; y < kHeight / 2; ++y) {
            for (int x = 0; x < kWidth / 2; ++x) {
                // YUY2 holds luma in every second byte, so pixel 2x lies 4x bytes into its row.
                half[y * (kWidth / 2) + x] = frame[(2 * y) * kWidth * 2 + (2 * x) * 2];
            }
        }
        EXPECT_EQ(ReadFrameNumber(half.data(), kWidth / 2, 1, kWidth / 2, kHeight / 2), number);
    }
    std::vector<uint8_t> grey(kWidth * kHeight, 128);
    // Each cell averages 128, between the reader's limits of 80 and 170, so the first one already
    // gives up.
    EXPECT_EQ(ReadFrameNumber(grey.data(), kWidth, 1, kWidth, kHeight), -1);
}

}  // namespace
}  // namespace qn::test
