// A busy machine for the length of a test: as many threads as the machine has
// cores, each spinning at normal priority until the object goes, so that the
// threads under test compete for every core as they do while other builds and
// tests run. Tests of timing and threads use it to show that they hold on a
// loaded machine. Its threads are named kSpinningThreadName (ThreadsAsleep.h),
// which a pacing that waits for the process's threads to sleep leaves out.
//
// With QN_TEST_LOAD set in the environment (to anything but 0) every test of a
// program that installs the listener (the simulated card's test environment
// does) runs on a busy machine: `QN_TEST_LOAD=1 ./engine_av_playout_test`.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace qn::test {

class BusyMachine {
public:
    // `threads` busy threads, one per core when 0.
    explicit BusyMachine(unsigned threads = 0);
    ~BusyMachine();
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }
    // Whether every busy thread has started spinning.
    bool AllSpinning() const { return spinning_.load() == threads(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> spinning_{0};
    std::vector<std::thread> threads_;
};

// Whether QN_TEST_LOAD asks for every test to run on a busy machine.
bool LoadAskedFor();

// Runs every test on a busy machine (the machine is made busy at each test's
// start and quiet again at its end).
class BusyMachineListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { load_ = std::make_unique<BusyMachine>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { load_.reset(); }

private:
    std::unique_ptr<BusyMachine> load_;
};

// Installs the listener once when QN_TEST_LOAD asks for it.
void LoadEveryTestWhenAsked();

}  // namespace qn::test
