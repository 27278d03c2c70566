// One block of the played picture's mosaic, as the engine stores it and the
// mosaic operation reads it.
#pragma once

#include <cstdint>

struct MosaicBlock {
    uint32_t top;     // first row
    uint32_t bottom;  // last row (inclusive)
    uint32_t left;    // first column
    uint32_t right;   // last column (inclusive)
    uint32_t cellWidth;
    uint32_t cellHeight;
};
static_assert(sizeof(MosaicBlock) == 24, "six 32-bit values");
