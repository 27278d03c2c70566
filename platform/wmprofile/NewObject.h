// Makes one of the profile objects and hands out an interface of it with the
// caller's reference.
#pragma once

#include <new>
#include <utility>

#include "platform/com/Unknown.h"

namespace qn::wm {

template <class Object, class Interface, class... Args>
HRESULT NewObject(Interface** out, Args&&... args) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    auto* object = new (std::nothrow) Object(std::forward<Args>(args)...);
    if (object == nullptr) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = object->NonDelegatingQueryInterface(com::IidOf<Interface>(), reinterpret_cast<void**>(out));
    if (FAILED(hr)) {
        delete object;  // no reference was taken
    }
    return hr;
}

}  // namespace qn::wm
