/*
 * Runs a libavcodec decoder inside a DirectShow transform filter. CheckInputType opens a decoder
 * as its test of a type, SetMediaType takes that decoder over, and StartStreaming gives a video
 * decoder its worker threads. Receive then undoes the segment's rate on the packet times, sends
 * the packet and drains what is ready downstream, so one input sample may give no output or
 * several. NewSegment flushes and sets the time window, and EndOfStream drains what is left.
 * Settings calls can come from another thread, which is why replacing a decoder takes
 * decoderLock_.
 */
#include "platform/avfilters/playback/DecoderFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/avfilters/playback/StreamMediaType.h"
#include "platform/com/ComPtr.h"

namespace qn::av::filters {

namespace {

// The most FFmpeg threads one video decoder runs (FFmpeg's own bound when it
// chooses). Frame and slice threads give a busy playout machine the headroom
// to decode HD in time; the bound keeps the decoders of several graphs from
// flooding a large machine.
constexpr int kMaxDecoderThreads = 16;

// One more thread than cores (a frame-threaded decoder's caller waits while
// its workers decode), within the bound; one on a single core. Set once.
int VideoDecoderThreads() {
    static const int threads = [] {
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        // Eight cores give 9 threads and 32 give 16. hardware_concurrency returns 0 when the count
        // is unknown, which is treated as a single core.
        return cores <= 1 ? 1 : std::min(cores + 1, kMaxDecoderThreads);
    }();
    return threads;
}
// 65536 bytes hold 16384 frames of 16-bit stereo, about a third of a second at 48 kHz.
constexpr LONG kAudioBufferBytes = 64 << 10;

// The view points into the sample's own buffer, so it must not be used after the sample is
// released.
PacketView ViewOf(IMediaSample* sample) {
    PacketView v;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    v.data = data;
    // A negative length would turn into a huge size_t, so it is raised to 0 first.
    v.size = static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0));
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    // GetTime can succeed with a start but no stop, and then returns a success code other than
    // S_OK. The stop is taken only on S_OK; a sample without times leaves both fields at their
    // defaults.
    if (SUCCEEDED(timed)) {
        v.start = start;
        v.stop = timed == S_OK ? stop : kNoTime;
    }
    LONGLONG mediaStart = 0;
    LONGLONG soundEnd = 0;
    if (SUCCEEDED(timed) && sample->GetMediaTime(&mediaStart, &soundEnd) == S_OK) {
        v.soundEnd = soundEnd;  // the demultiplexer's mark of where the sound ends
    }
    // These calls answer no with S_FALSE, itself a success code, so the results are compared with
    // S_OK rather than tested with SUCCEEDED.
    v.keyFrame = sample->IsSyncPoint() == S_OK;
    v.discontinuity = sample->IsDiscontinuity() == S_OK;
    v.preroll = sample->IsPreroll() == S_OK;
    return v;
}

}  // namespace

// ------------------------------------------------------------------ sub-picture input

SubpictureInputPin::SubpictureInputPin(DecoderFilter* filter, SubpictureOverlay* overlay, HRESULT* result)
    : CBaseInputPin(L"sub-picture input", filter, filter->FilterLock(), result, L"Subpicture"), overlay_(overlay) {}

HRESULT SubpictureInputPin::CheckMediaType(const CMediaType* type) {
    return type != nullptr && *type->Type() == MEDIATYPE_Video && *type->Subtype() == MEDIASUBTYPE_DVD_SUBPICTURE
               ? S_OK
               : S_FALSE;
}

HRESULT SubpictureInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // The base class returns S_FALSE while the pin flushes. That passes a SUCCEEDED test, so the
    // comparison with S_OK is what keeps such samples from being decoded.
    if (hr != S_OK) {
        return hr;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // The start stays in stream time, with the rate still applied. DrainVideo hands Draw a scaled
    // picture time, so both are on the same scale.
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    overlay_->Decode(data, static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0)),
                     timed ? start : kNoTime);
    return S_OK;
}

