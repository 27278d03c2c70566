// The capture graph builder: finds interfaces and pins around a capture
// filter by pin category and media type, and connects capture streams
// through a graph manager.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/ObjectBase.h"
#include "platform/graph/manager/ManagerInterfaces.h"

namespace qn::graph {

class CCaptureGraphBuilder final : public CUnknown, public ICaptureGraphBuilder2 {
public:
    explicit CCaptureGraphBuilder(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder* graph) override;
    HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder** graph) override;
    HRESULT STDMETHODCALLTYPE FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                                            void** object) override;
    HRESULT STDMETHODCALLTYPE RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                           IBaseFilter* intermediate, IBaseFilter* sink) override;
    HRESULT STDMETHODCALLTYPE FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                                      BOOL unconnected, int num, IPin** pin) override;

private:
    com::ComPtr<IGraphBuilder> graph_;
};

}  // namespace qn::graph
