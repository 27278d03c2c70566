// The outside "Video Render" of the transport-stream graph: the kit's own
// video renderer ("QNVQ8K VideoRenderer", served by QnVq8k2.so, which must be
// registered too) under this class id. The object aggregates a renderer made
// by the kit's class id and answers every interface but IUnknown with the
// renderer's (IBaseFilter, IQuarnelVideoRenderer, its card clock), so that a
// graph holds and configures the renderer itself. Without the kit's renderer
// nothing is made: the creation fails with the renderer's result.
#pragma once

#include "platform/com/ObjectBase.h"

namespace qn::av::filters {

class TsVideoRender final : public CUnknown {
public:
    TsVideoRender(IUnknown* outer, HRESULT* result);
    ~TsVideoRender() override;
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

private:
    IUnknown* renderer_ = nullptr;  // the renderer's own unknown, one reference
};

}  // namespace qn::av::filters
