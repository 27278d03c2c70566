// The base of the writers that are their own file sink (the MPEG encoders and
// the ASF writer): one video and one audio input, IFileSinkFilter, and a
// recording that encodes what the connected inputs deliver.
//
// The file opens at Pause from stopped (a missing name or a path that cannot
// be created fails the Pause and writes nothing). Samples are written as they
// come, in any running state: the writer needs no clock. A sample that cannot
// be written ends the recording (EC_ERRORABORT, with one log line naming the
// file and the error when a write of the file failed); what was written
// stays. When every connected
// input has ended the encoders are drained, the trailer is written and the
// filter sends EC_COMPLETE; a Stop before that finishes the file the same way.
#pragma once

#include <atomic>
#include <memory>

#include "platform/avfilters/recording/FileSinkName.h"
#include "platform/avfilters/recording/WriterInputPin.h"
#include "platform/avfilters/recording/WriterSession.h"
#include "platform/graph/Graph.h"

namespace qn::rec {

class EncodingSink : public CBaseFilter, public IFileSinkFilter, protected WriterInputOwner {
public:
    // `audioRate` (when not 0) is the one sample rate the audio input takes.
    EncodingSink(const wchar_t* objectName, REFCLSID clsid, const wchar_t* videoPin, const wchar_t* audioPin,
                 int audioRate);
    ~EncodingSink() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    // IFileSinkFilter. The name is taken while the filter is stopped
    // (VFW_E_NOT_STOPPED otherwise) and used at the next Pause.
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

    WriterInputPin* VideoPin() const { return video_.get(); }
    WriterInputPin* AudioPin() const { return audio_.get(); }

protected:
    // The writer settings for the connected inputs (either may be missing,
    // not both), or the failure that refuses them. Called under the filter
    // lock.
    virtual HRESULT Settings(const std::optional<VideoInput>& video, const std::optional<AudioInput>& audio,
                             av::WriterSettings* settings) = 0;

    HRESULT CheckInputType(WriterInputPin* pin, const CMediaType* type) override;
    HRESULT InputConnected(WriterInputPin* pin) override;
    HRESULT InputSample(WriterInputPin* pin, IMediaSample* sample) override;
    HRESULT InputEnded(WriterInputPin* pin) override;

    qn::os::CriticalSection lock_;

private:
    WriterSession session_;
    FileSinkName name_;
    std::unique_ptr<WriterInputPin> video_;
    std::unique_ptr<WriterInputPin> audio_;
    std::atomic<bool> aborted_{false};
};

// Sends EC_ERRORABORT once per recording for a sample that could not be
// written, and stops the input taking more; true for the call that sent it.
bool AbortStream(CBaseFilter* filter, WriterInputPin* pin, HRESULT failure, std::atomic<bool>* aborted);

}  // namespace qn::rec
