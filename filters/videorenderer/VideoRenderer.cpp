/*
 * Implements the DirectShow side of the video renderer: it accepts YUY2 types, keeps the settings
 * and passes samples on to the cadence. A sample enters through the pin's Receive, goes through
 * the base renderer to DoRenderSample, and there runs inside gate_ to RenderSample, which calls
 * the cadence with a plain view and a fresh copy of the settings. Setters and type changes write
 * the shared settings under settingsLock_, so a picture under way keeps the values it started
 * with. Changes of frame rate are also marked on the cadence, after the lock is released. The
 * end-of-stream rules and the reference clock are separate members that are called without that
 * lock.
 */
#include "filters/videorenderer/VideoRenderer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "filters/common/Creation.h"

using qn::filters::CadenceSettings;
using qn::filters::kSettingAccepted;
using qn::filters::kSettingRefused;
using qn::filters::PictureFormat;

namespace qn::filters {

std::optional<PictureFormat> ReadPictureFormat(const AM_MEDIA_TYPE& type) {
    if (type.pbFormat == nullptr) {
        return std::nullopt;
    }
    REFERENCE_TIME frameTime = 0;
    const BITMAPINFOHEADER* bitmap = nullptr;
    // The block's size is tested before the cast, so a format block shorter than its header is
    // answered with nullopt instead of being read past its end.
    if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        frameTime = info->AvgTimePerFrame;
        bitmap = &info->bmiHeader;
    } else if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        frameTime = info->AvgTimePerFrame;
        bitmap = &info->bmiHeader;
    } else {
        return std::nullopt;
    }
    // A negative height marks a top-down bitmap, and only its size matters here. It is widened
    // first because negating the lowest 32-bit value would overflow.
    const int64_t height = bitmap->biHeight;
    return PictureFormat{bitmap->biWidth, height < 0 ? -height : height, frameTime};
}

}  // namespace qn::filters

namespace {

constexpr int32_t kOutputWidth = 720;
constexpr int32_t kOutputHeight = 576;

// Only four zeros count as empty; a rectangle of no area elsewhere, such as 10, 10, 10, 10, does
// not.
bool IsEmpty(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// A rectangle inside a width x height area: not inverted, not past its edges.
bool FitsArea(const RECT& r, int64_t width, int64_t height) {
    // Equal edges pass, so a rectangle of no area fits.
    return r.left >= 0 && r.top >= 0 && r.right >= r.left && r.bottom >= r.top && int64_t{r.right} <= width &&
           int64_t{r.bottom} <= height;
}

QnRect ToQnRect(const RECT& r) { return QnRect{r.left, r.top, r.right, r.bottom}; }

// Brings a 64-bit side into int32_t range: a height of 2,147,483,648 becomes 2,147,483,647, and a
// negative width becomes 0.
int32_t Side(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

// The frame rate a frame time names, or the current one.
float RateFor(int64_t frameTime, float current) {
    // 400000 and 417082 must match exactly, while the whole span from 330000 to 340000 means
    // 29.97, so 333333 and 333667 both do. Any other time, 0 included, keeps the current rate, and
    // with it a rate chosen through SetFrameRate.
    if (frameTime == qn::filters::kOutputFrameTime) {
        return qn::filters::kRate25;
    }
    if (frameTime == qn::filters::kFrameTime24) {
        return qn::filters::kRate24;
    }
    if (frameTime >= 330000 && frameTime <= 340000) {
        return qn::filters::kRate2997;
    }
    return current;
}

// A sample seen without its changed type; everything else is the sample's.
class SampleWithoutType final : public CUnknown, public IMediaSample {
public:
    // The wrapper holds its own reference on the sample until it is destroyed, so it may outlive
    // the call that made it.
    explicit SampleWithoutType(IMediaSample* sample) : CUnknown(L"SampleWithoutType", nullptr), sample_(sample) {
        sample_->AddRef();
    }
    ~SampleWithoutType() override { sample_->Release(); }

    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        // Only IMediaSample is added to what CUnknown answers. A query for IMediaSample2 is not
        // forwarded to the wrapped sample, because the changed type could be read from its
        // properties that way.
        if (object != nullptr && riid == IID_IMediaSample) {
            return GetInterface(static_cast<IMediaSample*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    // A null type with S_FALSE is how a media sample says that its format has not changed, so the
    // base pin takes the sample as one of the current type.
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override {
        if (type == nullptr) {
            return E_POINTER;
        }
        *type = nullptr;
        return S_FALSE;
    }
    // Setters write through to the wrapped sample, but a type set here is still not reported by
    // GetMediaType above.
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override { return sample_->SetMediaType(type); }
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override { return sample_->GetPointer(buffer); }
    LONG STDMETHODCALLTYPE GetSize() override { return sample_->GetSize(); }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
        return sample_->GetTime(start, end);
    }
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
        return sample_->SetTime(start, end);
    }
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return sample_->IsSyncPoint(); }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL sync) override { return sample_->SetSyncPoint(sync); }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return sample_->IsPreroll(); }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override { return sample_->SetPreroll(preroll); }
    LONG STDMETHODCALLTYPE GetActualDataLength() override { return sample_->GetActualDataLength(); }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override { return sample_->SetActualDataLength(length); }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return sample_->IsDiscontinuity(); }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override {
        return sample_->SetDiscontinuity(discontinuity);
    }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* end) override {
        return sample_->GetMediaTime(start, end);
    }
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* end) override {
        return sample_->SetMediaTime(start, end);
    }