HRESULT SubpictureInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    // Times restart with each segment, so sub-pictures timed for the old one would not fit the new
    // one.
    overlay_->Clear();
    return CBaseInputPin::NewSegment(start, stop, rate);
}

// ------------------------------------------------------------------ filter

DecoderFilter::DecoderFilter(const DecoderProfile& profile, IUnknown* outer, HRESULT* result)
    : CTransformFilter(L"decoder", outer, *profile.clsid),
      profile_(profile),
      family_(profile.dmoWrapper ? nullptr : &profile) {
    HRESULT hr = S_OK;
    // The overlay comes first because the pin keeps a plain pointer to it. Their declaration order
    // in the class also destroys the pin before the overlay.
    if (profile.settings) {
        overlay_ = std::make_unique<SubpictureOverlay>();
        subpictures_ = std::make_unique<SubpictureInputPin>(this, overlay_.get(), &hr);
    }
    if (result != nullptr) {
        *result = hr;
    }
}

DecoderFilter::~DecoderFilter() = default;

// The class implements both extra interfaces, but each is handed out only when the profile calls
// for it; otherwise the request goes to the base class.
HRESULT DecoderFilter::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IQuarnelVideoDecoder && profile_.settings) {
        return GetInterface(static_cast<IQuarnelVideoDecoder*>(this), object);
    }
    if (riid == IID_IDMOWrapperFilter && profile_.dmoWrapper) {
        return GetInterface(static_cast<IDMOWrapperFilter*>(this), object);
    }
    return CTransformFilter::NonDelegatingQueryInterface(riid, object);
}

// The sub-picture pin comes last, at index 2, so the base class still serves its own input and
// output at 0 and 1. GetPin has to agree with this count.
int DecoderFilter::GetPinCount() { return subpictures_ ? 3 : 2; }

CBasePin* DecoderFilter::GetPin(int index) {
    if (index == 2 && subpictures_) {
        return subpictures_.get();
    }
    return CTransformFilter::GetPin(index);
}

HRESULT DecoderFilter::Stop() {
    // The base class stops just its own two pins, so the third is made inactive here. This must
    // come before the base call, after which IsStopped is true and the test would fail.
    if (subpictures_ && subpictures_->IsConnected() && !IsStopped()) {
        subpictures_->Inactive();
    }
    return CTransformFilter::Stop();
}

bool DecoderFilter::OpenDecoder(const CMediaType& type, std::unique_ptr<VideoDecoder>* video,
                                std::unique_ptr<AudioDecoder>* audio) const {
    const DecoderProfile* family = Family();
    // A media-object wrapper has no family until Init has run, so it refuses input types up to
    // then.
    if (family == nullptr) {
        return false;
    }
    StreamFormat format;
    // The order matters: accepts is asked only after the description has been filled in and found
    // to be of the family's kind.
    if (!StreamFormatOf(type, &format) || format.kind != family->kind || !family->accepts(format, *type.Subtype())) {
        return false;
    }
    std::string error;
    // Just one of the two pointers is filled, according to the family's kind. The rest of the
    // filter tells video from audio by which pointer is set.
    if (family->kind == StreamKind::Video) {
        *video = VideoDecoder::Open(format, &error, 1);
        return *video != nullptr;
    }
    // Audio decodes in a fraction of real time on one thread.
    *audio = AudioDecoder::Open(format, &error, 1);
    return *audio != nullptr;
}

