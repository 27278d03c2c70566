// The engine's toolbox of pixel and sample operations: alpha and key planes of
// overlay pictures, rectangle copies and blends, the overlay of BGRA graphics
// on the YUYV output frame, mosaics, safe-margin frames, line filters, the
// resize and conversion wrappers of the image primitives, the window preview
// and the measures and gains of 40 ms stereo audio frames.
//
// No state: every operation works only on the buffers it is given, so any
// number of threads may use them at once. Results are 1 for success and 0 for
// failure (ToDecibels and DecibelsToGain return a float).
//
// Images: YUYV is packed 4:2:2 (Y0 U Y1 V; the 16-bit word of pixel i holds its
// luma in the low byte and its chroma, U for even i and V for odd i, in the
// high byte); BGRA is blue, green, red, alpha (0 transparent). Pitches are in
// bytes, widths and heights in pixels unless said otherwise. A key or weight
// plane has one 16-bit word a pixel whose low byte (0..255) is the weight.
// Rectangles have exclusive right and bottom edges. A rectangle fits an image
// when its width and height are at most the image's and its right and bottom
// edges lie within it (negative coordinates are the caller's to avoid).
//
// Weighting throughout is (a * w + b * (255 - w)) >> 8, so full weight gives
// (255 * a) >> 8. The operations that work in groups of 16 bytes (blends,
// overlay, key blend, line filter, block copies) expect pitches that are
// multiples of 16; their last group of a row may reach up to 15 bytes past the
// row's pixels, within the pitch.
#pragma once

#include <cstdint>

#include "sdk/api/Vq8800play.h"
#include "sdk/engine/MosaicBlock.h"

class CImageProcess {
public:
    // Bytes of the work frames CopyYuyvRectKeyed takes (one 720x576 YUYV frame).
    static constexpr int32_t kWorkFrameBytes = 829440;
    // Sample pairs of one audio frame (40 ms at 48 kHz).
    static constexpr int32_t kAudioFramePairs = 1920;

    // ------------------------------------------------ alpha, key and colour planes
    // Each fails when the image or the output is null or the rectangle does not
    // fit the image.

    // The alpha byte of each pixel of the rectangle, row by row, into
    // consecutive words (rectangle width a row).
    static uint32_t GetAlphaPlane16(const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect,
                                    uint16_t* out);
    static uint32_t GetAlphaPlane32(const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect,
                                    uint32_t* out);
    // Each alpha a as the luma 16 + 0.859 a (single precision, truncated) in the
    // even bytes of a YUYV picture of the rectangle (2 x rectangle width bytes a
    // row); the odd bytes are left as they are.
    static uint32_t GetAlphaAsLuma(const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect,
                                   uint8_t* out);
    // Pixels with low < alpha < high get blue and red set to their green.
    static uint32_t GreyPartialAlpha(uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect,
                                     int32_t high, int32_t low, int32_t unused);
    // plane[(top + r) * width + left + c] = alpha | 0x8000 over the rectangle.
    static uint32_t PutAlphaIntoKeyPlane(const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect,
                                         uint16_t* plane);
    // The low byte of each plane word of the rectangle (rows planePitch bytes
    // apart) into the alpha byte of the same pixel of the BGRA image, whose rows
    // are width x 4 bytes.
    static uint32_t PutKeyPlaneIntoAlpha(const uint16_t* plane, int32_t width, int32_t height, int32_t planePitch,
                                         QnRect rect, uint8_t* bgra);
    static uint32_t FillAlpha(uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect, uint8_t alpha);
    static uint32_t FillBgr(uint8_t* bgra, int32_t width, int32_t height, int32_t pitch, QnRect rect, uint8_t blue,
                            uint8_t green, uint8_t red);

    // ------------------------------------------------ smoothing of keyed pictures

    // In place, over rows 1 .. height - 2 and columns 2 .. width - 3 in scan order
    // (pitch width x 2): a pixel whose key word k (plane word y * width + x) has
    // low < k < high gets its luma averaged with its four neighbours' and its
    // chroma byte averaged with the same chroma byte of the pixel pairs left,
    // right, above and below (integer /5; smoothed neighbours are used).
    static uint32_t SmoothKeyedPixels(uint8_t* yuyv, const uint16_t* key, int32_t width, int32_t height, int32_t unused,
                                      int32_t high, int32_t low);
    // Smooths the edges of an alpha picture (pitch width x 4) over its interior
    // pixels from their 3x3 neighbourhoods: opaque pixels are averaged with
    // their opaque neighbours, transparent pixels with enough opaque around them
    // take their neighbours' mean colour and a tenth of their alpha sum. 0 when
    // the two row buffers cannot be had.
    static uint32_t AntiAliasAlphaEdges(uint8_t* bgra, int32_t width, int32_t height);

