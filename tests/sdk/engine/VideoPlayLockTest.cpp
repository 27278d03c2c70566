// The video-play lock's hand-over: in the order it was asked for, so that a
// holder that leaves and asks again at once (the output thread between two
// frames) does not take it back from a thread already waiting; a waiter that
// gives up leaves the line.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/engine/VideoPlayLock.h"
#include "tests/support/WaitUntil.h"

namespace {

class Order {
public:
    void Add(char who) {
        std::lock_guard<std::mutex> hold(mutex_);
        text_ += who;
    }
    std::string Text() {
        std::lock_guard<std::mutex> hold(mutex_);
        return text_;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

constexpr auto kNever = [] { return false; };

TEST(VideoPlayLockHandOver, AHolderAskingAgainAtOnceWaitsBehindAThreadAlreadyWaiting) {
    CVideoPlayLock lock;
    Order order;
    ASSERT_TRUE(lock.EnterUnless(kNever));
    std::thread application([&] {
        ASSERT_TRUE(lock.EnterUnless(kNever));
        order.Add('a');
        lock.Leave();
    });
    ASSERT_TRUE(qn::test::WaitUntil([&] { return lock.Waiting() == 1; }));
    // Between two frames: let go and ask again, before the waiter can have woken.
    ASSERT_TRUE(lock.Leave());
    ASSERT_TRUE(lock.EnterUnless(kNever));
    order.Add('o');
    lock.Leave();
    application.join();
    EXPECT_EQ(order.Text(), "ao");
}

TEST(VideoPlayLockHandOver, AWaiterThatGivesUpLeavesTheLineToTheNext) {
    CVideoPlayLock lock;
    Order order;
    ASSERT_TRUE(lock.EnterUnless(kNever));
    std::atomic<bool> giveUp{false};
    std::thread first([&] {
        if (!lock.EnterUnless([&] { return giveUp.load(); })) order.Add('g');
    });
    ASSERT_TRUE(qn::test::WaitUntil([&] { return lock.Waiting() == 1; }));
    std::thread second([&] {
        ASSERT_TRUE(lock.EnterUnless(kNever));
        order.Add('s');
        lock.Leave();
    });
    ASSERT_TRUE(qn::test::WaitUntil([&] { return lock.Waiting() == 2; }));
    giveUp = true;
    first.join();
    EXPECT_EQ(lock.Waiting(), 1u);
    ASSERT_TRUE(lock.Leave());
    second.join();
    EXPECT_EQ(order.Text(), "gs");
    EXPECT_TRUE(lock.TryEnter()) << "free again, nobody waiting";
    lock.Leave();
}

}  // namespace
