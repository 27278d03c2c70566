#include "filters/audiorenderer/AudioRenderer.h"

#include "filters/common/Creation.h"

using qn::filters::kSettingRefused;

CQuarnelAudioRenderer::CQuarnelAudioRenderer(IUnknown* outer, HRESULT* result,
                                             const qn::filters::ExchangeTable& exchange)
    : CBaseRenderer(CLSID_QuarnelAudioRenderer, L"QNVQ8K AudioRenderer", outer, result), exchange_(exchange) {}

CQuarnelAudioRenderer::~CQuarnelAudioRenderer() = default;

CUnknown* CQuarnelAudioRenderer::CreateInstance(IUnknown* outer, HRESULT* result) {
    return CreateInstance(outer, result, qn::filters::LibraryExchange());
}

CUnknown* CQuarnelAudioRenderer::CreateInstance(IUnknown* outer, HRESULT* result,
                                                const qn::filters::ExchangeTable& exchange) {
    return qn::filters::CreateFilter<CQuarnelAudioRenderer>(outer, result, exchange);
}

HRESULT CQuarnelAudioRenderer::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IQuarnelAudioRenderer) {
        return GetInterface(static_cast<IQuarnelAudioRenderer*>(this), object);
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, object);
}

// No sample path yet: every type is refused, and a sample is consumed.
HRESULT CQuarnelAudioRenderer::CheckMediaType(const CMediaType* type) {
    return type == nullptr ? E_POINTER : E_INVALIDARG;
}

HRESULT CQuarnelAudioRenderer::DoRenderSample(IMediaSample*) { return S_OK; }

// ------------------------------------------------------------------ IQuarnelAudioRenderer
// Settings of the sample path, which is not built yet: each one is refused.

uint32_t CQuarnelAudioRenderer::SetRenderChannel(int32_t) { return kSettingRefused; }
uint32_t CQuarnelAudioRenderer::SetCardIndex(int32_t) { return kSettingRefused; }
uint32_t CQuarnelAudioRenderer::SetReservedMode(int32_t) { return kSettingRefused; }
uint32_t CQuarnelAudioRenderer::SetVolume(uint32_t) { return kSettingRefused; }
uint32_t CQuarnelAudioRenderer::SetAudioChannel(int32_t) { return kSettingRefused; }
uint32_t CQuarnelAudioRenderer::SetTimeBase(int32_t, int32_t) { return kSettingRefused; }
uint32_t CQuarnelAudioRenderer::SetScheduleMode(int32_t) { return kSettingRefused; }
uint32_t CQuarnelAudioRenderer::SetPlayRange(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return kSettingRefused;
}
uint32_t CQuarnelAudioRenderer::EnableRangeEnd(int32_t) { return kSettingRefused; }
uint32_t CQuarnelAudioRenderer::SetStreamDuration(int32_t, int32_t) { return kSettingRefused; }
uint32_t CQuarnelAudioRenderer::SetRenderSuspended(int32_t) { return kSettingRefused; }
uint32_t CQuarnelAudioRenderer::GetRenderBusy(int32_t*) { return kSettingRefused; }
