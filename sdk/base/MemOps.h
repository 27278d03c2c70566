// Memory helpers: the block copies and fills used on frame memory (counts in
// 32-bit words), two conversions of key planes, the SDK version and the
// debugger trace line. Stateless: an instance may be made wherever one is
// needed, and every operation can also be called through the class.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

class CMemOps {
public:
    static constexpr uint32_t kSdkVersion = 0x40000;
    static constexpr std::size_t kTraceMessageChars = 1024;  // with the terminator

    // Copies count / 2 (rounded down) 8-byte units: an odd count leaves the last
    // word uncopied, a count below 2 copies nothing. Any 4-byte alignment.
    static void Copy64(uint32_t* destination, const uint32_t* source, uint32_t count);
    // Writes value into both halves of count / 2 (rounded down) 8-byte units.
    static void Fill64(uint32_t* destination, uint32_t value, uint32_t count);
    // Writes the four bytes of value, least significant first, into count
    // consecutive 4-byte cells at any alignment. Null destination: nothing.
    static void Fill32(uint8_t* destination, uint32_t value, uint32_t count);
    // For each of count 16-bit elements: the destination keeps its high byte and
    // gets 255 minus the source's low byte as its low byte. Null pointer: nothing.
    static void InvertKeyToLowByte(uint16_t* destination, const uint16_t* source, uint32_t count);
    // Copies count / 4 (rounded down) 16-byte units; nothing when count, source
    // or destination is 0. Both addresses must be 16-byte aligned.
    static void Copy128(uint32_t* destination, const uint32_t* source, uint32_t count);
    // Writes value into every word of count / 4 (rounded down) 16-byte units;
    // nothing when count or destination is 0. The destination must be 16-byte aligned.
    static void Fill128(uint32_t* destination, uint32_t value, uint32_t count);
    // For each of count 16-bit elements: 255 when the source's low byte is
    // non-zero, else 0. Null pointer: nothing.
    static void KeyToMask(uint16_t* destination, const uint16_t* source, uint32_t count);
    // Writes 0x40000; returns 1 (0 for a null pointer).
    static uint32_t GetSdkVersion(uint32_t* version);

    // Sends one line to the debugger output:
    //   "\n" + classLabel + " - " + functionLabel + " - <number> - " + message,
    // where the message is the wide printf-style format applied to the arguments
    // (at most 1,023 characters). The format follows the Windows wide printf
    // rules: %s and %c take wide text, %S and %C narrow text, %hs/%ls/%ws and
    // %I64d are understood. When the arguments cannot be formatted (narrow text
    // the locale cannot convert), the format itself is the message. Returns 1.
    static uint32_t DebugTrace(uint32_t, const char* classLabel, uint32_t, const char* functionLabel, int32_t number,
                               uint32_t, const wchar_t* format, ...);
    static uint32_t DebugTraceV(const char* classLabel, const char* functionLabel, int32_t number,
                                const wchar_t* format, va_list args);

    // Rewrites a format of the Windows wide printf into one for this platform's
    // vswprintf (%s -> %ls, %S -> %s, %c -> %lc, %C -> %c, %ws -> %ls,
    // %I64 -> %ll, %I32 -> nothing, %I -> %z).
    static std::wstring PortWideFormat(const wchar_t* format);
};

// One of the library's load-time helper instances.
CMemOps& GetMemOps();
