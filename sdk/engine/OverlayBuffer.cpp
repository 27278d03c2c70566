// Drawing access to the overlay buffer: pixels, lines, columns, segments and
// the whole frame at the base level, rectangles at the play level.
//
// The buffer holds one 720x576 BGRA frame (2,880 bytes a row). The base-level
// operations address it with the constants 720 and 576; columns and frames
// cover 488 rows when the board runs 30000/1001 frames a second. The play level
// takes the output size as the frame geometry, clipped to the buffer, so no
// output size can reach outside it.
//
// Every bound is summed in 64 bits: a start near 2^32 plus a span must not
// wrap past the test into memory outside the buffer. A refused call touches
// nothing. The operations take no lock: the application does not draw while an
// update of the same buffer is under way.
#include <algorithm>
#include <cstring>

#include "sdk/engine/MainFunc.h"
#include "sdk/hardware/BoardSupport.h"

namespace {

constexpr uint32_t kWidth = 720;
constexpr uint32_t kHeight = 576;
// Rows of a column or frame when the board runs 30000/1001 frames a second.
constexpr uint32_t kOtherModeRows = 488;

// Whether a span of `count` from `start` ends within `limit`.
bool EndFits(uint32_t start, uint32_t count, uint32_t limit) { return static_cast<uint64_t>(start) + count <= limit; }

// The same, with the start itself inside the limit.
bool SpanFits(uint32_t start, uint32_t count, uint32_t limit) { return start < limit && EndFits(start, count, limit); }

// Whether a rectangle lies within the frame geometry.
bool RectangleFits(uint32_t x, uint32_t y, uint32_t width, uint32_t height, FrameSize geometry) {
    return EndFits(x, width, static_cast<uint32_t>(geometry.cx)) &&
           EndFits(y, height, static_cast<uint32_t>(geometry.cy));
}

}  // namespace

// ---------------------------------------------------------------- base level

uint32_t* CCardMainFunc::OverlayPixels() const { return static_cast<uint32_t*>(m_pCgBuffer); }

uint32_t CCardMainFunc::OverlayModeRows() const {
    return m_pBoardSupport == nullptr || m_pBoardSupport->IsPal() ? kHeight : kOtherModeRows;
}

uint32_t CCardMainFunc::CgGetPixel(uint32_t x, uint32_t y, uint32_t* value) {
    const uint32_t* buffer = OverlayPixels();
    if (buffer == nullptr || value == nullptr || x >= kWidth || y >= kHeight) return 0;
    *value = buffer[y * kWidth + x];
    return 1;
}

uint32_t CCardMainFunc::CgSetPixel(uint32_t x, uint32_t y, uint32_t value) {
    uint32_t* buffer = OverlayPixels();
    if (buffer == nullptr || x >= kWidth || y >= kHeight) return 0;
    buffer[y * kWidth + x] = value;
    return 1;
}

uint32_t CCardMainFunc::CgGetLine(uint32_t line, uint32_t* pixels) { return CgGetLineSegment(0, line, kWidth, pixels); }

uint32_t CCardMainFunc::CgSetLine(uint32_t line, const uint32_t* pixels) {
    return CgSetLineSegment(0, line, kWidth, pixels);
}

uint32_t CCardMainFunc::CgGetLineSegment(uint32_t x, uint32_t line, uint32_t count, uint32_t* pixels) {
    const uint32_t* buffer = OverlayPixels();
    if (buffer == nullptr || pixels == nullptr || !SpanFits(x, count, kWidth) || line >= kHeight) return 0;
    std::memcpy(pixels, buffer + line * kWidth + x, count * sizeof(uint32_t));
    return 1;
}

uint32_t CCardMainFunc::CgSetLineSegment(uint32_t x, uint32_t line, uint32_t count, const uint32_t* pixels) {
    uint32_t* buffer = OverlayPixels();
    if (buffer == nullptr || pixels == nullptr || !SpanFits(x, count, kWidth) || line >= kHeight) return 0;
    std::memcpy(buffer + line * kWidth + x, pixels, count * sizeof(uint32_t));
    return 1;
}

