/*
 * Draws a 16-bit number as black and white cells over the top half of a luma plane and reads it
 * back by averaging each cell. Painter and reader take their cells from one geometry function, so
 * they agree on the layout at any size the reader accepts. The YUY2 fillers write grey and chroma
 * over the whole picture first and paint the number last, since the grey would wipe it out. The
 * tone is worked out from the absolute sample index, so no phase is carried between calls.
 */
#include "tests/support/FrameCode.h"

#include <cmath>
#include <numbers>

namespace qn::test {

namespace {

constexpr int kColumns = 8;
constexpr int kRows = 2;
constexpr uint8_t kBlack = 16;
constexpr uint8_t kWhite = 235;
// Cell means between these are taken as unreadable.
constexpr int kLowMax = 80;
constexpr int kHighMin = 170;

struct Cell {
    int x0, y0, x1, y1;
};

// Cell `bit` (0 = most significant) of the grid; `inset` shrinks it by a
// quarter on each side, the part the reader trusts.
Cell CellOf(int bit, int width, int height, bool inset) {
    const int column = bit % kColumns;
    const int row = bit / kColumns;
    // Multiplying before dividing makes neighbouring cells share an edge even when the size is no
    // multiple of 8. At 720 x 576 bit 9 is column 1, row 1: x 90 to 180 and y 144 to 288, with
    // ends exclusive; the inset leaves x 112 to 158 and y 180 to 252.
    Cell c{column * width / kColumns, row * (height / 2) / kRows, (column + 1) * width / kColumns,
           (row + 1) * (height / 2) / kRows};
    if (inset) {
        const int dx = (c.x1 - c.x0) / 4;
        const int dy = (c.y1 - c.y0) / 4;
        c = {c.x0 + dx, c.y0 + dy, c.x1 - dx, c.y1 - dy};
    }
    return c;
}

}  // namespace

void PaintFrameNumber(uint8_t* luma, std::ptrdiff_t stride, int step, int width, int height, int number,
                      bool coreOnly) {
    for (int bit = 0; bit < kFrameCodeBits; ++bit) {
        const bool set = (number >> (kFrameCodeBits - 1 - bit)) & 1;
        const Cell c = CellOf(bit, width, height, coreOnly);
        for (int y = c.y0; y < c.y1; ++y) {
            uint8_t* row = luma + y * stride;
            for (int x = c.x0; x < c.x1; ++x) {
                row[x * step] = set ? kWhite : kBlack;
            }
        }
    }
}

int ReadFrameNumber(const uint8_t* luma, std::ptrdiff_t stride, int step, int width, int height) {
    // From 32 x 16 pixels up a cell is at least 4 x 4, so the inset still leaves 2 x 2 pixels to
    // average.
    if (width < kColumns * 4 || height < kRows * 8) {
        return -1;
    }
    int number = 0;
    for (int bit = 0; bit < kFrameCodeBits; ++bit) {
        const Cell c = CellOf(bit, width, height, true);
        long sum = 0;
        long count = 0;
        for (int y = c.y0; y < c.y1; ++y) {
            const uint8_t* row = luma + y * stride;
            for (int x = c.x0; x < c.x1; ++x) {
                sum += row[x * step];
                ++count;
            }
        }
        const long mean = count ? sum / count : 128;
        if (mean > kLowMax && mean < kHighMin) {
            return -1;
        }
        // The painter shifts out the top bit first, so pushing each new bit in from the right
        // restores the order.
        number = (number << 1) | (mean >= kHighMin ? 1 : 0);
    }
    return number;
}

void FillYuy2Frame(uint8_t* frame, int width, int height, int number) {
    FillYuy2Frame(frame, width, height, number, ChromaRows{128, 128, 128, 128});
}

void FillYuy2Frame(uint8_t* frame, int width, int height, int number, const ChromaRows& chroma) {
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width) * 2;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame + y * stride;
        const bool even = y % 2 == 0;
        for (int x = 0; x < width; ++x) {
            row[2 * x] = 128;
            // Y0 Cb Y1 Cr: the chroma byte of an even pixel is Cb, of an odd one Cr.
            row[2 * x + 1] = x % 2 == 0 ? (even ? chroma.cbEven : chroma.cbOdd) : (even ? chroma.crEven : chroma.crOdd);
        }
    }
    PaintFrameNumber(frame, stride, 2, width, height, number);
}

void FillTone(int16_t* samples, int count, int channels, int rate, int64_t first) {
    for (int i = 0; i < count; ++i) {
        const double phase = 2.0 * std::numbers::pi * kToneHz * static_cast<double>(first + i) / rate;
        const auto value = static_cast<int16_t>(std::lround(std::sin(phase) * kToneAmplitude * 32767.0));
        for (int ch = 0; ch < channels; ++ch) {
            samples[i * channels + ch] = value;
        }
    }
}

}  // namespace qn::test
