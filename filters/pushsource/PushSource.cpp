/*
 * Feeds the card recorder's frames into a graph through two source filters, one for YUY2 video and
 * one for PCM audio, each with a single output pin. Connecting fixes the media type first and then
 * the sample size, which DecideBufferSize stores as the agreed byte count. After that the
 * streaming thread calls FillBuffer for each sample: the pin names a target, WaitForFrame polls
 * the recorder until a frame or a stop comes, and Finish turns the frame into the sample's format.
 * The pin lock covers the agreed size and the video fill size, while a separate lock covers the
 * size on offer. The filters themselves pass settings on to their pin.
 */
#include "filters/pushsource/PushSource.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "filters/common/Creation.h"
#include "imaging/core/ImagePrimitives.h"

using qn::filters::ExchangeTable;
using qn::filters::kSettingAccepted;
using qn::filters::kSettingRefused;

namespace {

// Pin allocations still to be failed on purpose; at 0 pins are made normally. Both filters draw on
// this one count.
std::atomic<int> g_pinAllocationFaults{0};

// Takes one fault from the count. A failed exchange reloads `left`, so threads racing for a count
// of 2 get true exactly twice between them.
bool TakePinAllocationFault() {
    int left = g_pinAllocationFaults.load();
    while (left > 0) {
        if (g_pinAllocationFaults.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

// The filter's one pin, or null (with E_OUTOFMEMORY in `result`) when it could
// not be made.
template <class Pin>
Pin* AllocatePin(HRESULT* result, CSource* filter, const ExchangeTable& exchange) {
    // The pin reports into its own `hr`, so the result that the filter's base constructor left in
    // `result` stays as it is when the pin succeeds.
    Pin* pin = nullptr;
    HRESULT hr = S_OK;
    if (!TakePinAllocationFault()) {
        pin = new (std::nothrow) Pin(&hr, filter, exchange);
    }
    if (pin != nullptr && FAILED(hr)) {
        delete pin;  // leaves the filter's pin list
        pin = nullptr;
    }
    // Whatever stopped the pin, the filter reports E_OUTOFMEMORY; CreateFilter sees that failure
    // and frees the filter.
    if (pin == nullptr && result != nullptr) {
        *result = E_OUTOFMEMORY;
    }
    return pin;
}

// The settings both push sources take for their pin (a filter without a pin
// takes them and keeps nothing).
uint32_t StoreCard(CPushPin* pin, int32_t card) {
    if (pin != nullptr) {
        pin->SetCardIndex(static_cast<uint32_t>(card));
    }
    return qn::filters::kSettingAccepted;
}

uint32_t StoreReserved(CPushPin* pin, int index, int32_t value) {
    if (pin != nullptr) {
        pin->SetReservedValue(index, value);
    }
    return qn::filters::kSettingAccepted;
}

}  // namespace

namespace qn::filters {

// Makes the next `count` pin allocations fail, replacing what was left of an earlier count.
void FailPushPinAllocations(int count) { g_pinAllocationFaults.store(count); }

}  // namespace qn::filters

// ------------------------------------------------------------------ pins

namespace {

// In 100-nanosecond units: 400,000 is 40 ms, one frame at 25 frames a second.
constexpr int64_t kFrameTime = 400000;
constexpr uint32_t kRetryMs = 40;
// What the SDK writes of every recorded video frame: 576 lines of 1,440 bytes.
constexpr int32_t kRecordedWidth = 720;
constexpr int32_t kRecordedHeight = 576;
// 720 x 2 x 576 = 829,440 bytes.
constexpr uint32_t kRecordedBytes = kRecordedWidth * 2 * kRecordedHeight;
constexpr uint32_t kVideoInfoBlock = 1128;
constexpr uint32_t kAudioRate = 48000;
// Two channels of 16 bits are 4 bytes a sample, so 48,000 x 4 = 192,000 bytes a second.
constexpr uint32_t kAudioBytesPerSecond = kAudioRate * 4;

// Lines of width x 2 bytes, rounded up to 4.
uint32_t LineBytes(uint32_t width) { return (width * 2 + 3) & ~3u; }

}  // namespace

CPushPin::CPushPin(const wchar_t* objectName, HRESULT* result, CSource* filter, const ExchangeTable& exchange)
    : CSourceStream(objectName, result, filter, L"Out"), exchange_(exchange) {}

// FillBuffer holds the same lock while it waits for a frame, so this call can wait as long as a
// fill does.
uint32_t CPushPin::AgreedBytes() {
    qn::os::ScopedLock lock(pinLock_);
    return agreedBytes_;
}

// Quality requests are declined: the recorder sets the pace, and the pin has no rate of its own to
// adjust.
HRESULT CPushPin::Notify(IBaseFilter*, Quality) { return E_FAIL; }

// The pin has one type, at position 0. Later positions give VFW_S_NO_MORE_ITEMS, a success code
// that ends an enumeration, so callers must not test with SUCCEEDED alone.
HRESULT CPushPin::GetMediaType(int position, CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return OfferedType(type);
}

// Takes the lock a fill holds, so the type cannot change in the middle of one.
HRESULT CPushPin::SetMediaType(const CMediaType* type) {
    qn::os::ScopedLock lock(pinLock_);
    return CSourceStream::SetMediaType(type);
}

// Asks for one buffer of exactly one frame. The media type must be set before, since the video
// pin's SampleBytes is computed from the connected size.
HRESULT CPushPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(pinLock_);
    const uint32_t bytes = SampleBytes();
    request->cBuffers = 1;
    request->cbBuffer = static_cast<LONG>(bytes);
    // An alignment of 0 is not a valid request; 1 asks for none in particular.
    if (request->cbAlign == 0) {
        request->cbAlign = 1;
    }
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may succeed and still grant less than was asked; a frame would not fit in such
    // a buffer.
    if (actual.cbBuffer < request->cbBuffer) {
        return E_FAIL;
    }
    // Stored only once the allocator has agreed, because FillBuffer takes a non-zero value as
    // permission to write that many bytes.
    agreedBytes_ = bytes;
    return S_OK;
}

// Returns true with a frame in `target`, false when a command other than pause or run is waiting.
// It runs on the streaming thread, so it must answer commands itself: their sender blocks until
// the reply.
bool CPushPin::WaitForFrame(uint8_t* target, uint32_t bytes) {
    for (;;) {
        // The record is handed over for writing, so its pointer is set again before each try. The
        // card is read again too, so a new index applies from the next try.
        record_.data = target;
        // The recorder calls return non-zero for success, the reverse of the private interfaces'
        // kSettingAccepted.
        if (Fetch(&record_, bytes, card_.load()) != 0) {
            return true;
        }
        // Answers the waiting commands, waits once, then answers what came meanwhile before trying
        // again. With no command that is one wait of up to 40 ms; a pause that cuts the wait short
        // is answered and the next try comes early.
        for (bool waited = false;;) {
            DWORD command = 0;
            // CheckRequest leaves the command in place, which is why a stop can still be found by
            // the base's loop after the return.
            if (CheckRequest(&command)) {
                if (command != CMD_PAUSE && command != CMD_RUN) {
                    return false;  // stop or exit: the loop takes it
                }
                GetRequest();
                Reply(S_OK);
                continue;
            }
            if (waited) {
                break;
            }
            WaitForRequest(kRetryMs);
            waited = true;
        }
    }
}

// S_OK hands the sample on, S_FALSE tells the base's loop to stop filling, and a failure code
// means nothing was delivered.
HRESULT CPushPin::FillBuffer(IMediaSample* sample) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(pinLock_);
    // Refuses to fill before a size is agreed, or into a sample the frame would overrun.
    if (agreedBytes_ == 0 || static_cast<uint32_t>(sample->GetSize()) < agreedBytes_) {
        return E_UNEXPECTED;
    }
    // Starts as the agreed size; FetchTarget changes it when the frame goes to another buffer
    // first.
    uint32_t bytes = agreedBytes_;
    uint8_t* target = FetchTarget(data, &bytes);
    if (target == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (!WaitForFrame(target, bytes)) {
        return S_FALSE;
    }
    // Has to follow the fetch: for a scaled picture the sample holds nothing of this frame until
    // now.
    Finish(data);
    // The sample carries the recorder's own time: a record time of 1,200,000 gives 1,200,000 to
    // 1,600,000.
    REFERENCE_TIME start = record_.time;
    REFERENCE_TIME end = start + kFrameTime;
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    // The sample's buffer may be larger than the frame, so the length is the agreed size, not
    // GetSize.
    sample->SetActualDataLength(static_cast<LONG>(agreedBytes_));
    return S_OK;
}

// ------------------------------------------------------------------ video pin

CVideoPushPin::CVideoPushPin(HRESULT* result, CSource* filter, const ExchangeTable& exchange)
    : CPushPin(L"video push pin", result, filter, exchange) {}

// A refused size leaves the earlier one in force. An accepted one changes what the pin offers and
// checks; fills keep the connected size until SetMediaType runs again.
bool CVideoPushPin::SetFrameSize(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > kMaxWidth || height > kMaxHeight) {
        return false;
    }
    qn::os::ScopedLock lock(sizeLock_);
    width_ = width;
    height_ = height;
    return true;
}

// Uses the connected size, not the one on offer, and needs the pin lock held. At 360x288 it is 720
// x 288 = 207,360 bytes.
uint32_t CVideoPushPin::SampleBytes() { return LineBytes(fillWidth_) * fillHeight_; }

HRESULT CVideoPushPin::OfferedType(CMediaType* type) {
    // Width and height are read under one lock, so a concurrent SetFrameSize cannot mix two sizes
    // in one type.
    qn::os::ScopedLock lock(sizeLock_);
    CMediaType made;
    made.SetType(&MEDIATYPE_Video);
    made.SetSubtype(&MEDIASUBTYPE_YUY2);
    made.SetFormatType(&FORMAT_VideoInfo);
    auto* block = made.AllocFormatBuffer(kVideoInfoBlock);
    if (block == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memset(block, 0, kVideoInfoBlock);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
    info->AvgTimePerFrame = kFrameTime;
    BITMAPINFOHEADER& bitmap = info->bmiHeader;
    bitmap.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.biWidth = static_cast<LONG>(width_);
    bitmap.biHeight = static_cast<LONG>(height_);
    bitmap.biPlanes = 1;
    bitmap.biBitCount = 16;
    // For a FOURCC subtype such as YUY2, the first field of the GUID is the FOURCC itself.
    bitmap.biCompression = MEDIASUBTYPE_YUY2.Data1;
    bitmap.biSizeImage = LineBytes(width_) * height_;
    made.SetTemporalCompression(FALSE);
    made.SetSampleSize(bitmap.biSizeImage);
    *type = made;
    return S_OK;
}

// Only YUY2 in a whole VIDEOINFOHEADER at the pin's size: that is what it fills.
HRESULT CVideoPushPin::CheckMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (*type->Type() != MEDIATYPE_Video || *type->Subtype() != MEDIASUBTYPE_YUY2 ||
        *type->FormatType() != FORMAT_VideoInfo || type->Format() == nullptr ||
        type->FormatLength() < sizeof(VIDEOINFOHEADER)) {
        return E_INVALIDARG;
    }
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
    // The type must match the size on offer now, so a type obtained before a SetFrameSize to
    // another size is refused.
    qn::os::ScopedLock lock(sizeLock_);
    return info->bmiHeader.biWidth == static_cast<LONG>(width_) &&
                   info->bmiHeader.biHeight == static_cast<LONG>(height_)
               ? S_OK
               : E_INVALIDARG;
}

HRESULT CVideoPushPin::SetMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (type->Format() == nullptr) {
        return E_UNEXPECTED;  // no picture size to fill at
    }
    // Its size becomes the size a fill writes: only a type the pin takes.
    if (CheckMediaType(type) != S_OK) {
        return E_INVALIDARG;
    }
    // The base takes the type first, and the fill size follows only on success, so a refused type
    // leaves the old fill size.
    const HRESULT hr = CPushPin::SetMediaType(type);
    if (SUCCEEDED(hr)) {
        const BITMAPINFOHEADER& bitmap = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format())->bmiHeader;
        qn::os::ScopedLock lock(pinLock_);
        bitCount_ = bitmap.biBitCount;
        fillWidth_ = static_cast<uint32_t>(bitmap.biWidth);
        fillHeight_ = static_cast<uint32_t>(bitmap.biHeight);
    }
    return hr;
}

