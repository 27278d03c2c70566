/*
 * Each of the two builders checks its arguments, looks the codec up, fills a media type on the
 * stack and hands it with the common settings to a shared helper that creates the stream and
 * applies them. The video builder then adds the peak rate, key frame spacing and quality through
 * further interfaces. A ComPtr holds the stream until the last step succeeds, so the caller's
 * pointer stays null on a failure and no half-configured stream gets out.
 */
#include "platform/wmprofile/StreamBuilders.h"

#include <limits>

#include "platform/com/ComPtr.h"
#include "platform/wmprofile/CodecTable.h"

namespace qn::wm {

namespace {

// Media times count in units of 100 ns, so a second is 10,000,000 of them.
constexpr LONGLONG kUnitsPerSecond = 10000000;
// A WMA block holds 2,048 samples a channel.
constexpr DWORD kAudioBlockSamples = 2048;

// What every stream is given, audio or video.
struct StreamSettings {
    const CodecFormat* format;
    DWORD bitrate;
    DWORD bufferWindow;
    LCID language;
    BOOL vbr;
    VIDEO_VBR_MODE vbrMode;
    DWORD vbrQuality;
};

// Runs the setters as a chain in which the first failure skips the rest and is the result
// returned. The media type goes in last, through IWMMediaProps, and its major type has to agree
// with the kind the stream was created with, or StreamConfig refuses it.
HRESULT NewStream(IWMProfile* profile, const StreamSettings& s, const CMediaType& type,
                  com::ComPtr<IWMStreamConfig>* stream) {
    HRESULT hr = profile->CreateNewStream(s.format->kind, stream->Put());
    if (SUCCEEDED(hr)) {
        hr = (*stream)->SetBitrate(s.bitrate);
    }
    if (SUCCEEDED(hr)) {
        hr = (*stream)->SetBufferWindow(s.bufferWindow);
    }
    if (SUCCEEDED(hr)) {
        hr = (*stream)->SetLanguage(s.language);
    }
    if (SUCCEEDED(hr)) {
        hr = (*stream)->SetCodec(s.format->codecIndex, s.format->formatIndex);
    }
    if (SUCCEEDED(hr)) {
        hr = (*stream)->SetVBR(s.vbr, s.vbrMode, s.vbrQuality);
    }
    com::ComPtr<IWMMediaProps> props;
    if (SUCCEEDED(hr)) {
        hr = stream->As(&props);
    }
    if (SUCCEEDED(hr)) {
        hr = props->SetMediaType(&type);
    }
    // Drops the stream on a late failure too, so that the caller sees either a complete stream or
    // none.
    if (FAILED(hr)) {
        stream->Reset();
    }
    return hr;
}

// Checks in a fixed order: without an output pointer nothing can be reported, and once there is
// one it is nulled before any other argument can fail the call.
HRESULT Begin(IWMStreamConfig** config, IUnknown* codecInfo, IWMProfile* profile) {
    if (config == nullptr) {
        return E_POINTER;
    }
    *config = nullptr;
    if (profile == nullptr) {
        return E_INVALIDARG;
    }
    return codecInfo == nullptr ? S_OK : E_NOTIMPL;
}

}  // namespace

HRESULT CreateAudioStream(IWMStreamConfig** config, IUnknown* codecInfo, IWMProfile* profile, DWORD bufferWindow,
                          DWORD codecIndex, DWORD formatIndex, BOOL vbr, DWORD passes, LCID language) {
    HRESULT hr = Begin(config, codecInfo, profile);
    if (FAILED(hr)) {
        return hr;
    }
    const CodecFormat* format = FindCodecFormat(MEDIATYPE_Audio, codecIndex, formatIndex);
    if (format == nullptr || vbr || passes != 1) {
        return NS_E_CODEC_UNAVAILABLE;
    }
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&format->subtype);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (wave == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The first field of a wave subtype GUID carries the format tag in its low 16 bits, so the
    // cast loses nothing.
    wave->wFormatTag = static_cast<WORD>(format->subtype.Data1);
    wave->nChannels = format->channels;
    wave->nSamplesPerSec = format->sampleRate;
    wave->nAvgBytesPerSec = format->bitrate / 8;
    // The block size is the bytes that 2,048 samples last for, rounded down. At 128,000 bit/s and
    // 48,000 Hz that is 16,000 * 2,048 / 48,000 = 682. The product is taken in 32 bits, which
    // holds for rates below 2,097,152 bytes a second.
    wave->nBlockAlign = static_cast<WORD>(wave->nAvgBytesPerSec * kAudioBlockSamples / format->sampleRate);
    wave->wBitsPerSample = 16;
    type.SetSampleSize(wave->nBlockAlign);

    com::ComPtr<IWMStreamConfig> stream;
    hr = NewStream(profile, {format, format->bitrate, bufferWindow, language, FALSE, VBR_OFF, 0}, type, &stream);
    if (SUCCEEDED(hr)) {
        *config = stream.Detach();
    }
    return hr;
}

HRESULT CreateVideoStream(IWMStreamConfig** config, IUnknown* codecInfo, IWMProfile* profile, DWORD codecIndex,
                          DWORD bitrate, DWORD bufferWindow, DWORD width, DWORD height, DWORD framesPerSecond,
                          DWORD quality, DWORD secondsPerKeyFrame, BOOL vbr, VIDEO_VBR_MODE vbrMode, DWORD vbrQuality,
                          DWORD maxBitrate, DWORD maxBufferWindow, LCID language) {
    HRESULT hr = Begin(config, codecInfo, profile);
    if (FAILED(hr)) {
        return hr;
    }
    const CodecFormat* format = FindCodecFormat(MEDIATYPE_Video, codecIndex, 0);
    if (format == nullptr) {
        return NS_E_CODEC_UNAVAILABLE;
    }
    // The sides end up in the signed LONG fields of RECT and the bitmap header, so a larger DWORD
    // would turn negative there.
    constexpr auto kMaxSide = static_cast<DWORD>(std::numeric_limits<LONG>::max());
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || framesPerSecond == 0 ||
        (vbr && vbrMode == VBR_OFF)) {
        return E_INVALIDARG;
    }
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&format->subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetTemporalCompression(TRUE);
    type.SetVariableSize();
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (info == nullptr) {
        return E_OUTOFMEMORY;
    }
    const RECT picture{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    info->rcSource = picture;
    info->rcTarget = picture;
    info->dwBitRate = bitrate;
    // Whole division: 25 frames a second give 400,000 units, 30 give 333,333 with the rest
    // dropped.
    info->AvgTimePerFrame = kUnitsPerSecond / framesPerSecond;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = picture.right;
    info->bmiHeader.biHeight = picture.bottom;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    // For a video subtype made from a FOURCC, the first GUID field is that code.
    info->bmiHeader.biCompression = format->subtype.Data1;

    com::ComPtr<IWMStreamConfig> stream;
    hr = NewStream(profile, {format, bitrate, bufferWindow, language, vbr ? TRUE : FALSE, vbrMode, vbrQuality}, type,
                   &stream);
    if (SUCCEEDED(hr)) {
        // The peak values are stored whether or not `vbr` is set.
        hr = stream->SetVBRPeak(maxBitrate, maxBufferWindow);
    }
    com::ComPtr<IWMVideoMediaProps> video;
    if (SUCCEEDED(hr)) {
        hr = stream.As(&video);
    }
    if (SUCCEEDED(hr)) {
        // 8 seconds become 80,000,000 units. Even the largest DWORD stays positive in 64 bits, so
        // the setter's check for negative values cannot trip here.
        hr = video->SetMaxKeyFrameSpacing(static_cast<LONGLONG>(secondsPerKeyFrame) * kUnitsPerSecond);
    }
    if (SUCCEEDED(hr)) {
        hr = video->SetQuality(quality);
    }
    if (SUCCEEDED(hr)) {
        *config = stream.Detach();
    }
    return hr;
}

}  // namespace qn::wm
