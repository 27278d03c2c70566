// The output side of a connection: the allocator choice (the receiver's, else
// the pin's own), buffer sizes, delivery, and committing the allocator while
// the filter is active.
#pragma once

#include "platform/graph/BasePin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, qn::os::CriticalSection* lock, HRESULT* result,
                   const wchar_t* pinName);
    ~CBaseOutputPin() override;

    // Sets the allocator's properties for the connection's type: call
    // SetProperties and check what it granted.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // The receiver's allocator when it sizes as asked, else the pin's own.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    // The pin's own allocator (a memory allocator).
    virtual HRESULT InitAllocator(IMemAllocator** allocator);

    // A free sample of the connection's allocator (waits for one).
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags);
    // Hands a sample to the receiver.
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // Commit and decommit the allocator.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Output pins take no stream calls from upstream.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    IMemAllocator* Allocator() const { return allocator_; }     // no reference added
    IMemInputPin* ConnectedInput() const { return inputPin_; }  // no reference added

private:
    IMemAllocator* allocator_ = nullptr;  // one reference
    IMemInputPin* inputPin_ = nullptr;    // one reference
};
