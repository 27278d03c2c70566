/*
 * Receives samples from the upstream pin and holds the allocator agreed for the connection.
 * GetAllocator offers one and NotifyAllocator replaces it with the upstream pin's choice, so both
 * sides end up with the same allocator. Receive then lets a sample through only after checking the
 * stream state and any new media type. The flushing and error flags turn samples away until
 * EndFlush or Inactive clears them.
 */
#include "platform/graph/BaseInputPin.h"

#include "platform/graph/Allocator.h"

CBaseInputPin::CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, qn::os::CriticalSection* lock,
                             HRESULT* result, const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
    if (allocator_ != nullptr) {
        allocator_->Release();
        allocator_ = nullptr;
    }
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IMemInputPin) {
        return GetInterface(static_cast<IMemInputPin*>(this), object);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, object);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (allocator == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    // The allocator is kept, so repeated calls offer the same one until NotifyAllocator replaces
    // it or BreakConnect drops it.
    if (allocator_ == nullptr) {
        const HRESULT hr = CMemAllocator::Create(&allocator_);
        if (FAILED(hr)) {
            *allocator = nullptr;
            return hr;
        }
    }
    *allocator = allocator_;
    allocator_->AddRef();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (allocator == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    // The upstream pin often hands back the very allocator it got from GetAllocator. Adding the
    // reference before the release keeps that one alive.
    allocator->AddRef();
    if (allocator_ != nullptr) {
        allocator_->Release();
    }
    allocator_ = allocator;
    readOnly_ = readOnly != FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    if (IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    // Tested before the error flag, so a pin that is both flushing and in error answers S_FALSE.
    if (flushing_.load()) {
        return S_FALSE;
    }
    if (runtimeError_.load()) {
        return VFW_E_RUNTIME_ERROR;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    const HRESULT hr = CheckStreaming();
    // S_FALSE from a flush counts as a success code, so the comparison is with S_OK and not
    // through FAILED. Derived pins need the same test on the result of Receive.
    if (hr != S_OK) {
        return hr;
    }
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        const CMediaType type(*changed);
        // The sample's type was allocated for this call and is freed here, before the outcomes
        // below part ways.
        DeleteMediaType(changed);
        if (CheckMediaType(&type) != S_OK) {
            // A stream of a type the pin refuses cannot go on.
            SetRuntimeError();
            Filter()->NotifyEvent(EC_ERRORABORT, VFW_E_INVALIDMEDIATYPE, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
        const HRESULT set = SetMediaType(&type);
        if (FAILED(set)) {
            return set;
        }
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
    if (samples == nullptr || processed == nullptr) {
        return E_POINTER;
    }
    *processed = 0;
    HRESULT hr = S_OK;
    // The first answer other than S_OK ends the batch. With three samples and the second refused,
    // processed is 1 and the caller gets the refusal; a count of 0 gives S_OK.
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK) {
            break;
        }
        ++*processed;
    }
    return hr;
}

// S_OK means that Receive may block, the cautious answer for derived pins that wait in it.
HRESULT CBaseInputPin::ReceiveCanBlock() { return S_OK; }

HRESULT CBaseInputPin::BeginFlush() {
    flushing_.store(true);
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
    flushing_.store(false);
    runtimeError_.store(false);
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    // Both flags are cleared, so the next start is not refused because of an old error or an
    // unfinished flush.
    runtimeError_.store(false);
    flushing_.store(false);
    if (allocator_ != nullptr) {
        return allocator_->Decommit();
    }
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    // This also runs after a connection attempt that failed early, when there may be no allocator
    // yet.
    if (allocator_ != nullptr) {
        allocator_->Decommit();
        allocator_->Release();
        allocator_ = nullptr;
    }
    return S_OK;
}
