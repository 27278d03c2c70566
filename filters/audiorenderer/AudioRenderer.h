// The audio renderer ("QNVQ8K AudioRenderer"): the end of a playback graph's
// sound, configured by the SDK through IQuarnelAudioRenderer.
//
// Built so far: the filter with its interfaces. It accepts no media type and
// plays nothing yet; its private interface refuses every setting.
#pragma once

#include "filters/common/ExchangeTable.h"
#include "filters/interfaces/PrivateInterfaces.h"
#include "platform/graph/Renderer.h"

class CQuarnelAudioRenderer final : public CBaseRenderer, public IQuarnelAudioRenderer {
public:
    CQuarnelAudioRenderer(IUnknown* outer, HRESULT* result,
                          const qn::filters::ExchangeTable& exchange = qn::filters::LibraryExchange());
    ~CQuarnelAudioRenderer() override;

    // The creation function of the module's factory table.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    // The same over another exchange table (tests).
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result, const qn::filters::ExchangeTable& exchange);

    QN_DECLARE_IUNKNOWN
    // IQuarnelAudioRenderer, then the base's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    // IQuarnelAudioRenderer
    uint32_t STDMETHODCALLTYPE SetRenderChannel(int32_t channel) override;
    uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) override;
    uint32_t STDMETHODCALLTYPE SetReservedMode(int32_t value) override;
    uint32_t STDMETHODCALLTYPE SetVolume(uint32_t level) override;
    uint32_t STDMETHODCALLTYPE SetAudioChannel(int32_t mode) override;
    uint32_t STDMETHODCALLTYPE SetTimeBase(int32_t low, int32_t high) override;
    uint32_t STDMETHODCALLTYPE SetScheduleMode(int32_t mode) override;
    uint32_t STDMETHODCALLTYPE SetPlayRange(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh,
                                            int32_t frameLow, int32_t frameHigh) override;
    uint32_t STDMETHODCALLTYPE EnableRangeEnd(int32_t enable) override;
    uint32_t STDMETHODCALLTYPE SetStreamDuration(int32_t low, int32_t high) override;
    uint32_t STDMETHODCALLTYPE SetRenderSuspended(int32_t suspended) override;
    uint32_t STDMETHODCALLTYPE GetRenderBusy(int32_t* busy) override;

private:
    const qn::filters::ExchangeTable& exchange_;
};
