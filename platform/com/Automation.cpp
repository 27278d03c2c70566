/*
 * Keeps each counted string in one zeroed heap block of header, characters and terminator, and
 * hands out a pointer to the characters, so that it also reads as plain terminated text.
 * SysAllocStringLen is where such blocks are made and SysFreeString where they are released; both
 * step over the same header and keep one process-wide count of live strings. VariantClear releases
 * a variant's string through SysFreeString, so strings owned by variants are counted too. A
 * variant has to go through VariantInit, or be filled in otherwise, before VariantClear reads its
 * type.
 */
#include "platform/com/Automation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Relaxed order is enough for this counter, because no other data is published through it.
std::atomic<std::size_t> g_strings{0};

// The byte length sits right before the characters; the header keeps them
// aligned for any character type.
constexpr std::size_t kHeader = 8;

// The length fills the last four bytes of the 8-byte header. The pointer must be a non-null one
// from SysAllocStringLen; in other memory this would read or write whatever lies before the text.
uint32_t* LengthOf(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - sizeof(uint32_t)); }

}  // namespace

// With a four-byte OLECHAR, 3 characters take 8 + 12 + 4 = 24 bytes and the stored length is 12,
// without the terminator.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
    // The length is kept in 32 bits, so text that would not fit there together with its terminator
    // is refused rather than stored with a cut-off length.
    if (bytes > 0xFFFFFFFFu - sizeof(OLECHAR)) {
        return nullptr;
    }
    // The zeroed block supplies the terminator, and also the characters when no text is given.
    char* block = static_cast<char*>(std::calloc(1, kHeader + bytes + sizeof(OLECHAR)));
    if (block == nullptr) {
        return nullptr;
    }
    BSTR result = reinterpret_cast<BSTR>(block + kHeader);
    *LengthOf(result) = static_cast<uint32_t>(bytes);
    if (text != nullptr && length > 0) {
        std::memcpy(result, text, bytes);
    }
    g_strings.fetch_add(1, std::memory_order_relaxed);
    return result;
}

BSTR SysAllocString(LPCOLESTR text) {
    if (text == nullptr) {
        return nullptr;
    }
    // Copies up to the first zero character; text with zeros inside has to go through
    // SysAllocStringLen.
    return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR text) {
    if (text != nullptr) {
        g_strings.fetch_sub(1, std::memory_order_relaxed);
        // The heap knows the block by its start, which lies a header before the characters;
        // freeing the string pointer itself would corrupt the heap.
        std::free(reinterpret_cast<char*>(text) - kHeader);
    }
}

// The stored length is in bytes, hence the division. Zero characters inside the text are counted,
// unlike with wcslen.
UINT SysStringLen(BSTR text) { return text == nullptr ? 0 : *LengthOf(text) / sizeof(OLECHAR); }

// Releases nothing: used on a variant that still owns a string, it loses that string. VariantClear
// is the call for that case.
void VariantInit(VARIANT* variant) {
    if (variant != nullptr) {
        // Clears the value along with the type, so no stale string pointer stays behind.
        std::memset(variant, 0, sizeof(*variant));
        variant->vt = VT_EMPTY;
    }
}

HRESULT VariantClear(VARIANT* variant) {
    if (variant == nullptr) {
        return E_POINTER;
    }
    switch (variant->vt) {
        case VT_EMPTY:
        case VT_I4:
            break;
        case VT_BSTR:
            SysFreeString(variant->bstrVal);
            break;
        // Returns before the reset below, since it is not known what an unfamiliar type owns.
        default:
            return E_INVALIDARG;
    }
    // Drops the pointer just freed, so clearing the same variant again does nothing instead of
    // freeing twice.
    VariantInit(variant);
    return S_OK;
}

namespace qn::com {

// A momentary reading: other threads may allocate or free at the same time, so it is exact only
// while they are idle.
std::size_t StringsInUse() { return g_strings.load(std::memory_order_relaxed); }

}  // namespace qn::com
