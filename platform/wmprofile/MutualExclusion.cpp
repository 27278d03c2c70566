/*
 * Keeps a mutual exclusion as a type and a list of stream numbers behind one mutex.
 * CreateMutualExclusion puts a caller's values into a new object; ReadExclusionValues goes the
 * other way, through interface calls alone, so it reads other implementations too. Numbers are
 * checked here for range and duplicates; whether a profile has such a stream is checked when the
 * exclusion is added to one.
 */
#include "platform/wmprofile/MutualExclusion.h"

#include <algorithm>
#include <mutex>

#include "platform/com/ObjectBase.h"
#include "platform/wmprofile/NewObject.h"
#include "platform/wmprofile/StreamConfig.h"

namespace qn::wm {

namespace {

class MutualExclusion final : public CUnknown, public IWMMutualExclusion {
public:
    explicit MutualExclusion(const ExclusionValues& values) : CUnknown(L"mutual exclusion", nullptr), v_(values) {}

    QN_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IWMMutualExclusion) {
            return GetInterface(static_cast<IWMMutualExclusion*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE GetType(GUID* type) override {
        if (type == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(lock_);
        *type = v_.type;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetType(REFGUID type) override {
        std::lock_guard<std::mutex> hold(lock_);
        v_.type = type;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreams(WORD* numbers, WORD* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(lock_);
        const WORD needed = static_cast<WORD>(v_.streams.size());
        if (numbers == nullptr) {
            *count = needed;
            return S_OK;
        }
        // *count is read as the capacity only when an array is given. With three streams held and
        // room for two, nothing is copied and *count becomes 3, so the caller can retry.
        if (*count < needed) {
            *count = needed;
            return ASF_E_BUFFERTOOSMALL;
        }
        std::copy(v_.streams.begin(), v_.streams.end(), numbers);
        *count = needed;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddStream(WORD number) override {
        std::lock_guard<std::mutex> hold(lock_);
        // Holding each added number once lets RemoveStream stop at the first match.
        if (number == 0 || number > kMaxStreamNumber ||
            std::find(v_.streams.begin(), v_.streams.end(), number) != v_.streams.end()) {
            return NS_E_INVALID_STREAM;
        }
        v_.streams.push_back(number);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveStream(WORD number) override {
        std::lock_guard<std::mutex> hold(lock_);
        const auto it = std::find(v_.streams.begin(), v_.streams.end(), number);
        if (it == v_.streams.end()) {
            return NS_E_INVALID_STREAM;
        }
        v_.streams.erase(it);
        return S_OK;
    }

private:
    std::mutex lock_;
    ExclusionValues v_;
};

}  // namespace

HRESULT CreateMutualExclusion(const ExclusionValues& values, IWMMutualExclusion** exclusion) {
    return NewObject<MutualExclusion>(exclusion, values);
}

HRESULT ReadExclusionValues(IWMMutualExclusion* exclusion, ExclusionValues* values) {
    if (exclusion == nullptr || values == nullptr) {
        return E_POINTER;
    }
    ExclusionValues v;
    HRESULT hr = exclusion->GetType(&v.type);
    WORD count = 0;
    if (SUCCEEDED(hr)) {
        // The first call asks for the count, the second fills an array of that size.
        hr = exclusion->GetStreams(nullptr, &count);
    }
    if (SUCCEEDED(hr)) {
        v.streams.resize(count);
        hr = exclusion->GetStreams(v.streams.data(), &count);
        // The lock is not held between the two calls. If the list shrank, count is now smaller and
        // the tail is cut; if it grew, the call fails and the minimum keeps this resize from
        // growing the vector. An empty vector may pass a null pointer, which is just another count
        // query.
        v.streams.resize(std::min<size_t>(count, v.streams.size()));
    }
    if (FAILED(hr)) {
        return hr;
    }
    *values = std::move(v);
    return S_OK;
}

}  // namespace qn::wm