uint32_t CCardMainFunc::CgGetColumn(uint32_t x, uint32_t* pixels) {
    return CgGetColumnSegment(x, 0, OverlayModeRows(), pixels);
}

uint32_t CCardMainFunc::CgSetColumn(uint32_t x, const uint32_t* pixels) {
    return CgSetColumnSegment(x, 0, OverlayModeRows(), pixels);
}

uint32_t CCardMainFunc::CgGetColumnSegment(uint32_t x, uint32_t line, uint32_t count, uint32_t* pixels) {
    const uint32_t* buffer = OverlayPixels();
    if (buffer == nullptr || pixels == nullptr || x >= kWidth || !EndFits(line, count, kHeight)) return 0;
    for (uint32_t i = 0; i < count; ++i) pixels[i] = buffer[(line + i) * kWidth + x];
    return 1;
}

uint32_t CCardMainFunc::CgSetColumnSegment(uint32_t x, uint32_t line, uint32_t count, const uint32_t* pixels) {
    uint32_t* buffer = OverlayPixels();
    if (buffer == nullptr || pixels == nullptr || x >= kWidth || !EndFits(line, count, kHeight)) return 0;
    for (uint32_t i = 0; i < count; ++i) buffer[(line + i) * kWidth + x] = pixels[i];
    return 1;
}

uint32_t CCardMainFunc::CgGetFrame(uint32_t* pixels, uint32_t frame) {
    const uint32_t* buffer = OverlayPixels();
    if (buffer == nullptr || pixels == nullptr || frame != 0) return 0;
    std::memcpy(pixels, buffer, static_cast<std::size_t>(OverlayModeRows()) * kWidth * sizeof(uint32_t));
    return 1;
}

uint32_t CCardMainFunc::CgSetFrame(const uint32_t* pixels, uint32_t frame) {
    uint32_t* buffer = OverlayPixels();
    if (buffer == nullptr || pixels == nullptr || frame != 0) return 0;
    std::memcpy(buffer, pixels, static_cast<std::size_t>(OverlayModeRows()) * kWidth * sizeof(uint32_t));
    return 1;
}

// Without the play level there is no output geometry to address rectangles in.
uint32_t CCardMainFunc::CgGetRectangle(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) { return 0; }
uint32_t CCardMainFunc::CgSetRectangle(uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*) { return 0; }

// ---------------------------------------------------------------- play level

FrameSize CPlayCardMainFunc::OverlayGeometry() {
    const FrameSize output = GetOutputSize();
    return FrameSize{std::clamp<int32_t>(output.cx, 0, kWidth), std::clamp<int32_t>(output.cy, 0, kHeight)};
}

uint32_t CPlayCardMainFunc::CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels) {
    const uint32_t* buffer = OverlayPixels();
    const FrameSize geometry = OverlayGeometry();
    if (buffer == nullptr || pixels == nullptr || !RectangleFits(x, y, width, height, geometry)) return 0;
    const uint32_t pitch = static_cast<uint32_t>(geometry.cx);
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(pixels + static_cast<std::size_t>(row) * width, buffer + (y + row) * pitch + x,
                    width * sizeof(uint32_t));
    }
    return 1;
}

uint32_t CPlayCardMainFunc::CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                           const uint32_t* pixels) {
    uint32_t* buffer = OverlayPixels();
    const FrameSize geometry = OverlayGeometry();
    if (buffer == nullptr || pixels == nullptr || !RectangleFits(x, y, width, height, geometry)) return 0;
    const uint32_t pitch = static_cast<uint32_t>(geometry.cx);
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(buffer + (y + row) * pitch + x, pixels + static_cast<std::size_t>(row) * width,
                    width * sizeof(uint32_t));
    }
    return 1;
}
