// Drawing access to the overlay buffer of an owner's engine: every operation's
// bounds, including starts near 2^32 whose sums would wrap in 32 bits, the
// rows that columns and frames cover in the 30000/1001 mode, and rectangles
// in the output geometry. A refused call must leave the buffer and the
// caller's memory as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "sdk/engine/MainFunc.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/support/SimTestEnv.h"

// Checks the drawing calls by comparing them with direct access to the same memory. The two
// table-driven tests run one list of calls against a single opened OverlayEngine: each case names
// a call, its expected result and the pixels it may touch as first, count and stride, and the loop
// resets the memory before the call and compares afterwards. The later tests cover what uniform
// tables cannot show: the order of pixels within a rectangle, the different row counts of the
// other video mode, and an engine that was never opened.
QN_SIM_TEST_ENVIRONMENT("ovlbuf", 1);

namespace {

using qn::test::EngineTestBoard;
using qn::test::FakeMediaGraphFactory;
using qn::test::TestEngine;

constexpr uint32_t kWidth = 720;
constexpr uint32_t kHeight = 576;
constexpr uint32_t kPixels = kWidth * kHeight;
// Chosen so that adding a length of 0x200 gives 0x100000100, which is 256 in 32 bits. That is
// below both 720 and 576, so a bounds check that adds start and length in 32 bits would let the
// call through.
constexpr uint32_t kHuge = 0xFFFFFF00;
// Larger than any pixel index (the highest is 414719), so in the read table it cannot be mistaken
// for a copied value.
constexpr uint32_t kSentinel = 0xDEADBEEF;

// An owner's engine (the section mapped) in a video mode: 1 for 25 frames a
// second, 0 for 30000/1001.
class OverlayEngine {
public:
    explicit OverlayEngine(uint32_t videoMode = 1) {
        // The mode is put in the board before Open, so that the engine is opened with it already
        // in place.
        board_.videoMode = videoMode;
        board_.SetVideoModeValue(videoMode);
        engine_.SetOpenMode(1);
        // ASSERT macros cannot be used in a constructor, so the result is kept and each test
        // asserts opened() before it touches pixels().
        opened_ = engine_.Open(1, 1) == 1;
    }
    bool opened() const { return opened_; }
    TestEngine& engine() { return engine_; }
    // Direct access to the mapped pixels, row after row, so pixel (x, y) is at y * 720 + x. Tests
    // prepare and inspect the buffer through it without relying on the calls under test.
    uint32_t* pixels() { return static_cast<uint32_t*>(engine_.View()); }

private:
    FakeMediaGraphFactory graphs_;
    EngineTestBoard board_;
    // Holds a pointer to board_, so it must stay declared after it: members are destroyed in
    // reverse order, and the engine goes first.
    TestEngine engine_{&board_, 0};
    bool opened_ = false;
};

// A write and the pixels it must change: `count` pixels from `first`, `stride` apart.
struct WriteCase {
    const char* name;
    std::function<uint32_t(CPlayCardMainFunc&, const uint32_t*)> write;
    uint32_t result;
    uint32_t first = 0;
    // Refused cases leave this at 0, which makes the expected buffer entirely zero.
    uint32_t count = 0;
    // 1 walks along a row and kWidth walks down a column. The last column starts at 719 and its
    // 576th pixel is 719 + 575 * 720 = 414719, the last one in the buffer.
    uint32_t stride = 1;
};

TEST(OverlayBuffer, WritesLandExactlyWhereTheirBoundsAllowAndRefusedOnesTouchNothing) {
    const uint32_t v = 0x80FF4020;
    const WriteCase cases[] = {
        {"pixel at the last position", [&](auto& e, auto*) { return e.CgSetPixel(719, 575, v); }, 1, kPixels - 1, 1},
        {"pixel at x 720", [&](auto& e, auto*) { return e.CgSetPixel(720, 0, v); }, 0},
        {"pixel at y 576", [&](auto& e, auto*) { return e.CgSetPixel(0, 576, v); }, 0},
        {"last line", [](auto& e, auto* in) { return e.CgSetLine(575, in); }, 1, 575 * kWidth, kWidth},
        {"line 576", [](auto& e, auto* in) { return e.CgSetLine(576, in); }, 0},
        {"segment of one at x 719", [](auto& e, auto* in) { return e.CgSetLineSegment(719, 3, 1, in); }, 1,
         3 * kWidth + 719, 1},
        {"segment of two at x 719", [](auto& e, auto* in) { return e.CgSetLineSegment(719, 3, 2, in); }, 0},
        {"segment from a huge x", [](auto& e, auto* in) { return e.CgSetLineSegment(kHuge, 3, 0x200, in); }, 0},
        {"segment on line 576", [](auto& e, auto* in) { return e.CgSetLineSegment(0, 576, 1, in); }, 0},
        {"last column", [](auto& e, auto* in) { return e.CgSetColumn(719, in); }, 1, 719, kHeight, kWidth},
        {"column 720", [](auto& e, auto* in) { return e.CgSetColumn(720, in); }, 0},
        {"column segment ending on the last row",
         [](auto& e, auto* in) { return e.CgSetColumnSegment(10, 574, 2, in); }, 1, 574 * kWidth + 10, 2, kWidth},
        {"column segment one row too long", [](auto& e, auto* in) { return e.CgSetColumnSegment(10, 575, 2, in); }, 0},
        {"column segment from a huge y", [](auto& e, auto* in) { return e.CgSetColumnSegment(10, kHuge, 0x200, in); },
         0},
        {"frame 0", [](auto& e, auto* in) { return e.CgSetFrame(in, 0); }, 1, 0, kPixels},
        {"frame 1", [](auto& e, auto* in) { return e.CgSetFrame(in, 1); }, 0},
        {"rectangle in the corner", [](auto& e, auto* in) { return e.CgSetRectangle(719, 574, 1, 2, in); }, 1,
         574 * kWidth + 719, 2, kWidth},
        {"rectangle one column too wide", [](auto& e, auto* in) { return e.CgSetRectangle(716, 0, 5, 1, in); }, 0},
        {"rectangle from a huge x", [](auto& e, auto* in) { return e.CgSetRectangle(kHuge, 0, 0x200, 1, in); }, 0},
        {"rectangle from a huge y", [](auto& e, auto* in) { return e.CgSetRectangle(0, kHuge, 1, 0x200, in); }, 0},
        {"null pixels", [](auto& e, auto*) { return e.CgSetLine(0, nullptr); }, 0},
    };
    // As long as a full frame, the largest write in the table. Every element is the same, so this
    // test proves where pixels land but not their order.
    std::vector<uint32_t> source(kPixels, v);
    OverlayEngine overlay;
    ASSERT_TRUE(overlay.opened());
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one engine, so pixels left by an earlier case would otherwise count as
        // stray writes of the next.
        std::fill(overlay.pixels(), overlay.pixels() + kPixels, 0u);
        ASSERT_EQ(c.write(overlay.engine(), source.data()), c.result);
        std::vector<uint32_t> expected(kPixels, 0);
        for (uint32_t i = 0; i < c.count; ++i) expected[c.first + i * c.stride] = v;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), overlay.pixels()));
    }
}

