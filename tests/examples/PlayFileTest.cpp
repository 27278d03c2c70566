// The play-file example on a 3 s clip (numbered pictures, a 1 kHz tone): it
// plays the clip to its end on the simulated card, prints a line a second
// with the rising picture count and the tone's level, and writes the output
// frame as a bitmap; files of 29.97 and 30 frames a second and an AVI whose
// sound outlasts its pictures play to their end too.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FixtureMuxer.h"
#include "tests/support/RegisteredModules.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Slowdown.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

QN_SIM_TEST_ENVIRONMENT("playfile", 1);

namespace {

[[maybe_unused]] ::testing::Environment* const kModules =
    ::testing::AddGlobalTestEnvironment(new qn::com::test::RegisteredModules(
        QN_REGSVR, {QN_VIDEO_RENDERER_MODULE, QN_AUDIO_RENDERER_MODULE, QN_AVFILTERS_MODULE}));

TEST(PlayFileExample, PlaysAClipToItsEndAndWritesTheOutputFrame) {
    qn::test::TempDir folder("playfile");
    const std::string clip = folder.path() + "/clip.mpg";
    const std::string bitmap = folder.path() + "/out.bmp";
    qn::test::MuxRecipe m;
    m.muxer = "vob";
    m.seconds = 3.0;
    m.hasVideo = true;
    m.video.codec = AV_CODEC_ID_MPEG2VIDEO;
    m.video.width = 720;
    m.video.height = 576;
    m.video.bitRate = 6000000;
    qn::test::AudioRecipe a;
    a.codec = AV_CODEC_ID_MP2;
    a.bitRate = 224000;
    m.audio.push_back(a);
    std::string error;
    ASSERT_TRUE(qn::test::WriteMuxRecipe(m, clip, &error)) << error;

    qn::test::Subprocess run(QN_PLAY_FILE, {clip, bitmap});
    const int bound = 60000 * qn::test::kSlowdown;
    const std::string out = run.ReadAll(bound);
    ASSERT_EQ(run.Wait(bound), 0) << out;
    SCOPED_TRACE(out);

    EXPECT_NE(out.find("on air: 720x576, 25.00 frames/s, 3.00 s"), std::string::npos);
    EXPECT_NE(out.find("played to the end: "), std::string::npos);
    // The lines a second: the count rises to the last picture, with the tone heard.
    std::istringstream lines(out);
    std::string line;
    unsigned long previous = 0, last = 0;
    bool heard = false;
    int seconds = 0;
    while (std::getline(lines, line)) {
        unsigned long second = 0, onAir = 0;
        double level = 0.0;
        if (std::sscanf(line.c_str(), "%lu s on air %lu audio %lf dB", &second, &onAir, &level) != 3) {
            continue;
        }
        ++seconds;
        EXPECT_GE(onAir, previous);
        previous = last = onAir;
        if (level > -30.0) heard = true;
    }
    EXPECT_GE(seconds, 2);
    EXPECT_EQ(last, 74u);
    EXPECT_TRUE(heard);
    EXPECT_NE(out.find("output frame: " + bitmap), std::string::npos);
    std::ifstream in(bitmap, std::ios::binary);
    std::vector<char> head(2);
    ASSERT_TRUE(in.read(head.data(), 2));
    EXPECT_EQ(std::string(head.data(), 2), "BM");
}

// Files whose frames are not the card's 25ths of a second, and one whose sound
// outlasts its pictures: each plays to the library's end of file and exits 0.
struct OtherFile {
    const char* name;
    const char* muxer;
    const char* extension;
    int frameRate;
    int frameRateBase;
    AVCodecID video;
    AVCodecID audio;
    double soundBeyond;  // seconds of sound after the last picture
};

class PlayFileEnds : public ::testing::TestWithParam<OtherFile> {};

TEST_P(PlayFileEnds, AtTheEndOfTheFileAndExitsZero) {
    const OtherFile& f = GetParam();
    qn::test::TempDir folder("playfile");
    const std::string clip = folder.path() + "/clip." + f.extension;
    qn::test::MuxRecipe m;
    m.muxer = f.muxer;
    m.seconds = 2.5;  // a duration of whole seconds would hide a count of the wrong frames
    m.frameRate = f.frameRate;
    m.frameRateBase = f.frameRateBase;
    m.hasVideo = true;
    m.video.codec = f.video;
    m.video.width = 720;
    m.video.height = 480;
    qn::test::AudioRecipe a;
    a.codec = f.audio;
    if (f.soundBeyond > 0.0) a.seconds = m.seconds + f.soundBeyond;  // the sound outlasts the pictures
    m.audio.push_back(a);
    std::string error;
    ASSERT_TRUE(qn::test::WriteMuxRecipe(m, clip, &error)) << error;

    qn::test::Subprocess run(QN_PLAY_FILE, {clip, folder.path() + "/out.bmp"});
    const int bound = 60000 * qn::test::kSlowdown;
    const std::string out = run.ReadAll(bound);
    EXPECT_EQ(run.Wait(bound), 0) << out;
    EXPECT_NE(out.find("played to the end: "), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    PlayFileExample, PlayFileEnds,
    ::testing::Values(OtherFile{"Ntsc", "vob", "mpg", 30000, 1001, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2, 0.0},
                      OtherFile{"Thirty", "vob", "mpg", 30, 1, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2, 0.0},
                      OtherFile{"AviSoundLonger", "avi", "avi", 25, 1, AV_CODEC_ID_MPEG4, AV_CODEC_ID_PCM_S16LE, 0.08}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
