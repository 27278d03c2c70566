// The output frame a card's owner plays when it has neither media nor the
// live input (black) and a client's overlay drawing is laid over it: the
// drawing's 0xAARRGGBB pixels (720 x 576, top row first) turned into Y, U and
// V, the chroma taken from the even pixel of each pair, each value weighed by
// its pixel's alpha against the black, groups of eight transparent pixels
// left alone. Tests compare its hash (HashCardFrame) with the play-out log.
#pragma once

#include <cstdint>
#include <vector>

namespace qn::test {

inline constexpr int32_t kOverlayOnBlackWidth = 720;
inline constexpr int32_t kOverlayOnBlackHeight = 576;

// The packed YUV 4:2:2 frame (720 x 576 x 2 bytes).
std::vector<uint8_t> OverlayOnBlack(const std::vector<uint32_t>& drawing);
// Its hash as the play-out log records it.
uint64_t OverlayOnBlackHash(const std::vector<uint32_t>& drawing);

}  // namespace qn::test
