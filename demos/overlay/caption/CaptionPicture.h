// The caption's text picture turned into overlay pixels and placed in a
// 720 x 576 overlay frame. Pixels are 32 bits, bytes blue, green, red, alpha
// (the alpha in the top byte).
//
// Each step is a function over a picture of its own, so that any picture
// (a drawn caption or a made-up one) goes through the same path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qn::demo::overlay::caption {

// The first frame row of the caption.
inline constexpr uint32_t kCaptionTop = 200;

// A picture of `width` x `height` pixels, top row first.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Every pixel that is not 0 becomes opaque (alpha 0xFF, its colour kept);
// pixels that are 0 stay transparent.
void MakeOpaque(Picture& picture);

// Vertical smoothing: every byte of every pixel of the rows 1 to height - 2
// becomes (above + 2 x itself + below) / 4, all three read from the picture
// as it was before; the first and the last row stay as they are.
void SmoothVertically(Picture& picture);

// The overlay frame (720 x 576, all 0 around it) with the picture's rows at
// rows 200 onwards, from column (720 - width) / 2 when the picture is
// narrower than 720, else from column 0; whatever falls outside the frame
// is cut.
std::vector<uint32_t> PlaceInFrame(const Picture& picture);

// The three steps in their order.
std::vector<uint32_t> CaptionFrame(Picture picture);

}  // namespace qn::demo::overlay::caption