private:
    IMediaSample* sample_;  // one reference
};

}  // namespace

// ------------------------------------------------------------------ pin

CQuarnelVideoRendererInputPin::CQuarnelVideoRendererInputPin(CQuarnelVideoRenderer* renderer, HRESULT* result)
    : CRendererInputPin(renderer, result, L"In"), owner_(renderer) {
    // In the DirectShow base classes this flag lets a pin be connected again while the filter is
    // paused or running.
    SetReconnectWhenActive(true);
}

HRESULT CQuarnelVideoRendererInputPin::Receive(IMediaSample* sample) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    AM_MEDIA_TYPE* changed = nullptr;
    // Most samples carry no type and leave here, straight to the base pin.
    if (sample->GetMediaType(&changed) != S_OK || changed == nullptr) {
        return CRendererInputPin::Receive(sample);
    }
    // The sample allocated this type for its caller, so it is copied and then freed before any of
    // the returns below.
    const CMediaType type(*changed);
    DeleteMediaType(changed);
    const bool yuy2 = *type.Type() == MEDIATYPE_Video && *type.Subtype() == MEDIASUBTYPE_YUY2;
    // A type the renderer accepts, or one that is not YUY2, goes to the base pin still attached.
    // What remains is YUY2 that CheckMediaType refused, for example for a width of 0 or an
    // unreadable format block.
    if (!yuy2 || owner_->CheckMediaType(&type) == S_OK) {
        return CRendererInputPin::Receive(sample);
    }
    // The size is taken before the sample is passed on, since the settings are copied while it is
    // being rendered. An unreadable format leaves them as they were.
    if (const std::optional<PictureFormat> format = qn::filters::ReadPictureFormat(type)) {
        owner_->TakeSampleFormat(*format);
    }
    auto* plain = new (std::nothrow) SampleWithoutType(sample);
    // S_OK rather than an error, because an upstream filter normally stops sending after a failed
    // Receive.
    if (plain == nullptr) {
        return S_OK;  // dropped
    }
    // A CUnknown starts with a count of 0. This reference keeps the wrapper alive during the call,
    // and the Release below destroys it unless someone else still holds it.
    plain->AddRef();
    const HRESULT hr = CRendererInputPin::Receive(plain);
    plain->Release();
    return hr;
}

HRESULT CQuarnelVideoRendererInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (connector == nullptr || type == nullptr) {
        return E_POINTER;
    }
    // The old connection is dropped and the new one made under one lock, so another thread that
    // takes it never finds the pin between the two. The old connection is not restored here if the
    // new one fails.
    qn::os::ScopedLock lock(lock_);
    DisconnectInternal();
    return ReceiveConnectionSteps(connector, type);
}