uint32_t CVideoPushPin::Fetch(MediaFrame* frame, uint32_t bytes, uint32_t card) {
    return exchange_.recorderGetOneVideoFrame(frame, bytes, card);
}

uint8_t* CVideoPushPin::FetchTarget(uint8_t* sample, uint32_t* bytes) {
    if (fillWidth_ == static_cast<uint32_t>(kRecordedWidth) && fillHeight_ == static_cast<uint32_t>(kRecordedHeight)) {
        return sample;  // with the agreed size
    }
    // The SDK writes whole 720x576 frames: at another size it writes into the
    // pin's own frame, scaled into the sample after, and is told that frame's
    // size. The agreed size would name a buffer it is not given, and the SDK
    // refuses a count smaller than a frame.
    *bytes = kRecordedBytes;
    // Allocated on first need and kept for later fills. If it fails, FillBuffer returns
    // E_OUTOFMEMORY and the next fill tries again.
    if (!frame_) {
        frame_.reset(new (std::nothrow) uint8_t[kRecordedBytes]);
    }
    return frame_.get();
}

void CVideoPushPin::Finish(uint8_t* sample) {
    // Must stay the same test as in FetchTarget: when the frame went straight to the sample,
    // `frame_` may not exist.
    if (fillWidth_ == static_cast<uint32_t>(kRecordedWidth) && fillHeight_ == static_cast<uint32_t>(kRecordedHeight)) {
        return;
    }
    // Scales the whole recorded picture to the connected size; 360x288 gives a factor of 0.5 each
    // way.
    qn::imaging::ResizeYuyvImage(frame_.get(), kRecordedWidth, kRecordedHeight, kRecordedWidth * 2, 0, 0,
                                 kRecordedWidth, kRecordedHeight, sample, static_cast<int32_t>(LineBytes(fillWidth_)),
                                 static_cast<int32_t>(fillWidth_), static_cast<int32_t>(fillHeight_),
                                 static_cast<double>(fillWidth_) / kRecordedWidth,
                                 static_cast<double>(fillHeight_) / kRecordedHeight, qn::imaging::kInterpLinear);
}

