// The system "Audio Renderer" of graphs that present by the graph clock: it
// takes 8- or 16-bit PCM in one or two channels at 8 to 192 kHz, presents each
// sample on the clock like any renderer and plays nothing; it counts what it
// rendered (IQnRenderedAudio).
#pragma once

#include <atomic>

#include "platform/avfilters/AvFilterInterfaces.h"

namespace qn::av::filters {

class NullAudioRenderer final : public CBaseRenderer, public IQnRenderedAudio {
public:
    NullAudioRenderer(IUnknown* outer, HRESULT* result);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    HRESULT STDMETHODCALLTYPE GetRendered(LONGLONG* samples, LONG* blocks) override;

private:
    std::atomic<LONG> blockAlign_{4};
    std::atomic<LONGLONG> samples_{0};
    std::atomic<LONG> blocks_{0};
};

}  // namespace qn::av::filters
