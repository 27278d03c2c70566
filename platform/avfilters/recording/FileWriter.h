// The file writer: the end of a multiplexer's chain. Its input (MEDIATYPE_Stream)
// offers IStreamByteSink, through which the multiplexer writes its container
// at any offset; samples delivered to it are written at the byte offset of
// their start time (or after what is there).
//
// The file is created at Pause from stopped, or when the multiplexer begins
// writing, whichever comes first; a missing name or a path that cannot be
// created fails either with its error code. It is closed when the
// multiplexer ends writing, or at Stop when no multiplexer is writing.
// End of stream on the input sends EC_COMPLETE.
#pragma once

#include <memory>
#include <mutex>

#include "platform/avfilters/core/ByteSink.h"
#include "platform/avfilters/recording/FileSinkName.h"
#include "platform/avfilters/recording/RecordingInterfaces.h"
#include "platform/graph/Graph.h"

namespace qn::rec {

class FileWriter;

class FileWriterInputPin final : public CBaseInputPin, public IStreamByteSink {
public:
    explicit FileWriterInputPin(FileWriter* writer);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

    HRESULT STDMETHODCALLTYPE BeginWriting() override;
    HRESULT STDMETHODCALLTYPE WriteAt(LONGLONG offset, const BYTE* data, LONG size) override;
    HRESULT STDMETHODCALLTYPE GetSize(LONGLONG* size) override;
    HRESULT STDMETHODCALLTYPE EndWriting() override;

private:
    FileWriter* writer_;
};

class FileWriter final : public CBaseFilter, public IFileSinkFilter {
public:
    FileWriter();
    ~FileWriter() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_.get() : nullptr; }

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    // IFileSinkFilter: the name is taken while stopped (VFW_E_NOT_STOPPED otherwise).
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

private:
    friend class FileWriterInputPin;
    HRESULT OpenLocked();
    HRESULT Begin();
    HRESULT Write(LONGLONG offset, const BYTE* data, LONG size);
    HRESULT Append(IMediaSample* sample);
    LONGLONG Size();
    HRESULT End();

    qn::os::CriticalSection lock_;
    FileSinkName name_;
    std::unique_ptr<FileWriterInputPin> pin_;
    std::mutex fileLock_;  // the file and the writing flag
    std::unique_ptr<av::FileByteSink> file_;
    bool writing_ = false;
};

}  // namespace qn::rec
