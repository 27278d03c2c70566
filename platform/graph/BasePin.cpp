/*
 * Connects a pin to a peer, undoes failed attempts and keeps the peer and agreed media type while
 * the connection lasts. Connect looks for a type through AgreeMediaType and TryMediaTypes, and
 * AttemptConnection tries it; the peer answers in ReceiveConnection. Both sides run CheckConnect,
 * CheckMediaType, SetMediaType and CompleteConnect in that order. A failure on the way calls
 * BreakConnect, so a derived pin can drop whatever its checks picked up. The remaining methods
 * report on the pin or give defaults for derived pins to override.
 */
#include "platform/graph/BasePin.h"

#include <cstring>
#include <cwchar>

#include "platform/com/ComPtr.h"
#include "platform/com/Runtime.h"
#include "platform/graph/Enumerators.h"

using qn::com::ComPtr;

namespace {

// Refusals of a type that say nothing more than "not this type".
bool IsTypeRefusal(HRESULT hr) {
    return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED || hr == S_FALSE;
}

}  // namespace

CBasePin::CBasePin(const wchar_t* objectName, CBaseFilter* filter, qn::os::CriticalSection* lock, HRESULT*,
                   const wchar_t* pinName, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr),
      lock_(lock),
      filter_(filter),
      name_(pinName != nullptr ? pinName : L""),
      direction_(direction) {}

CBasePin::~CBasePin() {
    if (connected_ != nullptr) {
        connected_->Release();
        connected_ = nullptr;
    }
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IPin) {
        return GetInterface(static_cast<IPin*>(this), object);
    }
    if (riid == IID_IQualityControl) {
        return GetInterface(static_cast<IQualityControl*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

// A pin keeps no count of its own: references to it count on the filter's owner, so holding a pin
// keeps the whole filter alive.
ULONG CBasePin::NonDelegatingAddRef() { return filter_->GetOwner()->AddRef(); }
ULONG CBasePin::NonDelegatingRelease() { return filter_->GetOwner()->Release(); }

// ------------------------------------------------------------------ connecting

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (receivePin == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    // Checked under the lock that is held until the attempt ends, so two Connect calls cannot both
    // find the pin free.
    const HRESULT free = CheckFreeToConnect();
    if (FAILED(free)) {
        return free;
    }
    if (type == nullptr) {
        return AgreeMediaType(receivePin, nullptr);
    }
    const CMediaType partial(*type);
    return AgreeMediaType(receivePin, &partial);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* partial) {
    // A complete type is tried once as given. Only a missing or partial type leads to the search
    // through the lists.
    if (partial != nullptr && !partial->IsPartiallySpecified()) {
        return AttemptConnection(receivePin, partial);
    }
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    // The pin's own types are tried first, then the receiver's. A side that gives no enumerator is
    // skipped.
    for (int side = 0; side < 2; ++side) {
        ComPtr<IEnumMediaTypes> types;
        const HRESULT hr = side == 0 ? EnumMediaTypes(types.Put()) : receivePin->EnumMediaTypes(types.Put());
        if (FAILED(hr) || !types) {
            continue;
        }
        const HRESULT attempt = TryMediaTypes(receivePin, partial, types.Get());
        if (SUCCEEDED(attempt)) {
            return S_OK;
        }
        // A plain refusal does not replace a more telling error. If this pin's types end in
        // E_OUTOFMEMORY and the receiver's are merely refused, the caller gets E_OUTOFMEMORY.
        if (!IsTypeRefusal(attempt) && attempt != VFW_E_NO_ACCEPTABLE_TYPES) {
            failure = attempt;
        }
    }
    return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types) {
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    if (FAILED(types->Reset())) {
        return failure;
    }
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        // The end of the list and an enumerator error both stop here, returning the last failure
        // that was more than a refusal, or VFW_E_NO_ACCEPTABLE_TYPES.
        if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || next == nullptr) {
            return failure;
        }
        const CMediaType candidate(*next);
        // The enumerator's type belongs to this loop and is freed before the candidate is used, so
        // that no path below has to free it.
        DeleteMediaType(next);
        // The partial type only filters; the attempt below uses the full candidate.
        if (!candidate.MatchesPartial(partial)) {
            continue;
        }
        const HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        if (!IsTypeRefusal(hr)) {
            failure = hr;
        }
    }
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        // Even a failed check may have picked something up, as an output pin does with the peer's
        // IMemInputPin, so BreakConnect runs here too.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    if (hr != S_OK) {
        BreakConnect();
        // Any answer but S_OK refuses the type. S_FALSE would look like a connection to the
        // caller, so success codes become VFW_E_TYPE_NOT_ACCEPTED.
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    // The peer is stored before the steps that follow, so SetMediaType and CompleteConnect
    // overrides can already reach it. The receiving pin does the same, and the two then hold
    // references to each other until they are disconnected.
    connected_ = receivePin;
    connected_->AddRef();
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr)) {
                return S_OK;
            }
            // The receiver has finished its side by now and believes it is connected, so it has to
            // be undone separately from this pin.
            receivePin->Disconnect();
        }
    }
    UndoConnection();
    return hr;
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (connector == nullptr || type == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    const HRESULT free = CheckFreeToConnect();
    return FAILED(free) ? free : ReceiveConnectionSteps(connector, type);
}

