// The switch lock-hold recorder: off until enabled, a prepare starts the
// record of a new switch, and a record read while steps are being recorded is
// whole (its total the sum of its steps).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sdk/graphs/LockHolds.h"

namespace {

using qn::graphs::LockHolds;
using qn::graphs::SwitchHolds;
using qn::graphs::SwitchStep;

TEST(LockHolds, RecordsNothingUntilEnabled) {
    LockHolds holds;
    { const LockHolds::Hold hold(holds, SwitchStep::Prepare); }
    EXPECT_EQ(holds.Last().holds, 0u);
    holds.Enable(true);
    { const LockHolds::Hold hold(holds, SwitchStep::Swap); }
    EXPECT_EQ(holds.Last().holds, 1u);
}

TEST(LockHolds, APrepareStartsANewSwitchAndStepsAddUp) {
    LockHolds holds;
    holds.Record(SwitchStep::Prepare, 5);
    holds.Record(SwitchStep::Run, 700);
    holds.Record(SwitchStep::Swap, 300);
    holds.Record(SwitchStep::StopAndReset, 20);
    holds.Record(SwitchStep::Run, 40);  // a step on its own joins the switch before it
    SwitchHolds last = holds.Last();
    EXPECT_EQ(last.holds, 5u);
    EXPECT_EQ(last.longestNs, 700u);
    EXPECT_EQ(last.totalNs, 1065u);
    EXPECT_EQ(last.stepNs[static_cast<int>(SwitchStep::Run)], 740u);
    EXPECT_EQ(last.stepNs[static_cast<int>(SwitchStep::Swap)], 300u);

    holds.Record(SwitchStep::Prepare, 9);
    last = holds.Last();
    EXPECT_EQ(last.holds, 1u);
    EXPECT_EQ(last.longestNs, 9u);
    EXPECT_EQ(last.totalNs, 9u);
    EXPECT_EQ(last.stepNs[static_cast<int>(SwitchStep::Run)], 0u);
}

TEST(LockHolds, ARecordReadDuringASwitchIsWhole) {
    LockHolds holds;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            holds.Record(SwitchStep::Prepare, 1);
            holds.Record(SwitchStep::Run, 2);
            holds.Record(SwitchStep::Swap, 3);
            holds.Record(SwitchStep::StopAndReset, 4);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        const SwitchHolds h = holds.Last();
        uint64_t sum = 0;
        for (const uint64_t ns : h.stepNs) sum += ns;
        ASSERT_EQ(h.totalNs, sum);
        ASSERT_EQ(h.totalNs, uint64_t{h.holds} * (h.holds + 1) / 2);
    }
    stop = true;
    writer.join();
}

}  // namespace
