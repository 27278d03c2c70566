// The bounded wait for worker threads and the video-play lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/os/Os.h"
#include "sdk/engine/Vq8800playMainFunc.h"

namespace {

// The thread body for the wait test polls a flag each millisecond, so the test decides when a
// thread ends.
uint32_t EndAt(void* arg) {
    auto* stop = static_cast<std::atomic<bool>*>(arg);
    while (!stop->load()) qn::os::Sleep(1);
    return 0;
}

TEST(EngineThreadWait, GivesUpOnAHungThreadAfterItsRounds) {
    std::atomic<bool> stopQuick{true}, stopHung{false};
    // The null handle in the middle stands for a thread that was never started, and the wait has
    // to pass over it.
    qn::os::Handle threads[3] = {qn::os::CreateThread(&EndAt, &stopQuick), qn::os::kNullHandle,
                                 qn::os::CreateThread(&EndAt, &stopHung)};
    ASSERT_NE(threads[0], qn::os::kNullHandle);
    ASSERT_NE(threads[2], qn::os::kNullHandle);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CPlayCardMainFunc::WaitForThreadsBounded(threads, 3, 3, 20));
    // Three rounds of 20 ms make 60 ms, and the check asks for 50 to leave room for timer
    // rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    stopHung = true;
    // The generous round count lets the released thread finish. It must end before this function
    // returns, because it reads a flag on this stack.
    EXPECT_TRUE(CPlayCardMainFunc::WaitForThreadsBounded(threads, 3, 500, 20));
    EXPECT_TRUE(CPlayCardMainFunc::WaitForThreadsBounded(nullptr, 0, 1));  // nothing was started
    qn::os::CloseHandle(threads[0]);
    qn::os::CloseHandle(threads[2]);
}

TEST(EngineVideoPlayLock, OnlyItsHolderUnlocks) {
    CVq8800playMainFunc engine(0, nullptr, nullptr);
    ASSERT_EQ(engine.VideoPlayLock(), 1u);
    ASSERT_EQ(engine.VideoPlayLock(), 1u);  // recursive for its holder
    EXPECT_EQ(std::async(std::launch::async, [&] { return engine.VideoPlayUnlock(); }).get(), 0u);
    // The async policy forces a real thread. A deferred task would run on the thread that calls
    // get, which is not the rival this test needs.
    auto other = std::async(std::launch::async, [&] {
        engine.VideoPlayLock();
        return engine.VideoPlayUnlock();
    });
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(engine.VideoPlayUnlock(), 1u);
    // One of two locks has been released, so the holder still owns the lock and the other thread
    // must keep waiting.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(engine.VideoPlayUnlock(), 1u);
    EXPECT_EQ(other.get(), 1u);
    EXPECT_EQ(engine.VideoPlayUnlock(), 0u);  // not held at all
}

}  // namespace