// A read and the pixels it must copy out: `count` pixels from `first`, `stride` apart.
struct ReadCase {
    const char* name;
    std::function<uint32_t(CPlayCardMainFunc&, uint32_t*)> read;
    uint32_t result;
    uint32_t first = 0;
    uint32_t count = 0;
    // Also the step between expected values, because the buffer is filled with each pixel's own
    // index.
    uint32_t stride = 1;
};

TEST(OverlayBuffer, ReadsCopyOutExactlyTheirPixelsAndRefusedOnesLeaveTheCallersMemory) {
    const ReadCase cases[] = {
        {"pixel", [](auto& e, auto* out) { return e.CgGetPixel(5, 7, out); }, 1, 7 * kWidth + 5, 1},
        {"pixel at x 720", [](auto& e, auto* out) { return e.CgGetPixel(720, 7, out); }, 0},
        {"line", [](auto& e, auto* out) { return e.CgGetLine(9, out); }, 1, 9 * kWidth, kWidth},
        {"segment of one at x 719", [](auto& e, auto* out) { return e.CgGetLineSegment(719, 2, 1, out); }, 1,
         2 * kWidth + 719, 1},
        {"segment from a huge x", [](auto& e, auto* out) { return e.CgGetLineSegment(kHuge, 2, 0x200, out); }, 0},
        {"column", [](auto& e, auto* out) { return e.CgGetColumn(3, out); }, 1, 3, kHeight, kWidth},
        {"column segment from a huge y", [](auto& e, auto* out) { return e.CgGetColumnSegment(3, kHuge, 0x200, out); },
         0},
        {"frame 0", [](auto& e, auto* out) { return e.CgGetFrame(out, 0); }, 1, 0, kPixels},
        {"frame 1", [](auto& e, auto* out) { return e.CgGetFrame(out, 1); }, 0},
        {"rectangle down to the last row", [](auto& e, auto* out) { return e.CgGetRectangle(0, 575, 1, 1, out); }, 1,
         575 * kWidth, 1},
        {"rectangle one row past the output", [](auto& e, auto* out) { return e.CgGetRectangle(0, 575, 1, 2, out); },
         0},
        {"rectangle from a huge x", [](auto& e, auto* out) { return e.CgGetRectangle(kHuge, 0, 0x200, 1, out); }, 0},
    };
    OverlayEngine overlay;
    ASSERT_TRUE(overlay.opened());
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pixel holds its own index, so a copied value tells where it came from: pixel (5, 7)
        // must read as 7 * 720 + 5 = 5045.
        for (uint32_t i = 0; i < kPixels; ++i) overlay.pixels()[i] = i;
        // One element more than a frame, so that out[c.count] below exists even when all 414720
        // pixels are copied.
        std::vector<uint32_t> out(kPixels + 1, kSentinel);
        ASSERT_EQ(c.read(overlay.engine(), out.data()), c.result);
        for (uint32_t i = 0; i < c.count; ++i) ASSERT_EQ(out[i], c.first + i * c.stride) << "pixel " << i;
        // For a refused call count is 0, so this looks at the first element of the caller's
        // memory.
        EXPECT_EQ(out[c.count], kSentinel) << "nothing copied past the span";
    }
}

