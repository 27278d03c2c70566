// Pin searches by direction, connection, media type and name; the filters
// beyond a filter's pins; a pin's media types; pins in order of their ids.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

#include "platform/com/Runtime.h"
#include "platform/os/Os.h"
#include "sdk/graphs/DXGraph.h"
#include "sdk/graphs/PinWalk.h"

using qn::com::ComPtr;
using qn::graphs::HasDirection;
using qn::graphs::IsFree;
using qn::graphs::OffersType;
using qn::graphs::PinVerdict;
using qn::graphs::TakeWhenOffered;
using qn::graphs::WalkPins;

namespace {

// The longest pin name, in bytes of UTF-8 with its terminator, that a name
// search reads.
constexpr std::size_t kPinNameBytes = 128;

// The first pin `look` takes: S_OK with the pin, E_FAIL when none is, or the
// walk's failure.
template <class Look>
HRESULT FindPin(IBaseFilter* filter, IPin** pin, Look look) {
    if (filter == nullptr || pin == nullptr) {
        return E_POINTER;
    }
    *pin = nullptr;
    const HRESULT hr = WalkPins(filter, look, pin);
    if (FAILED(hr)) {
        return hr;
    }
    // A walk that takes no pin still succeeds, so the pointer decides between S_OK and E_FAIL.
    return *pin != nullptr ? S_OK : E_FAIL;
}

// Format blocks are not compared: two video types of the same subtype but different picture sizes
// count as the same.
bool SameMajorAndSubtype(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    return a.majortype == b.majortype && a.subtype == b.subtype;
}

// Collects the free pins of the direction that offer the major type, at most
// `capacity`; `type`, when not null, takes the first matching type of each.
HRESULT CollectFreePins(IBaseFilter* filter, PIN_DIRECTION direction, REFGUID majorType, CMediaType* type, int* count,
                        IPin** pins, int capacity) {
    // A null array is accepted when the capacity is 0 or less; the walk then ends at the first pin
    // with a count of 0.
    if (filter == nullptr || count == nullptr || (pins == nullptr && capacity > 0)) {
        return E_POINTER;
    }
    *count = 0;
    int collected = 0;
    const HRESULT hr = WalkPins(filter, [&](IPin* pin) {
        if (collected >= capacity) {
            return PinVerdict::Take;  // the list is full: the walk ends here
        }
        if (!HasDirection(pin, direction) || !IsFree(pin)) {
            return PinVerdict::Pass;
        }
        bool offered = false;
        CMediaType first;
        if (FAILED(OffersType(
                pin, [&](const CMediaType& t) { return t.majortype == majorType; }, &offered, &first))) {
            return PinVerdict::Fail;
        }
        if (offered) {
            // The array keeps the pin after the walk has moved on, so it needs a reference of its
            // own. On success the caller releases each of the `*count` pins.
            pin->AddRef();
            pins[collected++] = pin;
            // One slot serves the whole walk: with two pins collected it ends up holding the
            // second one's type, and with none it stays as it was.
            if (type != nullptr) {
                *type = first;
            }
        }
        return PinVerdict::Pass;
    });
    if (FAILED(hr)) {
        // A failed walk gives back what it had collected and clears those slots. With `*count`
        // still 0, the caller has nothing to release.
        for (int i = 0; i < collected; ++i) {
            pins[i]->Release();
            pins[i] = nullptr;
        }
        return hr;
    }
    *count = collected;
    // A full array is a success too, so a count equal to the capacity may mean that further pins
    // match.
    return S_OK;
}

}  // namespace

HRESULT CDXGraph::FindFreePin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
    return FindPin(filter, pin, [direction](IPin* p) {
        return HasDirection(p, direction) && IsFree(p) ? PinVerdict::Take : PinVerdict::Pass;
    });
}

HRESULT CDXGraph::CountFreePins(IBaseFilter* filter, PIN_DIRECTION direction, int* count) {
    if (filter == nullptr || count == nullptr) {
        return E_POINTER;
    }
    *count = 0;
    return WalkPins(filter, [&](IPin* p) {
        if (HasDirection(p, direction) && IsFree(p)) {
            // Counted in place, unlike in CollectFreePins: after a failed walk the value is the
            // number of pins met up to then.
            ++*count;
        }
        return PinVerdict::Pass;
    });
}

HRESULT CDXGraph::FindFreePinOfMajorType(IBaseFilter* filter, PIN_DIRECTION direction, const GUID* majorType,
                                         IPin** pin) {
    // Checked before the walk because the predicate below dereferences it for each type it is
    // shown.
    if (majorType == nullptr) {
        return E_POINTER;
    }
    return FindPin(filter, pin, [&](IPin* p) {
        if (!HasDirection(p, direction) || !IsFree(p)) {
            return PinVerdict::Pass;
        }
        return TakeWhenOffered(p, [&](const CMediaType& t) { return t.majortype == *majorType; });
    });
}

