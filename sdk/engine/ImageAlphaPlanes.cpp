// Alpha, key and colour planes of BGRA pictures, the smoothing of keyed YUYV
// pixels and the anti-aliasing of alpha edges.
#include <cstring>

#include "imaging/core/WorkMemory.h"
#include "sdk/engine/ImageGroups.h"
#include "sdk/engine/ImageProcess.h"

using namespace qn::engine::groups;

namespace {

// Calls fn(r, c) for every pixel of the rectangle, row by row: r and c count
// from the rectangle's top-left corner.
template <typename Fn>
void ForEachRectPixel(const QnRect& rect, Fn fn) {
    const int32_t w = RectWidth(rect);
    const int32_t h = RectHeight(rect);
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) fn(r, c);
}

inline size_t PixelOffset(const QnRect& rect, int32_t r, int32_t c, int32_t pitch) {
    // The factors are widened before they are multiplied, so a large picture does not overflow 32
    // bits. With top 2, left 3, r 1, c 1 and a pitch of 2880 the offset is 3 * 2880 + 4 * 4 =
    // 8656.
    return static_cast<size_t>(rect.top + r) * static_cast<size_t>(pitch) + static_cast<size_t>(rect.left + c) * 4;
}

}  // namespace

namespace {

// The alpha bytes of the rectangle into consecutive words of the output.
template <typename Word>
uint32_t GetAlphaPlane(const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, const QnRect& rect,
                       Word* out) {
    if (bgra == nullptr || out == nullptr || !RectFits(rect, width, height)) return 0;
    const int32_t w = RectWidth(rect);
    ForEachRectPixel(rect, [&](int32_t r, int32_t c) {
        // The output is packed to the rectangle's width, not the picture's: in a rectangle 10
        // wide, r 2, c 3 goes to word 23. It has to hold one word for each pixel of the rectangle.
        out[static_cast<size_t>(r) * w + c] = bgra[PixelOffset(rect, r, c, pitch) + 3];
    });
    return 1;
}

}  // namespace

uint32_t CImageProcess::GetAlphaPlane16(const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect,
                                        uint16_t* out) {
    return GetAlphaPlane(bgra, width, height, pitch, rect, out);
}

uint32_t CImageProcess::GetAlphaPlane32(const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect,
                                        uint32_t* out) {
    return GetAlphaPlane(bgra, width, height, pitch, rect, out);
}

uint32_t CImageProcess::GetAlphaAsLuma(const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect,
                                       uint8_t* out) {
    if (bgra == nullptr || out == nullptr || !RectFits(rect, width, height)) return 0;
    const int32_t w = RectWidth(rect);
    ForEachRectPixel(rect, [&](int32_t r, int32_t c) {
        const float alpha = bgra[PixelOffset(rect, r, c, pitch) + 3];
        // Alpha 0 becomes 16 and 255 becomes 235, the video range of luma; 128 gives 125.95, cut
        // to 125. Only every second byte is written, so the chroma bytes between stay as the
        // caller left them.
        out[(static_cast<size_t>(r) * w + c) * 2] = static_cast<uint8_t>(16.0f + 0.859f * alpha);
    });
    return 1;
}

uint32_t CImageProcess::GreyPartialAlpha(uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect,
                                         int32_t high, int32_t low, int32_t) {
    if (bgra == nullptr || !RectFits(rect, width, height)) return 0;
    ForEachRectPixel(rect, [&](int32_t r, int32_t c) {
        uint8_t* px = bgra + PixelOffset(rect, r, c, pitch);
        // Both bounds are exclusive: with low 0 and high 255, fully transparent and fully opaque
        // pixels keep their colour. The others take their green value for blue and red, and keep
        // their alpha.
        if (low < px[3] && px[3] < high) px[0] = px[2] = px[1];
    });
    return 1;
}

