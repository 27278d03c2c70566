// Overlays of the output frame: BGRA graphics laid over YUYV, mosaics and the
// safe-margin frame.
#include <cstring>

#include "sdk/base/MemOps.h"
#include "sdk/engine/ImageGroups.h"
#include "sdk/engine/ImageProcess.h"

using namespace qn::engine::groups;

namespace {

// Eight BGRA pixels (two groups of four) laid over eight YUYV pixels.
__m128i OverlayGroup(__m128i bgra0, __m128i bgra1, __m128i yuyv) {
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    auto channel = [&](int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(bgra0, shift), byteMask),
                               _mm_and_si128(_mm_srli_epi32(bgra1, shift), byteMask));
    };
    const __m128i b = channel(0);
    const __m128i g = channel(8);
    const __m128i r = channel(16);
    const __m128i alpha = channel(24);
    auto mul = [](__m128i v, int16_t k) { return _mm_mullo_epi16(v, _mm_set1_epi16(k)); };

    // Y = ((66 R + 129 G + 25 B) >> 8) + 16; the sum fits 16 unsigned bits.
    const __m128i luma = _mm_add_epi16(
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(mul(r, 66), mul(g, 129)), mul(b, 25)), 8), _mm_set1_epi16(16));
    // U and V with an arithmetic shift (rounding toward minus infinity); the
    // sums lie within +-28,560.
    const __m128i u = _mm_add_epi16(
        _mm_srai_epi16(_mm_sub_epi16(_mm_sub_epi16(mul(b, 112), mul(g, 74)), mul(r, 38)), 8), _mm_set1_epi16(128));
    const __m128i v = _mm_add_epi16(
        _mm_srai_epi16(_mm_sub_epi16(_mm_sub_epi16(mul(r, 112), mul(g, 94)), mul(b, 18)), 8), _mm_set1_epi16(128));
    // The even pixel of each pair carries its U, the odd one the V of the even pixel.
    const __m128i chroma = _mm_or_si128(_mm_and_si128(u, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(v, 16));

    const __m128i destLuma = _mm_and_si128(yuyv, _mm_set1_epi16(0xFF));
    const __m128i destChroma = _mm_srli_epi16(yuyv, 8);
    const __m128i newLuma = Weigh(luma, destLuma, alpha);
    const __m128i newChroma = Weigh(chroma, destChroma, alpha);
    return _mm_or_si128(newLuma, _mm_slli_epi16(newChroma, 8));
}

inline bool AllTransparent(__m128i bgra0, __m128i bgra1) {
    const __m128i alpha = _mm_and_si128(_mm_or_si128(bgra0, bgra1), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF;
}

inline uint16_t PixelWord(const uint8_t* row, int64_t x) {
    uint16_t w;
    std::memcpy(&w, row + 2 * x, 2);
    return w;
}

// Mosaic cells are remembered per column of cells for the rows of a cell row.
constexpr int32_t kMosaicCells = 2000;

bool ApplyMosaicBlock(uint8_t* image, int32_t pitch, const MosaicBlock& block, uint32_t* cells) {
    int64_t left = block.left;
    if (left & 1) --left;
    int64_t blockWidth = static_cast<int64_t>(block.right) - left + 1;
    if (blockWidth & 1) --blockWidth;
    const int64_t blockHeight = static_cast<int64_t>(block.bottom) - block.top + 1;
    int64_t cellWidth = block.cellWidth;
    int64_t cellHeight = block.cellHeight;
    if (cellWidth >= 2 && (cellWidth & 1)) --cellWidth;
    if (blockWidth < 1 || blockHeight < 1) return false;
    // A cell of no size would never advance, and more cells than the table
    // holds would be written past it.
    if (cellWidth < 1 || cellHeight < 1) return false;
    if (cellWidth > blockWidth) cellWidth = blockWidth;
    if (cellHeight > blockHeight) cellHeight = blockHeight;
    if ((blockWidth + cellWidth - 1) / cellWidth > kMosaicCells) return false;

    uint8_t* origin = image + static_cast<int64_t>(block.top) * pitch + left * 2;
    for (int64_t y = 0; y < blockHeight; ++y) {
        uint8_t* row = origin + y * pitch;
        const bool cellRowStart = y % cellHeight == 0;
        uint32_t* cell = cells;
        for (int64_t cx = 0; cx < blockWidth; cx += cellWidth, ++cell) {
            int64_t x = cx;
            if (cellRowStart) {
                // The cell's sample, still unchanged, at the middle of the cell.
                int64_t hx = cellWidth / 2;
                if (hx + cx >= blockWidth) hx = (blockWidth - cx) / 2;
                if (hx & 1) --hx;
                int64_t hy = cellHeight / 2;
                if (hy + y >= blockHeight) hy = (blockHeight - y) / 2;
                const uint8_t* sampleRow = origin + (y + hy) * pitch;
                const uint16_t sample = PixelWord(sampleRow, cx + hx);
                // The chroma of the pixel after the sample; at the block's right
                // edge there is none inside the block, and the sample's own serves.
                const uint16_t next = cx + hx + 1 < blockWidth ? PixelWord(sampleRow, cx + hx + 1) : sample;
                *cell = (static_cast<uint32_t>(sample) << 16) | (static_cast<uint32_t>(next >> 8) << 8) |
                        static_cast<uint32_t>(sample & 0xFF);
                std::memcpy(row + 2 * cx, &sample, 2);
                ++x;
            }
            // Even pixels take the sample's word, odd ones its luma with the next chroma.
            const uint16_t words[2] = {static_cast<uint16_t>(*cell >> 16), static_cast<uint16_t>(*cell & 0xFFFF)};
            const int64_t end = cx + cellWidth < blockWidth ? cx + cellWidth : blockWidth;
            for (; x < end; ++x) std::memcpy(row + 2 * x, &words[x & 1], 2);
        }
    }
    return true;
}

}  // namespace

