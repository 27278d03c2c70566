// Time codes and 100-ns times: hours past a day stay hours, frames count in
// the file's frame time, and a frame time of 0 or less counts as 400,000.
#include <gtest/gtest.h>

#include "sdk/graphs/TimeCode.h"

using qn::graphs::TimeCodeToUnits;
using qn::graphs::UnitsToTimeCode;

namespace {

// Checks both conversions against tables of worked values. A time code is worth its whole seconds
// times 10,000,000 plus its frames times the frame time: 1:02:03 and 12 frames at 400,000 gives
// 37,230,000,000 + 4,800,000 = 37,234,800,000. The same pair stands in both tables, so the two
// functions are held to be inverses there.
TEST(GraphTimeCodes, ToUnits) {
    const struct {
        MediaTimeCode code;
        int64_t frameTime;
        uint64_t units;
    } cases[] = {
        {{25, 0, 0, 0}, 400000, 900000000000ull},
        {{0, 0, 1, 5}, 400000, 12000000},
        {{0, 0, 0, 3}, 0, 1200000},
        {{0, 0, 0, 3}, -1, 1200000},
        {{0, 0, 0, 3}, 333667, 1001001},
        {{1, 2, 3, 12}, 400000, 37234800000ull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeCodeToUnits(c.code, c.frameTime), c.units) << c.code.hours << ":" << c.code.frames;
    }
}

// A part of a frame is dropped, not rounded: 10,399,999 is one second and 399,999 units, one short
// of a frame at 400,000, so frames stays 0.
TEST(GraphTimeCodes, FromUnits) {
    const struct {
        int64_t units;
        int64_t frameTime;
        MediaTimeCode code;
    } cases[] = {
        {37234800000ll, 400000, {1, 2, 3, 12}}, {900000000000ll, 400000, {25, 0, 0, 0}}, {12000000, 0, {0, 0, 1, 5}},
        {12000000, -1, {0, 0, 1, 5}},           {10399999, 400000, {0, 0, 1, 0}},        {0, 400000, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const MediaTimeCode code = UnitsToTimeCode(c.units, c.frameTime);
        EXPECT_EQ(code.hours, c.code.hours) << c.units;
        EXPECT_EQ(code.minutes, c.code.minutes) << c.units;
        EXPECT_EQ(code.seconds, c.code.seconds) << c.units;
        EXPECT_EQ(code.frames, c.code.frames) << c.units;
    }
}

}  // namespace
