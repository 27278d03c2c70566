// The profile manager and its profiles: the XML text and its length protocol,
// the interfaces answered, and streams and exclusions kept as copies.
#include <gtest/gtest.h>

#include <cwchar>

#include "platform/os/Os.h"
#include "tests/platform/wmprofile/RecordingProfileFixture.h"

namespace qn::wm::test {
namespace {

// Checks the profile objects from outside: a manager creates a profile, streams and exclusions are
// created from it, changed and added back, and SaveProfile turns the whole into XML that the tests
// search. Two rules run through the tests. Text and lists are fetched by asking for the length
// first, and what a profile takes in or hands out is a copy. This helper converts the wide text
// for narrow searches and for failure messages.
std::string Utf8(const std::wstring& text) { return os::WideToUtf8(text); }

TEST(ProfileManagerTest, SaveProfileGivesTheLengthThenTheText) {
    auto manager = NewManager();
    auto profile = BuildRecordingProfile(manager.Get());
    DWORD length = 0;
    // Without a buffer the call succeeds and gives only the length, in characters and with the
    // terminator.
    ASSERT_EQ(manager->SaveProfile(profile.Get(), nullptr, &length), S_OK);
    ASSERT_GT(length, 1u);

    // One character short: refused, nothing written, the length given again.
    std::wstring text(length, L'#');
    DWORD shortLength = length - 1;
    EXPECT_EQ(manager->SaveProfile(profile.Get(), text.data(), &shortLength), ASF_E_BUFFERTOOSMALL);
    EXPECT_EQ(shortLength, length);
    EXPECT_EQ(text, std::wstring(length, L'#'));

    // Exactly long enough: the text and its terminator.
    DWORD fullLength = length;
    ASSERT_EQ(manager->SaveProfile(profile.Get(), text.data(), &fullLength), S_OK);
    EXPECT_EQ(fullLength, length);
    EXPECT_EQ(text[length - 1], L'\0');
    EXPECT_EQ(std::wcslen(text.c_str()), length - 1);
    // The closing tag and its line end are 11 characters, so they must start at length - 12,
    // straight before the terminator.
    EXPECT_EQ(text.rfind(L"</profile>\n"), length - 1 - std::wcslen(L"</profile>\n"));

    EXPECT_EQ(manager->SaveProfile(profile.Get(), text.data(), nullptr), E_POINTER);
    // A missing profile and a missing length pointer give different codes, even when only the
    // length is asked for.
    EXPECT_EQ(manager->SaveProfile(nullptr, nullptr, &length), E_INVALIDARG);
}

TEST(ProfileManagerTest, XmlHoldsTheRecordingProfile) {
    auto manager = NewManager();
    auto profile = BuildRecordingProfile(manager.Get(), {.card = 3});
    const std::string xml = Utf8(SavedText(manager.Get(), profile.Get()));
    // Position 0 means that nothing stands before the profile element, not even an XML
    // declaration. The 3 in the name comes from the card number given above.
    EXPECT_EQ(xml.find("<profile version=\"9.0\" name=\"quarnelProfile_3\" "
                       "description=\"Streams: 1 audio 1 video  Mutexes: 1\">"),
              0u)
        << xml;
    const size_t audio = xml.find(
        "<stream number=\"1\" type=\"audio\" name=\"Audio1\" bitrate=\"128000\" "
        "bufferwindow=\"5000\" language=\"2052\" codec=\"0\" format=\"18\">");
    const size_t video = xml.find(
        "<stream number=\"2\" type=\"video\" name=\"Video1\" bitrate=\"4200000\" "
        "bufferwindow=\"5000\" language=\"2052\" codec=\"4\" format=\"0\">");
    ASSERT_NE(audio, std::string::npos) << xml;
    ASSERT_NE(video, std::string::npos) << xml;
    EXPECT_LT(audio, video);
    // Searching from the start of a stream element skips everything before it, so an earlier match
    // cannot stand in for this one.
    EXPECT_NE(xml.find("<waveformat tag=\"353\" channels=\"2\" samplespersec=\"48000\"", audio), std::string::npos);
    // The spacing counts units of 100 ns, so 80000000 is 8 seconds. In the same units, the 400000
    // per frame below is 40 ms, or 25 frames a second.
    EXPECT_NE(xml.find("<video keyframespacing=\"80000000\" quality=\"30\"/>", video), std::string::npos);
    EXPECT_NE(xml.find("<videoinfo width=\"360\" height=\"288\" bitrate=\"4200000\" avgtimeperframe=\"400000\" "
                       "compression=\"WMV2\"",
                       video),
              std::string::npos);
    EXPECT_NE(xml.find("<vbr enabled=\"0\" mode=\"1\" quality=\"0\" peakbitrate=\"10000000\"", video),
              std::string::npos);
}

TEST(ProfileManagerTest, TextOfTheCallerIsEscaped) {
    auto manager = NewManager();
    ComPtr<IWMProfile> profile;
    ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put()), S_OK);
    // Copied as it is, this name would close its attribute and add a stream element. It also holds
    // U+0001, which XML 1.0 cannot express even as a reference and which is replaced by U+FFFD,
    // and a tab, which is written as a reference because a parser would turn a plain one in an
    // attribute into a space.
    ASSERT_EQ(profile->SetName(L"a\"/><stream number=\"9\"/>&\x01\tz"), S_OK);
    const std::wstring xml = SavedText(manager.Get(), profile.Get());
    EXPECT_NE(xml.find(L"name=\"a&quot;/&gt;&lt;stream number=&quot;9&quot;/&gt;&amp;\xFFFD&#9;z\""),
              std::wstring::npos)
        << Utf8(xml);
    // The profile has no streams, so a stream element could only have come from the name.
    EXPECT_EQ(xml.find(L"<stream"), std::wstring::npos);
}

