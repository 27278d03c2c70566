/*
 * Lists the devices of a category from the registry and turns each into a moniker that can hand
 * out its settings or create its filter. CreateClassEnumerator takes the sub-key names once and
 * wraps one moniker per name in an enumerator, so devices added later need a new enumerator. A
 * moniker keeps only its path and display name; BindToStorage and BindToObject make a property bag
 * over that path, and the bag opens the key anew at each Read. RegisterSyntheticDevice writes the
 * values that the bag later reads back, so value names and registry types must agree on both
 * sides.
 */
#include "platform/graph/manager/DeviceEnumerator.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <new>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/Registry.h"
#include "platform/com/Runtime.h"

namespace qn::graph {

using com::ComPtr;

namespace {

// An open registry key, closed with the holder.
class Key {
public:
    // Starts with no key; the destructor closes one only if Open or Create stored it.
    Key() = default;
    ~Key() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    // Two holders of one handle would close it twice, hence no copies.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Writes straight into key_ without closing an earlier handle, so a Key is opened or created
    // once in its life.
    bool Open(HKEY root, const std::wstring& path, REGSAM access) {
        return RegOpenKeyExW(root, path.c_str(), 0, access, &key_) == ERROR_SUCCESS;
    }
    // RegCreateKeyExW also succeeds on a key that exists and opens it, so a caller that needs a
    // new entry has to pick an unused name first.
    bool Create(HKEY root, const std::wstring& path) {
        return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_,
                               nullptr) == ERROR_SUCCESS;
    }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The values of one device entry, read as they are asked for.
class CDevicePropertyBag final : public CUnknown, public IPropertyBag {
public:
    explicit CDevicePropertyBag(std::wstring path)
        : CUnknown(L"device property bag", nullptr), path_(std::move(path)) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IPropertyBag) {
            return GetInterface(static_cast<IPropertyBag*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    // The type asked for comes in through value->vt, with VT_EMPTY meaning whatever fits the
    // stored value. There is no conversion: a REG_DWORD asked for as VT_BSTR gives E_FAIL, and so
    // does a registry type other than REG_SZ and REG_DWORD. The caller must pass an initialized
    // VARIANT, since its old content is cleared on success.
    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        if (name == nullptr || value == nullptr) {
            return E_POINTER;
        }
        Key key;
        if (!key.Open(HKEY_CLASSES_ROOT, path_, KEY_READ)) {
            return E_FAIL;
        }
        DWORD type = REG_NONE;
        DWORD size = 0;
        // The first query gets only the type and size; a name that is not in the entry ends here
        // with E_INVALIDARG, apart from the E_FAIL of a missing key.
        if (RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
            return E_INVALIDARG;
        }
        // One zeroed character more than the stored size, so the buffer is never empty and the
        // text in it is always terminated.
        std::vector<BYTE> data(size + sizeof(wchar_t));
        if (RegQueryValueExW(key.Get(), name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
            return E_FAIL;
        }
        // Worked out before VariantClear, which resets vt. With VT_EMPTY, a REG_DWORD comes back
        // as VT_I4 and anything else is tried as a string.
        const VARTYPE wanted = value->vt == VT_EMPTY ? (type == REG_DWORD ? VT_I4 : VT_BSTR) : value->vt;
        if (wanted == VT_BSTR && type == REG_SZ) {
            std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
            // The stored size normally counts the terminator: "Cam" is read as four characters and
            // cut back to three. Text stored without one passes unchanged.
            while (!text.empty() && text.back() == L'\0') {
                text.pop_back();
            }
            VariantClear(value);
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocString(text.c_str());
            return value->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        // The size is checked too, because a registry value can carry the REG_DWORD type with data
        // of another length.
        if (wanted == VT_I4 && type == REG_DWORD && size == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), sizeof(number));
            VariantClear(value);
            value->vt = VT_I4;
            value->lVal = static_cast<LONG>(number);
            return S_OK;
        }
        return E_FAIL;
    }
    // Device entries are written by their own helper only.
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT*) override { return E_ACCESSDENIED; }

private:
    std::wstring path_;
};

// Asks for VT_BSTR so that a numeric value fails rather than arriving as VT_I4. On failure *text
// keeps what it had; the VARIANT is cleared either way, which frees the string.
HRESULT ReadString(IPropertyBag* bag, LPCOLESTR name, std::wstring* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    const HRESULT hr = bag->Read(name, &v, nullptr);
    if (SUCCEEDED(hr)) {
        *text = v.bstrVal != nullptr ? v.bstrVal : L"";
    }
    VariantClear(&v);
    return hr;
}

// One device of a category.
class CDeviceMoniker final : public CUnknown, public IMoniker {
public:
    // The path finds the registry entry; the display name serves as the device's identity in
    // IsEqual and Hash.
    CDeviceMoniker(std::wstring path, std::wstring displayName)
        : CUnknown(L"device moniker", nullptr), path_(std::move(path)), displayName_(std::move(displayName)) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IMoniker) {
            return GetInterface(static_cast<IMoniker*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    // Reads the class id from the entry, creates the filter in process, gives it the settings, and
    // only then asks for the caller's interface. The bind context and left moniker are not used.
    // *object stays null on the failures before the last query.
    HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        ComPtr<IPropertyBag> bag;
        HRESULT hr = Bag(bag.Put());
        if (FAILED(hr)) {
            return hr;
        }
        std::wstring text;
        CLSID clsid{};
        // A missing value and text that is no class id both end as E_FAIL.
        if (FAILED(ReadString(bag.Get(), L"CLSID", &text)) || FAILED(CLSIDFromString(text.c_str(), &clsid))) {
            return E_FAIL;
        }
        ComPtr<IUnknown> device;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, device.PutVoid());
        if (FAILED(hr)) {
            return hr;
        }
        ComPtr<IDeviceSetup> setup;
        // IDeviceSetup is optional: a filter without it is handed out as created. If it has one
        // and Load fails, the bind fails and the half-configured filter is released with its
        // holder.
        if (SUCCEEDED(device->QueryInterface(QN_IID_PPV_ARGS(setup.Put()))) && setup) {
            hr = setup->Load(bag.Get());
            if (FAILED(hr)) {
                return hr;
            }
        }
        return device->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        // The property bag is the sole storage offered; the check also makes the cast of object
        // below valid.
        if (riid != IID_IPropertyBag) {
            return E_NOINTERFACE;
        }
        return Bag(reinterpret_cast<IPropertyBag**>(object));
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        if (name == nullptr) {
            return E_POINTER;
        }
        // Includes the terminator, which c_str supplies to the copy. The memory comes from the COM
        // task allocator and the caller frees it with CoTaskMemFree, as IsEqual does.
        const std::size_t bytes = (displayName_.size() + 1) * sizeof(wchar_t);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (*name == nullptr) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(*name, displayName_.c_str(), bytes);
        return S_OK;
    }
    // Compares display names, not addresses, so monikers from two enumerations of the same entry
    // are equal. The comparison is case-sensitive, and a moniker that cannot give its name counts
    // as different.
    HRESULT STDMETHODCALLTYPE IsEqual(IMoniker* other) override {
        if (other == nullptr) {
            return S_FALSE;
        }
        LPOLESTR name = nullptr;
        if (FAILED(other->GetDisplayName(nullptr, nullptr, &name))) {
            return S_FALSE;
        }
        const bool same = displayName_ == name;
        CoTaskMemFree(name);
        return same ? S_OK : S_FALSE;
    }
    // Built on the same name as IsEqual, so equal monikers hash alike. std::hash promises the same
    // value only within one run of the program, so the result is not fit for storing.
    HRESULT STDMETHODCALLTYPE Hash(DWORD* hash) override {
        if (hash == nullptr) {
            return E_POINTER;
        }
        *hash = static_cast<DWORD>(std::hash<std::wstring>()(displayName_));
        return S_OK;
    }

private:
    // Makes a new bag at each call; bags of one device share nothing but the path text.
    HRESULT Bag(IPropertyBag** bag) {
        auto* b = new (std::nothrow) CDevicePropertyBag(path_);
        if (b == nullptr) {
            return E_OUTOFMEMORY;
        }
        return GetInterface(static_cast<IPropertyBag*>(b), reinterpret_cast<void**>(bag));
    }

