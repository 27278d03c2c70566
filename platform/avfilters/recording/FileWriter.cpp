/*
 * Writes a file from two sources that meet in FileWriter::Write: a multiplexer calling
 * BeginWriting, WriteAt and EndWriting on the input pin, or samples passed from Receive to Append.
 * The pin keeps no file state and forwards to the filter. Pause and Stop take lock_ first and
 * fileLock_ second, and new code must keep that order; Begin, Write, Size and End take only
 * fileLock_. The writing_ flag decides whether Stop or the multiplexer closes the file.
 */
#include "platform/avfilters/recording/FileWriter.h"

#include <string>

#include "platform/avfilters/recording/InputFormats.h"
#include "platform/os/Os.h"

namespace qn::rec {

// ------------------------------------------------------------------ input pin

FileWriterInputPin::FileWriterInputPin(FileWriter* writer)
    : CBaseInputPin(L"file writer input", writer, writer->FilterLock(), nullptr, L"in"), writer_(writer) {}

HRESULT FileWriterInputPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IStreamByteSink) {
        return GetInterface(static_cast<IStreamByteSink*>(this), object);
    }
    return CBaseInputPin::NonDelegatingQueryInterface(riid, object);
}

HRESULT FileWriterInputPin::CheckMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    return *type->Type() == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FileWriterInputPin::GetMediaType(int position, CMediaType* type) {
    CMediaType stream(&MEDIATYPE_Stream);
    stream.SetFormatType(&FORMAT_None);
    return OfferedTypeAt(position, type, {&stream});
}

HRESULT FileWriterInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Only S_OK leads to a write. S_FALSE, the base class's answer while flushing, is a success
    // code too, so a SUCCEEDED test here would write samples that should be dropped.
    return hr == S_OK ? writer_->Append(sample) : hr;
}

HRESULT FileWriterInputPin::EndOfStream() {
    if (!IsConnected() || IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    if (IsFlushing()) {
        return S_FALSE;
    }
    writer_->NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

HRESULT FileWriterInputPin::BeginWriting() { return writer_->Begin(); }

HRESULT FileWriterInputPin::WriteAt(LONGLONG offset, const BYTE* data, LONG size) {
    return writer_->Write(offset, data, size);
}

HRESULT FileWriterInputPin::GetSize(LONGLONG* size) {
    if (size == nullptr) {
        return E_POINTER;
    }
    *size = writer_->Size();
    return S_OK;
}

HRESULT FileWriterInputPin::EndWriting() { return writer_->End(); }

// ------------------------------------------------------------------ filter

FileWriter::FileWriter()
    : CBaseFilter(L"file writer", nullptr, &lock_, CLSID_FileWriter),
      pin_(std::make_unique<FileWriterInputPin>(this)) {}

FileWriter::~FileWriter() = default;

HRESULT FileWriter::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IFileSinkFilter) {
        return GetInterface(static_cast<IFileSinkFilter*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

// Call with fileLock_ held. A file already open is kept, which lets Pause and Begin come in either
// order without creating the file twice.
HRESULT FileWriter::OpenLocked() {
    if (file_) {
        return S_OK;
    }
    const std::string path = name_.Path();
    if (path.empty()) {
        return kNoFileName;
    }
    int code = 0;
    std::string reason;
    // The multiplexer writes the file as it goes: it takes the name at once.
    auto file = av::FileByteSink::Create(path, &code, &reason);
    if (!file) {
        qn::os::LogLine("File writer: \"" + path + "\" not opened: " + reason);
        return ResultFromErrno(code);
    }
    file_ = std::move(file);
    return S_OK;
}

HRESULT FileWriter::Pause() {
    qn::os::ScopedLock hold(&lock_);
    if (IsStopped()) {
        // The file lock is released before the base class's Pause is called. A failed open returns
        // here, with the filter still stopped.
        std::lock_guard<std::mutex> file(fileLock_);
        const HRESULT hr = OpenLocked();
        if (FAILED(hr)) {
            return hr;
        }
    }
    return CBaseFilter::Pause();
}

HRESULT FileWriter::Stop() {
    qn::os::ScopedLock hold(&lock_);
    const HRESULT hr = CBaseFilter::Stop();
    std::lock_guard<std::mutex> file(fileLock_);
    // While writing_ is set the multiplexer may still have its trailer and index to write, as the
    // filters of a graph stop one after another. The file then stays open until End.
    if (!writing_) {
        file_.reset();
    }
    return hr;
}

HRESULT FileWriter::SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) {
    qn::os::ScopedLock hold(&lock_);
    return name_.Set(fileName, type, IsStopped());
}

HRESULT FileWriter::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) { return name_.Get(fileName, type); }

HRESULT FileWriter::Begin() {
    std::lock_guard<std::mutex> file(fileLock_);
    // A set flag means an earlier Begin had no matching End, so that file is let go and OpenLocked
    // creates a new one. A file opened by Pause alone has the flag clear and is used as it is.
    if (writing_) {
        // A new file of the multiplexer replaces the one it wrote before.
        file_.reset();
    }
    const HRESULT hr = OpenLocked();
    writing_ = SUCCEEDED(hr);
    return hr;
}

HRESULT FileWriter::Write(LONGLONG offset, const BYTE* data, LONG size) {
    // A null pointer is accepted with size 0. Negative sizes must be refused before the cast to
    // size_t below, which would turn -1 into a huge length.
    if ((data == nullptr && size > 0) || size < 0) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> file(fileLock_);
    if (!file_) {
        return VFW_E_WRONG_STATE;
    }
    const int rc = file_->WriteAt(offset, data, static_cast<std::size_t>(size));
    // WriteAt reports a failure as a negative errno value, while ResultFromErrno compares with
    // positive ones: -ENOSPC becomes ENOSPC and gives the disk-full result.
    return rc == 0 ? S_OK : ResultFromErrno(-rc);
}

HRESULT FileWriter::Append(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) {
        return E_POINTER;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // On this stream the start time is a byte position, not a time: a start of 4096 writes at byte
    // 4096. A sample without a time goes to the current end of the file.
    const LONGLONG offset = SUCCEEDED(sample->GetTime(&start, &end)) ? start : Size();
    return Write(offset, data, sample->GetActualDataLength());
}

// Takes fileLock_ itself, and std::mutex is not recursive, so it must not be called with that lock
// held; Append calls it before Write for this reason. Gives 0 when no file is open.
LONGLONG FileWriter::Size() {
    std::lock_guard<std::mutex> file(fileLock_);
    return file_ ? file_->Size() : 0;
}

HRESULT FileWriter::End() {
    std::lock_guard<std::mutex> file(fileLock_);
    // Cleared before the file is closed, so a failed Close does not leave the writer marked as
    // writing. A repeated End finds no file and returns S_OK.
    writing_ = false;
    if (!file_) {
        return S_OK;
    }
    const int rc = file_->Close();
    file_.reset();
    return rc == 0 ? S_OK : ResultFromErrno(rc);
}

}  // namespace qn::rec
