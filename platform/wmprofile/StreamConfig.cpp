/*
 * Keeps one stream's settings in a StreamValues behind a mutex and serves them through COM
 * interfaces, and reads any other stream object back into such values. The object checks ranges
 * and the media type as values come in, so the getters only copy out. Reading goes purely through
 * the interfaces and treats the media and video ones as optional. The major type is fixed when the
 * object is made and decides which interfaces and media types it accepts.
 */
#include "platform/wmprofile/StreamConfig.h"

#include <mutex>

#include "platform/com/ComPtr.h"
#include "platform/com/ObjectBase.h"
#include "platform/wmprofile/NewObject.h"
#include "platform/wmprofile/TextProtocol.h"

namespace qn::wm {

namespace {

// A format block long enough for the layout its format type names.
bool FormatBlockFits(const AM_MEDIA_TYPE& type) {
    // A length without a block would pass the size checks below and then be read through a null
    // pointer.
    if (type.cbFormat != 0 && type.pbFormat == nullptr) {
        return false;
    }
    if (type.formattype == FORMAT_VideoInfo) {
        return type.cbFormat >= sizeof(VIDEOINFOHEADER);
    }
    if (type.formattype == FORMAT_VideoInfo2) {
        return type.cbFormat >= sizeof(VIDEOINFOHEADER2);
    }
    if (type.formattype == FORMAT_WaveFormatEx) {
        return type.cbFormat >= sizeof(WAVEFORMATEX);
    }
    // Other format types are not checked for size, and an empty block is fine for them.
    return true;
}

// One lock covers the values, so a getter that returns several of them gives a set that was stored
// together.
class StreamConfig final : public CUnknown, public IWMStreamConfig, public IWMVideoMediaProps {
public:
    explicit StreamConfig(const StreamValues& values) : CUnknown(L"stream configuration", nullptr), v_(values) {}

