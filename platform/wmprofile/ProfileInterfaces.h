// Recording profiles: what an ASF file holds (its streams with their codecs,
// sizes, rates and rate control) described by objects that the recording
// graph builds and the ASF writer reads, only through these interfaces.
//
// Texts are handed out by one protocol: the caller passes a buffer and its
// length in characters; a null buffer asks for the length (terminator
// included), a buffer too short fails with ASF_E_BUFFERTOOSMALL and gives the
// length needed back.
#pragma once

#include "platform/com/MediaType.h"
#include "platform/com/Unknown.h"

// Profile versions (major version in the high word).
enum WMT_VERSION : DWORD {
    WMT_VER_4_0 = 0x00040000,
    WMT_VER_7_0 = 0x00070000,
    WMT_VER_8_0 = 0x00080000,
    WMT_VER_9_0 = 0x00090000,
};

// How a video stream with variable bit rate is controlled.
enum VIDEO_VBR_MODE : DWORD {
    VBR_OFF = 0,
    VBR_QUALITYBASED = 1,   // one pass at a quality
    VBR_CONSTRAINED = 2,    // an average bit rate held under a peak
    VBR_UNCONSTRAINED = 3,  // an average bit rate, no peak
};

// The media type of a stream: its major type, subtype and format block
// (VIDEOINFOHEADER for video, WAVEFORMATEX for audio).
struct IWMMediaProps : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetType(GUID* majorType) = 0;
    // A deep copy the caller frees with FreeMediaType.
    virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE* type) = 0;
    // E_INVALIDARG for a type of another major type, or a format block too
    // short for its format type.
    virtual HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* type) = 0;

protected:
    ~IWMMediaProps() = default;
};
QN_COM_INTERFACE_ID(IWMMediaProps, IID_IWMMediaProps);

// What a video codec is told besides the type.
struct IWMVideoMediaProps : IWMMediaProps {
    // The longest time between two key frames, 100-ns units.
    virtual HRESULT STDMETHODCALLTYPE GetMaxKeyFrameSpacing(LONGLONG* spacing) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG spacing) = 0;
    // 0 (smoothest motion) to 100 (sharpest pictures).
    virtual HRESULT STDMETHODCALLTYPE GetQuality(DWORD* quality) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetQuality(DWORD quality) = 0;

protected:
    ~IWMVideoMediaProps() = default;
};
QN_COM_INTERFACE_ID(IWMVideoMediaProps, IID_IWMVideoMediaProps);

