/*
 * Rescales stamps between FFmpeg time bases and 100-ns media time, rounding to the nearest unit,
 * and maps media times into a segment.
 */
#include "platform/avfilters/core/MediaTime.h"

#include <cmath>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

namespace qn::av {

MediaTime ToMediaTime(int64_t stamp, AVRational base) {
    if (stamp == AV_NOPTS_VALUE) {
        return kNoTime;
    }
    return av_rescale_q_rnd(stamp, base, kMediaTimeBase,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

int64_t FromMediaTime(MediaTime time, AVRational base) {
    if (time == kNoTime) {
        return AV_NOPTS_VALUE;
    }
    return av_rescale_q_rnd(time, kMediaTimeBase, base,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

MediaTime Segment::ToStreamTime(MediaTime time) const {
    if (time == kNoTime) {
        return kNoTime;
    }
    const MediaTime offset = time - start;
    if (rate == 1.0 || rate <= 0.0) {
        return offset;
    }
    // At rate 2.0 with start 10000000, a time of 30000000 gives 20000000 / 2.0 = 10000000; a time
    // before the start comes out negative.
    return static_cast<MediaTime>(std::llround(static_cast<double>(offset) / rate));
}

}  // namespace qn::av
