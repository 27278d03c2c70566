// The input of the transport-stream demultiplexer ("Demux"): a pin that takes
// the transport stream its source pushes (MEDIATYPE_Stream, an MPEG-2
// transport subtype) into a pipe. From its connection on, a thread of its own
// opens libavformat's transport-stream reader over the pipe as the stream
// arrives; the demultiplexer takes the opened reader (TakeOpened) and makes
// its output pins.
//
// The pipe holds about kPipeBytes: a sample waits for room while the filter
// runs and is kept without waiting while it is stopped or stopping, so that
// a stop never waits on the reader and the stream goes on unbroken at the
// next run.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "platform/avfilters/core/Demuxer.h"
#include "platform/avfilters/core/StreamPipe.h"
#include "platform/graph/BaseInputPin.h"

namespace qn::av::filters {

class Demultiplexer;

class TsDemuxInputPin final : public CBaseInputPin {
public:
    static constexpr size_t kPipeBytes = 4u << 20;

    TsDemuxInputPin(Demultiplexer* filter, qn::os::CriticalSection* lock, HRESULT* result);
    // Ends the opening (its reads give 0) and waits for its thread.
    ~TsDemuxInputPin() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    // The stream and what the demultiplexer made of it go.
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;

    // The reader once the opening has found the stream's programs (once);
    // null before, or when the stream could not be opened.
    std::unique_ptr<Demuxer> TakeOpened();
    // Around a stop of the reader: its waiting read gives up, then reads
    // wait again.
    void InterruptReads();
    void ResumeReads();

private:
    void StopOpening();

    Demultiplexer* demux_;
    std::shared_ptr<StreamPipe> pipe_;
    std::thread opener_;
    std::mutex openedLock_;
    std::unique_ptr<Demuxer> opened_;
};

}  // namespace qn::av::filters
