/*
 * Encodes the text as UTF-16 bytes in memory, hands them to os::WritePlainFile in one call, and
 * turns a failure's errno into an HRESULT.
 */
#include "platform/wmprofile/ProfileFile.h"

#include <cerrno>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "platform/os/PlainFiles.h"

namespace qn::wm {

namespace {

// Takes one 16-bit unit and puts the low byte first: 0x4E2D becomes 2D 4E.
void AppendUnit(std::vector<uint8_t>& out, uint32_t unit) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
}

std::vector<uint8_t> Utf16Le(LPCWSTR text, DWORD length) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(length) * 2);
    for (DWORD i = 0; i < length; ++i) {
        auto c = static_cast<uint32_t>(text[i]);
        // A surrogate value standing alone is no character, so it becomes U+FFFD, like values past
        // the Unicode range.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 here, whose upper and lower ten bits give D83D and DE00.
            c -= 0x10000;
            AppendUnit(out, 0xD800 | (c >> 10));
            AppendUnit(out, 0xDC00 | (c & 0x3FF));
        } else {
            AppendUnit(out, c);
        }
    }
    return out;
}

HRESULT FromErrno(int error) { return error == EACCES || error == EPERM || error == EROFS ? E_ACCESSDENIED : E_FAIL; }

}  // namespace

HRESULT WriteProfileFile(LPCWSTR path, LPCWSTR text, DWORD length) {
    if (path == nullptr || text == nullptr) {
        return E_POINTER;
    }
    const std::string file = os::WideToUtf8(path);
    if (file.empty()) {
        return E_FAIL;
    }
    const std::vector<uint8_t> bytes = Utf16Le(text, length);
    // A new file or a regular one, written whole or not at all.
    std::string error;
    // Cleared so that a failure that sets no errno maps to E_FAIL, not to an older error.
    errno = 0;
    if (!os::WritePlainFile(file, bytes.data(), bytes.size(), &error)) {
        // Saved first, since logging may change errno.
        const int code = errno;
        os::LogLine("Profile file \"" + file + "\" not written: " + error);
        return FromErrno(code);
    }
    return S_OK;
}

}  // namespace qn::wm
