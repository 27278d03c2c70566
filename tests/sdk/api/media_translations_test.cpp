// Time-code packing and the file-information record built from the engine's record.
#include "sdk/api/MediaTranslations.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>

namespace {

using qn::api::PackTimeCode;
using qn::api::TimeCodeFields;
using qn::api::UnpackTimeCode;

// The fields are wider than a byte, so the cases can hold out-of-range values such as 256 or
// 0x1FF.
struct PackCase {
    TimeCodeFields fields;
    uint32_t packed;
};

// Hours land in the top byte and frames in the lowest. Each field loses its upper bits before it
// is placed: 300 minutes is 0x12C, keeps 0x2C and gives 0x002C0000, with no carry into the hours.
TEST(MediaTimeCode, PackTakesEachFieldModulo256) {
    const PackCase cases[] = {
        {{1, 2, 3, 4}, 0x01020304u},
        {{0, 0, 0, 0}, 0u},
        {{256, 0, 0, 0}, 0u},                // hours 256 read as 0
        {{257, 0, 0, 0}, 0x01000000u},
        {{23, 59, 59, 24}, 0x173B3B18u},
        {{0x1FF, 0x1FF, 0x1FF, 0x1FF}, 0xFFFFFFFFu},  // no field spills into its neighbour
        {{0, 300, 0, 0}, 0x002C0000u},
        {{0, 0, 0, 0x100}, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fields.hours << ":" << c.fields.minutes << ":" << c.fields.seconds
                                        << ":" << c.fields.frames);
        EXPECT_EQ(PackTimeCode(c.fields), c.packed);
    }
}

// A byte of 0x80 or more must come back as 128 to 255, never as a negative number.
TEST(MediaTimeCode, UnpackGivesEachByteUnsigned) {
    struct Case {
        uint32_t packed;
        TimeCodeFields fields;
    };
    const Case cases[] = {
        {0x00000A05u, {0, 0, 10, 5}},  // a seek start of 10 s 5 frames
        {0x01000000u, {1, 0, 0, 0}},   // a seek stop of 1 hour
        {0xFFFFFFFFu, {255, 255, 255, 255}},
        {0x80FF7F01u, {128, 255, 127, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.packed);
        const TimeCodeFields t = UnpackTimeCode(c.packed);
        EXPECT_EQ(t.hours, c.fields.hours);
        EXPECT_EQ(t.minutes, c.fields.minutes);
        EXPECT_EQ(t.seconds, c.fields.seconds);
        EXPECT_EQ(t.frames, c.fields.frames);
        // Unpacked fields always fit a byte, so packing them again must restore the exact word.
        EXPECT_EQ(PackTimeCode(t), c.packed);
    }
}

// An engine record with every cell distinct, so a misplaced copy shows.
std::array<uint32_t, qn::api::kEngineFileInfoCells> EngineRecord(int64_t frameTime) {
    std::array<uint32_t, qn::api::kEngineFileInfoCells> r{};
    // The filler encodes the index, so an expected 1017 further down means engine cell 17.
    for (unsigned i = 0; i < r.size(); ++i) r[i] = 1000 + i;
    r[1] = 1;  // 1 h 2 min 3 s 4 frames
    r[2] = 2;
    r[3] = 3;
    r[4] = 4;
    // The 64-bit frame time is split with its low half in cell 8 and its high half in cell 9.
    r[8] = static_cast<uint32_t>(static_cast<uint64_t>(frameTime));
    r[9] = static_cast<uint32_t>(static_cast<uint64_t>(frameTime) >> 32);
    r[12] = 720;
    r[13] = 576;
    r[20] = 1;
    return r;
}

// Reinterprets the bits instead of converting the number: 25.0f is stored as 0x41C80000, which a
// numeric cast would turn into about 1.1e9.
float Float(uint32_t cell) { return std::bit_cast<float>(cell); }

TEST(MediaFileInformation, CellsAreTakenFromTheEngineRecord) {
    const auto r = EngineRecord(400000);
    std::array<uint32_t, qn::api::kFileInfoCells> cells;
    // A non-zero pattern tells a cell that was left alone from one written as 0.
    cells.fill(0xCDCDCDCDu);
    qn::api::FillFileInformation(r.data(), cells.data(), false);
    EXPECT_EQ(cells[0], 0x01020304u);
    EXPECT_EQ(cells[1], 720u);
    EXPECT_EQ(cells[2], 576u);
    // The rate is 1e7 divided by the frame time: 10000000 / 400000 = 25.
    EXPECT_EQ(Float(cells[3]), 25.0f);
    EXPECT_EQ(Float(cells[4]), 400000.0f);
    EXPECT_EQ(cells[5], 1017u);  // stream kind
    EXPECT_EQ(cells[6], 1006u);  // file kind
    EXPECT_EQ(cells[7], 1018u);  // DVD audio streams
    EXPECT_EQ(cells[8], 1019u);  // DVD sub-picture streams
    EXPECT_EQ(cells[9], 0xCDCDCDCDu) << "the playback forms never write cell 9";

    qn::api::FillFileInformation(r.data(), cells.data(), true);
    EXPECT_EQ(cells[9], 1u);
}

TEST(MediaFileInformation, FramesPerSecondIsComputedInFloatingPoint) {
    struct Case {
        int64_t frameTime;
        float fps;
    };
    // A frame time of 0 must give 0, not infinity. For 2^33 the low cell is 0, so dropping the
    // high cell would also give 0 instead of about 0.00116.
    const Case cases[] = {
        {333667, 29.97f},  // an integer quotient would read 29
        {400000, 25.0f},
        {0, 0.0f},
        {int64_t{1} << 33, static_cast<float>(1e7 / 8589934592.0)},  // the high cell counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameTime);
        const auto r = EngineRecord(c.frameTime);
        std::array<uint32_t, qn::api::kFileInfoCells> cells{};
        qn::api::FillFileInformation(r.data(), cells.data(), true);
        // The quotient is rounded, so the rate is compared with a small tolerance; the frame times
        // themselves convert to float exactly.
        EXPECT_FLOAT_EQ(Float(cells[3]), c.fps);
        EXPECT_EQ(Float(cells[4]), static_cast<float>(c.frameTime));
    }
}

// The tenth cell keeps its pattern, so a caller that needs it zeroed must do that itself.
TEST(MediaFileInformation, ClearingZeroesNineCellsAndKeepsTheTenth) {
    std::array<uint32_t, qn::api::kFileInfoCells> cells;
    cells.fill(0xCDCDCDCDu);
    qn::api::ClearFileInformation(cells.data());
    for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(cells[i], 0u) << "cell " << i;
    EXPECT_EQ(Float(cells[3]), 0.0f);
    EXPECT_EQ(cells[9], 0xCDCDCDCDu);
}

}  // namespace
