// Rectangle copies, the keyed copy, the weight and constant blends and the
// frame and field cross-fades.
#include <cstring>

#include "sdk/engine/ImageGroups.h"
#include "sdk/engine/ImageProcess.h"

using namespace qn::engine::groups;

namespace {

// Copies the rectangle of a BGRA source to (x, y) of the destination.
void CopyBgraRect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, const QnRect& rect, int32_t x,
                  int32_t y) {
    const int32_t w = RectWidth(rect);
    const int32_t h = RectHeight(rect);
    // A negative width would turn into a huge byte count in the memcpy below.
    if (w <= 0) return;
    for (int32_t r = 0; r < h; ++r) {
        std::memcpy(At(dst, y + r, dstPitch, int64_t{x} * 4), At(src, rect.top + r, srcPitch, int64_t{rect.left} * 4),
                    static_cast<size_t>(w) * 4);
    }
}

// Copies the rectangle of a YUYV source to (x, y) of the destination in groups
// of eight pixels, when its left edge and both pitches are aligned.
bool CopyYuyvRectGroups(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, const QnRect& rect,
                        int32_t x, int32_t y) {
    // A left edge at a multiple of 8 pixels lies 16-byte aligned in the row, and with such a pitch
    // it does so in every row. Nothing is copied when the test fails.
    if (rect.left % 8 != 0 || !MultipleOf16(srcPitch) || !MultipleOf16(dstPitch)) return false;
    const int32_t groups = GroupCount(RectWidth(rect), 8, 713);
    const int32_t h = RectHeight(rect);
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* s = At(src, rect.top + r, srcPitch, int64_t{rect.left} * 2);
        uint8_t* d = At(dst, y + r, dstPitch, int64_t{x} * 2);
        for (int32_t g = 0; g < groups; ++g) Store(d + 16 * g, Load(s + 16 * g));
    }
    return true;
}

bool YuyvRectPlaceable(const QnRect& rect, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    return RectFits(rect, srcWidth, srcHeight) && rect.right <= dstWidth && rect.bottom <= dstHeight;
}

// One row of `groups` groups of eight YUYV pixels: dst = (src k + dst (255 - k)) >> 8.
void BlendRowByKeys(uint8_t* dst, const uint8_t* src, const uint8_t* keys, int32_t groups) {
    for (int32_t g = 0; g < groups; ++g)
        Store(dst + 16 * g, BlendYuyvGroup(Load(src + 16 * g), Load(dst + 16 * g), Load(keys + 16 * g)));
}

}  // namespace

uint32_t CImageProcess::CopyTwoBgraRects(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch,
                                         const uint8_t* src1, int32_t width1, int32_t height1, int32_t pitch1,
                                         QnRect rect1, int32_t x1, int32_t y1, const uint8_t* src2, int32_t width2,
                                         int32_t height2, int32_t pitch2, QnRect rect2, int32_t x2, int32_t y2) {
    if (dst == nullptr || src1 == nullptr || src2 == nullptr) return 0;
    // Both rectangles are checked before either is copied, so a refusal leaves the destination as
    // it was.
    if (!RectFits(rect1, width1, height1) || !RectFits(rect2, width2, height2)) return 0;
    if (width1 > dstWidth || height1 > dstHeight || width2 > dstWidth || height2 > dstHeight) return 0;
    CopyBgraRect(dst, dstPitch, src1, pitch1, rect1, x1, y1);
    CopyBgraRect(dst, dstPitch, src2, pitch2, rect2, x2, y2);
    return 1;
}

uint32_t CImageProcess::CopyTwoYuyvRects(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch,
                                         const uint8_t* src1, int32_t width1, int32_t height1, int32_t pitch1,
                                         QnRect rect1, int32_t x1, int32_t y1, const uint8_t* src2, int32_t width2,
                                         int32_t height2, int32_t pitch2, QnRect rect2, int32_t x2, int32_t y2) {
    if (dst == nullptr || src1 == nullptr || src2 == nullptr) return 0;
    if (!YuyvRectPlaceable(rect1, width1, height1, dstWidth, dstHeight) ||
        !YuyvRectPlaceable(rect2, width2, height2, dstWidth, dstHeight)) {
        return 0;
    }
    // An unaligned copy is left out; the other one is still made.
    CopyYuyvRectGroups(dst, dstPitch, src1, pitch1, rect1, x1, y1);
    CopyYuyvRectGroups(dst, dstPitch, src2, pitch2, rect2, x2, y2);
    return 1;
}

