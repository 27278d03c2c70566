// Time-code packing and the file-information record built from the engine's record.
#include "sdk/api/MediaTranslations.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using qn::api::PackTimeCode;
using qn::api::UnpackTimeCode;

// Runs literal time codes through the packer, literal words through the unpacker, and rebuilt
// engine records through the frame-time reader and the frame-rate calculation. Hours sit in the
// top byte of a packed word, then minutes, seconds and frames in the lowest. Each table row is one
// case, traced so that a failure names its input.
struct PackCase {
    MediaTimeCode fields;
    uint32_t packed;
};

TEST(MediaTimeCode, PackTakesEachFieldModulo256) {
    // 23:59:59:24 packs byte by byte as 17, 3B, 3B, 18 in hex; 300 minutes keep only 300 - 256 =
    // 44, which is 2C.
    const PackCase cases[] = {
        {{1, 2, 3, 4}, 0x01020304u},
        {{0, 0, 0, 0}, 0u},
        {{256, 0, 0, 0}, 0u},  // hours 256 read as 0
        {{257, 0, 0, 0}, 0x01000000u},
        {{23, 59, 59, 24}, 0x173B3B18u},
        {{0x1FF, 0x1FF, 0x1FF, 0x1FF}, 0xFFFFFFFFu},  // no field spills into its neighbour
        {{0, 300, 0, 0}, 0x002C0000u},
        {{0, 0, 0, 0x100}, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fields.hours << ":" << c.fields.minutes << ":" << c.fields.seconds << ":"
                                        << c.fields.frames);
        EXPECT_EQ(PackTimeCode(c.fields), c.packed);
    }
}

TEST(MediaTimeCode, UnpackGivesEachByteUnsigned) {
    struct Case {
        uint32_t packed;
        MediaTimeCode fields;
    };
    const Case cases[] = {
        {0x00000A05u, {0, 0, 10, 5}},  // a seek start of 10 s 5 frames
        {0x01000000u, {1, 0, 0, 0}},   // a seek stop of 1 hour
        {0xFFFFFFFFu, {255, 255, 255, 255}},
        {0x80FF7F01u, {128, 255, 127, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.packed);
        const MediaTimeCode t = UnpackTimeCode(c.packed);
        EXPECT_EQ(t.hours, c.fields.hours);
        EXPECT_EQ(t.minutes, c.fields.minutes);
        EXPECT_EQ(t.seconds, c.fields.seconds);
        EXPECT_EQ(t.frames, c.fields.frames);
        // Unpacked fields never exceed 255, so packing them again loses nothing and must give back
        // the starting word.
        EXPECT_EQ(PackTimeCode(t), c.packed);
    }
}

TEST(MediaFileInformation, FramesPerSecondIsComputedInFloatingPoint) {
    struct Case {
        int64_t frameTime;
        float fps;
    };
    // The rate is 10,000,000 divided by the frame time: 10,000,000 / 400,000 = 25. A frame time of
    // 0 must give 0 and not a division result.
    const Case cases[] = {
        {333667, 29.97f},  // an integer quotient would read 29
        {400000, 25.0f},
        {0, 0.0f},
        {int64_t{1} << 33, static_cast<float>(1e7 / 8589934592.0)},  // the high cell counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameTime);
        std::array<uint32_t, qn::api::kEngineFileInfoCells> r{};
        // The frame time spans two cells, low half first. For 1 << 33 cell 8 holds 0 and cell 9
        // holds 2, so a reader that skipped cell 9 would see 0.
        r[8] = static_cast<uint32_t>(static_cast<uint64_t>(c.frameTime));
        r[9] = static_cast<uint32_t>(static_cast<uint64_t>(c.frameTime) >> 32);
        ASSERT_EQ(qn::api::FrameTimeOf(r.data()), c.frameTime);
        EXPECT_FLOAT_EQ(qn::api::FramesPerSecond(c.frameTime), c.fps);
    }
}

}  // namespace
