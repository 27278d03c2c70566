// Where a played picture is fitted into the output frame.
#include <gtest/gtest.h>

#include "sdk/engine/AspectFit.h"

namespace {

using qn::engine::FitPictureWindow;
using qn::engine::PictureShape;

// Each case pairs an output size and a picture shape, aspect first and pixel size second, with the
// window expected from FitPictureWindow. Right and bottom are end edges, so 8 to 712 is 704
// columns.
struct FitCase {
    const char* name;
    FrameSize output;
    PictureShape shape;
    QnRect window;
};

TEST(AspectFit, LetterOrPillarBoxesByTheFilesShape) {
    // 16:9 across 720 columns takes 720 * 9 / 16 = 405 rows; half of the 171 spare rows, fraction
    // dropped, puts the top at 85 and the bottom at 490. Without a full aspect the pixel size
    // decides: 352x288 doubles to 704x576.
    const FitCase cases[] = {
        {"16:9 on 625 lines", {720, 576}, {16, 9, 720, 576}, {0, 85, 720, 490}},
        {"16:9 on 525 lines", {720, 480}, {16, 9, 720, 480}, {0, 37, 720, 442}},
        {"4:3 keeps the frame", {720, 576}, {4, 3, 720, 576}, {0, 0, 720, 576}},
        {"2.66:1 keeps the frame", {720, 576}, {266, 100, 720, 576}, {0, 0, 720, 576}},
        {"352x288 without aspect", {720, 576}, {0, 0, 352, 288}, {8, 0, 712, 576}},
        {"720x576 without aspect", {720, 576}, {0, 0, 720, 576}, {0, 0, 720, 576}},
        {"size 0 without aspect", {720, 576}, {0, 0, 0, 0}, {0, 0, 720, 576}},
        {"height 0 without aspect", {720, 576}, {0, 0, 720, 0}, {0, 0, 720, 576}},
        {"one aspect value is not an aspect", {720, 576}, {16, 0, 352, 288}, {8, 0, 712, 576}},
        {"4:3 on a 16:9 raster", {1920, 1080}, {4, 3, 1920, 1080}, {240, 0, 1680, 1080}},
    };
    for (const FitCase& c : cases) {
        const QnRect r = FitPictureWindow(c.output, c.shape);
        EXPECT_EQ(r.left, c.window.left) << c.name;
        EXPECT_EQ(r.top, c.window.top) << c.name;
        EXPECT_EQ(r.right, c.window.right) << c.name;
        EXPECT_EQ(r.bottom, c.window.bottom) << c.name;
    }
}

}  // namespace
