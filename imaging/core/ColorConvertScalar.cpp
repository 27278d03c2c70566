// Colour conversion, variants 0 and 1: the exact form for every pixel, in
// plain integer code, and the argument checks of every entry variant.
#include <cstddef>

#include "imaging/core/ColorConvert.h"
#include "imaging/core/ColorConvertExact.h"
#include "imaging/core/ImagePrimitives.h"

namespace qn::imaging {
namespace {

// Null pointers are tested before the size, so a call wrong in both ways gets kStatusNullPointer.
// The steps are not checked.
int32_t CheckConversion(const uint8_t* src, const uint8_t* dst, int32_t width, int32_t height) {
    if (src == nullptr || dst == nullptr) return kStatusNullPointer;
    // Width 1 is refused because the lone last pixel of an odd row takes its V from the byte
    // before its Y, which in a row of one pixel would lie before the row.
    if (width < 2 || height < 1) return kStatusBadSize;
    return kStatusOk;
}

// Variant 1 clamps without branches (select of the limits), the same values as
// the exact form.
inline uint8_t ClampSelect(int32_t v) {
    // The cast keeps just the low byte, so both limits must be applied first: -1 would otherwise
    // become 255.
    v = v < 0 ? 0 : v;
    v = v > 255 ? 255 : v;
    return static_cast<uint8_t>(v);
}

// The constants must stay equal to those of exact::YuvToBgraPixel, or variants 0 and 1 would
// differ.
inline void YuvToBgraPixelV1(int32_t y, int32_t u, int32_t v, uint8_t alpha, uint8_t* out) {
    const int32_t ly = 76284 * y;
    // The shift rounds downward: y = 16, u = v = 128 gives -13 >> 16 = -1, which the clamp turns
    // into 0. With y = 235 the sum is 16706183 and b is 254.
    const int32_t b = (ly + 132186 * u - 18140365) >> 16;
    const int32_t g = (ly - (53281 * v + 25690 * u - 8887730)) >> 16;
    const int32_t r = (ly + 104595 * v - 14608761) >> 16;
    out[0] = ClampSelect(b);
    out[1] = ClampSelect(g);
    out[2] = ClampSelect(r);
    out[3] = alpha;
}

}  // namespace

// Starting the tail at pair 0 makes it cover the whole row. The row offset is multiplied as
// ptrdiff_t, which also lets a negative step walk backwards from src or dst.
void YuyvToBgraRows_V0(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                       int32_t height, uint8_t alpha) {
    for (int32_t r = 0; r < height; ++r) {
        exact::YuyvRowTail(src + static_cast<ptrdiff_t>(r) * srcStep, dst + static_cast<ptrdiff_t>(r) * dstStep, 0,
                           width, alpha);
    }
}

void YuyvToBgraRows_V1(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                       int32_t height, uint8_t alpha) {
    const int32_t pairs = width / 2;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(r) * srcStep;
        uint8_t* d = dst + static_cast<ptrdiff_t>(r) * dstStep;
        // Both pixels of a pair share its U and V. Pair 1 reads s[4] to s[7] and writes d[8] to
        // d[15].
        for (int32_t m = 0; m < pairs; ++m) {
            const uint8_t* q = s + 4 * m;
            YuvToBgraPixelV1(q[0], q[1], q[3], alpha, d + 8 * m);
            YuvToBgraPixelV1(q[2], q[1], q[3], alpha, d + 8 * m + 4);
        }
        // For width 5 the last pixel has Y at s[8], U at s[9] and V at s[7], the V of pair 1, and
        // goes to d[16].
        if (width & 1) {
            const uint8_t* q = s + 2 * (width - 1);
            YuvToBgraPixelV1(q[0], q[1], q[-1], alpha, d + 4 * (width - 1));
        }
    }
}

// An odd width ends with two bytes, Y and U, so a row fills exactly 2 * width bytes.
void BgraToYuyvRows_V0(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                       int32_t height) {
    for (int32_t r = 0; r < height; ++r) {
        exact::BgraRowTail(src + static_cast<ptrdiff_t>(r) * srcStep, dst + static_cast<ptrdiff_t>(r) * dstStep, 0,
                           width);
    }
}

// The entry macro pastes the variant number into the name of the rows function, so variant 1 needs
// this one although it only forwards.
void BgraToYuyvRows_V1(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                       int32_t height) {
    // The exact form has no clamping here (its results stay within 16..240).
    BgraToYuyvRows_V0(src, srcStep, dst, dstStep, width, height);
}

// The rows functions check nothing themselves, so the status test must come first; on failure dst
// is left untouched.
#define QN_YUYV_TO_BGRA_ENTRY(v)                                                                               \
    int32_t YuyvToBgra_V##v(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width, \
                            int32_t height, uint8_t alpha) {                                                   \
        const int32_t status = CheckConversion(src, dst, width, height);                                       \
        if (status != kStatusOk) return status;                                                                \
        YuyvToBgraRows_V##v(src, srcStep, dst, dstStep, width, height, alpha);                                 \
        return kStatusOk;                                                                                      \
    }
#define QN_BGRA_TO_YUYV_ENTRY(v)                                                                               \
    int32_t BgraToYuyv_V##v(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width, \
                            int32_t height) {                                                                  \
        const int32_t status = CheckConversion(src, dst, width, height);                                       \
        if (status != kStatusOk) return status;                                                                \
        BgraToYuyvRows_V##v(src, srcStep, dst, dstStep, width, height);                                        \
        return kStatusOk;                                                                                      \
    }

// Each number needs a matching rows function: 0 and 1 are defined above, 2 to 4 in
// ColorConvertSimd.cpp.
QN_YUYV_TO_BGRA_ENTRY(0)
QN_YUYV_TO_BGRA_ENTRY(1)
QN_YUYV_TO_BGRA_ENTRY(2)
QN_YUYV_TO_BGRA_ENTRY(3)
QN_YUYV_TO_BGRA_ENTRY(4)
QN_BGRA_TO_YUYV_ENTRY(0)
QN_BGRA_TO_YUYV_ENTRY(1)
QN_BGRA_TO_YUYV_ENTRY(2)
QN_BGRA_TO_YUYV_ENTRY(3)
QN_BGRA_TO_YUYV_ENTRY(4)

}  // namespace qn::imaging
