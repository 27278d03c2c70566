/*
 * Turns a text picture into a full overlay frame by making it opaque, smoothing it and copying it
 * into place. CaptionFrame works on its own copy of the picture. Smoothing comes after the alpha
 * is set, so alpha is averaged too and edges fade: an opaque pixel between two empty ones ends
 * with alpha 127. A picture with fewer pixels than its size promises is not smoothed and gives an
 * empty frame.
 */
#include "demos/overlay/caption/CaptionPicture.h"

#include <algorithm>
#include <cstring>

#include "demos/common/OverlayPublish.h"
#include "demos/common/PicturePlacement.h"

namespace qn::demo::overlay::caption {

namespace {

// The pixel count a picture's size promises, and whether its buffer holds them.
bool Complete(const Picture& picture) { return picture.pixels.size() >= std::size_t{picture.width} * picture.height; }

// Each byte is averaged alone, so nothing carries into its neighbour: the sum is at most 4 x 255.
// Above 0, itself 255 and below 255 give 765 / 4 = 191.
uint32_t SmoothPixel(uint32_t above, uint32_t self, uint32_t below) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (above >> shift) & 0xFF;
        const uint32_t b = (self >> shift) & 0xFF;
        const uint32_t c = (below >> shift) & 0xFF;
        out |= ((a + 2 * b + c) / 4) << shift;
    }
    return out;
}

}  // namespace

void MakeOpaque(Picture& picture) {
    for (uint32_t& pixel : picture.pixels) {
        if (pixel != 0) pixel |= 0xFF000000u;
    }
}

void SmoothVertically(Picture& picture) {
    if (picture.height < 3 || !Complete(picture)) return;
    // Without the copy, each row would read the row above it already smoothed.
    const std::vector<uint32_t> copy = picture.pixels;
    const std::size_t w = picture.width;
    for (std::size_t y = 1; y + 1 < picture.height; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            picture.pixels[y * w + x] = SmoothPixel(copy[(y - 1) * w + x], copy[y * w + x], copy[(y + 1) * w + x]);
        }
    }
}

std::vector<uint32_t> PlaceInFrame(const Picture& picture) {
    std::vector<uint32_t> frame(kOverlayPixels, 0u);
    if (!Complete(picture) || picture.width == 0) return frame;
    const uint32_t left = CentredEdge(picture.width, kOverlayWidth);
    // A width of 300 gives left 210 and 300 columns; a width of 800 gives left 0 and 720 columns,
    // while the source still advances 800 pixels per row.
    const uint32_t columns = std::min(picture.width, kOverlayWidth - left);
    // At most 576 - 200 = 376 rows fit below the caption's top.
    const uint32_t rows = std::min(picture.height, kOverlayHeight - kCaptionTop);
    for (uint32_t y = 0; y < rows; ++y) {
        std::memcpy(frame.data() + std::size_t{kCaptionTop + y} * kOverlayWidth + left,
                    picture.pixels.data() + std::size_t{y} * picture.width, std::size_t{columns} * sizeof(uint32_t));
    }
    return frame;
}

std::vector<uint32_t> CaptionFrame(Picture picture) {
    MakeOpaque(picture);
    SmoothVertically(picture);
    return PlaceInFrame(picture);
}

}  // namespace qn::demo::overlay::caption
