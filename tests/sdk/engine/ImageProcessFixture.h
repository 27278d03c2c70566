// Shared pieces of the image-helper tests: plain references of the weighting
// and of the YUYV/BGRA formulas, images with a pitch, and the table of sizes
// the group operations are held to.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/api/Vq8800play.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::engine::testing {

using qn::imaging::testing::CanaryImage;
using qn::imaging::testing::FillPattern;
using qn::imaging::testing::GuardedBuffer;
using qn::imaging::testing::GuardedImage;
using qn::imaging::testing::GuardSide;

// The weighting every blend uses.
inline uint8_t Weigh(int a, int b, int w) { return static_cast<uint8_t>((a * w + b * (255 - w)) >> 8); }

inline QnRect Rect(int32_t left, int32_t top, int32_t width, int32_t height) {
    return QnRect{left, top, left + width, top + height};
}

// The smallest multiple of 16 that holds `bytes`.
inline int32_t Pitch16(int32_t bytes) { return (bytes + 15) / 16 * 16; }

// Rows of `pitch` bytes filled with a pattern.
struct Image {
    int32_t rows;
    int32_t pitch;
    std::vector<uint8_t> bytes;
    Image(int32_t rows_, int32_t pitch_, uint32_t seed = 1)
        : rows(rows_), pitch(pitch_), bytes(static_cast<size_t>(rows_) * pitch_) {
        FillPattern(bytes.data(), bytes.size(), seed);
    }
    uint8_t* data() { return bytes.data(); }
    uint8_t* row(int32_t r) { return bytes.data() + static_cast<size_t>(r) * pitch; }
    const uint8_t* row(int32_t r) const { return bytes.data() + static_cast<size_t>(r) * pitch; }
};

// A copy of `image` in memory that ends at an inaccessible page.
struct GuardedCopy {
    GuardedBuffer buffer;
    explicit GuardedCopy(const std::vector<uint8_t>& image) : buffer(image.size(), GuardSide::End) {
        std::memcpy(buffer.data(), image.data(), image.size());
    }
    uint8_t* data() { return buffer.data(); }
    std::vector<uint8_t> bytes() const { return {buffer.data(), buffer.data() + buffer.size()}; }
};

// Widths the group operations are held to: every small width, the widths
// around the last group's rule, and the full frame.
inline std::vector<int32_t> GroupWidths() {
    std::vector<int32_t> widths;
    for (int32_t w = 1; w <= 17; ++w) widths.push_back(w);
    widths.push_back(712);
    widths.push_back(713);
    widths.push_back(720);
    return widths;
}

// BT.601 studio-range luma and chroma of a BGRA pixel, as the overlay computes
// them (shifts round toward minus infinity).
inline int LumaOf(int b, int g, int r) { return ((66 * r + 129 * g + 25 * b) >> 8) + 16; }
inline int UOf(int b, int g, int r) { return ((112 * b - 74 * g - 38 * r) >> 8) + 128; }
inline int VOf(int b, int g, int r) { return ((112 * r - 94 * g - 18 * b) >> 8) + 128; }

}  // namespace qn::engine::testing
