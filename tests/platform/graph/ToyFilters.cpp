/*
 * Builds test media types and runs numbered samples through small filters, so that a test can tell
 * which samples arrived and in what order. A source writes a number into a sample's first bytes,
 * the transform reads it and writes derived numbers into its outputs, and the renderer reads it
 * back into lists the test can query. Pins answer type enumeration through one shared helper and
 * compare types loosely, by major type or subtype. Streaming threads record a change first and
 * then wake waiting tests through a Signal, whose mutex also guards the recorded lists.
 */
#include "tests/platform/graph/ToyFilters.h"

#include <algorithm>
#include <cstring>

namespace qn::graph::test {

CMediaType VideoType(const GUID& subtype) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    info->AvgTimePerFrame = kFrame;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = 4;
    info->bmiHeader.biHeight = 4;
    // For a FOURCC subtype the first GUID field is the FOURCC itself, so the header agrees with
    // the subtype.
    info->bmiHeader.biCompression = subtype.Data1;
    type.SetSampleSize(kSampleBytes);
    return type;
}

CMediaType AudioType() {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    wave->wFormatTag = WAVE_FORMAT_PCM;
    wave->nChannels = 2;
    wave->nSamplesPerSec = 48000;
    wave->wBitsPerSample = 16;
    // 2 channels of 16 bits make 4 bytes a frame, and 48000 frames a second make 192000 bytes.
    // Change these fields together.
    wave->nBlockAlign = 4;
    wave->nAvgBytesPerSec = 192000;
    type.SetSampleSize(kSampleBytes);
    return type;
}

HRESULT TypeAt(const std::vector<CMediaType>& types, int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position >= static_cast<int>(types.size())) {
        // This is a success code, so a caller must compare with S_OK before it uses *type, which
        // is written only in that case.
        return VFW_S_NO_MORE_ITEMS;
    }
    *type = types[static_cast<std::size_t>(position)];
    return S_OK;
}

int SampleNumber(IMediaSample* sample) {
    BYTE* data = nullptr;
    // A sample with 1 to 3 valid bytes also counts as unnumbered, since copying an int from it
    // would take in stale bytes.
    if (FAILED(sample->GetPointer(&data)) || sample->GetActualDataLength() < 4) {
        return -1;
    }
    int number = 0;
    std::memcpy(&number, data, sizeof(number));
    return number;
}

void WriteSampleNumber(IMediaSample* sample, int number) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, &number, sizeof(number));
    // The valid length becomes 4, the least that SampleNumber accepts, however large the buffer
    // is. The buffer must hold at least 4 bytes.
    sample->SetActualDataLength(sizeof(number));
}

// Takes and drops the mutex before waking. A waiter that has just found its condition false still
// holds the mutex until it sleeps, so the wake-up can't fall between its check and its sleep. This
// matters for atomics such as `filled`, which change without the mutex. The caller must not hold
// Mutex(), or it deadlocks.
void Signal::Notify() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    cv_.notify_all();
}

HRESULT ConnectFilters(CBaseFilter* up, int upPin, CBaseFilter* down, int downPin, const AM_MEDIA_TYPE* type) {
    CBasePin* out = up->GetPin(upPin);
    CBasePin* in = down->GetPin(downPin);
    // An index without a pin on either side fails here, before any connection is tried.
    if (out == nullptr || in == nullptr) {
        return E_POINTER;
    }
    return out->Connect(static_cast<IPin*>(in), type);
}

// ------------------------------------------------------------------ event graph

HRESULT EventGraph::QueryInterface(REFIID riid, void** object) {
    // Both bases derive from IUnknown, so the IFilterGraph one is picked for identity: every query
    // for IUnknown must give the same pointer.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph) {
        *object = static_cast<IFilterGraph*>(this);
    } else if (riid == IID_IMediaEventSink) {
        *object = static_cast<IMediaEventSink*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT EventGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
    {
        // The inner scope ends the lock before signal_.Notify(), which takes the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> lock(signal_.Mutex());
        events_.push_back(Event{code, param1, param2});
    }
    signal_.Notify();
    return S_OK;
}

int EventGraph::Count(LONG code) {
    std::lock_guard<std::mutex> lock(signal_.Mutex());
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](auto& e) { return e.code == code; }));
}

bool EventGraph::WaitForEvent(LONG code, int ms) {
    // The condition runs with the signal's mutex held, so it reads events_ directly; calling
    // Count() in it would deadlock. An event recorded before the call satisfies the wait at once.
    return signal_.WaitFor(
        [&] { return std::any_of(events_.begin(), events_.end(), [&](auto& e) { return e.code == code; }); }, ms);
}

