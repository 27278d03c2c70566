// Globally unique identifiers: classes, interfaces, media types, formats and
// categories are named by them.
//
// Text form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal
// on output, either case on input. The first field is a 32-bit number, the next
// two 16-bit numbers, the last eight bytes are written in memory order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/com/Result.h"
#include "platform/com/Types.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPCLSID = CLSID*;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};

namespace qn::com::detail {

constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Parses the 38-character text form; false for anything else.
template <class Char>
constexpr bool ParseGuidText(const Char* text, std::size_t length, GUID* out) {
    if (length != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' || text[19] != '-' ||
        text[24] != '-') {
        return false;
    }
    uint8_t bytes[16] = {};
    int n = 0;
    for (std::size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            continue;
        }
        const Char c = text[i];
        if (c < 0 || c > 0x7F) {
            return false;
        }
        const int d = HexDigit(static_cast<char>(c));
        if (d < 0) {
            return false;
        }
        bytes[n / 2] = static_cast<uint8_t>(bytes[n / 2] << 4 | d);
        ++n;
    }
    out->Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                 static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    out->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    out->Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) {
        out->Data4[i] = bytes[8 + i];
    }
    return true;
}

}  // namespace qn::com::detail

// An identity written in its text form, checked when the program is compiled.
consteval GUID Guid(const char (&text)[39]) {
    GUID g{};
    if (!qn::com::detail::ParseGuidText(text, 38, &g)) {
        throw "not a GUID in its text form";
    }
    return g;
}

// The media subtype of a four-character code (first character in the low byte)
// or of a wave-format tag: the value in the first field, the rest fixed.
constexpr GUID FourccGuid(uint32_t code) {
    return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr uint32_t Fourcc(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}
constexpr GUID FourccGuid(const char (&code)[5]) { return FourccGuid(Fourcc(code)); }

// Text form of an identity into `buffer` of `capacity` characters (39 needed);
// returns the characters written including the terminator, 0 when it does not fit.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity);
// Text form in task memory (CoTaskMemFree); E_POINTER or E_OUTOFMEMORY on failure.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
// Parses the text form; CO_E_CLASSSTRING for anything else (the output is then cleared).
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);

namespace qn::com {

std::wstring GuidToString(const GUID& guid);
std::string GuidToUtf8(const GUID& guid);
bool ParseGuid(std::wstring_view text, GUID* out);

struct GuidHash {
    std::size_t operator()(const GUID& g) const noexcept;
};

}  // namespace qn::com

template <>
struct std::hash<GUID> : qn::com::GuidHash {};
