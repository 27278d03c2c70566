// The input side of a connection: the allocator handshake, sample checks,
// flushing and end of stream.
//
// Receive, EndOfStream and the flush calls arrive on the upstream filter's
// streaming thread (flushes on the thread that seeks); the flushing and
// error flags they read are atomic.
#pragma once

#include <atomic>

#include "platform/graph/BasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, qn::os::CriticalSection* lock, HRESULT* result,
                  const wchar_t* pinName);
    ~CBaseInputPin() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // IMemInputPin. GetAllocator offers the pin's own memory allocator (made
    // on first use); NotifyAllocator keeps the one the upstream pin chose.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    // The base checks the stream (CheckStreaming) and a changed media type;
    // derived pins do the work after it.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    // IPin: flushing refuses samples (S_FALSE) between the two calls.
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    // S_OK when a sample may be taken: VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE
    // while stopped, S_FALSE while flushing, VFW_E_RUNTIME_ERROR after a
    // streaming error.
    virtual HRESULT CheckStreaming();

    HRESULT Inactive() override;
    HRESULT BreakConnect() override;

    bool IsFlushing() const { return flushing_.load(); }
    bool IsReadOnly() const { return readOnly_; }
    IMemAllocator* Allocator() const { return allocator_; }  // no reference added
    // A streaming error: samples are refused until the next stop or flush.
    void SetRuntimeError() { runtimeError_.store(true); }

private:
    IMemAllocator* allocator_ = nullptr;  // one reference
    bool readOnly_ = false;
    std::atomic<bool> flushing_{false};
    std::atomic<bool> runtimeError_{false};
};
