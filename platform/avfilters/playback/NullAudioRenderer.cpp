/*
 * Accepts plain PCM, plays nothing and counts what passes through. A type is checked first, then
 * SetMediaType keeps its block size, which DoRenderSample uses to turn byte counts into sample
 * counts. The counters are atomics, so GetRendered can read them without a lock.
 */
#include "platform/avfilters/playback/NullAudioRenderer.h"

#include <cstring>

namespace qn::av::filters {

NullAudioRenderer::NullAudioRenderer(IUnknown* outer, HRESULT* result)
    : CBaseRenderer(CLSID_AudioRenderer, L"Audio Renderer", outer, result) {}

CUnknown* NullAudioRenderer::CreateInstance(IUnknown* outer, HRESULT* result) {
    return new NullAudioRenderer(outer, result);
}

HRESULT NullAudioRenderer::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IQnRenderedAudio) {
        return GetInterface(static_cast<IQnRenderedAudio*>(this), object);
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, object);
}

HRESULT NullAudioRenderer::CheckMediaType(const CMediaType* type) {
    if (type == nullptr || *type->Type() != MEDIATYPE_Audio || *type->Subtype() != MEDIASUBTYPE_PCM ||
        *type->FormatType() != FORMAT_WaveFormatEx || type->FormatLength() < sizeof(WAVEFORMATEX)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    WAVEFORMATEX wf;
    std::memcpy(&wf, type->Format(), sizeof(wf));
    const bool bits = wf.wBitsPerSample == 8 || wf.wBitsPerSample == 16;
    const bool channels = wf.nChannels == 1 || wf.nChannels == 2;
    const bool rate = wf.nSamplesPerSec >= 8000 && wf.nSamplesPerSec <= 192000;
    // The block size must match the other fields: 2 channels of 16 bits need 4. This also rules
    // out 0, which DoRenderSample would divide by.
    const bool align = wf.nBlockAlign == wf.nChannels * wf.wBitsPerSample / 8;
    return bits && channels && rate && align ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT NullAudioRenderer::SetMediaType(const CMediaType* type) {
    WAVEFORMATEX wf;
    // Reads the format block without checking its length, so the type must have passed
    // CheckMediaType.
    std::memcpy(&wf, type->Format(), sizeof(wf));
    blockAlign_ = wf.nBlockAlign;
    return CBaseRenderer::SetMediaType(type);
}

HRESULT NullAudioRenderer::DoRenderSample(IMediaSample* sample) {
    const LONG bytes = sample->GetActualDataLength();
    // One sample here spans all channels: 4096 bytes at block size 4 add 1024. An empty buffer
    // adds none but still counts as a block.
    samples_ += bytes > 0 ? bytes / blockAlign_.load() : 0;
    ++blocks_;
    return S_OK;
}

HRESULT NullAudioRenderer::GetRendered(LONGLONG* samples, LONG* blocks) {
    if (samples == nullptr || blocks == nullptr) {
        return E_POINTER;
    }
    *samples = samples_.load();
    *blocks = blocks_.load();
    return S_OK;
}

}  // namespace qn::av::filters