HRESULT CDXGraph::CollectFreePinsOfMajorType(IBaseFilter* filter, PIN_DIRECTION direction, REFGUID majorType,
                                             int* count, IPin** pins, int capacity) {
    return CollectFreePins(filter, direction, majorType, nullptr, count, pins, capacity);
}

HRESULT CDXGraph::CollectFreePinsOfMajorTypeEx(IBaseFilter* filter, PIN_DIRECTION direction, REFGUID majorType,
                                               CMediaType* type, int* count, IPin** pins, int capacity) {
    // Refused here, since CollectFreePins reads a null type as a request for pins alone.
    if (type == nullptr) {
        return E_POINTER;
    }
    return CollectFreePins(filter, direction, majorType, type, count, pins, capacity);
}

HRESULT CDXGraph::FindMainVideoPin(IBaseFilter* filter, IPin** pin) {
    return FindPin(filter, pin, [](IPin* p) {
        if (!HasDirection(p, PINDIR_OUTPUT) || !IsFree(p)) {
            return PinVerdict::Pass;
        }
        // A subpicture stream can carry the video major type as well, so the major type alone
        // could pick it instead of the picture. The test is made type by type: one video type of
        // another subtype is enough.
        return TakeWhenOffered(p, [](const CMediaType& t) {
            return t.majortype == MEDIATYPE_Video && t.subtype != MEDIASUBTYPE_DVD_SUBPICTURE;
        });
    });
}

// Matches part of a name, with case: "Video" finds a pin called "Video Capture", "video" does not.
// The text is compared with the name as UTF-8, and the first match in the filter's pin order wins.
HRESULT CDXGraph::FindFreePinByName(IBaseFilter* filter, BOOL input, const char* text, IPin** pin) {
    const PIN_DIRECTION direction = input != 0 ? PINDIR_INPUT : PINDIR_OUTPUT;
    return FindPin(filter, pin, [&](IPin* p) {
        if (!HasDirection(p, direction) || !IsFree(p)) {
            return PinVerdict::Pass;
        }
        // Without a text the first free pin of the direction will do.
        if (text == nullptr) {
            return PinVerdict::Take;
        }
        PIN_INFO info{};
        if (FAILED(p->QueryPinInfo(&info))) {
            return PinVerdict::Pass;
        }
        // QueryPinInfo returns a counted reference to the owning filter, which is not needed here
        // and would leak if kept.
        if (info.pFilter != nullptr) {
            info.pFilter->Release();
        }
        const std::string name =
            qn::os::WideToUtf8(std::wstring_view(info.achName, wcsnlen(info.achName, MAX_PIN_NAME)));
        // A name that does not fit the name buffer with its terminator never matches.
        if (name.size() >= kPinNameBytes) {
            // The limit is in bytes, not characters: 127 bytes are still searched and 128 are not.
            // A name of 64 letters that take two bytes each is already too long.
            return PinVerdict::Pass;
        }
        return name.find(text) != std::string::npos ? PinVerdict::Take : PinVerdict::Pass;
    });
}

HRESULT CDXGraph::FindConnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
    return FindPin(filter, pin, [direction](IPin* p) {
        return HasDirection(p, direction) && !IsFree(p) ? PinVerdict::Take : PinVerdict::Pass;
    });
}

HRESULT CDXGraph::FindConnectedPinOfType(IBaseFilter* filter, PIN_DIRECTION direction, const AM_MEDIA_TYPE* type,
                                         IPin** pin) {
    // The predicate reads the major type and subtype through this pointer; the rest of the type
    // plays no part in the match.
    if (type == nullptr) {
        return E_POINTER;
    }
    return FindPin(filter, pin, [&](IPin* p) {
        if (!HasDirection(p, direction) || IsFree(p)) {
            return PinVerdict::Pass;
        }
        return TakeWhenOffered(p, [&](const CMediaType& t) { return SameMajorAndSubtype(t, *type); });
    });
}

HRESULT CDXGraph::GetNeighbourFilter(IBaseFilter* filter, PIN_DIRECTION direction, IBaseFilter** neighbour) {
    if (filter == nullptr || neighbour == nullptr) {
        return E_POINTER;
    }
    *neighbour = nullptr;
    ComPtr<IPin> connected;
    // Only the first connected pin of the direction is followed. A failed walk and a filter with
    // no such connection both come out as E_FAIL.
    if (FAILED(FindConnectedPin(filter, direction, connected.Put()))) {
        return E_FAIL;
    }
    const ComPtr<IPin> peer = qn::graphs::PeerOf(connected.Get());
    ComPtr<IBaseFilter> beyond = peer ? qn::graphs::FilterOfPin(peer.Get()) : nullptr;
    // The pin counted as connected, yet its peer or the peer's filter could not be had;
    // E_UNEXPECTED keeps this apart from having no neighbour.
    if (!beyond) {
        return E_UNEXPECTED;
    }
    *neighbour = beyond.Detach();
    return S_OK;
}

