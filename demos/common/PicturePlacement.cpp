/*
 * Clears a frame and copies the part of a picture that fits into it, row by row, using the same
 * edge rule for both axes.
 */
#include "demos/common/PicturePlacement.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qn::demo {

// A picture of 700 in a frame of 720 starts at 10, one of 719 at 0 since the half is rounded down.
// The test keeps the unsigned subtractions from wrapping for a frame of 0 or a larger picture.
uint32_t CentredEdge(uint32_t picture, uint32_t frame) {
    return frame > 0 && picture <= frame - 1 ? (frame - picture) / 2 : 0;
}

void PlaceCentred(const uint32_t* picture, uint32_t width, uint32_t height, uint32_t* frame, uint32_t frameWidth,
                  uint32_t frameHeight) {
    // Cleared before the null test, so a missing picture still leaves a blank frame.
    std::memset(frame, 0, std::size_t{frameWidth} * frameHeight * sizeof(uint32_t));
    if (picture == nullptr) return;
    const uint32_t left = CentredEdge(width, frameWidth);
    const uint32_t top = CentredEdge(height, frameHeight);
    // A picture 800 wide in a frame of 720 has left 0 and copies 720 columns; the source still
    // advances by the full 800 per row, which skips the cut part.
    const uint32_t columns = std::min(width, frameWidth - left);
    const uint32_t rows = std::min(height, frameHeight - top);
    for (uint32_t y = 0; y < rows; ++y) {
        std::memcpy(frame + std::size_t{top + y} * frameWidth + left, picture + std::size_t{y} * width,
                    std::size_t{columns} * sizeof(uint32_t));
    }
}

}  // namespace qn::demo
