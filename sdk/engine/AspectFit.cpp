#include "sdk/engine/AspectFit.h"

namespace qn::engine {

namespace {

// Shapes at least this wide are shown over the whole frame.
constexpr float kWidestFitted = 2.6f;

bool IsStandardDefinition(FrameSize s) { return s.cx == 720 && (s.cy == 576 || s.cy == 480); }

}  // namespace

QnRect FitPictureWindow(FrameSize output, PictureShape shape) {
    const QnRect whole{0, 0, output.cx, output.cy};
    const bool fromFile = shape.aspectX != 0 && shape.aspectY != 0;
    const uint32_t sx = fromFile ? shape.aspectX : shape.width;
    const uint32_t sy = fromFile ? shape.aspectY : shape.height;
    // A picture of no size has no shape to keep.
    if (sx == 0 || sy == 0 || output.cx <= 0 || output.cy <= 0) return whole;
    const float source = static_cast<float>(static_cast<double>(static_cast<int64_t>(sx)) /
                                            static_cast<double>(static_cast<int64_t>(sy)));
    // A file's aspect is the shape of the displayed picture (4:3 on standard
    // definition); a bare picture size is compared with the raster's own.
    float target = 0.0f;
    if (IsStandardDefinition(output)) {
        target = fromFile ? 4.0f / 3.0f : 720.0f / 576.0f;
    } else {
        target = fromFile ? 16.0f / 9.0f : 1920.0f / 1080.0f;
    }
    if (source == target || source >= kWidestFitted) return whole;
    int32_t left = 0, top = 0, width = output.cx, height = output.cy;
    if (source > target) {
        const double h = static_cast<double>(output.cx) / sx * sy;
        height = h < output.cy ? static_cast<int32_t>(h) : output.cy;
        top = (output.cy - height) / 2;
    } else {
        const double w = static_cast<double>(output.cy) / sy * sx;
        width = w < output.cx ? static_cast<int32_t>(w) : output.cx;
        left = (output.cx - width) / 2;
    }
    return QnRect{left, top, left + width, top + height};
}

}  // namespace qn::engine
