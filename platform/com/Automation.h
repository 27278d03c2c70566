// Counted wide strings (BSTR), the variant that carries a property's value, and
// property bags (a device's "FriendlyName").
#pragma once

#include <cstddef>

#include "platform/com/Unknown.h"

// A counted string: the characters are preceded by their byte length and
// followed by a terminator. Made and freed only by the calls below.
using BSTR = OLECHAR*;

// Null text gives null.
BSTR SysAllocString(LPCOLESTR text);
// `length` characters, copied from `text` when it is given (zeros otherwise),
// plus a terminator.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);  // ignores null
UINT SysStringLen(BSTR text);   // 0 for null

using VARTYPE = uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I4 = 1;
inline constexpr VARTYPE VT_BSTR = 2;

struct VARIANT {
    VARTYPE vt;
    uint16_t reserved1;
    uint16_t reserved2;
    uint16_t reserved3;
    union {
        LONG lVal;     // VT_I4
        BSTR bstrVal;  // VT_BSTR, owned by the variant
        int64_t reservedValue;
    };
};

void VariantInit(VARIANT* variant);  // VT_EMPTY
// Frees what the variant owns and leaves it VT_EMPTY; E_INVALIDARG for a type
// it does not know (left untouched), E_POINTER for null.
HRESULT VariantClear(VARIANT* variant);

struct IErrorLog;

struct IPropertyBag : IUnknown {
    // Reads a property into `value`; a VT_EMPTY input takes the stored type.
    virtual HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog* errors) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};
QN_COM_INTERFACE_ID(IPropertyBag, IID_IPropertyBag);

namespace qn::com {

// Counted strings allocated and not yet freed in this process.
std::size_t StringsInUse();

}  // namespace qn::com
