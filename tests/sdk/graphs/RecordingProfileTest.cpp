// The ASF profile built for a recording, read back through the profile
// interfaces and from the manager's text: its name, description and two
// streams; the audio codec by the system's major version; the variable bit
// rate following each configuration; the failures; and the system-profile
// mapping, which this platform's manager cannot serve.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/Os.h"
#include "platform/os/SystemVersion.h"
#include "sdk/graphs/FilterGraph.h"
#include "tests/support/graphs/FilterGraphAccess.h"

using qn::com::ComPtr;

namespace {

// Asks for the length first, then fetches the name. The length counts the terminator, so "Audio1"
// reports 7 and 6 are kept. The first call's result is ignored: if it fails, the second decides,
// and a failure there gives "?", which matches no expected name.
std::wstring NameOf(IWMStreamConfig* stream) {
    WORD length = 0;
    stream->GetStreamName(nullptr, &length);
    std::wstring name(length, L'\0');
    if (FAILED(stream->GetStreamName(name.data(), &length))) {
        return L"?";
    }
    name.resize(length > 0 ? length - 1 : 0);
    return name;
}

// The same two calls for texts whose length is a DWORD. The caller wraps the method in a lambda,
// so one helper serves GetName, GetDescription and SaveProfile.
template <class Get>
std::wstring TextOf(Get get) {
    DWORD length = 0;
    get(nullptr, &length);
    std::wstring text(length, L'\0');
    if (FAILED(get(text.data(), &length))) {
        return L"?";
    }
    // The test for 0 keeps the subtraction from wrapping round to a huge size.
    text.resize(length > 0 ? length - 1 : 0);
    return text;
}

class RecordingProfile : public ::testing::Test {
protected:
    // The version set for testing is not part of the fixture and would outlive it, so each test
    // puts it back to 0 for the next one.
    void TearDown() override { qn::os::SetSystemMajorVersionForTesting(0); }

    // Sets the card number straight in the graph, which names the profile after it. A failed build
    // is only noted here and gives an empty pointer, so callers assert on the result before using
    // it.
    ComPtr<IWMProfile> Build(uint32_t card) {
        access.cardIndex() = card;
        ComPtr<IWMProfile> profile;
        EXPECT_EQ(graph.BuildRecordingProfile(profile.Put()), S_OK);
        return profile;
    }
    // Streams are numbered from 1: the audio is 1 and the video 2. A failure is noted and gives an
    // empty pointer.
    ComPtr<IWMStreamConfig> Stream(IWMProfile* profile, WORD number) {
        ComPtr<IWMStreamConfig> stream;
        EXPECT_EQ(profile->GetStreamByNumber(number, stream.Put()), S_OK);
        return stream;
    }

    // Init is not called: building a profile needs the settings and the profile manager, which the
    // graph has once it is constructed.
    CFilterGraph graph{0, 0};
    CFilterGraphTestAccess access{graph};
};

TEST_F(RecordingProfile, TheProfileOfCard3HoldsAnAudioAndAVideoStream) {
    // The bit rate, the quality, then the width and height. They must be set before Build, which
    // reads them.
    graph.SetRecordingSettings(2000000, 0, 360, 288);
    const ComPtr<IWMProfile> profile = Build(3);
    ASSERT_TRUE(profile);
    WMT_VERSION version{};
    ASSERT_EQ(profile->GetVersion(&version), S_OK);
    EXPECT_EQ(version, WMT_VER_9_0);
    EXPECT_EQ(TextOf([&](WCHAR* t, DWORD* n) { return profile->GetName(t, n); }), L"quarnelProfile_3");
    EXPECT_EQ(TextOf([&](WCHAR* t, DWORD* n) { return profile->GetDescription(t, n); }),
              L"Streams: 1 audio 1 video  Mutexes: 1");
    DWORD count = 0;
    ASSERT_EQ(profile->GetStreamCount(&count), S_OK);
    EXPECT_EQ(count, 2u);

    const ComPtr<IWMStreamConfig> audio = Stream(profile.Get(), 1);
    const ComPtr<IWMStreamConfig> video = Stream(profile.Get(), 2);
    ASSERT_TRUE(audio && video);
    GUID type{};
    audio->GetStreamType(&type);
    EXPECT_EQ(type, MEDIATYPE_Audio);
    video->GetStreamType(&type);
    EXPECT_EQ(type, MEDIATYPE_Video);
    EXPECT_EQ(NameOf(audio.Get()), L"Audio1");
    EXPECT_EQ(NameOf(video.Get()), L"Video1");
    for (IWMStreamConfig* stream : {audio.Get(), video.Get()}) {
        DWORD window = 0;
        LCID language = 0;
        stream->GetBufferWindow(&window);
        stream->GetLanguage(&language);
        EXPECT_EQ(window, 5000u);
        EXPECT_EQ(language, 2052u);
    }
    // 99 is none of the expected numbers, so a call that leaves its outputs alone is caught.
    DWORD codec = 99;
    DWORD format = 99;
    ASSERT_EQ(audio->GetCodec(&codec, &format), S_OK);
    EXPECT_EQ(codec, 0u);
    EXPECT_EQ(format, 18u);
    ASSERT_EQ(video->GetCodec(&codec, &format), S_OK);
    EXPECT_EQ(codec, 4u);

    DWORD bitrate = 0;
    video->GetBitrate(&bitrate);
    EXPECT_EQ(bitrate, 2000000u);
    ComPtr<IWMVideoMediaProps> props;
    ASSERT_EQ(video.As(&props), S_OK);
    AM_MEDIA_TYPE mediaType{};
    ASSERT_EQ(props->GetMediaType(&mediaType), S_OK);
    // Must hold before the cast below, since the format block is a VIDEOINFOHEADER only under this
    // format type.
    ASSERT_EQ(mediaType.formattype, FORMAT_VideoInfo);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mediaType.pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 360);
    EXPECT_EQ(info->bmiHeader.biHeight, 288);
    // In units of 100 ns: 40 ms for a frame, 25 frames a second.
    EXPECT_EQ(info->AvgTimePerFrame, 400000);
    // Frees the format block, so info must not be used after this line.
    FreeMediaType(mediaType);
    DWORD quality = 0;
    LONGLONG spacing = 0;
    props->GetQuality(&quality);
    props->GetMaxKeyFrameSpacing(&spacing);
    EXPECT_EQ(quality, 30u);
    // Also in units of 100 ns, so 8 seconds between key frames at the most.
    EXPECT_EQ(spacing, 8 * 10000000LL);