// A type is accepted only if a decoder really opens for it. That decoder is kept together with the
// type, so the work need not be repeated when the connection is made. A refused type leaves the
// result of an earlier check in place.
HRESULT DecoderFilter::CheckInputType(const CMediaType* type) {
    std::unique_ptr<VideoDecoder> video;
    std::unique_ptr<AudioDecoder> audio;
    if (type == nullptr || !OpenDecoder(*type, &video, &audio)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The decoder is opened before the lock is taken, so a settings call does not wait for it.
    std::lock_guard<std::mutex> hold(decoderLock_);
    tested_ = *type;
    // Both pointers are replaced together, so a video decoder from an earlier check does not stay
    // behind beside a new audio one.
    testedVideo_ = std::move(video);
    testedAudio_ = std::move(audio);
    return S_OK;
}

HRESULT DecoderFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
    // An output type needs no work here, since CheckTransform compares it with what the decoder
    // delivers.
    if (direction != PINDIR_INPUT) {
        return S_OK;
    }
    std::unique_ptr<VideoDecoder> video;
    std::unique_ptr<AudioDecoder> audio;
    {
        std::lock_guard<std::mutex> hold(decoderLock_);
        // The tested decoder is taken only if the type is the same one. Otherwise it is freed
        // below and another is opened for this type.
        if ((testedVideo_ || testedAudio_) && tested_ == *type) {
            video = std::move(testedVideo_);
            audio = std::move(testedAudio_);
        }
        testedVideo_.reset();
        testedAudio_.reset();
    }
    if (!video && !audio && !OpenDecoder(*type, &video, &audio)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (video) {
        // Settings made before this decoder existed are held in adjustments_ and copied over now,
        // so they already apply to its first picture.
        const AdjustmentValues v = adjustments_.Values();
        video->Adjustments().SetBrightness(v.brightness);
        video->Adjustments().SetContrast(v.contrast);
        video->Adjustments().SetHue(v.hue);
        video->Adjustments().SetSaturation(v.saturation);
        if (!IsStopped()) {
            video->UseThreads(VideoDecoderThreads());  // a type changed while streaming
        }
    }
    // Adjust may be using video_ on another thread, so the pointers change under the lock. The old
    // decoder is destroyed here as well.
    std::lock_guard<std::mutex> hold(decoderLock_);
    video_ = std::move(video);
    audio_ = std::move(audio);
    // Marks the first sample from the new decoder as a discontinuity.
    newSegment_ = true;
    return S_OK;
}

HRESULT DecoderFilter::StartStreaming() {
    // Opening a graph connects decoders that may never play; the worker
    // threads start with the first stream instead. A decoder that cannot get
    // them decodes on the stream's thread.
    std::lock_guard<std::mutex> hold(decoderLock_);
    if (video_) {
        video_->UseThreads(VideoDecoderThreads());
    }
    return CTransformFilter::StartStreaming();
}

HRESULT DecoderFilter::BreakConnect(PIN_DIRECTION direction) {
    // Losing the output leaves the decoder alone, because the input type still stands.
    // adjustments_ is not touched either way, so the settings reach the next decoder.
    if (direction == PINDIR_INPUT) {
        std::lock_guard<std::mutex> hold(decoderLock_);
        video_.reset();
        audio_.reset();
        testedVideo_.reset();
        testedAudio_.reset();
    }
    return S_OK;
}

HRESULT DecoderFilter::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    // Output types are derived from the open decoder, so there are none to offer before the input
    // is connected.
    if (!InputPin()->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    if (video_) {
        // Positions 0 and 1 describe the same picture with two different format headers; the last
        // argument below selects which.
        if (position > 1) {
            return VFW_S_NO_MORE_ITEMS;
        }
        *type = Yuy2MediaType(video_->Width(), video_->Height(), video_->FrameDuration(),
                              video_->Format().pictureAspect, position == 0);
        return S_OK;
    }
    if (audio_) {
        if (position > 0) {
            return VFW_S_NO_MORE_ITEMS;
        }
        *type = PcmMediaType(audio_->SampleRate(), audio_->Channels());
        return S_OK;
    }
    return VFW_S_NO_MORE_ITEMS;
}

// The input type is ignored, because the open decoder already stands for it. The output must match
// that decoder's size, or its rate and channels, as nothing after it scales or resamples.
HRESULT DecoderFilter::CheckTransform(const CMediaType*, const CMediaType* output) {
    if (output == nullptr) {
        return E_POINTER;
    }
    if (video_) {
        int width = 0;
        int height = 0;
        REFERENCE_TIME frame = 0;
        // VideoGeometry also reports a frame time, but it is not compared, so a type that differs
        // only there is accepted.
        if (*output->Type() != MEDIATYPE_Video || *output->Subtype() != MEDIASUBTYPE_YUY2 ||
            !VideoGeometry(*output, &width, &height, &frame) || width != video_->Width() ||
            height != video_->Height()) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        return S_OK;
    }
    if (audio_) {
        if (*output->Type() != MEDIATYPE_Audio || *output->Subtype() != MEDIASUBTYPE_PCM ||
            *output->FormatType() != FORMAT_WaveFormatEx || output->FormatLength() < sizeof(WAVEFORMATEX)) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        // The length was checked above, so this copy stays within the format block; copying also
        // avoids relying on the block's alignment.
        WAVEFORMATEX wf;
        std::memcpy(&wf, output->Format(), sizeof(wf));
        return wf.wBitsPerSample == 16 && wf.nChannels == audio_->Channels() &&
                       static_cast<int>(wf.nSamplesPerSec) == audio_->SampleRate()
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DecoderFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (video_) {
        // Requests already made are raised where too small and never lowered. A 720 by 576 picture
        // needs 720 * 2 * 576 = 829440 bytes.
        request->cBuffers = std::max<LONG>(request->cBuffers, 4);
        request->cbBuffer = std::max<LONG>(request->cbBuffer, static_cast<LONG>(video_->PictureBytes()));
    } else {
        request->cBuffers = std::max<LONG>(request->cBuffers, 8);
        request->cbBuffer = std::max<LONG>(request->cbBuffer, kAudioBufferBytes);
    }
    request->cbAlign = std::max<LONG>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may succeed and still grant less than was asked. Smaller buffers are refused
    // here because DrainVideo drops pictures that do not fit.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT DecoderFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    {
        // The input pin delivers samples under this same lock, so no packet is being decoded while
        // the decoder is flushed and its window changes.
        qn::os::ScopedLock hold(ReceiveLock());
        // Stream times start at 0 with each segment: what decodes before it
        // (pictures from the key frame up to the start) and from its stop on
        // (pictures a later one needed to decode) is dropped.
        MediaTime end = stop > start ? stop - start : kNoTime;
        // A segment that runs to the end of the file announces the file's
        // duration as its stop: what decodes past it (the last audio block
        // may start after it) is no picture or sound cut by a stop.
        if (end != kNoTime && stop >= UpstreamDuration()) {
            end = kNoTime;
        }
        // A segment from 100000000 to 150000000 gives a window from 0 to 50000000, or five
        // seconds. If the file's duration is also 150000000, the window has no end. Both ends are
        // on the scale that Unscaled gives the packets, so the rate does not enter here.
        if (video_) {
            video_->Flush();
            video_->SetWindow(0, end);
        }
        if (audio_) {
            audio_->Flush();
            audio_->SetWindow(0, end);
        }
        newSegment_ = true;
        // A rate of zero or less is taken as 1, which also keeps Scaled from dividing by zero.
        rate_ = rate > 0.0 ? rate : 1.0;
    }
    // Passed on after the lock is released, so the filters downstream are not called while it is
    // held.
    return CTransformFilter::NewSegment(start, stop, rate);
}

HRESULT DecoderFilter::Receive(IMediaSample* sample) {
    // The decoder sees the stream at its own pace: times scaled by a rate
    // other than 1 are scaled back, and its output scaled again.
    const PacketView packet = Unscaled(ViewOf(sample));
    // This replaces the base class's path of one output for one input: the drain loops because a
    // packet may complete no picture or several.
    if (video_) {
        video_->Send(packet);
        return DrainVideo();
    }
    if (audio_) {
        audio_->Send(packet);
        return DrainAudio();
    }
    return S_OK;
}

HRESULT DecoderFilter::EndOfStream() {
    {
        qn::os::ScopedLock hold(ReceiveLock());
        if (video_) {
            // A decoder can hold pictures back for reordering or in its threads. They have to be
            // delivered before the base class passes the end of the stream on; the drain's result
            // is ignored because the end must follow either way.
            video_->SendEnd();
            DrainVideo();
        } else if (audio_) {
            audio_->SendEnd();
            DrainAudio();
        }
    }
    return CTransformFilter::EndOfStream();
}

REFERENCE_TIME DecoderFilter::UpstreamDuration() const {
    IPin* peer = const_cast<DecoderFilter*>(this)->InputPin()->GetConnected();
    qn::com::ComPtr<IMediaSeeking> seeking;
    LONGLONG duration = 0;
    if (peer == nullptr || FAILED(peer->QueryInterface(QN_IID_PPV_ARGS(seeking.Put()))) ||
        FAILED(seeking->GetDuration(&duration))) {
        // With the largest time as the duration, an ordinary stop lies below it, so NewSegment
        // treats that stop as a real cut.
        return std::numeric_limits<REFERENCE_TIME>::max();
    }
    return duration;
}

PacketView DecoderFilter::Unscaled(PacketView packet) const {
    // At rate 2 a packet stamped 5000000 goes to the decoder as 10000000, and Scaled turns that
    // back into 5000000. kNoTime is a marker and not a time, so it must not be multiplied.
    if (rate_ != 1.0) {
        for (MediaTime* t : {&packet.start, &packet.stop, &packet.soundEnd}) {
            if (*t != kNoTime) {
                *t = static_cast<MediaTime>(std::llround(static_cast<double>(*t) * rate_));
            }
        }
    }
    return packet;
}

// Expects a real time, as kNoTime is not filtered out here. DrainAudio tests for it first, and the
// video decoder gives a start with each picture it returns.
REFERENCE_TIME DecoderFilter::Scaled(MediaTime time) const {
    return rate_ == 1.0 ? time : static_cast<REFERENCE_TIME>(std::llround(static_cast<double>(time) / rate_));
}

HRESULT DecoderFilter::DrainVideo() {
    CTransformOutputPin* out = OutputPin();
    if (!out->IsConnected()) {
        return S_OK;
    }
    for (;;) {
        qn::com::ComPtr<IMediaSample> sample;
        // The buffer is fetched before the decoder is asked, since the picture is written straight
        // into it. When no picture is ready, the ComPtr gives the sample back unused.
        HRESULT hr = out->GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0);
        if (FAILED(hr)) {
            return S_OK;  // decommitted: the filter stops
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        if (data == nullptr || static_cast<size_t>(sample->GetSize()) < video_->PictureBytes()) {
            return S_OK;  // a buffer the picture does not fit: dropped, the stream goes on
        }
        PictureInfo info;
        if (!video_->Receive(data, video_->Stride(), &info)) {
            return S_OK;
        }
        sample->SetActualDataLength(static_cast<LONG>(video_->PictureBytes()));
        REFERENCE_TIME start = Scaled(info.start);
        // Scaling can round both times to the same value at a high rate, so a picture is made to
        // last at least one unit.
        REFERENCE_TIME stop = std::max(Scaled(info.stop), start + 1);
        // Drawn after the picture adjustments, which the decoder has already applied, so
        // brightness or hue do not alter the sub-pictures.
        if (overlay_ && subpictures_->IsConnected()) {
            overlay_->Draw(data, video_->Stride(), video_->Width(), video_->Height(), start);
        }
        sample->SetTime(&start, &stop);
        // The output is uncompressed, so each picture can be shown without the ones before it.
        sample->SetSyncPoint(TRUE);
        sample->SetPreroll(FALSE);
        sample->SetDiscontinuity(newSegment_ ? TRUE : FALSE);
        newSegment_ = false;
        hr = Deliver(sample.Get());
        // S_FALSE from downstream means that no more samples are wanted, so it ends the loop just
        // as an error does.
        if (hr != S_OK) {
            return hr;
        }
    }
}

HRESULT DecoderFilter::DrainAudio() {
    CTransformOutputPin* out = OutputPin();
    if (!out->IsConnected()) {
        return S_OK;
    }
    AudioBlockInfo info;
    while (audio_->Receive(&pcm_, &info)) {
        const size_t frameBytes = static_cast<size_t>(audio_->BlockAlign());
        // A frame here is one sample for each channel: 2304 stereo values are 4608 bytes, or 1152
        // frames of 4 bytes.
        const size_t totalFrames = pcm_.size() * sizeof(int16_t) / frameBytes;
        size_t done = 0;
        while (done < totalFrames) {
            qn::com::ComPtr<IMediaSample> sample;
            if (FAILED(out->GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0))) {
                return S_OK;
            }
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            // Counting the room in whole frames keeps a frame from being split between two
            // buffers.
            const size_t room = static_cast<size_t>(sample->GetSize()) / frameBytes;
            if (data == nullptr || room == 0) {
                return S_OK;
            }
            const size_t frames = std::min(room, totalFrames - done);
            std::memcpy(data, reinterpret_cast<const BYTE*>(pcm_.data()) + done * frameBytes, frames * frameBytes);
            sample->SetActualDataLength(static_cast<LONG>(frames * frameBytes));
            if (info.start != kNoTime) {
                const int rate = audio_->SampleRate();
                // Times are worked out from the block's start and the frames done so far, not by
                // adding up rounded lengths. Rounding errors therefore do not build up, and each
                // part begins where the previous one stopped. At 48000 Hz and normal speed, a part
                // after 16384 frames starts 3413333 units into the block.
                REFERENCE_TIME start = Scaled(info.start + static_cast<REFERENCE_TIME>(done) * kUnitsPerSecond / rate);
                REFERENCE_TIME stop =
                    Scaled(info.start + static_cast<REFERENCE_TIME>(done + frames) * kUnitsPerSecond / rate);
                sample->SetTime(&start, &stop);
            }
            sample->SetSyncPoint(TRUE);
            sample->SetDiscontinuity(newSegment_ || info.discontinuity ? TRUE : FALSE);
            newSegment_ = false;
            const HRESULT hr = Deliver(sample.Get());
            if (hr != S_OK) {
                return hr;
            }
            done += frames;
        }
    }
    return S_OK;
}

