// Writes a profile's XML text to a file as UTF-16 little-endian text without
// a byte-order mark: `length` characters (a terminator among them, as the
// manager counts them) of two bytes each, four for a character beyond the
// basic plane.
#pragma once

#include "platform/wmprofile/ProfileInterfaces.h"

namespace qn::wm {

// Creates or replaces the file at `path`: a new name or a regular file only
// (a link, a FIFO or a device is refused), written whole beside it before it
// takes the name (platform/os/PlainFiles.h). E_POINTER for a null path or
// text, E_ACCESSDENIED when the file may not be written, E_FAIL when it is
// refused or cannot be written otherwise (a log line says why).
HRESULT WriteProfileFile(LPCWSTR path, LPCWSTR text, DWORD length);

}  // namespace qn::wm
