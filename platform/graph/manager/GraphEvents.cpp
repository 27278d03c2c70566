// Events: filters post through IMediaEventSink (from any thread); the
// application takes them one at a time. No window message is ever posted:
// the notify window is kept for the caller's sake only.
#include <chrono>

#include "platform/graph/manager/FilterGraph.h"

namespace qn::graph {

// Queues events from filters and hands them to the application from the same queue, events_,
// either singly through GetEvent or in WaitForCompletion, which draws events until one ends the
// run. The two readers compete: an event taken by one is gone for the other. Queue calls are made
// without holding lock_, while the notify settings are plain fields guarded by it.
HRESULT CFilterGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
    events_.Post(code, param1, param2);
    return S_OK;
}

HRESULT CFilterGraph::GetEventHandle(OAEVENT* handle) {
    if (handle == nullptr) {
        return E_POINTER;
    }
    *handle = static_cast<OAEVENT>(events_.Handle());
    return S_OK;
}

HRESULT CFilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) {
    if (code == nullptr || param1 == nullptr || param2 == nullptr) {
        return E_POINTER;
    }
    // Any negative timeout means no limit; without this test the cast would turn -2 into a wait of
    // some 49 days.
    const uint32_t wait = timeoutMs < 0 ? qn::os::kInfinite : static_cast<uint32_t>(timeoutMs);
    if (!events_.Take(code, param1, param2, wait)) {
        *code = 0;
        *param1 = 0;
        *param2 = 0;
        return E_ABORT;
    }
    return S_OK;
}

HRESULT CFilterGraph::WaitForCompletion(LONG timeoutMs, LONG* code) {
    if (code == nullptr) {
        return E_POINTER;
    }
    *code = 0;
    {
        // The state is tested once and lock_ is released before the wait, since holding it would
        // block other threads' calls on the graph for as long as the wait lasts.
        std::lock_guard<std::recursive_mutex> lock(lock_);
        if (state_ != State_Running) {
            return VFW_E_WRONG_STATE;
        }
    }
    // A fixed end time keeps other events from restarting the timeout: with 1000 ms asked and an
    // event after 300 ms, the next wait is about 700 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        uint32_t wait = qn::os::kInfinite;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Once the deadline has passed the wait is 0, as a negative count would become a huge
            // unsigned one.
            wait = left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0;
        }
        LONG event = 0;
        LONG_PTR p1 = 0;
        LONG_PTR p2 = 0;
        if (!events_.Take(&event, &p1, &p2, wait)) {
            return E_ABORT;
        }
        // Other events are dropped here, so a caller that needs them must read GetEvent instead.
        if (event == EC_COMPLETE || event == EC_ERRORABORT) {
            *code = event;
            return S_OK;
        }
    }
}

HRESULT CFilterGraph::CancelDefaultHandling(LONG) { return S_OK; }
HRESULT CFilterGraph::RestoreDefaultHandling(LONG) { return S_OK; }

// The kit's events carry numbers and filter pointers the graph holds: nothing to free.
HRESULT CFilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT CFilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    notifyWindow_ = window;
    notifyMessage_ = message;
    notifyData_ = instanceData;
    return S_OK;
}

HRESULT CFilterGraph::SetNotifyFlags(LONG flags) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    notifyFlags_ = flags;
    return S_OK;
}

HRESULT CFilterGraph::GetNotifyFlags(LONG* flags) {
    if (flags == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    *flags = notifyFlags_;
    return S_OK;
}

}  // namespace qn::graph