HRESULT CBasePin::CheckFreeToConnect() const {
    if (connected_ != nullptr) {
        return VFW_E_ALREADY_CONNECTED;
    }
    // reconnectWhenActive_ lifts the stopped requirement, but a pin that still has a peer is
    // refused either way.
    if (!IsStopped() && !reconnectWhenActive_) {
        return VFW_E_NOT_STOPPED;
    }
    return S_OK;
}

void CBasePin::UndoConnection() {
    // The peer and type go before BreakConnect, so overrides called from here find no peer. In
    // DisconnectInternal the order is reversed and the peer is still set.
    if (connected_ != nullptr) {
        connected_->Release();
        connected_ = nullptr;
    }
    mt_.InitMediaType();
    BreakConnect();
}

HRESULT CBasePin::ReceiveConnectionSteps(IPin* connector, const AM_MEDIA_TYPE* type) {
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    const CMediaType offered(*type);
    hr = CheckMediaType(&offered);
    if (hr != S_OK) {
        BreakConnect();
        // The connecting pin should read these as a refused type and go on to its next candidate,
        // so S_FALSE, E_FAIL and E_INVALIDARG all become VFW_E_TYPE_NOT_ACCEPTED. Other errors
        // pass through unchanged.
        if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
            hr = VFW_E_TYPE_NOT_ACCEPTED;
        }
        return hr;
    }
    connected_ = connector;
    connected_->AddRef();
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
    }
    UndoConnection();
    return hr;
}

HRESULT CBasePin::Disconnect() {
    qn::os::ScopedLock lock(lock_);
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    // Only this side is taken down; the peer keeps its reference until its own Disconnect is
    // called.
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
    // Disconnecting a free pin is no error, but S_FALSE tells the caller that nothing was done.
    if (connected_ == nullptr) {
        return S_FALSE;
    }
    const HRESULT hr = BreakConnect();
    // When BreakConnect fails, the peer and the media type stay in place and the pin still counts
    // as connected.
    if (FAILED(hr)) {
        return hr;
    }
    connected_->Release();
    connected_ = nullptr;
    mt_.InitMediaType();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
    if (pin == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    *pin = connected_;
    if (connected_ == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    connected_->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    if (connected_ == nullptr) {
        // Cleared so that a caller who frees the type whatever the result finds no stale format
        // pointer in it.
        std::memset(type, 0, sizeof(*type));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &mt_);
}

// ------------------------------------------------------------------ information

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    info->pFilter = static_cast<IBaseFilter*>(filter_);
    // The caller must release pFilter.
    info->pFilter->AddRef();
    info->dir = direction_;
    std::wcsncpy(info->achName, name_.c_str(), MAX_PIN_NAME - 1);
    info->achName[MAX_PIN_NAME - 1] = L'\0';
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (direction == nullptr) {
        return E_POINTER;
    }
    *direction = direction_;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* id) {
    if (id == nullptr) {
        return E_POINTER;
    }
    // The extra character is the terminator: a name of 5 characters takes 6 * sizeof(wchar_t)
    // bytes. The caller frees the copy with CoTaskMemFree, as FindPin does.
    const std::size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*id == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*id, name_.c_str(), bytes);
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    const CMediaType offered(*type);
    // Every refusal, errors included, is reported as S_FALSE, so callers must compare with S_OK.
    return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (types == nullptr) {
        return E_POINTER;
    }
    auto* e = new CEnumMediaTypes(this);
    return GetInterface(static_cast<IEnumMediaTypes*>(e), reinterpret_cast<void**>(types));
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT CBasePin::EndOfStream() { return S_OK; }

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    segmentStart_ = start;
    segmentStop_ = stop;
    segmentRate_ = rate;
    return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT CBasePin::SetSink(IQualityControl* sink) {
    qualitySink_ = sink;
    return S_OK;
}

// ------------------------------------------------------------------ defaults

HRESULT CBasePin::SetMediaType(const CMediaType* type) { return mt_.Set(*type); }

// The base offers no types: position 0 already ends the list. VFW_S_NO_MORE_ITEMS is a success
// code, so a caller testing only FAILED would take it for a type.
HRESULT CBasePin::GetMediaType(int position, CMediaType*) { return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION other = PINDIR_INPUT;
    const HRESULT hr = pin->QueryDirection(&other);
    if (FAILED(hr)) {
        return hr;
    }
    // A connection needs one input and one output; an output pin meeting another output gets
    // VFW_E_INVALID_DIRECTION.
    return other == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

// These hooks succeed without doing anything, so a derived pin overrides only the steps where it
// has something to acquire, start or let go.
HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::Active() { return S_OK; }
HRESULT CBasePin::Inactive() { return S_OK; }
HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }
