// Monikers (names that bind to objects) and the running-object table.
//
// The table is the process's own: objects registered in it are visible to this
// process only, so no other process can attach to them.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Unknown.h"

struct IBindCtx;

struct IMoniker : IUnknown {
    // Binds to the object the name stands for; E_NOTIMPL where it cannot.
    virtual HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
    // Binds to the storage of the object (a device's property bag).
    virtual HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
    // The name as text, in task memory.
    virtual HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;
    // S_OK when the other moniker names the same object, else S_FALSE.
    virtual HRESULT STDMETHODCALLTYPE IsEqual(IMoniker* other) = 0;
    virtual HRESULT STDMETHODCALLTYPE Hash(DWORD* hash) = 0;

protected:
    ~IMoniker() = default;
};
QN_COM_INTERFACE_ID(IMoniker, IID_IMoniker);

struct IEnumMoniker : IUnknown {
    // Up to `count` monikers, one reference each; S_FALSE when fewer remained.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMoniker** copy) = 0;

protected:
    ~IEnumMoniker() = default;
};
QN_COM_INTERFACE_ID(IEnumMoniker, IID_IEnumMoniker);

struct IRunningObjectTable : IUnknown {
    // Registers an object under a name; the table holds a reference until Revoke.
    virtual HRESULT STDMETHODCALLTYPE Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
    // E_INVALIDARG for an unknown cookie.
    virtual HRESULT STDMETHODCALLTYPE Revoke(DWORD cookie) = 0;
    // S_OK when an object is registered under the name, else S_FALSE.
    virtual HRESULT STDMETHODCALLTYPE IsRunning(IMoniker* name) = 0;
    // The object registered under the name (one reference), MK_E_UNAVAILABLE.
    virtual HRESULT STDMETHODCALLTYPE GetObject(IMoniker* name, IUnknown** object) = 0;

protected:
    ~IRunningObjectTable() = default;
};
QN_COM_INTERFACE_ID(IRunningObjectTable, IID_IRunningObjectTable);

// The process's table (one reference). `reserved` must be 0.
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);
// A name made of a delimiter and an item ("!" and "FilterGraph ..."); its display
// name is the two joined, and two item monikers are equal when their display
// names are (without regard to ASCII case).
HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker);

namespace qn::com {

// The display names of the objects registered now, in the order they were
// registered (for diagnosis and tests).
std::vector<std::wstring> RunningObjectNames();

}  // namespace qn::com
