/*
 * Feeds the machine's monotonic time to the base reference clock, and builds the clock object for
 * a class factory.
 */
#include "platform/graph/SystemClock.h"

#include <new>

CSystemClock::CSystemClock(IUnknown* outer, HRESULT* result) : CBaseReferenceClock(L"system clock", outer, result) {}

// Stopped here because the GetPrivateTime override is out of reach once this destructor has run.
CSystemClock::~CSystemClock() { StopScheduler(); }

CUnknown* CSystemClock::CreateInstance(IUnknown* outer, HRESULT* result) {
    HRESULT hr = S_OK;
    auto* clock = new (std::nothrow) CSystemClock(outer, &hr);
    if (clock == nullptr) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    if (FAILED(hr)) {
        delete clock;
        *result = hr;
        return nullptr;
    }
    return clock;
}

REFERENCE_TIME CSystemClock::GetPrivateTime() { return static_cast<REFERENCE_TIME>(qn::os::MonotonicTime100ns()); }
