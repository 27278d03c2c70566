/*
 * Turns a file on disk into a filter with at most one output pin. Load opens and probes the file
 * through OpenFileBytes, stores the bytes, type and name, and creates the pin last, so a pin
 * exists only once its data does. The pin keeps no stream state: it answers type checks and reads
 * by going back to the filter that owns it. The free functions at the end hold the opening and
 * name-reporting logic without touching filter state, so that other sources can share them.
 */
#include "platform/avfilters/playback/FileSource.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/avfilters/core/ContainerProbe.h"
#include "platform/avfilters/playback/StreamMediaType.h"
#include "platform/com/Runtime.h"
#include "platform/os/Os.h"

namespace qn::av::filters {

// ------------------------------------------------------------------ pin

FileSourcePin::FileSourcePin(FileSource* filter, qn::os::CriticalSection* lock, HRESULT* result)
    : CBasePin(L"file source output", filter, lock, result, L"Output", PINDIR_OUTPUT), source_(filter) {}

HRESULT FileSourcePin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IQnByteStream) {
        return GetInterface(static_cast<IQnByteStream*>(this), object);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, object);
}

HRESULT FileSourcePin::CheckMediaType(const CMediaType* type) {
    if (type == nullptr || *type->Type() != MEDIATYPE_Stream) {
        return S_FALSE;
    }
    const GUID& ours = *source_->StreamType().Subtype();
    // GUID_NULL from the other side means no preference and is accepted as well as the exact
    // subtype.
    return *type->Subtype() == ours || *type->Subtype() == GUID_NULL ? S_OK : S_FALSE;
}

HRESULT FileSourcePin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(source_->StreamType());
}

HRESULT FileSourcePin::Length(LONGLONG* length) {
    if (length == nullptr) {
        return E_POINTER;
    }
    const int64_t n = source_->Bytes()->Length();
    if (n < 0) {
        return E_FAIL;
    }
    *length = n;
    return S_OK;
}

HRESULT FileSourcePin::ReadAt(LONGLONG offset, LONG size, BYTE* buffer, LONG* read) {
    // A null buffer is allowed for a zero-byte read. The count is cleared before the range check,
    // so a rejected offset still reports 0 bytes.
    if (read == nullptr || (buffer == nullptr && size > 0)) {
        return E_POINTER;
    }
    *read = 0;
    if (offset < 0 || size < 0) {
        return E_INVALIDARG;
    }
    const int64_t n = source_->Bytes()->ReadAt(offset, buffer, size);
    if (n < 0) {
        return E_FAIL;
    }
    *read = static_cast<LONG>(n);
    // A short read is a success with S_FALSE: asking for 100 bytes where 40 can be read gives
    // *read = 40 and S_FALSE.
    return n == size ? S_OK : S_FALSE;
}

// ------------------------------------------------------------------ filter

FileSource::FileSource(IUnknown* outer, HRESULT* result)
    : CBaseFilter(L"file source", outer, &lock_, CLSID_AsyncReader) {
    if (result != nullptr) {
        *result = S_OK;
    }
}

FileSource::~FileSource() = default;

CUnknown* FileSource::CreateInstance(IUnknown* outer, HRESULT* result) { return new FileSource(outer, result); }

HRESULT FileSource::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IFileSourceFilter) {
        return GetInterface(static_cast<IFileSourceFilter*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

int FileSource::GetPinCount() {
    qn::os::ScopedLock hold(lock_);
    return pin_ ? 1 : 0;
}

CBasePin* FileSource::GetPin(int index) {
    qn::os::ScopedLock hold(lock_);
    return index == 0 ? pin_.get() : nullptr;
}

HRESULT FileSource::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) {
    if (fileName == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock hold(lock_);
    // The pin doubles as the loaded flag.
    if (pin_) {
        return E_UNEXPECTED;
    }
    std::shared_ptr<ByteSource> bytes;
    CMediaType stream;
    // Results go into locals first, so a failed open leaves the filter unloaded and Load may be
    // called again.
    const HRESULT opened = OpenFileBytes(fileName, type, &bytes, &stream);
    if (FAILED(opened)) {
        return opened;
    }
    // The pin reads these members through the filter, so they are set before it is created.
    bytes_ = std::move(bytes);
    type_ = stream;
    name_ = fileName;
    HRESULT hr = S_OK;
    pin_ = std::make_unique<FileSourcePin>(this, &lock_, &hr);
    IncrementPinVersion();
    return hr;
}

HRESULT FileSource::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) {
    qn::os::ScopedLock hold(lock_);
    return CurrentFile(name_, type_, fileName, type);
}

// ------------------------------------------------------------------ shared by the sources

LPOLESTR TaskString(const std::wstring& text) {
    // The extra character is the terminator, which c_str() supplies to the copy.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), bytes);
    }
    return copy;
}

HRESULT OpenFileBytes(LPCOLESTR fileName, const AM_MEDIA_TYPE* given, std::shared_ptr<ByteSource>* bytes,
                      CMediaType* streamType) {
    int error = 0;
    std::string reason;
    const std::string path = qn::os::WideToUtf8(fileName);
    std::shared_ptr<ByteSource> opened = FileByteSource::Open(path, &error, &reason);
    if (!opened) {
        qn::os::LogLine("File source: \"" + path + "\" not opened: " + reason);
        // An open that fails without an errno is reported as EIO, so the result still names an
        // error.
        return ErrnoResult(error != 0 ? error : EIO);
    }
    CMediaType stream(&MEDIATYPE_Stream);
    // The caller's subtype wins only when it is a real one under MEDIATYPE_Stream; otherwise the
    // file's first bytes decide. An unrecognised file still opens, with GUID_NULL as its subtype.
    if (given != nullptr && given->majortype == MEDIATYPE_Stream && given->subtype != GUID_NULL) {
        stream.SetSubtype(&given->subtype);
    } else {
        const GUID subtype = ContainerSubtype(ProbeContainer(*opened));
        stream.SetSubtype(&subtype);
    }
    stream.SetFormatType(&FORMAT_None);
    stream.SetVariableSize();
    stream.SetTemporalCompression(FALSE);
    *bytes = std::move(opened);
    *streamType = stream;
    return S_OK;
}

HRESULT CurrentFile(const std::wstring& name, const CMediaType& streamType, LPOLESTR* fileName, AM_MEDIA_TYPE* type) {
    if (fileName == nullptr) {
        return E_POINTER;
    }
    *fileName = nullptr;
    // With nothing loaded the type is zeroed, so the caller has no format block to free.
    if (name.empty()) {
        if (type != nullptr) {
            std::memset(type, 0, sizeof(*type));
        }
        return E_FAIL;
    }
    // The name is copied first and handed over last. If the type copy then fails, the name is
    // freed and *fileName stays null.
    LPOLESTR copy = TaskString(name);
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (type != nullptr && FAILED(CopyMediaType(type, &streamType))) {
        CoTaskMemFree(copy);
        return E_OUTOFMEMORY;
    }
    *fileName = copy;
    return S_OK;
}

}  // namespace qn::av::filters
