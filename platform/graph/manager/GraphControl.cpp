// States and the clock. State changes reach the filters downstream first, so
// that a renderer lets go of its upstream before the upstream stops. A run
// from stopped pauses first; a run starts a short lead after the clock's
// present time, and a run after a pause keeps the stream time the pause held.
#include <chrono>

#include "platform/graph/SystemClock.h"
#include "platform/graph/manager/FilterGraph.h"
#include "platform/graph/manager/PinHelpers.h"

namespace qn::graph {

using com::ComPtr;

namespace {

// A negative timeout, such as -1, means wait without limit; cast directly, -2 would become a very
// long finite wait.
uint32_t ToWait(LONG timeoutMs) { return timeoutMs < 0 ? qn::os::kInfinite : static_cast<uint32_t>(timeoutMs); }

}  // namespace

// A clock that fails to answer counts as time 0, the same as no clock.
REFERENCE_TIME CFilterGraph::ClockTime() {
    REFERENCE_TIME now = 0;
    if (clock_ && FAILED(clock_->GetTime(&now))) {
        now = 0;
    }
    return now;
}

// Identities are passed because COM objects can be compared reliably only by their IUnknown
// pointer.
void CFilterGraph::ArmCompletion() {
    std::vector<IUnknown*> renderers;
    for (IBaseFilter* f : Renderers()) {
        renderers.push_back(IdentityOf(f).Get());
    }
    events_.Arm(std::move(renderers));
}

// A null clock is handed on as well, which tells the filters to run without one.
void CFilterGraph::DistributeClockLocked() {
    for (const Entry& e : filters_) {
        e.filter->SetSyncSource(clock_.Get());
    }
}

// Does nothing once a clock is chosen, even a null one from SetSyncSource; SetDefaultSyncSource
// clears clockChosen_ first to force a new choice.
void CFilterGraph::EnsureClockLocked() {
    if (clockChosen_) {
        return;
    }
    ComPtr<IReferenceClock> chosen;
    // Renderers (filters without outputs) first, then the others.
    for (int pass = 0; pass < 2 && !chosen; ++pass) {
        for (const Entry& e : filters_) {
            const bool renderer = PinsOf(e.filter.Get(), PINDIR_OUTPUT).empty();
            // Pass 0 skips filters with outputs and pass 1 skips those without, so a renderer's
            // clock wins over another filter's wherever the two stand in the list.
            if (renderer != (pass == 0)) {
                continue;
            }
            if (SUCCEEDED(e.filter->QueryInterface(QN_IID_PPV_ARGS(chosen.Put()))) && chosen) {
                break;
            }
            chosen.Reset();
        }
    }
    if (!chosen) {
        HRESULT hr = S_OK;
        CUnknown* system = CSystemClock::CreateInstance(nullptr, &hr);
        // A successful query gives `chosen` the reference that keeps the new clock alive. After a
        // failed one no reference owns the object, so it is deleted directly.
        if (system != nullptr && FAILED(system->NonDelegatingQueryInterface(IID_IReferenceClock, chosen.PutVoid()))) {
            delete system;
        }
    }
    clock_ = chosen;
    clockChosen_ = true;
    clockDefault_ = true;
    DistributeClockLocked();
}

HRESULT CFilterGraph::SetDefaultSyncSource() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (state_ == State_Running) {
        return VFW_E_NOT_STOPPED;
    }
    clockChosen_ = false;
    EnsureClockLocked();
    return S_OK;
}

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // A paused graph may change clocks: pausedAt_ is a stream time, not a reading of the old
    // clock, and the next run works out start_ from the new one.
    if (state_ == State_Running) {
        return VFW_E_NOT_STOPPED;
    }
    clock_ = ComPtr<IReferenceClock>(clock);
    clockChosen_ = true;
    clockDefault_ = false;
    DistributeClockLocked();
    return S_OK;
}

HRESULT CFilterGraph::GetSyncSource(IReferenceClock** clock) {
    if (clock == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return clock_.CopyTo(clock);
}

HRESULT CFilterGraph::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) {
        return E_POINTER;
    }
    *clsid = CLSID_FilterGraph;
    return S_OK;
}

HRESULT CFilterGraph::PauseLocked(bool forChange) {
    if (state_ == State_Paused) {
        return S_OK;
    }
    if (state_ == State_Stopped) {
        // The clock is handed out and completion armed before the first filter is paused, because
        // a paused filter may already be streaming.
        EnsureClockLocked();
        ArmCompletion();
        pausedAt_ = 0;
    } else {
        // Stream time is clock time less start_, in 100 ns units: a clock at 50,000,000 with
        // start_ at 20,000,000 gives 30,000,000, or 3 seconds. A pause within the start lead comes
        // out negative and is held at 0.
        pausedAt_ = clock_ ? std::max<REFERENCE_TIME>(0, ClockTime() - start_) : 0;
    }
    resumeFromPause_ = true;
    for (IBaseFilter* f : DownstreamFirst()) {
        ComPtr<IPauseForChange> change;
        // Filters without IPauseForChange get an ordinary Pause, so a change of position or rate
        // works with them too.
        const HRESULT hr = forChange && SUCCEEDED(f->QueryInterface(QN_IID_PPV_ARGS(change.Put())))
                               ? change->PauseForChange()
                               : f->Pause();
        if (FAILED(hr)) {
            StopLocked();
            return hr;
        }
    }
    state_ = State_Paused;
    return S_OK;
}

