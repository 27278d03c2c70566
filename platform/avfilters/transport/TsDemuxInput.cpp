/*
 * Feeds pushed transport-stream samples into a pipe while a separate thread opens a demuxer on the
 * pipe's other end. Connecting creates the pipe and starts that thread; the finished demuxer waits
 * in opened_ until it is taken. Stops and flushes only unblock the pipe, whereas disconnecting
 * halts it, joins the thread and drops both.
 */
#include "platform/avfilters/transport/TsDemuxInput.h"

#include <string>

#include "platform/avfilters/playback/Demultiplexer.h"

namespace qn::av::filters {

namespace {

bool IsTransportStream(const CMediaType& type) {
    return *type.Type() == MEDIATYPE_Stream &&
           (*type.Subtype() == MEDIASUBTYPE_MPEG2_TRANSPORT || *type.Subtype() == MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE);
}

}  // namespace

TsDemuxInputPin::TsDemuxInputPin(Demultiplexer* filter, qn::os::CriticalSection* lock, HRESULT* result)
    : CBaseInputPin(L"transport-stream demultiplexer input", filter, lock, result, L"Input"), demux_(filter) {}

TsDemuxInputPin::~TsDemuxInputPin() { StopOpening(); }

HRESULT TsDemuxInputPin::CheckMediaType(const CMediaType* type) {
    // Refusal is S_FALSE, a success code, so callers must compare with S_OK.
    return type != nullptr && IsTransportStream(*type) ? S_OK : S_FALSE;
}

HRESULT TsDemuxInputPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Stream);
    type->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    return S_OK;
}

HRESULT TsDemuxInputPin::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
    if (FAILED(hr)) {
        return hr;
    }
    // An earlier thread must be joined first: assigning to a std::thread that is still joinable
    // terminates the program.
    StopOpening();
    pipe_ = std::make_shared<StreamPipe>(kPipeBytes);
    // The thread holds its own reference to the pipe but uses the pin through `this`, so it must
    // be joined before the pin goes. Opening happens outside the lock, which covers just the
    // handover.
    opener_ = std::thread([this, pipe = pipe_] {
        DemuxerOptions options;
        options.container = ContainerType::Mpeg2Transport;
        options.live = true;
        options.subpictures = false;
        std::string error;
        std::unique_ptr<Demuxer> demuxer = Demuxer::Open(pipe, options, &error);
        std::lock_guard<std::mutex> hold(openedLock_);
        opened_ = std::move(demuxer);
    });
    return S_OK;
}

void TsDemuxInputPin::StopOpening() {
    if (pipe_) {
        // Halting comes before the join, since the thread may be waiting for data that will not
        // arrive. The lock is taken after the join because the thread needs it to store its
        // result.
        pipe_->Halt();
    }
    if (opener_.joinable()) {
        opener_.join();
    }
    std::lock_guard<std::mutex> hold(openedLock_);
    opened_.reset();
}

HRESULT TsDemuxInputPin::BreakConnect() {
    StopOpening();
    // The demultiplexer closes what it built on the stream before the pin gives up its reference
    // to the pipe.
    demux_->Close();
    pipe_.reset();
    return CBaseInputPin::BreakConnect();
}

HRESULT TsDemuxInputPin::Inactive() {
    if (pipe_) {
        // Releases a source thread waiting for room before the base class goes inactive.
        pipe_->Unblock();
    }
    return CBaseInputPin::Inactive();
}

HRESULT TsDemuxInputPin::BeginFlush() {
    // The base class marks the flush first, so samples arriving after the wait is released are
    // turned away by Receive.
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (pipe_) {
        pipe_->Unblock();
    }
    return hr;
}

HRESULT TsDemuxInputPin::Receive(IMediaSample* sample) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    // Taken also while stopped: what the source sent as it stopped belongs
    // to the stream that the next run goes on with.
    if (!IsConnected() || !pipe_) {
        return VFW_E_NOT_CONNECTED;
    }
    if (IsFlushing()) {
        return S_FALSE;
    }
    BYTE* data = nullptr;
    const LONG length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || data == nullptr || length <= 0) {
        // An empty or unreadable sample is skipped with success, so the source keeps sending.
        return S_OK;
    }
    pipe_->Append(data, static_cast<size_t>(length), !IsStopped());
    return S_OK;
}

HRESULT TsDemuxInputPin::EndOfStream() {
    if (pipe_) {
        pipe_->End();
    }
    return S_OK;
}

std::unique_ptr<Demuxer> TsDemuxInputPin::TakeOpened() {
    std::lock_guard<std::mutex> hold(openedLock_);
    // Moving empties the member, so a second call returns null.
    return std::move(opened_);
}

void TsDemuxInputPin::InterruptReads() {
    if (pipe_) {
        pipe_->Interrupt();
    }
}

void TsDemuxInputPin::ResumeReads() {
    if (pipe_) {
        pipe_->Resume();
    }
}

}  // namespace qn::av::filters