// ------------------------------------------------------------------ audio pin

CAudioPushPin::CAudioPushPin(HRESULT* result, CSource* filter, const ExchangeTable& exchange)
    : CPushPin(L"audio push pin", result, filter, exchange) {}

// 192,000 / 25 = 7,680 bytes, or 40 ms of sound.
uint32_t CAudioPushPin::SampleBytes() { return kAudioBytesPerSecond / 25; }

HRESULT CAudioPushPin::OfferedType(CMediaType* type) {
    CMediaType made;
    made.SetType(&MEDIATYPE_Audio);
    made.SetSubtype(&MEDIASUBTYPE_PCM);
    made.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(made.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (wave == nullptr) {
        return E_OUTOFMEMORY;
    }
    *wave = WAVEFORMATEX{};
    // CheckMediaType demands these same values, so a change here has to be made there too.
    wave->wFormatTag = WAVE_FORMAT_PCM;
    wave->nChannels = 2;
    wave->nSamplesPerSec = kAudioRate;
    wave->nAvgBytesPerSec = kAudioBytesPerSecond;
    wave->nBlockAlign = 4;
    wave->wBitsPerSample = 16;
    wave->cbSize = 0;
    made.SetTemporalCompression(FALSE);
    made.SetSampleSize(SampleBytes());
    *type = made;
    return S_OK;
}

// Only the recorder's own format: the SDK copies 7,680 bytes of it a frame.
HRESULT CAudioPushPin::CheckMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (*type->Type() != MEDIATYPE_Audio || *type->Subtype() != MEDIASUBTYPE_PCM ||
        *type->FormatType() != FORMAT_WaveFormatEx || type->Format() == nullptr ||
        type->FormatLength() < offsetof(WAVEFORMATEX, cbSize)) {
        return E_INVALIDARG;
    }
    // A block that ends just before cbSize is accepted, so only the bytes up to there are copied;
    // the rest stays zero.
    WAVEFORMATEX wave{};
    std::memcpy(&wave, type->Format(), offsetof(WAVEFORMATEX, cbSize));
    const bool own = wave.wFormatTag == WAVE_FORMAT_PCM && wave.nChannels == 2 && wave.nSamplesPerSec == kAudioRate &&
                     wave.wBitsPerSample == 16 && wave.nBlockAlign == 4 && wave.nAvgBytesPerSec == kAudioBytesPerSecond;
    return own ? S_OK : E_INVALIDARG;
}

