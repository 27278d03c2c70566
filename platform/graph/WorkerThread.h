// A thread that takes one request at a time from other threads and answers
// each (the push pins' worker). Callers wait for the answer; the thread may
// look for a request without taking it while it works.
#pragma once

#include "platform/com/Result.h"
#include "platform/com/Types.h"
#include "platform/os/Os.h"

class CWorkerThread {
public:
    CWorkerThread();
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the thread (false when one runs or it could not start).
    bool Create();
    bool ThreadExists() const { return thread_ != qn::os::kNullHandle; }
    // Sends a request and waits for its answer (one caller at a time).
    HRESULT CallWorker(DWORD request);
    // Waits for the thread's end and closes it.
    void Close();

protected:
    // The thread's body; returns the exit code.
    virtual uint32_t ThreadProc() = 0;
    // For the thread: takes the next request (waiting for it), answers it.
    DWORD GetRequest();
    // Is a request waiting? It stays waiting for GetRequest.
    bool CheckRequest(DWORD* request);
    void Reply(HRESULT result);
    // Waits at most `ms` for a request (without taking it).
    void WaitForRequest(uint32_t ms);

private:
    static uint32_t Main(void* self);

    qn::os::CriticalSection callerLock_;
    qn::os::Handle requestEvent_;  // manual reset: a request waits
    qn::os::Handle replyEvent_;    // auto reset: the request is answered
    qn::os::Handle thread_ = qn::os::kNullHandle;
    DWORD request_ = 0;
    HRESULT reply_ = S_OK;
};
