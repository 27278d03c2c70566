// The bit reader and the start-code search: bits most significant first,
// peeks, Exp-Golomb codes, start codes within a limit, and the reads that
// would shift past 64 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sdk/graphs/BitReader.h"

namespace {

TEST(BitReader, ReadsBitsMostSignificantFirstAndPeeks) {
    const uint8_t bytes[] = {0xA5, 0x0F};
    BitReader r(bytes, 2);
    EXPECT_EQ(r.ReadBits(4), 0xAu);
    EXPECT_EQ(r.ReadBits(8), 0x50u);
    EXPECT_EQ(r.ReadBits(4, true), 0xFu);
    EXPECT_EQ(r.ReadBits(4), 0xFu);
    EXPECT_EQ(r.ReadBits(1), 0u);  // past the end
    EXPECT_EQ(r.GetBytePosition(), 2);
}

TEST(BitReader, ReadsExpGolombCodes) {
    struct Case {
        uint8_t byte;
        uint64_t unsignedCode;
        int64_t signedCode;
    };
    const Case cases[] = {{0x80, 0, 0}, {0x40, 1, 1}, {0x60, 2, -1}, {0x20, 3, 2}, {0x28, 4, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        BitReader u(&c.byte, 1);
        EXPECT_EQ(u.ReadUnsignedExpGolomb(), c.unsignedCode);
        BitReader s(&c.byte, 1);
        EXPECT_EQ(s.ReadSignedExpGolomb(), c.signedCode);
    }
    // Data that run out before the one bit give 0.
    const uint8_t zeros[] = {0x00, 0x00};
    BitReader empty(zeros, 2);
    EXPECT_EQ(empty.ReadUnsignedExpGolomb(), 0u);
}

TEST(BitReader, ReadsOfMoreThan57BitsGiveNothing) {
    std::vector<uint8_t> bytes(16, 0xFF);
    BitReader r(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(r.ReadBits(58), 0u);
    EXPECT_EQ(r.ReadBits(64), 0u);
    EXPECT_EQ(r.ReadBits(-1), 0u);
    EXPECT_EQ(r.GetBytePosition(), 0);  // nothing consumed
    EXPECT_EQ(r.ReadBits(57), (uint64_t{1} << 57) - 1);
    EXPECT_EQ(r.ReadBits(0), 0u);

    // 64 zero bytes, then a one bit: far more zeros than a code can have.
    std::vector<uint8_t> longRun(65, 0x00);
    longRun[64] = 0x80;
    BitReader g(longRun.data(), static_cast<int32_t>(longRun.size()));
    EXPECT_EQ(g.ReadUnsignedExpGolomb(), 0u);
    // 57 zeros are still a code: 2^57 - 1 plus the 57 bits after the one.
    std::vector<uint8_t> longest(16, 0x00);
    longest[7] = 0x01;  // bit 63 from the start is the one bit: 7 x 8 + 7 = 63 zeros
    BitReader h(longest.data(), static_cast<int32_t>(longest.size()));
    EXPECT_EQ(h.ReadUnsignedExpGolomb(), 0u);
    std::vector<uint8_t> fits(16, 0x00);
    fits[7] = 0x40;  // 57 zeros, then the one bit, then 57 zero bits
    BitReader f(fits.data(), static_cast<int32_t>(fits.size()));
    EXPECT_EQ(f.ReadUnsignedExpGolomb(), (uint64_t{1} << 57) - 1);
}

TEST(BitReader, FindsStartCodesWithinTheLimit) {
    const uint8_t bytes[] = {0x12, 0x00, 0x00, 0x01, 0xB5, 0x14};
    BitReader r(bytes, 6);
    uint8_t code = 0;
    ASSERT_EQ(FindStartCode(r, &code, 6), 1);
    EXPECT_EQ(code, 0xB5);
    EXPECT_EQ(r.GetBytePosition(), 5);
    EXPECT_EQ(FindStartCode(r, &code, 6), 0);  // none after it

    const uint8_t four[] = {0x00, 0x00, 0x01, 0xB5};
    BitReader shortLimit(four, 4);
    EXPECT_EQ(FindStartCode(shortLimit, &code, 3), 0);  // four bytes are needed
    BitReader partly(four, 4);
    partly.ReadBits(3);  // a partly read byte is dropped first
    EXPECT_EQ(FindStartCode(partly, &code, 100), 0);
}

TEST(BitReader, CopiesAndSkipsWholeBytes) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    BitReader r(bytes, 5);
    uint8_t out[8] = {};
    r.ReadBytes(out, 2).ReadBytes(out + 2, 10);  // the second copies only what is left
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(out[5], 0);
    r.Reset();
    r.ReadBits(4);
    r.SkipBytes(100);
    EXPECT_EQ(r.GetBytePosition(), 5);
    EXPECT_EQ(r.ReadBits(8), 0u);
    r.Attach(bytes + 3, 2);
    EXPECT_EQ(r.ReadBits(16), 0x0405u);
}

}  // namespace
