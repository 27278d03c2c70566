// Adding filters by class id or as hosted media objects, removing them (one,
// all, or everything beyond a filter), rendering, and the graph's clock.
#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/com/Runtime.h"
#include "sdk/graphs/DXGraph.h"
#include "sdk/graphs/PinWalk.h"

using qn::com::ComPtr;

namespace {

// Removes everything reachable through the filter's pins whose peers are of
// `peerDirection`, the farthest filters first.
void RemoveBeyond(IGraphBuilder* graph, IBaseFilter* filter, PIN_DIRECTION peerDirection) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put())) || !pins) {
        return;
    }
    pins->Reset();
    ComPtr<IPin> pin;
    // Next answers S_FALSE at the end of the list, which SUCCEEDED lets through, so it is the
    // empty pin that ends the loop.
    while (SUCCEEDED(pins->Next(1, pin.Put(), nullptr)) && pin) {
        const ComPtr<IPin> peer = qn::graphs::PeerOf(pin.Get());
        if (!peer) {
            continue;
        }
        PIN_DIRECTION direction = PINDIR_INPUT;
        const ComPtr<IBaseFilter> beyond = qn::graphs::FilterOfPin(peer.Get(), &direction);
        // The peer's direction tells which way the connection runs. With PINDIR_INPUT the peer is
        // an input, so data leaves through this pin and the walk goes downstream; a connection on
        // one of this filter's inputs has an output as its peer and is skipped.
        if (!beyond || direction != peerDirection) {
            continue;  // a peer that does not describe itself is passed over
        }
        // Goes deeper while the connections still stand, because they are the only path to the
        // filters further on. For A to B to C, starting at A, C is removed first and then B; A
        // itself stays in the graph.
        RemoveBeyond(graph, beyond.Get(), peerDirection);
        // Disconnect breaks one end of a connection, so it is called for both pins.
        graph->Disconnect(peer.Get());
        graph->Disconnect(pin.Get());
        graph->RemoveFilter(beyond.Get());
    }
}

}  // namespace

HRESULT CDXGraph::AddFilterByCLSID(REFCLSID clsid, LPCWSTR name, IBaseFilter** filter) {
    if (!m_pGraph || filter == nullptr) {
        return E_POINTER;
    }
    *filter = nullptr;
    ComPtr<IBaseFilter> created;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, created.PutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    // Until the graph has accepted the filter, `created` holds it, so a failure here releases it
    // and the caller's pointer stays null. Success codes pass through unchanged: test with
    // SUCCEEDED, not against S_OK.
    hr = m_pGraph->AddFilter(created.Get(), name);
    if (FAILED(hr)) {
        return hr;
    }
    *filter = created.Detach();
    return hr;
}

HRESULT CDXGraph::AddDmoFilter(REFCLSID dmo, REFGUID category, LPCWSTR name, IBaseFilter** filter) {
    if (!m_pGraph || filter == nullptr) {
        return E_POINTER;
    }
    *filter = nullptr;
    ComPtr<IBaseFilter> wrapper;
    HRESULT hr =
        CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, wrapper.PutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    {
        ComPtr<IDMOWrapperFilter> host;
        hr = wrapper->QueryInterface(QN_IID_PPV_ARGS(host.Put()));
        if (FAILED(hr)) {
            return hr;
        }
        // The wrapper filter takes its pins from the media object it hosts, so the object is named
        // before the filter joins the graph.
        hr = host->Init(dmo, category);
        if (FAILED(hr)) {
            return hr;
        }
    }
    hr = m_pGraph->AddFilter(wrapper.Get(), name);
    if (FAILED(hr)) {
        return hr;
    }
    *filter = wrapper.Detach();
    return hr;
}

HRESULT CDXGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!m_pGraph) {
        return E_POINTER;
    }
    // A missing filter gives E_FAIL, while E_POINTER is kept for a wrapper without a graph.
    if (filter == nullptr) {
        return E_FAIL;
    }
    return m_pGraph->AddFilter(filter, name);
}

BOOL CDXGraph::RemoveFilter(IBaseFilter* filter) {
    return m_pGraph && filter != nullptr && SUCCEEDED(m_pGraph->RemoveFilter(filter)) ? 1 : 0;
}

BOOL CDXGraph::RenderFile(LPCWSTR path) {
    // A file rendered in part answers with a success code such as VFW_S_PARTIAL_RENDER, so 1 does
    // not promise that each stream plays.
    return m_pGraph && path != nullptr && SUCCEEDED(m_pGraph->RenderFile(path, nullptr)) ? 1 : 0;
}

BOOL CDXGraph::RenderPin(IPin* output) {
    return m_pGraph && output != nullptr && SUCCEEDED(m_pGraph->Render(output)) ? 1 : 0;
}

HRESULT CDXGraph::RemoveAllFilters() {
    if (!m_pGraph) {
        return E_POINTER;
    }
    if (m_pMediaControl && !IsStopped()) {
        m_pMediaControl->Stop();  // nothing waits for the stopped state
    }
    ComPtr<IEnumFilters> filters;
    if (FAILED(m_pGraph->EnumFilters(filters.Put())) || !filters) {
        return E_FAIL;
    }
    HRESULT result = S_OK;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK && filter) {
        const HRESULT hr = m_pGraph->RemoveFilter(filter.Get());
        // Each reset follows a removal, so the walk ends even when a filter refuses. With A, B, C
        // and B refusing: A goes, B refuses, C goes, B refuses again and the list is at its end.
        // The first failure is the one returned.
        if (SUCCEEDED(hr)) {
            filters->Reset();  // the removal changed the list
        } else if (SUCCEEDED(result)) {
            // Taken from the start again, a filter that stays would be met
            // forever: the walk goes on past it.
            result = hr;
        }
    }
    return result;
}

void CDXGraph::RemoveDownstream(IBaseFilter* filter) {
    if (m_pGraph && filter != nullptr) {
        RemoveBeyond(m_pGraph.Get(), filter, PINDIR_INPUT);
    }
}

void CDXGraph::RemoveUpstream(IBaseFilter* filter) {
    if (m_pGraph && filter != nullptr) {
        RemoveBeyond(m_pGraph.Get(), filter, PINDIR_OUTPUT);
    }
}

HRESULT CDXGraph::SetSyncSource(IReferenceClock* clock) {
    // A null clock, which IMediaFilter reads as running without a clock, is refused here.
    if (!m_pGraph || !m_pMediaFilter || clock == nullptr) {
        return E_POINTER;
    }
    return m_pMediaFilter->SetSyncSource(clock);
}
