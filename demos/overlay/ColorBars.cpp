/*
 * Builds full overlay frames of vertical colour bars from a fixed table, each row filled from the
 * same eight values.
 */
#include "demos/overlay/ColorBars.h"

#include <algorithm>

#include "demos/common/OverlayPublish.h"

namespace qn::demo::overlay {

const std::array<uint32_t, 8>& ColorBarValues(int pattern) {
    static const std::array<uint32_t, 8> kPatterns[kColorBarPatterns] = {
        {0xFFFFFFFFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF00FF00u, 0xFFFF00FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFF000000u},
        {0xFFFFFFFFu, 0xFFFFFF40u, 0xFF40FFFFu, 0xFF40FF40u, 0xFFFF40FFu, 0xFFFF4040u, 0xFF4040FFu, 0xFF000000u},
        {0xFFFFFFFFu, 0xFFC0C000u, 0xFF00C0C0u, 0xFF00C000u, 0xFFC000C0u, 0xFFC00000u, 0xFF0000C0u, 0xFF000000u},
    };
    // A pattern below 0 gives the first row and one above 2 the last, so the index stays inside
    // the table.
    return kPatterns[std::clamp(pattern, 0, kColorBarPatterns - 1)];
}

std::vector<uint32_t> ColorBarFrame(int pattern) {
    const std::array<uint32_t, 8>& bars = ColorBarValues(pattern);
    std::vector<uint32_t> frame(kOverlayPixels);
    for (uint32_t y = 0; y < kOverlayHeight; ++y) {
        uint32_t* row = frame.data() + std::size_t{y} * kOverlayWidth;
        // Columns 0 to 89 take bar 0 and 630 to 719 bar 7; a width above 720 would read past the
        // eight values.
        for (uint32_t x = 0; x < kOverlayWidth; ++x) row[x] = bars[x / kBarWidth];
    }
    return frame;
}

}  // namespace qn::demo::overlay
