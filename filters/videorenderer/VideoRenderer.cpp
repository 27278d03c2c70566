#include "filters/videorenderer/VideoRenderer.h"

#include "filters/common/Creation.h"

using qn::filters::kSettingAccepted;
using qn::filters::kSettingRefused;

CQuarnelVideoRenderer::CQuarnelVideoRenderer(IUnknown* outer, HRESULT* result,
                                             const qn::filters::ExchangeTable& exchange)
    : CBaseRenderer(CLSID_QuarnelVideoRenderer, L"QNVQ8K VideoRenderer", outer, result),
      exchange_(exchange),
      clock_(GetOwner(), result, exchange, 0) {}

CQuarnelVideoRenderer::~CQuarnelVideoRenderer() = default;

CUnknown* CQuarnelVideoRenderer::CreateInstance(IUnknown* outer, HRESULT* result) {
    return CreateInstance(outer, result, qn::filters::LibraryExchange());
}

CUnknown* CQuarnelVideoRenderer::CreateInstance(IUnknown* outer, HRESULT* result,
                                                const qn::filters::ExchangeTable& exchange) {
    return qn::filters::CreateFilter<CQuarnelVideoRenderer>(outer, result, exchange);
}

HRESULT CQuarnelVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IQuarnelVideoRenderer) {
        return GetInterface(static_cast<IQuarnelVideoRenderer*>(this), object);
    }
    if (riid == IID_IReferenceClock) {
        return clock_.NonDelegatingQueryInterface(riid, object);
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, object);
}

HRESULT CQuarnelVideoRenderer::SetSyncSource(IReferenceClock* clock) {
    clock_.SyncToClock(clock);
    return CBaseRenderer::SetSyncSource(clock);
}

// No sample path yet: every type is refused, and a sample is consumed.
HRESULT CQuarnelVideoRenderer::CheckMediaType(const CMediaType* type) {
    return type == nullptr ? E_POINTER : E_INVALIDARG;
}

HRESULT CQuarnelVideoRenderer::DoRenderSample(IMediaSample*) { return S_OK; }

// ------------------------------------------------------------------ IQuarnelVideoRenderer

uint32_t CQuarnelVideoRenderer::SetCardIndex(int32_t card) {
    cardIndex_.store(static_cast<uint32_t>(card));
    clock_.SetCardIndex(static_cast<uint32_t>(card));
    return kSettingAccepted;
}

uint32_t CQuarnelVideoRenderer::SetReservedMode(int32_t value) {
    reservedMode_.store(static_cast<uint32_t>(value));
    clock_.SetReservedMode(static_cast<uint32_t>(value));
    return kSettingAccepted;
}

// Settings of the sample path, which is not built yet: each one is refused.
uint32_t CQuarnelVideoRenderer::SetRenderChannel(int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetCopyMode(int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetSourceRect(RECT) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetDestRect(RECT) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetTimeBase(int32_t, int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::GetStreamingState(int32_t*, int64_t*) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::GetMediaType(AM_MEDIA_TYPE*) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetScheduleMode(int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetReservedValue1(int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetReservedValue2(int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetPlayRange(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return kSettingRefused;
}
uint32_t CQuarnelVideoRenderer::SetStreamDuration(int32_t, int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetReservedValue3(int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::EnableRangeEnd(int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetRenderSuspended(int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::GetRenderBusy(int32_t*) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetFrameRate(float) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetSourceFormat(int32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetMosaicRectangles(const MosaicBlock*, uint32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetOutputPath(uint32_t) { return kSettingRefused; }
uint32_t CQuarnelVideoRenderer::SetVideoStandard(int32_t) { return kSettingRefused; }
