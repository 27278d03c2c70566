// Audio level bars: their images, the lit part for a level and its delay,
// configuration and modes, and the drawing into windows and over pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/display/Display.h"
#include "sdk/engine/AudioLevelMeter.h"
#include "tests/support/PreviewTargetFixture.h"

namespace {

using qn::test::DisplayFaultScope;
using qn::test::RecordingTarget;

// Checks the level meter from its parts upward: first the bar images from BuildBar, then the bar a
// meter composes from a dim and a lit image, and last that bar presented to a window or drawn over
// a YUYV picture. A meter is configured first, then given levels, then drawn, and a level shows
// only seven draws after the one that takes it in. Tests that look at a new level therefore draw
// eight times. Bar, Composed and GreyFrame build the expected images and the pictures to draw on.
constexpr int32_t kBarW = CAudioLevelMeter::kOverlayBarWidth;
constexpr int32_t kBarH = CAudioLevelMeter::kOverlayBarHeight;

// A bar image of `width` x `height` 32-bit pixels.
std::vector<uint32_t> Bar(uint32_t lit, uint32_t downward, int32_t width = kBarW, int32_t height = kBarH) {
    // The fill is none of the colours expected later, so a row that BuildBar skipped would show up
    // in the comparisons.
    std::vector<uint32_t> image(static_cast<size_t>(width) * height, 0xDEADBEEFu);
    // This is EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(CAudioLevelMeter::BuildBar(reinterpret_cast<uint8_t*>(image.data()), lit, downward, width, height), 1u);
    return image;
}

uint32_t RowColour(const std::vector<uint32_t>& image, int32_t row, int32_t width = kBarW) {
    for (int32_t x = 1; x < width; ++x) EXPECT_EQ(image[row * width + x], image[row * width]) << "row " << row;
    return image[static_cast<size_t>(row) * width];
}

// The work image of the meter as 32-bit pixels.
std::vector<uint32_t> Work(const CAudioLevelMeter& meter, int32_t width, int32_t height) {
    // The work image is read as packed rows of 4 bytes a pixel, so width and height must be those
    // of the configured bar.
    std::vector<uint32_t> image(static_cast<size_t>(width) * height);
    std::memcpy(image.data(), meter.WorkImage(), image.size() * 4);
    return image;
}

// The bar with `rows` lit rows: from the bottom up, or from the top down.
std::vector<uint32_t> Composed(int32_t rows, uint32_t downward) {
    const auto dim = Bar(0, downward);
    const auto lit = Bar(1, downward);
    std::vector<uint32_t> bar = dim;
    // With 85 lit rows of 170, an upward bar takes rows 85 to 169 from the lit image and a
    // downward one rows 0 to 84.
    const int32_t first = downward != 0 ? 0 : kBarH - rows;
    std::memcpy(&bar[first * kBarW], &lit[first * kBarW], static_cast<size_t>(rows) * kBarW * 4);
    return bar;
}

// A YUYV frame of width x height, every pixel pair the same.
std::vector<uint8_t> GreyFrame(int32_t width, int32_t height) {
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 2);
    // Four bytes hold two pixels: luma 100 for each and a shared chroma pair at the neutral 128.
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = 100;
        frame[i + 1] = 128;
        frame[i + 2] = 100;
        frame[i + 3] = 128;
    }
    return frame;
}

