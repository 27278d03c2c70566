// The text that names a media type for diagnosis: its major type, subtype
// and format type by their identities' names ("Unknown" for any other).
#pragma once

#include <string>

#include "platform/com/MediaType.h"

namespace qn::graphs {

// "Media Type : <major>, Subtype : <subtype>, Format Type :<format>".
std::string MediaTypeText(const AM_MEDIA_TYPE& type);

}  // namespace qn::graphs