// ------------------------------------------------------------------ filter

CQuarnelVideoRenderer::CQuarnelVideoRenderer(IUnknown* outer, HRESULT* result,
                                             const qn::filters::ExchangeTable& exchange)
    : CBaseRenderer(CLSID_QuarnelVideoRenderer, L"QNVQ8K VideoRenderer", outer, result),
      clock_(GetOwner(), result, exchange, 0),
      cadence_(exchange, endRules_, *this) {
    HRESULT hr = S_OK;
    auto* pin = new (std::nothrow) CQuarnelVideoRendererInputPin(this, &hr);
    if (pin != nullptr) {
        ReplaceInputPin(pin);
    }
    // A constructor has no return value, so a missing pin or missing picture buffers are reported
    // through *result.
    if ((pin == nullptr || !cadence_.Allocated()) && result != nullptr) {
        *result = E_OUTOFMEMORY;
    }
}

CQuarnelVideoRenderer::~CQuarnelVideoRenderer() = default;

CUnknown* CQuarnelVideoRenderer::CreateInstance(IUnknown* outer, HRESULT* result) {
    return CreateInstance(outer, result, qn::filters::LibraryExchange());
}

CUnknown* CQuarnelVideoRenderer::CreateInstance(IUnknown* outer, HRESULT* result,
                                                const qn::filters::ExchangeTable& exchange) {
    return qn::filters::CreateFilter<CQuarnelVideoRenderer>(outer, result, exchange);
}

HRESULT CQuarnelVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IQuarnelVideoRenderer) {
        return GetInterface(static_cast<IQuarnelVideoRenderer*>(this), object);
    }
    // The clock is a member object, so its interface is asked for through the non-delegating call.
    // The ordinary QueryInterface of an aggregated object goes to its owner, which would lead
    // straight back here.
    if (riid == IID_IReferenceClock) {
        return clock_.NonDelegatingQueryInterface(riid, object);
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, object);
}

HRESULT CQuarnelVideoRenderer::SetSyncSource(IReferenceClock* clock) {
    // The clock hears of the graph's choice before the base class does. The pointer may be null,
    // as when a graph runs without a clock, and is passed on as it is.
    clock_.SyncToClock(clock);
    return CBaseRenderer::SetSyncSource(clock);
}

uint32_t CQuarnelVideoRenderer::CardIndex() {
    qn::os::ScopedLock lock(settingsLock_);
    return settings_.card;
}

// Returns a copy made under the lock, so all the values used for one picture belong together even
// if a setter runs meanwhile.
CadenceSettings CQuarnelVideoRenderer::Settings() {
    qn::os::ScopedLock lock(settingsLock_);
    return settings_;
}

std::vector<MosaicBlock> CQuarnelVideoRenderer::MosaicBlocks() {
    qn::os::ScopedLock lock(settingsLock_);
    // Only the first mosaicCount_ entries are current; later ones may be left over from a longer
    // list.
    return {mosaic_.begin(), mosaic_.begin() + mosaicCount_};
}

// ------------------------------------------------------------------ types

HRESULT CQuarnelVideoRenderer::CheckMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (*type->Type() != MEDIATYPE_Video || *type->Subtype() != MEDIASUBTYPE_YUY2) {
        return E_INVALIDARG;
    }
    const std::optional<PictureFormat> format = qn::filters::ReadPictureFormat(*type);
    // An unreadable format and a size the card frames can't hold get the same answer. The pin's
    // Receive relies on this test to pick out the samples it has to wrap.
    return format && qn::filters::PictureFitsFrame(format->width, format->height) ? S_OK : E_INVALIDARG;
}

