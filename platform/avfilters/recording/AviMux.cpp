/*
 * Multiplexes up to one video and one audio input into an AVI file that the connected downstream
 * filter stores. Samples don't travel through the output pin: the writer session writes at given
 * offsets through PinSink, which forwards to the peer's IStreamByteSink. Pause from the stopped
 * state opens that path before samples flow, and Stop closes it after the pins have gone quiet.
 * The output pin itself carries the connection and the end of stream.
 */
#include "platform/avfilters/recording/AviMux.h"

#include <cerrno>
#include <climits>
#include <string>

#include "platform/avfilters/core/WriterSettings.h"
#include "platform/avfilters/recording/EncodingSink.h"

namespace qn::rec {

namespace {

// Bounds both the number of input pins and the master stream index.
constexpr int kMaxStreams = 2;

// The fixed zero gives two-digit names, such as "Input 01", for numbers up to 9.
std::wstring InputName(std::size_t number) { return L"Input 0" + std::to_wstring(number); }

}  // namespace

// The byte sink of the core over the file writer's interface.
class AviMux::PinSink final : public av::ByteSink {
public:
    // Expects a sink on which BeginWriting has already succeeded, because End answers it with
    // EndWriting.
    explicit PinSink(com::ComPtr<IStreamByteSink> sink) : sink_(std::move(sink)) {}
    ~PinSink() override { End(); }

