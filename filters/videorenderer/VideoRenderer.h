// The video renderer ("QNVQ8K VideoRenderer"): the end of every playback graph
// and of the captured-stream graph, configured by the SDK through
// IQuarnelVideoRenderer, and the owner of the card clock (CQnRefClk), which it
// offers its graph as IReferenceClock.
//
// Built so far: the filter with its clock and interfaces. It accepts no media
// type and draws nothing yet; of its private interface it takes the card index
// and the reserved mode (which its clock gets too) and refuses the rest.
#pragma once

#include <atomic>

#include "filters/common/ExchangeTable.h"
#include "filters/interfaces/PrivateInterfaces.h"
#include "filters/videorenderer/CardReferenceClock.h"
#include "platform/graph/Renderer.h"

class CQuarnelVideoRenderer final : public CBaseRenderer, public IQuarnelVideoRenderer {
public:
    CQuarnelVideoRenderer(IUnknown* outer, HRESULT* result,
                          const qn::filters::ExchangeTable& exchange = qn::filters::LibraryExchange());
    ~CQuarnelVideoRenderer() override;

    // The creation function of the module's factory table.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    // The same over another exchange table (tests).
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result, const qn::filters::ExchangeTable& exchange);

    QN_DECLARE_IUNKNOWN
    // IQuarnelVideoRenderer, IReferenceClock (the card clock), then the base's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // The card clock is told of the graph's clock first, then the base takes it.
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    CQnRefClk& Clock() { return clock_; }
    uint32_t CardIndex() const { return cardIndex_.load(); }

    // IQuarnelVideoRenderer
    uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) override;
    uint32_t STDMETHODCALLTYPE SetReservedMode(int32_t value) override;
    uint32_t STDMETHODCALLTYPE SetRenderChannel(int32_t channel) override;
    uint32_t STDMETHODCALLTYPE SetCopyMode(int32_t mode) override;
    uint32_t STDMETHODCALLTYPE SetSourceRect(RECT rect) override;
    uint32_t STDMETHODCALLTYPE SetDestRect(RECT rect) override;
    uint32_t STDMETHODCALLTYPE SetTimeBase(int32_t low, int32_t high) override;
    uint32_t STDMETHODCALLTYPE GetStreamingState(int32_t* streaming, int64_t* lastTime) override;
    uint32_t STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE* type) override;
    uint32_t STDMETHODCALLTYPE SetScheduleMode(int32_t mode) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue1(int32_t value) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue2(int32_t value) override;
    uint32_t STDMETHODCALLTYPE SetPlayRange(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh,
                                            int32_t frameLow, int32_t frameHigh) override;
    uint32_t STDMETHODCALLTYPE SetStreamDuration(int32_t low, int32_t high) override;
    uint32_t STDMETHODCALLTYPE SetReservedValue3(int32_t value) override;
    uint32_t STDMETHODCALLTYPE EnableRangeEnd(int32_t enable) override;
    uint32_t STDMETHODCALLTYPE SetRenderSuspended(int32_t suspended) override;
    uint32_t STDMETHODCALLTYPE GetRenderBusy(int32_t* busy) override;
    uint32_t STDMETHODCALLTYPE SetFrameRate(float rate) override;
    uint32_t STDMETHODCALLTYPE SetSourceFormat(int32_t code) override;
    uint32_t STDMETHODCALLTYPE SetMosaicRectangles(const MosaicBlock* blocks, uint32_t count) override;
    uint32_t STDMETHODCALLTYPE SetOutputPath(uint32_t path) override;
    uint32_t STDMETHODCALLTYPE SetVideoStandard(int32_t standard) override;

private:
    const qn::filters::ExchangeTable& exchange_;
    std::atomic<uint32_t> cardIndex_{0};
    std::atomic<uint32_t> reservedMode_{CQnRefClk::kDefaultReservedMode};
    // Aggregated: its IUnknown is this renderer's.
    CQnRefClk clock_;
};
