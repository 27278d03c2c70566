/*
 * Copies, fills and converts picture data in memory, and formats debug trace lines. The 64-bit and
 * 128-bit routines take their counts in 32-bit words and handle whole units only, leaving a
 * remainder untouched. The two key routines work per 16-bit sample and look at its low byte alone.
 * Tracing runs from DebugTrace to DebugTraceV, which has PortWideFormat rewrite a Windows-style
 * wide format for the local vswprintf before the text goes to the debug output. The memory
 * routines keep no state between calls.
 */
#include "sdk/base/MemOps.h"

#include <emmintrin.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/os/Os.h"

void CMemOps::Copy64(uint32_t* destination, const uint32_t* source, uint32_t count) {
    // Count is in 32-bit words and an odd last word is not copied: 7 words give 3 units, so 24
    // bytes move and the seventh word stays as it was.
    const uint32_t units = count / 2;
    if (units == 0 || destination == nullptr || source == nullptr) return;
    // Forward copy, 8 bytes per step; the compiler vectorises it.
    auto* d = reinterpret_cast<unsigned char*>(destination);
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    for (uint32_t i = 0; i < units; ++i) {
        // Going through a local with memcpy puts no alignment demand on either pointer. Each unit
        // is read before it is written, in ascending order, so overlapping buffers work when the
        // destination lies below the source, but not when it lies above.
        uint64_t v;
        std::memcpy(&v, s + 8 * static_cast<std::size_t>(i), 8);
        std::memcpy(d + 8 * static_cast<std::size_t>(i), &v, 8);
    }
}

void CMemOps::Fill64(uint32_t* destination, uint32_t value, uint32_t count) {
    // Clearing the low bit rounds down to whole 64-bit units, matching Copy64: a count of 5 fills
    // 4 words.
    const uint32_t words = count & ~1u;
    if (words == 0 || destination == nullptr) return;
    for (uint32_t i = 0; i < words; ++i) destination[i] = value;
}

void CMemOps::Fill32(uint8_t* destination, uint32_t value, uint32_t count) {
    if (destination == nullptr) return;
    // The value is split once and stored low byte first, so the destination may have any
    // alignment. 0x11223344 is written as 44 33 22 11 in each four-byte cell, and count is the
    // number of cells.
    const uint8_t b0 = static_cast<uint8_t>(value);
    const uint8_t b1 = static_cast<uint8_t>(value >> 8);
    const uint8_t b2 = static_cast<uint8_t>(value >> 16);
    const uint8_t b3 = static_cast<uint8_t>(value >> 24);
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t* cell = destination + 4 * i;
        cell[0] = b0;
        cell[1] = b1;
        cell[2] = b2;
        cell[3] = b3;
    }
}

void CMemOps::InvertKeyToLowByte(uint16_t* destination, const uint16_t* source, uint32_t count) {
    if (destination == nullptr || source == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        // Only the low byte is replaced; the high byte of the destination survives, so the
        // destination must hold valid samples beforehand. Source 0x12F0 over destination 0x8012
        // gives 255 - 240 = 15, stored as 0x800F.
        const uint16_t low = static_cast<uint16_t>(255u - (source[i] & 0xFFu));
        destination[i] = static_cast<uint16_t>((destination[i] & 0xFF00u) | low);
    }
}

void CMemOps::Copy128(uint32_t* destination, const uint32_t* source, uint32_t count) {
    // Rounds down to whole 16-byte units: 23 words give 5 units, one pass of the four-unit loop
    // and one single unit, and the last 3 words are not copied.
    const uint32_t units = count / 4;
    if (units == 0 || destination == nullptr || source == nullptr) return;
    // Frame buffers are 16-byte aligned; the unaligned forms cost nothing then and
    // keep a stray pointer from faulting.
    auto* d = reinterpret_cast<__m128i*>(destination);
    const auto* s = reinterpret_cast<const __m128i*>(source);
    uint32_t i = 0;
    for (; i + 4 <= units; i += 4) {
        // All four loads come before the first store, so a pass has read its 64 bytes before it
        // overwrites any of them.
        const __m128i a = _mm_loadu_si128(s + i);
        const __m128i b = _mm_loadu_si128(s + i + 1);
        const __m128i c = _mm_loadu_si128(s + i + 2);
        const __m128i e = _mm_loadu_si128(s + i + 3);
        _mm_storeu_si128(d + i, a);
        _mm_storeu_si128(d + i + 1, b);
        _mm_storeu_si128(d + i + 2, c);
        _mm_storeu_si128(d + i + 3, e);
    }
    for (; i < units; ++i) _mm_storeu_si128(d + i, _mm_loadu_si128(s + i));
}

