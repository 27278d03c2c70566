// A picture placed in a frame of 32-bit pixels: centred where it is narrower
// (lower) than the frame by at least a pixel, else from the frame's left (top)
// edge, cut at the frame's right and bottom edges, and everything of the
// frame outside it 0.
#pragma once

#include <cstdint>

namespace qn::demo {

// The picture's left (top) edge in a frame `frame` pixels wide (high).
uint32_t CentredEdge(uint32_t picture, uint32_t frame);

void PlaceCentred(const uint32_t* picture, uint32_t width, uint32_t height, uint32_t* frame, uint32_t frameWidth,
                  uint32_t frameHeight);

}  // namespace qn::demo
