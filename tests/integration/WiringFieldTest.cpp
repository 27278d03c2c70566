// Late field interrupts: a wait through the bridge sees the edge only when the
// injected delay has passed on the card clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/cardsim/CardClock.h"
#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Inspection.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/PciBridge.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("wiringfield", 1);

namespace {

using namespace qn::cardsim;

constexpr uint64_t kMs = 10000;  // 100 ns units per millisecond

class LateFieldInterrupt : public ::testing::Test {
protected:
    LateFieldInterrupt() : globals(0) {}

    void SetUp() override {
        SetTimeSource(&clock);
        start = clock.Now100ns();
        ASSERT_TRUE(ResetCard(0));
        uint32_t count = 0;
        ASSERT_EQ(bridge.GetCardCount(&count), 1u);
        ASSERT_EQ(bridge.SelectCard(0), 1u);
        ASSERT_EQ(bridge.OpenDevice(), 1u);
        globals.SetName("QuarnelVq8800play");
        ASSERT_EQ(globals.CreateMutexes(), 1u);
        fpga = std::make_unique<CVq8800playFpga>(&bridge, &globals);
        ASSERT_EQ(fpga->SelectPalTiming(), 1u);  // an edge every 20 ms
        ASSERT_EQ(fpga->EnableFieldInterrupt(), 1u);
        ASSERT_EQ(bridge.EnableLocalInterrupt(1), 1u);
        ASSERT_EQ(bridge.RegisterLocalInterruptNotification(1), 1u);
    }

    void TearDown() override {
        bridge.DisableLocalInterrupt(1);
        fpga.reset();
        globals.ReleaseMutexes();
        bridge.CloseDevice();
        SetTimeSource(nullptr);
    }

    void SetCardTimeMs(uint64_t ms) { clock.Set(start + ms * kMs); }

    // Waits on line 1 in another thread: the wait must still be pending with
    // the card clock a millisecond short of `ms`, and must return at `ms`.
    void ExpectEdgeSeenAt(uint64_t ms) {
        std::atomic<bool> done{false};
        uint32_t result = 0;
        std::thread waiter([&] {
            result = bridge.WaitLocalInterrupt(1);
            done = true;
        });
        SetCardTimeMs(ms - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(done.load()) << "the edge was seen before " << ms << " ms";
        SetCardTimeMs(ms);
        waiter.join();
        EXPECT_EQ(result, 1u) << "the wait at " << ms << " ms";
    }

    ManualTimeSource clock;
    uint64_t start = 0;
    CVq8800playPciBridge bridge;
    CVq8800playGlobalVars globals;
    std::unique_ptr<CVq8800playFpga> fpga;
};

TEST_F(LateFieldInterrupt, OnTimeWithoutTheFault) {
    ExpectEdgeSeenAt(20);
    ExpectEdgeSeenAt(40);
}

TEST_F(LateFieldInterrupt, NextEdgesReachTheWaiterLateThenOnTimeAgain) {
    ASSERT_TRUE(DelayFieldInterrupts(0, 2, 50));
    EXPECT_EQ(LateFieldInterruptsLeft(0), 2u);
    ExpectEdgeSeenAt(70);  // the edge of 20 ms, 50 ms late
    // Edges 40 and 60 came meanwhile: the next wait sees the first unseen one
    // (80 ms) late as well.
    ExpectEdgeSeenAt(130);
    EXPECT_EQ(LateFieldInterruptsLeft(0), 0u);
    ExpectEdgeSeenAt(140);  // on time again
}

TEST_F(LateFieldInterrupt, ClearedByResetAndUnknownCardRefused) {
    ASSERT_TRUE(DelayFieldInterrupts(0, 5, 10));
    ASSERT_TRUE(ResetCard(0));
    EXPECT_EQ(LateFieldInterruptsLeft(0), 0u);
    EXPECT_FALSE(DelayFieldInterrupts(7, 1, 10));
}

}  // namespace