// Three ways lead through here. Without a key the rectangle is copied row by row. With a key and
// everything on eight-pixel boundaries it is blended straight into the destination. Otherwise it
// goes through work1 and work2, which are needed only then. The left edge, the width and the place
// are first rounded down to even numbers, so a call may copy slightly less than it was asked for.
uint32_t CImageProcess::CopyYuyvRectKeyed(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                                          QnRect rect, const uint16_t* key, uint8_t* dst, int32_t dstPitch,
                                          int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY,
                                          uint8_t* work1, uint8_t* work2) {
    if (src == nullptr || dst == nullptr) return 0;
    if (key != nullptr && !MultipleOf16(dstPitch)) return 0;

    int32_t width = RectWidth(rect);
    int32_t height = RectHeight(rect);
    int32_t left = rect.left;
    int32_t top = rect.top;
    // Two YUYV pixels share one U and one V, so a copy from an odd pixel would begin with a V and
    // swap the two in the destination. A left edge of 5 becomes 4, and the width stays.
    if (IsOdd(left)) --left;
    if (IsOdd(top)) {
        // The top moves down and the height gives up a row, so the bottom edge stays: top 3,
        // height 10 becomes top 4, height 9.
        ++top;
        --height;
    }
    if (top >= srcHeight) top = srcHeight - 1;
    if (IsOdd(width)) --width;
    if (width < 2 || height < 1) return 1;  // nothing to do
    if (IsOdd(dstX)) --dstX;
    if (IsOdd(dstY)) --dstY;

    if (!PlaceFits(left, top, width, height, srcWidth, srcHeight, dstX, dstY, dstWidth, dstHeight)) return 0;

    const size_t rowBytes = static_cast<size_t>(width) * 2;
    auto copyPlain = [&](uint8_t* to) {
        for (int32_t r = 0; r < height; ++r)
            std::memcpy(At(to, dstY + r, dstPitch, int64_t{dstX} * 2), At(src, top + r, srcPitch, int64_t{left} * 2),
                        rowBytes);
    };
    if (key == nullptr) {
        copyPlain(dst);
        return 1;
    }

    // The keys are packed, one 16-bit word a pixel, rowBytes apart, and the first belongs to the
    // rectangle's corner after the rounding, not to a corner of the source picture.
    const auto* keyBytes = reinterpret_cast<const uint8_t*>(key);
    // Eight pixels are 16 bytes, one group; a width of 20 would leave half a group, so it takes
    // the way through the work frames.
    if (left % 8 == 0 && dstX % 8 == 0 && width % 8 == 0) {
        // Aligned: blend in place, eight pixels at a time. Rows step by their
        // pitches rounded down to 16 bytes.
        const int32_t srcStep = srcPitch & ~15;
        const int32_t dstStep = dstPitch & ~15;
        for (int32_t r = 0; r < height; ++r) {
            BlendRowByKeys(At(dst, dstY + r, dstStep, int64_t{dstX} * 2), At(src, top + r, srcStep, int64_t{left} * 2),
                           keyBytes + static_cast<size_t>(r) * rowBytes, width / 8);
        }
        return 1;
    }

    // Unaligned: the rectangle and its keys are laid into the work frames at
    // the destination's place and pitch, and whole destination rows are
    // blended from there (the keys are 0 beside the rectangle).
    if (work1 == nullptr || work2 == nullptr) return 0;
    // The last row used ends by dstPitch * (dstY + height), which must lie within a work frame.
    // The product is taken in 64 bits.
    if (int64_t{dstPitch} * (int64_t{dstY} + height) > kWorkFrameBytes) return 0;
    // Beside the rectangle work1 keeps what it held before; the zero keys in work2 give those
    // pixels no weight.
    copyPlain(work1);
    std::memset(work2, 0, kWorkFrameBytes);
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(At(work2, dstY + r, dstPitch, int64_t{dstX} * 2), keyBytes + static_cast<size_t>(r) * rowBytes,
                    rowBytes);
    for (int32_t r = dstY; r < dstY + height; ++r) {
        // Starting at column 0 keeps the groups on 16-byte steps whatever dstX is. The count comes
        // from the pitch, so the rows are read and written to their very end, padding included.
        BlendRowByKeys(At(dst, r, dstPitch, 0), At(work1, r, dstPitch, 0), At(work2, r, dstPitch, 0), dstPitch / 16);
    }
    return 1;
}

