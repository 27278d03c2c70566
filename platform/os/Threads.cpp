// Threads: creation and exit codes, thread ids, and the Windows-style
// priorities mapped onto the scheduling the process may use.
#include "platform/os/Os.h"
#include "platform/os/OsInternal.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qn::os {
namespace detail {

// Runs each created thread through a ThreadObject that its handle and the thread itself share.
// CreateThread starts Trampoline and waits for it to publish the thread id; Trampoline then runs
// the procedure, stores the exit code and signals the event on which waits for the thread rest.
// Priority calls on kCurrentThread use thread-local values, while calls on other handles look up
// the object and use its fields.
int32_t CurrentTid() {
    thread_local int32_t tid = static_cast<int32_t>(::syscall(SYS_gettid));
    return tid;
}

}  // namespace detail

using namespace detail;

namespace {

class ThreadObject final : public Object {
public:
    ThreadObject() : Object(ObjectKind::Thread) { ended_ = CreateEvent(nullptr, true, false); }
    ~ThreadObject() override { CloseHandle(ended_); }

    WaitResult Acquire(const Deadline& deadline) override {
        const uint64_t remaining = deadline.Remaining100ns();
        // Rounds up to whole milliseconds, so that a wait with 1 unit of 100 ns left still asks
        // for 1 ms and not 0. The cap of kInfinite - 1 keeps a very long finite wait from turning
        // into an endless one.
        const uint32_t ms = deadline.Infinite()
                                ? kInfinite
                                : static_cast<uint32_t>(std::min<uint64_t>((remaining + 9999) / 10000, kInfinite - 1));
        return WaitForSingleObject(ended_, ms);
    }
    WaitResult TryAcquire() override { return WaitForSingleObject(ended_, 0); }

    void OnClose() override {
        // A thread that has ended is joined, so nothing of it runs after its handle is gone.
        bool expected = false;
        // The thread must be joined or detached once, and the exchange on detachedOrJoined_
        // decides who does it. When this runs inside the thread's own procedure, finished_ is
        // still false, so the thread detaches and never joins itself.
        if (finished_.load(std::memory_order_acquire)) {
            if (detachedOrJoined_.compare_exchange_strong(expected, true)) {
                pthread_join(thread_, nullptr);
            }
        } else if (detachedOrJoined_.compare_exchange_strong(expected, true)) {
            pthread_detach(thread_);
        }
    }

    // Takes over the heap-allocated reference that CreateThread passes in and holds it until the
    // thread returns, so the object outlives a handle closed early.
    static void* Trampoline(void* p) {
        auto* self = static_cast<std::shared_ptr<ThreadObject>*>(p);
        std::shared_ptr<ThreadObject> obj = std::move(*self);
        delete self;
        {
            // Storing the id under the lock keeps the creator from testing it, finding 0 and then
            // missing the notification before it sleeps.
            std::lock_guard<std::mutex> g(obj->startedLock_);
            obj->tid_.store(CurrentTid(), std::memory_order_release);
        }
        obj->started_.notify_all();
        const uint32_t code = obj->proc_(obj->arg_);
        // The order matters: a reader that sees finished_ set also sees the exit code, and a
        // waiter woken by the event finds both in place.
        obj->exitCode_.store(code, std::memory_order_release);
        obj->finished_.store(true, std::memory_order_release);
        SetEvent(obj->ended_);
        return nullptr;
    }

    ThreadProc proc_ = nullptr;
    void* arg_ = nullptr;
    pthread_t thread_{};
    Handle ended_ = kNullHandle;
    std::atomic<int32_t> tid_{0};
    // Signalled once the new thread has stored its id.
    std::mutex startedLock_;
    std::condition_variable started_;
    std::atomic<uint32_t> exitCode_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> detachedOrJoined_{false};
    std::atomic<int> priority_{kThreadPriorityNormal};
    // Guards granted_, a string that one thread may replace while another copies it.
    std::mutex grantedLock_;
    std::string granted_ = "normal";
};

// What the calling thread last asked for and got through kCurrentThread; the fields of its
// ThreadObject are not touched by such calls.
thread_local int tlsRequestedPriority = kThreadPriorityNormal;
thread_local std::string tlsGranted = "normal";
std::atomic<bool> g_priorityLogged{false};

// Applies a priority to a thread; returns what was granted.
std::string ApplyPriority(pthread_t thread, int32_t tid, int priority) {
    // Every priority below the highest is treated alike, as ordinary scheduling, for which Linux
    // accepts only a sched_priority of 0.
    if (priority < kThreadPriorityHighest) {
        sched_param sp{};
        sp.sched_priority = 0;
        pthread_setschedparam(thread, SCHED_OTHER, &sp);
        return "normal";
    }
    std::string granted;
    sched_param sp{};
    const int maxPrio = sched_get_priority_max(SCHED_FIFO);
    const int minPrio = sched_get_priority_min(SCHED_FIFO);
    // With the Linux range of 1 to 99, time-critical gets 98 and the highest ordinary priority
    // gets 50.
    sp.sched_priority = priority >= kThreadPriorityTimeCritical ? maxPrio - 1 : (minPrio + maxPrio) / 2;
    if (pthread_setschedparam(thread, SCHED_FIFO, &sp) == 0) {
        granted = "realtime";
    } else {
        // Not permitted: the lowest nice value the process may use.
        const int target = priority >= kThreadPriorityTimeCritical ? -20 : -10;
        granted = "normal";
        // An id of 0 would make setpriority act on the caller instead of the given thread.
        if (tid != 0) {
            // Climbs from the strongest value towards 0 and keeps the first one allowed. If the
            // process may go down to -10, a time-critical request fails from -20 to -11 and ends
            // as "nice -10"; if none is allowed, the result stays "normal".
            for (int nice = target; nice < 0; ++nice) {
                if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0) {
                    granted = "nice " + std::to_string(nice);
                    break;
                }
            }
        }
    }
    bool expected = false;
    // The priority is tested first, so a lesser request does not use up the single log line of the
    // process.
    if (priority >= kThreadPriorityTimeCritical && g_priorityLogged.compare_exchange_strong(expected, true)) {
        LogLine("Time-critical thread priority granted as " + granted);
    }
    return granted;
}

}  // namespace