HRESULT CFilterGraph::RunLocked(REFERENCE_TIME start, bool startGiven) {
    if (state_ == State_Running) {
        return S_OK;
    }
    if (state_ == State_Stopped) {
        const HRESULT hr = PauseLocked();
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (startGiven) {
        start_ = start;
    } else if (clock_) {
        // Taking off pausedAt_ makes stream time go on where it paused. With the clock at
        // 80,000,000, pausedAt_ 30,000,000 and a lead L, start_ is 50,000,000 + L; when the clock
        // reaches 80,000,000 + L, stream time is 30,000,000 again. From stopped pausedAt_ is 0, so
        // stream time starts at 0 once the lead has passed.
        start_ = ClockTime() + kGraphStartLead - (resumeFromPause_ ? pausedAt_ : 0);
    } else {
        start_ = 0;
    }
    for (IBaseFilter* f : DownstreamFirst()) {
        const HRESULT hr = f->Run(start_);
        if (FAILED(hr)) {
            // state_ is still State_Paused here, so StopLocked does its full work and also stops
            // the filters that were already running.
            StopLocked();
            return hr;
        }
    }
    state_ = State_Running;
    resumeFromPause_ = false;
    return S_OK;
}

HRESULT CFilterGraph::StopLocked() {
    if (state_ == State_Stopped) {
        return S_OK;
    }
    LONGLONG position = 0;
    // Read before the filters stop and before state_ changes, while the position of the run can
    // still be asked for.
    const bool held = SUCCEEDED(PositionLocked(&position));
    HRESULT result = S_OK;
    for (IBaseFilter* f : DownstreamFirst()) {
        const HRESULT hr = f->Stop();
        // A filter that fails to stop does not keep the rest from being stopped; the first failure
        // is reported, and the graph counts as stopped either way.
        if (FAILED(hr) && SUCCEEDED(result)) {
            result = hr;
        }
    }
    state_ = State_Stopped;
    resumeFromPause_ = false;
    events_.Disarm();
    if (held) {
        // The sources start the next run where this one stopped.
        heldPosition_ = position;
        // The stop position is left as it is. A failure here does not change the result of the
        // stop.
        PassPositions(&heldPosition_, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    return result;
}

// Call without holding the graph lock: it is recursive, so a caller's hold would last through the
// waits below. The copied pointers keep the filters alive if they are removed meanwhile. The state
// given back is the graph's own; the filters decide the return code.
HRESULT CFilterGraph::StateLocked(DWORD timeoutMs, FILTER_STATE* state) {
    std::vector<ComPtr<IBaseFilter>> filters;
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        *state = state_;
        if (state_ == State_Stopped) {
            return S_OK;
        }
        for (const Entry& e : filters_) {
            filters.push_back(e.filter);
        }
    }
    // Waited for without the graph lock, so that a Stop from another thread
    // is not held up by a renderer that does not cue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool intermediate = false;
    bool cantCue = false;
    for (const ComPtr<IBaseFilter>& f : filters) {
        DWORD wait = 0;
        if (timeoutMs == qn::os::kInfinite) {
            wait = qn::os::kInfinite;
        } else {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The filters share one deadline: with 1000 ms, a first filter that takes 700 leaves
            // about 300 for the second. Once the time is used up, the remaining filters are asked
            // with a wait of 0.
            wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
        }
        FILTER_STATE fs = State_Stopped;
        const HRESULT hr = f->GetState(wait, &fs);
        if (hr == VFW_S_STATE_INTERMEDIATE) {
            intermediate = true;
        } else if (hr == VFW_S_CANT_CUE) {
            cantCue = true;
        } else if (FAILED(hr)) {
            return hr;
        }
    }
    // A filter still changing state outranks one that cannot cue, since the graph has not settled
    // yet.
    if (intermediate) {
        return VFW_S_STATE_INTERMEDIATE;
    }
    return cantCue ? VFW_S_CANT_CUE : S_OK;
}

HRESULT CFilterGraph::Run() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return RunLocked(0, false);
}

HRESULT CFilterGraph::Run(REFERENCE_TIME start) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return RunLocked(start, true);
}

HRESULT CFilterGraph::Pause() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return PauseLocked();
}

HRESULT CFilterGraph::Stop() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return StopLocked();
}

HRESULT CFilterGraph::GetState(LONG timeoutMs, OAFilterState* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    FILTER_STATE fs = State_Stopped;
    const HRESULT hr = StateLocked(ToWait(timeoutMs), &fs);
    *state = fs;
    return hr;
}

HRESULT CFilterGraph::GetState(DWORD timeoutMs, FILTER_STATE* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    return StateLocked(timeoutMs, state);
}

// The lock is taken twice, with the wait between, so other threads can control the graph
// meanwhile. If one of them has stopped it by then, the final StopLocked simply returns S_OK.
HRESULT CFilterGraph::StopWhenReady() {
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        const HRESULT hr = PauseLocked();
        if (FAILED(hr)) {
            return hr;
        }
    }
    FILTER_STATE state = State_Paused;
    // Waits at most ten seconds for the filters to cue; the result is not looked at, so the graph
    // is stopped even if they did not.
    StateLocked(10000, &state);
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return StopLocked();
}

}  // namespace qn::graph
