/*
 * Manages the two resources a media type owns: a format block in task memory and one reference on
 * pUnk. The free functions copy and release them for plain structs, and CMediaType builds on these
 * to tie them to an object's lifetime. Copies go through Set and duplicate the block, while moves
 * take over the pointers and empty the source. The format-buffer methods replace the block and
 * keep pbFormat and cbFormat in step.
 */
#include "platform/com/MediaType.h"

#include <cstring>
#include <utility>

#include "platform/com/Runtime.h"

// Makes a deep copy. The target's old contents are overwritten without being released, so a target
// that still owns a block or reference must be freed first.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (target == nullptr || source == nullptr) {
        return E_POINTER;
    }
    *target = *source;
    // A length without a block, or a block without a length, is copied as no format at all.
    if (source->cbFormat != 0 && source->pbFormat != nullptr) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (target->pbFormat == nullptr) {
            target->cbFormat = 0;
            // The struct copy brought over the source's pUnk without a reference; clearing it
            // keeps a later FreeMediaType from releasing one that was never taken.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        target->pbFormat = nullptr;
        target->cbFormat = 0;
    }
    if (target->pUnk != nullptr) {
        target->pUnk->AddRef();
    }
    return S_OK;
}

// Releases what the struct owns but not the struct itself, and leaves the type GUIDs as they are.
// The cleared fields make a second call do nothing.
void FreeMediaType(AM_MEDIA_TYPE& type) {
    if (type.pbFormat != nullptr) {
        CoTaskMemFree(type.pbFormat);
        type.pbFormat = nullptr;
    }
    type.cbFormat = 0;
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    if (source == nullptr) {
        return nullptr;
    }
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (type == nullptr) {
        return nullptr;
    }
    // A failed copy leaves the new struct owning nothing, so freeing the struct alone is enough.
    if (FAILED(CopyMediaType(type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (type != nullptr) {
        FreeMediaType(*type);
        CoTaskMemFree(type);
    }
}

// ------------------------------------------------------------------ CMediaType

CMediaType::CMediaType() : AM_MEDIA_TYPE() { InitMediaType(); }

CMediaType::CMediaType(const GUID* majorType) : CMediaType() {
    if (majorType != nullptr) {
        majortype = *majorType;
    }
}

// The default constructor runs first because Set releases the old contents and needs valid or null
// pointers there. If the copy fails, the object is left in its initial empty state.
CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : CMediaType() { Set(other); }

CMediaType::CMediaType(const CMediaType& other) : CMediaType() { Set(other); }

CMediaType::CMediaType(CMediaType&& other) noexcept : AM_MEDIA_TYPE(other) {
    // The pointers now belong to this object. They must be nulled before InitMediaType, which
    // calls Clear and would otherwise free them.
    other.pbFormat = nullptr;
    other.cbFormat = 0;
    other.pUnk = nullptr;
    other.InitMediaType();
}

CMediaType::~CMediaType() { Clear(); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
    if (&other != this) {
        Set(other);
    }
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) { return *this = static_cast<const AM_MEDIA_TYPE&>(other); }

CMediaType& CMediaType::operator=(CMediaType&& other) noexcept {
    if (&other != this) {
        Clear();
        static_cast<AM_MEDIA_TYPE&>(*this) = other;
        other.pbFormat = nullptr;
        other.cbFormat = 0;
        other.pUnk = nullptr;
        other.InitMediaType();
    }
    return *this;
}

// Releases the old contents before copying, so the other type must not borrow this object's format
// block. A failed copy resets the object to its initial state rather than leaving type GUIDs
// without their format.
HRESULT CMediaType::Set(const AM_MEDIA_TYPE& other) {
    if (&other == this) {
        return S_OK;
    }
    Clear();
    const HRESULT hr = CopyMediaType(this, &other);
    if (FAILED(hr)) {
        InitMediaType();
        majortype = GUID_NULL;
    }
    return hr;
}

void CMediaType::Clear() { FreeMediaType(*this); }

void CMediaType::InitMediaType() {
    Clear();
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
}

// Compares the three GUIDs and the format bytes only; sample size, the two flags and pUnk do not
// count.
bool CMediaType::operator==(const CMediaType& other) const {
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
           cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

// GUID_NULL in the partial type is a wildcard, so one that names only a major type accepts every
// subtype and format of it. Its format block is compared only when its format type is set and the
// block is not empty.
bool CMediaType::MatchesPartial(const CMediaType* partial) const {
    if (partial == nullptr) {
        return true;
    }
    if (partial->majortype != GUID_NULL && partial->majortype != majortype) {
        return false;
    }
    if (partial->subtype != GUID_NULL && partial->subtype != subtype) {
        return false;
    }
    if (partial->formattype != GUID_NULL) {
        if (partial->formattype != formattype) {
            return false;
        }
        if (partial->cbFormat != 0) {
            return cbFormat == partial->cbFormat && pbFormat != nullptr && partial->pbFormat != nullptr &&
                   std::memcmp(pbFormat, partial->pbFormat, cbFormat) == 0;
        }
    }
    return true;
}

// A missing subtype does not count as partial.
bool CMediaType::IsPartiallySpecified() const { return majortype == GUID_NULL || formattype == GUID_NULL; }

void CMediaType::SetSampleSize(ULONG size) {
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

// lSampleSize keeps its last value, so it means something only while bFixedSizeSamples is set.
void CMediaType::SetVariableSize() { bFixedSizeSamples = FALSE; }

// A null source leaves the new block zeroed for the caller to fill. The source must not lie inside
// the current block, which is freed before the copy.
bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return true;
    }
    BYTE* block = AllocFormatBuffer(length);
    if (block == nullptr) {
        return false;
    }
    if (format != nullptr) {
        std::memcpy(block, format, length);
    }
    return true;
}

// The old block goes first, so a failed allocation leaves the type without a format.
BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    ResetFormatBuffer();
    if (length == 0) {
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, 0, length);
    pbFormat = block;
    cbFormat = length;
    return block;
}

// Unlike AllocFormatBuffer, this keeps the old block and its length if allocation fails. Growing
// from 88 to 112 bytes copies 88 and leaves the last 24 zero; shrinking to 40 copies only the
// first 40. Length 0 also returns null, after dropping the block.
BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, 0, length);
    if (pbFormat != nullptr) {
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
        CoTaskMemFree(pbFormat);
    }
    pbFormat = block;
    cbFormat = length;
    return block;
}

// Only the block is dropped; formattype still names the old format until the caller changes it.
void CMediaType::ResetFormatBuffer() {
    if (pbFormat != nullptr) {
        CoTaskMemFree(pbFormat);
    }
    pbFormat = nullptr;
    cbFormat = 0;
}
