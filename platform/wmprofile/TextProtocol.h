// The profile objects' way of handing out text (names, descriptions, the XML
// text): a null buffer asks for the length in characters with the terminator,
// a short one fails with ASF_E_BUFFERTOOSMALL and gives the length back.
#pragma once

#include <wchar.h>

#include <cwchar>
#include <limits>
#include <string>
#include <vector>

#include "platform/com/Result.h"
#include "platform/com/Types.h"

namespace qn::wm {

// Gives `text` out through `buffer` of `*length` characters.
template <class Length>
HRESULT GiveText(const std::wstring& text, WCHAR* buffer, Length* length) {
    if (length == nullptr) {
        return E_POINTER;
    }
    if (text.size() >= std::numeric_limits<Length>::max()) {
        return E_UNEXPECTED;  // kept out by the setters
    }
    const Length needed = static_cast<Length>(text.size() + 1);
    if (buffer == nullptr) {
        *length = needed;
        return S_OK;
    }
    if (*length < needed) {
        *length = needed;
        return ASF_E_BUFFERTOOSMALL;
    }
    std::wmemcpy(buffer, text.c_str(), needed);
    *length = needed;
    return S_OK;
}

// Reads a text by that protocol: `get(buffer, &length)` asked once for the
// length and once for the text.
template <class Length, class Get>
HRESULT TakeText(Get get, std::wstring* text) {
    Length length = 0;
    HRESULT hr = get(nullptr, &length);
    if (FAILED(hr)) {
        return hr;
    }
    if (length == 0) {
        text->clear();
        return S_OK;
    }
    std::vector<WCHAR> buffer(length);
    hr = get(buffer.data(), &length);
    if (FAILED(hr)) {
        return hr;
    }
    text->assign(buffer.data(), ::wcsnlen(buffer.data(), buffer.size()));
    return S_OK;
}

}  // namespace qn::wm