// One stream of a profile. Every stream object also answers IWMMediaProps,
// and a video stream IWMVideoMediaProps.
struct IWMStreamConfig : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetStreamType(GUID* majorType) = 0;
    // 1..63 in a profile; 0 until set.
    virtual HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD* number) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStreamNumber(WORD number) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamName(WCHAR* name, WORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStreamName(LPCWSTR name) = 0;
    // Bits a second.
    virtual HRESULT STDMETHODCALLTYPE GetBitrate(DWORD* bitrate) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBitrate(DWORD bitrate) = 0;
    // Milliseconds of data the rate control may hold.
    virtual HRESULT STDMETHODCALLTYPE GetBufferWindow(DWORD* milliseconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBufferWindow(DWORD milliseconds) = 0;
    // A locale number (2052: Chinese, China).
    virtual HRESULT STDMETHODCALLTYPE GetLanguage(LCID* language) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLanguage(LCID language) = 0;
    // Where the stream's codec and format stand in the codec table.
    virtual HRESULT STDMETHODCALLTYPE GetCodec(DWORD* codecIndex, DWORD* formatIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCodec(DWORD codecIndex, DWORD formatIndex) = 0;
    // Variable bit rate: on or off, its mode and its quality (0..100).
    virtual HRESULT STDMETHODCALLTYPE GetVBR(BOOL* enabled, VIDEO_VBR_MODE* mode, DWORD* quality) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVBR(BOOL enabled, VIDEO_VBR_MODE mode, DWORD quality) = 0;
    // The peak of constrained variable bit rate: bits a second, milliseconds.
    virtual HRESULT STDMETHODCALLTYPE GetVBRPeak(DWORD* bitrate, DWORD* bufferWindow) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVBRPeak(DWORD bitrate, DWORD bufferWindow) = 0;

protected:
    ~IWMStreamConfig() = default;
};
QN_COM_INTERFACE_ID(IWMStreamConfig, IID_IWMStreamConfig);

// Streams of a profile of which a reader takes only one (a type such as
// CLSID_WMMUTEX_Bitrate says how it chooses).
struct IWMMutualExclusion : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetType(GUID* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetType(REFGUID type) = 0;
    // The stream numbers into `numbers` of `*count` entries; a null array asks
    // for the count, a short one fails with ASF_E_BUFFERTOOSMALL and gives it.
    virtual HRESULT STDMETHODCALLTYPE GetStreams(WORD* numbers, WORD* count) = 0;
    // NS_E_INVALID_STREAM for a number out of range or held already.
    virtual HRESULT STDMETHODCALLTYPE AddStream(WORD number) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveStream(WORD number) = 0;

protected:
    ~IWMMutualExclusion() = default;
};
QN_COM_INTERFACE_ID(IWMMutualExclusion, IID_IWMMutualExclusion);

// A profile: its name, description, streams and mutual exclusions. Streams and
// exclusions go in and come out as copies: a change to an object after
// AddStream, or to one that GetStream gave, leaves the profile as it was.
struct IWMProfile : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetVersion(WMT_VERSION* version) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(WCHAR* name, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(WCHAR* description, DWORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR description) = 0;

    // A new stream of the major type, not yet in the profile.
    virtual HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID majorType, IWMStreamConfig** config) = 0;
    // NS_E_INVALID_STREAM for a number out of 1..63 or taken already.
    virtual HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig* config) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* count) = 0;
    // In the order they were added; E_INVALIDARG past the last.
    virtual HRESULT STDMETHODCALLTYPE GetStream(DWORD index, IWMStreamConfig** config) = 0;
    // NS_E_INVALID_STREAM when no stream has the number.
    virtual HRESULT STDMETHODCALLTYPE GetStreamByNumber(WORD number, IWMStreamConfig** config) = 0;

    virtual HRESULT STDMETHODCALLTYPE CreateNewMutualExclusion(IWMMutualExclusion** exclusion) = 0;
    // NS_E_INVALID_STREAM when one of its streams is not in the profile.
    virtual HRESULT STDMETHODCALLTYPE AddMutualExclusion(IWMMutualExclusion* exclusion) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMutualExclusionCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMutualExclusion(DWORD index, IWMMutualExclusion** exclusion) = 0;

protected:
    ~IWMProfile() = default;
};
QN_COM_INTERFACE_ID(IWMProfile, IID_IWMProfile);

// The profile of version 9 callers ask for; it adds nothing to IWMProfile.
struct IWMProfile3 : IWMProfile {
protected:
    ~IWMProfile3() = default;
};
QN_COM_INTERFACE_ID(IWMProfile3, IID_IWMProfile3);

// Makes profiles and writes them as XML text. Only this interface is served:
// system profiles (a further manager interface) are not kept.
struct IWMProfileManager : IUnknown {
    // E_INVALIDARG for a version not listed in WMT_VERSION.
    virtual HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) = 0;
    // The profile's XML text, by the text protocol above.
    virtual HRESULT STDMETHODCALLTYPE SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* length) = 0;

protected:
    ~IWMProfileManager() = default;
};
QN_COM_INTERFACE_ID(IWMProfileManager, IID_IWMProfileManager);

// A manager that also keeps the system's own profiles by number. No manager of
// this platform answers it (it keeps no system profiles); it is declared for
// callers that ask for it and handle its absence.
struct IWMProfileManager2 : IWMProfileManager {
    virtual HRESULT STDMETHODCALLTYPE GetSystemProfileVersion(WMT_VERSION* version) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSystemProfileVersion(WMT_VERSION version) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSystemProfileCount(DWORD* count) = 0;
    // The system profile at `index` (below the count), one reference for the caller.
    virtual HRESULT STDMETHODCALLTYPE LoadSystemProfile(DWORD index, IWMProfile** profile) = 0;

protected:
    ~IWMProfileManager2() = default;
};
QN_COM_INTERFACE_ID(IWMProfileManager2, IID_IWMProfileManager2);

// A new profile manager with one reference for the caller.
HRESULT WMCreateProfileManager(IWMProfileManager** manager);