uint32_t CImageProcess::PutAlphaIntoKeyPlane(const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch,
                                             QnRect rect, uint16_t* plane) {
    if (bgra == nullptr || plane == nullptr || !RectFits(rect, width, height)) return 0;
    ForEachRectPixel(rect, [&](int32_t r, int32_t c) {
        // The plane covers the whole picture, width words a row, so the rectangle lands at its own
        // place in it, unlike the packed output of GetAlphaPlane.
        const size_t word = static_cast<size_t>(rect.top + r) * width + rect.left + c;
        // The top bit is set even for alpha 0, which is stored as 0x8000; alpha 0x80 becomes
        // 0x8080.
        plane[word] = static_cast<uint16_t>(bgra[PixelOffset(rect, r, c, pitch) + 3] | 0x8000u);
    });
    return 1;
}

uint32_t CImageProcess::PutKeyPlaneIntoAlpha(const uint16_t* plane, int32_t width, int32_t height, int32_t planePitch,
                                             QnRect rect, uint8_t* bgra) {
    if (plane == nullptr || bgra == nullptr || !RectFits(rect, width, height)) return 0;
    const auto* planeBytes = reinterpret_cast<const uint8_t*>(plane);
    ForEachRectPixel(rect, [&](int32_t r, int32_t c) {
        uint16_t word;
        // planePitch counts bytes, while the BGRA rows are taken as width * 4 bytes apart.
        std::memcpy(&word, planeBytes + static_cast<size_t>(rect.top + r) * planePitch + (rect.left + c) * 2, 2);
        // The cast keeps the low byte and drops the bits above it: 0x8080 gives alpha 0x80.
        bgra[PixelOffset(rect, r, c, width * 4) + 3] = static_cast<uint8_t>(word);
    });
    return 1;
}

uint32_t CImageProcess::FillAlpha(uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect,
                                  uint8_t alpha) {
    if (bgra == nullptr || !RectFits(rect, width, height)) return 0;
    ForEachRectPixel(rect, [&](int32_t r, int32_t c) { bgra[PixelOffset(rect, r, c, pitch) + 3] = alpha; });
    return 1;
}

uint32_t CImageProcess::FillBgr(uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect, uint8_t blue,
                                uint8_t green, uint8_t red) {
    if (bgra == nullptr || !RectFits(rect, width, height)) return 0;
    ForEachRectPixel(rect, [&](int32_t r, int32_t c) {
        uint8_t* px = bgra + PixelOffset(rect, r, c, pitch);
        px[0] = blue;
        px[1] = green;
        px[2] = red;
    });
    return 1;
}

uint32_t CImageProcess::SmoothKeyedPixels(uint8_t* yuyv, const uint16_t* key, int32_t width, int32_t height, int32_t,
                                          int32_t high, int32_t low) {
    if (yuyv == nullptr || key == nullptr) return 0;
    const size_t pitch = static_cast<size_t>(width) * 2;
    // The picture is smoothed in place, so the values above and to the left may already be
    // smoothed ones.
    for (int32_t y = 1; y < height - 1; ++y) {
        uint8_t* row = yuyv + static_cast<size_t>(y) * pitch;
        const uint8_t* above = row - pitch;
        const uint8_t* below = row + pitch;
        // Two pixels are left out at each side because the nearest byte of the same chroma
        // component is 4 bytes away: for pixel 2, U is byte 5 and its neighbours in the row are
        // bytes 1 and 9.
        for (int32_t p = 2; p < width - 2; ++p) {
            const int32_t k = key[static_cast<size_t>(y) * width + p];
            if (!(low < k && k < high)) continue;
            const int32_t yb = 2 * p;  // luma byte
            row[yb] = static_cast<uint8_t>((row[yb] + row[yb - 2] + row[yb + 2] + above[yb] + below[yb]) / 5);
            const int32_t cb = yb + 1;  // U for an even pixel, V for an odd one; pairs are 4 bytes apart
            row[cb] = static_cast<uint8_t>((row[cb] + row[cb - 4] + row[cb + 4] + above[cb] + below[cb]) / 5);
        }
    }
    return 1;
}

