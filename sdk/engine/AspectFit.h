// Where a played picture lies in the output frame so that its shape is kept:
// letter-boxed when it is wider than the output's picture shape, pillar-boxed
// when it is narrower, the whole frame when it already fits or is extremely
// wide.
#pragma once

#include <cstdint>

#include "sdk/api/Vq8800play.h"
#include "sdk/engine/FrameSize.h"

namespace qn::engine {

// The shape of a file's picture as its graph reports it: the picture aspect
// ratio (both 0 when the decoder gives none) and the picture size.
struct PictureShape {
    uint32_t aspectX;
    uint32_t aspectY;
    uint32_t width;
    uint32_t height;
};

// The picture window (left, top, right, bottom) of `shape` in an output frame
// of `output`. The aspect pair counts when both are non-zero, else the picture
// size gives the shape; a shape without a width or height fills the frame.
QnRect FitPictureWindow(FrameSize output, PictureShape shape);

}  // namespace qn::engine
