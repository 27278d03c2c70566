/*
 * Delivers samples to the connected input pin and settles which allocator they come from.
 * CheckConnect fetches the peer's IMemInputPin and CompleteConnect negotiates over it, so they
 * must run in that order. Active commits the chosen allocator, GetDeliveryBuffer takes samples
 * from it, Deliver passes them on and Inactive decommits it. Samples travel through the kept
 * IMemInputPin, while flushes, segments and end of stream go to the peer's IPin.
 */
#include "platform/graph/BaseOutputPin.h"

#include "platform/com/ComPtr.h"
#include "platform/graph/Allocator.h"

using qn::com::ComPtr;

CBaseOutputPin::CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, qn::os::CriticalSection* lock,
                               HRESULT* result, const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (allocator_ != nullptr) {
        allocator_->Release();
    }
    if (inputPin_ != nullptr) {
        inputPin_->Release();
    }
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    const HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) {
        return hr;
    }
    IMemInputPin* input = nullptr;
    if (FAILED(pin->QueryInterface(QN_IID_PPV_ARGS(&input))) || input == nullptr) {
        return E_NOINTERFACE;
    }
    // A pointer left by an earlier check is released here, so that repeated checks do not leak it.
    // The reference from QueryInterface passes to inputPin_.
    if (inputPin_ != nullptr) {
        inputPin_->Release();
    }
    inputPin_ = input;
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    if (inputPin_ == nullptr) {
        return E_UNEXPECTED;
    }
    IMemAllocator* chosen = nullptr;
    const HRESULT hr = DecideAllocator(inputPin_, &chosen);
    if (FAILED(hr)) {
        return hr;
    }
    // DecideAllocator returns a reference that now belongs to this pin, so only the previous
    // allocator is released.
    if (allocator_ != nullptr) {
        allocator_->Release();
    }
    allocator_ = chosen;
    return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES request{};
    // The result is not checked because having no requirements is allowed: CBaseInputPin answers
    // E_NOTIMPL and leaves the request all zero. The alignment then becomes 1, since SetProperties
    // takes only a power of two.
    pin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0) {
        request.cbAlign = 1;
    }
    // The receiver's allocator first.
    ComPtr<IMemAllocator> candidate;
    HRESULT hr = pin->GetAllocator(candidate.Put());
    if (SUCCEEDED(hr) && candidate) {
        // DecideBufferSize works on a copy, so changes it makes for this allocator do not carry
        // over to the second try.
        ALLOCATOR_PROPERTIES asked = request;
        hr = DecideBufferSize(candidate.Get(), &asked);
        if (SUCCEEDED(hr)) {
            // FALSE says that the buffers are not read-only. The allocator counts as agreed only
            // when the receiver accepts this call; any failure up to here just leads on to the
            // pin's own allocator.
            hr = pin->NotifyAllocator(candidate.Get(), FALSE);
            if (SUCCEEDED(hr)) {
                *allocator = candidate.Detach();
                return S_OK;
            }
        }
    }
    // Then the pin's own.
    candidate.Reset();
    // No further candidate follows this one, so from here on a failure is returned and fails the
    // connection.
    hr = InitAllocator(candidate.Put());
    if (FAILED(hr)) {
        return hr;
    }
    ALLOCATOR_PROPERTIES asked = request;
    hr = DecideBufferSize(candidate.Get(), &asked);
    if (FAILED(hr)) {
        return hr;
    }
    hr = pin->NotifyAllocator(candidate.Get(), FALSE);
    if (FAILED(hr)) {
        return hr;
    }
    *allocator = candidate.Detach();
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) { return CMemAllocator::Create(allocator); }

HRESULT CBaseOutputPin::BreakConnect() {
    if (allocator_ != nullptr) {
        // Decommitting before the release wakes a thread waiting in GetBuffer and lets the buffers
        // go once every sample is back.
        allocator_->Decommit();
        allocator_->Release();
        allocator_ = nullptr;
    }
    if (inputPin_ != nullptr) {
        inputPin_->Release();
        inputPin_ = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::Active() {
    // Without an allocator this error reaches the filter's Pause, which then stays stopped.
    if (allocator_ == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    return allocator_->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (allocator_ == nullptr) {
        return VFW_E_NO_ALLOCATOR;
    }
    return allocator_->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    // No lock is taken here because GetBuffer can wait for a sample to return. Holding the pin's
    // lock meanwhile could keep another thread from reaching the Decommit that ends the wait.
    IMemAllocator* allocator = allocator_;
    if (allocator == nullptr) {
        *sample = nullptr;
        return VFW_E_NO_ALLOCATOR;
    }
    return allocator->GetBuffer(sample, start, end, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    IMemInputPin* input = inputPin_;
    if (input == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    return input->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    IPin* peer = GetConnected();
    return peer == nullptr ? VFW_E_NOT_CONNECTED : peer->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    IPin* peer = GetConnected();
    return peer == nullptr ? VFW_E_NOT_CONNECTED : peer->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    IPin* peer = GetConnected();
    return peer == nullptr ? VFW_E_NOT_CONNECTED : peer->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    // The segment is stored on this pin first, so it is kept even when there is no peer to pass it
    // to.
    NewSegment(start, stop, rate);
    IPin* peer = GetConnected();
    return peer == nullptr ? VFW_E_NOT_CONNECTED : peer->NewSegment(start, stop, rate);
}

HRESULT CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }
