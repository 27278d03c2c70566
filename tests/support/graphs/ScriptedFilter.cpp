/*
 * Builds a filter from a list of pin descriptions, for tests that need pins with chosen names,
 * ids, types and failures. The constructor makes one pin for each script, in list order, and each
 * pin answers from its own copy of the script. The filter adds what concerns it as a whole:
 * property pages and one extra interface lent by another object.
 */
#include "tests/support/graphs/ScriptedFilter.h"

#include <cstring>

#include "platform/com/Runtime.h"
#include "tests/platform/graph/ToyFilters.h"

namespace qn::graphs::test {

namespace {

using qn::graph::test::TypeAt;

// Only major type and subtype count; differing format blocks still match.
bool Listed(const std::vector<CMediaType>& types, const CMediaType* type) {
    for (const CMediaType& t : types) {
        if (*t.Type() == *type->Type() && *t.Subtype() == *type->Subtype()) {
            return true;
        }
    }
    return false;
}

HRESULT IdOf(const PinScript& script, LPWSTR* id) {
    if (id == nullptr) {
        return E_POINTER;
    }
    // A script without an id uses its name as the id.
    const std::wstring& text = script.id.empty() ? script.name : script.id;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (*id == nullptr) {
        return E_OUTOFMEMORY;
    }
    // Copies the terminator too: "Out" takes four characters. The caller frees the memory with
    // CoTaskMemFree.
    std::memcpy(*id, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return S_OK;
}

class ScriptedOutput final : public CBaseOutputPin {
public:
    // The base class is initialised before script_, so the name is read before the script is moved
    // away.
    ScriptedOutput(CBaseFilter* filter, qn::os::CriticalSection* lock, PinScript script, HRESULT* result)
        : CBaseOutputPin(L"scripted output", filter, lock, result, script.name.c_str()), script_(std::move(script)) {}
    // S_FALSE is a success code, so a refusal shows only in a comparison with S_OK.
    HRESULT CheckMediaType(const CMediaType* type) override { return Listed(script_.types, type) ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int position, CMediaType* type) override { return TypeAt(script_.types, position, type); }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = 1;
        request->cbBuffer = 64;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override { return IdOf(script_, id); }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        // Fails the enumeration alone; CheckMediaType still answers from the list.
        return script_.typesFail ? E_FAIL : CBaseOutputPin::EnumMediaTypes(types);
    }

private:
    PinScript script_;
};

class ScriptedInput final : public CBaseInputPin {
public:
    ScriptedInput(CBaseFilter* filter, qn::os::CriticalSection* lock, PinScript script, HRESULT* result)
        : CBaseInputPin(L"scripted input", filter, lock, result, script.name.c_str()), script_(std::move(script)) {}
    HRESULT CheckMediaType(const CMediaType* type) override {
        // An empty list accepts every type here, whereas an output pin with an empty list accepts
        // none.
        return script_.types.empty() || Listed(script_.types, type) ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override { return TypeAt(script_.types, position, type); }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override { return IdOf(script_, id); }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        return script_.typesFail ? E_FAIL : CBaseInputPin::EnumMediaTypes(types);
    }

private:
    PinScript script_;
};

}  // namespace

// The pins differ only in name; each gets its own copy of the types.
std::vector<PinScript> Outputs(const std::vector<std::wstring>& names, const std::vector<CMediaType>& types) {
    std::vector<PinScript> pins;
    for (const std::wstring& name : names) {
        PinScript p;
        p.name = name;
        p.types = types;
        pins.push_back(std::move(p));
    }
    return pins;
}

ScriptedFilter::ScriptedFilter(std::vector<PinScript> pins, int pages)
    : CBaseFilter(L"scripted filter", nullptr, &lock_, CLSID_ScriptedFilter), pages_(pages) {
    for (PinScript& p : pins) {
        HRESULT hr = S_OK;
        // A pin's index in the filter is its place in the script list, whichever direction it has.
        if (p.direction == PINDIR_OUTPUT) {
            pins_.push_back(new ScriptedOutput(this, &lock_, std::move(p), &hr));
        } else {
            pins_.push_back(new ScriptedInput(this, &lock_, std::move(p), &hr));
        }
    }
}

ScriptedFilter::~ScriptedFilter() {
    // The filter owns its pins, which were made with new and go with it.
    for (CBasePin* pin : pins_) {
        delete pin;
    }
}

ScriptedFilter* ScriptedFilter::Create(std::vector<PinScript> pins, int pages) {
    auto* filter = new ScriptedFilter(std::move(pins), pages);
    // Gives the caller the first reference; releasing it is the caller's duty.
    filter->NonDelegatingAddRef();
    return filter;
}

HRESULT ScriptedFilter::NonDelegatingQueryInterface(REFIID riid, void** object) {
    // Looked at first, so an offered object can even stand in for an interface the filter has
    // itself. The pointer belongs to that object, and querying it further does not lead back to
    // the filter.
    if (offered_ && riid == offeredIid_) {
        return offered_->QueryInterface(riid, object);
    }
    // A negative page count hides the interface; zero offers it with an empty list.
    if (riid == IID_ISpecifyPropertyPages && pages_ >= 0) {
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

void ScriptedFilter::Offer(REFIID iid, IUnknown* object) {
    // There is room for one offer; a second call replaces the first.
    offeredIid_ = iid;
    offered_ = qn::com::ComPtr<IUnknown>(object);
}

CBasePin* ScriptedFilter::GetPin(int index) {
    return index >= 0 && index < GetPinCount() ? pins_[static_cast<std::size_t>(index)] : nullptr;
}

// No reference is added, so the pointer is good only while the filter lives.
IPin* ScriptedFilter::Pin(int index) { return GetPin(index); }

HRESULT ScriptedFilter::GetPages(CAUUID* pages) {
    if (pages == nullptr) {
        return E_POINTER;
    }
    pages->cElems = static_cast<ULONG>(pages_);
    pages->pElems = nullptr;
    if (pages_ > 0) {
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * static_cast<std::size_t>(pages_)));
        // Every entry is the same page id; only the number of pages varies. The caller frees the
        // array.
        for (int i = 0; i < pages_; ++i) {
            pages->pElems[i] = CLSID_ScriptedPage;
        }
    }
    return S_OK;
}

// Release returns the count left, so the pair reads it without changing it: 2 goes to 3 and back,
// giving 2. The object must not be null.
ULONG RefsOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

}  // namespace qn::graphs::test
