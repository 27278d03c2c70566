// The ASF writer's reading of a profile: the settings of the recording
// profile, the profiles it refuses, and a short file written with them.
#include <gtest/gtest.h>

#include <functional>

#include "platform/avfilters/core/MediaWriter.h"
#include "platform/wmprofile/AsfProfileReader.h"
#include "tests/platform/wmprofile/RecordingProfileFixture.h"
#include "tests/support/FrameCode.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/MediaInspector.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace qn::wm::test {
namespace {

// Turns built profiles into an AsfRecording with ReadAsfRecording and checks what comes out: the
// stream numbers, input formats and writer settings of a good profile, and the error and untouched
// result of a bad one. The last test passes those settings to MediaWriter, records one second of
// picture and sound, and inspects the file, so a setting the writer cannot use shows up there.
TEST(AsfProfileReaderTest, SettingsOfTheRecordingProfile) {
    auto manager = NewManager();
    // Quality 0 stands for the run without VBR, so one number drives both the flag and the value
    // expected in the settings.
    for (const DWORD vbrQuality : {0u, 80u}) {
        SCOPED_TRACE(vbrQuality);
        const auto profile = BuildRecordingProfile(manager.Get(), {.vbr = vbrQuality != 0, .vbrQuality = vbrQuality});
        AsfRecording r;
        std::string why;
        ASSERT_EQ(ReadAsfRecording(profile.Get(), &r, &why), S_OK) << why;
        EXPECT_EQ(r.audioStream, 1);
        EXPECT_EQ(r.videoStream, 2);
        // av_cmp_q compares values and gives 0 for equal ones, so an unreduced 50/2 would pass as
        // well.
        EXPECT_EQ(av_cmp_q(r.frameRate, AVRational{25, 1}), 0);
        EXPECT_EQ(r.sampleRate, 48000);
        EXPECT_EQ(r.channels, 2);
        const av::WriterSettings& s = r.settings;
        EXPECT_EQ(s.container, "asf");
        EXPECT_EQ(s.video.codec, AV_CODEC_ID_WMV2);
        EXPECT_EQ(s.video.width, 360);
        EXPECT_EQ(s.video.height, 288);
        EXPECT_EQ(s.video.bitRate, 4200000);
        EXPECT_EQ(s.video.gop, 200);  // 8 s at 25 a second
        EXPECT_EQ(s.video.constantQuality, vbrQuality != 0);
        EXPECT_EQ(s.video.quality, static_cast<int>(vbrQuality));
        EXPECT_EQ(s.audio.codec, AV_CODEC_ID_WMAV2);
        EXPECT_EQ(s.audio.bitRate, 128000);
    }
}

// build receives an empty profile and adds streams to it. An ASSERT inside it returns from that
// lambda only: the test is marked as failed, but the loop still goes on to read the profile.
struct RefusedCase {
    const char* name;
    std::function<void(IWMProfile*)> build;
};

TEST(AsfProfileReaderTest, RefusesProfilesItCannotRecord) {
    auto manager = NewManager();
    const RefusedCase cases[] = {
        {"empty", [](IWMProfile*) {}},
        {"audio only", [](IWMProfile* p) { ASSERT_EQ(AddAudio(p), S_OK); }},
        {"video only", [](IWMProfile* p) { ASSERT_EQ(AddVideo(p), S_OK); }},
        {"two video streams",
         [](IWMProfile* p) {
             ASSERT_EQ(AddAudio(p), S_OK);
             ASSERT_EQ(AddVideo(p), S_OK);
             ASSERT_EQ(AddVideo(p), S_OK);
         }},
        {"a video codec outside the table",
         [](IWMProfile* p) {
             ASSERT_EQ(AddAudio(p), S_OK);
             ComPtr<IWMStreamConfig> video;
             ASSERT_EQ(p->CreateNewStream(MEDIATYPE_Video, video.Put()), S_OK);
             // The stream accepts this codec index and the profile accepts the stream, so the
             // refusal has to come from the reader.
             ASSERT_EQ(video->SetCodec(7, 0), S_OK);
             ASSERT_EQ(AddNamedStream(p, video.Get(), L"Video"), S_OK);
         }},
        {"a stream of another type",
         [](IWMProfile* p) {
             // A complete audio and video pair goes in first, which leaves the extra stream as the
             // only ground for refusal.
             ASSERT_EQ(AddAudio(p), S_OK);
             ASSERT_EQ(AddVideo(p), S_OK);
             ComPtr<IWMStreamConfig> data;
             ASSERT_EQ(p->CreateNewStream(MEDIATYPE_Stream, data.Put()), S_OK);
             ASSERT_EQ(AddNamedStream(p, data.Get(), L"Data"), S_OK);
         }},
        {"audio at another rate",
         [](IWMProfile* p) {
             ComPtr<IWMStreamConfig> audio;
             ASSERT_EQ(CreateAudioStream(audio.Put(), nullptr, p, kBufferWindow, 0, 18, FALSE, 1, kChinese), S_OK);
             ComPtr<IWMMediaProps> props;
             ASSERT_EQ(audio.As(&props), S_OK);
             AM_MEDIA_TYPE type{};
             ASSERT_EQ(props->GetMediaType(&type), S_OK);
             // The rate is changed in the format block that GetMediaType handed out and then
             // stored with SetMediaType. The block belongs to the caller, hence the FreeMediaType
             // afterwards.
             reinterpret_cast<WAVEFORMATEX*>(type.pbFormat)->nSamplesPerSec = 44100;
             ASSERT_EQ(props->SetMediaType(&type), S_OK);
             FreeMediaType(type);
             ASSERT_EQ(AddNamedStream(p, audio.Get(), L"Audio"), S_OK);
             ASSERT_EQ(AddVideo(p), S_OK);
         }},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IWMProfile> profile;
        ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put()), S_OK);
        c.build(profile.Get());
        AsfRecording r;
        // 77 is a marker that no stream number can equal, since those end at 63. Finding it again
        // after the call shows that a refused profile writes nothing to the result.
        r.videoStream = 77;
        std::string why;
        EXPECT_EQ(ReadAsfRecording(profile.Get(), &r, &why), NS_E_INCOMPATIBLE_PROFILE);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(r.videoStream, 77);  // untouched
    }
    // A null profile is a bad argument, not an incompatible profile. The text for the reason may
    // be left out, as here.
    EXPECT_EQ(ReadAsfRecording(nullptr, nullptr), E_INVALIDARG);
}

