// Row operations: the 1-2-1 filter, field to frame, weave, flip, row copies and
// the copy of changed blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/engine/ImageProcess.h"
#include "tests/sdk/engine/ImageProcessFixture.h"

namespace {

using namespace qn::engine::testing;

// Rounds halves up, so 3 and 4 give 4. The sum is formed in int, so 255 and 255 do not wrap.
uint8_t Avg(int p, int q) { return static_cast<uint8_t>((p + q + 1) >> 1); }

TEST(FilterLines121, AveragesEachInnerRowWithItsNeighboursAndCopiesTheEdges) {
    // Heights 1 and 2 have nothing but edge rows and must come out as plain copies; 3 is the
    // smallest height with a filtered row.
    for (const int32_t height : {1, 2, 3, 7}) {
        const int32_t bytes = 48, srcPitch = 64, outPitch = 80;
        const Image src(height, srcPitch, 91);
        GuardedCopy gsrc(src.bytes);
        CanaryImage out(height, bytes, outPitch);
        ASSERT_EQ(CImageProcess::FilterLines121(out.TopDown(), gsrc.data(), srcPitch, outPitch, bytes, height), 1u);
        for (int32_t r = 0; r < height; ++r)
            for (int32_t i = 0; i < bytes; ++i) {
                const bool edge = r == 0 || r == height - 1;
                // The neighbours are averaged first and the row itself second, each step rounding
                // up. The order and the double rounding show in the result: neighbours 0 and 1
                // around a 0 give 1, where a single rounded division by 4 would give 0.
                const uint8_t want =
                    edge ? src.row(r)[i] : Avg(Avg(src.row(r - 1)[i], src.row(r + 1)[i]), src.row(r)[i]);
                ASSERT_EQ(out.row(r)[i], want) << "height " << height << " row " << r << " byte " << i;
            }
        EXPECT_TRUE(out.Intact());
    }
    std::vector<uint8_t> buf(256);
    // One broken rule a call: a source pitch of 24, then a row length of 20, neither a multiple of
    // 16, then a null source.
    EXPECT_EQ(CImageProcess::FilterLines121(buf.data(), buf.data(), 24, 32, 16, 2), 0u);
    EXPECT_EQ(CImageProcess::FilterLines121(buf.data(), buf.data(), 32, 32, 20, 2), 0u);
    EXPECT_EQ(CImageProcess::FilterLines121(buf.data(), nullptr, 32, 32, 16, 2), 0u);
}

TEST(FieldToFrame, CopiesFieldRowsAveragesBetweenAndCopiesUnpairedEdgeRows) {
    for (const int32_t field : {1, 2}) {
        // Odd and even heights move the unpaired rows. At height 5, field 1 owns both edges, while
        // field 2 owns neither and has rows 0 and 4 copied from the other field; at height 4 each
        // field lacks one edge.
        for (const int32_t height : {4, 5, 6}) {
            const int32_t bytes = 32, pitch = 32;
            const Image src(height, pitch, 92);
            CanaryImage out(height, bytes, pitch);
            ASSERT_EQ(CImageProcess::FieldToFrame(out.TopDown(), src.bytes.data(), pitch, pitch, field, bytes, height),
                      1u);
            for (int32_t r = 0; r < height; ++r) {
                const bool fieldRow = r % 2 == field - 1;
                const bool copy = fieldRow || r == 0 || r == height - 1;
                for (int32_t i = 0; i < bytes; ++i) {
                    const uint8_t want = copy ? src.row(r)[i] : Avg(src.row(r - 1)[i], src.row(r + 1)[i]);
                    ASSERT_EQ(out.row(r)[i], want) << "field " << field << " height " << height << " row " << r;
                }
            }
            EXPECT_TRUE(out.Intact());
        }
    }
    std::vector<uint8_t> buf(256);
    // Fields are numbered 1 and 2, so 3 is refused; the next call has a valid field but a row
    // length of 8 bytes, half a group.
    EXPECT_EQ(CImageProcess::FieldToFrame(buf.data(), buf.data(), 32, 32, 3, 16, 2), 0u);
    EXPECT_EQ(CImageProcess::FieldToFrame(buf.data(), buf.data(), 32, 32, 1, 8, 2), 0u);
}

TEST(WeaveAndFlip, WeaveAlternatesTheFramesAndFlipReversesTheRows) {
    const int32_t rows = 5, pitch = 48;
    const Image a(rows, pitch, 93), b(rows, pitch, 94);
    Image woven(rows, 64, 95);
    ASSERT_EQ(CImageProcess::WeaveFrames(woven.data(), a.bytes.data(), b.bytes.data(), pitch, 64, 32, rows), 1u);
    // Each row keeps its own number: output row 3 is row 3 of b, not its second row. Rows advance
    // by 48 bytes in the sources and 64 in the output, with 32 copied.
    for (int32_t r = 0; r < rows; ++r) EXPECT_EQ(std::memcmp(woven.row(r), (r % 2 == 0 ? a : b).row(r), 32), 0) << r;
    EXPECT_EQ(CImageProcess::WeaveFrames(woven.data(), nullptr, b.bytes.data(), pitch, 64, 32, rows), 0u);

    // Flip: width 13 gives 26 bytes, one group of 16 a row.
    CanaryImage flipped(rows, 16, 32);
    // The remaining 10 of the 26 bytes are dropped, not rounded up to a second group, and the
    // 16-byte rows of the destination would reveal an extra one.
    ASSERT_EQ(CImageProcess::FlipYuyvRows(a.bytes.data(), pitch, flipped.TopDown(), 32, 13, rows), 1u);
    for (int32_t r = 0; r < rows; ++r) EXPECT_EQ(std::memcmp(flipped.row(rows - 1 - r), a.row(r), 16), 0) << r;
    EXPECT_TRUE(flipped.Intact());
    EXPECT_EQ(CImageProcess::FlipYuyvRows(nullptr, pitch, flipped.TopDown(), 32, 13, rows), 0u);

    CanaryImage copied(rows, 20, 24);
    // The width counts units of 4 bytes, so 5 means 20 bytes. The destination pitch of 24 is
    // accepted, so this copy does not ask for multiples of 16.
    ASSERT_EQ(CImageProcess::CopyRows32(copied.TopDown(), 24, a.bytes.data(), pitch, 5, rows), 1u);
    for (int32_t r = 0; r < rows; ++r) EXPECT_EQ(std::memcmp(copied.row(r), a.row(r), 20), 0) << r;
    EXPECT_TRUE(copied.Intact());
    EXPECT_EQ(CImageProcess::CopyRows32(copied.TopDown(), 24, nullptr, pitch, 5, rows), 0u);
}

TEST(UpdateChangedBlocks, CopiesOnlyTheGroupsThatDifferOnTheChosenRows) {
    // Two rows of four blocks in groups of two: row 0 differs in block 1, row 1 in block 3.
    const int32_t bytes = 64, rows = 2;
    std::vector<uint8_t> current(bytes * rows, 1), previous(bytes * rows, 1);
    // Byte 21 lies in block 1 and so in group 0 of row 0; byte 48 of row 1 starts block 3, in
    // group 1. One differing byte is enough to have its whole group of 32 bytes copied.
    current[16 + 5] = 9;
    current[bytes + 48] = 8;
    for (const int32_t mode : {0, 1, 2}) {
        // The call writes to the previous image as well, so each mode needs a fresh copy;
        // otherwise a later mode would find no differences left.
        std::vector<uint8_t> prev = previous, out(bytes * rows, 0);
        ASSERT_EQ(CImageProcess::UpdateChangedBlocks(current.data(), bytes, rows, prev.data(), out.data(), mode, 2),
                  1u);
        std::vector<uint8_t> wantOut(bytes * rows, 0), wantPrev = previous;
        // A changed group goes both to the output and to the previous image, so that the next
        // comparison is made against what was last sent out. Unchanged groups are not written,
        // which leaves zeros in the output.
        auto take = [&](int32_t row, int32_t group) {
            const size_t at = static_cast<size_t>(row) * bytes + group * 32;
            std::memcpy(&wantOut[at], &current[at], 32);
            std::memcpy(&wantPrev[at], &current[at], 32);
        };
        // Mode 0 looks at both rows, mode 1 at the even row and mode 2 at the odd one. A
        // difference on a row that is not looked at stays pending in the previous image.
        if (mode != 2) take(0, 0);
        if (mode != 1) take(1, 1);
        EXPECT_EQ(out, wantOut) << "mode " << mode;
        EXPECT_EQ(prev, wantPrev) << "mode " << mode;
    }
    std::vector<uint8_t> prev = previous, out(bytes * rows);
    EXPECT_EQ(CImageProcess::UpdateChangedBlocks(current.data(), bytes, rows, prev.data(), out.data(), 0, 3), 0u)
        << "four blocks are not a multiple of three";
    EXPECT_EQ(CImageProcess::UpdateChangedBlocks(current.data(), bytes, rows, prev.data(), out.data(), 0, 0), 0u)
        << "a group of no blocks";
    // The buffers hold two rows, so a row count of 3 has to be refused before anything is read.
    EXPECT_EQ(CImageProcess::UpdateChangedBlocks(current.data(), bytes, 3, prev.data(), out.data(), 0, 2), 0u);
    EXPECT_EQ(CImageProcess::UpdateChangedBlocks(current.data(), bytes, rows, prev.data(), out.data(), 3, 2), 0u);
    // 40 bytes are two and a half blocks of 16, so the row length is refused even with groups of a
    // single block.
    EXPECT_EQ(CImageProcess::UpdateChangedBlocks(current.data(), 40, rows, prev.data(), out.data(), 0, 1), 0u);
}

}  // namespace
