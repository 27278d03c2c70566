/*
 * Moves a filter and its connected pins between stopped, paused and running, and keeps the clock,
 * graph and event sink the filter works with. A state change walks the connected pins first and
 * stores the new state last, so a pin asked during the walk still sees the old state. The pins are
 * reached through the virtual GetPinCount and GetPin, which leaves the pin list to the derived
 * class. The clock is held with a reference, while the graph and its sink are held without one and
 * replaced in JoinFilterGraph.
 */
#include "platform/graph/BaseFilter.h"

#include <cwchar>

#include "platform/com/Runtime.h"
#include "platform/graph/BasePin.h"
#include "platform/graph/Enumerators.h"

CBaseFilter::CBaseFilter(const wchar_t* objectName, IUnknown* outer, qn::os::CriticalSection* lock, REFCLSID clsid)
    : CUnknown(objectName, outer), lock_(lock), clsid_(clsid) {}

CBaseFilter::~CBaseFilter() {
    if (IReferenceClock* clock = clock_.load()) {
        clock->Release();
    }
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IBaseFilter) {
        return GetInterface(static_cast<IBaseFilter*>(this), object);
    }
    if (riid == IID_IMediaFilter) {
        return GetInterface(static_cast<IMediaFilter*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) {
        return E_POINTER;
    }
    *clsid = clsid_;
    return S_OK;
}

HRESULT CBaseFilter::Stop() {
    qn::os::ScopedLock lock(lock_);
    HRESULT result = S_OK;
    if (!IsStopped()) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin != nullptr && pin->IsConnected()) {
                const HRESULT hr = pin->Inactive();
                // One pin's failure does not end the walk: the remaining pins still become
                // inactive and the filter still ends up stopped. The caller gets the first
                // failure, and later ones are dropped.
                if (FAILED(hr) && SUCCEEDED(result)) {
                    result = hr;
                }
            }
        }
    }
    SetState(State_Stopped);
    return result;
}

HRESULT CBaseFilter::Pause() {
    qn::os::ScopedLock lock(lock_);
    // Only a start from stopped activates pins. Going from running back to paused changes nothing
    // but the state.
    if (IsStopped()) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin != nullptr && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                // Returning before SetState leaves the filter stopped, so the next Pause walks all
                // the connected pins again.
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
    }
    SetState(State_Paused);
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
    // Pause takes this same lock again on the same thread, so the lock handed in must allow nested
    // entry.
    qn::os::ScopedLock lock(lock_);
    if (IsStopped()) {
        // Through the virtual Pause, so that derived filters cue as they pause.
        const HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Set before the pins run, so that a pin asking for the stream time inside its Run already
    // gets one based on the new start.
    SetStartTime(start);
    // Run on a running filter only moves the start time; the pins are not told again.
    if (State() != State_Running) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin != nullptr && pin->IsConnected()) {
                const HRESULT hr = pin->Run(start);
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
    }
    SetState(State_Running);
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    *state = State();
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    qn::os::ScopedLock lock(lock_);
    // The new clock gains its reference before the old one loses its own, so setting the same
    // clock twice cannot destroy it in between. A null clock leaves the filter without one.
    if (clock != nullptr) {
        clock->AddRef();
    }
    if (IReferenceClock* old = clock_.exchange(clock)) {
        old->Release();
    }
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (clock == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    *clock = clock_.load();
    // The caller owns this reference. Having no clock is no error: the result is then S_OK with a
    // null pointer.
    if (*clock != nullptr) {
        (*clock)->AddRef();
    }
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) {
    if (pins == nullptr) {
        return E_POINTER;
    }
    auto* e = new CEnumPins(this);
    return GetInterface(static_cast<IEnumPins*>(e), reinterpret_cast<void**>(pins));
}

HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (id == nullptr || pin == nullptr) {
        return E_POINTER;
    }
    *pin = nullptr;
    qn::os::ScopedLock lock(lock_);
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* candidate = GetPin(i);
        if (candidate == nullptr) {
            continue;
        }
        LPWSTR candidateId = nullptr;
        // A pin that cannot give its id is passed over, so it does not hide a match further on. If
        // two pins share an id, the lower index wins.
        if (FAILED(candidate->QueryId(&candidateId))) {
            continue;
        }
        const bool same = std::wcscmp(candidateId, id) == 0;
        // The id is a task memory string owned by this loop, so it is freed before either outcome
        // of the comparison.
        CoTaskMemFree(candidateId);
        if (same) {
            return GetInterface(static_cast<IPin*>(candidate), reinterpret_cast<void**>(pin));
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock lock(lock_);
    std::wcsncpy(info->achName, name_.c_str(), MAX_FILTER_NAME - 1);
    // wcsncpy writes no terminator when the name fills the space, so a long name is cut to
    // MAX_FILTER_NAME - 1 characters and ended here.
    info->achName[MAX_FILTER_NAME - 1] = L'\0';
    info->pGraph = graph_;
    if (graph_ != nullptr) {
        // The caller must release pGraph, although the filter itself holds no reference to the
        // graph.
        graph_->AddRef();
    }
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    qn::os::ScopedLock lock(lock_);
    graph_ = graph;
    // Cleared first, so that leaving the graph, or joining one without an event sink, makes
    // NotifyEvent answer E_NOTIMPL instead of calling the former sink.
    sink_ = nullptr;
    if (graph != nullptr) {
        // The graph owns the filter, so the sink is held without a reference.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(QN_IID_PPV_ARGS(&sink))) && sink != nullptr) {
            sink_.store(sink);
            sink->Release();
        }
        name_ = name != nullptr ? name : L"";
    } else {
        name_.clear();
    }
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME* time) {
    if (time == nullptr) {
        return E_POINTER;
    }
    IReferenceClock* clock = clock_.load();
    if (clock == nullptr) {
        return VFW_E_NO_CLOCK;
    }
    // Times are in units of 100 ns: a clock at 50,000,000 with a start of 20,000,000 gives
    // 30,000,000, or three seconds. Before the start time is reached the result is negative.
    REFERENCE_TIME now = 0;
    const HRESULT hr = clock->GetTime(&now);
    if (FAILED(hr)) {
        return hr;
    }
    *time = now - start_;
    return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = sink_.load();
    if (sink == nullptr) {
        return E_NOTIMPL;
    }
    if (code == EC_COMPLETE && param2 == 0) {
        // The cast to IBaseFilter comes first because the class has several bases, and the plain
        // this pointer may differ from the interface pointer the event carries.
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    }
    return sink->Notify(code, param1, param2);
}