TEST(LevelBarImages, A170RowBarHasItsGapsZonesAndColours) {
    // seg 10, z1 20, z2 40, z3 100: gaps at row 0, at rows 10k - 1 and 10k, and
    // below row 160.
    std::set<int32_t> gaps = {0};
    // 170 / 16 gives 10 rows a segment. Rows 9 and 10, 19 and 20 and so on to 159 and 160 are
    // blank, which leaves 8 coloured rows in each segment.
    for (int32_t k = 1; k <= 16; ++k) gaps.insert({10 * k - 1, 10 * k});
    for (int32_t r = 161; r < kBarH; ++r) gaps.insert(r);
    const struct {
        uint32_t lit, downward;
        uint32_t top, middle, bottom;  // colours of rows below 20 | 60, 100 | 140, and the rest
    } cases[] = {
        {0, 0, CAudioLevelMeter::kDimRed, CAudioLevelMeter::kDimYellow, CAudioLevelMeter::kDimGreen},
        {1, 0, CAudioLevelMeter::kLitRed, CAudioLevelMeter::kLitYellow, CAudioLevelMeter::kLitGreen},
        {0, 1, CAudioLevelMeter::kDimGreen, CAudioLevelMeter::kDimYellow, CAudioLevelMeter::kDimRed},
        {1, 1, CAudioLevelMeter::kLitGreen, CAudioLevelMeter::kLitYellow, CAudioLevelMeter::kLitRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "lit " << c.lit << " downward " << c.downward);
        const auto image = Bar(c.lit, c.downward);
        // Seen from the top, an upward bar has 2 red, 4 yellow and 10 green segments, so the
        // colours change at rows 20 and 60. A downward bar is the mirror of that and changes at
        // 100 and 140.
        const int32_t firstEdge = c.downward != 0 ? 100 : 20;
        const int32_t secondEdge = c.downward != 0 ? 140 : 60;
        for (int32_t row = 0; row < kBarH; ++row) {
            const uint32_t want =
                gaps.count(row) != 0 ? 0u : (row < firstEdge ? c.top : (row < secondEdge ? c.middle : c.bottom));
            ASSERT_EQ(RowColour(image, row), want) << "row " << row;
        }
    }
}

// A segment needs at least one row, and 15 / 16 is 0, so 16 rows is the least height. The upper
// limits are 32 columns and 480 rows, each tried here at one too many.
TEST(LevelBarImages, BarsWithoutRoomForSixteenSegmentsOrOutsideTheImagesAreRefused) {
    std::vector<uint32_t> image(32 * 480);
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    EXPECT_EQ(CAudioLevelMeter::BuildBar(nullptr, 0, 0, 8, 170), 0u);
    EXPECT_EQ(CAudioLevelMeter::BuildBar(bytes, 0, 0, 8, 15), 0u);
    EXPECT_EQ(CAudioLevelMeter::BuildBar(bytes, 0, 0, 8, 481), 0u);
    EXPECT_EQ(CAudioLevelMeter::BuildBar(bytes, 0, 0, 33, 170), 0u);
    EXPECT_EQ(CAudioLevelMeter::BuildBar(bytes, 0, 0, 32, 16), 1u) << "one row a segment";
}

TEST(LevelMeter, TheLitRowsFollowTheLevelShownSevenDrawsLater) {
    const struct {
        int32_t level;
        // The rows are level * 170 / 255 with the fraction dropped: 128 gives 85, 1 gives 0 and 2
        // gives 1. A level outside 0 to 255, negative ones included, lights the whole bar.
        int32_t rows;
    } cases[] = {{255, 170}, {128, 85}, {0, 0}, {1, 0}, {2, 1}, {-1, 170}, {-200, 170}, {4000, 170}};
    for (uint32_t mode : {5u, 6u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " level " << c.level);
            CAudioLevelMeter meter;
            ASSERT_EQ(meter.Configure(1, mode, nullptr), 1u);
            auto frame = GreyFrame(720, 576);
            ASSERT_EQ(meter.SetLevel(c.level), 1u);
            for (int draw = 0; draw < 8; ++draw) ASSERT_EQ(meter.DrawIntoFrame(frame.data(), 1440, 720, 576), 1u);
            EXPECT_EQ(meter.LitRows(), c.rows);
            EXPECT_EQ(Work(meter, kBarW, kBarH), Composed(c.rows, mode == 6 ? 1 : 0));
        }
    }

    // One level set before each draw: each draw shows the one set seven draws before.
    CAudioLevelMeter meter;
    ASSERT_EQ(meter.Configure(2, 5, nullptr), 1u);
    auto frame = GreyFrame(720, 576);
    // Draw 7 is the first to show a set level, the 10 given before draw 0; draw 19 shows 130.
    // Until then the meter shows 0.
    for (int32_t draw = 0; draw < 20; ++draw) {
        meter.SetLevel(10 * (draw + 1));
        meter.DrawIntoFrame(frame.data(), 1440, 720, 576);
        EXPECT_EQ(meter.ShownLevel(), draw < 7 ? 0u : static_cast<uint32_t>(10 * (draw - 6))) << "draw " << draw;
    }
}