uint32_t CAudioPushPin::Fetch(MediaFrame* frame, uint32_t bytes, uint32_t card) {
    return exchange_.recorderGetOneAudioFrame(frame, bytes, card);
}

// Sound needs no conversion: it goes straight into the sample, and the byte count stays the agreed
// 7,680.
uint8_t* CAudioPushPin::FetchTarget(uint8_t* sample, uint32_t*) { return sample; }

// ------------------------------------------------------------------ video push source

CVideoPushSource::CVideoPushSource(IUnknown* outer, HRESULT* result, const ExchangeTable& exchange)
    : CSource(L"QNVQ8K VideoPushSource Filter", outer, CLSID_QuarnelVideoPushSource, result),
      pin_(AllocatePin<CVideoPushPin>(result, this, exchange)) {}

CUnknown* CVideoPushSource::CreateInstance(IUnknown* outer, HRESULT* result) {
    return CreateInstance(outer, result, qn::filters::LibraryExchange());
}

CUnknown* CVideoPushSource::CreateInstance(IUnknown* outer, HRESULT* result, const ExchangeTable& exchange) {
    return qn::filters::CreateFilter<CVideoPushSource>(outer, result, exchange);
}

HRESULT CVideoPushSource::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // The private interface is answered here, and other ids go to the base.
    if (riid == IID_IQuarnelVideoPushSource) {
        return GetInterface(static_cast<IQuarnelVideoPushSource*>(this), object);
    }
    return CSource::NonDelegatingQueryInterface(riid, object);
}

