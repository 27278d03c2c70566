/*
 * Finds pins and interfaces on and around a filter, and joins a source to a sink in one filter
 * graph. PinIsOfCategory and PinCarries are the shared tests for a pin, with null as the wildcard.
 * RenderStream picks the source's output through FindPin and needs a graph set beforehand by
 * SetFiltergraph or made by GetFiltergraph; FindInterface and FindPin work without one.
 */
#include "platform/graph/manager/CaptureGraphBuilder.h"

#include <algorithm>
#include <new>

#include "platform/com/Runtime.h"
#include "platform/graph/manager/PinHelpers.h"

namespace qn::graph {

using com::ComPtr;

namespace {

bool PinIsOfCategory(IPin* pin, const GUID* category) {
    if (category == nullptr) {
        return true;
    }
    ComPtr<IPinCategory> c;
    GUID value{};
    // A pin without IPinCategory matches a null request only.
    return SUCCEEDED(pin->QueryInterface(QN_IID_PPV_ARGS(c.Put()))) && c && SUCCEEDED(c->GetCategory(&value)) &&
           value == *category;
}

bool PinCarries(IPin* pin, const GUID* type) {
    if (type == nullptr) {
        return true;
    }
    // Only the major type counts. A connected pin whose current type differs can still match by a
    // type it offers.
    CMediaType connected;
    if (SUCCEEDED(pin->ConnectionMediaType(&connected)) && connected.majortype == *type) {
        return true;
    }
    const std::vector<CMediaType> types = TypesOf(pin);
    return std::any_of(types.begin(), types.end(), [&](const CMediaType& t) { return t.majortype == *type; });
}

// The filters upstream of `filter`, nearest first (each once).
std::vector<ComPtr<IBaseFilter>> Upstream(IBaseFilter* filter) {
    std::vector<ComPtr<IBaseFilter>> found;
    std::vector<ComPtr<IBaseFilter>> frontier{ComPtr<IBaseFilter>(filter)};
    while (!frontier.empty()) {
        std::vector<ComPtr<IBaseFilter>> next;
        for (const ComPtr<IBaseFilter>& f : frontier) {
            for (const ComPtr<IPin>& in : PinsOf(f.Get(), PINDIR_INPUT)) {
                const ComPtr<IBaseFilter> up = FilterOf(PeerOf(in.Get()).Get());
                // Leaving out the start filter and those already found makes the search end even
                // if the graph has a loop. With S feeding A and B, and both feeding C, the search
                // from C finds A and B in the first round, then S through A; S through B is
                // skipped.
                if (!up || SameObject(up.Get(), filter) ||
                    std::any_of(found.begin(), found.end(),
                                [&](const ComPtr<IBaseFilter>& k) { return SameObject(k.Get(), up.Get()); })) {
                    continue;
                }
                found.push_back(up);
                next.push_back(up);
            }
        }
        frontier = std::move(next);
    }
    return found;
}

// The filter itself, then its pins.
HRESULT QueryFilterOrPins(IBaseFilter* filter, REFIID riid, void** object) {
    // A success that leaves the pointer null counts as not found, so the pins are still tried.
    if (SUCCEEDED(filter->QueryInterface(riid, object)) && *object != nullptr) {
        return S_OK;
    }
    *object = nullptr;
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        if (SUCCEEDED(pin->QueryInterface(riid, object)) && *object != nullptr) {
            return S_OK;
        }
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

}  // namespace

CCaptureGraphBuilder::CCaptureGraphBuilder(IUnknown* outer) : CUnknown(L"capture graph builder", outer) {}

CUnknown* CCaptureGraphBuilder::CreateInstance(IUnknown* outer, HRESULT* result) {
    auto* builder = new (std::nothrow) CCaptureGraphBuilder(outer);
    if (builder == nullptr) {
        *result = E_OUTOFMEMORY;
    }
    return builder;
}

HRESULT CCaptureGraphBuilder::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_ICaptureGraphBuilder2) {
        return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT CCaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph) {
    if (graph == nullptr) {
        return E_POINTER;
    }
    // The graph is fixed once set or created: the same object may be given again, another is
    // refused.
    if (graph_ && !SameObject(graph_.Get(), graph)) {
        return E_UNEXPECTED;
    }
    graph_ = ComPtr<IGraphBuilder>(graph);
    return S_OK;
}

HRESULT CCaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph) {
    if (graph == nullptr) {
        return E_POINTER;
    }
    if (!graph_) {
        // Creates the graph at the first request and keeps it, so RenderStream later uses the same
        // one.
        const HRESULT hr =
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph_.PutVoid());
        if (FAILED(hr)) {
            *graph = nullptr;
            return hr;
        }
    }
    return graph_.CopyTo(graph);
}