HRESULT CQuarnelVideoRenderer::SetMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    const std::optional<PictureFormat> format = qn::filters::ReadPictureFormat(*type);
    if (!format) {
        return E_UNEXPECTED;
    }
    bool rateChanged = false;
    {
        qn::os::ScopedLock lock(settingsLock_);
        // This comes first because it can fail; returning here leaves the size, rate and rectangle
        // settings unchanged.
        if (FAILED(type_.Set(*type))) {
            return E_OUTOFMEMORY;
        }
        CadenceSettings& s = settings_;
        // Compared before the stored frame time is overwritten. A type that states no frame time
        // (0) does not count as a change.
        rateChanged = format->frameTime > 0 && format->frameTime != s.frameTime;
        s.width = Side(format->width);
        s.height = Side(format->height);
        s.frameTime = format->frameTime;
        s.frameRate = RateFor(format->frameTime, s.frameRate);
        // The source rectangle's right and bottom follow the picture.
        s.source.right = s.width;
        s.source.bottom = s.height;
        // Keeps the rectangle from turning inside out: with left at 100 and a new width of 64,
        // right becomes 64 and left follows to 64.
        s.source.left = std::min(s.source.left, s.source.right);
        s.source.top = std::min(s.source.top, s.source.bottom);
    }
    if (rateChanged) {
        cadence_.RateChanged();
    }
    return S_OK;
}

// Takes the size and frame time of a type the connection did not accept. Unlike SetMediaType, it
// leaves the stored media type and the frame rate alone and marks no rate change.
void CQuarnelVideoRenderer::TakeSampleFormat(const PictureFormat& format) {
    qn::os::ScopedLock lock(settingsLock_);
    CadenceSettings& s = settings_;
    const int32_t width = Side(format.width);
    const int32_t height = Side(format.height);
    QnRect& r = s.source;
    // This compares with the old size, so it must run before width and height are replaced. Going
    // from 720x576 to 640x480, a whole-picture rectangle becomes 0, 0, 640, 480, while 100, 100,
    // 700, 500 is cut to 100, 100, 640, 480. A partial rectangle never grows with the picture.
    if (r.left == 0 && r.top == 0 && r.right == s.width && r.bottom == s.height) {
        r = QnRect{0, 0, width, height};  // the whole picture stays the whole picture
    } else {
        r.right = std::min(r.right, width);
        r.bottom = std::min(r.bottom, height);
        r.left = std::min(r.left, r.right);
        r.top = std::min(r.top, r.bottom);
    }
    s.width = width;
    s.height = height;
    s.frameTime = format.frameTime;
}

// ------------------------------------------------------------------ streaming

bool CQuarnelVideoRenderer::StopRequested() { return IsStoppingOrFlushing(); }

void CQuarnelVideoRenderer::NotifyComplete() {
    // The graph expects the filter's IBaseFilter pointer with EC_COMPLETE. The static_cast has to
    // come first, since with several base classes that address may differ from `this`.
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

HRESULT CQuarnelVideoRenderer::RenderSample(IMediaSample* sample) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    qn::filters::PictureSample view;
    BYTE* data = nullptr;
    // If the sample gives no pointer, data stays null in the view and the cadence decides what to
    // do with it.
    if (SUCCEEDED(sample->GetPointer(&data))) {
        view.data = data;
    }
    view.length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // A sample without time stamps answers with a failure code, so the view stays untimed. One
    // with only a start time answers with a success code and counts as timed.
    if (SUCCEEDED(sample->GetTime(&start, &end))) {
        view.timed = true;
        view.start = start;
        view.end = end;
    }
    // A changed type has been taken by now (as the connection's, or by the pin).
    return cadence_.RenderPicture(&view, Settings());
}

HRESULT CQuarnelVideoRenderer::DoRenderSample(IMediaSample* sample) {
    // Rendering goes through gate_, which is what SetRenderSuspended and GetRenderBusy act on.
    return gate_.Run([&] { return RenderSample(sample); });
}

void CQuarnelVideoRenderer::OnReceiveFirstSample(IMediaSample* sample) {
    // The mark must be set before the sample is rendered, because it applies to the next frame
    // handed over. The sample is then rendered at once, while the graph is still paused.
    cadence_.FirstSampleInPause();
    DoRenderSample(sample);
}

HRESULT CQuarnelVideoRenderer::OnStartStreaming() {
    cadence_.StartStreaming();
    return S_OK;
}

HRESULT CQuarnelVideoRenderer::OnStopStreaming() {
    cadence_.StopStreaming();
    return S_OK;
}

