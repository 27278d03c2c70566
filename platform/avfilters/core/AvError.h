// Text of FFmpeg's error codes for messages.
#pragma once

#include <string>

namespace qn::av {

std::string AvErrorText(int code);

}  // namespace qn::av