    // ------------------------------------------------ copies and blends

    // The first rectangle of the first source to (x1, y1) of the destination,
    // then the second to (x2, y2). Fails for a null image, a rectangle that does
    // not fit its source, or a source wider or higher than the destination.
    static uint32_t CopyTwoBgraRects(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch,
                                     const uint8_t* src1, int32_t width1, int32_t height1, int32_t pitch1, QnRect rect1,
                                     int32_t x1, int32_t y1, const uint8_t* src2, int32_t width2, int32_t height2,
                                     int32_t pitch2, QnRect rect2, int32_t x2, int32_t y2);
    // The same for YUYV images, in 16-byte groups of eight pixels. A copy is made
    // only when its left edge is a multiple of 8 and both pitches multiples of
    // 16 (a first copy that is not is skipped; a second one that is not is left
    // out with success). Fails for a null image, a rectangle that does not fit
    // its source or whose right or bottom edge lies beyond the destination's
    // width or height.
    static uint32_t CopyTwoYuyvRects(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch,
                                     const uint8_t* src1, int32_t width1, int32_t height1, int32_t pitch1, QnRect rect1,
                                     int32_t x1, int32_t y1, const uint8_t* src2, int32_t width2, int32_t height2,
                                     int32_t pitch2, QnRect rect2, int32_t x2, int32_t y2);
    // Copies the rectangle of the YUYV source to (dstX, dstY), or, with a key
    // plane (rectangle width x height words), blends it over the destination
    // with the keys as the source's weight. Odd edges are moved to even values
    // first. An unaligned keyed blend goes through the two work frames
    // (kWorkFrameBytes each) and changes the destination rows over their whole
    // pitch; it fails without them or when dstPitch x (dstY + height) exceeds a
    // work frame.
    static uint32_t CopyYuyvRectKeyed(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                                      QnRect rect, const uint16_t* key, uint8_t* dst, int32_t dstPitch,
                                      int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY, uint8_t* work1,
                                      uint8_t* work2);
    // out = (a w + b (255 - w)) >> 8 per byte, w the pixel's weight; all four
    // buffers share the pitch (a positive multiple of 16). Groups of eight
    // pixels a row: width / 8, one more for a remainder when width < 713.
    static uint32_t BlendYuyvByWeights(const uint8_t* a, const uint8_t* b, uint8_t* out, const uint16_t* weights,
                                       int32_t width, int32_t height, int32_t pitch);
    // The same for BGRA with 32-bit weight words; the output's alpha is 0.
    // Groups of four pixels: width / 4, one more for a remainder when width < 717.
    static uint32_t BlendBgraByWeights(const uint8_t* a, const uint8_t* b, uint8_t* out, const uint32_t* weights,
                                       int32_t width, int32_t height, int32_t pitch);
    // Lays the rectangle of a BGRA picture over a YUYV image at (dstX, dstY),
    // each pixel weighted by its own alpha (BT.601 studio range, chroma from the
    // even pixel of each pair). Odd left, width and dstX are lowered by 1; left,
    // dstX and width must then be multiples of 8. Groups of eight fully
    // transparent pixels leave the destination untouched.
    static uint32_t OverlayBgraOnYuyv(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                                      QnRect rect, uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                      int32_t dstX, int32_t dstY);
    // out = (a w + b (255 - w)) >> 8 per byte with a constant weight 0..255.
    // Mode 0 all rows, 1 the even rows, 2 the odd rows (height / 2 of them).
    // Pitches and bytes per row multiples of 16, the height even.
    static uint32_t BlendYuyvConstant(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t mode, int32_t weight,
                                      int32_t pitch, int32_t outPitch, int32_t bytesPerRow, int32_t height);
    // BlendYuyvConstant in mode 0 over width x 2 bytes a row; weight 0..255.
    static uint32_t BlendFrames(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t weight, int32_t pitch,
                                int32_t outPitch, int32_t width, int32_t height);
    // Line-doubles one field of each frame into its work frame (parity 0: field
    // 1 of a and field 2 of b; else field 2 of a and field 1 of b) and blends
    // them, work a with the weight.
    static uint32_t CrossFadeFields(uint8_t* out, const uint8_t* a, const uint8_t* b, uint8_t* workA, uint8_t* workB,
                                    int32_t parity, int32_t weight, int32_t pitch, int32_t outPitch, int32_t width,
                                    int32_t height);

    // ------------------------------------------------ overlays of the output

