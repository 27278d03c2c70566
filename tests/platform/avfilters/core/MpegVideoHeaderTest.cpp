// The sequence header taken from MPEG video data, and the chroma format read
// from its extension.
#include <gtest/gtest.h>

#include <vector>

#include "platform/avfilters/core/MpegVideoHeader.h"

namespace qn::av {
namespace {

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) {
        for (const uint8_t b : p) {
            v.push_back(b);
        }
    }
    return v;
}

std::vector<uint8_t> Code(uint8_t code, const std::vector<uint8_t>& body) {
    return Join({std::vector<uint8_t>{0, 0, 1, code}, body});
}

const std::vector<uint8_t> kSequence = Code(0xB3, {0x2D, 0x02, 0x40, 0x33, 0xFF, 0xFF, 0xE0, 0x18});
const std::vector<uint8_t> kGop = Code(0xB8, {0x00, 0x08, 0x00, 0x00});
const std::vector<uint8_t> kPicture = Code(0x00, {0x00, 0x0F, 0xFF, 0xF8});

TEST(MpegVideoHeaderTest, KeepsTheHeaderWithItsExtensions) {
    const auto extension = Code(0xB5, {0x14, 0x84, 0x00, 0x01, 0x00, 0x00});
    const auto display = Code(0xB5, {0x23, 0x05, 0x05, 0x05, 0x2D, 0x01, 0x20});
    const auto data = Join({{0x12, 0x34}, kSequence, extension, display, kGop, kPicture});
    EXPECT_EQ(ExtractSequenceHeader(data), Join({kSequence, extension, display}));
    EXPECT_EQ(SequenceChromaFormat(ExtractSequenceHeader(data)), 2);
    // MPEG-1: the header alone, no extension, no chroma format.
    EXPECT_EQ(ExtractSequenceHeader(Join({kSequence, kGop})), kSequence);
    EXPECT_EQ(SequenceChromaFormat(kSequence), 0);
    EXPECT_TRUE(ExtractSequenceHeader(Join({kGop, kPicture})).empty());
}

TEST(MpegVideoHeaderTest, StaysWithinItsBound) {
    // User data after the header that would pass the bound is left out at a
    // start code; a header longer than the bound gives nothing.
    const auto extension = Code(0xB5, {0x14, 0x82, 0x00, 0x01, 0x00, 0x00});
    const auto userData = Code(0xB2, std::vector<uint8_t>(kMaxSequenceHeaderBytes, 0x55));
    EXPECT_EQ(ExtractSequenceHeader(Join({kSequence, extension, userData, kGop})), Join({kSequence, extension}));
    auto huge = Code(0xB3, std::vector<uint8_t>(kMaxSequenceHeaderBytes + 8, 0x11));
    EXPECT_TRUE(ExtractSequenceHeader(Join({huge, kGop})).empty());
}

TEST(MpegVideoHeaderTest, ChromaFormatOfTheSequenceExtension) {
    struct Case {
        uint8_t first, second;
        int chroma;
    };
    for (const Case c : {Case{0x14, 0x84, 2}, Case{0x14, 0x82, 1}, Case{0x14, 0x8A, 1}, Case{0x14, 0x86, 3},
                         // A sequence display extension (identifier 2) is no sequence extension.
                         Case{0x24, 0x84, 0}}) {
        EXPECT_EQ(SequenceChromaFormat(Join({kSequence, Code(0xB5, {c.first, c.second, 0, 1})})), c.chroma)
            << std::hex << int(c.first) << " " << int(c.second);
    }
    // Cut off after the extension's first byte.
    EXPECT_EQ(SequenceChromaFormat(Join({kSequence, Code(0xB5, {0x14})})), 0);
}

}  // namespace
}  // namespace qn::av
