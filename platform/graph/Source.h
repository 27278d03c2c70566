// Push sources: a filter of output pins that each fill and deliver samples
// on a worker thread of their own.
//
// The filter's state lock (StateLock) is for the derived classes' own state:
// the pins' FillBuffer and type calls take it. It is not the lock its state
// changes hold, so a Stop that waits for a worker never waits on a worker
// that waits for the state lock.
//
// A pin's worker takes the commands Init, Pause, Run, Stop and Exit. It
// starts pushing at Pause (so that renderers cue) and goes on while the filter
// runs (running sends no command, so a Run never waits for a FillBuffer that
// waits); it loops: a free sample, FillBuffer (S_FALSE ends the stream,
// a failure ends it with EC_ERRORABORT), delivery. Going inactive
// decommits the allocator, then stops the worker once FillBuffer returns and
// waits for its end.
#pragma once

#include <vector>

#include "platform/graph/BaseOutputPin.h"
#include "platform/graph/WorkerThread.h"

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(const wchar_t* objectName, IUnknown* outer, REFCLSID clsid, HRESULT* result = nullptr);
    // Deletes the pins still joined.
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    // Pins join and leave their filter (their constructors and destructors do).
    HRESULT AddPin(CSourceStream* pin);
    HRESULT RemovePin(CSourceStream* pin);
    // The index of a pin of this filter, or -1.
    int FindPinNumber(IPin* pin);

    qn::os::CriticalSection* StateLock() { return &stateLock_; }

private:
    qn::os::CriticalSection filterLock_;
    qn::os::CriticalSection stateLock_;
    std::vector<CSourceStream*> pins_;
};

class CSourceStream : public CBaseOutputPin, protected CWorkerThread {
public:
    enum Command : DWORD { CMD_INIT = 0, CMD_PAUSE = 1, CMD_RUN = 2, CMD_STOP = 3, CMD_EXIT = 4 };

    CSourceStream(const wchar_t* objectName, HRESULT* result, CSource* filter, const wchar_t* pinName);
    ~CSourceStream() override;

    // Fills a sample (its data, length and times): S_OK delivers it, S_FALSE
    // ends the stream, a failure ends it with EC_ERRORABORT.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    // Hooks of the worker: when it starts and ends, and as it starts pushing.
    virtual HRESULT OnThreadCreate();
    virtual HRESULT OnThreadDestroy();
    virtual HRESULT OnThreadStartPlay();

    // The pin's types: the positional form gives E_INVALIDARG below 0,
    // VFW_S_NO_MORE_ITEMS past 0 and the single type at 0; the check accepts
    // exactly that type.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    virtual HRESULT GetMediaType(CMediaType* type);
    HRESULT CheckMediaType(const CMediaType* type) override;

    HRESULT Active() override;
    HRESULT Inactive() override;

    bool WorkerExists() const { return ThreadExists(); }
    CSource* SourceFilter() const { return source_; }

protected:
    uint32_t ThreadProc() override;
    // Pushes samples until a command other than Pause or Run waits, or the
    // stream ends.
    virtual HRESULT DoBufferProcessingLoop();

private:
    CSource* source_;
};
