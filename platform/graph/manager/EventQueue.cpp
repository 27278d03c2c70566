/*
 * One mutex guards both the queued events and the state of the completion count, while the ready_
 * event tells waiting readers whether the queue holds anything. Post sends EC_COMPLETE through
 * CountCompletionLocked and queues other codes directly; both ways end in PushLocked, and Take
 * removes from the front. Completions count only between Arm and Disarm. Methods named Locked need
 * the mutex held by the caller.
 */
#include "platform/graph/manager/EventQueue.h"

#include <algorithm>

#include "platform/com/ComPtr.h"

namespace qn::graph {

namespace {

// The identity of the filter an EC_COMPLETE names, or null.
IUnknown* IdentityOf(LONG_PTR param) {
    auto* filter = reinterpret_cast<IBaseFilter*>(param);
    if (filter == nullptr) {
        return nullptr;
    }
    IUnknown* identity = nullptr;
    if (FAILED(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || identity == nullptr) {
        return nullptr;
    }
    // The renderer lives while the graph holds it; only the address is compared.
    identity->Release();
    return identity;
}

}  // namespace

// A manual-reset event, initially unset: it stays set for all readers until the queue is emptied.
EventQueue::EventQueue() : ready_(qn::os::CreateEvent(nullptr, true, false)) {}

EventQueue::~EventQueue() {
    if (ready_ != qn::os::kNullHandle) {
        qn::os::CloseHandle(ready_);
    }
}

void EventQueue::PushLocked(const Event& event) {
    // At 256 events the oldest goes before the new one is added, so the size never passes
    // kCapacity.
    if (events_.size() >= kCapacity) {
        events_.pop_front();
        ++dropped_;
    }
    events_.push_back(event);
    qn::os::SetEvent(ready_);
}

void EventQueue::Post(LONG code, LONG_PTR param1, LONG_PTR param2) {
    if (code == EC_COMPLETE) {
        // The sender is looked up before the lock: a query may not run under it.
        IUnknown* sender = IdentityOf(param2);
        std::lock_guard<std::mutex> lock(mutex_);
        CountCompletionLocked(param1, reinterpret_cast<LONG_PTR>(sender));
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    PushLocked({code, param1, param2});
}

void EventQueue::CountCompletionLocked(LONG_PTR param1, LONG_PTR sender) {
    if (!armed_ || completeSent_) {
        return;
    }
    // The first failure is kept and becomes the result of the single event: completions with S_OK
    // and then E_FAIL go out as E_FAIL.
    if (FAILED(static_cast<HRESULT>(param1)) && SUCCEEDED(completeResult_)) {
        completeResult_ = static_cast<HRESULT>(param1);
    }
    if (!renderers_.empty()) {
        auto* identity = reinterpret_cast<IUnknown*>(sender);
        const auto it = std::find(pending_.begin(), pending_.end(), identity);
        if (it == pending_.end()) {
            return;  // not a renderer of the run, or a repeat
        }
        pending_.erase(it);
        // With A and B pending, A leaves B, a second A is not found and returns above, and B
        // empties the list and lets the event out.
        if (!pending_.empty()) {
            return;
        }
    }
    completeSent_ = true;
    PushLocked({EC_COMPLETE, completeResult_, 0});
}

bool EventQueue::Take(LONG* code, LONG_PTR* param1, LONG_PTR* param2, uint32_t timeoutMs) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!events_.empty()) {
                const Event event = events_.front();
                events_.pop_front();
                // Reset under the same lock that PushLocked sets it under, so no event can slip in
                // between the test and the reset.
                if (events_.empty()) {
                    qn::os::ResetEvent(ready_);
                }
                *code = event.code;
                *param1 = event.param1;
                *param2 = event.param2;
                return true;
            }
        }
        if (timeoutMs == 0 || qn::os::WaitForSingleObject(ready_, timeoutMs) != qn::os::WaitResult::Signaled) {
            return false;
        }
        // Another reader may have taken it: look once more, without waiting again.
        timeoutMs = 0;
    }
}

void EventQueue::Arm(std::vector<IUnknown*> renderers) {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    completeSent_ = false;
    completeResult_ = S_OK;
    renderers_ = std::move(renderers);
    // pending_ shrinks as renderers complete; renderers_ stays whole, so an empty one still means
    // that the run began with none.
    pending_ = renderers_;
}

void EventQueue::Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    renderers_.clear();
    pending_.clear();
    std::erase_if(events_, [](const Event& e) { return e.code == EC_COMPLETE; });
    if (events_.empty()) {
        qn::os::ResetEvent(ready_);
    }
}

void EventQueue::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The completion count is left alone: clearing does not allow a second EC_COMPLETE in the same
    // run.
    events_.clear();
    qn::os::ResetEvent(ready_);
}

std::size_t EventQueue::Dropped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

std::size_t EventQueue::Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

}  // namespace qn::graph
