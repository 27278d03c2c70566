/*
 * Turns COM enumerations and queries on filters and pins into owned smart pointers and vectors. A
 * null argument or a failed call gives an empty result instead of an error code. The overload with
 * a direction filters the full pin walk, and the connection test rests on the peer lookup.
 */
#include "platform/graph/manager/PinHelpers.h"

#include "platform/com/Runtime.h"

namespace qn::graph {

using com::ComPtr;

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> e;
    if (filter == nullptr || FAILED(filter->EnumPins(e.Put())) || !e) {
        return pins;
    }
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (e->Next(1, &pin, &fetched) != S_OK || pin == nullptr) {
            break;
        }
        ComPtr<IPin> held;
        // Next hands over a reference it has already added. Attaching takes that one over, where a
        // second AddRef would leak the pin.
        held.Attach(pin);
        pins.push_back(std::move(held));
    }
    return pins;
}

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction) {
    std::vector<ComPtr<IPin>> pins;
    for (ComPtr<IPin>& pin : PinsOf(filter)) {
        if (DirectionIs(pin.Get(), direction)) {
            pins.push_back(std::move(pin));
        }
    }
    return pins;
}

ComPtr<IBaseFilter> FilterOf(IPin* pin) {
    ComPtr<IBaseFilter> filter;
    PIN_INFO info{};
    if (pin != nullptr && SUCCEEDED(pin->QueryPinInfo(&info))) {
        // QueryPinInfo adds a reference to the filter it reports, and the result takes it over.
        filter.Attach(info.pFilter);
    }
    return filter;
}

bool DirectionIs(IPin* pin, PIN_DIRECTION direction) {
    PIN_DIRECTION d = PINDIR_INPUT;
    return pin != nullptr && SUCCEEDED(pin->QueryDirection(&d)) && d == direction;
}

ComPtr<IPin> PeerOf(IPin* pin) {
    ComPtr<IPin> peer;
    if (pin != nullptr && FAILED(pin->ConnectedTo(peer.Put()))) {
        peer.Reset();
    }
    return peer;
}

bool IsConnected(IPin* pin) { return static_cast<bool>(PeerOf(pin)); }

ComPtr<IUnknown> IdentityOf(IUnknown* object) {
    ComPtr<IUnknown> identity;
    if (object != nullptr && FAILED(object->QueryInterface(IID_IUnknown, identity.PutVoid()))) {
        identity.Reset();
    }
    return identity;
}

bool SameObject(IUnknown* a, IUnknown* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // COM promises one stable pointer per object only for IUnknown, so two interface pointers to
    // the same object may differ until both are reduced to it.
    return IdentityOf(a).Get() == IdentityOf(b).Get();
}

std::vector<CMediaType> TypesOf(IPin* pin) {
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> e;
    if (pin == nullptr || FAILED(pin->EnumMediaTypes(e.Put())) || !e) {
        return types;
    }
    for (;;) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        if (e->Next(1, &type, &fetched) != S_OK || type == nullptr) {
            break;
        }
        // The list keeps its own copy of the format block, so the enumerator's allocation must be
        // freed on each turn.
        types.emplace_back(*type);
        DeleteMediaType(type);
    }
    return types;
}

}  // namespace qn::graph
