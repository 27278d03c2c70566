// The video renderer ("QNVQ8K VideoRenderer"): the end of every playback graph
// and of the captured-stream graph. It takes decoded YUY2 pictures on its pin
// "In" and hands each one to the card through the SDK's renderer exchange,
// with the time at which it is due (FrameCadence); the SDK configures and
// polls it through IQuarnelVideoRenderer. It owns the card clock (CQnRefClk),
// which it offers its graph as IReferenceClock.
//
// Types: YUY2 in a VIDEOINFOHEADER or VIDEOINFOHEADER2 block of full length,
// with a picture that fits a card frame (both sides above 0, width x 2 x
// height at most QN_VIDEO_FRAME_CAPACITY). A sample's changed type of that
// kind becomes the connection's type; a missing or short block there is
// ignored, and a picture too large is taken but its samples are dropped until
// a type that fits comes.
//
// Scheduling: schedule mode 4096 presents each sample on the graph clock, any
// other renders it on arrival. End of stream is sent at once; late samples and
// the range end raise EC_COMPLETE (StreamEndRules).
//
// Threads: settings from the SDK's threads sit under the settings lock and are
// copied once per sample; the words the SDK polls (busy, suspended, streaming,
// the late count) are atomic. A sample waiting for a free card frame gives up
// when the graph stops or flushes.
#pragma once

#include <array>
#include <atomic>
#include <optional>

#include "filters/common/ExchangeTable.h"
#include "filters/common/RendererRules.h"
#include "filters/interfaces/PrivateInterfaces.h"
#include "filters/videorenderer/CardReferenceClock.h"
#include "filters/videorenderer/FrameCadence.h"
#include "platform/graph/Renderer.h"

namespace qn::filters {

// The picture of a video format block.
struct PictureFormat {
    int64_t width = 0;
    int64_t height = 0;  // made positive
    int64_t frameTime = 0;
};

// The picture of a VIDEOINFOHEADER or VIDEOINFOHEADER2 format block of full
// length; nothing for any other format or a missing or short block.
std::optional<PictureFormat> ReadPictureFormat(const AM_MEDIA_TYPE& type);

}  // namespace qn::filters

class CQuarnelVideoRenderer;

// The renderer's pin "In": a connected upstream filter may connect again with
// another type at any time, also while the graph runs.
class CQuarnelVideoRendererInputPin final : public CRendererInputPin {
public:
    CQuarnelVideoRendererInputPin(CQuarnelVideoRenderer* renderer, HRESULT* result);
    // The existing connection goes first, then the usual steps.
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    // A sample whose changed YUY2 type the renderer cannot take as its
    // connection type (a missing or short format block, a picture no card
    // frame holds) does not end the stream: the block is ignored, or its
    // picture size taken so that samples drop until one fits. Other changed
    // types go through the base's checks.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;

private:
    CQuarnelVideoRenderer* owner_;
};

class CQuarnelVideoRenderer final : public CBaseRenderer,
                                    public IQuarnelVideoRenderer,
                                    private qn::filters::CadenceHost {
public:
    static constexpr uint32_t kMosaicCapacity = 100;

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
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    void OnReceiveFirstSample(IMediaSample* sample) override;
    HRESULT OnStartStreaming() override;
    HRESULT OnStopStreaming() override;
    HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT SendEndOfStream() override;

    CQnRefClk& Clock() { return clock_; }
    const qn::filters::FrameCadence& Cadence() const { return cadence_; }
    uint32_t CardIndex();
    // The settings a sample would be rendered with now.
    qn::filters::CadenceSettings Settings();
    // The stored mosaic blocks.
    std::vector<MosaicBlock> MosaicBlocks();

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
    // CadenceHost
    bool StopRequested() override;
    void NotifyComplete() override;

    friend class CQuarnelVideoRendererInputPin;

    // The sample's view and the settings to render it with.
    HRESULT RenderSample(IMediaSample* sample);
    // The picture of a sample's changed type that is not taken as the
    // connection's: its size and frame time only.
    void TakeSampleFormat(const qn::filters::PictureFormat& format);
    // Stores a value under the settings lock.
    template <class Change>
    uint32_t Store(Change&& change);

    // Aggregated: its IUnknown is this renderer's.
    CQnRefClk clock_;
    qn::filters::StreamEndRules endRules_;
    qn::filters::RenderGate gate_;
    qn::filters::FrameCadence cadence_;

    qn::os::CriticalSection settingsLock_;
    // Under the settings lock.
    qn::filters::CadenceSettings settings_;
    int32_t scheduleMode_ = 0;
    uint32_t reservedMode_ = CQnRefClk::kDefaultReservedMode;
    int32_t reservedValues_[3] = {};
    std::array<MosaicBlock, kMosaicCapacity> mosaic_{};
    uint32_t mosaicCount_ = 0;
    CMediaType type_;
};
