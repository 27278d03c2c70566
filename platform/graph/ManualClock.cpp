/*
 * Holds a settable time in an atomic and, after each change, fires the base clock's due advises on
 * the caller's own thread.
 */
#include "platform/graph/ManualClock.h"

#include <new>

CManualClock::CManualClock(IUnknown* outer, HRESULT* result) : CBaseReferenceClock(L"manual clock", outer, result) {}

// Joins the scheduler thread while time_ still exists, because that thread reads it through
// GetPrivateTime.
CManualClock::~CManualClock() { StopScheduler(); }

CManualClock* CManualClock::Create() {
    HRESULT hr = S_OK;
    auto* clock = new (std::nothrow) CManualClock(nullptr, &hr);
    if (clock == nullptr) {
        return nullptr;
    }
    if (FAILED(hr)) {
        delete clock;
        return nullptr;
    }
    clock->NonDelegatingAddRef();
    return clock;
}

void CManualClock::SetTime(REFERENCE_TIME time) {
    // Stored first, so that the firing pass compares against the new time.
    time_.store(time);
    FireDueAdvises();
}

void CManualClock::Advance(REFERENCE_TIME delta) { SetTime(time_.load() + delta); }

int CManualClock::PendingAdvises() { return AdviseCount(); }

REFERENCE_TIME CManualClock::GetPrivateTime() { return time_.load(); }