LONG_PTR EventGraph::Param1Of(LONG code) {
    std::lock_guard<std::mutex> lock(signal_.Mutex());
    for (auto& e : events_) {
        if (e.code == code) {
            return e.param1;
        }
    }
    // An absent event looks the same as a parameter of 0, so wait for the event or count it first
    // where that matters.
    return 0;
}

LONG_PTR EventGraph::Param2Of(LONG code) {
    std::lock_guard<std::mutex> lock(signal_.Mutex());
    for (auto& e : events_) {
        if (e.code == code) {
            return e.param2;
        }
    }
    return 0;
}

// ------------------------------------------------------------------ push source

ToySourcePin::ToySourcePin(ToySource* filter, HRESULT* result, const wchar_t* name)
    : CSourceStream(L"toy source pin", result, filter, name), source_(filter) {}

HRESULT ToySourcePin::GetMediaType(int position, CMediaType* type) {
    qn::os::ScopedLock lock(source_->StateLock());
    return TypeAt(source_->Settings().offered, position, type);
}

HRESULT ToySourcePin::CheckMediaType(const CMediaType* type) {
    const SourceSettings& s = source_->Settings();
    // Only major type and subtype are compared, so a type with another size or frame rate passes.
    // Types in `accepted` pass here but are not listed by GetMediaType, so a peer has to propose
    // them itself.
    for (const auto* list : {&s.offered, &s.accepted}) {
        for (const CMediaType& t : *list) {
            if (*t.Type() == *type->Type() && *t.Subtype() == *type->Subtype()) {
                return S_OK;
            }
        }
    }
    return E_INVALIDARG;
}

HRESULT ToySourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    qn::os::ScopedLock lock(source_->StateLock());
    request->cBuffers = source_->Settings().buffers;
    request->cbBuffer = kSampleBytes;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // SetProperties can succeed and still grant less than asked, so the granted size is checked
    // apart from the result.
    if (source_->Settings().strictBufferSize && actual.cbBuffer < request->cbBuffer) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT ToySourcePin::OnThreadCreate() {
    ++threadsCreated;
    return S_OK;
}

HRESULT ToySourcePin::OnThreadDestroy() {
    ++threadsDestroyed;
    return S_OK;
}

HRESULT ToySourcePin::FillBuffer(IMediaSample* sample) {
    const SourceSettings& s = source_->Settings();
    // The wait comes before the state lock is taken. Waiting with the lock held would block every
    // other thread that needs it for as long as the gate stays closed. inFill is set before the
    // signal so that a woken test sees it.
    if (s.gate != qn::os::kNullHandle) {
        inFill = true;
        signal.Notify();
        qn::os::WaitForSingleObject(s.gate, qn::os::kInfinite);
        inFill = false;
    }
    qn::os::ScopedLock lock(source_->StateLock());
    const int n = filled.load();
    // With 5 samples, calls 0 to 4 deliver and the next returns endWith. `filled` stays at 5 then,
    // so further calls give the same answer.
    if (n >= s.samples) {
        return s.endWith;
    }
    WriteSampleNumber(sample, n);
    // Samples follow each other without gaps: number 2 runs from 800000 to 1200000, in units of
    // 100 ns.
    REFERENCE_TIME start = n * kFrame;
    REFERENCE_TIME end = start + kFrame;
    sample->SetTime(&start, &end);
    // The count rises only once the sample is fully written, and it is also the next sample's
    // number. It isn't reset here when a thread starts, so numbering goes on from where it was.
    ++filled;
    signal.Notify();
    return S_OK;
}

ToySource::ToySource(SourceSettings settings)
    : CSource(L"toy source", nullptr, CLSID_ToySource), settings_(std::move(settings)) {
    HRESULT hr = S_OK;
    pin_ = new ToySourcePin(this, &hr, L"Out");
}

ToySource* ToySource::Create(SourceSettings settings) {
    auto* source = new ToySource(std::move(settings));
    source->NonDelegatingAddRef();
    return source;
}

// pin_ is left alone, so Pin() still gives the first pin and the caller must keep this result to
// reach the second.
ToySourcePin* ToySource::AddSecondPin() {
    HRESULT hr = S_OK;
    return new ToySourcePin(this, &hr, L"Out 2");
}

// ------------------------------------------------------------------ manual source

ManualSourcePin::ManualSourcePin(ManualSource* filter, HRESULT* result)
    : CBaseOutputPin(L"manual source pin", filter, filter->FilterLock(), result, L"Out") {}

HRESULT ManualSourcePin::CheckMediaType(const CMediaType* type) {
    return *type->Type() == MEDIATYPE_Video ? S_OK : E_INVALIDARG;
}

HRESULT ManualSourcePin::GetMediaType(int position, CMediaType* type) {
    // Only YUY2 is offered, though CheckMediaType takes any video subtype, so others have to be
    // proposed by the peer or the test.
    return TypeAt({VideoType(MEDIASUBTYPE_YUY2)}, position, type);
}

