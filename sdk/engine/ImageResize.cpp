// The resize and colour-conversion helpers over the image primitives.
#include <atomic>

#include "sdk/engine/ImageGroups.h"
#include "sdk/engine/ImagePrimitiveCalls.h"
#include "sdk/engine/ImageProcess.h"

using namespace qn::engine::groups;

namespace qn::engine {
namespace {

// Resizes and converts YUYV and BGRA images by calling primitives through a replaceable table of
// function pointers. The public CImageProcess methods fetch the current table, have it select the
// processor variant and then call one primitive. The two resize methods go through ResizeRect,
// which evens out the geometry and can split the work into two fields. The primitives report
// success as 0, which is turned into 1 for the caller, with 0 for failure.
constexpr ImagePrimitiveCalls kImagePrimitives = {&qn::imaging::SelectProcessorVariant, &qn::imaging::ResizeYuyvImage,
                                                  &qn::imaging::ResizeBgraImage, &qn::imaging::YuyvToBgra,
                                                  &qn::imaging::BgraToYuyv};

std::atomic<const ImagePrimitiveCalls*> gCalls{&kImagePrimitives};

}  // namespace

// The acquire load pairs with the release store in ReplaceImagePrimitives, so a thread that sees a
// new table pointer also sees the entries written before it was published.
const ImagePrimitiveCalls& CurrentImagePrimitives() { return *gCalls.load(std::memory_order_acquire); }

// Only the pointer is kept, so the caller's table must outlive every call that may still hold a
// reference to it. Null brings back the built-in table.
void ReplaceImagePrimitives(const ImagePrimitiveCalls* calls) {
    gCalls.store(calls != nullptr ? calls : &kImagePrimitives, std::memory_order_release);
}

namespace {

// One frame or two fields of the region through `resize`. The region origin x
// is originX (already in the primitive's unit).
uint32_t ResizeRect(qn::imaging::ResizeImageFn resize, const uint8_t* src, int32_t srcWidth, int32_t srcHeight,
                    int32_t srcPitch, int32_t originX, const QnRect& rect, uint8_t* dst, int32_t dstPitch,
                    int32_t dstWidth, int32_t dstHeight, int32_t mode, int32_t kind) {
    int32_t originY = rect.top;
    int32_t regionWidth = RectWidth(rect);
    int32_t regionHeight = RectHeight(rect);
    // Origins and sizes are rounded down to even numbers: a width of 721 becomes 720. For YUYV,
    // originX is in pixel pairs, so a left edge of 6 arrives as 3 and becomes 2, which is pixel 4.
    if (IsOdd(originX)) --originX;
    if (IsOdd(originY)) --originY;
    if (IsOdd(regionWidth)) --regionWidth;
    if (IsOdd(regionHeight)) --regionHeight;
    if (src == nullptr || dst == nullptr) return 0;
    if (IsOdd(dstWidth)) --dstWidth;
    if (IsOdd(dstHeight)) --dstHeight;

    // Taken after the rounding, so that the factor agrees with the sizes handed to the primitive.
    const double xFactor = static_cast<double>(dstWidth) / regionWidth;
    if (mode == 2) {
        const double yFactor = static_cast<double>(dstHeight) / regionHeight;
        return resize(src, srcWidth, srcHeight, srcPitch, originX, originY, regionWidth, regionHeight, dst, dstPitch,
                      dstWidth, dstHeight, xFactor, yFactor, kind) == 0
                   ? 1
                   : 0;
    }
    if (mode != 1) return 0;
    // Each field on its own: half the rows at twice the pitch.
    const double yFactor = static_cast<double>(dstHeight / 2) / (regionHeight / 2);
    // Field 1 starts one row below field 0 in both images, and the doubled pitch steps over the
    // other field's rows. The even origin halves exactly: row 10 of the frame is row 5 of its
    // field.
    for (int32_t field = 0; field < 2; ++field) {
        const int32_t status = resize(src + int64_t{field} * srcPitch, srcWidth, srcHeight / 2, srcPitch * 2, originX,
                                      originY / 2, regionWidth, regionHeight / 2, dst + int64_t{field} * dstPitch,
                                      dstPitch * 2, dstWidth, dstHeight / 2, xFactor, yFactor, kind);
        if (status != 0) return 0;
    }
    return 1;
}

}  // namespace
}  // namespace qn::engine

uint32_t CImageProcess::ResizeYuyvRect(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                                       QnRect rect, uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                       int32_t mode, int32_t kind) {
    // Fetched once, so that the variant selection and the resize use the same table even if it is
    // replaced in between.
    const auto& calls = qn::engine::CurrentImagePrimitives();
    calls.selectProcessorVariant();
    // The YUYV primitive counts the origin x in pixel pairs.
    return qn::engine::ResizeRect(calls.resizeYuyvImage, src, srcWidth, srcHeight, srcPitch, rect.left / 2, rect, dst,
                                  dstPitch, dstWidth, dstHeight, mode, kind);
}

uint32_t CImageProcess::ResizeBgraRect(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                                       QnRect rect, uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight,
                                       int32_t mode, int32_t kind) {
    const auto& calls = qn::engine::CurrentImagePrimitives();
    calls.selectProcessorVariant();
    // The BGRA primitive counts the origin x in pixels.
    return qn::engine::ResizeRect(calls.resizeBgraImage, src, srcWidth, srcHeight, srcPitch, rect.left, rect, dst,
                                  dstPitch, dstWidth, dstHeight, mode, kind);
}

uint32_t CImageProcess::ConvertYuyvToBgra(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                                          int32_t width, int32_t height, uint8_t alpha) {
    const auto& calls = qn::engine::CurrentImagePrimitives();
    calls.selectProcessorVariant();
    return calls.yuyvToBgra(src, srcPitch, dst, dstPitch, width, height, alpha) == 0 ? 1 : 0;
}

uint32_t CImageProcess::ConvertBgraToYuyv(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                                          int32_t width, int32_t height) {
    const auto& calls = qn::engine::CurrentImagePrimitives();
    calls.selectProcessorVariant();
    return calls.bgraToYuyv(src, srcPitch, dst, dstPitch, width, height) == 0 ? 1 : 0;
}
