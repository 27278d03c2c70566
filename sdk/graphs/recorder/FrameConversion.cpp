#include "sdk/graphs/recorder/FrameConversion.h"

#include <cstring>

namespace qn::recorder {

namespace {

// One row of packed pixel pairs into its luma and chroma rows.
inline void SplitRow(const uint8_t* __restrict row, int width, uint8_t* __restrict y, uint8_t* __restrict cb,
                     uint8_t* __restrict cr) {
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        y[2 * x] = row[4 * x];
        cb[x] = row[4 * x + 1];
        y[2 * x + 1] = row[4 * x + 2];
        cr[x] = row[4 * x + 3];
    }
    // An odd width ends on a pixel without a pair: its luma only.
    if (width & 1) y[width - 1] = row[4 * pairs];
}

// Two rows of packed pixel pairs into their luma rows and one chroma row of
// the truncated means.
inline void SplitRowPair(const uint8_t* __restrict top, const uint8_t* __restrict bottom, int width,
                         uint8_t* __restrict yTop, uint8_t* __restrict yBottom, uint8_t* __restrict cb,
                         uint8_t* __restrict cr) {
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        yTop[2 * x] = top[4 * x];
        yTop[2 * x + 1] = top[4 * x + 2];
        yBottom[2 * x] = bottom[4 * x];
        yBottom[2 * x + 1] = bottom[4 * x + 2];
        cb[x] = static_cast<uint8_t>((top[4 * x + 1] + bottom[4 * x + 1]) >> 1);
        cr[x] = static_cast<uint8_t>((top[4 * x + 3] + bottom[4 * x + 3]) >> 1);
    }
    if (width & 1) {
        yTop[width - 1] = top[4 * pairs];
        yBottom[width - 1] = bottom[4 * pairs];
    }
}

}  // namespace

void YuyvToPlanar422(const uint8_t* frame, int width, int height, const PlanarPicture& out) {
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * 2;
    for (int y = 0; y < height; ++y) {
        SplitRow(frame + y * rowBytes, width, out.plane[0] + static_cast<std::ptrdiff_t>(y) * out.lineSize[0],
                 out.plane[1] + static_cast<std::ptrdiff_t>(y) * out.lineSize[1],
                 out.plane[2] + static_cast<std::ptrdiff_t>(y) * out.lineSize[2]);
    }
}

void YuyvToPlanar420(const uint8_t* frame, int width, int height, const PlanarPicture& out) {
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * 2;
    const int chromaRows = height / 2;
    for (int c = 0; c < chromaRows; ++c) {
        const int y = 2 * c;
        SplitRowPair(frame + y * rowBytes, frame + (y + 1) * rowBytes, width,
                     out.plane[0] + static_cast<std::ptrdiff_t>(y) * out.lineSize[0],
                     out.plane[0] + static_cast<std::ptrdiff_t>(y + 1) * out.lineSize[0],
                     out.plane[1] + static_cast<std::ptrdiff_t>(c) * out.lineSize[1],
                     out.plane[2] + static_cast<std::ptrdiff_t>(c) * out.lineSize[2]);
    }
    // An odd height leaves a last row whose chroma has no partner: its luma only.
    if (height & 1) {
        const int y = height - 1;
        const uint8_t* row = frame + y * rowBytes;
        uint8_t* luma = out.plane[0] + static_cast<std::ptrdiff_t>(y) * out.lineSize[0];
        for (int x = 0; x < width; ++x) luma[x] = row[2 * x];
    }
}

bool AudioSlicer::Take(AudioFrameSource& source, int16_t* slice, int64_t* time) {
    constexpr uint32_t kPairBytes = kChannels * sizeof(int16_t);
    MediaFrame head{};
    if (!source.WaitForHead(&head)) return false;
    *time = head.time;
    const auto* pairs = static_cast<const uint8_t*>(head.data);
    auto* out = reinterpret_cast<uint8_t*>(slice);
    if (remainder_ == 0) {
        std::memcpy(out, pairs, kSlicePairs * kPairBytes);
        remainder_ = kFramePairs - kSlicePairs;
        return true;
    }
    const uint32_t from = kFramePairs - remainder_;
    if (remainder_ >= kSlicePairs) {
        std::memcpy(out, pairs + from * kPairBytes, kSlicePairs * kPairBytes);
        remainder_ -= kSlicePairs;
        if (remainder_ == 0) source.Release(head);
        return true;
    }
    // The head's last pairs, then the start of the next frame.
    const uint32_t first = remainder_;
    std::memcpy(out, pairs + from * kPairBytes, first * kPairBytes);
    source.Release(head);
    remainder_ = 0;
    MediaFrame next{};
    if (!source.WaitForHead(&next)) return false;
    *time = next.time;
    const uint32_t rest = kSlicePairs - first;
    std::memcpy(out + first * kPairBytes, next.data, rest * kPairBytes);
    remainder_ = kFramePairs - rest;
    return true;
}

}  // namespace qn::recorder
