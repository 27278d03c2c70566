// The pin walk every pin search of the graph wrapper shares: a filter's pins
// one at a time, each released before the next is taken unless the search
// keeps it, and the tests a search makes of a pin (direction, peer, types).
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/graph/FilterInterfaces.h"

namespace qn::graphs {

// What a search makes of a pin: take it and stop, pass it, or stop with a
// failure.
enum class PinVerdict { Take, Pass, Fail };

// Calls `look(pin)` for each pin in order until it gives Take or Fail; a
// taken pin goes to *taken (one reference). S_OK when the walk ended, the
// pin enumeration's failure, or `failure` after a Fail.
template <class Look>
HRESULT WalkPins(IBaseFilter* filter, Look look, IPin** taken = nullptr, HRESULT failure = E_FAIL) {
    qn::com::ComPtr<IEnumPins> pins;
    const HRESULT hr = filter->EnumPins(pins.Put());
    if (FAILED(hr)) {
        return hr;
    }
    if (!pins) {
        return E_FAIL;
    }
    qn::com::ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK && pin) {
        switch (look(pin.Get())) {
            case PinVerdict::Take:
                if (taken != nullptr) {
                    *taken = pin.Detach();
                }
                return S_OK;
            case PinVerdict::Fail:
                return failure;
            case PinVerdict::Pass:
                break;
        }
    }
    return S_OK;
}

inline bool HasDirection(IPin* pin, PIN_DIRECTION direction) {
    PIN_DIRECTION d = PINDIR_INPUT;
    return SUCCEEDED(pin->QueryDirection(&d)) && d == direction;
}

// A pin is free when it has no peer.
inline bool IsFree(IPin* pin) {
    qn::com::ComPtr<IPin> peer;
    return FAILED(pin->ConnectedTo(peer.Put()));
}

// The peer of a connected pin (one reference), or null.
inline qn::com::ComPtr<IPin> PeerOf(IPin* pin) {
    qn::com::ComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(peer.Put()))) {
        return nullptr;
    }
    return peer;
}

// Whether one of the pin's types satisfies `match`: S_OK and *offered, or
// E_FAIL when the types cannot be listed. Each type is looked at in a copy
// of its own; the first that matches goes to *first when that is not null.
template <class Match>
HRESULT OffersType(IPin* pin, Match match, bool* offered, CMediaType* first = nullptr) {
    *offered = false;
    qn::com::ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Put())) || !types) {
        return E_FAIL;
    }
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK && type != nullptr) {
        const CMediaType local(*type);
        DeleteMediaType(type);
        type = nullptr;
        if (match(local)) {
            *offered = true;
            if (first != nullptr) {
                *first = local;
            }
            return S_OK;
        }
    }
    return S_OK;
}

// Pin search verdicts of the type tests: Take when offered, Fail when the
// types cannot be listed.
template <class Match>
PinVerdict TakeWhenOffered(IPin* pin, Match match) {
    bool offered = false;
    if (FAILED(OffersType(pin, match, &offered))) {
        return PinVerdict::Fail;
    }
    return offered ? PinVerdict::Take : PinVerdict::Pass;
}

// Whether two interfaces belong to the same object.
inline bool SameObject(IUnknown* a, IUnknown* b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    qn::com::ComPtr<IUnknown> ia;
    qn::com::ComPtr<IUnknown> ib;
    if (FAILED(a->QueryInterface(IID_IUnknown, ia.PutVoid())) ||
        FAILED(b->QueryInterface(IID_IUnknown, ib.PutVoid()))) {
        return false;
    }
    return ia.Get() == ib.Get();
}

// The filter a pin belongs to (one reference), or null when the pin does not say.
inline qn::com::ComPtr<IBaseFilter> FilterOfPin(IPin* pin, PIN_DIRECTION* direction = nullptr) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) {
        return nullptr;
    }
    qn::com::ComPtr<IBaseFilter> filter;
    filter.Attach(info.pFilter);
    if (direction != nullptr) {
        *direction = info.dir;
    }
    return filter;
}

}  // namespace qn::graphs
