// Writes a profile's XML text to a file as UTF-16 little-endian text without
// a byte-order mark: `length` characters (a terminator among them, as the
// manager counts them) of two bytes each, four for a character beyond the
// basic plane.
#pragma once

#include "platform/wmprofile/ProfileInterfaces.h"

namespace qn::wm {

// Creates or empties the file at `path`. E_POINTER for a null path or text,
// E_ACCESSDENIED when the file may not be written, E_FAIL when it cannot be
// created or written otherwise.
HRESULT WriteProfileFile(LPCWSTR path, LPCWSTR text, DWORD length);

}  // namespace qn::wm
