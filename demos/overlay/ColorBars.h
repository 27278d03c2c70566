// The three colour-bar patterns of the overlay demo: eight vertical bars of
// 90 pixels (white, yellow, cyan, green, magenta, red, blue, black), all 576
// rows alike, in 0xAARRGGBB.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qn::demo::overlay {

inline constexpr int kColorBarPatterns = 3;
inline constexpr uint32_t kBarWidth = 90;

// The bars of pattern 0 (100-0-100-00), 1 (100-0-100-25) or 2 (100-0-75-00), left to right.
const std::array<uint32_t, 8>& ColorBarValues(int pattern);

// A 720 x 576 frame of the pattern.
std::vector<uint32_t> ColorBarFrame(int pattern);

}  // namespace qn::demo::overlay
