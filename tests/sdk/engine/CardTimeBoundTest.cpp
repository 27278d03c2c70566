// The bound of a wait counted in card time: it runs out once the card clock
// has moved by its length, once the clock has stood still for its length in
// real time or the time the waiter lets it stand still (or cannot be read),
// and at the latest after ten times its length in real time, or that time if
// it is longer.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/engine/CardTimeBound.h"

namespace {

using qn::engine::CardTimeBound;

constexpr int64_t kMs = CardTimeBound::k100nsPerMs;

// One look: the real time and the card time then (unknown when `known` is false).
struct Look {
    uint64_t realMs;
    bool known;
    int64_t cardMs;
    bool expired;
};

struct Case {
    const char* what;
    std::vector<Look> looks;
    uint32_t stillMs = 0;  // how long the clock may stand still (0: the bound's length)
};

TEST(CardTimeBound, RunsOutInCardTimeOrAfterTheClockStoodStillOrAtItsCap) {
    // A bound of 1000 ms from real time 0.
    const Case cases[] = {
        {"the card clock moves by the bound faster than real time",
         {{0, true, 5000, false}, {100, true, 5500, false}, {200, true, 5999, false}, {210, true, 6000, true}}},
        {"the card clock runs slower than real time: real time alone does not end the wait",
         {{0, true, 0, false},
          {900, true, 300, false},
          {1800, true, 600, false},
          {2700, true, 999, false},
          {3600, true, 1000, true}}},
        {"the card clock stands still for the bound",
         {{0, true, 7000, false}, {500, true, 7100, false}, {1499, true, 7100, false}, {1500, true, 7100, true}}},
        {"the card time cannot be read: the bound in real time",
         {{0, false, 0, false}, {999, false, 0, false}, {1000, false, 0, true}}},
        {"a clock that moves less than a period a second: the cap of ten bounds",
         {{0, true, 0, false},
          {900, true, 1, false},
          {1800, true, 2, false},
          {2700, true, 3, false},
          {3600, true, 4, false},
          {4500, true, 5, false},
          {5400, true, 6, false},
          {6300, true, 7, false},
          {7200, true, 8, false},
          {8100, true, 9, false},
          {9000, true, 10, false},
          {9900, true, 11, false},
          {10000, true, 11, true}}},
        {"a clock read only later starts counting then",
         {{0, false, 0, false}, {900, true, 4000, false}, {1800, true, 4500, false}, {2000, true, 5000, true}}},
        {"a clock let stand still longer: a still second does not end the wait, its own time does",
         {{0, true, 0, false},
          {1000, true, 0, false},
          {2900, true, 40, false},
          {5899, true, 40, false},
          {5900, true, 40, true}},
         3000},
        {"a clock let stand still longer still runs out by card time",
         {{0, true, 0, false}, {1500, true, 500, false}, {2999, true, 999, false}, {3000, true, 1000, true}},
         60000},
        {"a clock let stand still longer than ten bounds: the cap is that time",
         {{0, true, 0, false},
          {9000, true, 1, false},
          {18000, true, 2, false},
          {27000, true, 3, false},
          {29999, true, 3, false},
          {30000, true, 3, true}},
         30000},
        {"a clock that cannot be read, let stand still longer",
         {{0, false, 0, false}, {1000, false, 0, false}, {2999, false, 0, false}, {3000, false, 0, true}},
         3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardTimeBound bound(1000, 0, c.stillMs);
        for (const Look& l : c.looks) {
            EXPECT_EQ(bound.Expired(l.known, l.cardMs * kMs, l.realMs), l.expired) << "at " << l.realMs << " ms";
        }
    }
}

}  // namespace
