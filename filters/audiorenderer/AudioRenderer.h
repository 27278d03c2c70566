// The audio renderer ("QNVQ8K AudioRenderer"): the end of a playback graph's
// sound. It takes PCM of any rate, converts it to the card's 48 kHz stereo
// 16-bit and hands it to the card in 40 ms frames (AudioFraming), with the
// volume level and channel mode the SDK sets through IQuarnelAudioRenderer.
//
// Threads: samples come on the streaming thread; settings and polls come
// from the SDK's threads and sit under the settings lock, copied once per
// sample; busy and suspended are atomics (RenderGate), and so is the late
// count (StreamEndRules).
#pragma once

#include <atomic>
#include <optional>

#include "filters/audiorenderer/AudioFraming.h"
#include "filters/common/ExchangeTable.h"
#include "filters/common/RendererRules.h"
#include "filters/interfaces/PrivateInterfaces.h"
#include "platform/graph/Renderer.h"

namespace qn::filters {

// The PCM layout of a WAVEFORMATEX type, or nothing when the type is not
// audio in a whole, PCM-tagged WAVEFORMATEX block with a rate above 0 and a
// block of channels x bytes a sample. Layouts the conversion does not handle
// (six channels, 24 bits) are read all the same: they connect and give no
// sound.
std::optional<PcmFormat> ReadPcmFormat(const AM_MEDIA_TYPE& type);

}  // namespace qn::filters

class CQuarnelAudioRenderer final : public CBaseRenderer,
                                    public IQuarnelAudioRenderer,
                                    private qn::filters::FramingHost {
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
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    void OnReceiveFirstSample(IMediaSample* sample) override;
    HRESULT OnStartStreaming() override;
    HRESULT OnStopStreaming() override;
    HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT SendEndOfStream() override;
    // The last part-filled frame goes to the card before the end is reported.
    void OnEndOfStream() override;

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

    // For tests.
    qn::filters::FramingSettings Settings();
    qn::filters::PcmFormat Format();
    int64_t TimeBase();
    bool Regular() const { return regular_; }
    uint32_t LateCount() const { return endRules_.LateCount(); }

private:
    bool StopRequested() override { return IsStoppingOrFlushing(); }
    HRESULT RenderAudioSample(IMediaSample* sample);
    void UpdateHistory(int64_t start, int64_t end, bool restart);
    template <class Change>
    uint32_t Store(Change&& change);

    qn::filters::AudioFraming framing_;
    qn::filters::StreamEndRules endRules_;
    qn::filters::RenderGate gate_;
    std::atomic<uint32_t> starts_{0};  // raised by OnStartStreaming
    std::atomic<uint32_t> stops_{0};   // raised by OnStopStreaming
    // Under the settings lock.
    qn::os::CriticalSection settingsLock_;
    qn::filters::FramingSettings settings_;
    qn::filters::PcmFormat format_;
    int32_t scheduleMode_ = 0;
    uint32_t reservedMode_ = 4096;
    int64_t timeBase_ = 0;  // stored; the audio path does not use it
    // The streaming thread's own.
    uint32_t seenStarts_ = 0;
    uint32_t seenStops_ = 0;
    qn::filters::SampleHistory history_;
    bool regular_ = false;
    int64_t regularStart_ = 0;
};
