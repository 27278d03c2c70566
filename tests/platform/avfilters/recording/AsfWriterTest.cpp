// The ASF writer configured with a recording profile built the way the
// recording graph builds it, after its inputs connected: wmv2 scaled to the
// profile's size with key frames at the profile's spacing, wmav2, and the
// length of what was pushed; a profile it cannot make is refused and the
// settings it had are kept.
#include <gtest/gtest.h>

#include "platform/avfilters/recording/AsfWriter.h"
#include "platform/com/ComPtr.h"
#include "platform/os/Os.h"
#include "tests/platform/avfilters/recording/RecordingFixture.h"
#include "tests/platform/wmprofile/RecordingProfileFixture.h"
#include "tests/support/MediaInspector.h"

namespace qn::rec::test {
namespace {

using com::ComPtr;
using wm::test::RecordingSettings;

// One recording to make. The name serves as both the file name and the test's suffix, so it must
// be unique and made of characters that suit both.
struct AsfCase {
    const char* name;
    RecordingSettings profile;
    int frames;
};

class AsfWriterTest : public ::testing::TestWithParam<AsfCase> {};

TEST_P(AsfWriterTest, RecordsWithTheProfile) {
    const AsfCase& c = GetParam();
    const std::string path = OutputPath(std::string(c.name) + ".wmv");
    Recording rec;
    auto* writer = rec.Add(new AsfWriter(), L"WM Asf Writer");
    // The source pictures are 720 x 576 whatever the profile says; the size expected in the file
    // comes from the profile.
    auto* video = rec.Add(new PushSource({true, 720, 576, c.frames}), L"video");
    auto* audio = rec.Add(new PushSource({false, 0, 0, c.frames}), L"audio");
    ASSERT_EQ(writer->SetFileName(os::Utf8ToWide(path).c_str(), nullptr), S_OK);
    // Connected first, configured after.
    ASSERT_EQ(Recording::Connect(video, 0, writer, 0), S_OK);
    // Input 0 of the writer takes the video and input 1 the audio.
    ASSERT_EQ(Recording::Connect(audio, 0, writer, 1), S_OK);
    auto manager = wm::test::NewManager();
    auto profile = wm::test::BuildRecordingProfile(manager.Get(), c.profile);
    ComPtr<IConfigAsfWriter> config;
    ASSERT_EQ(writer->NonDelegatingQueryInterface(IID_IConfigAsfWriter, config.PutVoid()), S_OK);
    ASSERT_EQ(config->ConfigureFilterUsingProfile(profile.Get()), S_OK);
    // Configuring must leave the connections made above in place.
    EXPECT_TRUE(writer->VideoPin()->IsConnected());
    EXPECT_TRUE(writer->AudioPin()->IsConnected());

    // The file is inspected only after the recording has run to its end.
    ASSERT_TRUE(rec.RecordToTheEnd());

    const auto r = qn::test::InspectMedia(path);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.format, "asf");
    const auto* v = r.First("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, "wmv2");
    EXPECT_EQ(v->width, static_cast<int>(c.profile.width));
    EXPECT_EQ(v->height, static_cast<int>(c.profile.height));
    // The frame count and the numbers read back from the pictures together show that none was
    // lost, repeated or put out of order.
    EXPECT_EQ(v->frames, c.frames);
    EXPECT_TRUE(qn::test::RisesByOne(v->numbers));
    ASSERT_FALSE(v->keyFrames.empty());
    EXPECT_EQ(v->keyFrames.front(), 0);
    // Each key frame is compared with the one before it, so the loop starts at 1. The 200 is an
    // upper limit: key frames may stand closer together.
    for (size_t k = 1; k < v->keyFrames.size(); ++k) {
        EXPECT_LE(v->keyFrames[k] - v->keyFrames[k - 1], 200);
    }
    const auto* a = r.First("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, "wmav2");
    EXPECT_EQ(a->sampleRate, 48000);
    EXPECT_EQ(a->channels, 2);
    // The length may differ from the pushed frames by one frame time: for 250 frames, anything
    // from 249 to 251 frame times passes.
    EXPECT_NEAR(static_cast<double>(r.duration), static_cast<double>(c.frames * kFrameTime),
                static_cast<double>(kFrameTime));
}

// The default settings with variable bit rate switched on, built in a function so that they can be
// used inside the list of cases below.
RecordingSettings Vbr() {
    RecordingSettings s;
    s.vbr = TRUE;
    s.vbrQuality = 80;
    return s;
}

INSTANTIATE_TEST_SUITE_P(Profiles, AsfWriterTest,
                         ::testing::Values(AsfCase{"Default", RecordingSettings{}, 250}, AsfCase{"Vbr", Vbr(), 50}),
                         [](const ::testing::TestParamInfo<AsfCase>& info) { return std::string(info.param.name); });

// The order of the calls matters: the good profile is set first, so that the refusal has something
// to keep.
TEST(AsfWriterConfigTest, AProfileItCannotMakeIsRefusedAndTheOldOneKept) {
    auto manager = wm::test::NewManager();
    auto good = wm::test::BuildRecordingProfile(manager.Get());
    ComPtr<IWMProfile> audioOnly;
    ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, audioOnly.Put()), S_OK);
    // A profile with a sound stream and no video stream, which the writer must refuse.
    ASSERT_EQ(wm::test::AddAudio(audioOnly.Get()), S_OK);

    Recording rec;
    auto* writer = rec.Add(new AsfWriter(), L"WM Asf Writer");
    ComPtr<IWMProfile> current;
    // Before a profile is set the answer is S_FALSE. That is a success code, so a caller testing
    // only for failure would not notice it.
    EXPECT_EQ(writer->GetCurrentProfile(current.Put()), S_FALSE);
    EXPECT_EQ(writer->ConfigureFilterUsingProfile(nullptr), E_POINTER);
    ASSERT_EQ(writer->ConfigureFilterUsingProfile(good.Get()), S_OK);
    EXPECT_EQ(writer->ConfigureFilterUsingProfile(audioOnly.Get()), NS_E_INCOMPATIBLE_PROFILE);
    ASSERT_EQ(writer->GetCurrentProfile(current.Put()), S_OK);
    // Compares the pointers: the writer hands back the very object it was given, not an equal
    // copy.
    EXPECT_EQ(current.Get(), good.Get());
    // Choosing a profile by its identifier is not supported; callers have to pass a profile
    // object.
    EXPECT_EQ(writer->ConfigureFilterUsingProfileId(0), E_NOTIMPL);
}

}  // namespace
}  // namespace qn::rec::test
