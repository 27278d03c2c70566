// TGA files for the reader's tests and fuzz seeds, made from a picture of
// 0xAARRGGBB pixels (top row first, left to right): uncompressed or
// run-length-encoded, 8, 16, 24 or 32 bits a pixel, either origin and either
// row direction, with an identification field and a colour map to skip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qn::demo::tga::test {

// The 18 header bytes, field by field.
struct TgaHeaderFields {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 2;
    uint16_t firstEntry = 0;
    uint16_t colourMapLength = 0;
    uint8_t colourMapEntryBits = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 24;
    uint8_t descriptor = 0;
};
std::vector<uint8_t> HeaderBytes(const TgaHeaderFields& h);

struct TgaLayout {
    uint8_t imageType = 2;  // 2 uncompressed, 10 run-length (any other: stored as 2)
    uint8_t bitsPerPixel = 24;
    bool topDown = false;      // descriptor bit 5
    bool rightToLeft = false;  // descriptor bit 4
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint16_t colourMapLength = 0;
    uint8_t colourMapEntryBits = 0;
    bool packetsEndWithRows = false;  // run-length packets never cross a row's end
};

// The file of the picture; `packetStarts`, when given, receives the file
// offset of each run-length packet header, and `rawPackets` whether each is raw.
std::vector<uint8_t> EncodeTga(const TgaLayout& layout, uint32_t width, uint32_t height,
                               const std::vector<uint32_t>& picture, std::vector<std::size_t>* packetStarts = nullptr,
                               std::vector<bool>* rawPackets = nullptr);

// The pixel the reader gives for `pixel` stored at that depth (0 for black).
uint32_t DecodedPixel(uint32_t pixel, uint8_t bitsPerPixel);
std::vector<uint32_t> DecodedPicture(const std::vector<uint32_t>& picture, uint8_t bitsPerPixel);

}  // namespace qn::demo::tga::test