HRESULT CDXGraph::CollectPeerFilters(IBaseFilter* filter, PIN_DIRECTION direction,
                                     std::vector<ComPtr<IBaseFilter>>* list) {
    if (filter == nullptr || list == nullptr) {
        return E_POINTER;
    }
    return WalkPins(
        filter,
        [&](IPin* p) {
            if (!HasDirection(p, direction)) {
                return PinVerdict::Pass;
            }
            const ComPtr<IPin> peer = qn::graphs::PeerOf(p);
            if (!peer) {
                return PinVerdict::Pass;
            }
            ComPtr<IBaseFilter> beyond = qn::graphs::FilterOfPin(peer.Get());
            if (!beyond) {
                // A connection whose far filter cannot be had stops the walk. Filters added before
                // it stay in the list.
                return PinVerdict::Fail;
            }
            // Several pins can lead to one filter, as when a splitter feeds sound and picture into
            // the same multiplexer; it is listed once. The list is not cleared at the start, so
            // filters from an earlier call count as listed too, and calls for both directions can
            // share one list.
            const bool listed = std::any_of(list->begin(), list->end(), [&](const ComPtr<IBaseFilter>& f) {
                return qn::graphs::SameObject(f.Get(), beyond.Get());
            });
            if (!listed) {
                list->push_back(std::move(beyond));
            }
            return PinVerdict::Pass;
        },
        nullptr, E_UNEXPECTED);
}

// ---------------------------------------------------------------- a pin's media types

HRESULT CDXGraph::PinOffersType(IPin* pin, const AM_MEDIA_TYPE* type) {
    if (pin == nullptr || type == nullptr) {
        return E_POINTER;
    }
    bool offered = false;
    // A failure to read the types gives the same E_FAIL as a type that is not offered, so callers
    // cannot tell the two apart.
    if (FAILED(OffersType(
            pin, [&](const CMediaType& t) { return SameMajorAndSubtype(t, *type); }, &offered))) {
        return E_FAIL;
    }
    return offered ? S_OK : E_FAIL;
}

HRESULT CDXGraph::GetAudioSubtype(IPin* pin, GUID* subtype) {
    if (pin == nullptr || subtype == nullptr) {
        return E_POINTER;
    }
    CMediaType first;
    bool offered = false;
    if (FAILED(OffersType(
            pin, [](const CMediaType& t) { return t.majortype == MEDIATYPE_Audio; }, &offered, &first)) ||
        !offered) {
        // The caller's subtype is left untouched on this path.
        return E_FAIL;
    }
    *subtype = first.subtype;
    return S_OK;
}

HRESULT CDXGraph::GetAudioSubtypes(IPin* pin, GUID* subtypes, int* count, int capacity) {
    if (pin == nullptr || count == nullptr || (subtypes == nullptr && capacity > 0)) {
        return E_POINTER;
    }
    *count = 0;
    int found = 0;
    bool unused = false;
    const HRESULT hr = OffersType(
        pin,
        [&](const CMediaType& t) {
            // Repeats are kept: two audio types that differ only in sample rate put the same
            // subtype in twice. Types beyond the capacity are dropped without a sign.
            if (t.majortype == MEDIATYPE_Audio && found < capacity) {
                subtypes[found++] = t.subtype;
            }
            return false;  // every type is looked at
        },
        &unused);
    if (FAILED(hr)) {
        return E_FAIL;
    }
    *count = found;
    // S_FALSE passes SUCCEEDED, so callers have to look at the count. A capacity of 0 ends here as
    // well, even for a pin with audio types.
    return found > 0 ? S_OK : S_FALSE;
}

HRESULT CDXGraph::SortPinsById(IPin** pins, int count, int order) {
    // Order 1 sorts ascending and 0 descending. Another value leaves the array as it is and still
    // gives S_OK.
    if (pins == nullptr || count <= 1 || (order != 0 && order != 1)) {
        return S_OK;
    }
    // Each id is fetched once, up front; asking within the comparison would query and allocate
    // again for each pair.
    std::vector<std::pair<std::wstring, IPin*>> keyed;
    keyed.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::wstring id;
        LPWSTR text = nullptr;
        // A null entry or a pin that gives no id keeps an empty key, which sorts first in
        // ascending order and last in descending order.
        if (pins[i] != nullptr && SUCCEEDED(pins[i]->QueryId(&text)) && text != nullptr) {
            id = text;
        }
        // QueryId allocates the text for its caller. It has been copied by now, and null is
        // accepted.
        CoTaskMemFree(text);
        keyed.emplace_back(std::move(id), pins[i]);
    }
    // Ordinal comparison of the ids' characters.
    std::stable_sort(keyed.begin(), keyed.end(), [order](const auto& a, const auto& b) {
        // Ids compare as text, so "10" comes before "2". Descending swaps the operands rather than
        // negating the result: equal ids must compare as not less both ways, and so they keep
        // their given order.
        return order == 1 ? a.first < b.first : b.first < a.first;
    });
    // The pointers only change places, so no reference is added or released.
    for (int i = 0; i < count; ++i) {
        pins[i] = keyed[static_cast<std::size_t>(i)].second;
    }
    return S_OK;
}