Handle CreateThread(ThreadProc proc, void* arg, uint32_t* threadId) {
    if (proc == nullptr) {
        return kNullHandle;
    }
    auto obj = std::make_shared<ThreadObject>();
    obj->proc_ = proc;
    obj->arg_ = arg;
    // pthread_create passes a bare pointer, so the new thread's own reference travels in a heap
    // object. Trampoline deletes it, or the failure branch below does when no thread was started.
    auto* carrier = new std::shared_ptr<ThreadObject>(obj);
    if (pthread_create(&obj->thread_, nullptr, &ThreadObject::Trampoline, carrier) != 0) {
        delete carrier;
        return kNullHandle;
    }
    // The thread id is known before the handle is handed out. The creator
    // sleeps until the new thread has run: spinning on a yield costs the CPU
    // the new thread needs on a busy machine.
    {
        std::unique_lock<std::mutex> l(obj->startedLock_);
        obj->started_.wait(l, [&] { return obj->tid_.load(std::memory_order_acquire) != 0; });
    }
    if (threadId != nullptr) {
        *threadId = static_cast<uint32_t>(obj->tid_.load());
    }
    return Register(obj);
}

// Fails for a thread still running as well as for a handle that is no thread, and leaves *exitCode
// untouched in both cases.
bool GetExitCodeThread(Handle thread, uint32_t* exitCode) {
    auto obj = Lookup(thread);
    if (!obj || obj->kind() != ObjectKind::Thread) {
        return false;
    }
    auto* t = static_cast<ThreadObject*>(obj.get());
    if (!t->finished_.load(std::memory_order_acquire)) {
        return false;
    }
    if (exitCode != nullptr) {
        *exitCode = t->exitCode_.load();
    }
    return true;
}

uint32_t GetCurrentThreadId() { return static_cast<uint32_t>(CurrentTid()); }

bool SetThreadPriority(Handle thread, int priority) {
    if (thread == kCurrentThread) {
        tlsRequestedPriority = priority;
        tlsGranted = ApplyPriority(pthread_self(), CurrentTid(), priority);
        return true;
    }
    auto obj = Lookup(thread);
    if (!obj || obj->kind() != ObjectKind::Thread) {
        return false;
    }
    auto* t = static_cast<ThreadObject*>(obj.get());
    // Stored before the check for an ended thread, so GetThreadPriority reports the latest request
    // even when there is nothing left to schedule.
    t->priority_.store(priority);
    if (t->finished_.load()) {
        return true;
    }
    const std::string granted = ApplyPriority(t->thread_, t->tid_.load(), priority);
    std::lock_guard<std::mutex> g(t->grantedLock_);
    t->granted_ = granted;
    return true;
}

int GetThreadPriority(Handle thread) {
    if (thread == kCurrentThread) {
        return tlsRequestedPriority;
    }
    auto obj = Lookup(thread);
    if (!obj || obj->kind() != ObjectKind::Thread) {
        return kThreadPriorityNormal;
    }
    return static_cast<ThreadObject*>(obj.get())->priority_.load();
}

// Tells what the system allowed, not what was asked for: "realtime", "nice" with its value, or
// "normal", which is also the answer for a handle that is no thread.
std::string GrantedScheduling(Handle thread) {
    if (thread == kCurrentThread) {
        return tlsGranted;
    }
    auto obj = Lookup(thread);
    if (!obj || obj->kind() != ObjectKind::Thread) {
        return "normal";
    }
    auto* t = static_cast<ThreadObject*>(obj.get());
    std::lock_guard<std::mutex> g(t->grantedLock_);
    return t->granted_;
}

}  // namespace qn::os
