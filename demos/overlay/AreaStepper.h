// One step of the area move: a whole overlay frame moved up, down, left or
// right by the step, wrapping round, as the rows to send to the card.
//
// A move advances its offset, gives the even rows, advances it again and
// gives the odd rows, so that the two fields of a published frame are a step
// apart. Vertical moves use only the vertical offset (output row y is the
// frame's row (v + y) mod 576), horizontal ones only the horizontal offset
// (output pixel x is the row's pixel (x + h) mod 720); the other offset is
// kept for the next move along its axis. Stopping after a move advances the
// offset once more and gives all 576 rows with that shift; stopping when
// already stopped gives nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace qn::demo::overlay {

enum class MoveDirection : uint32_t { Stop = 0, Up = 1, Down = 2, Right = 3, Left = 4 };

struct MoveOffsets {
    uint32_t vertical = 0;    // 0 to 575
    uint32_t horizontal = 0;  // 0 to 719
    bool operator==(const MoveOffsets&) const = default;
};

// The rows a step sends, in order: row numbers and their 720 pixels each.
struct StepRows {
    std::vector<uint32_t> rows;
    std::vector<uint32_t> pixels;  // rows.size() x 720
    const uint32_t* Row(std::size_t i) const { return pixels.data() + i * 720; }
};

struct StepResult {
    MoveOffsets offsets;
    MoveDirection last = MoveDirection::Stop;
    StepRows sent;
};

inline constexpr uint32_t kMinMoveStep = 1;
inline constexpr uint32_t kMaxMoveStep = 20;

// One step over `frame` (720 x 576) from `offsets`, moving in `direction`
// after a step that moved in `last`, `step` pixels.
StepResult MoveStep(const uint32_t* frame, MoveOffsets offsets, MoveDirection direction, MoveDirection last,
                    uint32_t step);

}  // namespace qn::demo::overlay