uint32_t CVideoPushSource::SetCardIndex(int32_t card) { return StoreCard(pin_, card); }
uint32_t CVideoPushSource::SetReservedValue1(int32_t value) { return StoreReserved(pin_, 0, value); }
uint32_t CVideoPushSource::SetReservedValue2(int32_t value) { return StoreReserved(pin_, 1, value); }
uint32_t CVideoPushSource::Reserved(uint32_t, uint32_t) { return kSettingAccepted; }
// Unlike the other settings, this one is refused when there is no pin.
uint32_t CVideoPushSource::SetFrameSize(uint32_t width, uint32_t height) {
    return pin_ != nullptr && pin_->SetFrameSize(width, height) ? kSettingAccepted : kSettingRefused;
}

// ------------------------------------------------------------------ audio push source

CAudioPushSource::CAudioPushSource(IUnknown* outer, HRESULT* result, const ExchangeTable& exchange)
    : CSource(L"QNVQ8K AudioPushSource Filter", outer, CLSID_QuarnelAudioPushSource, result),
      pin_(AllocatePin<CAudioPushPin>(result, this, exchange)) {}

CUnknown* CAudioPushSource::CreateInstance(IUnknown* outer, HRESULT* result) {
    return CreateInstance(outer, result, qn::filters::LibraryExchange());
}

CUnknown* CAudioPushSource::CreateInstance(IUnknown* outer, HRESULT* result, const ExchangeTable& exchange) {
    return qn::filters::CreateFilter<CAudioPushSource>(outer, result, exchange);
}

HRESULT CAudioPushSource::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IQuarnelAudioPushSource) {
        return GetInterface(static_cast<IQuarnelAudioPushSource*>(this), object);
    }
    return CSource::NonDelegatingQueryInterface(riid, object);
}

// The audio settings match the video filter's except for a frame size, since the sound format is
// fixed.
uint32_t CAudioPushSource::SetCardIndex(int32_t card) { return StoreCard(pin_, card); }
uint32_t CAudioPushSource::SetReservedValue1(int32_t value) { return StoreReserved(pin_, 0, value); }
uint32_t CAudioPushSource::SetReservedValue2(int32_t value) { return StoreReserved(pin_, 1, value); }
uint32_t CAudioPushSource::Reserved(uint32_t, uint32_t) { return kSettingAccepted; }
