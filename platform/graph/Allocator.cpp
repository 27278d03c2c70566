/*
 * Keeps a fixed pool of media samples that are lent out and returned. The base class handles the
 * states and the waiting, while the derived class supplies the memory through Alloc and Free.
 * Properties must be set before Commit builds the pool; GetBuffer then lends samples and
 * ReleaseBuffer takes them back. Decommit stops the lending at once, but the memory goes only when
 * the last sample is back. One lock guards the lists and flags, and an event wakes waiting
 * callers.
 */
#include "platform/graph/Allocator.h"

#include <algorithm>
#include <new>

CBaseAllocator::CBaseAllocator(const wchar_t* objectName, IUnknown* outer, HRESULT* result)
    : CUnknown(objectName, outer), wake_(qn::os::CreateEvent(nullptr, true, false)) {
    // A constructor cannot return a failure, so it is reported through *result, which Create
    // checks before handing the object out.
    if (wake_ == qn::os::kNullHandle && result != nullptr) {
        *result = E_OUTOFMEMORY;
    }
}

CBaseAllocator::~CBaseAllocator() {
    // Every sample is back (each one out holds a reference to the pool).
    if (wake_ != qn::os::kNullHandle) {
        qn::os::CloseHandle(wake_);
    }
}

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IMemAllocator) {
        return GetInterface(static_cast<IMemAllocator*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

// Keeps the event set exactly when a waiting GetBuffer has something to act on: a free sample, or
// a pool no longer committed. Call it under the lock after each change to committed_ or free_.
void CBaseAllocator::UpdateWakeEvent() {
    if (!committed_ || !free_.empty()) {
        qn::os::SetEvent(wake_);
    } else {
        qn::os::ResetEvent(wake_);
    }
}

int CBaseAllocator::OutstandingSamples() {
    qn::os::ScopedLock lock(lock_);
    return static_cast<int>(samples_.size() - free_.size());
}

HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (request == nullptr || actual == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    if (committed_) {
        return VFW_E_ALREADY_COMMITTED;
    }
    // Reached when the pool was decommitted with samples still out: their buffers have the old
    // layout and would be reused by the next Commit.
    if (samples_.size() != free_.size()) {
        return VFW_E_BUFFERS_OUTSTANDING;
    }
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16 and
    // is refused.
    if (request->cbAlign <= 0 || (request->cbAlign & (request->cbAlign - 1)) != 0) {
        return VFW_E_BADALIGN;
    }
    if (request->cBuffers <= 0 || request->cbBuffer <= 0 || request->cbPrefix < 0) {
        return E_INVALIDARG;
    }
    properties_ = *request;
    propertiesSet_ = true;
    *actual = properties_;
    return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    if (properties == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    *properties = properties_;
    return S_OK;
}

HRESULT CBaseAllocator::Commit() {
    qn::os::ScopedLock lock(lock_);
    if (committed_) {
        return S_OK;
    }
    if (!propertiesSet_) {
        return VFW_E_SIZENOTSET;
    }
    if (!allocated_) {
        // A pool decommitted with samples still out keeps its buffers until
        // they return; committing again reuses them.
        const HRESULT hr = Alloc();
        // allocated_ is still false here, so a later Commit tries the allocation again.
        if (FAILED(hr)) {
            return hr;
        }
        allocated_ = true;
        free_ = samples_;
    }
    committed_ = true;
    UpdateWakeEvent();
    return S_OK;
}

HRESULT CBaseAllocator::Decommit() {
    qn::os::ScopedLock lock(lock_);
    if (!committed_) {
        return S_OK;
    }
    committed_ = false;
    // Wakes the callers blocked in GetBuffer, which then see the cleared flag and return
    // VFW_E_NOT_COMMITTED.
    UpdateWakeEvent();
    FreeIfDone();
    return S_OK;
}

// Called under the lock by Decommit and ReleaseBuffer, whichever completes the condition. free_ is
// emptied first because Free deletes the samples it points to.
void CBaseAllocator::FreeIfDone() {
    if (!committed_ && allocated_ && free_.size() == samples_.size()) {
        free_.clear();
        Free();
        allocated_ = false;
    }
}

HRESULT CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    *sample = nullptr;
    for (;;) {
        {
            qn::os::ScopedLock lock(lock_);
            if (!committed_) {
                return VFW_E_NOT_COMMITTED;
            }
            if (!free_.empty()) {
                // Takes the sample returned last. Its old properties are reset before the new time
                // and flags are set.
                CMediaSample* taken = free_.back();
                free_.pop_back();
                UpdateWakeEvent();
                taken->ResetProperties();
                if (start != nullptr) {
                    taken->SetTime(start, end);
                }
                taken->SetSyncPoint((flags & AM_GBF_NOTASYNCPOINT) == 0);
                taken->SetDiscontinuity((flags & AM_GBF_PREVFRAMESKIPPED) != 0);
                // The sample holds the pool while it is out.
                static_cast<IMemAllocator*>(this)->AddRef();
                taken->AddRef();
                *sample = taken;
                return S_OK;
            }
            if ((flags & AM_GBF_NOWAIT) != 0) {
                return VFW_E_TIMEOUT;
            }
        }
        // Waits with the lock released, since ReleaseBuffer and Decommit need it to set the event.
        // Several waiters may wake for one sample, so the loop checks everything again.
        qn::os::WaitForSingleObject(wake_, qn::os::kInfinite);
    }
}

HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    auto* own = static_cast<CMediaSample*>(sample);
    // The pointer is only compared until it is known to be ours. A second return is refused too,
    // as a duplicate in free_ would make the counts match while a sample is still out.
    if (std::find(samples_.begin(), samples_.end(), own) == samples_.end() ||
        std::find(free_.begin(), free_.end(), own) != free_.end()) {
        return E_INVALIDARG;
    }
    free_.push_back(own);
    UpdateWakeEvent();
    // After a Decommit, the last return frees the whole pool, including the sample just passed in.
    FreeIfDone();
    return S_OK;
}

// ------------------------------------------------------------------ memory allocator

CMemAllocator::CMemAllocator(const wchar_t* objectName, IUnknown* outer, HRESULT* result)
    : CBaseAllocator(objectName, outer, result) {}

// Done here because the base destructor can no longer reach this class's Free.
CMemAllocator::~CMemAllocator() { Free(); }

HRESULT CMemAllocator::Create(IMemAllocator** allocator) {
    if (allocator == nullptr) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    auto* made = new (std::nothrow) CMemAllocator(L"memory allocator", nullptr, &hr);
    if (made == nullptr) {
        *allocator = nullptr;
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete made;
        *allocator = nullptr;
        return hr;
    }
    return made->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
}

// Cuts one block into equal strides. With alignment 16, prefix 4 and 100 data bytes, the stride is
// 112 and the lead 12, so data starts at offsets 16, 128, 240. The extra `alignment` bytes in the
// allocation make room for the lead.
HRESULT CMemAllocator::Alloc() {
    const ALLOCATOR_PROPERTIES& p = Properties();
    // Each buffer: its prefix, then the data, the whole rounded up to the
    // alignment so that every data start is aligned.
    const std::size_t align = static_cast<std::size_t>(p.cbAlign);
    const std::size_t prefix = static_cast<std::size_t>(p.cbPrefix);
    const std::size_t stride = (prefix + static_cast<std::size_t>(p.cbBuffer) + align - 1) / align * align;
    const std::size_t count = static_cast<std::size_t>(p.cBuffers);
    // The division keeps stride * count from wrapping round to a block that is too small.
    if (stride == 0 || count > SIZE_MAX / stride) {
        return E_OUTOFMEMORY;
    }
    const std::size_t alignment = std::max<std::size_t>(align, alignof(std::max_align_t));
    memory_ = static_cast<BYTE*>(qn::os::AlignedAlloc(stride * count + alignment, alignment));
    if (memory_ == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The first data start sits on the alignment once its prefix is passed.
    const std::size_t lead = (align - prefix % align) % align;
    std::vector<CMediaSample*>& samples = Samples();
    for (std::size_t i = 0; i < count; ++i) {
        BYTE* data = memory_ + lead + i * stride + prefix;
        samples.push_back(new CMediaSample(this, data, p.cbBuffer));
    }
    return S_OK;
}

void CMemAllocator::Free() {
    for (CMediaSample* sample : Samples()) {
        delete sample;
    }
    Samples().clear();
    qn::os::AlignedFree(memory_);
    memory_ = nullptr;
}
