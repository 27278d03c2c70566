/*
 * Walks a filter's pins and a pin's media types by index, asking the filter or pin for the item at
 * the current position on each call instead of keeping a list. Both enumerators store the version
 * number they started from, and Next, Skip and Clone compare it with the current one before using
 * the position. Reset goes back to index 0 and takes the current version, which makes an outdated
 * enumerator usable again. The pin enumerator does this under the filter's lock, so the pin set
 * and the position are read together.
 */
#include "platform/graph/Enumerators.h"

#include <climits>

// ------------------------------------------------------------------ pins

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* copyFrom)
    : CUnknown(L"pin enumerator", nullptr), filter_(filter), version_(filter->PinVersion()) {
    filter_->GetOwner()->AddRef();
    // A clone continues from the source's position and takes its version too, since a position
    // only has meaning for the version it was counted under.
    if (copyFrom != nullptr) {
        position_ = copyFrom->position_;
        version_ = copyFrom->version_;
    }
}

CEnumPins::~CEnumPins() { filter_->GetOwner()->Release(); }

HRESULT CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IEnumPins) {
        return GetInterface(static_cast<IEnumPins*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

bool CEnumPins::OutOfSync() const { return version_ != filter_->PinVersion(); }

HRESULT CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (pins == nullptr) {
        return E_POINTER;
    }
    // Without `fetched` the caller learns the number of items only from the result, which is
    // enough for one item but not for several.
    if (fetched == nullptr && count != 1) {
        return E_INVALIDARG;
    }
    if (fetched != nullptr) {
        *fetched = 0;
    }
    qn::os::ScopedLock lock(filter_->FilterLock());
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    const int total = filter_->GetPinCount();
    ULONG given = 0;
    while (given < count && position_ < total) {
        CBasePin* pin = filter_->GetPin(position_++);
        // A position without a pin is passed over and not counted in `given`, so the array is
        // filled without gaps.
        if (pin == nullptr) {
            continue;
        }
        pins[given] = static_cast<IPin*>(pin);
        pins[given]->AddRef();
        ++given;
    }
    if (fetched != nullptr) {
        *fetched = given;
    }
    return given == count ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG count) {
    qn::os::ScopedLock lock(filter_->FilterLock());
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    const int total = filter_->GetPinCount();
    // Widened before adding, because `count` may be near the top of its 32 bits. With 3 pins,
    // position 1 and count 5, the target 6 is past the end: the position becomes 3 and the result
    // is S_FALSE.
    const long long target = static_cast<long long>(position_) + count;
    if (target > total) {
        position_ = total;
        return S_FALSE;
    }
    position_ = static_cast<int>(target);
    return S_OK;
}

HRESULT CEnumPins::Reset() {
    qn::os::ScopedLock lock(filter_->FilterLock());
    position_ = 0;
    version_ = filter_->PinVersion();
    return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** copy) {
    if (copy == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(filter_->FilterLock());
    if (OutOfSync()) {
        *copy = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    auto* e = new CEnumPins(filter_, this);
    return GetInterface(static_cast<IEnumPins*>(e), reinterpret_cast<void**>(copy));
}

// ------------------------------------------------------------------ media types

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* copyFrom)
    : CUnknown(L"media type enumerator", nullptr), pin_(pin), version_(pin->TypeVersion()) {
    // The pin passes this reference on to its filter's count, so the filter stays alive with the
    // enumerator.
    static_cast<IPin*>(pin_)->AddRef();
    if (copyFrom != nullptr) {
        position_ = copyFrom->position_;
        version_ = copyFrom->version_;
    }
}

CEnumMediaTypes::~CEnumMediaTypes() { static_cast<IPin*>(pin_)->Release(); }

HRESULT CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IEnumMediaTypes) {
        return GetInterface(static_cast<IEnumMediaTypes*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

bool CEnumMediaTypes::OutOfSync() const { return version_ != pin_->TypeVersion(); }

bool CEnumMediaTypes::HasTypeAt(int position) const {
    CMediaType type;
    return pin_->GetMediaType(position, &type) == S_OK;
}

HRESULT CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (types == nullptr) {
        return E_POINTER;
    }
    if (fetched == nullptr && count != 1) {
        return E_INVALIDARG;
    }
    if (fetched != nullptr) {
        *fetched = 0;
    }
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG given = 0;
    while (given < count) {
        CMediaType type;
        // Compared with S_OK itself: VFW_S_NO_MORE_ITEMS, which marks the end, is a success code
        // too.
        if (pin_->GetMediaType(position_, &type) != S_OK) {
            break;
        }
        ++position_;
        // The local type ends with this pass of the loop, so the caller gets a separate copy, to
        // be freed with DeleteMediaType.
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (copy == nullptr) {
            break;
        }
        types[given++] = copy;
    }
    if (fetched != nullptr) {
        *fetched = given;
    }
    return given == count ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG count) {
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    for (ULONG i = 0; i < count; ++i) {
        // A pin gives no count of its types, so each position is probed; the INT_MAX test keeps
        // the increment from overflowing. With 3 types, position 1 and count 5, the loop stops at
        // position 3 with S_FALSE.
        if (position_ == INT_MAX || !HasTypeAt(position_)) {
            return S_FALSE;
        }
        ++position_;
    }
    return S_OK;
}

HRESULT CEnumMediaTypes::Reset() {
    position_ = 0;
    version_ = pin_->TypeVersion();
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** copy) {
    if (copy == nullptr) {
        return E_POINTER;
    }
    if (OutOfSync()) {
        *copy = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    auto* e = new CEnumMediaTypes(pin_, this);
    return GetInterface(static_cast<IEnumMediaTypes*>(e), reinterpret_cast<void**>(copy));
}
