// The AVI multiplexer: raw YUY2 video and 16-bit PCM into libavformat's AVI
// muxer, written through the byte sink of the file writer it connects to.
//
// Inputs take video or audio; one stands free at a time (a new one appears
// when one connects) until a video and an audio input are connected. The one
// output (MEDIATYPE_Stream) connects only to an input that offers
// IStreamByteSink.
//
// The file begins at Pause from stopped; when every connected input has ended
// the trailer and index are written and end of stream goes downstream. A Stop
// before that completes the file the same way; at Stop the sink is told the
// file is complete.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/avfilters/recording/RecordingInterfaces.h"
#include "platform/avfilters/recording/WriterInputPin.h"
#include "platform/avfilters/recording/WriterSession.h"
#include "platform/com/ComPtr.h"
#include "platform/graph/Graph.h"

namespace qn::rec {

class AviMux;

class AviOutputPin final : public CBaseOutputPin {
public:
    explicit AviOutputPin(AviMux* mux);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
};

class AviMux final : public CBaseFilter, public IConfigAviMux, protected WriterInputOwner {
public:
    AviMux();
    ~AviMux() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // The inputs, then the output.
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    AviOutputPin* OutputPin() const { return output_.get(); }

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    HRESULT STDMETHODCALLTYPE SetMasterStream(LONG stream) override;
    HRESULT STDMETHODCALLTYPE GetMasterStream(LONG* stream) override;
    HRESULT STDMETHODCALLTYPE SetOutputCompatibilityIndex(BOOL compatible) override;
    HRESULT STDMETHODCALLTYPE GetOutputCompatibilityIndex(BOOL* compatible) override;

protected:
    HRESULT CheckInputType(WriterInputPin* pin, const CMediaType* type) override;
    HRESULT InputConnected(WriterInputPin* pin) override;
    HRESULT InputSample(WriterInputPin* pin, IMediaSample* sample) override;
    HRESULT InputEnded(WriterInputPin* pin) override;

private:
    class PinSink;
    WriterInputPin* ConnectedInput(InputKind kind) const;
    // Completes the file: the trailer (unless written), then the sink is told.
    void CloseFile();

    qn::os::CriticalSection lock_;
    std::vector<std::unique_ptr<WriterInputPin>> inputs_;
    std::unique_ptr<AviOutputPin> output_;
    WriterSession session_;
    std::unique_ptr<PinSink> sink_;
    std::atomic<bool> aborted_{false};
    LONG master_ = -1;
    BOOL compatibilityIndex_ = TRUE;
};

}  // namespace qn::rec