HRESULT DecoderFilter::Adjust(bool (PictureAdjustments::*set)(float), float value) {
    // The kept copy is set first and decides whether the value is valid, so a refused value does
    // not reach the decoder. The same setter is then applied to the open decoder, if there is one.
    if (!(adjustments_.*set)(value)) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> hold(decoderLock_);
    if (video_) {
        (video_->Adjustments().*set)(value);
    }
    return S_OK;
}

HRESULT DecoderFilter::SetBrightness(float value) { return Adjust(&PictureAdjustments::SetBrightness, value); }
HRESULT DecoderFilter::SetContrast(float value) { return Adjust(&PictureAdjustments::SetContrast, value); }
HRESULT DecoderFilter::SetHue(float value) { return Adjust(&PictureAdjustments::SetHue, value); }
HRESULT DecoderFilter::SetSaturation(float value) { return Adjust(&PictureAdjustments::SetSaturation, value); }

HRESULT DecoderFilter::SetDecoding(LONG on) {
    switches_[0] = on;
    return S_OK;
}
HRESULT DecoderFilter::SetSwitchA(LONG on) {
    switches_[1] = on;
    return S_OK;
}
HRESULT DecoderFilter::SetSwitchB(LONG on) {
    switches_[2] = on;
    return S_OK;
}
HRESULT DecoderFilter::SetSwitchC(LONG on) {
    switches_[3] = on;
    return S_OK;
}

HRESULT DecoderFilter::Init(REFCLSID dmo, REFCLSID category) {
    qn::os::ScopedLock hold(FilterLock());
    // A connected input already has a decoder chosen by the family, so the family may no longer
    // change.
    if (InputPin()->IsConnected()) {
        return VFW_E_ALREADY_CONNECTED;
    }
    const DecoderProfile* family = MediaObjectProfile(dmo, category);
    // An unknown object leaves the family as it was.
    if (family == nullptr) {
        return REGDB_E_CLASSNOTREG;
    }
    family_ = family;
    return S_OK;
}

}  // namespace qn::av::filters