namespace {

// The smoothed value of interior pixel x of row y (rows `pitch` bytes apart).
void SmoothAlphaPixel(const uint8_t* image, size_t pitch, int32_t x, int32_t y, uint8_t* result) {
    // All eight neighbours are read without a check, so x and y must be at least one pixel inside
    // the picture.
    const uint8_t* self = image + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
    int32_t opaqueSum[3] = {0, 0, 0};
    int32_t opaqueCount = 0;
    int32_t alphaSum = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const uint8_t* n = self + static_cast<ptrdiff_t>(dy) * static_cast<ptrdiff_t>(pitch) + dx * 4;
            if (n[3] == 0) continue;
            ++opaqueCount;
            alphaSum += n[3];
            for (int i = 0; i < 3; ++i) opaqueSum[i] += n[i];
        }
    }
    if (self[3] != 0) {
        // A transparent neighbour counts as the pixel itself.
        const int32_t transparent = 8 - opaqueCount;
        // With blue 200, alpha 255 and five neighbours of blue 100, alpha 255, blue becomes (200 *
        // 3 + 200 + 500) / 9 = 144. In the alpha the three transparent neighbours count as 0: (255
        // + 1275) / 9 = 170.
        for (int i = 0; i < 3; ++i)
            result[i] = static_cast<uint8_t>((self[i] * transparent + self[i] + opaqueSum[i]) / 9);
        result[3] = static_cast<uint8_t>((self[3] + alphaSum) / 9);
    } else if (opaqueCount == 0 || alphaSum < 101) {
        // Faint surroundings leave a transparent pixel clear: the neighbours' alphas must add up
        // to 101 or more to spread into it.
        result[0] = result[1] = result[2] = result[3] = 0;
    } else {
        for (int i = 0; i < 3; ++i) result[i] = static_cast<uint8_t>(opaqueSum[i] / opaqueCount);
        // Three neighbours of alpha 255 give 765 / 10 = 76, in the mean colour of those three.
        result[3] = static_cast<uint8_t>(alphaSum / 10);
    }
}

}  // namespace

uint32_t CImageProcess::AntiAliasAlphaEdges(uint8_t* bgra, int32_t width, int32_t height) {
    if (bgra == nullptr) return 0;
    if (width < 3 || height < 3) return 1;  // no interior pixel
    const int64_t rowBytes = static_cast<int64_t>(width) * 4;
    // The row size is worked out in 64 bits, so a huge width is refused here instead of wrapping
    // round to a small allocation.
    if (rowBytes > qn::imaging::kMaxAlignedBytes) return 0;
    // Two rows of results: a row goes back into the image once the row below
    // it has been computed, so every row is computed from unchanged neighbours.
    uint8_t* rows[2] = {static_cast<uint8_t*>(qn::imaging::AllocAligned8(static_cast<int32_t>(rowBytes))),
                        static_cast<uint8_t*>(qn::imaging::AllocAligned8(static_cast<int32_t>(rowBytes)))};
    if (rows[0] == nullptr || rows[1] == nullptr) {
        qn::imaging::FreeAligned(rows[0]);
        qn::imaging::FreeAligned(rows[1]);
        return 0;
    }
    const size_t pitch = static_cast<size_t>(rowBytes);
    const size_t interiorBytes = static_cast<size_t>(width - 2) * 4;
    auto writeBack = [&](int32_t y) {
        std::memcpy(bgra + static_cast<size_t>(y) * pitch + 4, rows[y & 1] + 4, interiorBytes);
    };
    for (int32_t y = 1; y < height - 1; ++y) {
        for (int32_t x = 1; x < width - 1; ++x) SmoothAlphaPixel(bgra, pitch, x, y, rows[y & 1] + x * 4);
        // Row y was the last to read row y - 1. At y 3, row 2 goes back from rows[0], which row 4
        // then reuses.
        if (y > 1) writeBack(y - 1);
    }
    // The last interior row has no later row to trigger its copy; at height 3 it is the only one.
    writeBack(height - 2);
    qn::imaging::FreeAligned(rows[0]);
    qn::imaging::FreeAligned(rows[1]);
    return 1;
}
