/*
 * Turns TGA bytes into a bitmap through one routine: the path and memory forms of Load only wrap
 * their input in a ByteSource and pass it on. That routine checks the header's type and size
 * before it allocates, then takes one source row at a time into a row buffer, converts it to
 * 32-bit pixels and writes it to the output line the origin bits select. Uncompressed rows are
 * reached by seeking, run-length rows only by decoding the ones before them. The picture is built
 * in a local bitmap and moved to the caller's at the end, so a refused load leaves that one as it
 * was.
 */
#include "demos/common/tga/TgaReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "demos/common/tga/TgaRunLength.h"
#include "platform/os/Os.h"

namespace qn::demo::tga {

namespace {

constexpr std::size_t kHeaderBytes = 18;
constexpr uint8_t kTypeTrueColour = 2;
constexpr uint8_t kTypeRunLength = 10;
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopRowFirst = 0x20;

struct Header {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 0;
    uint16_t colourMapLength = 0;
    uint8_t colourMapEntryBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t descriptor = 0;
};

// Low byte first, whatever the machine's byte order: 0x80, 0x02 gives 640.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The header's fields; bytes the source does not hold read as 0.
Header ReadHeader(ByteSource& source) {
    // Zeroed first, so an empty source yields image type 0, which Load refuses.
    std::array<uint8_t, kHeaderBytes> raw{};
    source.Seek(0);
    source.Read(raw.data(), raw.size());
    Header h;
    h.idLength = raw[0];
    h.colourMapType = raw[1];
    h.imageType = raw[2];
    h.colourMapLength = Word(&raw[5]);
    h.colourMapEntryBits = raw[7];
    h.width = Word(&raw[12]);
    h.height = Word(&raw[14]);
    h.bitsPerPixel = raw[16];
    h.descriptor = raw[17];
    return h;
}

// Where the pixels start: after the header, the identification field and the
// colour map (whose entries take whole bytes: 15 bits take 2).
uint64_t PixelDataOffset(const Header& h) {
    uint64_t offset = kHeaderBytes + h.idLength;
    // A map of 256 entries of 24 bits adds 768 bytes; with no identification field the pixels then
    // start at 786.
    if (h.colourMapType == 1) offset += uint64_t{h.colourMapLength} * ((h.colourMapEntryBits + 7u) / 8u);
    return offset;
}

// ConvertRow takes any depth other than 16 and 24 as 32, so this test has to come before it.
bool Converted(uint8_t bits) { return bits == 16 || bits == 24 || bits == 32; }

// One source row of `count` pixels into 0xAARRGGBB.
void ConvertRow(const uint8_t* source, std::size_t count, uint8_t bits, uint32_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bits == 16) {
            const uint32_t p = Word(source + i * 2);
            // Each 5-bit channel lands in the top bits of its byte, so full intensity is 0xF8, not
            // 0xFF: 0xFC00 becomes 0xFFF80000, opaque red.
            const uint32_t r = (p >> 10 & 0x1F) << 3, g = (p >> 5 & 0x1F) << 3, b = (p & 0x1F) << 3;
            out[i] = ((p & 0x8000) != 0 ? 0xFF000000u : 0u) | r << 16 | g << 8 | b;
        } else if (bits == 24) {
            const uint8_t* s = source + i * 3;
            out[i] = 0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
        } else {
            const uint8_t* s = source + i * 4;
            out[i] = uint32_t{s[3]} << 24 | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
        }
    }
}

}  // namespace

Bitmap Bitmap::Cleared(uint32_t width, uint32_t height) {
    Bitmap b;
    const uint64_t count = uint64_t{width} * height;
    if (count == 0 || count > kTgaMaxPixels) return b;
    // From calloc because the pixels must start transparent, and because the bitmap's deleter
    // calls free.
    b.pixels_.reset(static_cast<uint32_t*>(std::calloc(static_cast<std::size_t>(count), sizeof(uint32_t))));
    // The size is set only along with the pixels, so an empty bitmap reports 0 x 0.
    if (b.pixels_ != nullptr) {
        b.width_ = width;
        b.height_ = height;
    }
    return b;
}

std::vector<uint32_t> IndexTable(uint32_t source, uint32_t destination) {
    std::vector<uint32_t> table(destination);
    for (uint32_t k = 0; k < destination; ++k) {
        // The product is taken in 64 bits so that it cannot wrap. Source 4 and destination 8 give
        // 0, 0, 1, 1, 2, 2, 3, 3; the entries never decrease.
        table[k] = static_cast<uint32_t>(uint64_t{k} * source / destination);
    }
    return table;
}

