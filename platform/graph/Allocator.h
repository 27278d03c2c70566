// Sample pools. CBaseAllocator keeps the free list, the properties and the
// commit state; CMemAllocator allocates its buffers in one block of memory.
//
// GetBuffer waits while every sample is out; a returned sample or Decommit
// wakes it (Decommit with VFW_E_NOT_COMMITTED). The buffers are freed once
// the pool is decommitted and every sample is back.
#pragma once

#include <vector>

#include "platform/com/ObjectBase.h"
#include "platform/graph/MediaSample.h"
#include "platform/os/Os.h"

class CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    CBaseAllocator(const wchar_t* objectName, IUnknown* outer, HRESULT* result);
    ~CBaseAllocator() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // Grants the request as it stands (a count and size above 0, an alignment
    // that is a power of two); refused while committed or while samples are out.
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                        DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

    // Samples out of the pool right now.
    int OutstandingSamples();

protected:
    // Makes the buffers and samples of the properties in force (under the
    // pool's lock); Free undoes it. Alloc's failure fails Commit.
    virtual HRESULT Alloc() = 0;
    virtual void Free() = 0;
    // For Alloc: the samples of the pool (all free while it runs).
    std::vector<CMediaSample*>& Samples() { return samples_; }
    const ALLOCATOR_PROPERTIES& Properties() const { return properties_; }
    void SetGranted(const ALLOCATOR_PROPERTIES& granted) { properties_ = granted; }

private:
    // Frees the buffers when the pool is decommitted and every sample is back.
    void FreeIfDone();
    void UpdateWakeEvent();

    qn::os::CriticalSection lock_;
    // Set while a waiting GetBuffer should look again: a sample is free or
    // the pool is decommitted.
    qn::os::Handle wake_;
    ALLOCATOR_PROPERTIES properties_{};
    bool propertiesSet_ = false;
    bool committed_ = false;
    bool allocated_ = false;
    std::vector<CMediaSample*> samples_;  // every sample of the pool
    std::vector<CMediaSample*> free_;
};

class CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(const wchar_t* objectName, IUnknown* outer, HRESULT* result);
    ~CMemAllocator() override;

    // A memory allocator with no outer object, one reference for the caller.
    static HRESULT Create(IMemAllocator** allocator);

protected:
    HRESULT Alloc() override;
    void Free() override;

private:
    BYTE* memory_ = nullptr;
};
