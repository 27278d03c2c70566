// Text of the demo programs' controls: the time code, version and serial forms
// they show, and the numbers they read back from edits the way a C scanf of
// "%d" or "%f" reads them (leading blanks skipped, the longest number taken,
// anything after it ignored).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qn::demo {

// "hh:mm:ss:ff" of a packed time code (hours in bits 24-31, minutes 16-23,
// seconds 8-15, frames 0-7), each field in at least two digits.
std::string FormatTimeCode(uint32_t packed);

// "a.b.c" of bits 16-23, 8-15 and 0-7 of a version word.
std::string FormatVersion(uint32_t version);

// Eight lower-case hexadecimal digits.
std::string FormatHex8(uint32_t value);

// A number of an edit as "%d" reads it; none when the text holds no number.
// Values beyond the 32-bit range are taken as its nearest end.
std::optional<int32_t> ScanDecimal(std::string_view text);

// A number of an edit as "%f" reads it into a 32-bit float (the decimal point
// is always "."); 0 when the text holds no number or one beyond a double's
// range, infinity beyond a float's.
float ScanFloat(std::string_view text);

// The entries of a file-type filter of the form
// "Description|pattern;pattern|Description|pattern||" as name filters
// "Description (pattern pattern)" of a file dialog: the description up to its
// own pattern list in parentheses, then the patterns.
std::string FileDialogFilters(std::string_view filter, std::string_view separator = ";;");

}  // namespace qn::demo
