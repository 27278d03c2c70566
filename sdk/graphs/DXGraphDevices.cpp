// Video capture devices by friendly name, interfaces around a capture filter,
// and property pages.
#include <cwchar>

#include "platform/com/Automation.h"
#include "platform/com/Runtime.h"
#include "sdk/graphs/DXGraph.h"

using qn::com::ComPtr;

namespace {

// Where the property frame shows (left, top).
constexpr UINT kFrameLeft = 500;
constexpr UINT kFrameTop = 400;

// Whether the device's friendly name is exactly `name` (case counts).
bool NamedExactly(IMoniker* device, LPCWSTR name) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(device->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())) || !bag) {
        return false;
    }
    VARIANT value;
    VariantInit(&value);
    // The type set on entry asks the bag for a string. The answer's type is checked again before
    // bstrVal is read, since a bag may hand back something else.
    value.vt = VT_BSTR;
    const bool match = SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR &&
                       value.bstrVal != nullptr && std::wcscmp(value.bstrVal, name) == 0;
    // Frees the string Read allocated, on a match and on a mismatch alike, so the comparison has
    // to be finished by now.
    VariantClear(&value);
    return match;
}

// Shows the pages of `object` in the property frame; 0 when it has none.
BOOL ShowPages(IUnknown* object, LPCWSTR caption) {
    ComPtr<ISpecifyPropertyPages> specify;
    ComPtr<IUnknown> identity;
    if (FAILED(object->QueryInterface(QN_IID_PPV_ARGS(specify.Put()))) ||
        FAILED(object->QueryInterface(IID_IUnknown, identity.PutVoid()))) {
        return 0;
    }
    CAUUID pages{0, nullptr};
    const HRESULT hr = specify->GetPages(&pages);
    specify = nullptr;
    if (FAILED(hr) || pages.cElems == 0) {
        // pElems starts out null and CoTaskMemFree accepts null, so this one call covers both a
        // failed GetPages and an empty list.
        CoTaskMemFree(pages.pElems);
        return 0;
    }
    // No framework main window owns the frame here; what it shows (nothing,
    // on this platform) is not reported.
    IUnknown* objects[] = {identity.Get()};
    OleCreatePropertyFrame(nullptr, kFrameLeft, kFrameTop, caption, 1, objects, pages.cElems, pages.pElems, 0, 0,
                           nullptr);
    CoTaskMemFree(pages.pElems);
    return 1;
}

}  // namespace

HRESULT CDXGraph::EnumVideoInputDevices(IEnumMoniker** devices) {
    if (devices == nullptr) {
        return E_POINTER;
    }
    *devices = nullptr;
    // Listing devices uses no member of the wrapper, so it can come before Create, which makes the
    // same registration.
    qn::graph::RegisterManagerClasses();
    ComPtr<ICreateDevEnum> enumerator;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                  enumerator.PutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IEnumMoniker> found;
    hr = enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, found.Put(), 0);
    if (FAILED(hr)) {
        return hr;
    }
    // An empty category is a success without an enumerator. Callers must look at the pointer as
    // well, because SUCCEEDED holds for S_FALSE.
    if (!found) {
        return S_FALSE;  // no device in the category
    }
    found->Reset();
    *devices = found.Detach();
    return hr;
}

// The walk starts where the enumerator stands and leaves it just past the match, so a second
// search from the first device needs a Reset before it.
HRESULT CDXGraph::FindDeviceByName(IEnumMoniker* devices, LPCWSTR name, IBaseFilter** filter) {
    if (devices == nullptr) {
        return E_FAIL;
    }
    if (name == nullptr || filter == nullptr) {
        return E_POINTER;
    }
    *filter = nullptr;
    ComPtr<IMoniker> device;
    while (devices->Next(1, device.Put(), nullptr) == S_OK && device) {
        if (NamedExactly(device.Get(), name)) {
            // The caller owns the filter created here. A device that matches but cannot be bound
            // ends the search with its error; a later device of the same name is not tried.
            return device->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
        }
    }
    return E_FAIL;
}

HRESULT CDXGraph::FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                                void** object) {
    // Create makes the capture builder and Release drops it. Attach does not make a new one, so
    // with an attached graph the answer is E_POINTER.
    if (!m_pCaptureBuilder) {
        return E_POINTER;
    }
    return m_pCaptureBuilder->FindInterface(category, type, filter, riid, object);
}

BOOL CDXGraph::ShowPropertyPages(IBaseFilter* filter, LPCWSTR caption) {
    if (filter == nullptr) {
        return 0;
    }
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info))) {
        return 0;
    }
    // QueryFilterInfo hands out a counted reference to the graph. Without this release the graph
    // would outlive its last real owner.
    if (info.pGraph != nullptr) {
        info.pGraph->Release();
    }
    return ShowPages(filter, caption);
}

BOOL CDXGraph::ShowPropertyPagesUntitled(IUnknown* object, LPCWSTR) {
    if (object == nullptr) {
        return 0;
    }
    return ShowPages(object, nullptr);
}
