// The operating system's version as the kit's callers read it.
#pragma once

#include <cstdint>

namespace qn::os {

// The major version of the operating system: 0, since this platform numbers
// none (callers that choose by it take their default).
uint32_t SystemMajorVersion();
// Makes SystemMajorVersion report `major` (tests of those choices; 0 again to undo).
void SetSystemMajorVersionForTesting(uint32_t major);

}  // namespace qn::os
