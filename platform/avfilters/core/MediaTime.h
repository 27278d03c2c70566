// Media times of the filters: signed 100-ns units from the start of the file,
// and the segment (start, stop, rate) that a seek opens.
#pragma once

#include <cstdint>
#include <limits>

extern "C" {
#include <libavutil/rational.h>
}

namespace qn::av {

using MediaTime = int64_t;

constexpr MediaTime kNoTime = std::numeric_limits<int64_t>::min();
constexpr MediaTime kUnitsPerSecond = 10000000;
constexpr AVRational kMediaTimeBase{1, static_cast<int>(kUnitsPerSecond)};

// A time stamp in `base` units to media time (kNoTime stays kNoTime, which
// FFmpeg's AV_NOPTS_VALUE is too).
MediaTime ToMediaTime(int64_t stamp, AVRational base);
// Media time to `base` units; kNoTime gives AV_NOPTS_VALUE.
int64_t FromMediaTime(MediaTime time, AVRational base);

// What a seek asks for and what the streams deliver after it.
struct Segment {
    MediaTime start = 0;
    MediaTime stop = kNoTime;  // none: to the end
    double rate = 1.0;
    uint64_t number = 0;  // counts the seeks; packets carry the number of their segment

    // A media time as the time inside the segment that downstream filters see:
    // from the segment start, scaled by the rate.
    MediaTime ToStreamTime(MediaTime time) const;
    bool HasStop() const { return stop != kNoTime; }
};

}  // namespace qn::av
