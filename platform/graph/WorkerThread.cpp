#include "platform/graph/WorkerThread.h"

CWorkerThread::CWorkerThread()
    : requestEvent_(qn::os::CreateEvent(nullptr, true, false)),
      replyEvent_(qn::os::CreateEvent(nullptr, false, false)) {}

CWorkerThread::~CWorkerThread() {
    Close();
    qn::os::CloseHandle(requestEvent_);
    qn::os::CloseHandle(replyEvent_);
}

bool CWorkerThread::Create() {
    qn::os::ScopedLock lock(callerLock_);
    if (thread_ != qn::os::kNullHandle || requestEvent_ == qn::os::kNullHandle || replyEvent_ == qn::os::kNullHandle) {
        return false;
    }
    // A new thread starts with no request waiting and no answer given.
    qn::os::ResetEvent(requestEvent_);
    qn::os::ResetEvent(replyEvent_);
    thread_ = qn::os::CreateThread(&CWorkerThread::Main, this);
    return thread_ != qn::os::kNullHandle;
}

uint32_t CWorkerThread::Main(void* self) { return static_cast<CWorkerThread*>(self)->ThreadProc(); }

HRESULT CWorkerThread::CallWorker(DWORD request) {
    qn::os::ScopedLock lock(callerLock_);
    if (thread_ == qn::os::kNullHandle) {
        return E_FAIL;
    }
    request_ = request;
    qn::os::SetEvent(requestEvent_);
    // The thread may end without answering (its body returned): its end
    // answers too.
    const qn::os::Handle waits[] = {replyEvent_, thread_};
    const qn::os::WaitOutcome outcome = qn::os::WaitForMultipleObjects(waits, 2, false, qn::os::kInfinite);
    if (outcome.result == qn::os::WaitResult::Signaled && outcome.index == 0) {
        return reply_;
    }
    // A thread that answered and ended at once can be seen ended first: its
    // answer is still this request's (left waiting, the next call would take
    // it for its own).
    if (qn::os::WaitForSingleObject(replyEvent_, 0) == qn::os::WaitResult::Signaled) {
        return reply_;
    }
    qn::os::ResetEvent(requestEvent_);
    return E_FAIL;
}

void CWorkerThread::Close() {
    qn::os::Handle thread = qn::os::kNullHandle;
    {
        qn::os::ScopedLock lock(callerLock_);
        thread = thread_;
        thread_ = qn::os::kNullHandle;
    }
    if (thread != qn::os::kNullHandle) {
        qn::os::WaitForSingleObject(thread, qn::os::kInfinite);
        qn::os::CloseHandle(thread);
    }
}

DWORD CWorkerThread::GetRequest() {
    qn::os::WaitForSingleObject(requestEvent_, qn::os::kInfinite);
    qn::os::ResetEvent(requestEvent_);
    return request_;
}

bool CWorkerThread::CheckRequest(DWORD* request) {
    if (qn::os::WaitForSingleObject(requestEvent_, 0) != qn::os::WaitResult::Signaled) {
        return false;
    }
    if (request != nullptr) {
        *request = request_;
    }
    return true;
}

void CWorkerThread::WaitForRequest(uint32_t ms) { qn::os::WaitForSingleObject(requestEvent_, ms); }

void CWorkerThread::Reply(HRESULT result) {
    reply_ = result;
    qn::os::SetEvent(replyEvent_);
}
