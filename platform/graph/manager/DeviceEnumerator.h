// The device enumerator: the devices of a category are registry entries
//   HKEY_CLASSES_ROOT\CLSID\{category}\Instance\<key>
// with "FriendlyName", "CLSID" (the device filter's class) and the device's
// own settings. A device's moniker binds to its property bag (the entry's
// values) and to its filter (made by class id, then given its settings).
#pragma once

#include <string>

#include "platform/com/ObjectBase.h"
#include "platform/graph/manager/ManagerInterfaces.h"

namespace qn::graph {

class CDeviceEnumerator final : public CUnknown, public ICreateDevEnum {
public:
    explicit CDeviceEnumerator(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD flags) override;
};

// The registry path of a category's device entries.
std::wstring DeviceCategoryPath(REFCLSID category);

}  // namespace qn::graph