TEST(AsfProfileReaderTest, SettingsRecordAnAsfFile) {
    auto manager = NewManager();
    const auto profile = BuildRecordingProfile(manager.Get());
    AsfRecording r;
    ASSERT_EQ(ReadAsfRecording(profile.Get(), &r), S_OK);

    const std::string path = qn::test::MediaFixtureFolder() + "/profile.wmv";
    // The input is 720x576 while the settings ask for 360x288, so the writer has to scale, and the
    // inspection below expects the smaller size.
    const av::VideoInputFormat video{720, 576, r.frameRate};
    const av::AudioInputFormat audio{r.sampleRate, r.channels};
    std::string error;
    int code = 0;
    auto writer = av::MediaWriter::CreateFile(r.settings, &video, &audio, path, &error, &code);
    ASSERT_TRUE(writer) << error;
    constexpr int kFrames = 25;
    // 1920 samples at 48000 a second last 40 ms, the same as one picture at 25 a second, so each
    // pass adds equal lengths of both and 25 passes make one second.
    constexpr int kSamples = 1920;
    std::vector<uint8_t> picture(720 * 576 * 2);
    std::vector<int16_t> pcm(kSamples * 2);
    for (int i = 0; i < kFrames; ++i) {
        // Times count units of 100 ns: 400000 is 40 ms, so picture 24 starts at 9600000, or 0.96
        // s.
        const av::MediaTime time = int64_t{i} * 400000;
        qn::test::FillYuy2Frame(picture.data(), 720, 576, i);
        ASSERT_TRUE(writer->WriteVideo(picture.data(), 720 * 2, time));
        // The last argument is the running sample position, 1920 for the second block, so that
        // each block takes up the tone where the one before ended.
        qn::test::FillTone(pcm.data(), kSamples, 2, 48000, int64_t{i} * kSamples);
        // The size is given in bytes: 1920 samples of 2 channels are 3840 values, or 7680 bytes.
        ASSERT_TRUE(writer->WriteAudio(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2, time));
    }
    ASSERT_TRUE(writer->Finish());
    // The writer is finished and destroyed before the file is inspected, so nothing is left to be
    // written to it.
    writer.reset();

    const qn::test::MediaInspection read = qn::test::InspectMedia(path);
    ASSERT_TRUE(read.opened) << read.error;
    EXPECT_EQ(read.format, "asf");
    ASSERT_EQ(read.Count("video"), 1);
    ASSERT_EQ(read.Count("audio"), 1);
    const auto& v = *read.First("video");
    EXPECT_EQ(v.codec, "wmv2");
    EXPECT_EQ(v.width, 360);
    EXPECT_EQ(v.height, 288);
    EXPECT_EQ(v.frames, kFrames);
    // The count alone would miss a repeated or swapped picture. The numbers read back from the
    // pictures must rise one by one.
    EXPECT_TRUE(qn::test::RisesByOne(v.numbers));
    const auto& a = *read.First("audio");
    EXPECT_EQ(a.codec, "wmav2");
    EXPECT_EQ(a.sampleRate, 48000);
    EXPECT_EQ(a.channels, 2);
}

}  // namespace
}  // namespace qn::wm::test
