// Connecting pins and filters: through the graph builder's intelligent
// connection (which inserts converters where two pins cannot meet), or
// directly.
#include "sdk/graphs/DXGraph.h"

using qn::com::ComPtr;

HRESULT CDXGraph::ConnectPinToFilter(IPin* output, IBaseFilter* downstream) {
    if (!m_pGraph || output == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    ComPtr<IPin> input;
    const HRESULT hr = FindFreePin(downstream, PINDIR_INPUT, input.Put());
    if (FAILED(hr)) {
        return hr;
    }
    return m_pGraph->Connect(output, input.Get());
}

HRESULT CDXGraph::ConnectPinToFilterByMajorType(IPin* output, IBaseFilter* downstream, REFGUID majorType) {
    if (!m_pGraph || output == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    ComPtr<IPin> input;
    const HRESULT hr = FindFreePinOfMajorType(downstream, PINDIR_INPUT, &majorType, input.Put());
    if (FAILED(hr)) {
        return hr;
    }
    return m_pGraph->Connect(output, input.Get());
}

HRESULT CDXGraph::ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream) {
    if (!m_pGraph || upstream == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    ComPtr<IPin> output;
    const HRESULT hr = FindFreePin(upstream, PINDIR_OUTPUT, output.Put());
    if (FAILED(hr)) {
        return hr;
    }
    return ConnectPinToFilter(output.Get(), downstream);
}

HRESULT CDXGraph::ConnectFiltersByMajorType(IBaseFilter* upstream, IBaseFilter* downstream, REFGUID majorType) {
    if (!m_pGraph || upstream == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    ComPtr<IPin> output;
    const HRESULT hr = FindFreePinOfMajorType(upstream, PINDIR_OUTPUT, &majorType, output.Put());
    if (FAILED(hr)) {
        return hr;
    }
    return ConnectPinToFilter(output.Get(), downstream);
}

HRESULT CDXGraph::ConnectFiltersByMajorTypes(IBaseFilter* upstream, IBaseFilter* downstream, REFGUID outputType,
                                             REFGUID inputType) {
    if (!m_pGraph || upstream == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    ComPtr<IPin> output;
    const HRESULT hr = FindFreePinOfMajorType(upstream, PINDIR_OUTPUT, &outputType, output.Put());
    if (FAILED(hr)) {
        return hr;
    }
    return ConnectPinToFilterByMajorType(output.Get(), downstream, inputType);
}

HRESULT CDXGraph::ConnectMainVideo(IBaseFilter* upstream, IBaseFilter* downstream) {
    if (!m_pGraph || upstream == nullptr || downstream == nullptr) {
        return E_POINTER;
    }
    ComPtr<IPin> output;
    const HRESULT hr = FindMainVideoPin(upstream, output.Put());
    if (FAILED(hr)) {
        return hr;
    }
    return ConnectPinToFilter(output.Get(), downstream);
}

BOOL CDXGraph::ConnectPins(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
    if (!m_pGraph || output == nullptr || input == nullptr) {
        return 0;
    }
    return SUCCEEDED(m_pGraph->ConnectDirect(output, input, type)) ? 1 : 0;
}

void CDXGraph::DisconnectPin(IPin* pin) {
    if (m_pGraph && pin != nullptr) {
        m_pGraph->Disconnect(pin);
    }
}
