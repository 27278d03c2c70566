// Walks over filters and pins through their interfaces.
#pragma once

#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/graph/FilterInterfaces.h"

namespace qn::graph {

// The filter's pins in their order (empty when they cannot be enumerated).
std::vector<com::ComPtr<IPin>> PinsOf(IBaseFilter* filter);
// Those of one direction.
std::vector<com::ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction);
// The filter a pin belongs to (null when it does not say).
com::ComPtr<IBaseFilter> FilterOf(IPin* pin);
bool DirectionIs(IPin* pin, PIN_DIRECTION direction);
// The peer of a connected pin, or null.
com::ComPtr<IPin> PeerOf(IPin* pin);
bool IsConnected(IPin* pin);
// The object's identity (IUnknown), not referenced beyond the caller's hold.
com::ComPtr<IUnknown> IdentityOf(IUnknown* object);
bool SameObject(IUnknown* a, IUnknown* b);
// The types a pin offers, in order.
std::vector<CMediaType> TypesOf(IPin* pin);

}  // namespace qn::graph
