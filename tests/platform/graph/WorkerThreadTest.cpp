// The worker thread's request and answer: each call gets the answer to its
// own request, also from a thread that answers and ends at once, and a thread
// started again takes no answer or request left from the one before (a push
// pin paused again after a stop must not read its new thread's start as
// refused).
#include <gtest/gtest.h>

#include "platform/graph/WorkerThread.h"

namespace {

constexpr DWORD kExit = 99;

// Answers each request with ten times its number; ends right after answering
// `kExit`, or without answering a request of 0.
class EchoWorker final : public CWorkerThread {
public:
    ~EchoWorker() override { Close(); }
    // An answer given with no call waiting for it, as an ending thread's
    // answer is when its caller saw the thread end first.
    void StrayAnswer(HRESULT answer) { Reply(answer); }

private:
    uint32_t ThreadProc() override {
        for (;;) {
            const DWORD request = GetRequest();
            if (request == 0) {
                return 1;
            }
            Reply(static_cast<HRESULT>(request * 10));
            if (request == kExit) {
                return 0;
            }
        }
    }
};

TEST(WorkerThread, EachCallGetsItsOwnAnswerAcrossThreadsThatEndAsTheyAnswer) {
    EchoWorker worker;
    EXPECT_EQ(worker.CallWorker(1), E_FAIL) << "no thread";
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(worker.Create());
        ASSERT_FALSE(worker.Create()) << "one thread at a time";
        ASSERT_EQ(worker.CallWorker(1), 10) << "round " << round;
        ASSERT_EQ(worker.CallWorker(2), 20) << "round " << round;
        // The thread answers and ends: the answer is this call's, whichever
        // the caller sees first.
        ASSERT_EQ(worker.CallWorker(kExit), static_cast<HRESULT>(kExit * 10)) << "round " << round;
        worker.Close();
        ASSERT_FALSE(worker.ThreadExists());
    }
}

TEST(WorkerThread, AThreadEndingWithoutAnAnswerFailsTheCallAndLeavesNothingForTheNext) {
    EchoWorker worker;
    ASSERT_TRUE(worker.Create());
    EXPECT_EQ(worker.CallWorker(0), E_FAIL);
    worker.Close();
    ASSERT_TRUE(worker.Create());
    EXPECT_EQ(worker.CallWorker(3), 30);
    EXPECT_EQ(worker.CallWorker(kExit), static_cast<HRESULT>(kExit * 10));
}

TEST(WorkerThread, AnAnswerLeftByTheThreadBeforeIsNotTakenByTheNext) {
    EchoWorker worker;
    ASSERT_TRUE(worker.Create());
    ASSERT_EQ(worker.CallWorker(kExit), static_cast<HRESULT>(kExit * 10));
    worker.Close();
    worker.StrayAnswer(77);
    ASSERT_TRUE(worker.Create());
    EXPECT_EQ(worker.CallWorker(1), 10);
    EXPECT_EQ(worker.CallWorker(kExit), static_cast<HRESULT>(kExit * 10));
}

}  // namespace
