// The file source ("AsyncReader"): IFileSourceFilter loads a file, and its one
// output pin announces a byte stream whose subtype comes from the file's first
// bytes and offers the byte pull (IQnByteStream) that parsers read.
#pragma once

#include <memory>
#include <string>

#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/avfilters/core/ByteSource.h"

namespace qn::av::filters {

// A failure result that carries an errno value (ENOENT gives 0x80070002, the
// customary code of a missing file).
constexpr HRESULT ErrnoResult(int error) { return QnResult(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFF)); }

// The text in task memory, or null when out of memory.
LPOLESTR TaskString(const std::wstring& text);
// Opens a file for the sources: its bytes and its byte-stream type (the
// subtype given, else the one its first bytes probe as); a failure carries the
// errno result.
HRESULT OpenFileBytes(LPCOLESTR fileName, const AM_MEDIA_TYPE* given, std::shared_ptr<ByteSource>* bytes,
                      CMediaType* streamType);
// IFileSourceFilter::GetCurFile of a source that loaded `name` (empty: none yet).
HRESULT CurrentFile(const std::wstring& name, const CMediaType& streamType, LPOLESTR* fileName, AM_MEDIA_TYPE* type);

class FileSource;

class FileSourcePin final : public CBasePin, public IQnByteStream {
public:
    FileSourcePin(FileSource* filter, qn::os::CriticalSection* lock, HRESULT* result);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // The byte stream has no data path of its own: nothing flows here.
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }

    HRESULT STDMETHODCALLTYPE Length(LONGLONG* length) override;
    HRESULT STDMETHODCALLTYPE ReadAt(LONGLONG offset, LONG size, BYTE* buffer, LONG* read) override;

private:
    FileSource* source_;
};

class FileSource final : public CBaseFilter, public IFileSourceFilter {
public:
    FileSource(IUnknown* outer, HRESULT* result);
    ~FileSource() override;
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    // A second Load while loaded fails (E_UNEXPECTED); a file that cannot be
    // opened fails with its errno result.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

    const CMediaType& StreamType() const { return type_; }
    ByteSource* Bytes() const { return bytes_.get(); }

private:
    qn::os::CriticalSection lock_;
    std::unique_ptr<FileSourcePin> pin_;
    std::shared_ptr<ByteSource> bytes_;
    std::wstring name_;
    CMediaType type_;
};

}  // namespace qn::av::filters
