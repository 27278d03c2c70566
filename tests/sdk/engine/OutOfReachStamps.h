// Stamps a producer may hand to the renderer exchange that the card clock can
// never reach (the ends of the 64-bit range), each with and without a stream
// time base: the rows the output-thread tests play between good frames.
#pragma once

#include <cstdint>
#include <limits>

namespace qn::test {

// The time base and start position of the "based" rows.
inline constexpr int64_t kStampTimeBase = 10000000;
inline constexpr int64_t kStampStartPosition = 2000000;

struct OutOfReachStamp {
    const char* name;
    int64_t stamp;
    bool base;  // on a stream time base
};

inline constexpr int64_t kStampMax = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kStampMin = std::numeric_limits<int64_t>::min();

inline constexpr OutOfReachStamp kOutOfReachStamps[] = {
    {"INT64_MAX", kStampMax, false},
    {"INT64_MAX - 1", kStampMax - 1, false},
    {"INT64_MIN", kStampMin, false},
    {"INT64_MAX, based", kStampMax, true},
    {"INT64_MAX - 1, based", kStampMax - 1, true},
    {"INT64_MIN, based", kStampMin, true},
};

}  // namespace qn::test
