// The base of every object a module makes: reference counting, the
// non-delegating unknown and the outer unknown of aggregation.
//
// A module links this part statically, so each module counts its own live
// objects (DllCanUnloadNow). No object is ever asked for its C++ type across
// modules: only interfaces cross.
//
// An object made with an outer unknown is aggregated: its interfaces send their
// IUnknown calls to the outer object (so they answer the outer's interfaces and
// count on it), and only the outer holds its non-delegating unknown (GetInner),
// through which the outer queries it and finally releases it.
//
// A class derives from CUnknown and its interfaces, writes QN_DECLARE_IUNKNOWN
// in its body, and answers its own interfaces in NonDelegatingQueryInterface
// (everything else goes to the base):
//
//   HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
//       if (riid == IID_IFoo) return GetInterface(static_cast<IFoo*>(this), object);
//       return CUnknown::NonDelegatingQueryInterface(riid, object);
//   }
#pragma once

#include <atomic>

#include "platform/com/Unknown.h"

class CUnknown {
public:
    // `name` names the object in diagnostics; `outer` is the aggregating object or null.
    CUnknown(const wchar_t* name, IUnknown* outer);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    // IID_IUnknown gives the non-delegating unknown; the rest is for the classes.
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** object);
    virtual ULONG NonDelegatingAddRef();
    // Deletes the object when the count reaches zero.
    virtual ULONG NonDelegatingRelease();

    // Where the interfaces' IUnknown calls go: the outer object, or this one.
    IUnknown* GetOwner() const { return owner_; }
    // The non-delegating unknown (the object's identity when not aggregated).
    IUnknown* GetInner() { return &inner_; }
    const wchar_t* Name() const { return name_; }

    // Hands out an interface of this object: one reference, through its owner.
    static HRESULT GetInterface(IUnknown* itf, void** object);

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(CUnknown* self) : self_(self) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
            return self_->NonDelegatingQueryInterface(riid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return self_->NonDelegatingAddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return self_->NonDelegatingRelease(); }

    private:
        CUnknown* self_;
    };

    const wchar_t* name_;
    Inner inner_;
    IUnknown* owner_;
    std::atomic<int32_t> refs_{0};
};

// The IUnknown methods of a class's interfaces, sent to the owner.
#define QN_DECLARE_IUNKNOWN                                                         \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override { \
        return GetOwner()->QueryInterface(riid, object);                            \
    }                                                                               \
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }      \
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }

namespace qn::com {

// Live objects and server locks of the calling module.
long ModuleObjectCount();
long ModuleLockCount();
void ModuleLock(bool lock);

}  // namespace qn::com
