/*
 * Computes which rows a step sends, without touching the card: offsets and the last direction come
 * in as values and go back in the result, and the caller must hand them to the next call. Each row
 * is copied out of the frame, so the result stays valid when the frame changes.
 */
#include "demos/overlay/AreaStepper.h"

#include <cstring>

#include "demos/common/OverlayPublish.h"

namespace qn::demo::overlay {

namespace {

bool IsVertical(MoveDirection d) { return d == MoveDirection::Up || d == MoveDirection::Down; }

MoveOffsets Advance(MoveOffsets o, MoveDirection d, uint32_t step) {
    switch (d) {
        case MoveDirection::Up:
            // Output row y shows frame row v + y, so a larger offset moves the picture up.
            o.vertical = (o.vertical + step) % kOverlayHeight;
            break;
        case MoveDirection::Down:
            // The step is reduced first so that the unsigned subtraction cannot go below 0: offset
            // 5 and step 20 give 561.
            o.vertical = (o.vertical + kOverlayHeight - step % kOverlayHeight) % kOverlayHeight;
            break;
        case MoveDirection::Left:
            o.horizontal = (o.horizontal + step) % kOverlayWidth;
            break;
        case MoveDirection::Right:
            o.horizontal = (o.horizontal + kOverlayWidth - step % kOverlayWidth) % kOverlayWidth;
            break;
        case MoveDirection::Stop:
            break;
    }
    return o;
}

// Adds the output rows first, first + 2, ... (every row with `stride` 1) shifted along `axis`.
void AddRows(const uint32_t* frame, MoveOffsets o, MoveDirection axis, uint32_t first, uint32_t stride, StepRows& out) {
    for (uint32_t y = first; y < kOverlayHeight; y += stride) {
        const std::size_t at = out.pixels.size();
        out.rows.push_back(y);
        out.pixels.resize(at + kOverlayWidth);
        uint32_t* dst = out.pixels.data() + at;
        if (IsVertical(axis)) {
            const uint32_t source = (o.vertical + y) % kOverlayHeight;
            std::memcpy(dst, frame + std::size_t{source} * kOverlayWidth, kOverlayWidth * sizeof(uint32_t));
        } else {
            const uint32_t* row = frame + std::size_t{y} * kOverlayWidth;
            const uint32_t h = o.horizontal % kOverlayWidth;
            // The row is joined from two pieces: with h = 3, pixels 3 to 719 come first, then 0 to
            // 2.
            std::memcpy(dst, row + h, (kOverlayWidth - h) * sizeof(uint32_t));
            std::memcpy(dst + (kOverlayWidth - h), row, h * sizeof(uint32_t));
        }
    }
}

}  // namespace

StepResult MoveStep(const uint32_t* frame, MoveOffsets offsets, MoveDirection direction, MoveDirection last,
                    uint32_t step) {
    StepResult result;
    result.offsets = offsets;
    if (direction != MoveDirection::Stop) {
        // Room for the full frame at once, so the row-by-row growth in AddRows does not
        // reallocate.
        result.sent.pixels.reserve(kOverlayPixels);
        result.offsets = Advance(result.offsets, direction, step);
        AddRows(frame, result.offsets, direction, 0, 2, result.sent);
        // The offset moves two steps per call: Up by 4 from 0 sends the even rows at offset 4 and
        // the odd ones at 8, so output row 0 shows frame row 4 and row 1 shows row 9.
        result.offsets = Advance(result.offsets, direction, step);
        AddRows(frame, result.offsets, direction, 1, 2, result.sent);
        result.last = direction;
        return result;
    }
    if (last != MoveDirection::Stop) {
        result.sent.pixels.reserve(kOverlayPixels);
        // The stop has no axis of its own and goes on along the last one: after that move, offset
        // 8 becomes 12 for even and odd rows alike.
        result.offsets = Advance(result.offsets, last, step);
        AddRows(frame, result.offsets, last, 0, 1, result.sent);
    }
    // Recorded so that a further stop finds no move to finish and returns no rows.
    result.last = MoveDirection::Stop;
    return result;
}

}  // namespace qn::demo::overlay
