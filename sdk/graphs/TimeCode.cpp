/*
 * Converts time codes to 100-ns units and back, both ways passing the frame time through
 * CountedFrameTime so that zero or less never becomes a divisor.
 */
#include "sdk/graphs/TimeCode.h"

namespace qn::graphs {

uint64_t TimeCodeToUnits(const MediaTimeCode& code, int64_t frameTime) {
    const uint64_t seconds = uint64_t{code.hours} * 3600u + uint64_t{code.minutes} * 60u + uint64_t{code.seconds};
    return seconds * static_cast<uint64_t>(kUnitsPerSecond) +
           uint64_t{code.frames} * static_cast<uint64_t>(CountedFrameTime(frameTime));
}

MediaTimeCode UnitsToTimeCode(int64_t units, int64_t frameTime) {
    const int64_t seconds = units / kUnitsPerSecond;
    MediaTimeCode code{};
    code.hours = static_cast<uint32_t>(seconds / 3600);
    code.minutes = static_cast<uint32_t>((seconds / 60) % 60);
    code.seconds = static_cast<uint32_t>(seconds % 60);
    // With 400,000 units a frame, 15,200,000 units leave 5,200,000 past the whole second: frame
    // 13.
    code.frames = static_cast<uint32_t>((units % kUnitsPerSecond) / CountedFrameTime(frameTime));
    return code;
}

}  // namespace qn::graphs
