// The ASF profile of a recording, built at each opening from the graph
// object's recording settings: one audio stream and one video stream, both
// with a buffer window of 5,000 ms and the language 2052, named and described
// for the card.
#include <cstdio>
#include <cwctype>
#include <memory>
#include <new>
#include <string>

#include "platform/com/Catalogue.h"
#include "platform/os/SystemVersion.h"
#include "platform/wmprofile/ProfileFile.h"
#include "platform/wmprofile/StreamBuilders.h"
#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

namespace {

constexpr DWORD kBufferWindowMs = 5000;
constexpr LCID kLanguage = 0x804;  // 2052: Chinese, China
// Audio codec and format: the pair of a system of major version 6, else the other.
constexpr uint32_t kAudioPairMajorVersion = 6;
constexpr DWORD kAudioCodecOfVersion = 2;
constexpr DWORD kAudioFormatOfVersion = 21;
constexpr DWORD kAudioCodec = 0;
constexpr DWORD kAudioFormat = 18;
// Video: codec 4 at 25 frames a second, quality 30, a key frame at most every
// 8 s; the peak values serve the constrained mode only.
constexpr DWORD kVideoCodec = 4;
constexpr DWORD kFramesPerSecond = 25;
constexpr DWORD kVideoQuality = 30;
constexpr DWORD kSecondsPerKeyFrame = 8;
constexpr DWORD kMaxBitrate = 10000000;
constexpr DWORD kMaxBufferWindow = 0;
constexpr DWORD kMutexCount = 1;

// The text in a new buffer of its length + 1 characters, handed to `set`;
// E_OUTOFMEMORY when the buffer cannot be had.
template <class Set>
HRESULT SetFromCopy(const std::wstring& text, Set set) {
    std::unique_ptr<WCHAR[]> copy(new (std::nothrow) WCHAR[text.size() + 1]);
    if (!copy) {
        return E_OUTOFMEMORY;
    }
    text.copy(copy.get(), text.size());
    copy[text.size()] = L'\0';
    return set(copy.get());
}

}  // namespace

HRESULT CFilterGraph::BuildRecordingProfile(IWMProfile** out) {
    if (out == nullptr || !m_pProfileManager) {
        return E_POINTER;
    }
    *out = nullptr;
    ComPtr<IWMProfile> profile;
    HRESULT hr = m_pProfileManager->CreateEmptyProfile(WMT_VER_9_0, profile.Put());
    if (FAILED(hr)) {
        return hr;
    }
    // Held to the end of the build; nothing else is asked of it.
    ComPtr<IWMProfile3> version9;
    hr = profile.As(&version9);
    if (FAILED(hr)) {
        return hr;
    }
    hr = AddProfileStreams(profile.Get());
    if (FAILED(hr)) {
        return hr;
    }
    hr = SetFromCopy(L"quarnelProfile_" + std::to_wstring(static_cast<int32_t>(m_nCardIndex)),
                     [&](const WCHAR* name) { return profile->SetName(name); });
    if (FAILED(hr)) {
        return hr;
    }
    hr = SetProfileDescription(profile.Get());
    if (FAILED(hr)) {
        return hr;
    }
    *out = profile.Detach();
    return S_OK;
}

HRESULT CFilterGraph::AddProfileStreams(IWMProfile* profile) {
    if (profile == nullptr) {
        return E_POINTER;
    }
    const bool audioPair = qn::os::SystemMajorVersion() == kAudioPairMajorVersion;
    // Each configuration says again whether the video runs at a variable
    // rate: a flag kept on from an earlier one would record a constant-rate
    // configuration (quality 0) at the coarsest quantiser, not at its bit rate.
    m_bVbr = m_nVbrQuality > 0 ? 1 : 0;

    struct Stream {
        const wchar_t* name;
        bool video;
    };
    const Stream streams[] = {{L"Audio", false}, {L"Video", true}};
    WORD added = 0;
    for (const Stream& stream : streams) {
        ComPtr<IWMStreamConfig> config;
        HRESULT hr =
            stream.video
                ? qn::wm::CreateVideoStream(config.Put(), nullptr, profile, kVideoCodec, m_nRecordBitRate,
                                            kBufferWindowMs, m_nRecordWidth, m_nRecordHeight, kFramesPerSecond,
                                            kVideoQuality, kSecondsPerKeyFrame, m_bVbr, VBR_QUALITYBASED, m_nVbrQuality,
                                            kMaxBitrate, kMaxBufferWindow, kLanguage)
                : qn::wm::CreateAudioStream(config.Put(), nullptr, profile, kBufferWindowMs,
                                            audioPair ? kAudioCodecOfVersion : kAudioCodec,
                                            audioPair ? kAudioFormatOfVersion : kAudioFormat, FALSE, 1, kLanguage);
        if (FAILED(hr)) {
            return hr;
        }
        hr = config->SetStreamNumber(static_cast<WORD>(added + 1));
        if (FAILED(hr)) {
            return hr;
        }
        hr = config->SetStreamName((std::wstring(stream.name) + L"1").c_str());
        if (FAILED(hr)) {
            return hr;
        }
        hr = profile->AddStream(config.Get());
        if (FAILED(hr)) {
            return hr;
        }
        ++added;
    }
    return S_OK;
}

