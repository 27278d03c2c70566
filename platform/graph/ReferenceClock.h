// The base of reference clocks: a time that never goes back, built on the
// derived clock's private time, and timed events set by a scheduler thread.
//
// GetPrivateTime runs under the clock's lock, from callers of GetTime and from
// the scheduler. The scheduler thread starts at the first advise and polls the
// time while advises wait (a clock whose time moves in steps, such as a manual
// one, fires them with FireDueAdvises). A derived clock whose private time reads
// its own members calls StopScheduler in its destructor.
//
// The clock may be aggregated (a member of a filter): its IUnknown calls then
// go to the outer object.
#pragma once

#include <vector>

#include "platform/com/ObjectBase.h"
#include "platform/graph/FilterInterfaces.h"
#include "platform/os/Os.h"

class CBaseReferenceClock : public CUnknown, public IReferenceClock {
public:
    CBaseReferenceClock(const wchar_t* objectName, IUnknown* outer, HRESULT* result);
    ~CBaseReferenceClock() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // The private time, held where it steps back: S_FALSE when it did not
    // move since the last reading.
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override;
    // E_INVALIDARG for a time below 0 or beyond the range; an event already due
    // is set at once.
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                         DWORD_PTR* cookie) override;
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HEVENT semaphore,
                                             DWORD_PTR* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) override;

protected:
    // The clock's own time in 100-ns units (called under ClockLock()).
    virtual REFERENCE_TIME GetPrivateTime() = 0;
    qn::os::CriticalSection& ClockLock() { return lock_; }
    // Sets the events that are due now, on the calling thread, and makes the
    // scheduler look at the time again.
    void FireDueAdvises();
    // Advises waiting to fire.
    int AdviseCount();
    // Ends the scheduler thread (advises still waiting never fire).
    void StopScheduler();

private:
    struct Advise {
        DWORD_PTR cookie;
        REFERENCE_TIME time;
        HEVENT event;
    };
    static uint32_t SchedulerMain(void* self);
    void RunScheduler();
    REFERENCE_TIME CurrentTimeLocked();
    // Sets the events that are due; the wait until the next one, in ms.
    uint32_t FireDueLocked();

    qn::os::CriticalSection lock_;
    REFERENCE_TIME last_;
    std::vector<Advise> advises_;
    DWORD_PTR nextCookie_ = 1;
    qn::os::Handle wake_;
    qn::os::Handle thread_ = qn::os::kNullHandle;
    bool exit_ = false;
};
