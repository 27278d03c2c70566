// The rows of run-length-encoded TGA pixel data, one at a time: packets are
// read through one 4,096-byte input buffer, and the pixels a packet decodes
// past the end of a row are kept for the next row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "demos/common/tga/ByteSource.h"

namespace qn::demo::tga {

class RunLengthRows {
public:
    static constexpr std::size_t kInputBytes = 4096;
    // Rows of `width` pixels of `bytesPerPixel` bytes each into `row`, which
    // holds `capacity` pixels: at least the width plus the 127 pixels a packet
    // can decode past it.
    RunLengthRows(ByteSource& source, uint64_t dataStart, std::size_t width, std::size_t bytesPerPixel, uint8_t* row,
                  std::size_t capacity)
        : source_(source),
          next_(dataStart),
          width_(width),
          bytesPerPixel_(bytesPerPixel),
          row_(row),
          capacity_(capacity) {}

    // Decodes the next row into the first `width` pixels of the row buffer.
    // False when the data ended before the row was whole: its missing pixels
    // are then 0, and no later row holds anything.
    bool NextRow();

private:
    bool NextByte(uint8_t* byte);
    bool NextPixel(uint8_t* pixel);
    void Append(const uint8_t* pixel);

    ByteSource& source_;
    uint64_t next_;  // the file offset of the next refill
    std::array<uint8_t, kInputBytes> input_{};
    std::size_t inputSize_ = 0;
    std::size_t inputPosition_ = 0;
    bool ended_ = false;

    std::size_t width_;
    std::size_t bytesPerPixel_;
    uint8_t* row_;
    std::size_t capacity_;
    std::size_t filled_ = 0;   // pixels in the row buffer
    std::size_t surplus_ = 0;  // of them, decoded past the last row given
};

}  // namespace qn::demo::tga
