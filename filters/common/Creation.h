// The creation function the filters' factory entries share: one object made
// with the outer unknown and the exchange table, or null with the reason in
// `result` (E_OUTOFMEMORY when it could not be allocated, else the failure its
// constructor reported; the object is then freed).
#pragma once

#include <new>

#include "filters/common/ExchangeTable.h"
#include "platform/com/ObjectBase.h"

namespace qn::filters {

template <class Filter>
CUnknown* CreateFilter(IUnknown* outer, HRESULT* result, const ExchangeTable& exchange) {
    HRESULT hr = S_OK;
    auto* filter = new (std::nothrow) Filter(outer, &hr, exchange);
    if (filter == nullptr) {
        hr = E_OUTOFMEMORY;
    } else if (FAILED(hr)) {
        delete filter;
        filter = nullptr;
    }
    if (result != nullptr) {
        *result = hr;
    }
    return filter;
}

}  // namespace qn::filters