    int WriteAt(int64_t offset, const void* data, size_t size) override {
        while (size > 0) {
            // The interface counts bytes in a 32-bit LONG, so larger blocks are split:
            // 3,000,000,000 bytes go out as 2,147,483,647 and then 852,516,353. If a later part
            // fails, the earlier ones stay written.
            const LONG part = size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<LONG>(size);
            if (FAILED(sink_->WriteAt(offset, static_cast<const BYTE*>(data), part))) {
                return -EIO;
            }
            offset += part;
            data = static_cast<const BYTE*>(data) + part;
            size -= static_cast<size_t>(part);
        }
        return 0;
    }
    int64_t Size() override {
        LONGLONG size = 0;
        return SUCCEEDED(sink_->GetSize(&size)) ? size : 0;
    }
    // Clearing the pointer makes a second call harmless, so EndWriting runs once for each sink.
    void End() {
        if (sink_) {
            sink_->EndWriting();
            sink_ = nullptr;
        }
    }

private:
    com::ComPtr<IStreamByteSink> sink_;
};

// ------------------------------------------------------------------ output pin

AviOutputPin::AviOutputPin(AviMux* mux) : CBaseOutputPin(L"AVI output", mux, mux->FilterLock(), nullptr, L"AVI Out") {}

HRESULT AviOutputPin::CheckMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    return *type->Type() == MEDIATYPE_Stream && *type->Subtype() == MEDIASUBTYPE_Avi ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AviOutputPin::GetMediaType(int position, CMediaType* type) {
    CMediaType avi(&MEDIATYPE_Stream);
    avi.SetSubtype(&MEDIASUBTYPE_Avi);
    avi.SetFormatType(&FORMAT_None);
    return OfferedTypeAt(position, type, {&avi});
}

// Refusing a peer without the byte sink here makes the mistake show up when the graph is built
// rather than at Pause. The pointer is only a probe and is released on return; Pause asks for it
// again.
HRESULT AviOutputPin::CheckConnect(IPin* pin) {
    const HRESULT hr = CBaseOutputPin::CheckConnect(pin);
    if (FAILED(hr)) {
        return hr;
    }
    com::ComPtr<IStreamByteSink> sink;
    return SUCCEEDED(pin->QueryInterface(IID_IStreamByteSink, sink.PutVoid())) ? S_OK : E_NOINTERFACE;
}

HRESULT AviOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // The file is written through the byte sink; the allocator only completes
    // the connection.
    request->cBuffers = 1;
    request->cbBuffer = 1;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

// ------------------------------------------------------------------ filter

AviMux::AviMux() : CBaseFilter(L"AVI multiplexer", nullptr, &lock_, CLSID_AviMux) {
    inputs_.push_back(std::make_unique<WriterInputPin>(this, static_cast<WriterInputOwner*>(this), InputKind::Any,
                                                       InputName(1).c_str()));
    output_ = std::make_unique<AviOutputPin>(this);
}

AviMux::~AviMux() { CloseFile(); }

HRESULT AviMux::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IConfigAviMux) {
        return GetInterface(static_cast<IConfigAviMux*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

int AviMux::GetPinCount() {
    qn::os::ScopedLock hold(&lock_);
    return static_cast<int>(inputs_.size()) + 1;
}

// Inputs come first and the output last, so the output moves from index 1 to 2 when the second
// input appears. Callers shouldn't keep an index across a pin version change.
CBasePin* AviMux::GetPin(int index) {
    qn::os::ScopedLock hold(&lock_);
    if (index < 0) {
        return nullptr;
    }
    const auto at = static_cast<std::size_t>(index);
    if (at < inputs_.size()) {
        return inputs_[at].get();
    }
    return at == inputs_.size() ? output_.get() : nullptr;
}

WriterInputPin* AviMux::ConnectedInput(InputKind kind) const {
    for (const auto& pin : inputs_) {
        if (pin->IsConnected() && pin->ConnectedKind() == kind) {
            return pin.get();
        }
    }
    return nullptr;
}

// Any major type other than video counts as audio here. The pin that already holds the kind may
// take a new type of it; a second pin of that kind is refused.
HRESULT AviMux::CheckInputType(WriterInputPin* pin, const CMediaType* type) {
    // One stream of each kind: the muxer writes one video and one audio stream.
    const InputKind kind = *type->Type() == MEDIATYPE_Video ? InputKind::Video : InputKind::Audio;
    WriterInputPin* other = ConnectedInput(kind);
    return other == nullptr || other == pin ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Keeps one input free until the limit is reached: connecting Input 01 creates Input 02, and
// connecting that adds nothing.
HRESULT AviMux::InputConnected(WriterInputPin* connected) {
    qn::os::ScopedLock hold(&lock_);
    bool freeLeft = false;
    for (const auto& pin : inputs_) {
        // The pin being connected counts as taken, whatever its own state reports at this moment.
        freeLeft = freeLeft || (pin.get() != connected && !pin->IsConnected());
    }
    if (!freeLeft && inputs_.size() < static_cast<std::size_t>(kMaxStreams)) {
        inputs_.push_back(std::make_unique<WriterInputPin>(this, static_cast<WriterInputOwner*>(this), InputKind::Any,
                                                           InputName(inputs_.size() + 1).c_str()));
        // Lets pin enumerators notice that their list is out of date.
        IncrementPinVersion();
    }
    return S_OK;
}

HRESULT AviMux::Pause() {
    qn::os::ScopedLock hold(&lock_);
    // Only the step from stopped opens a file; pausing a running graph carries on with the current
    // one.
    if (IsStopped()) {
        WriterInputPin* video = ConnectedInput(InputKind::Video);
        WriterInputPin* audio = ConnectedInput(InputKind::Audio);
        IPin* peer = output_->GetConnected();
        if ((video == nullptr && audio == nullptr) || peer == nullptr) {
            return VFW_E_NOT_CONNECTED;
        }
        com::ComPtr<IStreamByteSink> sink;
        HRESULT hr = peer->QueryInterface(IID_IStreamByteSink, sink.PutVoid());
        if (SUCCEEDED(hr)) {
            hr = sink->BeginWriting();
        }
        if (FAILED(hr)) {
            return hr;
        }
        // From here PinSink owes the EndWriting, so dropping it is enough to undo BeginWriting
        // when the session fails to open.
        sink_ = std::make_unique<PinSink>(std::move(sink));
        hr = session_.OpenSink(av::AviWriterSettings(), video ? video->Video() : std::nullopt,
                               audio ? audio->Audio() : std::nullopt, sink_.get());
        if (FAILED(hr)) {
            sink_.reset();
            return hr;
        }
        aborted_ = false;
    }
    // The base class activates the pins, after which samples may arrive, so the session has to be
    // open by now.
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) {
        CloseFile();
    }
    return hr;
}

HRESULT AviMux::Stop() {
    qn::os::ScopedLock hold(&lock_);
    // The base class deactivates the pins first, so the file isn't closed while inputs are still
    // active.
    const HRESULT hr = CBaseFilter::Stop();
    CloseFile();
    return hr;
}

// The session was given a raw pointer to the sink, so it must close before the sink is destroyed.
// Stop and the destructor may both come here; with no sink left, the reset does nothing.
void AviMux::CloseFile() {
    session_.Close();
    sink_.reset();
}

HRESULT AviMux::InputSample(WriterInputPin* pin, IMediaSample* sample) {
    const HRESULT hr =
        pin->ConnectedKind() == InputKind::Video ? session_.WriteVideo(sample) : session_.WriteAudio(sample);
    // A wrong-state result goes back to the caller without aborting the stream; other failures
    // abort it.
    if (FAILED(hr) && hr != VFW_E_WRONG_STATE) {
        AbortStream(this, pin, hr, &aborted_);
    }
    return hr;
}

HRESULT AviMux::InputEnded(WriterInputPin* pin) {
    const WriterSession::End end = pin->ConnectedKind() == InputKind::Video ? session_.EndVideo() : session_.EndAudio();
    // End of stream goes downstream only when the session reports the whole recording complete,
    // not merely when one input has ended. A failure aborts the stream instead, and the pin still
    // gets S_OK.
    if (end == WriterSession::End::Completed) {
        output_->DeliverEndOfStream();
    } else if (end == WriterSession::End::Failed) {
        AbortStream(this, pin, E_FAIL, &aborted_);
    }
    return S_OK;
}

HRESULT AviMux::SetMasterStream(LONG stream) {
    // Accepts -1, 0 and 1, whether or not an input is connected.
    if (stream < -1 || stream >= kMaxStreams) {
        return E_INVALIDARG;
    }
    qn::os::ScopedLock hold(&lock_);
    master_ = stream;
    return S_OK;
}

HRESULT AviMux::GetMasterStream(LONG* stream) {
    if (stream == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock hold(&lock_);
    *stream = master_;
    return S_OK;
}

HRESULT AviMux::SetOutputCompatibilityIndex(BOOL compatible) {
    qn::os::ScopedLock hold(&lock_);
    compatibilityIndex_ = compatible;
    return S_OK;
}

HRESULT AviMux::GetOutputCompatibilityIndex(BOOL* compatible) {
    if (compatible == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock hold(&lock_);
    *compatible = compatibilityIndex_;
    return S_OK;
}

}  // namespace qn::rec
