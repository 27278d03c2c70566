// The programmer's progress read from another thread while pages are written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "sdk/hardware/ConfigDeviceFrontEnd.h"
#include "tests/sdk/hardware/FakeFlashBridge.h"

namespace {

// Programs sixteen pages while a second thread polls the progress through the same front end, and
// checks that the percentages it saw rise strictly and end at 100. Slowed pin writes spread the
// work over time, the watcher gathers its readings in a plain vector, and the main thread touches
// that vector after the join.
TEST(FlashProgress, RisesWhileProgrammingAsSeenFromAnotherThread) {
    FakeFlashBridge bridge;
    bridge.epcs().eraseBusy = 0;
    CVq8800ioFpgaConfig programmer(0, &bridge);
    CConfigDeviceFrontEnd frontEnd(&programmer);
    std::vector<uint8_t> image(16 * 256, 0x42);
    // Pace the pin writes a little, so that the watcher sees the pages go by even
    // on a loaded machine.
    uint32_t pinWrites = 0;
    bridge.onPinWrite = [&pinWrites] {
        if (++pinWrites % 2048 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };

    std::atomic<bool> done{false};
    std::vector<uint32_t> seen;
    std::thread watcher([&] {
        while (!done.load()) {
            uint32_t operation = 0, percent = 0;
            EXPECT_EQ(frontEnd.GetConfigDeviceProgress(&operation, &percent), 1u);
            // Readings of another operation, such as the erase, are dropped, and a repeated
            // percentage is stored once.
            if (operation == CAlteraFpgaAsConfig::kProgramming && (seen.empty() || seen.back() != percent)) {
                seen.push_back(percent);
            }
            std::this_thread::yield();
        }
    });
    ::testing::internal::CaptureStdout();
    const uint32_t result = frontEnd.EraseAndProgramConfigDevice(image.data(), static_cast<uint32_t>(image.size()));
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    // The watcher is stopped and joined before the first ASSERT, because an ASSERT returns at once
    // and destroying a joinable thread ends the process.
    done = true;
    watcher.join();
    ASSERT_EQ(result, 1u);
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    uint32_t operation = 0, percent = 0;
    frontEnd.GetConfigDeviceProgress(&operation, &percent);
    EXPECT_EQ(operation, CAlteraFpgaAsConfig::kProgramming);
    EXPECT_EQ(percent, 100u);
}

}  // namespace
