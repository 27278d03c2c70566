// The push sources of the recording graph: the video push source ("QNVQ8K
// VideoPushSource Filter") and the audio push source ("QNVQ8K AudioPushSource
// Filter"), each with one output pin "Out" whose worker pulls the card's
// recorded output frames from the SDK, configured through
// IQuarnelVideoPushSource and IQuarnelAudioPushSource.
//
// Built so far: the filters with their pins and interfaces. The pins offer no
// media type and push nothing yet; the private interfaces refuse every setting.
//
// A filter whose pin cannot be allocated is not made: its creation function
// answers E_OUTOFMEMORY and frees it.
#pragma once

#include "filters/common/ExchangeTable.h"
#include "filters/interfaces/PrivateInterfaces.h"
#include "platform/graph/Source.h"

namespace qn::filters {

// Fault injection for tests: the next `count` push-pin allocations of this
// process fail as if memory had run out.
void FailPushPinAllocations(int count);

}  // namespace qn::filters

// What the two pins share: the exchange table and the worker's stream.
class CPushPin : public CSourceStream {
public:
    CPushPin(const wchar_t* objectName, HRESULT* result, CSource* filter, const qn::filters::ExchangeTable& exchange);

    // No frames yet: the stream ends at once.
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    const qn::filters::ExchangeTable& exchange_;
};

class CVideoPushPin final : public CPushPin {
public:
    CVideoPushPin(HRESULT* result, CSource* filter, const qn::filters::ExchangeTable& exchange);
};

class CAudioPushPin final : public CPushPin {
public:
    CAudioPushPin(HRESULT* result, CSource* filter, const qn::filters::ExchangeTable& exchange);
};

class CVideoPushSource final : public CSource, public IQuarnelVideoPushSource {
public:
    CVideoPushSource(IUnknown* outer, HRESULT* result,
                     const qn::filters::ExchangeTable& exchange = qn::filters::LibraryExchange());

    // The creation function of the module's factory table.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    // The same over another exchange table (tests).
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result, const qn::filters::ExchangeTable& exchange);

    QN_DECLARE_IUNKNOWN
    // IQuarnelVideoPushSource, then the base's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    CVideoPushPin* Pin() const { return pin_; }

    // IQuarnelVideoPushSource
    uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue1(int32_t value) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue2(int32_t value) override;
    uint32_t STDMETHODCALLTYPE Reserved(uint32_t first, uint32_t second) override;
    uint32_t STDMETHODCALLTYPE SetFrameSize(uint32_t width, uint32_t height) override;

private:
    CVideoPushPin* pin_;  // owned through the base's pin list
};

class CAudioPushSource final : public CSource, public IQuarnelAudioPushSource {
public:
    CAudioPushSource(IUnknown* outer, HRESULT* result,
                     const qn::filters::ExchangeTable& exchange = qn::filters::LibraryExchange());

    // The creation function of the module's factory table.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    // The same over another exchange table (tests).
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result, const qn::filters::ExchangeTable& exchange);

    QN_DECLARE_IUNKNOWN
    // IQuarnelAudioPushSource, then the base's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    CAudioPushPin* Pin() const { return pin_; }

    // IQuarnelAudioPushSource
    uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue1(int32_t value) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue2(int32_t value) override;
    uint32_t STDMETHODCALLTYPE Reserved(uint32_t first, uint32_t second) override;

private:
    CAudioPushPin* pin_;  // owned through the base's pin list
};
