// The profile object: name, description, streams and mutual exclusions of
// one recording, all kept as values.
#pragma once

#include "platform/wmprofile/ProfileInterfaces.h"

namespace qn::wm {

// True for the versions of WMT_VERSION.
bool IsProfileVersion(WMT_VERSION version);

// A new empty profile; one reference for the caller. E_INVALIDARG for an
// unknown version.
HRESULT CreateProfile(WMT_VERSION version, IWMProfile** profile);

}  // namespace qn::wm
