// The base interface of every object, and class factories.
//
// Rules every object keeps: QueryInterface for IID_IUnknown always gives the
// same pointer (the object's identity); a query that succeeds from one interface
// succeeds from every other (symmetry) and adds a reference; the object lives
// while references remain. Interfaces carry no virtual destructor: objects are
// destroyed by their last Release, never through an interface pointer.
#pragma once

#include <type_traits>

#include "platform/com/Catalogue.h"
#include "platform/com/Result.h"
#include "platform/com/Types.h"

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    // Makes one object; with an outer unknown only IID_IUnknown may be asked
    // for (CLASS_E_NOAGGREGATION otherwise).
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    // Keeps the serving module loaded while TRUE calls outnumber FALSE ones.
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

namespace qn::com {

// The identifier of an interface type, declared next to the interface with
// QN_COM_INTERFACE_ID. An interface without one does not compile where its
// identifier is asked for.
template <class Interface>
struct InterfaceId;

template <class Interface>
constexpr const GUID& IidOf() {
    return InterfaceId<std::remove_cv_t<Interface>>::value;
}

}  // namespace qn::com

#define QN_COM_INTERFACE_ID(Interface, iid)       \
    template <>                                   \
    struct qn::com::InterfaceId<Interface> {      \
        static constexpr const GUID& value = iid; \
    }

QN_COM_INTERFACE_ID(IUnknown, IID_IUnknown);
QN_COM_INTERFACE_ID(IClassFactory, IID_IClassFactory);

// The identifier and the output argument of a query for the pointer's type:
// object->QueryInterface(QN_IID_PPV_ARGS(&filter)).
#define QN_IID_PPV_ARGS(pp) \
    ::qn::com::IidOf<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(), reinterpret_cast<void**>(pp)
