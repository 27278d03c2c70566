// Transform filters: one input pin and one output pin, the output
// connectable once the input is. Each input sample may give any number of
// output samples (the default Receive gives one through Transform); flushes,
// end of stream and new segments go downstream in the order they came;
// seeking on the output pin goes upstream.
//
// Locks: the filter lock for state changes and connections, the receive lock
// (ReceiveLock) around each sample and end of stream. Stop decommits the
// output's allocator before it waits for the receive lock, so a sample
// waiting for a free output buffer gives up.
#pragma once

#include <memory>

#include "platform/graph/BaseInputPin.h"
#include "platform/graph/BaseOutputPin.h"
#include "platform/graph/PositionPassThru.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* result, const wchar_t* pinName);

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;

private:
    CTransformFilter* transform_;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* result, const wchar_t* pinName);
    ~CTransformOutputPin() override;
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;

private:
    CTransformFilter* transform_;
    std::unique_ptr<CPosPassThru> position_;
};

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const wchar_t* objectName, IUnknown* outer, REFCLSID clsid);
    ~CTransformFilter() override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    // ---- what derived transforms decide
    virtual HRESULT CheckInputType(const CMediaType* type) = 0;
    virtual HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // The output types by position, for the input's type.
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    // One input sample into one output sample (for the default Receive):
    // S_OK delivers it, S_FALSE drops it.
    virtual HRESULT Transform(IMediaSample* input, IMediaSample* output);
    // One input sample (under the receive lock): the default takes one output
    // sample, runs Transform and delivers.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    // Around streaming: from stopped to paused, and back to stopped.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    // Connection steps of either pin.
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type);
    virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin);
    virtual HRESULT BreakConnect(PIN_DIRECTION direction);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin);

    // ---- for derived transforms
    // A free output sample carrying the input's times and flags.
    HRESULT GetOutputSample(IMediaSample* input, IMediaSample** output);
    HRESULT Deliver(IMediaSample* output);
    CTransformInputPin* InputPin();
    CTransformOutputPin* OutputPin();
    qn::os::CriticalSection& ReceiveLock() { return receiveLock_; }

protected:
    // The pins the filter makes on first use (override for pins of the
    // transform's own classes).
    virtual CTransformInputPin* CreateInputPin(HRESULT* result);
    virtual CTransformOutputPin* CreateOutputPin(HRESULT* result);

private:
    qn::os::CriticalSection filterLock_;
    qn::os::CriticalSection receiveLock_;
    CTransformInputPin* input_ = nullptr;
    CTransformOutputPin* output_ = nullptr;
};
