// Frame numbers drawn into pictures as a grid of black and white blocks, and a
// tone for audio, so that decoded media can be checked frame by frame.
//
// The number's 16 bits are cells of an 8 x 2 grid over the top half of the
// picture (bit 15 top left, row by row). The layout is relative to the picture
// size, so a scaled picture still reads back, and the cells are large enough to
// survive lossy coding at low bit rates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn::test {

constexpr int kFrameCodeBits = 16;
constexpr int kToneHz = 1000;
constexpr double kToneAmplitude = 0.25;  // of full scale

// Paints `number` into a luma plane (`step` bytes between pixels: 1 for planar
// Y, 2 for packed YUY2). The bottom half is left as it is; with `coreOnly`
// only the middle of each cell, the part the reader reads, is painted.
void PaintFrameNumber(uint8_t* luma, std::ptrdiff_t stride, int step, int width, int height, int number,
                      bool coreOnly = false);

// Reads the number back; -1 when a cell is neither clearly black nor clearly
// white (a grey or broken picture).
int ReadFrameNumber(const uint8_t* luma, std::ptrdiff_t stride, int step, int width, int height);

// A whole YUY2 picture (width x 2 bytes a row) of mid grey with the number.
void FillYuy2Frame(uint8_t* frame, int width, int height, int number);

// Chroma that tells the planes and the rows apart: Cb unlike Cr, and even rows
// unlike odd ones, so that a swap or a row mix-up shows in the decoded means.
struct ChromaRows {
    uint8_t cbEven = 96;
    uint8_t cbOdd = 110;
    uint8_t crEven = 150;
    uint8_t crOdd = 160;
    // What a 4:2:0 picture holds: the truncated mean of an even and an odd row.
    int Cb420() const { return (cbEven + cbOdd) >> 1; }
    int Cr420() const { return (crEven + crOdd) >> 1; }
};

// The same picture with that chroma in place of the mid grey one.
void FillYuy2Frame(uint8_t* frame, int width, int height, int number, const ChromaRows& chroma);

// Interleaved 16-bit samples of the tone, starting at sample `first` of the
// stream (so consecutive calls join without a click).
void FillTone(int16_t* samples, int count, int channels, int rate, int64_t first);

}  // namespace qn::test