    // The manager's text carries the same.
    const std::wstring text =
        TextOf([&](WCHAR* t, DWORD* n) { return access.profileManager()->SaveProfile(profile.Get(), t, n); });
    for (const wchar_t* part : {L"quarnelProfile_3", L"Streams: 1 audio 1 video  Mutexes: 1", L"Audio1", L"Video1",
                                L"bufferwindow=\"5000\"", L"language=\"2052\"", L"width=\"360\"", L"height=\"288\""}) {
        EXPECT_NE(text.find(part), std::wstring::npos) << qn::os::WideToUtf8(part);
    }
}

TEST_F(RecordingProfile, TheAudioCodecFollowsTheSystemsMajorVersion) {
    struct Case {
        uint32_t major;
        DWORD codec;
        DWORD format;
    };
    // Of these versions only 6 gets the other codec and format. The 10 shows that later versions
    // do not follow 6.
    for (const Case& c : {Case{0, 0, 18}, Case{5, 0, 18}, Case{6, 2, 21}, Case{10, 0, 18}}) {
        SCOPED_TRACE(c.major);
        qn::os::SetSystemMajorVersionForTesting(c.major);
        const ComPtr<IWMProfile> profile = Build(0);
        ASSERT_TRUE(profile);
        DWORD codec = 99;
        DWORD format = 99;
        // The stream that Stream() returns is a temporary, which lives until the end of this
        // statement, long enough for the call.
        ASSERT_EQ(Stream(profile.Get(), 1)->GetCodec(&codec, &format), S_OK);
        EXPECT_EQ(codec, c.codec);
        EXPECT_EQ(format, c.format);
    }
}

TEST_F(RecordingProfile, VariableRateFollowsEachConfiguration) {
    // A quality above 0 records at that quality; a later constant-rate
    // configuration records at constant rate again.
    struct Case {
        uint32_t quality;
        BOOL vbr;
    };
    // The order matters, as one graph goes through all three. The 0 after the 80 shows that
    // variable rate is switched off again, and the 1 is the lowest quality that switches it on.
    for (const Case& c : {Case{80, TRUE}, Case{0, FALSE}, Case{1, TRUE}}) {
        SCOPED_TRACE(c.quality);
        graph.SetRecordingSettings(4200000, c.quality, 360, 288);
        const ComPtr<IWMProfile> profile = Build(0);
        ASSERT_TRUE(profile);
        // 2 is neither TRUE nor FALSE, so a value that was never written fails either way.
        BOOL enabled = 2;
        VIDEO_VBR_MODE mode = VBR_OFF;
        DWORD quality = 99;
        ASSERT_EQ(Stream(profile.Get(), 2)->GetVBR(&enabled, &mode, &quality), S_OK);
        EXPECT_EQ(enabled, c.vbr);
        EXPECT_EQ(access.vbr(), static_cast<uint32_t>(c.vbr));
        // Mode and quality are compared only when variable rate is on.
        if (c.vbr) {
            EXPECT_EQ(mode, VBR_QUALITYBASED);
            EXPECT_EQ(quality, c.quality);
        }
    }
}

// Each refusal has its own cause, so the settings are made valid again before the manager is taken
// away. The profile pointer must stay empty after each failed build.
TEST_F(RecordingProfile, TheBuildersRefuseWhatTheyCannotUse) {
    EXPECT_EQ(graph.BuildRecordingProfile(nullptr), E_POINTER);
    EXPECT_EQ(graph.AddProfileStreams(nullptr), E_POINTER);
    EXPECT_EQ(graph.SetProfileDescription(nullptr), E_INVALIDARG);
    // A size of 0 fails the video stream's builder, and the build with it.
    graph.SetRecordingSettings(2000000, 0, 0, 288);
    ComPtr<IWMProfile> profile;
    EXPECT_TRUE(FAILED(graph.BuildRecordingProfile(profile.Put())));
    EXPECT_FALSE(profile);
    // Without a profile manager nothing is built.
    graph.SetRecordingSettings(2000000, 0, 360, 288);
    access.profileManagerField().Reset();
    EXPECT_EQ(graph.BuildRecordingProfile(profile.Put()), E_POINTER);
    EXPECT_FALSE(profile);
}

TEST(MapProfile, NoManagerHereKeepsSystemProfiles) {
    EXPECT_EQ(MapProfile(0, nullptr), E_POINTER);
    ComPtr<IWMProfile> profile;
    ::testing::internal::CaptureStdout();
    // The result is kept and checked later, so that the capture ends before a failed check could
    // print into it.
    const HRESULT hr = MapProfile(0, profile.Put());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(hr, E_UNEXPECTED);
    EXPECT_EQ(printed, "MapProfile: Failed to QI IWMProfileManager2!\n");
    EXPECT_FALSE(profile);
}

}  // namespace
