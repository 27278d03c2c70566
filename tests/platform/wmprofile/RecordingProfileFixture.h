// A recording profile built the way the recording graph builds it: an empty
// version-9 profile, the audio stream (codec 0, format 18) as number 1
// "Audio1" and the video stream (codec 4) as number 2 "Video1", both with a
// buffer window of 5,000 ms and language 2052, then the name and description.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/com/ComPtr.h"
#include "platform/wmprofile/ProfileInterfaces.h"
#include "platform/wmprofile/StreamBuilders.h"

namespace qn::wm::test {

using com::ComPtr;

// The language ID packs sublanguage 2 above primary language 4: (2 << 10) | 4 is 0x804, which is
// 2052 in decimal.
inline constexpr LCID kChinese = 0x804;
inline constexpr DWORD kBufferWindow = 5000;

struct RecordingSettings {
    int card = 0;
    DWORD width = 360;
    DWORD height = 288;
    DWORD bitrate = 4200000;
    BOOL vbr = FALSE;
    DWORD vbrQuality = 0;
};

// The stream number is the current count plus one, so call order decides it: the first stream
// becomes 1, the second 2. The name's suffix is a fixed 1 and does not follow the number. The
// first failing step skips the rest and its result is returned.
inline HRESULT AddNamedStream(IWMProfile* profile, IWMStreamConfig* stream, const wchar_t* name) {
    DWORD count = 0;
    HRESULT hr = profile->GetStreamCount(&count);
    if (SUCCEEDED(hr)) {
        hr = stream->SetStreamNumber(static_cast<WORD>(count + 1));
    }
    if (SUCCEEDED(hr)) {
        hr = stream->SetStreamName((std::wstring(name) + L"1").c_str());
    }
    if (SUCCEEDED(hr)) {
        hr = profile->AddStream(stream);
    }
    return hr;
}

inline HRESULT AddAudio(IWMProfile* profile, DWORD codec = 0, DWORD format = 18) {
    ComPtr<IWMStreamConfig> audio;
    HRESULT hr = CreateAudioStream(audio.Put(), nullptr, profile, kBufferWindow, codec, format, FALSE, 1, kChinese);
    return SUCCEEDED(hr) ? AddNamedStream(profile, audio.Get(), L"Audio") : hr;
}

inline HRESULT AddVideo(IWMProfile* profile, const RecordingSettings& s = {}, DWORD codec = 4) {
    ComPtr<IWMStreamConfig> video;
    // The mode is quality-based even while s.vbr is FALSE, so a caller can turn the flag on
    // without meeting the builder's refusal of TRUE with VBR_OFF.
    HRESULT hr = CreateVideoStream(video.Put(), nullptr, profile, codec, s.bitrate, kBufferWindow, s.width, s.height,
                                   25, 30, 8, s.vbr, VBR_QUALITYBASED, s.vbrQuality, 10000000, 0, kChinese);
    return SUCCEEDED(hr) ? AddNamedStream(profile, video.Get(), L"Video") : hr;
}

// EXPECT is used because gtest's ASSERT macros need a function returning void. Audio has to be
// added before video to get number 1. If creation fails the returned pointer is empty, so callers
// must check it.
inline ComPtr<IWMProfile> BuildRecordingProfile(IWMProfileManager* manager, const RecordingSettings& s = {}) {
    ComPtr<IWMProfile> profile;
    EXPECT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put()), S_OK);
    if (!profile) {
        return profile;
    }
    ComPtr<IWMProfile3> profile3;
    EXPECT_EQ(profile.As(&profile3), S_OK);
    EXPECT_EQ(AddAudio(profile.Get()), S_OK);
    EXPECT_EQ(AddVideo(profile.Get(), s), S_OK);
    EXPECT_EQ(profile->SetName((L"quarnelProfile_" + std::to_wstring(s.card)).c_str()), S_OK);
    EXPECT_EQ(profile->SetDescription(L"Streams: 1 audio 1 video  Mutexes: 1"), S_OK);
    return profile;
}

inline ComPtr<IWMProfileManager> NewManager() {
    ComPtr<IWMProfileManager> manager;
    EXPECT_EQ(WMCreateProfileManager(manager.Put()), S_OK);
    return manager;
}

// The XML text of a profile, by the length protocol.
inline std::wstring SavedText(IWMProfileManager* manager, IWMProfile* profile) {
    DWORD length = 0;
    EXPECT_EQ(manager->SaveProfile(profile, nullptr, &length), S_OK);
    std::wstring text(length, L'\0');
    EXPECT_EQ(manager->SaveProfile(profile, text.data(), &length), S_OK);
    // The reported length counts the terminating null, so a length of 5 leaves 4 characters; the
    // test for 0 stops the unsigned subtraction from wrapping.
    text.resize(length > 0 ? length - 1 : 0);
    return text;
}

}  // namespace qn::wm::test
