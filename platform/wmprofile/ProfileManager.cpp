// The profile manager: makes empty profiles and gives their XML text out.
#include <string>

#include "platform/com/ObjectBase.h"
#include "platform/wmprofile/NewObject.h"
#include "platform/wmprofile/Profile.h"
#include "platform/wmprofile/ProfileInterfaces.h"
#include "platform/wmprofile/ProfileXml.h"
#include "platform/wmprofile/TextProtocol.h"

namespace qn::wm {

namespace {

// Has no state of its own, so its methods take no lock.
class ProfileManager final : public CUnknown, public IWMProfileManager {
public:
    ProfileManager() : CUnknown(L"profile manager", nullptr) {}

    QN_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IWMProfileManager) {
            return GetInterface(static_cast<IWMProfileManager*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override {
        return CreateProfile(version, profile);
    }

    HRESULT STDMETHODCALLTYPE SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* length) override {
        if (length == nullptr) {
            return E_POINTER;
        }
        std::wstring xml;
        // The text is built anew on each call, so a caller's length query and its fetch each read
        // the profile. If the profile grew in between, the buffer is too short and the caller has
        // to ask again. A null profile is refused in ProfileXml with E_INVALIDARG.
        const HRESULT hr = ProfileXml(profile, &xml);
        if (FAILED(hr)) {
            return hr;
        }
        return GiveText(xml, text, length);
    }
};

}  // namespace

}  // namespace qn::wm

HRESULT WMCreateProfileManager(IWMProfileManager** manager) {
    // The type of `manager` selects the interface NewObject asks for; a null `manager` gives
    // E_POINTER.
    return qn::wm::NewObject<qn::wm::ProfileManager>(manager);
}