    QN_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        // The identity and interface answers must not change during the object's life. They depend
        // on v_.type alone, which no setter writes, so it is read here without the lock.
        if (riid == IID_IWMStreamConfig) {
            return GetInterface(static_cast<IWMStreamConfig*>(this), object);
        }
        if (riid == IID_IWMMediaProps) {
            return GetInterface(static_cast<IWMMediaProps*>(this), object);
        }
        // An audio stream does not answer for this interface. ReadStreamValues relies on that to
        // tell whether there are video settings to read.
        if (riid == IID_IWMVideoMediaProps && v_.type == MEDIATYPE_Video) {
            return GetInterface(static_cast<IWMVideoMediaProps*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    // IWMStreamConfig
    HRESULT STDMETHODCALLTYPE GetStreamType(GUID* majorType) override { return Get(majorType, &StreamValues::type); }
    HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD* number) override { return Get(number, &StreamValues::number); }
    HRESULT STDMETHODCALLTYPE SetStreamNumber(WORD number) override {
        // Numbers run from 1 to 63. A new stream may still carry 0, the default, but it cannot be
        // set back to it.
        if (number == 0 || number > kMaxStreamNumber) {
            return NS_E_INVALID_STREAM;
        }
        return Set(number, &StreamValues::number);
    }
    HRESULT STDMETHODCALLTYPE GetStreamName(WCHAR* name, WORD* length) override {
        // The lock covers one call, not the usual pair of length query and read. If the name grows
        // in between, the second call fails with ASF_E_BUFFERTOOSMALL and gives the new length.
        std::lock_guard<std::mutex> hold(lock_);
        return GiveText(v_.name, name, length);
    }
    HRESULT STDMETHODCALLTYPE SetStreamName(LPCWSTR name) override {
        if (name == nullptr) {
            return E_POINTER;
        }
        std::wstring text(name);
        // 65,534 characters and the terminator make 65,535, the largest length a WORD can report,
        // so GiveText never has to refuse a stored name.
        if (text.size() > kMaxStreamName) {
            return E_INVALIDARG;
        }
        return Set(std::move(text), &StreamValues::name);
    }
    HRESULT STDMETHODCALLTYPE GetBitrate(DWORD* bitrate) override { return Get(bitrate, &StreamValues::bitrate); }
    HRESULT STDMETHODCALLTYPE SetBitrate(DWORD bitrate) override { return Set(bitrate, &StreamValues::bitrate); }
    HRESULT STDMETHODCALLTYPE GetBufferWindow(DWORD* ms) override { return Get(ms, &StreamValues::bufferWindow); }
    HRESULT STDMETHODCALLTYPE SetBufferWindow(DWORD ms) override { return Set(ms, &StreamValues::bufferWindow); }
    HRESULT STDMETHODCALLTYPE GetLanguage(LCID* language) override { return Get(language, &StreamValues::language); }
    HRESULT STDMETHODCALLTYPE SetLanguage(LCID language) override { return Set(language, &StreamValues::language); }
    HRESULT STDMETHODCALLTYPE GetCodec(DWORD* codecIndex, DWORD* formatIndex) override {
        if (codecIndex == nullptr || formatIndex == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(lock_);
        *codecIndex = v_.codecIndex;
        *formatIndex = v_.formatIndex;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCodec(DWORD codecIndex, DWORD formatIndex) override {
        // Both indices change under one lock, so GetCodec cannot return a pair made of an old and
        // a new one.
        std::lock_guard<std::mutex> hold(lock_);
        v_.codecIndex = codecIndex;
        v_.formatIndex = formatIndex;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVBR(BOOL* enabled, VIDEO_VBR_MODE* mode, DWORD* quality) override {
        if (enabled == nullptr || mode == nullptr || quality == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(lock_);
        *enabled = v_.vbr;
        *mode = v_.vbrMode;
        *quality = v_.vbrQuality;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetVBR(BOOL enabled, VIDEO_VBR_MODE mode, DWORD quality) override {
        // Mode and quality are checked for range but not against `enabled`: an enabled variable
        // bit rate with VBR_OFF is accepted here and refused earlier, by CreateVideoStream.
        if (mode > VBR_UNCONSTRAINED || quality > 100) {
            return E_INVALIDARG;
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Any nonzero BOOL is stored as TRUE, so that readers can compare the value.
        v_.vbr = enabled ? TRUE : FALSE;
        v_.vbrMode = mode;
        v_.vbrQuality = quality;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVBRPeak(DWORD* bitrate, DWORD* bufferWindow) override {
        if (bitrate == nullptr || bufferWindow == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(lock_);
        *bitrate = v_.peakBitrate;
        *bufferWindow = v_.peakBufferWindow;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetVBRPeak(DWORD bitrate, DWORD bufferWindow) override {
        std::lock_guard<std::mutex> hold(lock_);
        v_.peakBitrate = bitrate;
        v_.peakBufferWindow = bufferWindow;
        return S_OK;
    }

    // IWMMediaProps
    HRESULT STDMETHODCALLTYPE GetType(GUID* majorType) override { return GetStreamType(majorType); }
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE* type) override {
        if (type == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(lock_);
        // The caller gets its own copy of the format block and must free it, as ReadStreamValues
        // does with FreeMediaType.
        return CopyMediaType(type, &v_.mediaType);
    }
    HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* type) override {
        if (type == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Both checks come before the stored type is touched, so a refused type leaves the old one
        // in place.
        if (type->majortype != v_.type || !FormatBlockFits(*type)) {
            return E_INVALIDARG;
        }
        return v_.mediaType.Set(*type);
    }

    // IWMVideoMediaProps
    HRESULT STDMETHODCALLTYPE GetMaxKeyFrameSpacing(LONGLONG* spacing) override {
        return Get(spacing, &StreamValues::keyFrameSpacing);
    }
    HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG spacing) override {
        // Zero is allowed; it is also the value of a stream that was never given a spacing.
        if (spacing < 0) {
            return E_INVALIDARG;
        }
        return Set(spacing, &StreamValues::keyFrameSpacing);
    }
    HRESULT STDMETHODCALLTYPE GetQuality(DWORD* quality) override { return Get(quality, &StreamValues::quality); }
    HRESULT STDMETHODCALLTYPE SetQuality(DWORD quality) override {
        if (quality > 100) {
            return E_INVALIDARG;
        }
        return Set(quality, &StreamValues::quality);
    }

private:
    // The member pointer picks the field, and T must match both it and the output, so a getter
    // with the wrong width does not compile.
    template <class T>
    HRESULT Get(T* out, T StreamValues::*field) {
        if (out == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(lock_);
        *out = v_.*field;
        return S_OK;
    }
    // Does no checks of its own: setters with a limited range test the value before they call it.
    // Taking the value by copy lets a long name be moved in while the lock is held.
    template <class T>
    HRESULT Set(T value, T StreamValues::*field) {
        std::lock_guard<std::mutex> hold(lock_);
        v_.*field = std::move(value);
        return S_OK;
    }

    // Guards v_ apart from its fixed type. It is not recursive, so a method holding it must not
    // call another one that locks, such as Get or Set.
    std::mutex lock_;
    StreamValues v_;
};

}  // namespace

HRESULT CreateStreamConfig(const StreamValues& values, IWMStreamConfig** config) {
    return NewObject<StreamConfig>(config, values);
}

// Collects into a local and moves it out at the end, so `values` keeps its old content on any
// failure. The getters are called one after another without a common lock, so a stream changed
// meanwhile by another thread may be read partly old and partly new.
HRESULT ReadStreamValues(IWMStreamConfig* config, StreamValues* values) {
    if (config == nullptr || values == nullptr) {
        return E_POINTER;
    }
    StreamValues v;
    HRESULT hr = config->GetStreamType(&v.type);
    if (SUCCEEDED(hr)) {
        hr = config->GetStreamNumber(&v.number);
    }
    if (SUCCEEDED(hr)) {
        hr = TakeText<WORD>([&](WCHAR* text, WORD* length) { return config->GetStreamName(text, length); }, &v.name);
    }
    if (SUCCEEDED(hr)) {
        hr = config->GetBitrate(&v.bitrate);
    }
    if (SUCCEEDED(hr)) {
        hr = config->GetBufferWindow(&v.bufferWindow);
    }
    if (SUCCEEDED(hr)) {
        hr = config->GetLanguage(&v.language);
    }
    if (SUCCEEDED(hr)) {
        hr = config->GetCodec(&v.codecIndex, &v.formatIndex);
    }
    if (SUCCEEDED(hr)) {
        hr = config->GetVBR(&v.vbr, &v.vbrMode, &v.vbrQuality);
    }
    if (SUCCEEDED(hr)) {
        hr = config->GetVBRPeak(&v.peakBitrate, &v.peakBufferWindow);
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Gives a stream without IWMMediaProps at least a media type with the right major type.
    v.mediaType.SetType(&v.type);
    com::ComPtr<IWMMediaProps> props;
    if (SUCCEEDED(config->QueryInterface(QN_IID_PPV_ARGS(props.Put())))) {
        AM_MEDIA_TYPE type{};
        hr = props->GetMediaType(&type);
        if (FAILED(hr)) {
            return hr;
        }
        hr = v.mediaType.Set(type);
        // The block returned by GetMediaType belongs to this function. It is freed before the
        // result of Set is looked at, so the failure path does not leak it.
        FreeMediaType(type);
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Without this interface the spacing and quality stay 0, which is the normal case for audio.
    // Once it is there, a failing getter fails the whole read.
    com::ComPtr<IWMVideoMediaProps> video;
    if (SUCCEEDED(config->QueryInterface(QN_IID_PPV_ARGS(video.Put())))) {
        hr = video->GetMaxKeyFrameSpacing(&v.keyFrameSpacing);
        if (SUCCEEDED(hr)) {
            hr = video->GetQuality(&v.quality);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    *values = std::move(v);
    return S_OK;
}

// `index` is the position within the profile, not the stream number. `profile` must not be null,
// as it is used unchecked.
HRESULT ReadProfileStream(IWMProfile* profile, DWORD index, StreamValues* values) {
    com::ComPtr<IWMStreamConfig> config;
    const HRESULT hr = profile->GetStream(index, config.Put());
    return FAILED(hr) ? hr : ReadStreamValues(config.Get(), values);
}

}  // namespace qn::wm