TEST(LevelMeter, ConfigureTakesTheWindowsClientSizeWithinTheImages) {
    RecordingTarget big(40, 600);
    RecordingTarget flat(32, 15);
    CAudioLevelMeter meter;
    // The 40 x 600 client area is cut down to the largest bar image, 32 x 480.
    ASSERT_EQ(meter.Configure(1, 1, big.window()), 1u);
    EXPECT_EQ(meter.BarWidth(), 32);
    EXPECT_EQ(meter.BarHeight(), 480);
    EXPECT_EQ(meter.Configure(7, 2, big.window()), 1u) << "any kind is held to the images' size";
    EXPECT_EQ(meter.BarHeight(), 480);

    // Refused: 15 rows cannot hold 16 segments; no window; a bad record.
    EXPECT_EQ(meter.Configure(1, 1, flat.window()), 0u);
    // A window mode needs a target, whereas mode 5 below takes none and uses the fixed overlay
    // size.
    EXPECT_EQ(meter.Configure(1, 2, nullptr), 0u);
    QnPreviewTarget spoilt = big.record;
    spoilt.size = 3;
    EXPECT_EQ(meter.Configure(1, 1, &spoilt), 0u);
    uint32_t mode = 0;
    EXPECT_EQ(meter.GetMode(&mode), 1u);
    // The 2 comes from the last Configure that succeeded, the one with kind 7.
    EXPECT_EQ(mode, 2u) << "a refused Configure changes nothing";
    EXPECT_EQ(meter.BarWidth(), 32);

    ASSERT_EQ(meter.Configure(2, 5, nullptr), 1u);
    EXPECT_EQ(meter.BarWidth(), kBarW);
    EXPECT_EQ(meter.BarHeight(), kBarH);
}

TEST(LevelMeter, SetModeRefusesZeroAndAboveEightAndStoresTheRest) {
    CAudioLevelMeter meter;
    uint32_t mode = 0;
    EXPECT_EQ(meter.GetMode(&mode), 1u);
    EXPECT_EQ(mode, 1u) << "mode 1 after construction";
    EXPECT_EQ(meter.SetMode(9), 0u);
    EXPECT_EQ(meter.SetMode(0), 0u);
    meter.GetMode(&mode);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(meter.GetMode(nullptr), 0u);

    // Mode 3 is stored and draws nothing, neither into a window nor a picture.
    RecordingTarget target(32, 200);
    // The window gives a bar 200 rows high, so the switch to mode 6 at the end has a size to
    // change.
    ASSERT_EQ(meter.Configure(1, 1, target.window()), 1u);
    ASSERT_EQ(meter.SetMode(3), 1u);
    meter.GetMode(&mode);
    EXPECT_EQ(mode, 3u);
    auto frame = GreyFrame(720, 576);
    const auto before = frame;
    meter.SetLevel(255);
    // Eight draws carry the level of 255 past the delay, so a mode that did draw would have a lit
    // bar to show.
    for (int draw = 0; draw < 8; ++draw) {
        EXPECT_EQ(meter.DrawToWindow(), 0u);
        EXPECT_EQ(meter.DrawIntoFrame(frame.data(), 1440, 720, 576), 0u);
    }
    EXPECT_TRUE(target.presents.empty());
    EXPECT_EQ(frame, before);

    // Overlay modes give a left or right bar the overlay size.
    ASSERT_EQ(meter.SetMode(6), 1u);
    EXPECT_EQ(meter.BarWidth(), kBarW);
    EXPECT_EQ(meter.BarHeight(), kBarH);
}