HRESULT CQuarnelVideoRenderer::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) {
    qn::os::ScopedLock lock(settingsLock_);
    // The sample and its times are ignored; the schedule mode alone decides. To the base renderer
    // S_OK means draw now and S_FALSE means wait for the sample's time.
    return qn::filters::DrawAnswerFor(scheduleMode_);
}

HRESULT CQuarnelVideoRenderer::SendEndOfStream() {
    // Replaces the base class's behaviour, which waits for the last sample's stop time before it
    // signals the end.
    qn::filters::SendEndOfStreamAtOnce(*this);
    return S_OK;
}

// ------------------------------------------------------------------ IQuarnelVideoRenderer

template <class Change>
uint32_t CQuarnelVideoRenderer::Store(Change&& change) {
    // The change runs with settingsLock_ held and is not checked here, so callers test their
    // arguments first and capture only what lives until Store returns.
    qn::os::ScopedLock lock(settingsLock_);
    change();
    return kSettingAccepted;
}

uint32_t CQuarnelVideoRenderer::SetCardIndex(int32_t card) {
    Store([&] { settings_.card = static_cast<uint32_t>(card); });
    // The card number is kept twice, for the pictures and for the clock, and both must be changed
    // together. The clock is called after the settings lock has been released.
    clock_.SetCardIndex(static_cast<uint32_t>(card));
    return kSettingAccepted;
}

uint32_t CQuarnelVideoRenderer::SetReservedMode(int32_t value) {
    Store([&] { reservedMode_ = static_cast<uint32_t>(value); });
    clock_.SetReservedMode(static_cast<uint32_t>(value));
    return kSettingAccepted;
}

uint32_t CQuarnelVideoRenderer::SetRenderChannel(int32_t channel) {
    return Store([&] { settings_.channel = channel; });
}

uint32_t CQuarnelVideoRenderer::SetCopyMode(int32_t mode) {
    return Store([&] { settings_.copyMode = mode; });
}

uint32_t CQuarnelVideoRenderer::SetSourceRect(RECT rect) {
    // Test and store share one lock, because the limits are the current picture size and a type
    // change could otherwise alter them in between.
    qn::os::ScopedLock lock(settingsLock_);
    CadenceSettings& s = settings_;
    if (IsEmpty(rect)) {
        s.source = QnRect{0, 0, s.width, s.height};
        return kSettingAccepted;
    }
    if (!FitsArea(rect, s.width, s.height)) {
        return kSettingRefused;
    }
    s.source = ToQnRect(rect);
    return kSettingAccepted;
}

uint32_t CQuarnelVideoRenderer::SetDestRect(RECT rect) {
    // The limits are constants, so no lock is needed for the test. Four zeros have no special
    // meaning here, unlike in SetSourceRect, and are stored as they are.
    if (!FitsArea(rect, kOutputWidth, kOutputHeight)) {
        return kSettingRefused;
    }
    return Store([&] { settings_.destination = ToQnRect(rect); });
}

uint32_t CQuarnelVideoRenderer::SetTimeBase(int32_t low, int32_t high) {
    return Store([&] { settings_.timeBase = qn::filters::JoinHalves(low, high); });
}

uint32_t CQuarnelVideoRenderer::GetStreamingState(int32_t* streaming, int64_t* lastTime) {
    // Either pointer may be null. The two values are read one after the other, so they need not
    // belong to the same moment.
    if (streaming != nullptr) {
        *streaming = cadence_.Streaming() ? 1 : 0;
    }
    if (lastTime != nullptr) {
        *lastTime = cadence_.LastHandOverTime();
    }
    return 1;
}

uint32_t CQuarnelVideoRenderer::GetMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return kSettingRefused;
    }
    qn::os::ScopedLock lock(settingsLock_);
    // Copied into a local first, so a failed copy leaves the caller's structure untouched. On
    // success the caller owns the format block and has to free it; whatever *type held before is
    // overwritten, not released.
    AM_MEDIA_TYPE copy{};
    if (FAILED(CopyMediaType(&copy, &type_))) {
        return kSettingRefused;
    }
    *type = copy;
    return kSettingAccepted;
}

