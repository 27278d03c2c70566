// The manual card clock kept in the registry: card time stands still in every
// process until a driver advances it, an advance wakes a sleeper of another
// process at once, and a sleep with nothing advancing ends at its real-time
// bound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/cardsim/CardClock.h"
#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/SharedClock.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Subprocess.h"

QN_SIM_TEST_ENVIRONMENT("sharedclock", 1);

namespace {

struct ManualClockEnvironment : ::testing::Environment {
    void SetUp() override { ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1); }
};
[[maybe_unused]] ::testing::Environment* const g_manual =
    ::testing::AddGlobalTestEnvironment(new ManualClockEnvironment);

using namespace qn::cardsim;
using qn::test::Subprocess;
using Clock = std::chrono::steady_clock;
constexpr uint64_t kPeriod = 400000;  // 40 ms in 100 ns

uint64_t Number(const std::string& line, size_t word) {
    size_t at = 0;
    for (size_t i = 0; i < word; ++i) at = line.find(' ', at) + 1;
    return std::strtoull(line.c_str() + at, nullptr, 10);
}

TEST(SharedClock, CardTimeMovesOnlyWhenAdvanced) {
    ASSERT_EQ(CardCount(), 1u);
    ASSERT_TRUE(SharedClockOn());
    const uint64_t t0 = CardTime100ns(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(CardTime100ns(0), t0) << "real time passed, card time did not";
    ASSERT_TRUE(AdvanceSharedClock(kPeriod));
    EXPECT_EQ(CardTime100ns(0), t0 + kPeriod);
    // A reset card starts again from 0 on the same clock.
    ASSERT_TRUE(ResetCard(0));
    EXPECT_EQ(CardTime100ns(0), 0u);
    ASSERT_TRUE(AdvanceSharedClock(3 * kPeriod));
    EXPECT_EQ(CardTime100ns(0), 3 * kPeriod);
}

TEST(SharedClock, AnotherProcessSeesTheSameTimeAndWakesOnAnAdvance) {
    Subprocess helper(CARDSIM_HELPER, {"sleepclock", std::to_string(2 * kPeriod), "20000"});
    std::string line;
    ASSERT_TRUE(helper.ReadLine(&line, 10000));
    ASSERT_EQ(line.rfind("time ", 0), 0u) << line;
    EXPECT_EQ(Number(line, 1), CardTime100ns(0));
    // One period is not enough; the second wakes it, long before its bound.
    ASSERT_TRUE(AdvanceSharedClock(kPeriod));
    EXPECT_FALSE(helper.ReadLine(&line, 100)) << line;
    const auto advanced = Clock::now();
    ASSERT_TRUE(AdvanceSharedClock(kPeriod));
    ASSERT_TRUE(helper.ReadLine(&line, 10000));
    EXPECT_LT(Clock::now() - advanced, std::chrono::seconds(5));
    EXPECT_EQ(line.rfind("woke 1 ", 0), 0u) << line;
    EXPECT_EQ(Number(line, 2), CardTime100ns(0));
    EXPECT_EQ(helper.Wait(10000), 0);
}

TEST(SharedClock, ASleepNothingAdvancesEndsAtItsRealBound) {
    ASSERT_TRUE(SharedClockOn());  // the registry is in use: its clock is the source
    const auto start = Clock::now();
    EXPECT_FALSE(GetTimeSource().SleepUntil(GetTimeSource().Now100ns() + kPeriod, 50));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(40)) << "it waited (the bound is kept in whole milliseconds)";
    EXPECT_LT(took, std::chrono::seconds(5));
    // The field interrupt wait is bounded the same way.
    uint64_t seen = FieldInterruptCount(0);
    EXPECT_EQ(WaitLocalInterrupt(0, 1, &seen, 30), qn::plx::kWaitTimeout);
}

TEST(SharedClock, AProcessSourceStillTakesPrecedence) {
    ASSERT_TRUE(SharedClockOn());
    ManualTimeSource own(GetTimeSource().Now100ns());
    SetTimeSource(&own);
    const uint64_t t0 = CardTime100ns(0);
    AdvanceSharedClock(kPeriod);
    EXPECT_EQ(CardTime100ns(0), t0) << "this process reads its own source";
    own.Advance(kPeriod);
    EXPECT_EQ(CardTime100ns(0), t0 + kPeriod);
    SetTimeSource(nullptr);
}

}  // namespace
