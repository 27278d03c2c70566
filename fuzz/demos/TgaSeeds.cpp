/*
 * Builds TGA files in memory from synthetic pictures. A table gives the storage and size of most
 * seeds, and each row is encoded from a picture of exactly that size. Two further seeds share one
 * layout with extra data between header and pixels.
 */
#include "fuzz/demos/TgaSeeds.h"

#include <cstdint>

#include "tests/demos/tga/TgaWriter.h"

namespace qn::fuzz {

namespace {

using qn::demo::tga::test::EncodeTga;
using qn::demo::tga::test::TgaLayout;

// Row by row, top left first, as 0xAARRGGBB. In row 0, x 0 to 4 and 20 to 24 are opaque black and
// the rest is noise with the top bit set; at x 2, y 1 neither case holds, which gives 0xFF001010.
std::vector<uint32_t> Picture(uint32_t width, uint32_t height) {
    std::vector<uint32_t> p(std::size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Bands of runs, black among them, and some noise for raw packets.
            const uint32_t noise = (x * 2654435761u) ^ (y * 40503u);
            p[std::size_t{y} * width + x] = (x / 5 + y) % 4 == 0 ? 0xFF000000u
                                            : y % 3 == 0         ? noise | 0x80000000u
                                                                 : 0xFF000000u | (y * 16) << 8 | x * 8;
        }
    }
    return p;
}

}  // namespace

std::vector<Input> TgaSeeds() {
    struct Seed {
        uint8_t type;
        uint8_t bits;
        bool topDown;
        bool rightToLeft;
        uint32_t width;
        uint32_t height;
    };
    const Seed seeds[] = {
        {2, 24, false, false, 16, 12},  {2, 32, true, false, 9, 7},    {2, 16, false, true, 12, 5},
        {10, 24, false, false, 20, 10}, {10, 32, true, true, 7, 9},    {10, 16, false, false, 33, 4},
        {2, 8, false, false, 6, 6},     {10, 24, true, false, 1, 200}, {10, 32, false, false, 40, 8},
    };
    std::vector<Input> out;
    for (const Seed& s : seeds) {
        TgaLayout layout;
        layout.imageType = s.type;
        layout.bitsPerPixel = s.bits;
        layout.topDown = s.topDown;
        layout.rightToLeft = s.rightToLeft;
        out.push_back(EncodeTga(layout, s.width, s.height, Picture(s.width, s.height)));
    }
    // An identification field and a colour map of 15-bit entries to skip.
    TgaLayout mapped;
    mapped.idLength = 9;
    mapped.colourMapType = 1;
    mapped.colourMapLength = 5;
    mapped.colourMapEntryBits = 15;
    out.push_back(EncodeTga(mapped, 8, 8, Picture(8, 8)));
    // Only the type changes, so the run-length file carries the same identification field and
    // colour map as the one before.
    mapped.imageType = 10;
    out.push_back(EncodeTga(mapped, 8, 8, Picture(8, 8)));
    return out;
}

}  // namespace qn::fuzz
