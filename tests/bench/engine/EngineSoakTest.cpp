// The soak's short mode: two minutes of card time (half a minute under the
// sanitizers) through the whole engine on the shared manual clock, with an
// overlay client process, previews and bars. Only order, frames given up,
// balance and a clean close are checked; the report goes to the test's output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "bench/engine/EngineSoak.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("soak", 1);

namespace {

struct ManualClockEnvironment : ::testing::Environment {
    void SetUp() override { ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1); }
};
[[maybe_unused]] ::testing::Environment* const g_manual =
    ::testing::AddGlobalTestEnvironment(new ManualClockEnvironment);

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kPeriods = 750;
#else
constexpr uint64_t kPeriods = 3000;
#endif

TEST(EngineSoak, ShortRunStaysInOrderAndClosesBalanced) {
    qn::soak::SoakOptions options;
    options.periods = kPeriods;
    options.overlayHelper = QN_SOAK_OVERLAY_HELPER;
    const qn::soak::SoakReport r = qn::soak::RunSoak(options);
    std::printf("%s", r.Text().c_str());
    ASSERT_TRUE(r.opened);
    ASSERT_TRUE(r.manualClock);
    EXPECT_EQ(r.periods, kPeriods);
    EXPECT_GT(r.videoOnAir, kPeriods / 2);
    EXPECT_GT(r.audioOnAir, kPeriods / 2);
    EXPECT_EQ(r.videoOutOfOrder, 0u);
    EXPECT_EQ(r.audioOutOfOrder, 0u);
    EXPECT_EQ(r.writesAbandoned, 0u) << "every period's frame found room once card time moved on";
    EXPECT_TRUE(r.clientRan);
    EXPECT_GT(r.overlayUpdates, 0u);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.pagesLeft, 0);
    EXPECT_EQ(r.alignedLeft, 0);
    EXPECT_EQ(r.objectsLeft, "");
}

}  // namespace
