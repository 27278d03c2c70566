// A frame size and a point, in pixels.
#pragma once

#include <cstdint>

struct FrameSize {
    int32_t cx;
    int32_t cy;
};
inline bool operator==(const FrameSize& a, const FrameSize& b) { return a.cx == b.cx && a.cy == b.cy; }

struct FramePoint {
    int32_t x;
    int32_t y;
};