TEST(ProfileManagerTest, InterfacesAnswered) {
    auto manager = NewManager();
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(manager->QueryInterface(IID_IWMProfileManager2, unknown.PutVoid()), E_NOINTERFACE);
    // A refused query must leave the pointer null, or the holder would later release something it
    // never received.
    EXPECT_FALSE(unknown);

    ComPtr<IWMProfile> profile;
    ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put()), S_OK);
    ComPtr<IWMProfile3> profile3;
    ASSERT_EQ(profile.As(&profile3), S_OK);
    ComPtr<IUnknown> a;
    ComPtr<IUnknown> b;
    ASSERT_EQ(profile->QueryInterface(IID_IUnknown, a.PutVoid()), S_OK);
    ASSERT_EQ(profile3->QueryInterface(IID_IUnknown, b.PutVoid()), S_OK);
    // COM identity: asking for IUnknown through any interface of one object must give the same
    // pointer, since callers compare these to tell objects apart.
    EXPECT_EQ(a.Get(), b.Get());
    WMT_VERSION version{};
    ASSERT_EQ(profile3->GetVersion(&version), S_OK);
    EXPECT_EQ(version, WMT_VER_9_0);

    // Only a video stream tells video properties.
    ComPtr<IWMStreamConfig> audio;
    ComPtr<IWMStreamConfig> video;
    ASSERT_EQ(profile->CreateNewStream(MEDIATYPE_Audio, audio.Put()), S_OK);
    ASSERT_EQ(profile->CreateNewStream(MEDIATYPE_Video, video.Put()), S_OK);
    ComPtr<IWMVideoMediaProps> props;
    EXPECT_EQ(audio.As(&props), E_NOINTERFACE);
    EXPECT_EQ(video.As(&props), S_OK);
    ComPtr<IWMMediaProps> media;
    EXPECT_EQ(audio.As(&media), S_OK);

    ComPtr<IWMProfile> other;
    // The version is checked when the profile is created, and a refusal leaves other empty.
    EXPECT_EQ(manager->CreateEmptyProfile(static_cast<WMT_VERSION>(0x00050000), other.Put()), E_INVALIDARG);
    EXPECT_FALSE(other);
    EXPECT_EQ(profile->CreateNewStream(GUID_NULL, audio.Put()), E_INVALIDARG);
}