HRESULT ManualSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 4;
    request->cbBuffer = kSampleBytes;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

// lock_ is a member and is built after the base, so the base constructor may only keep its
// address. The pin, which also uses the lock, is made in the body, when lock_ exists.
ManualSource::ManualSource() : CBaseFilter(L"manual source", nullptr, &lock_, CLSID_ManualSource) {
    HRESULT hr = S_OK;
    pin_ = new ManualSourcePin(this, &hr);
}

// The filter owns its pin. The body runs before the members are destroyed, so lock_ is still there
// while the pin goes.
ManualSource::~ManualSource() { delete pin_; }

ManualSource* ManualSource::Create() {
    auto* source = new ManualSource();
    // This reference belongs to the caller, who ends the filter's life by releasing it.
    source->NonDelegatingAddRef();
    return source;
}

HRESULT ManualSource::Push(int number, REFERENCE_TIME start, REFERENCE_TIME end, const CMediaType* changed) {
    IMediaSample* sample = nullptr;
    // No buffer may be free while samples are held downstream, and then this call can block the
    // pushing thread.
    HRESULT hr = pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    WriteSampleNumber(sample, number);
    if (start >= 0) {
        sample->SetTime(&start, &end);
    }
    if (changed != nullptr) {
        // SetMediaType takes a non-const pointer, so it gets a local copy and the caller's type
        // stays untouched.
        CMediaType copy(*changed);
        sample->SetMediaType(&copy);
    }
    hr = pin_->Deliver(sample);
    // Drops this method's own reference whether or not delivery succeeded; otherwise the buffer
    // would never return to the allocator.
    sample->Release();
    return hr;
}

// ------------------------------------------------------------------ transform

ToyTransform::ToyTransform(int (*outputsFor)(int))
    : CTransformFilter(L"toy transform", nullptr, CLSID_ToyTransform), outputsFor_(outputsFor) {}

ToyTransform* ToyTransform::Create(int (*outputsFor)(int)) {
    auto* transform = new ToyTransform(outputsFor);
    transform->NonDelegatingAddRef();
    return transform;
}

HRESULT ToyTransform::CheckInputType(const CMediaType* type) {
    return *type->Type() == MEDIATYPE_Video ? S_OK : E_INVALIDARG;
}

HRESULT ToyTransform::CheckTransform(const CMediaType* input, const CMediaType* output) {
    // Formats are not compared, so input and output may differ in size but not in subtype.
    return *input->Subtype() == *output->Subtype() ? S_OK : E_INVALIDARG;
}

HRESULT ToyTransform::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 2;
    request->cbBuffer = kSampleBytes;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT ToyTransform::GetMediaType(int position, CMediaType* type) {
    // The one type offered is the input pin's current type, so the choice downstream follows what
    // was agreed upstream.
    return TypeAt({InputPin()->CurrentMediaType()}, position, type);
}

// Replaces the usual one-in, one-out handling. With outputsFor_ giving 2, input 3 yields 300 and
// 301; giving 0, it yields nothing and still returns S_OK. Without the function, input 3 yields a
// single 3. Counts above 100 would run into the next input's numbers, as 3 * 100 + 100 is 400.
HRESULT ToyTransform::Receive(IMediaSample* sample) {
    const int number = SampleNumber(sample);
    const int outputs = outputsFor_ != nullptr ? outputsFor_(number) : 1;
    for (int k = 0; k < outputs; ++k) {
        IMediaSample* out = nullptr;
        HRESULT hr = GetOutputSample(sample, &out);
        if (FAILED(hr)) {
            return hr;
        }
        WriteSampleNumber(out, outputsFor_ != nullptr ? number * 100 + k : number);
        hr = Deliver(out);
        out->Release();
        // S_FALSE from downstream also ends the loop and goes back upstream, so the remaining
        // outputs of this input are dropped. The output is released before this test, so no path
        // keeps it.
        if (hr != S_OK) {
            return hr;
        }
    }
    return S_OK;
}

// ------------------------------------------------------------------ renderer

namespace {

class ToyRendererPin final : public CRendererInputPin {
public:
    ToyRendererPin(CBaseRenderer* renderer, const std::vector<CMediaType>* offered)
        : CRendererInputPin(renderer, &ignored_), offered_(offered) {}
    HRESULT GetMediaType(int position, CMediaType* type) override { return TypeAt(*offered_, position, type); }

private:
    HRESULT ignored_ = S_OK;
    // Borrowed from the renderer's settings, not owned. An empty list makes position 0 answer that
    // there are no more types.
    const std::vector<CMediaType>* offered_;
};

}  // namespace

