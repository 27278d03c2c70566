/*
 * Converts GUIDs to and from their braced text form and hashes them for unordered containers.
 * Output starts at GuidToUtf8, on which the wide and task-memory forms build. Parsing goes through
 * ParseGuid, which CLSIDFromString and IIDFromString wrap with result codes.
 */
#include "platform/com/Guid.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/com/Runtime.h"

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity) {
    // 38 characters of text and the terminator make 39; a smaller buffer is left untouched.
    if (buffer == nullptr || capacity < 39) {
        return 0;
    }
    const std::wstring text = qn::com::GuidToString(guid);
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size() + 1);
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (*text == nullptr) {
        return E_OUTOFMEMORY;
    }
    StringFromGUID2(clsid, *text, 39);
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (clsid == nullptr) {
        return E_POINTER;
    }
    if (text == nullptr || !qn::com::ParseGuid(text, clsid)) {
        *clsid = CLSID_NULL;
        return CO_E_CLASSSTRING;
    }
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) { return CLSIDFromString(text, iid); }

namespace qn::com {

std::string GuidToUtf8(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::wstring GuidToString(const GUID& guid) {
    const std::string narrow = GuidToUtf8(guid);
    // The text is plain ASCII, so widening each char by itself is exact.
    return std::wstring(narrow.begin(), narrow.end());
}

bool ParseGuid(std::wstring_view text, GUID* out) {
    // Parsed into a local, so a failure leaves the caller's value alone; CLSIDFromString clears it
    // instead.
    GUID g{};
    if (out == nullptr || !detail::ParseGuidText(text.data(), text.size(), &g)) {
        return false;
    }
    *out = g;
    return true;
}

std::size_t GuidHash::operator()(const GUID& g) const noexcept {
    // FNV-1a over the sixteen bytes.
    uint8_t bytes[16];
    // The struct is exactly sixteen bytes with no padding, so equal GUIDs give equal hashes.
    std::memcpy(bytes, &g, sizeof(bytes));
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) {
        h = (h ^ b) * 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

}  // namespace qn::com
