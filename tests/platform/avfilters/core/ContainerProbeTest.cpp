// The container probe over the start of every fixture, and over the edge
// cases of its byte rules.
#include <gtest/gtest.h>

#include <vector>

#include "platform/avfilters/core/ContainerProbe.h"
#include "tests/support/MediaFixtures.h"

namespace qn::av {
namespace {

using qn::test::MediaFixture;

// Checks container recognition from two sides. A parameterised test opens each listed fixture
// through a FileByteSource and probes it, while a plain test hands the probe short byte sequences
// built in memory. Each ProbeCase pairs a fixture with the answer the probe must give, and files
// it is not meant to name are listed with ContainerType::None, so refusals are pinned as firmly as
// matches. The tests share no state, and two small helpers turn integers or literals into the byte
// vectors.
struct ProbeCase {
    MediaFixture fixture;
    ContainerType expected;
};

class FixtureProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(FixtureProbeTest, RecognisesTheContainer) {
    // Receives the error code of a failed open, which the assertion below then prints.
    int code = 0;
    auto source = FileByteSource::Open(qn::test::MediaFixturePath(GetParam().fixture), &code);
    ASSERT_TRUE(source) << code;
    // Compares the names and not the enum values, so a failure prints readable text.
    EXPECT_STREQ(ContainerTypeName(ProbeContainer(*source)), ContainerTypeName(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureProbeTest,
                         ::testing::Values(ProbeCase{MediaFixture::Mpeg2Program420, ContainerType::Mpeg2Program},
                                           ProbeCase{MediaFixture::Mpeg2Program422, ContainerType::Mpeg2Program},
                                           ProbeCase{MediaFixture::VobSubpicture, ContainerType::Mpeg2Program},
                                           ProbeCase{MediaFixture::ProgramStream20Audio, ContainerType::Mpeg2Program},
                                           ProbeCase{MediaFixture::Mpeg1System, ContainerType::Mpeg1System},
                                           ProbeCase{MediaFixture::Mpeg1Video, ContainerType::Mpeg1Video},
                                           ProbeCase{MediaFixture::CompanionM2v, ContainerType::Mpeg1Video},
                                           ProbeCase{MediaFixture::Mp4, ContainerType::Mp4},
                                           ProbeCase{MediaFixture::Transport, ContainerType::Mpeg2Transport},
                                           ProbeCase{MediaFixture::AviDv, ContainerType::Avi},
                                           ProbeCase{MediaFixture::AviMpeg4, ContainerType::Avi},
                                           ProbeCase{MediaFixture::Wav, ContainerType::Wave},
                                           ProbeCase{MediaFixture::Matroska, ContainerType::None},
                                           ProbeCase{MediaFixture::Flv, ContainerType::None},
                                           ProbeCase{MediaFixture::Wmv, ContainerType::None},
                                           ProbeCase{MediaFixture::RealMedia, ContainerType::None},
                                           ProbeCase{MediaFixture::Mxf, ContainerType::None},
                                           ProbeCase{MediaFixture::Mp3, ContainerType::None}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) {
                             // GoogleTest builds the test's name from this and needs it to be
                             // unique, so a fixture can stand in the table only once.
                             return qn::test::MediaFixtureInfo(info.param.fixture).name;
                         });

// Each value is cut to its low eight bits, so an entry must lie in 0 to 255 to arrive unchanged.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> v;
    for (const int b : values) {
        v.push_back(static_cast<uint8_t>(b));
    }
    return v;
}

// The first `size` bytes of `text` (which may hold zero bytes).
std::vector<uint8_t> Text(const char* text, size_t size) { return std::vector<uint8_t>(text, text + size); }

TEST(ContainerProbeTest, ByteRules) {
    // The pack header's marker bits decide between MPEG-2 and MPEG-1; other
    // bits there match neither.
    EXPECT_EQ(ProbeContainer(Bytes({0, 0, 1, 0xBA, 0x44})), ContainerType::Mpeg2Program);
    // 0x44 above is 0100 0100, whose leading 01 marks an MPEG-2 pack; 0x21 is 0010 0001, whose
    // leading 0010 marks an MPEG-1 pack.
    EXPECT_EQ(ProbeContainer(Bytes({0, 0, 1, 0xBA, 0x21})), ContainerType::Mpeg1System);
    EXPECT_EQ(ProbeContainer(Bytes({0, 0, 1, 0xBA, 0x80})), ContainerType::None);
    // With only the start code there is no fifth byte to decide by, so the answer is None and not
    // a guess between the two.
    EXPECT_EQ(ProbeContainer(Bytes({0, 0, 1, 0xBA})), ContainerType::None);
    EXPECT_EQ(ProbeContainer(Bytes({0, 0, 1, 0xB3, 0x16})), ContainerType::Mpeg1Video);
    // The literal is split because a hex escape takes every hex digit that follows: \x00 directly
    // before CDXA would swallow the C, D and A. The length is passed as well, since the zero bytes
    // would end a plain C string early.
    EXPECT_EQ(ProbeContainer(Text("RIFF\x10\x00\x00\x00"
                                  "CDXAfmt ",
                                  16)),
              ContainerType::Mpeg1VideoCd);
    EXPECT_EQ(ProbeContainer(Text("RIFF\x10\x00\x00\x00"
                                  "AVI LIST",
                                  16)),
              ContainerType::Avi);
    EXPECT_EQ(ProbeContainer(Text("RIFF\x10\x00\x00\x00"
                                  "WAVEfmt ",
                                  16)),
              ContainerType::Wave);
    // A RIFF file whose form type is none of the three above is not recognised by its first four
    // bytes alone.
    EXPECT_EQ(ProbeContainer(Text("RIFF\x10\x00\x00\x00"
                                  "RMID",
                                  12)),
              ContainerType::None);
    // The box announces 0x18, that is 24 bytes, but only 12 are given: the type at offset 4 is
    // enough.
    EXPECT_EQ(ProbeContainer(Text("\x00\x00\x00\x18"
                                  "ftypisom",
                                  12)),
              ContainerType::Mp4);
    EXPECT_EQ(ProbeContainer({}), ContainerType::None);

    // Transport streams need the sync byte at every packet start, and more
    // than one packet.
    std::vector<uint8_t> ts(188 * 3, 0xFF);
    // The three packet starts in 564 bytes; the 0xFF filling holds no other sync byte.
    ts[0] = ts[188] = ts[376] = 0x47;
    EXPECT_EQ(ProbeContainer(ts), ContainerType::Mpeg2Transport);
    // A right sync byte at offset 0 with no second packet to confirm it is not enough.
    EXPECT_EQ(ProbeContainer(std::span<const uint8_t>(ts).first(188)), ContainerType::None);
    // Two good sync bytes, at 0 and 188, do not outweigh a wrong one at 376.
    ts[376] = 0x46;
    EXPECT_EQ(ProbeContainer(ts), ContainerType::None);
}

}  // namespace
}  // namespace qn::av
