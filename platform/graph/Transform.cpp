/*
 * Routes what reaches the input pin to the filter, whose virtual methods decide and pass the
 * result on through the output pin. A sample goes from the input pin's Receive, under the receive
 * lock, to the filter's Receive, GetOutputSample, Transform and Deliver. In connection calls the
 * pins combine the filter's answer with that of their base class, and the output pin accepts no
 * type or connection until the input is connected. Both pins are made together on first use and
 * belong to the filter.
 */
#include "platform/graph/Transform.h"

#include "platform/com/ComPtr.h"

// ------------------------------------------------------------------ input pin

CTransformInputPin::CTransformInputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* result,
                                       const wchar_t* pinName)
    : CBaseInputPin(objectName, filter, filter->FilterLock(), result, pinName), transform_(filter) {}

// The lock covers both the base class's check and the filter's work. Any answer but S_OK, such as
// S_FALSE while flushing, goes back to the sender and the filter never sees the sample.
HRESULT CTransformInputPin::Receive(IMediaSample* sample) {
    qn::os::ScopedLock receive(transform_->ReceiveLock());
    const HRESULT hr = CBaseInputPin::Receive(sample);
    return hr == S_OK ? transform_->Receive(sample) : hr;
}

HRESULT CTransformInputPin::EndOfStream() {
    qn::os::ScopedLock receive(transform_->ReceiveLock());
    const HRESULT hr = CheckStreaming();
    // S_FALSE means the end of stream is dropped here, yet the sender is told S_OK.
    if (hr != S_OK) {
        return hr == S_FALSE ? S_OK : hr;
    }
    return transform_->EndOfStream();
}

