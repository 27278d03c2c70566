// The ring queue template: full and empty, order across the wrap, timed peek,
// the not-empty and high-water events, sizing.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/os/Os.h"
#include "sdk/base/KxQueue.h"

namespace {

using qn::os::WaitResult;

// A zero time-out only polls, so a clear event gives false at once instead of blocking the test.
bool IsSet(qn::os::Handle event) { return qn::os::WaitForSingleObject(event, 0) == WaitResult::Signaled; }

// Every field follows from the id, so a record mixed from two others shows up: Record(3) is {3,
// 0x1003, 12, 24}.
stDmaTransfer Record(uint32_t id) { return stDmaTransfer{id, 0x1000u + id, 4 * id, 8 * id}; }

TEST(KxQueue, PeekAtWalksFromTheHeadAcrossTheWrapAndEndsAtMinusOne) {
    CKxQueue<stDmaTransfer> q(10000);
    ASSERT_EQ(q.SetCapacity(3), 1u);
    stDmaTransfer r{};
    for (uint32_t id : {1u, 2u, 3u}) q.Push(Record(id));
    q.RemoveHead();
    q.RemoveHead();
    q.Push(Record(4));  // the ring holds 3, 4 with 4 in slot 0
    // The position counts from the head, not from slot 0. The head (3) is in slot 2, so position 1
    // means record 4, which wrapped into slot 0.
    int32_t position = 1;
    ASSERT_EQ(q.PeekAt(&position, &r), 1u);
    EXPECT_EQ(r.slotId, 4u);
    EXPECT_EQ(position, -1) << "that was the last record";
    // The -1 left by the last peek is itself a valid input that returns 0, so a walk can simply go
    // on until PeekAt fails.
    EXPECT_EQ(q.PeekAt(&position, &r), 0u);
    position = 0;
    ASSERT_EQ(q.PeekAt(&position, &r), 1u);
    EXPECT_EQ(r.slotId, 3u);
    // A successful peek moves the position on to the next record, here from 0 to 1.
    EXPECT_EQ(position, 1);
    EXPECT_EQ(q.GetCount(), 2u) << "nothing removed";
    q.RemoveHead();
    position = 1;
    EXPECT_EQ(q.PeekAt(&position, &r), 0u) << "one record: nothing behind the head";
}

TEST(KxQueue, FullEmptyAndOrderAcrossTheWrap) {
    CKxQueue<stDmaTransfer> q(10000);
    stDmaTransfer r{};
    EXPECT_EQ(q.Push(Record(1)), 0u) << "capacity 0 until sized";
    // With 0 as second argument Peek returns at once; it does not use the 10000 ms time-out given
    // to the constructor.
    EXPECT_EQ(q.Peek(&r, 0), 0u);
    EXPECT_EQ(q.RemoveHead(), 0u);
    ASSERT_EQ(q.SetCapacity(3), 1u);
    EXPECT_TRUE(q.IsEmpty());

    uint32_t next = 1, expect = 1;
    for (int round = 0; round < 4; ++round) {  // wraps several times
        // Pushes until the queue refuses: three records in the first round, two in each later one,
        // since a round removes two of three. The id only advances on success, so a refused record
        // is offered again and the sequence has no gaps.
        while (q.Push(Record(next)) == 1) {
            ++next;
        }
        EXPECT_TRUE(q.IsFull());
        EXPECT_EQ(q.GetCount(), 3u);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(q.Peek(&r, 0), 1u);
            EXPECT_EQ(r.slotId, expect);
            EXPECT_EQ(r.hostBuffer, 0x1000u + expect);
            EXPECT_EQ(q.GetCount(), 3u - i) << "peek leaves the record";
            ASSERT_EQ(q.RemoveHead(), 1u);
            ++expect;
        }
    }
    // Nine records went in and eight came out, so one is left to drain here.
    while (q.RemoveHead() == 1) {
    }
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.Peek(&r, 0), 0u);
}

TEST(KxQueue, NotEmptyAndHighWaterEvents) {
    CKxQueue<stDmaTransfer> q(10000);
    ASSERT_EQ(q.SetCapacity(4), 1u);
    // The mark lies below the capacity of 4, so the event can be seen before the queue is full.
    q.SetHighWaterMark(3);
    EXPECT_FALSE(IsSet(q.GetNotEmptyEvent()));
    ASSERT_EQ(q.Push(Record(1)), 1u);
    EXPECT_TRUE(IsSet(q.GetNotEmptyEvent())) << "manual reset: stays set";
    EXPECT_TRUE(IsSet(q.GetNotEmptyEvent()));
    ASSERT_EQ(q.Push(Record(2)), 1u);
    EXPECT_FALSE(IsSet(q.GetHighWaterEvent()));
    ASSERT_EQ(q.Push(Record(3)), 1u);
    EXPECT_TRUE(IsSet(q.GetHighWaterEvent()));
    q.ResetHighWaterEvent();
    ASSERT_EQ(q.RemoveHead(), 1u);
    // The removal took the count from 3 to 2, and this push brings it back to the mark of 3, which
    // sets the event again.
    ASSERT_EQ(q.Push(Record(4)), 1u);
    EXPECT_TRUE(IsSet(q.GetHighWaterEvent())) << "set again once reset";
    ASSERT_EQ(q.RemoveHead(), 1u);
    ASSERT_EQ(q.RemoveHead(), 1u);
    // One of the four records is still held, so the event must stay set.
    EXPECT_TRUE(IsSet(q.GetNotEmptyEvent()));
    ASSERT_EQ(q.RemoveHead(), 1u);
    EXPECT_FALSE(IsSet(q.GetNotEmptyEvent())) << "reset with the last record";
}

