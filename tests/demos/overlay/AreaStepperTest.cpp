// One step of the area move over a frame whose every pixel is its own
// position: the rows a step sends, in order, and the offsets it leaves.
#include <gtest/gtest.h>

#include "demos/common/OverlayPublish.h"
#include "demos/common/PicturePlacement.h"
#include "demos/overlay/AreaStepper.h"

namespace qn::demo::overlay::test {
namespace {

using D = MoveDirection;

// Pixel (x, y) of the frame is y * 720 + x + 1.
std::vector<uint32_t> NumberedFrame() {
    std::vector<uint32_t> frame(kOverlayPixels);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i + 1);
    return frame;
}
uint32_t Pixel(uint32_t x, uint32_t y) { return y * kOverlayWidth + x + 1; }

// Checks the rows `first`, `first` + `stride`, ... of `sent`, starting at
// entry `from`: row y shows the frame's row (v + y) mod 576 (vertical) or
// row y rotated left by h (horizontal).
void ExpectRows(const StepRows& sent, std::size_t from, uint32_t first, uint32_t stride, bool vertical,
                uint32_t offset) {
    std::size_t i = from;
    for (uint32_t y = first; y < kOverlayHeight; y += stride, ++i) {
        ASSERT_LT(i, sent.rows.size());
        ASSERT_EQ(sent.rows[i], y);
        for (uint32_t x : {0u, 1u, 359u, 700u, 719u}) {
            const uint32_t want =
                vertical ? Pixel(x, (offset + y) % kOverlayHeight) : Pixel((x + offset) % kOverlayWidth, y);
            ASSERT_EQ(sent.Row(i)[x], want) << "row " << y << " x " << x;
        }
    }
}

TEST(AreaStepper, AMoveSendsTheEvenRowsThenTheOddRowsAStepFurther) {
    const std::vector<uint32_t> frame = NumberedFrame();
    const struct {
        const char* name;
        MoveOffsets from;
        D direction;
        uint32_t step;
        bool vertical;
        uint32_t even, odd;  // the offset of each field
        MoveOffsets to;
    } cases[] = {
        {"up at 20: 40 rows a frame", {0, 0}, D::Up, 20, true, 20, 40, {40, 0}},
        {"up wraps at 576", {570, 9}, D::Up, 5, true, 575, 4, {4, 9}},
        {"down wraps below 0", {0, 0}, D::Down, 5, true, 571, 566, {566, 0}},
        {"left rotates by h", {0, 0}, D::Left, 20, false, 20, 40, {0, 40}},
        {"left wraps at 720", {3, 715}, D::Left, 4, false, 719, 3, {3, 3}},
        {"right rotates back", {0, 0}, D::Right, 1, false, 719, 718, {0, 718}},
        {"horizontal after vertical: rows without v", {40, 0}, D::Left, 20, false, 20, 40, {40, 40}},
        {"v is back with the next vertical move", {40, 40}, D::Up, 20, true, 60, 80, {80, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StepResult r = MoveStep(frame.data(), c.from, c.direction, D::Stop, c.step);
        ASSERT_EQ(r.sent.rows.size(), kOverlayHeight);
        ExpectRows(r.sent, 0, 0, 2, c.vertical, c.even);
        ExpectRows(r.sent, kOverlayHeight / 2, 1, 2, c.vertical, c.odd);
        EXPECT_EQ(r.offsets, c.to);
        EXPECT_EQ(r.last, c.direction);
    }
}

TEST(AreaStepper, StopAfterAMoveSendsOneWholeFrameAStepFurtherThenNothing) {
    const std::vector<uint32_t> frame = NumberedFrame();
    StepResult r = MoveStep(frame.data(), {10, 100}, D::Stop, D::Left, 20);
    ASSERT_EQ(r.sent.rows.size(), kOverlayHeight);
    ExpectRows(r.sent, 0, 0, 1, false, 120);
    EXPECT_EQ(r.offsets, (MoveOffsets{10, 120}));
    EXPECT_EQ(r.last, D::Stop);

    r = MoveStep(frame.data(), {10, 100}, D::Stop, D::Down, 3);
    ExpectRows(r.sent, 0, 0, 1, true, 7);

    r = MoveStep(frame.data(), {10, 120}, D::Stop, D::Stop, 20);
    EXPECT_TRUE(r.sent.rows.empty());
    EXPECT_EQ(r.offsets, (MoveOffsets{10, 120}));
}

TEST(AreaStepper, APictureTallerThanTheFrameShowsItsTopRows) {
    const uint32_t height = 700;
    std::vector<uint32_t> picture(std::size_t{kOverlayWidth} * height);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i + 1);
    std::vector<uint32_t> frame(kOverlayPixels, 7u);
    PlaceCentred(picture.data(), kOverlayWidth, height, frame.data(), kOverlayWidth, kOverlayHeight);
    const StepResult r = MoveStep(frame.data(), {0, 0}, D::Up, D::Stop, 1);
    // The first field at v = 1 shows the picture's rows 1, 3, ..., the last of them 575.
    ExpectRows(r.sent, 0, 0, 2, true, 1);
    EXPECT_EQ(r.sent.Row(0)[0], Pixel(0, 1));
    EXPECT_EQ(r.sent.Row(kOverlayHeight / 2 - 1)[0], Pixel(0, 575));
}

}  // namespace
}  // namespace qn::demo::overlay::test
