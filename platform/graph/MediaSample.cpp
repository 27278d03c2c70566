/*
 * Implements a pooled media sample whose reference count measures how long it is out of the pool,
 * not how long the object exists. The last Release hands it back to the allocator, and
 * ResetProperties restores its defaults for the next use. Stream times, media times and the media
 * type are optional: a has-flag or a null pointer marks them as absent, and the getters test that
 * first. The count is atomic, but the other fields are read and written without a lock.
 */
#include "platform/graph/MediaSample.h"

#include "platform/graph/Allocator.h"

CMediaSample::CMediaSample(CBaseAllocator* allocator, BYTE* buffer, LONG size)
    : allocator_(allocator), buffer_(buffer), size_(size), length_(size) {}

CMediaSample::~CMediaSample() { DeleteMediaType(type_); }

HRESULT CMediaSample::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IMediaSample || riid == IID_IUnknown) {
        *object = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return refs_.fetch_add(1) + 1; }

ULONG CMediaSample::Release() {
    const ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0) {
        // Back to the pool; then the reference the pool took for the sample
        // goes (which may end the pool, and this sample with it).
        CBaseAllocator* allocator = allocator_;
        // From here on the sample may be handed out again, and after the next call it may be gone,
        // so the code uses just the locals allocator and left.
        allocator->ReleaseBuffer(this);
        static_cast<IMemAllocator*>(allocator)->Release();
    }
    return left;
}

void CMediaSample::ResetProperties() {
    length_ = size_;
    hasStart_ = hasEnd_ = hasMediaTime_ = false;
    sync_ = preroll_ = discontinuity_ = false;
    DeleteMediaType(type_);
    type_ = nullptr;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
    if (buffer == nullptr) {
        return E_POINTER;
    }
    *buffer = buffer_;
    return S_OK;
}

LONG CMediaSample::GetSize() { return size_; }

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (start == nullptr || end == nullptr) {
        return E_POINTER;
    }
    if (!hasStart_) {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    *start = start_;
    // A start without an end still gives an interval: start 500 yields 500 to 501, with a success
    // code that differs from S_OK.
    if (!hasEnd_) {
        *end = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *end = end_;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    // A null start clears both times, even when an end is passed; a start alone leaves the end
    // unset.
    hasStart_ = start != nullptr;
    hasEnd_ = hasStart_ && end != nullptr;
    if (hasStart_) {
        start_ = *start;
    }
    if (hasEnd_) {
        end_ = *end;
    }
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() { return sync_ ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetSyncPoint(BOOL sync) {
    sync_ = sync != FALSE;
    return S_OK;
}
HRESULT CMediaSample::IsPreroll() { return preroll_ ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetPreroll(BOOL preroll) {
    preroll_ = preroll != FALSE;
    return S_OK;
}
HRESULT CMediaSample::IsDiscontinuity() { return discontinuity_ ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity) {
    discontinuity_ = discontinuity != FALSE;
    return S_OK;
}

LONG CMediaSample::GetActualDataLength() { return length_; }

HRESULT CMediaSample::SetActualDataLength(LONG length) {
    // A full buffer is allowed: with size_ 4096, a length of 4096 passes and 4097 is refused,
    // which leaves the old length in place.
    if (length < 0 || length > size_) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    length_ = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (type_ == nullptr) {
        *type = nullptr;
        return S_FALSE;
    }
    *type = CreateMediaType(type_);
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    DeleteMediaType(type_);
    // Cleared at once, so that a failed copy below leaves no stale pointer for the destructor to
    // free a second time.
    type_ = nullptr;
    if (type == nullptr) {
        return S_OK;
    }
    type_ = CreateMediaType(type);
    return type_ != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (start == nullptr || end == nullptr) {
        return E_POINTER;
    }
    if (!hasMediaTime_) {
        return VFW_E_MEDIA_TIME_NOT_SET;
    }
    *start = mediaStart_;
    *end = mediaEnd_;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
    // A null start clears the times whatever end is. Unlike SetTime, a start without an end is an
    // error here, and the earlier times stay.
    if (start == nullptr) {
        hasMediaTime_ = false;
        return S_OK;
    }
    if (end == nullptr) {
        return E_POINTER;
    }
    mediaStart_ = *start;
    mediaEnd_ = *end;
    hasMediaTime_ = true;
    return S_OK;
}
