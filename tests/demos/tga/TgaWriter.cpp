/*
 * Turns a picture of 0xAARRGGBB pixels into the bytes of a TGA file, and works out what those
 * pixels become once stored at a given depth. EncodeTga writes the header, the identification
 * field and the colour map, then encodes the pixels in file order before storing them plainly or
 * in packets. The decoding functions work from the source pixels alone and never read the encoded
 * bytes, so a test can set their result against a reader's output.
 */
#include "tests/demos/tga/TgaWriter.h"

#include <algorithm>
#include <cstring>

namespace qn::demo::tga::test {

namespace {

// Low byte first: 0x1234 goes out as 34 12.
void PutWord(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// One pixel's bytes at the depth.
std::vector<uint8_t> PixelBytes(uint32_t p, uint8_t bits) {
    const uint8_t a = static_cast<uint8_t>(p >> 24), r = static_cast<uint8_t>(p >> 16),
                  g = static_cast<uint8_t>(p >> 8), b = static_cast<uint8_t>(p);
    switch (bits) {
        case 16: {
            // Five bits a channel, with alpha reduced to the top bit: 0xFFFF8040 gives 0xFE08,
            // stored as 08 FE.
            const auto w = static_cast<uint16_t>((a >= 0x80 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            return {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)};
        }
        case 24:
            return {b, g, r};
        case 32:
            return {b, g, r, a};
        default:
            // At 8 bits the red byte alone stands for the pixel.
            return std::vector<uint8_t>(bits / 8u, r);
    }
}

}  // namespace

// The order of the pushes is the file layout, and the widths add up to 18 bytes.
std::vector<uint8_t> HeaderBytes(const TgaHeaderFields& h) {
    std::vector<uint8_t> out;
    out.push_back(h.idLength);
    out.push_back(h.colourMapType);
    out.push_back(h.imageType);
    PutWord(out, h.firstEntry);
    PutWord(out, h.colourMapLength);
    out.push_back(h.colourMapEntryBits);
    PutWord(out, h.xOrigin);
    PutWord(out, h.yOrigin);
    PutWord(out, h.width);
    PutWord(out, h.height);
    out.push_back(h.bitsPerPixel);
    out.push_back(h.descriptor);
    return out;
}

// The picture must hold at least width * height pixels. The two optional vectors are appended to,
// not cleared, and stay untouched for an uncompressed file.
std::vector<uint8_t> EncodeTga(const TgaLayout& layout, uint32_t width, uint32_t height,
                               const std::vector<uint32_t>& picture, std::vector<std::size_t>* packetStarts,
                               std::vector<bool>* rawPackets) {
    TgaHeaderFields h;
    h.idLength = layout.idLength;
    h.colourMapType = layout.colourMapType;
    h.imageType = layout.imageType == 10 ? 10 : 2;
    h.colourMapLength = layout.colourMapLength;
    h.colourMapEntryBits = layout.colourMapEntryBits;
    h.width = static_cast<uint16_t>(width);
    h.height = static_cast<uint16_t>(height);
    h.bitsPerPixel = layout.bitsPerPixel;
    h.descriptor = static_cast<uint8_t>((layout.topDown ? 0x20 : 0) | (layout.rightToLeft ? 0x10 : 0));
    std::vector<uint8_t> out = HeaderBytes(h);
    out.insert(out.end(), layout.idLength, 'i');
    if (layout.colourMapType == 1) {
        // Entry sizes round up to whole bytes, so 15 bits take 2.
        out.insert(out.end(), std::size_t{layout.colourMapLength} * ((layout.colourMapEntryBits + 7u) / 8u), 0xCC);
    }

    // The pixels in the file's order.
    std::vector<std::vector<uint8_t>> stream;
    stream.reserve(std::size_t{width} * height);
    for (uint32_t fileRow = 0; fileRow < height; ++fileRow) {
        // Without topDown the file begins with the bottom row: at height 3, file row 0 is picture
        // row 2.
        const uint32_t y = layout.topDown ? fileRow : height - 1 - fileRow;
        for (uint32_t fileColumn = 0; fileColumn < width; ++fileColumn) {
            const uint32_t x = layout.rightToLeft ? width - 1 - fileColumn : fileColumn;
            stream.push_back(PixelBytes(picture[std::size_t{y} * width + x], layout.bitsPerPixel));
        }
    }
    if (h.imageType == 2) {
        for (const auto& p : stream) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    const std::size_t n = stream.size();
    const auto limit = [&](std::size_t i) {
        // The end of the row holding pixel i: with width 3 and i = 4 it is 6.
        const std::size_t rowEnd = layout.packetsEndWithRows ? (i / width + 1) * width : n;
        return std::min<std::size_t>(rowEnd, i + 128);
    };
    std::size_t i = 0;
    while (i < n) {
        const std::size_t end = limit(i);
        // Runs compare encoded bytes, so pixels that differ only in bits lost at this depth still
        // join.
        std::size_t run = 1;
        while (i + run < end && stream[i + run] == stream[i]) ++run;
        // Taken before the header byte is pushed, so the offset counts from the start of the file;
        // with no identification field or colour map the first is 18.
        if (packetStarts != nullptr) packetStarts->push_back(out.size());
        if (run >= 2) {
            if (rawPackets != nullptr) rawPackets->push_back(false);
            // The top bit marks a run and the low seven hold its length less one; the limit of 128
            // pixels keeps that within 127.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), stream[i].begin(), stream[i].end());
            i += run;
            continue;
        }
        // Raw pixels up to the next run of two.
        std::size_t count = 1;
        while (i + count < end && !(i + count + 1 < end && stream[i + count] == stream[i + count + 1])) ++count;
        if (rawPackets != nullptr) rawPackets->push_back(true);
        out.push_back(static_cast<uint8_t>(count - 1));
        for (std::size_t k = 0; k < count; ++k) out.insert(out.end(), stream[i + k].begin(), stream[i + k].end());
        i += count;
    }
    return out;
}

uint32_t DecodedPixel(uint32_t p, uint8_t bits) {
    uint32_t d = 0;
    if (bits == 16) {
        // Clears the three bits lost in storage without refilling them, so 0xFF comes back as
        // 0xF8.
        const uint32_t r = (p >> 16 & 0xFF) >> 3 << 3, g = (p >> 8 & 0xFF) >> 3 << 3, b = (p & 0xFF) >> 3 << 3;
        d = ((p >> 24) >= 0x80 ? 0xFF000000u : 0u) | r << 16 | g << 8 | b;
    } else if (bits == 24) {
        d = 0xFF000000u | (p & 0x00FFFFFFu);
    } else if (bits == 32) {
        d = p;
    }
    // Tested after the depth loss, so at 16 bits 0xFF070707 also gives 0, its alpha dropped.
    // Depths not handled above end here as 0 too.
    return (d & 0x00FFFFFFu) == 0 ? 0 : d;
}

std::vector<uint32_t> DecodedPicture(const std::vector<uint32_t>& picture, uint8_t bits) {
    std::vector<uint32_t> out(picture.size());
    std::transform(picture.begin(), picture.end(), out.begin(), [bits](uint32_t p) { return DecodedPixel(p, bits); });
    return out;
}

}  // namespace qn::demo::tga::test