TEST(OverlayBuffer, RectanglesCopyRowAfterRowWithinTheOutput) {
    OverlayEngine overlay;
    ASSERT_TRUE(overlay.opened());
    // Distinct values show the order: 1, 2, 3 belong to row 200 and 4, 5, 6 to row 201, packed
    // with no gap between the rows.
    const uint32_t in[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(overlay.engine().CgSetRectangle(100, 200, 3, 2, in), 1u);
    EXPECT_EQ(overlay.pixels()[200 * kWidth + 100], 1u);
    EXPECT_EQ(overlay.pixels()[200 * kWidth + 102], 3u);
    EXPECT_EQ(overlay.pixels()[201 * kWidth + 100], 4u);
    // x 103 is just right of the three columns. The test does not clear the buffer, so it also
    // relies on this pixel being zero in a newly opened engine.
    EXPECT_EQ(overlay.pixels()[201 * kWidth + 103], 0u);
    uint32_t out[6] = {};
    ASSERT_EQ(overlay.engine().CgGetRectangle(100, 200, 3, 2, out), 1u);
    EXPECT_TRUE(std::equal(std::begin(in), std::end(in), out));
}

// Three heights meet here: 480 rows of output bound the rectangles, 488 rows are covered by
// columns and frames, and 576 rows bound single pixels.
TEST(OverlayBuffer, ColumnsAndFramesCover488RowsAndRectanglesTheOutputIn30000Over1001Mode) {
    OverlayEngine overlay(0);
    ASSERT_TRUE(overlay.opened());
    TestEngine& e = overlay.engine();
    ASSERT_EQ(e.OutputSize(), (FrameSize{720, 480}));
    // Sized for 576 rows although 488 are expected to be used, so a copy that runs too long fails
    // an expectation instead of reading past the vector.
    std::vector<uint32_t> source(kPixels, 7);
    ASSERT_EQ(e.CgSetColumn(4, source.data()), 1u);
    EXPECT_EQ(overlay.pixels()[487 * kWidth + 4], 7u);
    EXPECT_EQ(overlay.pixels()[488 * kWidth + 4], 0u) << "row 488 is not part of the column";
    ASSERT_EQ(e.CgSetFrame(source.data(), 0), 1u);
    // Index 351359 is the last pixel of row 487. The frame is 488 * 720 = 351360 pixels of 4
    // bytes.
    EXPECT_EQ(overlay.pixels()[488 * kWidth - 1], 7u);
    EXPECT_EQ(overlay.pixels()[488 * kWidth], 0u) << "1,405,440 bytes copied in";
    std::vector<uint32_t> out(kPixels, kSentinel);
    ASSERT_EQ(e.CgGetFrame(out.data(), 0), 1u);
    EXPECT_EQ(out[488 * kWidth - 1], 7u);
    EXPECT_EQ(out[488 * kWidth], kSentinel);
    // Row 479 plus one row ends exactly at 480 and is allowed; two rows would end at 481, although
    // the buffer has memory there.
    EXPECT_EQ(e.CgGetRectangle(0, 479, 1, 1, out.data()), 1u);
    EXPECT_EQ(e.CgGetRectangle(0, 479, 1, 2, out.data()), 0u) << "the output has 480 rows";
    EXPECT_EQ(e.CgSetPixel(0, 575, 1), 1u) << "the buffer itself keeps its 576 rows";
}

TEST(OverlayBuffer, AnEngineWithoutABufferRefusesEveryAccess) {
    FakeMediaGraphFactory graphs;
    EngineTestBoard board;
    // Open is never called, so coordinates that are valid on an opened engine must be refused too.
    TestEngine engine(&board, 0);
    // One row is enough only because every call is expected to be refused; a frame read that went
    // through would write far past it.
    uint32_t pixels[kWidth] = {};
    EXPECT_EQ(engine.CgSetPixel(0, 0, 1), 0u);
    EXPECT_EQ(engine.CgGetLine(0, pixels), 0u);
    EXPECT_EQ(engine.CgSetColumn(0, pixels), 0u);
    EXPECT_EQ(engine.CgGetFrame(pixels, 0), 0u);
    EXPECT_EQ(engine.CgSetRectangle(0, 0, 1, 1, pixels), 0u);
}

}  // namespace
