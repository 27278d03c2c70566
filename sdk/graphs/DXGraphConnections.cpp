// Connecting pins and filters: through the graph builder's intelligent
// connection (which inserts converters where two pins cannot meet), or
// directly.
#include "sdk/graphs/DXGraph.h"

using qn::com::ComPtr;

namespace {

// A pin found by `find`, then joined by `join`; the search's failure is the
// result, and nothing is joined.
template <class Find, class Join>
HRESULT FindThenJoin(Find find, Join join) {
    // Takes over the one reference the search hands out and gives it back on return, whether or
    // not the join succeeds.
    ComPtr<IPin> pin;
    const HRESULT hr = find(pin.Put());
    return FAILED(hr) ? hr : join(pin.Get());
}

}  // namespace

HRESULT CDXGraph::ConnectPinToFilter(IPin* output, IBaseFilter* downstream) {
    if (!m_pGraph || output == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    // Only the first free input is tried: when the graph refuses it, that failure is returned even
    // if the filter has other free inputs.
    return FindThenJoin([&](IPin** input) { return FindFreePin(downstream, PINDIR_INPUT, input); },
                        [&](IPin* input) { return m_pGraph->Connect(output, input); });
}

HRESULT CDXGraph::ConnectPinToFilterByMajorType(IPin* output, IBaseFilter* downstream, REFGUID majorType) {
    if (!m_pGraph || output == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    // The major type only picks the input pin; Connect is not given it, so the graph still settles
    // the type of the connection.
    return FindThenJoin(
        [&](IPin** input) { return FindFreePinOfMajorType(downstream, PINDIR_INPUT, &majorType, input); },
        [&](IPin* input) { return m_pGraph->Connect(output, input); });
}

HRESULT CDXGraph::ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream) {
    if (!m_pGraph || upstream == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    // Two searches nest here: the output found stays held while ConnectPinToFilter looks for the
    // input. One pair is tried, so with a free audio output ahead of a video one, a video decoder
    // is offered the audio pin alone.
    return FindThenJoin([&](IPin** output) { return FindFreePin(upstream, PINDIR_OUTPUT, output); },
                        [&](IPin* output) { return ConnectPinToFilter(output, downstream); });
}

HRESULT CDXGraph::ConnectFiltersByMajorType(IBaseFilter* upstream, IBaseFilter* downstream, REFGUID majorType) {
    if (!m_pGraph || upstream == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    // The type limits the output side only; the input is whichever free one comes first.
    return FindThenJoin(
        [&](IPin** output) { return FindFreePinOfMajorType(upstream, PINDIR_OUTPUT, &majorType, output); },
        [&](IPin* output) { return ConnectPinToFilter(output, downstream); });
}

HRESULT CDXGraph::ConnectFiltersByMajorTypes(IBaseFilter* upstream, IBaseFilter* downstream, REFGUID outputType,
                                             REFGUID inputType) {
    if (!m_pGraph || upstream == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    // Each end is chosen by its own type, and the two may differ, since the graph may put a
    // converter between them.
    return FindThenJoin(
        [&](IPin** output) { return FindFreePinOfMajorType(upstream, PINDIR_OUTPUT, &outputType, output); },
        [&](IPin* output) { return ConnectPinToFilterByMajorType(output, downstream, inputType); });
}

HRESULT CDXGraph::ConnectMainVideo(IBaseFilter* upstream, IBaseFilter* downstream) {
    if (!m_pGraph || upstream == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    return FindThenJoin([&](IPin** output) { return FindMainVideoPin(upstream, output); },
                        [&](IPin* output) { return ConnectPinToFilter(output, downstream); });
}

BOOL CDXGraph::ConnectPins(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
    if (!m_pGraph || output == nullptr || input == nullptr) {
        return 0;
    }
    // A null type leaves the choice to the two pins.
    return SUCCEEDED(m_pGraph->ConnectDirect(output, input, type)) ? 1 : 0;
}

void CDXGraph::DisconnectPin(IPin* pin) {
    if (m_pGraph && pin != nullptr) {
        // This breaks one end only; the peer pin needs a call of its own before it counts as free.
        m_pGraph->Disconnect(pin);
    }
}
