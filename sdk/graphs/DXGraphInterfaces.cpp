// Interfaces anywhere in the graph: on its filters, on a filter's pins, or
// on either.
#include "sdk/graphs/DXGraph.h"
#include "sdk/graphs/PinWalk.h"

using qn::com::ComPtr;
using qn::graphs::PinVerdict;

namespace {

// Asks each filter of the graph in order until `ask` succeeds; the last
// answer, E_FAIL for a graph without filters.
template <class Ask>
HRESULT AskEachFilter(IFilterGraph* graph, Ask ask) {
    ComPtr<IEnumFilters> filters;
    HRESULT hr = graph->EnumFilters(filters.Put());
    if (FAILED(hr) || !filters) {
        return FAILED(hr) ? hr : E_FAIL;
    }
    hr = E_FAIL;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK && filter) {
        hr = ask(filter.Get());
        if (SUCCEEDED(hr)) {
            break;
        }
    }
    return hr;
}

}  // namespace

HRESULT CDXGraph::FindFilterInterface(REFIID riid, void** object) {
    if (object == nullptr || !m_pGraph) {
        return E_POINTER;
    }
    *object = nullptr;
    return AskEachFilter(m_pGraph.Get(), [&](IBaseFilter* f) { return f->QueryInterface(riid, object); });
}

HRESULT CDXGraph::FindPinInterface(IBaseFilter* filter, REFIID riid, void** object) {
    if (object == nullptr || filter == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    HRESULT last = E_FAIL;
    const HRESULT walked = qn::graphs::WalkPins(filter, [&](IPin* pin) {
        last = pin->QueryInterface(riid, object);
        return SUCCEEDED(last) ? PinVerdict::Take : PinVerdict::Pass;
    });
    return FAILED(walked) ? walked : last;
}

HRESULT CDXGraph::FindGraphInterface(REFIID riid, void** object) {
    if (object == nullptr || !m_pGraph) {
        return E_POINTER;
    }
    *object = nullptr;
    return AskEachFilter(m_pGraph.Get(), [&](IBaseFilter* f) {
        const HRESULT hr = f->QueryInterface(riid, object);
        return SUCCEEDED(hr) ? hr : FindPinInterface(f, riid, object);
    });
}