    std::wstring path_;
    std::wstring displayName_;
};

// Walks a fixed list of monikers. position_ is the index of the next one to hand out and stays
// between 0 and the list's size.
class CDeviceMonikers final : public CUnknown, public IEnumMoniker {
public:
    CDeviceMonikers(std::vector<ComPtr<IMoniker>> monikers, std::size_t position)
        : CUnknown(L"device monikers", nullptr), monikers_(std::move(monikers)), position_(position) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IEnumMoniker) {
            return GetInterface(static_cast<IEnumMoniker*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
        // fetched may be null only when one moniker is asked for, since S_OK or S_FALSE then tells
        // the count.
        if (monikers == nullptr || (fetched == nullptr && count != 1)) {
            return E_POINTER;
        }
        ULONG n = 0;
        while (n < count && position_ < monikers_.size()) {
            monikers_[position_++].CopyTo(&monikers[n++]);
        }
        if (fetched != nullptr) {
            *fetched = n;
        }
        // With three monikers, Next(2) gives two and S_OK, and a second Next(2) gives one and
        // S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        position_ += count;
        // Landing exactly on the end is still a full skip: with three monikers and position 1,
        // Skip(2) returns S_OK, while Skip(3) reaches 4, is set back to 3 and returns S_FALSE.
        if (position_ > monikers_.size()) {
            position_ = monikers_.size();
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumMoniker** copy) override {
        if (copy == nullptr) {
            return E_POINTER;
        }
        // The copy holds the same moniker objects but moves its own position from here on.
        auto* e = new (std::nothrow) CDeviceMonikers(monikers_, position_);
        if (e == nullptr) {
            return E_OUTOFMEMORY;
        }
        return GetInterface(static_cast<IEnumMoniker*>(e), reinterpret_cast<void**>(copy));
    }

private:
    std::vector<ComPtr<IMoniker>> monikers_;
    std::size_t position_;
};

// The names of a key's sub-keys.
std::vector<std::wstring> SubKeys(const std::wstring& path) {
    std::vector<std::wstring> names;
    Key key;
    // A category without a key has no devices, so a failed open gives an empty list, not an error.
    if (!key.Open(HKEY_CLASSES_ROOT, path, KEY_READ)) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Goes in as the buffer size and comes out as the name's length without terminator, so it
        // is set again for each key. Registry key names have at most 255 characters and fit.
        DWORD length = 256;
        // The normal end of the list is also a failure code here; any error ends the walk with the
        // names found so far.
        if (RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    return names;
}

// The size is in bytes and counts the terminator, as REG_SZ data should.
bool SetString(HKEY key, LPCWSTR name, const std::wstring& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, LPCWSTR name, DWORD number) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number)) ==
           ERROR_SUCCESS;
}

}  // namespace