uint32_t CQuarnelVideoRenderer::SetScheduleMode(int32_t mode) {
    return Store([&] { scheduleMode_ = mode; });
}

uint32_t CQuarnelVideoRenderer::SetReservedValue1(int32_t value) {
    return value == 0 ? kSettingRefused : Store([&] { reservedValues_[0] = value; });
}

uint32_t CQuarnelVideoRenderer::SetReservedValue2(int32_t value) {
    return value == 0 ? kSettingRefused : Store([&] { reservedValues_[1] = value; });
}

uint32_t CQuarnelVideoRenderer::SetPlayRange(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh,
                                             int32_t frameLow, int32_t frameHigh) {
    endRules_.SetPlayRange(qn::filters::JoinHalves(inLow, inHigh), qn::filters::JoinHalves(outLow, outHigh),
                           qn::filters::JoinHalves(frameLow, frameHigh));
    return kSettingAccepted;
}

uint32_t CQuarnelVideoRenderer::SetStreamDuration(int32_t low, int32_t high) {
    endRules_.SetStreamDuration(qn::filters::JoinHalves(low, high));
    return kSettingAccepted;
}

uint32_t CQuarnelVideoRenderer::SetReservedValue3(int32_t value) {
    // Unlike the two reserved values above, this one accepts 0.
    return Store([&] { reservedValues_[2] = value; });
}

uint32_t CQuarnelVideoRenderer::EnableRangeEnd(int32_t enable) {
    endRules_.EnableRangeEnd(enable != 0);
    return kSettingAccepted;
}

uint32_t CQuarnelVideoRenderer::SetRenderSuspended(int32_t suspended) {
    gate_.SetSuspended(suspended != 0);
    // Suspension acts on rendering only; settings can still be changed while it lasts.
    return 1;
}

uint32_t CQuarnelVideoRenderer::GetRenderBusy(int32_t* busy) {
    if (busy != nullptr) {
        *busy = gate_.Busy() ? 1 : 0;
    }
    return 1;
}

uint32_t CQuarnelVideoRenderer::SetFrameRate(float rate) {
    // Exact comparison works because the constants are floats too: a caller's 29.97 is rounded to
    // the same float when it is passed. Any other rate is answered as accepted but changes
    // nothing.
    const bool known = rate == qn::filters::kRate25 || rate == qn::filters::kRate24 || rate == qn::filters::kRate2997;
    bool changed = false;
    {
        qn::os::ScopedLock lock(settingsLock_);
        // Setting the current rate again leaves no mark on the cadence. A later media type whose
        // frame time names a rate replaces the one set here.
        if (known && rate != settings_.frameRate) {
            settings_.frameRate = rate;
            changed = true;
        }
    }
    if (changed) {
        cadence_.RateChanged();
    }
    return kSettingAccepted;
}

uint32_t CQuarnelVideoRenderer::SetSourceFormat(int32_t code) {
    return Store([&] { settings_.sourceFormat = code; });
}

uint32_t CQuarnelVideoRenderer::SetMosaicRectangles(const MosaicBlock* blocks, uint32_t count) {
    if (count > kMosaicCapacity || (blocks == nullptr && count > 0)) {
        return kSettingRefused;
    }
    return Store([&] {
        // With a count of 0 the range is empty, so a null pointer is allowed and clears the list.
        std::copy(blocks, blocks + count, mosaic_.begin());
        mosaicCount_ = count;
    });
}

uint32_t CQuarnelVideoRenderer::SetOutputPath(uint32_t path) {
    // The parameter is unsigned, so a negative number arrives as a very large one and is refused
    // as well.
    return path > 2 ? kSettingRefused : Store([&] { settings_.outputPath = path; });
}

uint32_t CQuarnelVideoRenderer::SetVideoStandard(int32_t standard) {
    // Like the copy mode and the source format, this code is stored unchecked and reaches the
    // cadence with the next sample's copy of the settings.
    return Store([&] { settings_.videoStandard = standard; });
}
