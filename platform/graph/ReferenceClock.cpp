/*
 * Turns a derived clock's raw time into one that never steps back, and sets events when requested
 * times come due. AdviseTime queues a request and starts one worker thread at first need; the
 * worker and FireDueAdvises share FireDueLocked, which signals and removes due entries. The lock
 * guards the last time, the queue and the thread handle, and wake_ makes the worker work out its
 * wait again. Stopping is final, as exit_ is not cleared again.
 */
#include "platform/graph/ReferenceClock.h"

#include <algorithm>
#include <limits>

namespace {

// The longest the scheduler sleeps while an advise waits: the private time
// need not run at the pace of the system's clock.
constexpr uint32_t kMaxSchedulerWaitMs = 10;

}  // namespace

// last_ starts at the lowest value, so that a first private time of 0 or below still counts as
// movement.
CBaseReferenceClock::CBaseReferenceClock(const wchar_t* objectName, IUnknown* outer, HRESULT* result)
    : CUnknown(objectName, outer),
      last_(std::numeric_limits<REFERENCE_TIME>::min()),
      wake_(qn::os::CreateEvent(nullptr, false, false)) {
    if (wake_ == qn::os::kNullHandle && result != nullptr) {
        *result = E_OUTOFMEMORY;
    }
}

CBaseReferenceClock::~CBaseReferenceClock() {
    StopScheduler();
    if (wake_ != qn::os::kNullHandle) {
        qn::os::CloseHandle(wake_);
    }
}

HRESULT CBaseReferenceClock::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IReferenceClock) {
        return GetInterface(static_cast<IReferenceClock*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

REFERENCE_TIME CBaseReferenceClock::CurrentTimeLocked() {
    const REFERENCE_TIME now = GetPrivateTime();
    // Private times of 100, 80 and 120 are reported as 100, 100 and 120.
    if (now > last_) {
        last_ = now;
    }
    return last_;
}

HRESULT CBaseReferenceClock::GetTime(REFERENCE_TIME* time) {
    if (time == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    const REFERENCE_TIME before = last_;
    *time = CurrentTimeLocked();
    return *time == before ? S_FALSE : S_OK;
}

HRESULT CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                        DWORD_PTR* cookie) {
    if (cookie == nullptr || event == 0) {
        return E_POINTER;
    }
    *cookie = 0;
    REFERENCE_TIME due = 0;
    if (baseTime < 0 || streamTime < 0 || __builtin_add_overflow(baseTime, streamTime, &due)) {
        return E_INVALIDARG;
    }
    qn::os::ScopedLock lock(lock_);
    *cookie = nextCookie_++;
    // An advise already due is signaled here and not queued, so its cookie is used up and a later
    // Unadvise on it gives S_FALSE.
    if (due <= CurrentTimeLocked()) {
        qn::os::SetEvent(event);
        return S_OK;
    }
    advises_.push_back(Advise{*cookie, due, event});
    if (thread_ == qn::os::kNullHandle && !exit_) {
        thread_ = qn::os::CreateThread(&CBaseReferenceClock::SchedulerMain, this);
        if (thread_ == qn::os::kNullHandle) {
            // The lock has been held since the push, so the last entry is the one just added.
            advises_.pop_back();
            *cookie = 0;
            return E_OUTOFMEMORY;
        }
    }
    // The worker may be sleeping without limit or towards a later entry, so it has to look at the
    // queue again.
    qn::os::SetEvent(wake_);
    return S_OK;
}

HRESULT CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) { return E_NOTIMPL; }

HRESULT CBaseReferenceClock::Unadvise(DWORD_PTR cookie) {
    qn::os::ScopedLock lock(lock_);
    const auto it = std::find_if(advises_.begin(), advises_.end(), [&](const Advise& a) { return a.cookie == cookie; });
    if (it == advises_.end()) {
        return S_FALSE;
    }
    advises_.erase(it);
    return S_OK;
}

void CBaseReferenceClock::FireDueAdvises() {
    {
        qn::os::ScopedLock lock(lock_);
        FireDueLocked();
    }
    qn::os::SetEvent(wake_);
}

int CBaseReferenceClock::AdviseCount() {
    qn::os::ScopedLock lock(lock_);
    return static_cast<int>(advises_.size());
}

void CBaseReferenceClock::StopScheduler() {
    qn::os::Handle thread = qn::os::kNullHandle;
    {
        qn::os::ScopedLock lock(lock_);
        exit_ = true;
        thread = thread_;
        thread_ = qn::os::kNullHandle;
        advises_.clear();
    }
    // The wait comes after the lock is released: the worker needs that lock to see exit_, and
    // waiting inside it would hang. A second call finds a null handle and skips this.
    if (thread != qn::os::kNullHandle) {
        qn::os::SetEvent(wake_);
        qn::os::WaitForSingleObject(thread, qn::os::kInfinite);
        qn::os::CloseHandle(thread);
    }
}

uint32_t CBaseReferenceClock::SchedulerMain(void* self) {
    static_cast<CBaseReferenceClock*>(self)->RunScheduler();
    return 0;
}

uint32_t CBaseReferenceClock::FireDueLocked() {
    if (advises_.empty()) {
        return qn::os::kInfinite;
    }
    const REFERENCE_TIME now = CurrentTimeLocked();
    // In the order of their times, then of their advising.
    std::stable_sort(advises_.begin(), advises_.end(),
                     [](const Advise& a, const Advise& b) { return a.time < b.time; });
    std::size_t fired = 0;
    while (fired < advises_.size() && advises_[fired].time <= now) {
        qn::os::SetEvent(advises_[fired].event);
        ++fired;
    }
    // After the sort the due entries form a prefix, so one erase removes them all.
    advises_.erase(advises_.begin(), advises_.begin() + static_cast<std::ptrdiff_t>(fired));
    if (advises_.empty()) {
        return qn::os::kInfinite;
    }
    const REFERENCE_TIME left = advises_.front().time - now;
    // Rounds 100-ns units up to milliseconds, so the worker does not wake just short of the time:
    // 15,000 left gives 2 ms, and 500,000 gives 50, cut to 10.
    const REFERENCE_TIME ms = (left + 9999) / 10000;
    return static_cast<uint32_t>(std::clamp<REFERENCE_TIME>(ms, 1, kMaxSchedulerWaitMs));
}

void CBaseReferenceClock::RunScheduler() {
    for (;;) {
        uint32_t waitMs = 0;
        {
            qn::os::ScopedLock lock(lock_);
            if (exit_) {
                return;
            }
            waitMs = FireDueLocked();
        }
        // Waits without the lock. A wake set between the unlock and this wait is not lost, because
        // the event stays set until a wait takes it.
        qn::os::WaitForSingleObject(wake_, waitMs);
    }
}
