// Time codes of the media graphs: hours, minutes, seconds and frames, turned
// into 100-ns units and back with a file's frame duration.
#pragma once

#include <cstdint>

#include "sdk/api/Vq8800play.h"

namespace qn::graphs {

// One picture's duration when a file gives none: 25 frames a second.
inline constexpr int64_t kDefaultFrameTime = 400000;
inline constexpr int64_t kUnitsPerSecond = 10000000;

// The frame duration a conversion counts with: kDefaultFrameTime in place of
// 0 or less.
constexpr int64_t CountedFrameTime(int64_t frameTime) { return frameTime > 0 ? frameTime : kDefaultFrameTime; }

// (hours x 3,600 + minutes x 60 + seconds) x 10,000,000 + frames x frame
// time, in unsigned 64-bit arithmetic (wrapping, never undefined).
uint64_t TimeCodeToUnits(const MediaTimeCode& code, int64_t frameTime);

// The time code of a 100-ns time, truncating toward zero: hours are not
// reduced modulo 24, frames are the rest of the second in frame times.
MediaTimeCode UnitsToTimeCode(int64_t units, int64_t frameTime);

}  // namespace qn::graphs
