// The base of every filter: state, start time, clock, the graph it joined and
// its pins (which derived classes own and count).
//
// State changes and the pin list are guarded by the lock the derived class
// hands in (the filter's interface lock). A filter keeps no reference to its
// graph or the graph's event sink: the graph owns the filter.
#pragma once

#include <atomic>
#include <string>

#include "platform/com/ObjectBase.h"
#include "platform/graph/StreamInterfaces.h"
#include "platform/os/Os.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    CBaseFilter(const wchar_t* objectName, IUnknown* outer, qn::os::CriticalSection* lock, REFCLSID clsid);
    ~CBaseFilter() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // The pins, counted from 0; null past the end.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;

    // IMediaFilter. Stop makes every pin inactive; Pause from stopped makes
    // the connected pins active; Run from stopped pauses first.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter. FindPin compares the pins' ids (their names by default).
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;

    // Stream time: the clock's time less the start time (VFW_E_NO_CLOCK
    // without a clock).
    virtual HRESULT StreamTime(REFERENCE_TIME* time);
    // Sends an event to the graph's sink; E_NOTIMPL outside a graph. An
    // EC_COMPLETE without a filter parameter names this filter.
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

    bool IsActive() const { return state_.load() != State_Stopped; }
    bool IsStopped() const { return state_.load() == State_Stopped; }
    FILTER_STATE State() const { return state_.load(); }
    REFERENCE_TIME StartTime() const { return start_; }
    // The clock the filter runs on (no reference added), or null.
    IReferenceClock* Clock() const { return clock_.load(); }
    IFilterGraph* Graph() const { return graph_; }
    IMediaEventSink* EventSink() const { return sink_.load(); }
    const std::wstring& FilterName() const { return name_; }
    qn::os::CriticalSection* FilterLock() const { return lock_; }

    // Enumerators of the pins notice a change of this number.
    LONG PinVersion() const { return pinVersion_.load(); }
    void IncrementPinVersion() { pinVersion_.fetch_add(1); }

protected:
    // State changes of derived classes go through here, so that readers on
    // other threads see them.
    void SetState(FILTER_STATE state) { state_.store(state); }
    void SetStartTime(REFERENCE_TIME start) { start_ = start; }

private:
    qn::os::CriticalSection* lock_;
    CLSID clsid_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    REFERENCE_TIME start_ = 0;
    // Read by streaming threads without the lock.
    std::atomic<IReferenceClock*> clock_{nullptr};  // one reference
    IFilterGraph* graph_ = nullptr;                 // none
    std::atomic<IMediaEventSink*> sink_{nullptr};   // none
    std::wstring name_;
    std::atomic<LONG> pinVersion_{1};
};