    // Each block of the YUYV image becomes cells of one colour, sampled at the
    // middle of the cell. A count of 0 succeeds at once.
    static uint32_t ApplyMosaic(uint8_t* yuyv, int32_t pitch, const MosaicBlock* blocks, int32_t count);
    // A frame of the 32-bit two-pixel pattern, `thickness` pixels wide (raised to
    // even), `percent` of the size inside the image's edges (pitch width x 2).
    // Fails above 720x576.
    static uint32_t DrawSafeMargins(uint8_t* yuyv, int32_t width, int32_t height, uint32_t pattern, int32_t thickness,
                                    int32_t percent);

    // ------------------------------------------------ lines and rows

    // Vertical 1-2-1 filter of the rows as two rounded averages; the first and
    // last rows are copied. Pitches and bytes per row multiples of 16.
    static uint32_t FilterLines121(uint8_t* out, const uint8_t* src, int32_t srcPitch, int32_t outPitch,
                                   int32_t bytesPerRow, int32_t height);
    // A whole frame from field 1 (rows 0, 2, ...) or field 2 (rows 1, 3, ...):
    // field rows are copied, the rows between two of them are their rounded
    // average, and an edge row with no field row beyond it is copied from the
    // source. Pitches and bytes per row multiples of 16.
    static uint32_t FieldToFrame(uint8_t* out, const uint8_t* src, int32_t srcPitch, int32_t outPitch, int32_t field,
                                 int32_t bytesPerRow, int32_t height);
    // Output row j is row j of a for even j and of b for odd j.
    static uint32_t WeaveFrames(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t srcPitch, int32_t outPitch,
                                int32_t bytesPerRow, int32_t lines);
    // Source row r to destination row height - 1 - r, (width x 2) / 16 groups of
    // 16 bytes a row.
    static uint32_t FlipYuyvRows(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width,
                                 int32_t height);
    // width x 4 bytes of each row.
    static uint32_t CopyRows32(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t width,
                               int32_t height);
    // Copies each group of `group` 16-byte blocks that differs from the previous
    // frame into the previous frame and the output. Mode 0 all rows, 1 even, 2
    // odd rows. Bytes per row a multiple of 16 whose blocks are a multiple of the
    // group (at least 1); the height even.
    static uint32_t UpdateChangedBlocks(const uint8_t* current, int32_t bytesPerRow, int32_t height, uint8_t* previous,
                                        uint8_t* out, int32_t mode, int32_t group);

    // ------------------------------------------------ resize and conversion

    // Resizes the rectangle of the source into the whole destination through
    // the image primitives: mode 2 as one frame, mode 1 as two fields; kind 1
    // nearest, 2 linear, 4 cubic, 8 supersampling. The YUYV region origin x is
    // half the left edge, the BGRA one the left edge itself, each lowered to
    // even; odd origins and sizes are lowered to even. 0 when a call to the
    // primitives reports any status but 0.
    static uint32_t ResizeYuyvRect(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                                   QnRect rect, uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                   int32_t mode, int32_t kind);
    static uint32_t ResizeBgraRect(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                                   QnRect rect, uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                   int32_t mode, int32_t kind);
    static uint32_t ConvertYuyvToBgra(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                                      int32_t width, int32_t height, uint8_t alpha);
    static uint32_t ConvertBgraToYuyv(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                                      int32_t width, int32_t height);

    // ------------------------------------------------ window preview

    // Draws width x height BGRA pixels (rows top-down, width x 4 bytes apart) at
    // (x, y) of the window's client area and presents it. Fails for a refused
    // window, null pixels, or when no device context is had.
    static uint32_t ShowBgraInWindow(QnWindow window, const uint8_t* pixels, int32_t x, int32_t y, int32_t width,
                                     int32_t height);

    // ------------------------------------------------ audio (one frame of kAudioFramePairs stereo pairs)

    // The root mean square of each channel about its mean (single precision).
    static uint32_t MeasureAudioRms(const int16_t* samples, int32_t unused, float* left, float* right);
    // 20 log10(max(value, reference x 0.00001) / reference): -100 dB at the floor.
    static float ToDecibels(float reference, float value);
    static float DecibelsToGain(float decibels);
    // *inverted = 1 when the channels' difference carries more energy than
    // their sum (about each channel's mean), else 0.
    static uint32_t DetectPhaseInversion(const int16_t* samples, int32_t* inverted);
    // Mode 1 left to both, 2 right to both, 3 the rounded mean (or half the
    // difference when inverted) to both; other modes change nothing.
    static uint32_t ApplyAudioChannelMode(int16_t* samples, int32_t mode, int32_t inverted);
    // Each channel times the gain of its decibels, clamped to 16 bits.
    static uint32_t ApplyAudioGain(int16_t* samples, float leftDecibels, float rightDecibels);
};
