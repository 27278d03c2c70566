// Running, pausing and stopping the graph, its state, and its events.
#include "sdk/graphs/DXGraph.h"

namespace {

// How long a state query waits for a change to settle.
constexpr LONG kStateWaitMs = 10;

// The state the graph reports, or false when the query fails. A change still
// under way is a success: its target state is the one given.
bool QueryState(IMediaControl* control, OAFilterState* state) {
    return control != nullptr && SUCCEEDED(control->GetState(kStateWaitMs, state));
}

bool InState(IMediaControl* control, OAFilterState wanted) {
    OAFilterState state = State_Stopped;
    return QueryState(control, &state) && state == wanted;
}

}  // namespace

BOOL CDXGraph::IsRunning() { return InState(m_pMediaControl.Get(), State_Running) ? 1 : 0; }

BOOL CDXGraph::IsPaused() { return InState(m_pMediaControl.Get(), State_Paused) ? 1 : 0; }

BOOL CDXGraph::IsStopped() { return InState(m_pMediaControl.Get(), State_Stopped) ? 1 : 0; }

BOOL CDXGraph::Run() { return RequestState(State_Running, &IMediaControl::Run); }

BOOL CDXGraph::Pause() { return RequestState(State_Paused, &IMediaControl::Pause); }

BOOL CDXGraph::Stop() { return RequestState(State_Stopped, &IMediaControl::Stop); }

BOOL CDXGraph::RequestState(OAFilterState state, HRESULT (STDMETHODCALLTYPE IMediaControl::*change)()) {
    if (!m_pGraph || !m_pMediaControl) {
        return 0;
    }
    if (InState(m_pMediaControl.Get(), state)) {
        return 1;  // there already, or on the way
    }
    return SUCCEEDED((m_pMediaControl.Get()->*change)()) ? 1 : 0;
}

BOOL CDXGraph::GetState(int* code) {
    if (code == nullptr) {
        return 0;
    }
    *code = 0;
    OAFilterState state = State_Stopped;
    if (!QueryState(m_pMediaControl.Get(), &state)) {
        return 0;
    }
    switch (state) {
        case State_Paused:
            *code = 1;
            return 1;
        case State_Running:
            *code = 2;
            return 1;
        case State_Stopped:
            *code = 3;
            return 1;
        default:
            return 0;
    }
}

BOOL CDXGraph::SetEventWindow(QnWindow window) {
    if (!m_pMediaEvent) {
        return 0;
    }
    return SUCCEEDED(m_pMediaEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(window), GraphEventMessage, 0)) ? 1 : 0;
}

void CDXGraph::DrainEvents(uintptr_t, intptr_t) {
    if (!m_pMediaEvent) {
        return;
    }
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    while (SUCCEEDED(m_pMediaEvent->GetEvent(&code, &param1, &param2, 0))) {
        m_pMediaEvent->FreeEventParams(code, param1, param2);
    }
}
