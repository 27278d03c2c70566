/*
 * Implements the counting and interface lookup behind aggregated and standalone objects.
 * Construction and destruction move the module's object count, and server locks move a second
 * count. Each object has its own reference count, whose last release deletes it.
 */
#include "platform/com/ObjectBase.h"

namespace {

// Per module: this file is linked into each module.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// Held during destruction, so that references taken and dropped by the
// destructor cannot delete the object a second time.
constexpr int32_t kDestroying = 0x40000000;

}  // namespace

CUnknown::CUnknown(const wchar_t* name, IUnknown* outer)
    : name_(name), inner_(this), owner_(outer != nullptr ? outer : &inner_) {
    g_objects.fetch_add(1, std::memory_order_relaxed);
}

CUnknown::~CUnknown() { g_objects.fetch_sub(1, std::memory_order_relaxed); }

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // Giving out inner_ makes the reference count on this object, even when an outer object owns
    // it.
    if (riid == IID_IUnknown) {
        return GetInterface(&inner_, object);
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_relaxed) + 1); }

ULONG CUnknown::NonDelegatingRelease() {
    // The acquire-release order makes writes by threads that dropped earlier references visible to
    // the one that deletes.
    const int32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // A reference taken and dropped in the destructor goes to 0x40000001 and back, never to 0.
        refs_.store(kDestroying, std::memory_order_relaxed);
        delete this;
        return 0;
    }
    return static_cast<ULONG>(left);
}

HRESULT CUnknown::GetInterface(IUnknown* itf, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = itf;
    itf->AddRef();
    return S_OK;
}

namespace qn::com {

long ModuleObjectCount() { return g_objects.load(std::memory_order_relaxed); }
long ModuleLockCount() { return g_locks.load(std::memory_order_relaxed); }

void ModuleLock(bool lock) {
    if (lock) {
        g_locks.fetch_add(1, std::memory_order_relaxed);
    } else {
        g_locks.fetch_sub(1, std::memory_order_relaxed);
    }
}

}  // namespace qn::com
