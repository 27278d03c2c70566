// ShowBgraInWindow on a headless preview target that records what it is
// presented.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/display/Display.h"
#include "sdk/api/Vq8800playPreview.h"
#include "sdk/engine/ImageProcess.h"
#include "tests/support/PreviewTargetFixture.h"

namespace {

using qn::test::Presented;
using qn::test::RecordingTarget;

// A width x height picture whose pixel (x, y) is 0xFF000000 | (y << 12) | x + 1.
std::vector<uint32_t> Picture(int32_t width, int32_t height) {
    // Pixel (4, 3) becomes 0xFF003005. Each position has its own value as long as x + 1 stays
    // below 4096, and the set alpha byte keeps every pixel distinct from the 0 of a cleared
    // surface.
    std::vector<uint32_t> px(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) px[static_cast<size_t>(y) * width + x] = 0xFF000000u | (y << 12) | (x + 1);
    return px;
}

// On a little-endian machine the bytes of each 0xAARRGGBB value lie in the order B, G, R, A.
const uint8_t* Bytes(const std::vector<uint32_t>& v) { return reinterpret_cast<const uint8_t*>(v.data()); }

TEST(ShowBgraInWindow, RowsLandTopDownAtThePlaceClippedAtEveryEdge) {
    const int32_t cw = 12, ch = 8, pw = 5, ph = 4;
    const auto picture = Picture(pw, ph);
    // The last three places put the picture just outside the client area: at x = -5 its five
    // columns end at column -1. Such a call still returns 1 and presents a full frame of zeros. At
    // (9, -3) only the picture's last row shows, cut to its first three columns.
    const struct { int32_t x, y; } places[] = {{0, 0}, {3, 2}, {-2, 1}, {9, -3}, {10, 6}, {-5, 0}, {12, 0}, {0, 8}};
    for (const auto& place : places) {
        SCOPED_TRACE(::testing::Message() << "at " << place.x << "," << place.y);
        // A new target for each place, so nothing drawn at an earlier one remains in the surface.
        RecordingTarget target(cw, ch);
        ASSERT_EQ(CImageProcess::ShowBgraInWindow(target.window(), Bytes(picture), place.x, place.y, pw, ph), 1u);
        ASSERT_EQ(target.presents.size(), 1u);
        const Presented& p = target.presents[0];
        EXPECT_EQ(p.width, cw);
        EXPECT_EQ(p.height, ch);
        EXPECT_EQ(p.stride, cw * 4);
        for (int32_t y = 0; y < ch; ++y)
            for (int32_t x = 0; x < cw; ++x) {
                // This maps a client pixel back into the picture. What falls outside must be 0,
                // which checks the clipping and the untouched area together.
                const int32_t px = x - place.x, py = y - place.y;
                const bool covered = px >= 0 && px < pw && py >= 0 && py < ph;
                const uint32_t want = covered ? picture[static_cast<size_t>(py) * pw + px] : 0u;
                ASSERT_EQ(p.pixels[static_cast<size_t>(y) * cw + x], want) << x << "," << y;
            }
    }
}

TEST(ShowBgraInWindow, TheSurfaceKeepsEarlierDrawingsAndFollowsAChangedClientSize) {
    RecordingTarget target(6, 4);
    const auto red = std::vector<uint32_t>(4, 0xFFFF0000u);
    const auto blue = std::vector<uint32_t>(4, 0xFF0000FFu);
    ASSERT_EQ(CImageProcess::ShowBgraInWindow(target.window(), Bytes(red), 0, 0, 2, 2), 1u);
    // Blue goes into the lower right corner, clear of the red square, so both can be checked in
    // the second present.
    ASSERT_EQ(CImageProcess::ShowBgraInWindow(target.window(), Bytes(blue), 4, 2, 2, 2), 1u);
    ASSERT_EQ(target.presents.size(), 2u);
    const Presented& second = target.presents[1];
    EXPECT_EQ(second.pixels[0], 0xFFFF0000u) << "the first drawing is still there";
    // Row 3, column 5 is the last pixel of the 6 x 4 surface.
    EXPECT_EQ(second.pixels[3 * 6 + 5], 0xFF0000FFu);

    // The size changes in the target's record between two calls, and the next call has to notice
    // it. The area becomes narrower but taller, so the old surface fits in neither layout.
    target.record.clientWidth = 3;
    target.record.clientHeight = 5;
    ASSERT_EQ(CImageProcess::ShowBgraInWindow(target.window(), Bytes(blue), 1, 3, 2, 2), 1u);
    const Presented& resized = target.presents[2];
    EXPECT_EQ(resized.width, 3);
    EXPECT_EQ(resized.height, 5);
    EXPECT_EQ(resized.stride, 12);
    // This pixel was red before the change, so a surface carried over would show here.
    EXPECT_EQ(resized.pixels[0], 0u) << "a resized surface starts clear";
    EXPECT_EQ(resized.pixels[4 * 3 + 2], 0xFF0000FFu);
}

TEST(ShowBgraInWindow, RefusedTargetsNullPixelsAndAFailingDeviceContextPresentNothing) {
    const auto picture = Picture(2, 2);
    // Each function spoils one field of an otherwise valid target. The size is tried both too
    // small and too large, so it has to match exactly.
    struct Case {
        const char* what;
        void (*spoil)(QnPreviewTarget&);
    } cases[] = {
        {"size", [](QnPreviewTarget& t) { t.size -= 4; }},
        {"larger size", [](QnPreviewTarget& t) { t.size += 8; }},
        {"version", [](QnPreviewTarget& t) { t.version = 2; }},
        {"format", [](QnPreviewTarget& t) { t.pixelFormat = 2; }},
        {"callback", [](QnPreviewTarget& t) { t.present = nullptr; }},
        {"client size", [](QnPreviewTarget& t) { t.clientWidth = -1; }},
    };
    for (const Case& c : cases) {
        RecordingTarget target(4, 4);
        c.spoil(target.record);
        EXPECT_EQ(CImageProcess::ShowBgraInWindow(target.window(), Bytes(picture), 0, 0, 2, 2), 0u) << c.what;
        EXPECT_TRUE(target.presents.empty()) << c.what;
    }
    EXPECT_EQ(CImageProcess::ShowBgraInWindow(nullptr, Bytes(picture), 0, 0, 2, 2), 0u);

    RecordingTarget target(4, 4);
    EXPECT_EQ(CImageProcess::ShowBgraInWindow(target.window(), nullptr, 0, 0, 2, 2), 0u);
    EXPECT_TRUE(target.presents.empty()) << "a context released without a drawing presents nothing";

    qn::display::Faults faults;
    // The check below is an EXPECT, which lets the test go on after a failure, so the fault is
    // still cleared for what follows.
    faults.failGetDC = true;
    qn::display::SetFaults(faults);
    EXPECT_EQ(CImageProcess::ShowBgraInWindow(target.window(), Bytes(picture), 0, 0, 2, 2), 0u);
    qn::display::SetFaults(qn::display::Faults{});
    EXPECT_TRUE(target.presents.empty());
    // The same target is used again to show that the failed attempt left it usable.
    EXPECT_EQ(CImageProcess::ShowBgraInWindow(target.window(), Bytes(picture), 0, 0, 2, 2), 1u) << "fault cleared";
    EXPECT_EQ(target.presents.size(), 1u);
}

}  // namespace
