#include "filters/pushsource/PushSource.h"

#include <atomic>
#include <new>

#include "filters/common/Creation.h"

using qn::filters::ExchangeTable;
using qn::filters::kSettingRefused;

namespace {

std::atomic<int> g_pinAllocationFaults{0};

bool TakePinAllocationFault() {
    int left = g_pinAllocationFaults.load();
    while (left > 0) {
        if (g_pinAllocationFaults.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

// The filter's one pin, or null (with E_OUTOFMEMORY in `result`) when it could
// not be made.
template <class Pin>
Pin* AllocatePin(HRESULT* result, CSource* filter, const ExchangeTable& exchange) {
    Pin* pin = nullptr;
    HRESULT hr = S_OK;
    if (!TakePinAllocationFault()) {
        pin = new (std::nothrow) Pin(&hr, filter, exchange);
    }
    if (pin != nullptr && FAILED(hr)) {
        delete pin;  // leaves the filter's pin list
        pin = nullptr;
    }
    if (pin == nullptr && result != nullptr) {
        *result = E_OUTOFMEMORY;
    }
    return pin;
}

}  // namespace

namespace qn::filters {

void FailPushPinAllocations(int count) { g_pinAllocationFaults.store(count); }

}  // namespace qn::filters

// ------------------------------------------------------------------ pins

CPushPin::CPushPin(const wchar_t* objectName, HRESULT* result, CSource* filter, const ExchangeTable& exchange)
    : CSourceStream(objectName, result, filter, L"Out"), exchange_(exchange) {}

HRESULT CPushPin::FillBuffer(IMediaSample* sample) { return sample == nullptr ? E_POINTER : S_FALSE; }

HRESULT CPushPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return allocator == nullptr || request == nullptr ? E_POINTER : E_NOTIMPL;
}

CVideoPushPin::CVideoPushPin(HRESULT* result, CSource* filter, const ExchangeTable& exchange)
    : CPushPin(L"video push pin", result, filter, exchange) {}

CAudioPushPin::CAudioPushPin(HRESULT* result, CSource* filter, const ExchangeTable& exchange)
    : CPushPin(L"audio push pin", result, filter, exchange) {}

// ------------------------------------------------------------------ video push source

CVideoPushSource::CVideoPushSource(IUnknown* outer, HRESULT* result, const ExchangeTable& exchange)
    : CSource(L"QNVQ8K VideoPushSource Filter", outer, CLSID_QuarnelVideoPushSource, result),
      pin_(AllocatePin<CVideoPushPin>(result, this, exchange)) {}

CUnknown* CVideoPushSource::CreateInstance(IUnknown* outer, HRESULT* result) {
    return CreateInstance(outer, result, qn::filters::LibraryExchange());
}

CUnknown* CVideoPushSource::CreateInstance(IUnknown* outer, HRESULT* result, const ExchangeTable& exchange) {
    return qn::filters::CreateFilter<CVideoPushSource>(outer, result, exchange);
}

HRESULT CVideoPushSource::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IQuarnelVideoPushSource) {
        return GetInterface(static_cast<IQuarnelVideoPushSource*>(this), object);
    }
    return CSource::NonDelegatingQueryInterface(riid, object);
}

// Settings of the pin's stream, which is not built yet: each one is refused.
uint32_t CVideoPushSource::SetCardIndex(int32_t) { return kSettingRefused; }
uint32_t CVideoPushSource::SetReservedValue1(int32_t) { return kSettingRefused; }
uint32_t CVideoPushSource::SetReservedValue2(int32_t) { return kSettingRefused; }
uint32_t CVideoPushSource::Reserved(uint32_t, uint32_t) { return kSettingRefused; }
uint32_t CVideoPushSource::SetFrameSize(uint32_t, uint32_t) { return kSettingRefused; }

// ------------------------------------------------------------------ audio push source

CAudioPushSource::CAudioPushSource(IUnknown* outer, HRESULT* result, const ExchangeTable& exchange)
    : CSource(L"QNVQ8K AudioPushSource Filter", outer, CLSID_QuarnelAudioPushSource, result),
      pin_(AllocatePin<CAudioPushPin>(result, this, exchange)) {}

CUnknown* CAudioPushSource::CreateInstance(IUnknown* outer, HRESULT* result) {
    return CreateInstance(outer, result, qn::filters::LibraryExchange());
}

CUnknown* CAudioPushSource::CreateInstance(IUnknown* outer, HRESULT* result, const ExchangeTable& exchange) {
    return qn::filters::CreateFilter<CAudioPushSource>(outer, result, exchange);
}

HRESULT CAudioPushSource::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IQuarnelAudioPushSource) {
        return GetInterface(static_cast<IQuarnelAudioPushSource*>(this), object);
    }
    return CSource::NonDelegatingQueryInterface(riid, object);
}

uint32_t CAudioPushSource::SetCardIndex(int32_t) { return kSettingRefused; }
uint32_t CAudioPushSource::SetReservedValue1(int32_t) { return kSettingRefused; }
uint32_t CAudioPushSource::SetReservedValue2(int32_t) { return kSettingRefused; }
uint32_t CAudioPushSource::Reserved(uint32_t, uint32_t) { return kSettingRefused; }
