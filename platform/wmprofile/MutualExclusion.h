// The mutual-exclusion object of the profiles, and the values it holds. Like
// streams, exclusions go into a profile and come out of it as copies.
#pragma once

#include <vector>

#include "platform/wmprofile/ProfileInterfaces.h"

namespace qn::wm {

struct ExclusionValues {
    GUID type = GUID_NULL;
    std::vector<WORD> streams;  // in the order they were added
};

// A new object holding `values`; one reference for the caller.
HRESULT CreateMutualExclusion(const ExclusionValues& values, IWMMutualExclusion** exclusion);

// The type and streams of any exclusion, read through its interface.
HRESULT ReadExclusionValues(IWMMutualExclusion* exclusion, ExclusionValues* values);

}  // namespace qn::wm
