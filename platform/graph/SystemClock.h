// The system's reference clock: the 100-ns monotonic clock of the machine.
#pragma once

#include "platform/graph/ReferenceClock.h"

class CSystemClock final : public CBaseReferenceClock {
public:
    CSystemClock(IUnknown* outer, HRESULT* result);
    ~CSystemClock() override;

    // The creation function of a factory table entry (CLSID_SystemClock).
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

protected:
    REFERENCE_TIME GetPrivateTime() override;
};
