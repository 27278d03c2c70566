// The picture helpers of the video renderer: copies, the placing of a
// rectangle, the doubling of one field to a frame, blends and the weave of two
// fields, over packed 4:2:2 pictures (2 bytes a pixel). A stride is the
// distance between two lines in bytes; pictures need no alignment and every
// size is handled (16-byte groups with SSE2, then the bytes that remain), but
// CopyBlocks16 copies whole groups only.
//
// Each helper is a function of its arguments only. It answers true when it
// did its work (also when there was nothing to do) and false when it refused
// its arguments (a null picture, a selection or weight out of range, a
// negative size); a refusal writes nothing.
#pragma once

#include <cstdint>

#include "sdk/api/Vq8800play.h"

namespace qn::filters {

// Copies words / 4 blocks of 16 bytes (`words` 32-bit words, down to a
// multiple of 4).
bool CopyBlocks16(void* destination, const void* source, uint32_t words);

// Lines 0 .. height-2 of the source into lines 1 .. height-1 of the
// destination, both at `stride`, width x 2 bytes a line: the picture one line
// down. Line 0 of the destination is not written; the source's last line is
// not copied.
bool CopyPictureShifted(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t stride);

// Copies `rect` of the source to (x, y) of the destination, width x 2 bytes a
// line. The rectangle's top goes up to even, at most to the source's last
// line (its height one less when the top was odd); its left and width, and x
// and y, go down to even. A width below 2
// or a height below 1 copies nothing (true); a rectangle that does not fit the
// source at its place or the destination at (x, y) is refused.
bool PlacePicture(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceStride,
                  const QnRect& rect, uint8_t* destination, int32_t destinationStride, int32_t destinationWidth,
                  int32_t destinationHeight, int32_t x, int32_t y);

enum class Field : int32_t { Even = 1, Odd = 2 };

// A whole frame from one field of the source: the field's lines are copied,
// every line between two of them is their byte-wise average, rounded up
// ((a + b + 1) / 2), and a line with no field line on one side (the last line
// for the even field, the first for the odd one) is copied from the source.
bool LineDoubleField(uint8_t* destination, const uint8_t* source, int32_t sourceStride, int32_t destinationStride,
                     Field field, int32_t lineBytes, int32_t lines);

enum class Lines : int32_t { All = 0, Even = 1, Odd = 2 };

// Every byte of the selected lines becomes (a x weight + b x (255 - weight)) /
// 256, truncated; weight 0 to 255.
bool BlendPictures(uint8_t* destination, const uint8_t* a, const uint8_t* b, Lines selection, int32_t weight,
                   int32_t sourceStride, int32_t destinationStride, int32_t lineBytes, int32_t lines);

// BlendPictures over every line of a width x height picture.
bool BlendFrames(uint8_t* destination, const uint8_t* a, const uint8_t* b, int32_t weight, int32_t sourceStride,
                 int32_t destinationStride, int32_t width, int32_t height);

// Line k of the destination from line k of `even` when k is even and of `odd`
// when k is odd.
bool WeaveFrames(uint8_t* destination, const uint8_t* even, const uint8_t* odd, int32_t sourceStride,
                 int32_t destinationStride, int32_t lineBytes, int32_t lines);

}  // namespace qn::filters
