/*
 * Turns graph state changes into the life of one recording. Pause from stopped reads the pins'
 * formats, has the derived class choose settings and opens the session; samples and ends of stream
 * are then routed by pin to its video or audio side, and Stop closes it. State changes and
 * SetFileName run under lock_, while InputSample and InputEnded do not take it here, so the abort
 * flag they share is atomic.
 */
#include "platform/avfilters/recording/EncodingSink.h"

#include <string>

#include "platform/os/Os.h"

namespace qn::rec {

// The pin is marked before the flag is tested, so a second input that fails later is also stopped
// although no second event goes out. The exchange tests and sets in one step: if both inputs fail
// together, only one call finds false and notifies.
bool AbortStream(CBaseFilter* filter, WriterInputPin* pin, HRESULT failure, std::atomic<bool>* aborted) {
    pin->SetRuntimeError();
    if (aborted->exchange(true)) {
        return false;
    }
    filter->NotifyEvent(EC_ERRORABORT, failure, 0);
    return true;
}

EncodingSink::EncodingSink(const wchar_t* objectName, REFCLSID clsid, const wchar_t* videoPin, const wchar_t* audioPin,
                           int audioRate)
    : CBaseFilter(objectName, nullptr, &lock_, clsid),
      video_(std::make_unique<WriterInputPin>(this, static_cast<WriterInputOwner*>(this), InputKind::Video, videoPin)),
      audio_(std::make_unique<WriterInputPin>(this, static_cast<WriterInputOwner*>(this), InputKind::Audio, audioPin,
                                              audioRate)) {}

// Closing in the body finishes the session while the pins and the name still exist, since members
// are destroyed only afterwards.
EncodingSink::~EncodingSink() { session_.Close(); }

HRESULT EncodingSink::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IFileSinkFilter) {
        return GetInterface(static_cast<IFileSinkFilter*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

CBasePin* EncodingSink::GetPin(int index) {
    switch (index) {
        case 0:
            return video_.get();
        case 1:
            return audio_.get();
        default:
            return nullptr;
    }
}

HRESULT EncodingSink::Pause() {
    qn::os::ScopedLock hold(&lock_);
    // Opening comes before the base class changes state, so refused settings or an unusable path
    // leave the filter stopped. A Pause from running skips this block and goes on with the open
    // session.
    if (IsStopped()) {
        const std::optional<VideoInput> video = video_->Video();
        const std::optional<AudioInput> audio = audio_->Audio();
        if (!video && !audio) {
            return VFW_E_NOT_CONNECTED;
        }
        av::WriterSettings settings;
        HRESULT hr = Settings(video, audio, &settings);
        if (SUCCEEDED(hr)) {
            hr = session_.OpenFile(settings, video, audio, name_.Path());
        }
        if (FAILED(hr)) {
            return hr;
        }
        // Cleared before the state changes, so that a failure in this recording is reported even
        // if the last one was aborted.
        aborted_ = false;
    }
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) {
        session_.Close();
    }
    return hr;
}

HRESULT EncodingSink::Stop() {
    qn::os::ScopedLock hold(&lock_);
    const HRESULT hr = CBaseFilter::Stop();
    // The inputs take no more samples now; one being written finishes first.
    session_.Close();
    return hr;
}

HRESULT EncodingSink::SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) {
    qn::os::ScopedLock hold(&lock_);
    return name_.Set(fileName, type, IsStopped());
}

HRESULT EncodingSink::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) { return name_.Get(fileName, type); }

HRESULT EncodingSink::CheckInputType(WriterInputPin*, const CMediaType*) { return S_OK; }

HRESULT EncodingSink::InputConnected(WriterInputPin*) { return S_OK; }

HRESULT EncodingSink::InputSample(WriterInputPin* pin, IMediaSample* sample) {
    const HRESULT hr = pin == video_.get() ? session_.WriteVideo(sample) : session_.WriteAudio(sample);
    // VFW_E_WRONG_STATE goes back to the caller without ending the recording. For other failures
    // the true result of AbortStream limits the log to one line per recording, and an empty
    // WriteFailure text leaves just the event.
    if (FAILED(hr) && hr != VFW_E_WRONG_STATE && AbortStream(this, pin, hr, &aborted_)) {
        const std::string failure = session_.WriteFailure();
        if (!failure.empty()) {
            qn::os::LogLine("Recording writer: writing \"" + name_.Path() + "\" failed: " + failure +
                            "; the recording stopped");
        }
    }
    return hr;
}

HRESULT EncodingSink::InputEnded(WriterInputPin* pin) {
    // Waiting and Closed send nothing, so an input that ends while the other is still awaited does
    // not complete the recording. A failed ending is reported through the event, not through the
    // returned S_OK.
    switch (pin == video_.get() ? session_.EndVideo() : session_.EndAudio()) {
        case WriterSession::End::Completed:
            NotifyEvent(EC_COMPLETE, S_OK, 0);
            break;
        case WriterSession::End::Failed:
            AbortStream(this, pin, E_FAIL, &aborted_);
            break;
        case WriterSession::End::Waiting:
        case WriterSession::End::Closed:
            break;
    }
    return S_OK;
}

}  // namespace qn::rec