uint32_t CImageProcess::OverlayBgraOnYuyv(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                                          QnRect rect, uint8_t* dst, int32_t dstPitch, int32_t dstWidth,
                                          int32_t dstHeight, int32_t dstX, int32_t dstY) {
    if (src == nullptr || dst == nullptr) return 0;
    int32_t left = rect.left;
    int32_t width = RectWidth(rect);
    const int32_t top = rect.top;
    const int32_t height = RectHeight(rect);
    if (IsOdd(left)) --left;
    if (IsOdd(width)) --width;
    if (IsOdd(dstX)) --dstX;
    if (!PlaceFits(left, top, width, height, srcWidth, srcHeight, dstX, dstY, dstWidth, dstHeight)) return 0;
    if (left % 8 != 0 || dstX % 8 != 0 || width % 8 != 0) return 0;
    const int32_t srcStep = srcPitch & ~15;
    const int32_t dstStep = dstPitch & ~15;
    const int32_t groups = width / 8;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* s = At(src, top + r, srcStep, int64_t{left} * 4);
        uint8_t* d = At(dst, dstY + r, dstStep, int64_t{dstX} * 2);
        for (int32_t g = 0; g < groups; ++g) {
            const __m128i p0 = Load(s + 32 * g);
            const __m128i p1 = Load(s + 32 * g + 16);
            if (AllTransparent(p0, p1)) continue;
            Store(d + 16 * g, OverlayGroup(p0, p1, Load(d + 16 * g)));
        }
    }
    return 1;
}

uint32_t CImageProcess::ApplyMosaic(uint8_t* yuyv, int32_t pitch, const MosaicBlock* blocks, int32_t count) {
    if (count == 0) return 1;
    if (yuyv == nullptr || blocks == nullptr) return 0;
    uint32_t cells[kMosaicCells] = {};
    for (int32_t i = 0; i < count; ++i)
        if (!ApplyMosaicBlock(yuyv, pitch, blocks[i], cells)) return 0;
    return 1;
}

uint32_t CImageProcess::DrawSafeMargins(uint8_t* yuyv, int32_t width, int32_t height, uint32_t pattern,
                                        int32_t thickness, int32_t percent) {
    if (yuyv == nullptr || width > 720 || height > 576) return 0;
    if (IsOdd(thickness)) ++thickness;
    int32_t mx = width * percent / 100;
    if (IsOdd(mx)) ++mx;
    const int32_t my = height * percent / 100;
    int32_t innerWidth = width - 2 * mx;
    if (IsOdd(innerWidth)) ++innerWidth;
    const int32_t innerHeight = height - 2 * my;
    const int64_t pitch = int64_t{width} * 2;
    for (int32_t y = my; y < my + innerHeight; ++y) {
        uint8_t* row = yuyv + y * pitch;
        if (y <= my + thickness - 1 || y >= my + innerHeight - thickness) {
            CMemOps::Fill32(row + int64_t{mx} * 2, pattern, static_cast<uint32_t>(innerWidth / 2));
        } else {
            CMemOps::Fill32(row + int64_t{mx} * 2, pattern, static_cast<uint32_t>(thickness / 2));
            CMemOps::Fill32(row + (int64_t{mx} + innerWidth - thickness) * 2, pattern,
                            static_cast<uint32_t>(thickness / 2));
        }
    }
    return 1;
}