int TgaReader::Load(const std::string& path, Bitmap& bitmap) const {
    std::string refusal;
    const std::unique_ptr<FileSource> file = FileSource::Open(path, &refusal);
    if (file == nullptr) {
        qn::os::LogLine("TGA picture \"" + path + "\" not opened: " + refusal);
        if (hooks_.cannotOpen) hooks_.cannotOpen(path);
        return kTgaNotOpened;
    }
    return Load(*file, bitmap);
}

int TgaReader::Load(const uint8_t* data, std::size_t size, Bitmap& bitmap) const {
    MemorySource memory(data, size);
    return Load(memory, bitmap);
}

int TgaReader::Load(ByteSource& source, Bitmap& bitmap) const {
    const Header h = ReadHeader(source);
    if (h.imageType != kTypeTrueColour && h.imageType != kTypeRunLength) return kTgaUnsupported;
    const uint64_t area = uint64_t{h.width} * h.height;
    if (area == 0 || area > kTgaMaxPixels) return kTgaUnsupported;
    Bitmap picture = Bitmap::Cleared(h.width, h.height);
    // Shares its result with a file that does not open, but does not call the cannotOpen hook.
    if (picture.Empty()) return kTgaNotOpened;

    // Rows of a depth that is not converted stay transparent: nothing to read.
    if (Converted(h.bitsPerPixel)) {
        const std::size_t width = h.width;
        const std::size_t bytesPerPixel = h.bitsPerPixel / 8u;
        const uint64_t dataStart = PixelDataOffset(h);
        const std::vector<uint32_t> columns = IndexTable(h.width, h.width);
        // A packet holds up to 128 pixels and may start when one pixel of the row is missing, so
        // width + 127 are needed: width 256 needs 383 and gets 512, width 300 needs 427 and gets
        // 600.
        const std::vector<uint32_t> rows = IndexTable(h.height, h.height);
        // Room for a row and the pixels a run-length packet decodes past its end.
        const std::size_t bufferPixels = width <= 256 ? 512 : 2 * width;
        std::vector<uint8_t> rowBuffer(bufferPixels * bytesPerPixel);
        std::vector<uint32_t> converted(width);
        RunLengthRows runLength(source, dataStart, width, bytesPerPixel, rowBuffer.data(), bufferPixels);
        const bool topDown = (h.descriptor & kTopRowFirst) != 0;
        const bool rightToLeft = (h.descriptor & kRightToLeft) != 0;
        uint32_t* out = picture.MutablePixels();
        // No row number equals -1, so the first row is always fetched. A row that repeats the
        // previous index would reuse the converted pixels.
        int64_t previous = -1;
        int64_t decodedRows = 0;
        bool ended = false;
        // The row in which the data ended is still converted and written; the loop stops after it
        // and the remaining lines stay 0.
        for (uint32_t k = 0; k < h.height && !ended; ++k) {
            const uint32_t q = rows[k];
            if (q != previous) {
                if (h.imageType == kTypeTrueColour) {
                    const std::size_t rowBytes = width * bytesPerPixel;
                    source.Seek(dataStart + uint64_t{q} * rowBytes);
                    std::size_t got = source.Read(rowBuffer.data(), rowBytes);
                    if (got < rowBytes) {
                        // The file ends here: what it did not hold, a pixel
                        // cut short included, stays transparent.
                        got -= got % bytesPerPixel;
                        // The buffer still holds the previous row, which would otherwise show in
                        // the missing part. At 24 bits, 100 bytes read count as 99, or 33 whole
                        // pixels, and the rest is cleared.
                        std::memset(rowBuffer.data() + got, 0, rowBytes - got);
                        if (hooks_.shortRead) hooks_.shortRead();
                        ended = true;
                    }
                } else {
                    // Packets have no row index to seek by, so rows are decoded in turn until row
                    // q is in the buffer. This relies on q never going back.
                    while (decodedRows <= q && !ended) {
                        ended = !runLength.NextRow();
                        ++decodedRows;
                    }
                }
                ConvertRow(rowBuffer.data(), width, h.bitsPerPixel, converted.data());
                previous = q;
            }
            const uint32_t row = topDown ? k : h.height - 1 - k;
            uint32_t* line = out + std::size_t{row} * width;
            for (std::size_t x = 0; x < width; ++x) {
                const uint32_t pixel = converted[columns[x]];
                // Black stays transparent, whatever its alpha.
                if ((pixel & 0x00FFFFFFu) != 0) line[rightToLeft ? width - 1 - x : x] = pixel;
            }
        }
    }
    bitmap = std::move(picture);
    return kTgaLoaded;
}

}  // namespace qn::demo::tga
