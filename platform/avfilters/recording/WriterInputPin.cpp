/*
 * Filters what reaches a writer through one of its inputs and passes the rest to the owner. A type
 * must suit the pin's kind before the owner is asked, and connections and samples go through the
 * base class first. The format is read again from the current media type on request, so the pin
 * keeps no copy that could go stale.
 */
#include "platform/avfilters/recording/WriterInputPin.h"

namespace qn::rec {

WriterInputPin::WriterInputPin(CBaseFilter* filter, WriterInputOwner* owner, InputKind kind, const wchar_t* name,
                               int audioRate)
    : CBaseInputPin(L"writer input", filter, filter->FilterLock(), nullptr, name),
      owner_(owner),
      kind_(kind),
      audioRate_(audioRate) {}

HRESULT WriterInputPin::CheckMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    // The null output asks for a check alone. A pin of either kind runs both tests and needs one
    // to pass.
    const bool video = kind_ != InputKind::Audio && ReadVideoInput(*type, nullptr);
    const bool audio = kind_ != InputKind::Video && ReadAudioInput(*type, nullptr, audioRate_);
    if (!video && !audio) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return owner_->CheckInputType(this, type);
}

HRESULT WriterInputPin::GetMediaType(int position, CMediaType* type) {
    const CMediaType video = OfferedVideoType();
    const CMediaType audio = OfferedAudioType();
    switch (kind_) {
        case InputKind::Video:
            return OfferedTypeAt(position, type, {&video});
        case InputKind::Audio:
            return OfferedTypeAt(position, type, {&audio});
        case InputKind::Any:
            break;
    }
    // Position 1 yields the audio type here, while on a video or audio pin it is already past the
    // end.
    return OfferedTypeAt(position, type, {&video, &audio});
}

HRESULT WriterInputPin::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
    return FAILED(hr) ? hr : owner_->InputConnected(this);
}

HRESULT WriterInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Compared with S_OK because the base class answers S_FALSE, a success code, during a flush;
    // such a sample must not reach the owner.
    if (hr != S_OK) {
        return hr;
    }
    return owner_->InputSample(this, sample);
}

HRESULT WriterInputPin::EndOfStream() {
    if (!IsConnected() || IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    if (IsFlushing()) {
        return S_FALSE;
    }
    return owner_->InputEnded(this);
}

InputKind WriterInputPin::ConnectedKind() const {
    if (!IsConnected()) {
        return kind_;
    }
    // Anything but video counts as audio, which holds because CheckMediaType lets no third type
    // through.
    return *CurrentMediaType().Type() == MEDIATYPE_Video ? InputKind::Video : InputKind::Audio;
}

std::optional<VideoInput> WriterInputPin::Video() const {
    VideoInput input;
    if (IsConnected() && ReadVideoInput(CurrentMediaType(), &input)) {
        return input;
    }
    return std::nullopt;
}

std::optional<AudioInput> WriterInputPin::Audio() const {
    AudioInput input;
    if (IsConnected() && ReadAudioInput(CurrentMediaType(), &input, audioRate_)) {
        return input;
    }
    return std::nullopt;
}

}  // namespace qn::rec
