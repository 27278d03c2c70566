/*
 * Tests the memory block copies and fills, the key conversions, the wide format translation and
 * the debug trace. The block tests write into buffers filled with a guard value and then count how
 * many words changed, which shows both a short write and an overrun. The trace tests capture the
 * debug output and compare it as text, so they also cover the format translation from end to end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/base/MemOps.h"

namespace {

// Test data must not contain this value, or a written word would pass for an untouched one.
constexpr uint32_t kGuard = 0xDEADBEEF;

// A 16-byte aligned word buffer with guard words after the used part.
struct Words {
    // n counts 32-bit words. With the default fill the whole buffer is guard, so what counts as
    // used is decided by the call under test.
    explicit Words(std::size_t n, uint32_t fill = kGuard) : size(n) {
        data = static_cast<uint32_t*>(qn::os::AlignedAlloc(n * 4, 16));
        for (std::size_t i = 0; i < n; ++i) data[i] = fill;
    }
    ~Words() { qn::os::AlignedFree(data); }
    // The buffer is freed in the destructor, so a copy would free it a second time.
    Words(const Words&) = delete;
    Words& operator=(const Words&) = delete;
    // Number of leading words that differ from the guard; checks the rest is untouched.
    std::size_t Touched() const {
        // Counts the written run at the front. With 4 words written this gives 4, and a changed
        // word further back turns the result into -1.
        std::size_t n = 0;
        while (n < size && data[n] != kGuard) ++n;
        for (std::size_t i = n; i < size; ++i)
            if (data[i] != kGuard) return static_cast<std::size_t>(-1);  // a hole: wrong
        return n;
    }
    uint32_t* data;
    std::size_t size;
};

// Counts are in 32-bit words and round down to whole units of 2 or 4 words: a count of 7 writes 6
// words with the 64-bit calls and 4 with the 128-bit ones.
struct CountCase {
    uint32_t count;
    std::size_t words64;   // words written by Copy64 / Fill64
    std::size_t words128;  // words written by Copy128 / Fill128
};

const CountCase kCounts[] = {
    {0, 0, 0}, {1, 0, 0}, {2, 2, 0}, {3, 2, 0}, {4, 4, 4}, {5, 4, 4}, {7, 6, 4}, {8, 8, 8}, {33, 32, 32},
};

TEST(MemOpsTest, CopiesAndFillsCoverWholeUnitsOnly) {
    for (const CountCase& c : kCounts) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        Words source(64, 0);
        for (std::size_t i = 0; i < source.size; ++i) source.data[i] = 0x1000u + static_cast<uint32_t>(i);

        // Each call gets a fresh buffer. Its 64 words exceed the largest count, 33, so writing a
        // unit too many still lands inside and is noticed.
        Words d1(64);
        CMemOps::Copy64(d1.data, source.data, c.count);
        EXPECT_EQ(d1.Touched(), c.words64);
        EXPECT_EQ(std::memcmp(d1.data, source.data, c.words64 * 4), 0);

        Words d2(64);
        CMemOps::Fill64(d2.data, 0x11223344, c.count);
        EXPECT_EQ(d2.Touched(), c.words64);
        for (std::size_t i = 0; i < c.words64; ++i) EXPECT_EQ(d2.data[i], 0x11223344u);

        Words d3(64);
        CMemOps::Copy128(d3.data, source.data, c.count);
        EXPECT_EQ(d3.Touched(), c.words128);
        EXPECT_EQ(std::memcmp(d3.data, source.data, c.words128 * 4), 0);

        Words d4(64);
        CMemOps::Fill128(d4.data, 0x80108010, c.count);
        EXPECT_EQ(d4.Touched(), c.words128);
        for (std::size_t i = 0; i < c.words128; ++i) EXPECT_EQ(d4.data[i], 0x80108010u);
    }
}

TEST(MemOpsTest, FrameSizedCopyAndFillCoverExactlyOneFrame) {
    constexpr uint32_t kFrameWords = 207360;  // 720 x 576 x 2 bytes
    constexpr std::size_t kFrameBytes = 829440;
    // The eight extra words catch a write past the end of the frame.
    Words source(kFrameWords + 8, 0);
    // The multiplier spreads the values so that neighbouring words differ, and a block copied to
    // the wrong place fails the comparison.
    for (std::size_t i = 0; i < kFrameWords; ++i) source.data[i] = static_cast<uint32_t>(i * 2654435761u) | 1u;

    Words copy(kFrameWords + 8);
    CMemOps::Copy128(copy.data, source.data, kFrameWords);
    EXPECT_EQ(copy.Touched() * 4, kFrameBytes);
    EXPECT_EQ(std::memcmp(copy.data, source.data, kFrameBytes), 0);

    Words fill(kFrameWords + 8);
    CMemOps::Fill128(fill.data, 0x80108010, kFrameWords);
    EXPECT_EQ(fill.Touched() * 4, kFrameBytes);

    Words copy64(kFrameWords + 8);
    CMemOps::Copy64(copy64.data, source.data, kFrameWords);
    EXPECT_EQ(std::memcmp(copy64.data, source.data, kFrameBytes), 0);
    // The first word behind the frame must still hold the guard.
    EXPECT_EQ(copy64.data[kFrameWords], kGuard);
}

TEST(MemOpsTest, NullPointersWriteNothing) {
    Words d(8);
    CMemOps::Copy128(d.data, nullptr, 8);
    CMemOps::Copy128(nullptr, d.data, 8);
    CMemOps::Copy64(d.data, nullptr, 8);
    CMemOps::Fill128(nullptr, 1, 8);
    CMemOps::Fill64(nullptr, 1, 8);
    CMemOps::Fill32(nullptr, 1, 8);
    // The guard words serve here as 16-bit keys. d is source in some calls and target in others,
    // so one check at the end covers them all.
    CMemOps::KeyToMask(nullptr, reinterpret_cast<const uint16_t*>(d.data), 4);
    CMemOps::KeyToMask(reinterpret_cast<uint16_t*>(d.data), nullptr, 4);
    CMemOps::InvertKeyToLowByte(nullptr, reinterpret_cast<const uint16_t*>(d.data), 4);
    CMemOps::InvertKeyToLowByte(reinterpret_cast<uint16_t*>(d.data), nullptr, 4);
    EXPECT_EQ(d.Touched(), 0u);
    EXPECT_EQ(CMemOps::GetSdkVersion(nullptr), 0u);
}

TEST(MemOpsTest, Fill32WritesLowByteFirstAtAnyAddress) {
    // Offsets 1 and 3 are not multiples of 4, so the fill may not depend on word alignment.
    for (std::size_t offset : {0u, 1u, 3u}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        uint8_t bytes[16];
        std::memset(bytes, 0xEE, sizeof bytes);
        CMemOps::Fill32(bytes + offset, 0x80108010, 2);
        // Two words of 0x80108010 with the low byte first: 10 80 10 80, twice.
        const uint8_t expected[8] = {0x10, 0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80};
        EXPECT_EQ(std::memcmp(bytes + offset, expected, 8), 0);
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            if (i < offset || i >= offset + 8) {
                EXPECT_EQ(bytes[i], 0xEE) << "byte " << i;
            }
        }
    }
}

TEST(MemOpsTest, KeyConversions) {
    const uint16_t source[4] = {0x1200, 0x3401, 0x56FF, 0x0010};
    uint16_t mask[4] = {0x7777, 0x7777, 0x7777, 0x7777};
    // Only the low byte of the source decides: 0x1200 gives 0 despite its high byte, while 0x3401
    // and 0x56FF give 255. The whole 16-bit target is replaced, so nothing of 0x7777 remains.
    CMemOps::KeyToMask(mask, source, 3);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[1], 255);
    EXPECT_EQ(mask[2], 255);
    EXPECT_EQ(mask[3], 0x7777);  // beyond the count

    uint16_t inverted[2] = {0xAB00, 0xCDFF};
    const uint16_t key[2] = {0x9910, 0x0000};
    // The inverted low byte of the key replaces that of the target, and the target's high byte
    // stays: key 0x9910 gives 0xEF, so 0xAB00 becomes 0xABEF.
    CMemOps::InvertKeyToLowByte(inverted, key, 2);
    EXPECT_EQ(inverted[0], 0xABEF);
    EXPECT_EQ(inverted[1], 0xCDFF);
}

TEST(MemOpsTest, SdkVersion) {
    uint32_t version = 0;
    EXPECT_EQ(GetMemOps().GetSdkVersion(&version), 1u);
    EXPECT_EQ(version, 0x40000u);
}

TEST(MemOpsTest, WideFormatsArePortedToThisPlatform) {
    struct Case {
        const wchar_t* windows;
        const wchar_t* here;
    };
    // In Windows wide formats plain %s and %c mean wide text and %S and %C narrow, the reverse of
    // the rule here. A Windows long has 32 bits, so %ld turns into %d. A percent sign that starts
    // no known conversion is doubled and so prints as itself.
    const Case cases[] = {
        {L"Failed - %x", L"Failed - %x"},
        {L"%s and %S", L"%ls and %s"},
        {L"%hs %ls %ws %hS %lS", L"%s %ls %ls %s %ls"},
        {L"%c%C%hc%lc%wc", L"%lc%c%c%lc%lc"},
        {L"%-10.3s|%*s", L"%-10.3ls|%*ls"},
        {L"%I64d %I64x %I32u %Iu", L"%lld %llx %u %zu"},
        {L"%ld %lu %lld %hd %hhx", L"%d %u %lld %hd %hhx"},
        {L"%5.2f %Lf %p %%", L"%5.2f %Lf %p %%"},
        {L"100%", L"100%%"},
        {L"odd %y", L"odd %%y"},
    };
    for (const Case& c : cases) EXPECT_EQ(CMemOps::PortWideFormat(c.windows), c.here) << qn::os::WideToUtf8(c.windows);
}

// Hands its variable arguments to DebugTraceV with a fixed header and returns what was captured.
// The arguments must match the Windows meaning of the format.
std::string Trace(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    qn::os::StartDebugCapture();
    CMemOps::DebugTraceV("PlxPciBridge", "DmaTransfer", 1, format, args);
    va_end(args);
    return qn::os::StopDebugCapture();
}

TEST(MemOpsTest, DebugTraceLine) {
    qn::os::StartDebugCapture();
    EXPECT_EQ(CMemOps::DebugTrace(0, "PlxPciBridge", 0, "DmaTransfer", 1, 0, L"Failed - ApiWaitTimeout"), 1u);
    EXPECT_EQ(qn::os::StopDebugCapture(), "\nPlxPciBridge - DmaTransfer - 1 - Failed - ApiWaitTimeout\n");

    // %x prints without a prefix, so 0x214 appears as 214.
    EXPECT_EQ(Trace(L"Failed - DmaAbort - %x", 0x214u), "\nPlxPciBridge - DmaTransfer - 1 - Failed - DmaAbort - 214\n");
    // Windows wide printf: %s is wide text, %S narrow text, %c a wide character.
    EXPECT_EQ(Trace(L"%s/%S/%c/%I64d", L"w\u00e9de", "narrow", L'\u00fc', static_cast<long long>(-5000000000LL)),
              "\nPlxPciBridge - DmaTransfer - 1 - w\u00e9de/narrow/\u00fc/-5000000000\n");
    // Narrow text the locale cannot convert: the format itself is kept.
    EXPECT_EQ(Trace(L"bad %S", "\xff\xfe"), "\nPlxPciBridge - DmaTransfer - 1 - bad %S\n");
}

TEST(MemOpsTest, DebugTraceMessageIsCutAt1023Characters) {
    const std::wstring longText(1500, L'x');
    const std::string out = Trace(L"%s", longText.c_str());
    const std::string header = "\nPlxPciBridge - DmaTransfer - 1 - ";
    ASSERT_EQ(out.substr(0, header.size()), header);
    // The limit of 1023 applies to the message alone: the header comes on top, and the line feed
    // is still added after the cut.
    EXPECT_EQ(out.substr(header.size()), std::string(1023, 'x').append("\n"));
}

}  // namespace