TEST(KxQueue, TimedPeekWaitsForAPushOrTimesOut) {
    CKxQueue<stDmaTransfer> q(150);
    ASSERT_EQ(q.SetCapacity(2), 1u);
    stDmaTransfer r{};
    uint64_t start = qn::os::MonotonicTimeMs();
    EXPECT_EQ(q.Peek(&r, 1), 0u);
    const uint64_t took = qn::os::MonotonicTimeMs() - start;
    // The lower bound sits 10 ms under the 150 ms time-out to allow for timer rounding; the upper
    // one leaves room for a busy machine.
    EXPECT_GE(took, 140u);
    EXPECT_LT(took, 2000u);

    // A queue whose time-out is far longer than the push takes, even on a
    // loaded machine: the wait ends with the push.
    CKxQueue<stDmaTransfer> slow(5000);
    ASSERT_EQ(slow.SetCapacity(2), 1u);
    // The thread body captures nothing and gets the queue through its void* argument. This struct
    // lives on the stack, so the test must wait for the thread before it returns.
    struct Pusher {
        CKxQueue<stDmaTransfer>* q;
    } pusher{&slow};
    const qn::os::Handle t = qn::os::CreateThread(
        [](void* arg) -> uint32_t {
            // Gives the main thread time to start waiting in Peek. If the push still came first,
            // Peek would find the record at once and the checks would hold too.
            qn::os::Sleep(30);
            static_cast<Pusher*>(arg)->q->Push(Record(7));
            return 0;
        },
        &pusher);
    start = qn::os::MonotonicTimeMs();
    EXPECT_EQ(slow.Peek(&r, 1), 1u);
    EXPECT_EQ(r.slotId, 7u);
    EXPECT_LT(qn::os::MonotonicTimeMs() - start, 4000u) << "woken by the push, not the time-out";
    // The thread uses both pusher and slow, so it has to end before they go out of scope.
    qn::os::WaitForSingleObject(t, qn::os::kInfinite);
    qn::os::CloseHandle(t);
}

TEST(KxQueue, SizingKeepsRecordsSafe) {
    CKxQueue<stDmaTransfer> q(10000);
    ASSERT_EQ(q.SetCapacity(4), 1u);
    for (uint32_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(q.Push(Record(i)), 1u);
    }
    ASSERT_EQ(q.RemoveHead(), 1u);
    ASSERT_EQ(q.RemoveHead(), 1u);
    // The one record left would fit by count, but it sits in slot 2, and a ring of two has only
    // slots 0 and 1. The refusal leaves the capacity at 4.
    EXPECT_EQ(q.SetCapacity(2), 0u) << "would cut off a held record";
    EXPECT_EQ(q.GetCapacity(), 4u);
    ASSERT_EQ(q.RemoveHead(), 1u);
    // Empty with its indices at slot 3: a smaller size starts again at slot 0.
    ASSERT_EQ(q.SetCapacity(2), 1u);
    EXPECT_EQ(q.Push(Record(8)), 1u);
    EXPECT_EQ(q.Push(Record(9)), 1u);
    // Two records fit and the third is refused, so the smaller capacity is really in force.
    EXPECT_EQ(q.Push(Record(10)), 0u);
    stDmaTransfer r{};
    ASSERT_EQ(q.Peek(&r, 0), 1u);
    EXPECT_EQ(r.slotId, 8u);
    EXPECT_EQ(q.GetWaitTimeout(), 10000u);
}

TEST(KxLock, HoldsTheSectionForItsScope) {
    qn::os::CriticalSection section;
    // Atomic because this thread reads it while the other one may be writing it.
    std::atomic<bool> entered{false};
    struct Arg {
        qn::os::CriticalSection* section;
        std::atomic<bool>* entered;
    } arg{&section, &entered};
    // Declared outside the block because the wait for the thread comes after the lock is released.
    // Waiting inside would block, as the thread needs the same section to finish.
    qn::os::Handle t = qn::os::kNullHandle;
    {
        CKxLock lock(section);
        t = qn::os::CreateThread(
            [](void* a) -> uint32_t {
                auto* p = static_cast<Arg*>(a);
                CKxLock inner(p->section);
                *p->entered = true;
                return 0;
            },
            &arg);
        // Leaves the thread time to reach its own lock, where it has to stay until the scope ends.
        qn::os::Sleep(50);
        EXPECT_FALSE(entered);
    }
    // The bounded wait makes a section that was never released fail the test instead of hanging
    // it.
    EXPECT_EQ(qn::os::WaitForSingleObject(t, 5000), WaitResult::Signaled);
    qn::os::CloseHandle(t);
    EXPECT_TRUE(entered);
}

}  // namespace
