// The output ticks' work histogram: bins, quantiles and the stopwatch that
// leaves waits out.
#include <gtest/gtest.h>

#include <thread>

#include "sdk/engine/TickHistogram.h"

namespace {

// Checks a histogram of tick times in nanoseconds and the stopwatch that feeds it: Record sorts a
// time into a bin, Take gives a snapshot, and the snapshot answers a quantile with the upper edge
// of a bin. The stopwatch adds one record at Stop, the time since Start less the paused spans.
TEST(TickHistogram, BinsAreMicrosecondsThenSixteenMicrosecondStepsThenOneOverflow) {
    struct Case {
        uint64_t ns;
        uint32_t bin;
    };
    const Case cases[] = {{0, 0},
                          {999, 0},
                          {1000, 1},
                          {999999, 999},
                          {1000000, 1000},
                          {1015999, 1000},
                          {1016000, 1001},
                          {64007999, CTickHistogram::kBins - 2},
                          {64008000, CTickHistogram::kBins - 1},
                          {UINT64_MAX, CTickHistogram::kBins - 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CTickHistogram::BinOf(c.ns), c.bin) << c.ns;
        // The last bin takes all longer times, up to UINT64_MAX, so its edge is not compared.
        if (c.bin < CTickHistogram::kBins - 1) {
            EXPECT_GT(CTickHistogram::UpperEdgeNs(c.bin), c.ns) << c.ns;
        }
    }
}

TEST(TickHistogram, QuantilesAreBinEdgesCappedByTheMaximum) {
    CTickHistogram h;
    EXPECT_EQ(h.Take().QuantileNs(0.5), 0u) << "no ticks";
    for (int i = 0; i < 98; ++i) h.Record(200500);  // 200.5 us
    h.Record(3000000);                              // 3 ms
    h.Record(5000000);                              // 5 ms
    const CTickHistogram::Snapshot s = h.Take();
    EXPECT_EQ(s.total, 100u);
    EXPECT_EQ(s.maxNs, 5000000u);
    // The 50th and the 98th of the 100 ticks are both 200.5 us ones, in the bin from 200 to 201
    // us. The 5 ms tick lies in a bin that ends at 5.016 ms, hence the cap.
    EXPECT_EQ(s.QuantileNs(0.5), 201000u);
    EXPECT_EQ(s.QuantileNs(0.98), 201000u);
    EXPECT_EQ(s.QuantileNs(0.99), 3016000u) << "3 ms opens the bin up to 3.016 ms";
    EXPECT_EQ(s.QuantileNs(1.0), 5000000u) << "the top bin's edge is capped by the maximum";
    h.Reset();
    EXPECT_EQ(h.Take().total, 0u);
    EXPECT_EQ(h.Take().maxNs, 0u);
}

TEST(TickHistogram, TheStopwatchLeavesThePausedSpansOut) {
    CTickHistogram h;
    CTickStopwatch w;
    w.Stop(h);
    EXPECT_EQ(h.Take().total, 0u) << "never started";
    w.Start();
    w.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w.Resume();
    w.Stop(h);
    const CTickHistogram::Snapshot s = h.Take();
    EXPECT_EQ(s.total, 1u);
    EXPECT_LT(s.maxNs, 40000000u) << "the 50 ms wait is not work";
}

}  // namespace