ToyRenderer::ToyRenderer(RendererSettings settings, IUnknown* outer)
    : CBaseRenderer(CLSID_ToyRenderer, L"toy renderer", outer, nullptr), settings_(std::move(settings)) {
    // The pin is replaced first, so that the reconnect flag set next lands on the new pin and not
    // on the one it replaces.
    ReplaceInputPin(new ToyRendererPin(this, &settings_.offered));
    InputPin()->SetReconnectWhenActive(settings_.reconnectWhenActive);
}

ToyRenderer* ToyRenderer::Create(RendererSettings settings) {
    auto* renderer = new ToyRenderer(std::move(settings));
    renderer->NonDelegatingAddRef();
    return renderer;
}

// Serves as the class factory's creator. It adds no reference, unlike Create, and clears the
// accepted subtypes so that any video connects, as a client going through the factory can't pass
// settings.
CUnknown* ToyRenderer::CreateInstance(IUnknown* outer, HRESULT* result) {
    if (outer != nullptr) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    RendererSettings settings;
    settings.acceptedSubtypes.clear();
    return new ToyRenderer(std::move(settings));
}

HRESULT ToyRenderer::NonDelegatingQueryInterface(REFIID riid, void** object) {
    // The probe is the way to read results through interfaces alone, without the concrete class.
    if (riid == IID_IToyRendererProbe) {
        return GetInterface(static_cast<IToyRendererProbe*>(this), object);
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, object);
}

HRESULT ToyRenderer::CheckMediaType(const CMediaType* type) {
    if (*type->Type() != MEDIATYPE_Video) {
        return E_INVALIDARG;
    }
    const auto& subtypes = settings_.acceptedSubtypes;
    if (subtypes.empty() || std::find(subtypes.begin(), subtypes.end(), *type->Subtype()) != subtypes.end()) {
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT ToyRenderer::CompleteConnect(IPin*) { return settings_.failCompleteConnect ? E_UNEXPECTED : S_OK; }

// Gives the same answer for every sample and leaves the times as they are.
HRESULT ToyRenderer::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) { return settings_.drawNow; }

HRESULT ToyRenderer::OnStartStreaming() {
    ++startStreaming;
    return S_OK;
}

HRESULT ToyRenderer::PauseForChange() {
    // Counted before the base does the work, so a call that fails is counted too.
    pausesForChange.fetch_add(1);
    return CBaseRenderer::PauseForChange();
}

HRESULT ToyRenderer::OnStopStreaming() {
    ++stopStreaming;
    return S_OK;
}

void ToyRenderer::OnReceiveFirstSample(IMediaSample* sample) {
    {
        std::lock_guard<std::mutex> lock(signal.Mutex());
        // Adds one entry per call, so the list also shows later first samples, not just the
        // latest.
        first_.push_back(SampleNumber(sample));
    }
    signal.Notify();
}

HRESULT ToyRenderer::DoRenderSample(IMediaSample* sample) {
    if (settings_.renderWaitsForAbort) {
        inRender = true;
        signal.Notify();
        // Gives up after 10 seconds, so a missing stop or flush can't hang the test.
        // renderSawAbort then tells an abort from a timeout, and is stored before inRender drops
        // so that whoever sees the render over can read it. Samples rendered this way are not
        // added to rendered_.
        qn::os::WaitForSingleObject(StopOrFlushEvent(), 10000);
        renderSawAbort = IsStoppingOrFlushing();
        inRender = false;
        return S_OK;
    }
    {
        std::lock_guard<std::mutex> lock(signal.Mutex());
        rendered_.push_back(SampleNumber(sample));
    }
    signal.Notify();
    return S_OK;
}

std::vector<int> ToyRenderer::Rendered() {
    std::lock_guard<std::mutex> lock(signal.Mutex());
    // Returns a copy made under the lock, so the test can inspect it while streaming goes on.
    return rendered_;
}

std::vector<int> ToyRenderer::FirstSamples() {
    std::lock_guard<std::mutex> lock(signal.Mutex());
    return first_;
}

bool ToyRenderer::WaitRendered(std::size_t count, int ms) {
    // WaitFor holds the mutex during the check, so rendered_ is read directly; RenderedCount()
    // would lock it again.
    return signal.WaitFor([&] { return rendered_.size() >= count; }, ms);
}

LONG ToyRenderer::RenderedCount() {
    std::lock_guard<std::mutex> lock(signal.Mutex());
    return static_cast<LONG>(rendered_.size());
}

LONG ToyRenderer::LastRendered() {
    std::lock_guard<std::mutex> lock(signal.Mutex());
    // -1 means nothing was rendered, or that the last sample carried no number.
    return rendered_.empty() ? -1 : rendered_.back();
}

}  // namespace qn::graph::test