HRESULT CCaptureGraphBuilder::FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                                            void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (filter == nullptr) {
        return E_POINTER;
    }
    // The filter itself is asked only when neither category nor type narrows the search, since
    // both describe pins.
    if (category == nullptr && type == nullptr && SUCCEEDED(filter->QueryInterface(riid, object)) && *object) {
        return S_OK;
    }
    *object = nullptr;
    for (const ComPtr<IPin>& pin : PinsOf(filter, PINDIR_OUTPUT)) {
        if (!PinIsOfCategory(pin.Get(), category) || !PinCarries(pin.Get(), type)) {
            continue;
        }
        if (SUCCEEDED(pin->QueryInterface(riid, object)) && *object != nullptr) {
            return S_OK;
        }
        *object = nullptr;
    }
    // Last resort, nearest filter first; category and type no longer apply here.
    for (const ComPtr<IBaseFilter>& up : Upstream(filter)) {
        if (SUCCEEDED(QueryFilterOrPins(up.Get(), riid, object))) {
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

HRESULT CCaptureGraphBuilder::FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                                      BOOL unconnected, int num, IPin** pin) {
    if (source == nullptr || pin == nullptr) {
        return E_POINTER;
    }
    *pin = nullptr;
    ComPtr<IBaseFilter> filter;
    if (FAILED(source->QueryInterface(QN_IID_PPV_ARGS(filter.Put())))) {
        // A pin stands for itself.
        ComPtr<IPin> given;
        // With a single pin as the source, num can only be 0, and the pin must pass the same tests
        // as a filter's pins.
        if (FAILED(source->QueryInterface(QN_IID_PPV_ARGS(given.Put()))) || num != 0 ||
            !DirectionIs(given.Get(), direction) || !PinIsOfCategory(given.Get(), category) ||
            !PinCarries(given.Get(), type) || (unconnected && IsConnected(given.Get()))) {
            return E_FAIL;
        }
        *pin = given.Detach();
        return S_OK;
    }
    int index = 0;
    for (ComPtr<IPin>& candidate : PinsOf(filter.Get(), direction)) {
        if (!PinIsOfCategory(candidate.Get(), category) || !PinCarries(candidate.Get(), type) ||
            (unconnected && IsConnected(candidate.Get()))) {
            continue;
        }
        // Only matching pins are counted, from 0. With unconnected set, num 1 and three outputs of
        // the right kind, the first of them connected, that one is skipped, the second has index 0
        // and the third, index 1, is returned.
        if (index++ == num) {
            *pin = candidate.Detach();
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CCaptureGraphBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                           IBaseFilter* intermediate, IBaseFilter* sink) {
    if (source == nullptr) {
        return E_POINTER;
    }
    if (!graph_) {
        return E_UNEXPECTED;
    }
    ComPtr<IPin> out;
    HRESULT hr = FindPin(source, PINDIR_OUTPUT, category, type, TRUE, 0, out.Put());
    if (FAILED(hr)) {
        return hr;
    }
    // Captures out by reference, so once out has moved on to the intermediate's output the same
    // lambda connects from there. The first free input the graph accepts wins.
    auto connectTo = [&](IBaseFilter* down) -> HRESULT {
        for (const ComPtr<IPin>& in : PinsOf(down, PINDIR_INPUT)) {
            if (!IsConnected(in.Get()) && SUCCEEDED(graph_->Connect(out.Get(), in.Get()))) {
                return S_OK;
            }
        }
        return VFW_E_CANNOT_CONNECT;
    };
    if (intermediate != nullptr) {
        hr = connectTo(intermediate);
        if (FAILED(hr)) {
            return hr;
        }
        ComPtr<IPin> next;
        hr = FindPin(intermediate, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, next.Put());
        if (FAILED(hr)) {
            // An intermediate with no free output may end the stream, which is fine without a
            // sink; with one, nothing is left to connect to it.
            return sink == nullptr ? S_OK : hr;
        }
        out = next;
    }
    // Without a sink the graph itself picks what follows the pin.
    return sink != nullptr ? connectTo(sink) : graph_->Render(out.Get());
}

}  // namespace qn::graph
