/*
 * Keeps names as text in item monikers and maps them to live objects in one table for the process.
 * A caller builds a moniker, registers an object under it and keeps the cookie for Revoke; lookups
 * turn a moniker back into text, fold its ASCII case and scan the entries in registration order.
 * The table asks a moniker only for its display name, so other IMoniker implementations work as
 * keys too. One mutex guards the entries and the cookie counter, and the only call made on a
 * registered object while it is held is AddRef.
 */
#include "platform/com/RunningObjectTable.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/com/Runtime.h"

namespace {

// Changes A to Z only, so the result does not depend on the locale: "!Graph" becomes "!graph",
// while accented letters stay as they are.
std::wstring FoldAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return text;
}

// The display name of any moniker, or an empty text when it has none.
std::wstring DisplayName(IMoniker* moniker) {
    LPOLESTR name = nullptr;
    if (moniker == nullptr || FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || name == nullptr) {
        return {};
    }
    std::wstring text(name);
    // The moniker allocated this string for its caller, so it is freed here once the text has been
    // copied.
    CoTaskMemFree(name);
    return text;
}

class ItemMoniker final : public IMoniker {
public:
    explicit ItemMoniker(std::wstring name) : name_(std::move(name)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IMoniker) {
            *object = static_cast<IMoniker*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        // fetch_sub returns the count before the subtraction, so exactly one thread sees zero and
        // deletes. The result is kept in a local because no member may be read after the delete.
        const ULONG left = refs_.fetch_sub(1) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx*, IMoniker*, REFIID, void** object) override {
        return Unbound(object);
    }
    HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx*, IMoniker*, REFIID, void** object) override {
        return Unbound(object);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        if (name == nullptr) {
            return E_POINTER;
        }
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(OLECHAR)));
        if (*name == nullptr) {
            return E_OUTOFMEMORY;
        }
        // The extra character is the terminator, which the allocation above also counted. The
        // receiver owns the block and frees it with CoTaskMemFree.
        std::wmemcpy(*name, name_.c_str(), name_.size() + 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsEqual(IMoniker* other) override {
        if (other == nullptr) {
            return E_INVALIDARG;
        }
        // Compares text, not types, so a moniker of another class with the same display name is
        // equal.
        return FoldAscii(DisplayName(other)) == FoldAscii(name_) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Hash(DWORD* hash) override {
        if (hash == nullptr) {
            return E_POINTER;
        }
        // FNV-1a over whole characters, wrapping modulo 2^32. It hashes the folded name so that
        // item monikers equal under IsEqual also get equal hashes.
        DWORD h = 2166136261u;
        for (const wchar_t c : FoldAscii(name_)) {
            h = (h ^ static_cast<DWORD>(c)) * 16777619u;
        }
        *hash = h;
        return S_OK;
    }

private:
    static HRESULT Unbound(void** object) {
        if (object != nullptr) {
            *object = nullptr;
        }
        return E_NOTIMPL;
    }

    // Starts at 1 for the creator: CreateItemMoniker hands out the new object without a further
    // AddRef.
    std::atomic<ULONG> refs_{1};
    std::wstring name_;
};

// The process's table: a static object, never destroyed, whose references are
// only counted for the callers' balance.
class RunningObjectTable final : public IRunningObjectTable {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IRunningObjectTable) {
            *object = static_cast<IRunningObjectTable*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) override {
        if (cookie != nullptr) {
            *cookie = 0;
        }
        if (object == nullptr || name == nullptr || cookie == nullptr) {
            return E_INVALIDARG;
        }
        const std::wstring text = DisplayName(name);
        if (text.empty()) {
            return E_INVALIDARG;
        }
        // The reference is taken before the entry becomes visible, so a concurrent lookup cannot
        // find an object the table does not hold yet.
        object->AddRef();
        std::lock_guard<std::mutex> g(lock_);
        *cookie = ++lastCookie_;
        // Names are not checked for duplicates. Find returns the earliest match, so revoking that
        // one brings the next registration of the same name to light.
        entries_.push_back(Entry{*cookie, text, FoldAscii(text), object});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Revoke(DWORD cookie) override {
        // Carries the pointer out of the locked block: a last Release may run a destructor that
        // calls this table again, and a std::mutex cannot be locked twice by one thread. Null can
        // mean "not found" because Register refuses null objects.
        IUnknown* object = nullptr;
        {
            std::lock_guard<std::mutex> g(lock_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->cookie == cookie) {
                    object = it->object;
                    entries_.erase(it);
                    break;
                }
            }
        }
        if (object == nullptr) {
            return E_INVALIDARG;
        }
        object->Release();  // outside the lock: the object may go now
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsRunning(IMoniker* name) override {
        IUnknown* object = Find(name);
        if (object == nullptr) {
            return S_FALSE;
        }
        // Find added a reference for its caller, which this test has to give back.
        object->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetObject(IMoniker* name, IUnknown** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = Find(name);
        return *object != nullptr ? S_OK : MK_E_UNAVAILABLE;
    }

    std::vector<std::wstring> Names() {
        std::lock_guard<std::mutex> g(lock_);
        std::vector<std::wstring> names;
        for (const Entry& e : entries_) {
            names.push_back(e.display);
        }
        return names;
    }

private:
    struct Entry {
        DWORD cookie;
        std::wstring display;  // as registered
        std::wstring name;     // folded display name
        IUnknown* object;
    };

    // The object under that name with a reference for the caller, or null.
    IUnknown* Find(IMoniker* name) {
        // A null or nameless moniker gives an empty text here. It matches no entry, since Register
        // refuses empty names.
        const std::wstring text = FoldAscii(DisplayName(name));
        std::lock_guard<std::mutex> g(lock_);
        for (const Entry& e : entries_) {
            if (e.name == text) {
                // Must happen under the lock; otherwise a concurrent Revoke could release the last
                // reference between the match and the return.
                e.object->AddRef();
                return e.object;
            }
        }
        return nullptr;
    }

    std::mutex lock_;
    DWORD lastCookie_ = 0;
    std::vector<Entry> entries_;
};

RunningObjectTable& TheTable() {
    // Initialised once, even when threads race for the first call. As it is never deleted, calls
    // made during static destruction still find a table.
    static auto* table = new RunningObjectTable();
    return *table;
}

}  // namespace

HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table) {
    if (table == nullptr) {
        return E_POINTER;
    }
    *table = nullptr;
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    *table = &TheTable();
    (*table)->AddRef();
    return S_OK;
}

HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker) {
    if (moniker == nullptr) {
        return E_POINTER;
    }
    *moniker = nullptr;
    if (item == nullptr) {
        return E_INVALIDARG;
    }
    // A null delimiter adds nothing: "!" and "Graph 1" give "!Graph 1", null and "Graph 1" give
    // "Graph 1".
    std::wstring name = delimiter != nullptr ? delimiter : L"";
    name += item;
    *moniker = new (std::nothrow) ItemMoniker(std::move(name));
    return *moniker != nullptr ? S_OK : E_OUTOFMEMORY;
}

namespace qn::com {

std::vector<std::wstring> RunningObjectNames() { return TheTable().Names(); }

}  // namespace qn::com
