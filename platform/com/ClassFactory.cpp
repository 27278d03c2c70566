/*
 * Turns entries of a class table into COM class factories and hands them out. FindFactoryEntry
 * picks an entry by class id, CreateClassFactory wraps it, and the factory's CreateInstance then
 * calls the entry's creation function. RegisterClassesInProcess instead wraps a whole table and
 * passes the factories to the process's class registrations. A factory keeps only a reference to
 * its entry, so the table must outlive it.
 */
#include "platform/com/ClassFactory.h"

#include <new>

#include "platform/com/Runtime.h"

namespace qn::com {

namespace {

class ClassFactory final : public CUnknown, public IClassFactory {
public:
    explicit ClassFactory(const FactoryEntry& entry) : CUnknown(L"class factory", nullptr), entry_(entry) {}

    QN_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IClassFactory) {
            return GetInterface(static_cast<IClassFactory*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        // Under aggregation the outer object needs the new object's own inner IUnknown, so a
        // request for another interface is refused.
        if (outer != nullptr && riid != IID_IUnknown) {
            return CLASS_E_NOAGGREGATION;
        }
        HRESULT hr = S_OK;
        CUnknown* made = entry_.create(outer, &hr);
        // Null with hr still S_OK means the creation function gave no reason, so it is reported as
        // out of memory.
        if (made == nullptr) {
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        }
        if (FAILED(hr)) {
            delete made;
            return hr;
        }
        // Hold the object across the query, so a failed query deletes it.
        made->NonDelegatingAddRef();
        // The non-delegating query answers from the new object itself; under aggregation the
        // ordinary one would go to the outer object.
        hr = made->NonDelegatingQueryInterface(riid, object);
        made->NonDelegatingRelease();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        ModuleLock(lock != FALSE);
        return S_OK;
    }

private:
    const FactoryEntry& entry_;
};

}  // namespace

HRESULT CreateClassFactory(const FactoryEntry& entry, REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
        return E_NOINTERFACE;
    }
    auto* factory = new (std::nothrow) ClassFactory(entry);
    if (factory == nullptr) {
        return E_OUTOFMEMORY;
    }
    factory->NonDelegatingAddRef();
    const HRESULT hr = factory->NonDelegatingQueryInterface(riid, object);
    factory->NonDelegatingRelease();
    return hr;
}

// If a class id is listed twice the first entry wins here, whereas in-process registration lets
// the last one win.
const FactoryEntry* FindFactoryEntry(const FactoryEntry* table, std::size_t count, REFCLSID clsid) {
    for (std::size_t i = 0; i < count; ++i) {
        if (*table[i].clsid == clsid) {
            return &table[i];
        }
    }
    return nullptr;
}

HRESULT RegisterClassesInProcess(const FactoryEntry* table, std::size_t count, DWORD* cookies) {
    for (std::size_t i = 0; i < count; ++i) {
        IUnknown* factory = nullptr;
        HRESULT hr = CreateClassFactory(table[i], IID_IUnknown, reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) {
            return hr;
        }
        DWORD cookie = 0;
        hr = CoRegisterClassObject(*table[i].clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        // CoRegisterClassObject took a reference of its own, so this one is dropped whether or not
        // the registration succeeded.
        factory->Release();
        if (FAILED(hr)) {
            return hr;
        }
        if (cookies != nullptr) {
            cookies[i] = cookie;
        }
    }
    return S_OK;
}

}  // namespace qn::com