std::wstring DeviceCategoryPath(REFCLSID category) { return L"CLSID\\" + com::GuidToString(category) + L"\\Instance"; }

CDeviceEnumerator::CDeviceEnumerator(IUnknown* outer) : CUnknown(L"device enumerator", outer) {}

// Writes *result only on failure; on success it keeps the caller's value.
CUnknown* CDeviceEnumerator::CreateInstance(IUnknown* outer, HRESULT* result) {
    auto* e = new (std::nothrow) CDeviceEnumerator(outer);
    if (e == nullptr) {
        *result = E_OUTOFMEMORY;
    }
    return e;
}

HRESULT CDeviceEnumerator::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_ICreateDevEnum) {
        return GetInterface(static_cast<ICreateDevEnum*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT CDeviceEnumerator::CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD) {
    if (monikers == nullptr) {
        return E_POINTER;
    }
    *monikers = nullptr;
    const std::wstring base = DeviceCategoryPath(category);
    std::vector<ComPtr<IMoniker>> found;
    for (const std::wstring& name : SubKeys(base)) {
        // The two strings differ on purpose: the first is a registry path for the bag, the second
        // the "@device:" name shown to callers.
        auto* m = new (std::nothrow)
            CDeviceMoniker(base + L"\\" + name, L"@device:" + com::GuidToString(category) + L"\\" + name);
        if (m == nullptr) {
            return E_OUTOFMEMORY;
        }
        ComPtr<IMoniker> held;
        CUnknown::GetInterface(static_cast<IMoniker*>(m), held.PutVoid());
        found.push_back(std::move(held));
    }
    // An empty category gives S_FALSE with *monikers null. S_FALSE passes SUCCEEDED, so callers
    // must test for S_OK or for the pointer before using it.
    if (found.empty()) {
        return S_FALSE;
    }
    auto* e = new (std::nothrow) CDeviceMonikers(std::move(found), 0);
    if (e == nullptr) {
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumMoniker*>(e), reinterpret_cast<void**>(monikers));
}

// Adds one video input entry under the first free name of the form Device000. Its CLSID value
// makes BindToObject create the synthetic capture filter, and the other values are the settings
// that filter can read from the bag.
HRESULT RegisterSyntheticDevice(const SyntheticDeviceSettings& settings) {
    const std::wstring base = DeviceCategoryPath(CLSID_VideoInputDeviceCategory);
    const std::vector<std::wstring> taken = SubKeys(base);
    std::wstring name;
    for (int n = 0;; ++n) {
        wchar_t candidate[16];
        std::swprintf(candidate, 16, L"Device%03d", n);
        bool used = false;
        for (const std::wstring& t : taken) {
            // Registry key names ignore case, so DEVICE000 takes Device000 as well. The length is
            // compared first, which keeps std::equal from running past the candidate. A missed
            // match would make Create open the existing entry and overwrite its values.
            used = used || (t.size() == std::wcslen(candidate) &&
                            std::equal(t.begin(), t.end(), candidate,
                                       [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); }));
        }
        if (!used) {
            name = candidate;
            break;
        }
    }
    Key key;
    if (!key.Create(HKEY_CLASSES_ROOT, base + L"\\" + name)) {
        return E_FAIL;
    }
    // Stops at the first value that cannot be written. Numbers go through DWORD and come back
    // through LONG in Read, so a height of -480 is stored as 4294966816 and read as -480 again.
    const bool written = SetString(key.Get(), L"FriendlyName", settings.friendlyName) &&
                         SetString(key.Get(), L"CLSID", com::GuidToString(CLSID_SyntheticCaptureDevice)) &&
                         SetNumber(key.Get(), L"CapturePin", settings.capturePin ? 1 : 0) &&
                         SetString(key.Get(), L"Subtype", com::GuidToString(settings.subtype)) &&
                         SetString(key.Get(), L"FormatType", com::GuidToString(settings.formatType)) &&
                         SetNumber(key.Get(), L"Width", static_cast<DWORD>(settings.width)) &&
                         SetNumber(key.Get(), L"Height", static_cast<DWORD>(settings.height));
    return written ? S_OK : E_FAIL;
}

// Deletes the whole Instance tree of the category, including entries that RegisterSyntheticDevice
// did not write. A tree that is not there counts as success, so the call can be repeated.
HRESULT RemoveVideoInputDevices() {
    const LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, DeviceCategoryPath(CLSID_VideoInputDeviceCategory).c_str());
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}

}  // namespace qn::graph
