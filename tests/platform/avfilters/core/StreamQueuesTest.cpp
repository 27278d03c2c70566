// The per-stream queues: a full queue holds the reader only while no other
// active stream starves, the hard bound always; Halt and Close release the
// waiting sides.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/avfilters/core/StreamQueues.h"

namespace qn::av {
namespace {

using namespace std::chrono_literals;

DemuxItem Marker() {
    DemuxItem item;
    item.type = DemuxItem::Type::Segment;
    return item;
}

// Pushes one item on another thread; true when it was queued within the wait.
bool PushesWithin(StreamQueues& q, size_t stream, std::chrono::milliseconds wait) {
    std::atomic<int> result{-1};
    std::thread t([&] {
        DemuxItem item = Marker();
        result = q.Push(stream, item) ? 1 : 0;
    });
    const auto end = std::chrono::steady_clock::now() + wait;
    while (result.load() < 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
    }
    const bool pushed = result.load() == 1;
    if (result.load() < 0) {
        q.Halt();  // release the producer
    }
    t.join();
    q.Resume();
    return pushed;
}

TEST(StreamQueuesTest, AFullQueueWaitsUnlessAnotherStreamStarves) {
    QueueLimits limits;
    limits.packets = 2;
    limits.hardPackets = 4;
    StreamQueues q(2, limits);
    q.SetActive(0, true);
    q.SetActive(1, true);
    DemuxItem a = Marker();
    DemuxItem b = Marker();
    ASSERT_TRUE(q.Push(0, a));
    ASSERT_TRUE(q.Push(0, b));
    // Queue 1 is empty and waited on: queue 0 may grow to its hard bound.
    EXPECT_TRUE(PushesWithin(q, 0, 2000ms));
    EXPECT_TRUE(PushesWithin(q, 0, 2000ms));
    EXPECT_EQ(q.Size(0), 4u);
    EXPECT_FALSE(PushesWithin(q, 0, 50ms));  // the hard bound holds
    // Queue 1 has data: nobody starves, so the soft bound holds again.
    DemuxItem c = Marker();
    q.PushNow(1, std::move(c));
    DemuxItem out;
    ASSERT_TRUE(q.TryPop(0, &out));
    ASSERT_TRUE(q.TryPop(0, &out));
    EXPECT_FALSE(PushesWithin(q, 0, 50ms));
    // An inactive stream (a pin that takes nothing) starves nobody.
    ASSERT_TRUE(q.TryPop(1, &out));
    q.SetActive(1, false);
    EXPECT_FALSE(PushesWithin(q, 0, 50ms));
    // A consumer that takes an item makes room.
    std::thread consumer([&] {
        std::this_thread::sleep_for(20ms);
        DemuxItem taken;
        q.Pop(0, &taken);
    });
    EXPECT_TRUE(PushesWithin(q, 0, 2000ms));
    consumer.join();
}

TEST(StreamQueuesTest, CloseReleasesConsumersAndAnEndDeactivates) {
    StreamQueues q(2, QueueLimits{});
    q.SetActive(0, true);
    q.SetActive(1, true);
    std::atomic<bool> popped{true};
    std::thread consumer([&] {
        DemuxItem item;
        popped = q.Pop(1, &item);
    });
    std::this_thread::sleep_for(10ms);
    q.Close();
    consumer.join();
    EXPECT_FALSE(popped.load());
    q.Open();

    // Once stream 1 has taken its End item it no longer counts as starving.
    QueueLimits tight;
    tight.packets = 1;
    StreamQueues r(2, tight);
    r.SetActive(0, true);
    r.SetActive(1, true);
    DemuxItem end;
    end.type = DemuxItem::Type::End;
    r.PushNow(1, std::move(end));
    DemuxItem taken;
    ASSERT_TRUE(r.Pop(1, &taken));
    DemuxItem first = Marker();
    ASSERT_TRUE(r.Push(0, first));
    EXPECT_FALSE(PushesWithin(r, 0, 50ms));
}

}  // namespace
}  // namespace qn::av