TEST(ProfileTest, StreamsGoInAndComeOutAsCopies) {
    auto manager = NewManager();
    ComPtr<IWMProfile> profile;
    ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put()), S_OK);
    ComPtr<IWMStreamConfig> stream;
    ASSERT_EQ(profile->CreateNewStream(MEDIATYPE_Video, stream.Put()), S_OK);

    // Numbers outside 1..63 are refused by the stream; an unnumbered one by the profile.
    EXPECT_EQ(profile->AddStream(stream.Get()), NS_E_INVALID_STREAM);
    EXPECT_EQ(stream->SetStreamNumber(64), NS_E_INVALID_STREAM);
    ASSERT_EQ(stream->SetStreamNumber(5), S_OK);
    ASSERT_EQ(stream->SetStreamName(L"Video1"), S_OK);
    ASSERT_EQ(stream->SetBitrate(1000), S_OK);
    ASSERT_EQ(profile->AddStream(stream.Get()), S_OK);
    EXPECT_EQ(profile->AddStream(stream.Get()), NS_E_INVALID_STREAM);  // number taken

    // A change after AddStream leaves the profile as it was.
    ASSERT_EQ(stream->SetBitrate(2000), S_OK);
    ComPtr<IWMStreamConfig> kept;
    ASSERT_EQ(profile->GetStreamByNumber(5, kept.Put()), S_OK);
    DWORD bitrate = 0;
    ASSERT_EQ(kept->GetBitrate(&bitrate), S_OK);
    EXPECT_EQ(bitrate, 1000u);
    // So does a change to a stream handed out.
    ASSERT_EQ(kept->SetBitrate(3000), S_OK);
    ComPtr<IWMStreamConfig> again;
    // GetStream counts from 0 in the list, while GetStreamByNumber takes the number the stream was
    // given: stream 5 is at index 0.
    ASSERT_EQ(profile->GetStream(0, again.Put()), S_OK);
    ASSERT_EQ(again->GetBitrate(&bitrate), S_OK);
    EXPECT_EQ(bitrate, 1000u);

    // The stream name by the length protocol, in WORD characters.
    WORD length = 0;
    ASSERT_EQ(again->GetStreamName(nullptr, &length), S_OK);
    // "Video1" is six characters, and the terminator makes seven.
    EXPECT_EQ(length, 7);
    wchar_t name[7];
    WORD shortLength = 6;
    EXPECT_EQ(again->GetStreamName(name, &shortLength), ASF_E_BUFFERTOOSMALL);
    // A buffer that is too small gets the needed length back, so the caller can try again with it.
    EXPECT_EQ(shortLength, 7);
    ASSERT_EQ(again->GetStreamName(name, &length), S_OK);
    EXPECT_STREQ(name, L"Video1");

    ComPtr<IWMStreamConfig> none;
    EXPECT_EQ(profile->GetStream(1, none.Put()), E_INVALIDARG);
    // An index past the end is a bad argument, but a number that is not in the profile is an
    // invalid stream.
    EXPECT_EQ(profile->GetStreamByNumber(6, none.Put()), NS_E_INVALID_STREAM);
    EXPECT_FALSE(none);
    DWORD count = 0;
    ASSERT_EQ(profile->GetStreamCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
}

TEST(ProfileTest, MutualExclusionsNameStreamsOfTheProfile) {
    auto manager = NewManager();
    auto profile = BuildRecordingProfile(manager.Get());
    ComPtr<IWMMutualExclusion> exclusion;
    ASSERT_EQ(profile->CreateNewMutualExclusion(exclusion.Put()), S_OK);
    ASSERT_EQ(exclusion->SetType(CLSID_WMMUTEX_Bitrate), S_OK);
    ASSERT_EQ(exclusion->AddStream(1), S_OK);
    EXPECT_EQ(exclusion->AddStream(1), NS_E_INVALID_STREAM);
    // The exclusion refuses a repeated number but accepts one it has never seen, as it does not
    // know the profile's streams. Whether stream 7 exists is checked when the profile takes the
    // exclusion.
    ASSERT_EQ(exclusion->AddStream(7), S_OK);
    EXPECT_EQ(profile->AddMutualExclusion(exclusion.Get()), NS_E_INVALID_STREAM);  // no stream 7
    ASSERT_EQ(exclusion->RemoveStream(7), S_OK);
    // The refusal above left the exclusion usable: with 7 removed, the same object is accepted.
    ASSERT_EQ(profile->AddMutualExclusion(exclusion.Get()), S_OK);

    DWORD count = 0;
    ASSERT_EQ(profile->GetMutualExclusionCount(&count), S_OK);
    // The exclusion just added is the only one, so the recording profile came without any.
    ASSERT_EQ(count, 1u);
    ComPtr<IWMMutualExclusion> kept;
    ASSERT_EQ(profile->GetMutualExclusion(0, kept.Put()), S_OK);
    WORD numbers[2] = {};
    WORD n = 0;
    // The capacity is what n says, not the size of the array. With n at 0 the call is refused
    // although two places exist, and n comes back as 1 for the next call.
    EXPECT_EQ(kept->GetStreams(numbers, &n), ASF_E_BUFFERTOOSMALL);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(kept->GetStreams(numbers, &n), S_OK);
    EXPECT_EQ(numbers[0], 1);

    const std::string xml = Utf8(SavedText(manager.Get(), profile.Get()));
    // The match runs on to the closing profile tag, so it also shows that the exclusion is the
    // last element and names stream 1 alone, without the removed 7.
    EXPECT_NE(xml.find("  <mutualexclusion type=\"" + com::GuidToUtf8(CLSID_WMMUTEX_Bitrate) +
                       "\">\n    <streamref number=\"1\"/>\n  </mutualexclusion>\n</profile>\n"),
              std::string::npos)
        << xml;
}

}  // namespace
}  // namespace qn::wm::test