void CMemOps::Fill128(uint32_t* destination, uint32_t value, uint32_t count) {
    // Same rounding as Copy128: up to 3 trailing words keep their old contents.
    const uint32_t units = count / 4;
    if (units == 0 || destination == nullptr) return;
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    auto* d = reinterpret_cast<__m128i*>(destination);
    uint32_t i = 0;
    for (; i + 4 <= units; i += 4) {
        _mm_storeu_si128(d + i, v);
        _mm_storeu_si128(d + i + 1, v);
        _mm_storeu_si128(d + i + 2, v);
        _mm_storeu_si128(d + i + 3, v);
    }
    for (; i < units; ++i) _mm_storeu_si128(d + i, v);
}

void CMemOps::KeyToMask(uint16_t* destination, const uint16_t* source, uint32_t count) {
    if (destination == nullptr || source == nullptr) return;
    // The whole 16-bit sample is written, unlike in InvertKeyToLowByte. A source of 0x1200 has a
    // zero low byte and gives 0, while 0x0001 gives 255.
    for (uint32_t i = 0; i < count; ++i) destination[i] = (source[i] & 0xFFu) != 0 ? 255 : 0;
}

uint32_t CMemOps::GetSdkVersion(uint32_t* version) {
    if (version == nullptr) return 0;
    *version = kSdkVersion;
    return 1;
}

// Rewrites each conversion in one pass: flags, width and precision are copied into spec, the
// length is parsed into len, and the conversion letter then decides which length is written back.
// "%-8s %I64u" becomes "%-8ls %llu". A null format gives an empty string.
std::wstring CMemOps::PortWideFormat(const wchar_t* format) {
    std::wstring out;
    if (format == nullptr) return out;
    const wchar_t* p = format;
    while (*p != L'\0') {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        // Start stays on the '%' so that an unfinished or unknown conversion can be copied out
        // again as text.
        const wchar_t* start = p++;
        if (*p == L'%') {
            // Both signs are kept, since the result is itself a format and must still print one
            // '%'.
            out += L"%%";
            ++p;
            continue;
        }
        // Flags, width and precision are the same on both sides.
        std::wstring spec = L"%";
        while (*p != L'\0' && std::wcschr(L"-+ #0'", *p) != nullptr) spec += *p++;
        while (*p == L'*' || (*p >= L'0' && *p <= L'9')) spec += *p++;
        if (*p == L'.') {
            spec += *p++;
            while (*p == L'*' || (*p >= L'0' && *p <= L'9')) spec += *p++;
        }
        // Length: Windows spellings first.
        enum class Len { None, H, HH, L, LL, BigL, W, I64, I32, Ptr, J, Z, T } len = Len::None;
        // Longer spellings are tested before their prefixes. If the bare 'I' came first, "%I64d"
        // would be taken as pointer-sized with '6' as its conversion letter; "hh" and "ll" precede
        // "h" and "l" for the same reason.
        if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
            len = Len::I64;
            p += 3;
        } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
            len = Len::I32;
            p += 3;
        } else if (p[0] == L'I') {
            len = Len::Ptr;
            p += 1;
        } else if (p[0] == L'h' && p[1] == L'h') {
            len = Len::HH;
            p += 2;
        } else if (p[0] == L'h') {
            len = Len::H;
            p += 1;
        } else if (p[0] == L'l' && p[1] == L'l') {
            len = Len::LL;
            p += 2;
        } else if (p[0] == L'l') {
            len = Len::L;
            p += 1;
        } else if (p[0] == L'L') {
            len = Len::BigL;
            p += 1;
        } else if (p[0] == L'w') {
            len = Len::W;
            p += 1;
        } else if (p[0] == L'j') {
            len = Len::J;
            p += 1;
        } else if (p[0] == L'z') {
            len = Len::Z;
            p += 1;
        } else if (p[0] == L't') {
            len = Len::T;
            p += 1;
        }
        const wchar_t conv = *p;
        if (conv == L'\0') {  // a lone '%' at the end: keep it printable
            // A format ending in "50%" becomes "50%%"; flags or digits after the sign follow it as
            // text.
            out += L"%%";
            out.append(start + 1, p);
            break;
        }
        ++p;
        const bool narrowAsked = len == Len::H || len == Len::HH;
        const bool wideAsked = len == Len::L || len == Len::W;
        switch (conv) {
            case L's':  // wide unless 'h'
                // Windows wide formats take a plain %s as a wide string, while the standard
                // library takes it as a narrow one, so the 'l' has to be added: "%s" becomes "%ls"
                // and "%hs" becomes "%s".
                spec += narrowAsked ? L"s" : L"ls";
                break;
            case L'S':  // narrow unless 'l' / 'w'
                spec += wideAsked ? L"ls" : L"s";
                break;
            case L'c':
                spec += narrowAsked ? L"c" : L"lc";
                break;
            case L'C':
                spec += wideAsked ? L"lc" : L"c";
                break;
            case L'd':
            case L'i':
            case L'o':
            case L'u':
            case L'x':
            case L'X':
                // The prefix must match the size of the argument the caller passed, or vswprintf
                // would misread it. "%Ix" becomes "%zx", and "%ld" becomes "%d" because long is
                // wider than 32 bits on 64-bit Linux.
                switch (len) {
                    case Len::H:
                        spec += L"h";
                        break;
                    case Len::HH:
                        spec += L"hh";
                        break;
                    case Len::LL:
                    case Len::I64:
                        spec += L"ll";
                        break;
                    case Len::Ptr:
                    case Len::Z:
                        spec += L"z";
                        break;
                    case Len::J:
                        spec += L"j";
                        break;
                    case Len::T:
                        spec += L"t";
                        break;
                    default:
                        break;  // a Windows long is 32 bits wide
                }
                spec += conv;
                break;
            case L'e':
            case L'E':
            case L'f':
            case L'F':
            case L'g':
            case L'G':
            case L'a':
            case L'A':
                if (len == Len::BigL) spec += L"L";
                spec += conv;
                break;
            case L'p':
                spec += L"p";
                break;
            default:  // not a conversion this port knows: print it as text
                // The doubled sign makes the sequence literal, so "%n" turns into "%%n" and takes
                // no argument. The continue goes back to the outer loop and skips appending spec.
                out += L"%%";
                out.append(start + 1, p);
                continue;
        }
        out += spec;
    }
    return out;
}