TEST(LevelMeter, AWindowBarIsPresentedThroughItsSurfaceOrThroughADeviceContext) {
    for (bool surfaces : {true, false}) {
        SCOPED_TRACE(surfaces ? "surface" : "device context");
        RecordingTarget target(20, 100, 300, 400);
        CAudioLevelMeter meter;
        qn::display::Faults faults;
        faults.failCreate = !surfaces;
        {
            // The fault covers Configure alone, where the surface is made; the draws run after the
            // scope has closed.
            DisplayFaultScope scope(faults);
            ASSERT_EQ(meter.Configure(2, 1, target.window()), 1u) << "a failed surface still configures";
        }
        // Cleared after Configure, so that the eight blits or device contexts counted below come
        // from the draws alone.
        qn::display::ResetCounters();
        meter.SetLevel(255);
        for (int draw = 0; draw < 8; ++draw) ASSERT_EQ(meter.DrawToWindow(), 1u);
        ASSERT_EQ(target.presents.size(), 8u);
        EXPECT_EQ(qn::display::GetCounters().blits, surfaces ? 8u : 0u);
        EXPECT_EQ(qn::display::GetCounters().deviceContexts, surfaces ? 0u : 8u);
        // The last present is the whole bar lit, at (0, 0) of the client.
        const auto lit = Bar(1, 0, 20, 100);
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(target.last().at(x, y), lit[y * 20 + x]) << x << "," << y;

        ASSERT_EQ(meter.Detach(), 1u);
        EXPECT_EQ(meter.DrawToWindow(), 0u) << "a detached meter has no window";
        EXPECT_EQ(target.presents.size(), 8u);
    }
}

TEST(LevelMeter, AnOverlayBarStandsOnThePicturesBottomEdgeAt576And480Lines) {
    for (int32_t height : {576, 480}) {
        SCOPED_TRACE(::testing::Message() << height << " lines");
        for (uint32_t kind : {1u, 2u}) {
            CAudioLevelMeter meter;
            ASSERT_EQ(meter.Configure(kind, 5, nullptr), 1u);
            auto frame = GreyFrame(720, height);
            const auto before = frame;
            meter.SetLevel(255);
            for (int draw = 0; draw < 8; ++draw) ASSERT_EQ(meter.DrawIntoFrame(frame.data(), 1440, 720, height), 1u);
            // Rows height - 171 .. height - 2, columns 16.. (left) or 32.. (right):
            // every row of the bar that is not a gap is changed, nothing else is.
            const int32_t top = height - 171;
            const int32_t left = kind == 1 ? 16 : 32;
            const auto image = Bar(1, 0);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < 720; ++x) {
                    const bool inBar = x >= left && x < left + kBarW && y >= top && y < top + kBarH;
                    // Gap pixels are 0 in the bar image and let the picture through, so they must
                    // stay as they were.
                    const bool coloured = inBar && image[(y - top) * kBarW] != 0;
                    const size_t at = (static_cast<size_t>(y) * 720 + x) * 2;
                    const bool changed = std::memcmp(&frame[at], &before[at], 2) != 0;
                    ASSERT_EQ(changed, coloured) << x << "," << y;
                }
        }
    }
    CAudioLevelMeter meter;
    meter.Configure(1, 5, nullptr);
    // One row short of the 170 the bar needs.
    auto small = GreyFrame(720, 169);
    EXPECT_EQ(meter.DrawIntoFrame(small.data(), 1440, 720, 169), 0u) << "a picture lower than the bar";
    EXPECT_EQ(meter.DrawIntoFrame(nullptr, 1440, 720, 576), 0u);
}

TEST(LevelMeter, LevelsAndModesSetFromAnotherThreadWhileItDraws) {
    CAudioLevelMeter meter;
    ASSERT_EQ(meter.Configure(1, 5, nullptr), 1u);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int32_t i = 0; !done.load(); ++i) {
            // Levels run up to 299, so the check on ShownLevel also covers values that have to be
            // held at 255.
            meter.SetLevel(i % 300);
            // Both modes draw into a picture, so each draw must succeed whichever one it meets.
            meter.SetMode(i % 2 == 0 ? 5 : 6);
        }
    });
    auto frame = GreyFrame(720, 576);
    for (int draw = 0; draw < 300; ++draw) {
        // A failed ASSERT would leave the test before the join, and destroying a thread that is
        // still joinable ends the process.
        EXPECT_EQ(meter.DrawIntoFrame(frame.data(), 1440, 720, 576), 1u);
        EXPECT_LE(meter.ShownLevel(), 255u);
    }
    // The setter loops until it sees this flag, so it must be set before the join or the join
    // would never return.
    done = true;
    setter.join();
}

}  // namespace