// Does not take the receive lock: a Receive waiting downstream may hold it, and the flush has to
// get past that sample to free it. The pin itself starts flushing before downstream is told.
HRESULT CTransformInputPin::BeginFlush() {
    qn::os::ScopedLock lock(lock_);
    if (!IsConnected() || !transform_->OutputPin()->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    CBaseInputPin::BeginFlush();
    return transform_->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush() {
    qn::os::ScopedLock lock(lock_);
    if (!IsConnected() || !transform_->OutputPin()->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    // Reverse order of BeginFlush: downstream finishes its flush before this pin's base class
    // does.
    const HRESULT hr = transform_->EndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBaseInputPin::NewSegment(start, stop, rate);
    return transform_->NewSegment(start, stop, rate);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type) { return transform_->CheckInputType(type); }

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type) {
    const HRESULT hr = CBaseInputPin::SetMediaType(type);
    return FAILED(hr) ? hr : transform_->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
    const HRESULT hr = transform_->CheckConnect(PINDIR_INPUT, pin);
    return FAILED(hr) ? hr : CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = transform_->CompleteConnect(PINDIR_INPUT, receivePin);
    return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::BreakConnect() {
    transform_->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

// ------------------------------------------------------------------ output pin

CTransformOutputPin::CTransformOutputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* result,
                                         const wchar_t* pinName)
    : CBaseOutputPin(objectName, filter, filter->FilterLock(), result, pinName), transform_(filter) {}

CTransformOutputPin::~CTransformOutputPin() = default;

HRESULT CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IMediaSeeking) {
        qn::os::ScopedLock lock(lock_);
        // Made at the first request and kept, under the lock so that two callers share one object.
        // It is asked through its non-delegating method because a plain QueryInterface would go to
        // its outer object instead.
        if (!position_) {
            HRESULT hr = S_OK;
            position_ = std::make_unique<CPosPassThru>(L"transform position", GetOwner(), &hr,
                                                       static_cast<IPin*>(transform_->InputPin()));
        }
        return position_->NonDelegatingQueryInterface(riid, object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return transform_->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type) {
    CTransformInputPin* input = transform_->InputPin();
    if (!input->IsConnected()) {
        return E_INVALIDARG;
    }
    return transform_->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type) {
    const HRESULT hr = CBaseOutputPin::SetMediaType(type);
    return FAILED(hr) ? hr : transform_->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type) {
    if (!transform_->InputPin()->IsConnected()) {
        return E_UNEXPECTED;
    }
    return transform_->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
    if (!transform_->InputPin()->IsConnected()) {
        return E_UNEXPECTED;
    }
    const HRESULT hr = transform_->CheckConnect(PINDIR_OUTPUT, pin);
    return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = transform_->CompleteConnect(PINDIR_OUTPUT, receivePin);
    return FAILED(hr) ? hr : CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::BreakConnect() {
    transform_->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

// ------------------------------------------------------------------ filter

CTransformFilter::CTransformFilter(const wchar_t* objectName, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(objectName, outer, &filterLock_, clsid) {}

// The filter owns its pins, so they are deleted, not released; a pin never made is null and its
// delete does nothing. The output goes first because its position_ was set up with the input pin.
CTransformFilter::~CTransformFilter() {
    delete output_;
    delete input_;
}

CTransformInputPin* CTransformFilter::CreateInputPin(HRESULT* result) {
    return new CTransformInputPin(L"transform input pin", this, result, L"XForm In");
}

CTransformOutputPin* CTransformFilter::CreateOutputPin(HRESULT* result) {
    return new CTransformOutputPin(L"transform output pin", this, result, L"XForm Out");
}

CTransformInputPin* CTransformFilter::InputPin() {
    GetPin(0);
    return input_;
}

CTransformOutputPin* CTransformFilter::OutputPin() {
    GetPin(1);
    return output_;
}

int CTransformFilter::GetPinCount() { return 2; }

// Creation waits for first use because CreateInputPin and CreateOutputPin are virtual, and a call
// from the constructor would miss a derived override. The null check is repeated under the lock in
// case another thread made the pins meanwhile.
CBasePin* CTransformFilter::GetPin(int index) {
    if (input_ == nullptr || output_ == nullptr) {
        qn::os::ScopedLock lock(filterLock_);
        if (input_ == nullptr) {
            HRESULT hr = S_OK;
            input_ = CreateInputPin(&hr);
            output_ = CreateOutputPin(&hr);
        }
    }
    switch (index) {
        case 0:
            return input_;
        case 1:
            return output_;
        default:
            return nullptr;
    }
}

HRESULT CTransformFilter::Stop() {
    qn::os::ScopedLock lock(filterLock_);
    if (IsStopped()) {
        return S_OK;
    }
    CTransformInputPin* input = InputPin();
    CTransformOutputPin* output = OutputPin();
    if (input->IsConnected()) {
        input->Inactive();
    }
    if (output->IsConnected()) {
        output->Inactive();
    }
    {
        // StopStreaming waits here for the sample in progress, so a derived transform can drop its
        // streaming state without a Receive still using it.
        qn::os::ScopedLock receive(receiveLock_);
        StopStreaming();
    }
    SetState(State_Stopped);
    return S_OK;
}

HRESULT CTransformFilter::Pause() {
    qn::os::ScopedLock lock(filterLock_);
    if (State() == State_Paused) {
        return S_OK;
    }
    CTransformInputPin* input = InputPin();
    CTransformOutputPin* output = OutputPin();
    // Only the step from stopped starts streaming; a running filter that pauses is streaming
    // already. If StartStreaming fails, the base class is not called and the state stays stopped.
    if (IsStopped()) {
        if (!input->IsConnected()) {
            // Nothing will come: the stream downstream ends at once.
            if (output->IsConnected()) {
                output->DeliverEndOfStream();
            }
        } else {
            const HRESULT hr = StartStreaming();
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return CBaseFilter::Pause();
}

HRESULT CTransformFilter::GetOutputSample(IMediaSample* input, IMediaSample** output) {
    if (output == nullptr) {
        return E_POINTER;
    }
    *output = nullptr;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // S_OK hands on both times, VFW_S_NO_STOP_TIME only the start, since it succeeds without being
    // S_OK, and VFW_E_SAMPLE_TIME_NOT_SET neither. A null input counts as untimed.
    const HRESULT timed = input != nullptr ? input->GetTime(&start, &end) : VFW_E_SAMPLE_TIME_NOT_SET;
    // A sync point with a discontinuity gives 1, a sample that is neither gives 2, and a null
    // input also gives 2.
    const DWORD flags = (input != nullptr && input->IsSyncPoint() == S_OK ? 0 : AM_GBF_NOTASYNCPOINT) |
                        (input != nullptr && input->IsDiscontinuity() == S_OK ? AM_GBF_PREVFRAMESKIPPED : 0);
    HRESULT hr = OutputPin()->GetDeliveryBuffer(output, SUCCEEDED(timed) ? &start : nullptr,
                                                timed == S_OK ? &end : nullptr, flags);
    if (FAILED(hr)) {
        return hr;
    }
    // GetDeliveryBuffer has no parameter for preroll or media times, so they are copied onto the
    // sample afterwards.
    if (input != nullptr) {
        (*output)->SetPreroll(input->IsPreroll() == S_OK);
        LONGLONG mediaStart = 0;
        LONGLONG mediaEnd = 0;
        if (SUCCEEDED(input->GetMediaTime(&mediaStart, &mediaEnd))) {
            (*output)->SetMediaTime(&mediaStart, &mediaEnd);
        }
    }
    return S_OK;
}

HRESULT CTransformFilter::Deliver(IMediaSample* output) { return OutputPin()->Deliver(output); }

// A derived class overrides this or the whole of Receive; with neither, each sample ends in this
// failure.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
    qn::com::ComPtr<IMediaSample> output;
    HRESULT hr = GetOutputSample(sample, output.Put());
    if (FAILED(hr)) {
        return hr;
    }
    hr = Transform(sample, output.Get());
    if (FAILED(hr)) {
        return hr;
    }
    // S_FALSE from Transform must not go upstream, where it would read as a flushing pin and stop
    // delivery, so a dropped sample returns S_OK. The ComPtr releases the output sample on each
    // path, which lets it go back to its pool.
    return hr == S_FALSE ? S_OK : Deliver(output.Get());
}

HRESULT CTransformFilter::EndOfStream() {
    CTransformOutputPin* output = OutputPin();
    return output->IsConnected() ? output->DeliverEndOfStream() : S_OK;
}

// No connection check as in EndOfStream: the input pin's BeginFlush and EndFlush have already made
// it.
HRESULT CTransformFilter::BeginFlush() { return OutputPin()->DeliverBeginFlush(); }
HRESULT CTransformFilter::EndFlush() { return OutputPin()->DeliverEndFlush(); }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CTransformOutputPin* output = OutputPin();
    return output->IsConnected() ? output->DeliverNewSegment(start, stop, rate) : S_OK;
}

HRESULT CTransformFilter::StartStreaming() { return S_OK; }
HRESULT CTransformFilter::StopStreaming() { return S_OK; }
HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }
HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