// Builds one line of the form "\nclass - function - number - message" and sends it to the debug
// output. Null labels and a null format leave their places empty, and the result is 1 even when
// formatting fails.
uint32_t CMemOps::DebugTraceV(const char* classLabel, const char* functionLabel, int32_t number, const wchar_t* format,
                              va_list args) {
    std::string line = "\n";
    line += classLabel != nullptr ? classLabel : "";
    line += " - ";
    line += functionLabel != nullptr ? functionLabel : "";
    char numberText[32];
    std::snprintf(numberText, sizeof numberText, " - %d - ", static_cast<int>(number));
    line += numberText;

    std::wstring message;
    if (format != nullptr) {
        const std::wstring ported = PortWideFormat(format);
        bool formatted = false;
        // vswprintf reports a cut output only as a failure: retry larger, then cut.
        for (std::size_t size = kTraceMessageChars; size <= (std::size_t{1} << 20); size *= 4) {
            std::vector<wchar_t> buffer(size);
            va_list copy;
            // Each attempt needs its own copy, since vswprintf uses up the list it is given and a
            // retry would otherwise start past the first argument.
            va_copy(copy, args);
            const int n = std::vswprintf(buffer.data(), size, ported.c_str(), copy);
            va_end(copy);
            if (n >= 0) {
                message.assign(buffer.data(), static_cast<std::size_t>(n));
                formatted = true;
                break;
            }
        }
        // Text this locale cannot convert fails the whole format: keep at least the format.
        if (!formatted) message = format;
        // The limit applies to a message from a larger buffer too: the retries serve to get the
        // formatted beginning of a long text instead of its raw format.
        if (message.size() > kTraceMessageChars - 1) message.resize(kTraceMessageChars - 1);
    }
    line += qn::os::WideToUtf8(message);
    qn::os::OutputDebugString(line);
    return 1;
}

// The unnamed parameters are accepted but not used; the labels, the number and the format are
// passed on to DebugTraceV.
uint32_t CMemOps::DebugTrace(uint32_t, const char* classLabel, uint32_t, const char* functionLabel, int32_t number,
                             uint32_t, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32_t result = DebugTraceV(classLabel, functionLabel, number, format, args);
    va_end(args);
    return result;
}

CMemOps& GetMemOps() {
    // Built on the first call, and the language makes that initialisation happen once even when
    // several threads arrive together.
    static CMemOps instance;
    return instance;
}
