// A reference clock whose time moves only when its owner sets it: tests run
// graphs on it without waiting for real time.
#pragma once

#include <atomic>

#include "platform/graph/ReferenceClock.h"

class CManualClock final : public CBaseReferenceClock {
public:
    CManualClock(IUnknown* outer, HRESULT* result);
    ~CManualClock() override;

    // A clock with no outer object, one reference for the caller (null when it
    // could not be made).
    static CManualClock* Create();

    // Sets the private time (it may step back; GetTime holds) and fires the
    // advises that are due.
    void SetTime(REFERENCE_TIME time);
    void Advance(REFERENCE_TIME delta);
    REFERENCE_TIME PrivateTime() const { return time_.load(); }
    // Advises waiting to fire.
    int PendingAdvises();

protected:
    REFERENCE_TIME GetPrivateTime() override;

private:
    std::atomic<REFERENCE_TIME> time_{0};
};