HRESULT CFilterGraph::SetProfileDescription(IWMProfile* profile) {
    if (profile == nullptr) {
        return E_INVALIDARG;
    }
    DWORD count = 0;
    HRESULT hr = profile->GetStreamCount(&count);
    if (FAILED(hr)) {
        return hr;
    }
    int audio = 0;
    int video = 0;
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IWMStreamConfig> stream;
        GUID type{};
        hr = profile->GetStream(i, stream.Put());
        if (SUCCEEDED(hr)) {
            hr = stream->GetStreamType(&type);
        }
        if (FAILED(hr)) {
            return hr;
        }
        audio += type == MEDIATYPE_Audio ? 1 : 0;
        video += type == MEDIATYPE_Video ? 1 : 0;
    }
    std::wstring streams = L"Streams: ";
    if (audio != 0) {
        streams += std::to_wstring(audio) + L" audio ";
    }
    if (video != 0) {
        streams += std::to_wstring(video) + L" video ";
    }
    std::wstring text = streams + L" Mutexes: " + std::to_wstring(kMutexCount);
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back()))) {
        text.pop_back();
    }
    return SetFromCopy(text, [&](const WCHAR* description) { return profile->SetDescription(description); });
}

HRESULT MapProfile(DWORD index, IWMProfile** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    ComPtr<IWMProfileManager> manager;
    HRESULT hr = WMCreateProfileManager(manager.Put());
    if (FAILED(hr)) {
        std::printf("MapProfile: Failed to create profile manager!  hr=0x%x\n", static_cast<unsigned>(hr));
        return hr;
    }
    ComPtr<IWMProfileManager2> systemProfiles;
    if (FAILED(manager.As(&systemProfiles))) {
        std::printf("MapProfile: Failed to QI IWMProfileManager2!\n");
        std::fflush(stdout);
        return E_UNEXPECTED;
    }
    hr = systemProfiles->SetSystemProfileVersion(WMT_VER_8_0);
    if (FAILED(hr)) {
        std::printf("MapProfile: Failed to set system profile version!  hr=0x%x\n", static_cast<unsigned>(hr));
        return hr;
    }
    WMT_VERSION version = WMT_VER_4_0;
    hr = systemProfiles->GetSystemProfileVersion(&version);
    if (FAILED(hr)) {
        std::printf("ListProfiles: Failed to read system profile version!  hr=0x%x\n", static_cast<unsigned>(hr));
        return hr;
    }
    DWORD count = 0;
    hr = systemProfiles->GetSystemProfileCount(&count);
    if (FAILED(hr)) {
        std::printf("MapProfile: Failed to get system profile count!  hr=0x%x\n", static_cast<unsigned>(hr));
        return hr;
    }
    if (index >= count) {
        std::printf("Invalid profile: %u\n", static_cast<unsigned>(index));
        return E_INVALIDARG;
    }
    hr = systemProfiles->LoadSystemProfile(index, out);
    if (FAILED(hr)) {
        return hr;
    }
    DWORD length = 0;
    hr = manager->SaveProfile(*out, nullptr, &length);
    if (FAILED(hr)) {
        return hr;
    }
    std::wstring text(length + 1, L'\0');
    hr = manager->SaveProfile(*out, text.data(), &length);
    if (FAILED(hr)) {
        return hr;
    }
    return qn::wm::WriteProfileFile(L"Card_0.prx", text.c_str(), length);
}
