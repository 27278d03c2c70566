// Frame times (100 ns units, on the card clock) that come from outside: the
// stamps producers hand to the renderer exchange. The sums the engine makes
// with them cannot overflow.
#pragma once

#include <cstdint>
#include <limits>

namespace qn::engine {

// The times the card clock can reach, either side of its zero: 2^62 x 100 ns
// is about 14,600 years. A frame stamped beyond them could never be due.
inline constexpr int64_t kReachableFrameTime = int64_t{1} << 62;

inline bool IsReachableFrameTime(int64_t time) { return time >= -kReachableFrameTime && time <= kReachableFrameTime; }

// a + b, held at the ends of the 64-bit range instead of wrapping round: a
// frame stamped for the far future stays in the far future.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// time - start + base as the exchange moves a playback frame onto the card
// clock; false when the sum leaves the reachable times (or overflows).
inline bool RebaseFrameTime(int64_t time, int64_t base, int64_t start, int64_t* rebased) {
    int64_t offset = 0;
    int64_t sum = 0;
    if (__builtin_sub_overflow(time, start, &offset) || __builtin_add_overflow(offset, base, &sum)) return false;
    if (!IsReachableFrameTime(sum)) return false;
    *rebased = sum;
    return true;
}

}  // namespace qn::engine
