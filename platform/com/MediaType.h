// Media types: what a pin carries (major type, subtype, sample properties and a
// format block of the format type's layout).
//
// A type's format block is task memory, so any module may free a type that
// another made. A type is partially specified when its major type or format type
// is the null identity; null fields of a partial type match any value.
#pragma once

#include "platform/com/MediaFormats.h"
#include "platform/com/Unknown.h"

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;  // one reference, or null
    ULONG cbFormat;
    BYTE* pbFormat;  // task memory of cbFormat bytes, or null
};

// A media type that owns its format block and reference: copies are deep.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& other);  // deep copy; on failure the result is invalid
    CMediaType(const CMediaType& other);
    CMediaType(CMediaType&& other) noexcept;
    ~CMediaType();
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    CMediaType& operator=(CMediaType&& other) noexcept;

    // Deep copy; E_OUTOFMEMORY leaves this type empty.
    HRESULT Set(const AM_MEDIA_TYPE& other);

    // The same major type, subtype and format type, and equal format blocks.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }
    // Every non-null field of `partial` (major type, subtype, format type) equals
    // this type's; when the partial type has a format type and a format block,
    // the blocks are equal too. A null partial type matches any type.
    bool MatchesPartial(const CMediaType* partial) const;
    bool IsPartiallySpecified() const;
    bool IsValid() const { return majortype != GUID_NULL; }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }

    bool IsFixedSize() const { return bFixedSizeSamples != FALSE; }
    bool IsTemporalCompressed() const { return bTemporalCompression != FALSE; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    // A non-zero size makes samples fixed-size; 0 makes them variable.
    void SetSampleSize(ULONG size);
    void SetVariableSize();
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Copies `length` bytes in as the format block; false when out of memory.
    bool SetFormat(const BYTE* format, ULONG length);
    // A zeroed format block of `length` bytes (the old one is freed); null when out of memory.
    BYTE* AllocFormatBuffer(ULONG length);
    // Grows or shrinks the block keeping its bytes (new bytes zeroed).
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();
    // Back to an empty type: no format block, no reference, fixed-size samples of 1 byte.
    void InitMediaType();

private:
    void Clear();
};

// Deep copy into `target` (whose old contents are not freed): S_OK or E_OUTOFMEMORY.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// Frees a type's format block and reference; the record itself stays.
void FreeMediaType(AM_MEDIA_TYPE& type);
// A deep copy in task memory (for enumerators), freed with DeleteMediaType.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
void DeleteMediaType(AM_MEDIA_TYPE* type);  // ignores null
