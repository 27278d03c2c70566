// Band sums of the area-averaging resize: the element sums of a band of whole
// source rows, per source element, into the accumulator row of the kernel.
//
// Arguments: src (first element of the band's first row), step (bytes between
// rows, signed), width (pixels), rows (rows in the band), acc (the
// accumulator row: one 32-bit entry per source element) and, for three
// channels, pixelStride (elements per pixel in the source and in acc).
//
// Pixel layouts: C1 one element a pixel; C4 four; C3 channels 0..2 of pixels
// pixelStride elements apart (with stride 4 the fourth source element is not
// used and the fourth entry of every accumulator pixel is not changed).
//
// The variant 0 and 1 members ADD the band to the entries (a width or rows
// below 1 leaves acc unchanged). U8 and U16 elements are zero-extended and
// added modulo 2^32; F32 elements are added in single precision, row by row.
//
// The variant 2 to 4 members STORE the sums, replacing the entries they
// write (acc 16-byte aligned; a width or rows below 1 writes nothing). Their
// C3 members take every stride other than 4 as 3. The F32 sums start from
// +0.0 and add the rows in order in single precision, except that the C1 F32
// member sums the columns past the last full group of 16 in double precision
// and rounds each once.
#pragma once

#include <cstdint>

namespace qn::imaging {

#define QN_SUMROWS(name, E, A) void name(const E* src, int32_t step, int32_t width, int32_t rows, A* acc)
#define QN_SUMROWS3(name, E, A) \
    void name(const E* src, int32_t step, int32_t width, int32_t rows, A* acc, int32_t pixelStride)

// Variants 0 and 1 (adding).
QN_SUMROWS(SupersampleSumRowsC4U8_V0, uint8_t, uint32_t);
QN_SUMROWS(SupersampleSumRowsC4U8_V1, uint8_t, uint32_t);
QN_SUMROWS3(SupersampleSumRowsC3U8_V01, uint8_t, uint32_t);
QN_SUMROWS(SupersampleSumRowsC1U8_V0, uint8_t, uint32_t);
QN_SUMROWS(SupersampleSumRowsC1U8_V1, uint8_t, uint32_t);
QN_SUMROWS(SupersampleSumRowsC4U16_V0, uint16_t, uint32_t);
QN_SUMROWS(SupersampleSumRowsC4U16_V1, uint16_t, uint32_t);
QN_SUMROWS3(SupersampleSumRowsC3U16_V01, uint16_t, uint32_t);
QN_SUMROWS(SupersampleSumRowsC1U16_V0, uint16_t, uint32_t);
QN_SUMROWS(SupersampleSumRowsC1U16_V1, uint16_t, uint32_t);
QN_SUMROWS(SupersampleSumRowsC4F32_V0, float, float);
QN_SUMROWS(SupersampleSumRowsC4F32_V1, float, float);
QN_SUMROWS3(SupersampleSumRowsC3F32_V0, float, float);
QN_SUMROWS3(SupersampleSumRowsC3F32_V1, float, float);
QN_SUMROWS(SupersampleSumRowsC1F32_V0, float, float);
QN_SUMROWS(SupersampleSumRowsC1F32_V1, float, float);

// Variants 2 to 4 (storing); the three members of a layout and type are one routine.
#define QN_SUMROWS_STORING(v)                                      \
    QN_SUMROWS(SupersampleSumRowsC1U8_V##v, uint8_t, uint32_t);    \
    QN_SUMROWS3(SupersampleSumRowsC3U8_V##v, uint8_t, uint32_t);   \
    QN_SUMROWS(SupersampleSumRowsC4U8_V##v, uint8_t, uint32_t);    \
    QN_SUMROWS(SupersampleSumRowsC1U16_V##v, uint16_t, uint32_t);  \
    QN_SUMROWS3(SupersampleSumRowsC3U16_V##v, uint16_t, uint32_t); \
    QN_SUMROWS(SupersampleSumRowsC4U16_V##v, uint16_t, uint32_t);  \
    QN_SUMROWS(SupersampleSumRowsC1F32_V##v, float, float);        \
    QN_SUMROWS3(SupersampleSumRowsC3F32_V##v, float, float);       \
    QN_SUMROWS(SupersampleSumRowsC4F32_V##v, float, float)

QN_SUMROWS_STORING(2);
QN_SUMROWS_STORING(3);
QN_SUMROWS_STORING(4);

#undef QN_SUMROWS_STORING
#undef QN_SUMROWS3
#undef QN_SUMROWS

}  // namespace qn::imaging
