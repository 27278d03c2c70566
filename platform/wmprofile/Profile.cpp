/*
 * Holds a profile as plain values and serves it as IWMProfile3. Streams and exclusions offered by
 * a caller are read into values first, then checked against the stored lists and appended under
 * the lock; the getters build a new object from the stored values on each call. One mutex guards
 * both texts and both lists. Streams have to be added before an exclusion that names them.
 */
#include "platform/wmprofile/Profile.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ObjectBase.h"
#include "platform/wmprofile/NewObject.h"
#include "platform/wmprofile/MutualExclusion.h"
#include "platform/wmprofile/StreamConfig.h"
#include "platform/wmprofile/TextProtocol.h"

namespace qn::wm {

namespace {

// Names and descriptions are handed out with a 32-bit length.
constexpr size_t kMaxText = 0xFFFFFFFEu;

// No method removes or renumbers a stored stream, so an accepted exclusion keeps naming streams
// that exist, and an index stays good once it is below the count.
class Profile final : public CUnknown, public IWMProfile3 {
public:
    explicit Profile(WMT_VERSION version) : CUnknown(L"profile", nullptr), version_(version) {}

    QN_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        // One pointer serves both ids, because IWMProfile3 derives from IWMProfile and adds no
        // methods.
        if (riid == IID_IWMProfile || riid == IID_IWMProfile3) {
            return GetInterface(static_cast<IWMProfile3*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    // Needs no lock, as version_ is const.
    HRESULT STDMETHODCALLTYPE GetVersion(WMT_VERSION* version) override {
        if (version == nullptr) {
            return E_POINTER;
        }
        *version = version_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetName(WCHAR* name, DWORD* length) override {
        // Held through the copy, so that SetName cannot replace the string halfway.
        std::lock_guard<std::mutex> hold(lock_);
        return GiveText(name_, name, length);
    }
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) override { return SetText(name, &name_); }
    HRESULT STDMETHODCALLTYPE GetDescription(WCHAR* description, DWORD* length) override {
        std::lock_guard<std::mutex> hold(lock_);
        return GiveText(description_, description, length);
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR description) override {
        return SetText(description, &description_);
    }

    HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID majorType, IWMStreamConfig** config) override {
        if (config == nullptr) {
            return E_POINTER;
        }
        *config = nullptr;
        if (majorType == GUID_NULL) {
            return E_INVALIDARG;
        }
        StreamValues v;
        v.type = majorType;
        // The major type is kept twice, in the values and in the media type; setting both here
        // makes them agree from the start.
        v.mediaType.SetType(&majorType);
        return CreateStreamConfig(v, config);
    }
    HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig* config) override {
        if (config == nullptr) {
            return E_POINTER;
        }
        StreamValues v;
        // Read before taking lock_: this calls into the caller's object, and std::mutex is not
        // recursive, so an object that called back into this profile would deadlock.
        const HRESULT hr = ReadStreamValues(config, &v);
        if (FAILED(hr)) {
            return hr;
        }
        if (v.type == GUID_NULL) {
            return E_INVALIDARG;
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Check and append share one lock. If two threads add stream 5 at once, the second finds
        // it there and gets NS_E_INVALID_STREAM.
        if (v.number == 0 || v.number > kMaxStreamNumber || FindStream(v.number) != nullptr) {
            return NS_E_INVALID_STREAM;
        }
        streams_.push_back(std::move(v));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(lock_);
        *count = static_cast<DWORD>(streams_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStream(DWORD index, IWMStreamConfig** config) override {
        if (config == nullptr) {
            return E_POINTER;
        }
        *config = nullptr;
        std::lock_guard<std::mutex> hold(lock_);
        if (index >= streams_.size()) {
            return E_INVALIDARG;
        }
        // Built under the lock, because the argument refers into streams_ and an AddStream on
        // another thread could reallocate the vector. GetStreamByNumber and GetMutualExclusion
        // hold the lock for the same reason.
        return CreateStreamConfig(streams_[index], config);
    }
    HRESULT STDMETHODCALLTYPE GetStreamByNumber(WORD number, IWMStreamConfig** config) override {
        if (config == nullptr) {
            return E_POINTER;
        }
        *config = nullptr;
        std::lock_guard<std::mutex> hold(lock_);
        const StreamValues* v = FindStream(number);
        if (v == nullptr) {
            return NS_E_INVALID_STREAM;
        }
        return CreateStreamConfig(*v, config);
    }

    HRESULT STDMETHODCALLTYPE CreateNewMutualExclusion(IWMMutualExclusion** exclusion) override {
        return CreateMutualExclusion(ExclusionValues{}, exclusion);
    }
    HRESULT STDMETHODCALLTYPE AddMutualExclusion(IWMMutualExclusion* exclusion) override {
        if (exclusion == nullptr) {
            return E_POINTER;
        }
        ExclusionValues v;
        // Read outside the lock, as in AddStream.
        const HRESULT hr = ReadExclusionValues(exclusion, &v);
        if (FAILED(hr)) {
            return hr;
        }
        std::lock_guard<std::mutex> hold(lock_);
        // All numbers are checked before anything is stored: with streams 1 and 2 in the profile,
        // an exclusion of 1 and 3 is refused whole. An exclusion without streams passes.
        for (WORD number : v.streams) {
            if (FindStream(number) == nullptr) {
                return NS_E_INVALID_STREAM;
            }
        }
        exclusions_.push_back(std::move(v));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMutualExclusionCount(DWORD* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(lock_);
        *count = static_cast<DWORD>(exclusions_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMutualExclusion(DWORD index, IWMMutualExclusion** exclusion) override {
        if (exclusion == nullptr) {
            return E_POINTER;
        }
        *exclusion = nullptr;
        std::lock_guard<std::mutex> hold(lock_);
        if (index >= exclusions_.size()) {
            return E_INVALIDARG;
        }
        return CreateMutualExclusion(exclusions_[index], exclusion);
    }

private:
    // Copies and checks the text before locking, so the lock covers just the move and a refused
    // text leaves the old one in place.
    HRESULT SetText(LPCWSTR text, std::wstring* field) {
        if (text == nullptr) {
            return E_POINTER;
        }
        std::wstring value(text);
        // The limit leaves room for the terminator: 0xFFFFFFFE characters and one more make
        // 0xFFFFFFFF, the largest length a DWORD holds.
        if (value.size() > kMaxText) {
            return E_INVALIDARG;
        }
        std::lock_guard<std::mutex> hold(lock_);
        *field = std::move(value);
        return S_OK;
    }
    // The caller must hold lock_ and keep it while using the result, which points into streams_
    // and may dangle after the next push_back.
    const StreamValues* FindStream(WORD number) const {
        const auto it = std::find_if(streams_.begin(), streams_.end(),
                                     [number](const StreamValues& s) { return s.number == number; });
        return it == streams_.end() ? nullptr : &*it;
    }

    const WMT_VERSION version_;
    std::mutex lock_;
    std::wstring name_;
    std::wstring description_;
    std::vector<StreamValues> streams_;
    std::vector<ExclusionValues> exclusions_;
};

}  // namespace

// Compares whole values, not just the major version: 0x00090001 is refused.
bool IsProfileVersion(WMT_VERSION version) {
    return version == WMT_VER_4_0 || version == WMT_VER_7_0 || version == WMT_VER_8_0 || version == WMT_VER_9_0;
}

HRESULT CreateProfile(WMT_VERSION version, IWMProfile** profile) {
    // A null `profile` skips this block, so it is not written through and NewObject answers
    // E_POINTER, whatever the version.
    if (profile != nullptr && !IsProfileVersion(version)) {
        *profile = nullptr;
        return E_INVALIDARG;
    }
    // NewObject takes the interface from the type of `profile` and asks the object for
    // IID_IWMProfile, so Profile has to keep answering that id.
    return NewObject<Profile>(profile, version);
}

}  // namespace qn::wm
