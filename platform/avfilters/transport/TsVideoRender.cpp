/*
 * Forwards by COM aggregation: the constructor creates the inner renderer with this object's owner
 * as its outer unknown, interface queries go on to that renderer, and the destructor gives up the
 * reference held on it.
 */
#include "platform/avfilters/transport/TsVideoRender.h"

#include "platform/com/Runtime.h"

namespace qn::av::filters {

TsVideoRender::TsVideoRender(IUnknown* outer, HRESULT* result) : CUnknown(L"Video Render", outer) {
    const HRESULT hr = CoCreateInstance(CLSID_QuarnelVideoRenderer, GetOwner(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                        reinterpret_cast<void**>(&renderer_));
    if (FAILED(hr) || renderer_ == nullptr) {
        renderer_ = nullptr;
        if (result != nullptr) {
            *result = FAILED(hr) ? hr : E_FAIL;
        }
    }
}

TsVideoRender::~TsVideoRender() {
    if (renderer_ != nullptr) {
        renderer_->Release();
    }
}

CUnknown* TsVideoRender::CreateInstance(IUnknown* outer, HRESULT* result) { return new TsVideoRender(outer, result); }

HRESULT TsVideoRender::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // An aggregate must show one identity, so IUnknown comes from this object. Without a renderer,
    // the base class answers.
    if (riid == IID_IUnknown || renderer_ == nullptr) {
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    return renderer_->QueryInterface(riid, object);
}

}  // namespace qn::av::filters
