// The graph's event queue and its end-of-stream count.
//
// Filters post from their streaming threads; the application takes events on
// its own thread. The queue is bounded: when full, the oldest event goes and
// is counted. EC_COMPLETE from the renderers is folded into one: it goes out
// once per run, when every renderer of the run has completed (a renderer that
// completes again counts once); the count restarts with Arm, and a stop
// (Disarm) takes back a completion nobody has read.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/graph/FilterInterfaces.h"
#include "platform/os/Os.h"

namespace qn::graph {

class EventQueue {
public:
    static constexpr std::size_t kCapacity = 256;

    EventQueue();
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // A filter's event (EC_COMPLETE is counted, the rest queued).
    void Post(LONG code, LONG_PTR param1, LONG_PTR param2);
    // The oldest event; false when none came within `timeoutMs`.
    bool Take(LONG* code, LONG_PTR* param1, LONG_PTR* param2, uint32_t timeoutMs);
    // Set while events wait.
    qn::os::Handle Handle() const { return ready_; }

    // A new run (or a seek): these renderers (their IUnknown identities, not
    // referenced) each owe one completion. With none, EC_COMPLETE from any
    // filter passes once.
    void Arm(std::vector<IUnknown*> renderers);
    // Forgets the renderers (the graph stopped); late completions are dropped,
    // and so is the run's EC_COMPLETE if it waits unread: a graph stopped at
    // its stream's very end and run again (with another file, say) would
    // otherwise report the new run ended as soon as it starts.
    void Disarm();
    // Empties the queue (the graph is going away or stopped).
    void Clear();

    std::size_t Dropped();
    std::size_t Size();

private:
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    void PushLocked(const Event& event);
    void CountCompletionLocked(LONG_PTR param1, LONG_PTR param2);

    std::mutex mutex_;
    std::deque<Event> events_;
    std::size_t dropped_ = 0;
    qn::os::Handle ready_;
    bool armed_ = false;
    bool completeSent_ = false;
    HRESULT completeResult_ = S_OK;
    std::vector<IUnknown*> pending_;    // renderers that have not completed
    std::vector<IUnknown*> renderers_;  // every renderer of the run
};

}  // namespace qn::graph