namespace {

// Four BGRA pixels of a and b blended by four 32-bit weight words; alpha 0.
inline __m128i BlendBgraGroup(__m128i a, __m128i b, __m128i weightWords) {
    const __m128i zero = _mm_setzero_si128();
    // Only the low byte of a weight word counts: 0x80000040 weighs as 0x40.
    const __m128i w32 = _mm_and_si128(weightWords, _mm_set1_epi32(0xFF));
    // Each pixel's weight in the four 16-bit lanes of its bytes.
    const __m128i wLo = _mm_unpacklo_epi32(w32, w32);
    const __m128i wHi = _mm_unpackhi_epi32(w32, w32);
    // Unpacking has put each weight in two neighbouring 32-bit lanes. The shift and the or copy it
    // into the upper half of each, so 0x00000040 becomes 0x00400040 and all four channels of a
    // pixel get the same weight.
    const __m128i lo =
        Weigh(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_or_si128(wLo, _mm_slli_epi32(wLo, 16)));
    const __m128i hi =
        Weigh(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_or_si128(wHi, _mm_slli_epi32(wHi, 16)));
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

// a, b, the output and the weights share the pitch; each 16-byte group of a
// row is blended with the 16 bytes of weights at the same place.
template <typename GroupFn>
uint32_t BlendByWeights(const uint8_t* a, const uint8_t* b, uint8_t* out, const void* weights, int32_t height,
                        int32_t pitch, int32_t groups, GroupFn blend) {
    if (a == nullptr || b == nullptr || out == nullptr || weights == nullptr) return 0;
    if (pitch < 1 || !MultipleOf16(pitch)) return 0;
    const auto* w = static_cast<const uint8_t*>(weights);
    for (int32_t r = 0; r < height; ++r) {
        const size_t row = static_cast<size_t>(r) * pitch;
        for (int32_t g = 0; g < groups; ++g) {
            // A weight is as wide as a pixel, 16 bits for YUYV and 32 bits for BGRA, which is why
            // one offset serves pictures and weights alike.
            const size_t at = row + 16 * static_cast<size_t>(g);
            // All three loads come before the store at the same offset, so out may be the same
            // buffer as a or b.
            Store(out + at, blend(Load(a + at), Load(b + at), Load(w + at)));
        }
    }
    return 1;
}

}  // namespace

uint32_t CImageProcess::BlendYuyvByWeights(const uint8_t* a, const uint8_t* b, uint8_t* out, const uint16_t* weights,
                                           int32_t width, int32_t height, int32_t pitch) {
    return BlendByWeights(a, b, out, weights, height, pitch, GroupCount(width, 8, 713), BlendYuyvGroup);
}

uint32_t CImageProcess::BlendBgraByWeights(const uint8_t* a, const uint8_t* b, uint8_t* out, const uint32_t* weights,
                                           int32_t width, int32_t height, int32_t pitch) {
    return BlendByWeights(a, b, out, weights, height, pitch, GroupCount(width, 4, 717), BlendBgraGroup);
}

uint32_t CImageProcess::BlendYuyvConstant(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t mode,
                                          int32_t weight, int32_t pitch, int32_t outPitch, int32_t bytesPerRow,
                                          int32_t height) {
    if (out == nullptr || a == nullptr || b == nullptr) return 0;
    if (weight < 0 || weight > 255) return 0;
    if (!MultipleOf16(pitch) || !MultipleOf16(outPitch) || !MultipleOf16(bytesPerRow) || IsOdd(height)) return 0;
    RowSelection rows;
    // The mode picks the rows; rows it leaves out keep what out held before.
    if (!SelectRows(mode, height, &rows)) return 0;
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
    // Groups are counted from the bytes of the row, not from the pitch, so padding at the end of
    // the output rows is left alone: 1440 bytes make 90 groups.
    const int32_t groups = bytesPerRow / 16;
    for (int32_t i = 0; i < rows.count; ++i) {
        const int32_t r = rows.first + i * rows.step;
        const uint8_t* pa = At(a, r, pitch, 0);
        const uint8_t* pb = At(b, r, pitch, 0);
        uint8_t* po = At(out, r, outPitch, 0);
        for (int32_t g = 0; g < groups; ++g)
            Store(po + 16 * g, BlendConstantGroup(Load(pa + 16 * g), Load(pb + 16 * g), w));
    }
    return 1;
}

uint32_t CImageProcess::BlendFrames(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t weight, int32_t pitch,
                                    int32_t outPitch, int32_t width, int32_t height) {
    if (out == nullptr || a == nullptr || b == nullptr || weight < 0 || weight > 255) return 0;
    // The row length must be a multiple of 16 bytes, so the width must be one of 8 pixels: 720
    // gives 1440 and passes, 724 gives 1448 and returns 0.
    return BlendYuyvConstant(out, a, b, 0, weight, pitch, outPitch, width * 2, height);
}

uint32_t CImageProcess::CrossFadeFields(uint8_t* out, const uint8_t* a, const uint8_t* b, uint8_t* workA,
                                        uint8_t* workB, int32_t parity, int32_t weight, int32_t pitch, int32_t outPitch,
                                        int32_t width, int32_t height) {
    if (out == nullptr || a == nullptr || b == nullptr || workA == nullptr || workB == nullptr) return 0;
    if (weight < 0 || weight > 255) return 0;
    const int32_t fieldA = parity == 0 ? 1 : 2;
    // The two pictures are read from opposite fields: parity 0 takes field 1 of a and field 2 of
    // b, any other value the reverse.
    const int32_t fieldB = parity == 0 ? 2 : 1;
    if (!FieldToFrame(workA, a, pitch, outPitch, fieldA, width * 2, height)) return 0;
    if (!FieldToFrame(workB, b, pitch, outPitch, fieldB, width * 2, height)) return 0;
    // The work frames were laid out at outPitch, so that pitch serves for them as well as for out.
    return BlendYuyvConstant(out, workA, workB, 0, weight, outPitch, outPitch, width * 2, height);
}
