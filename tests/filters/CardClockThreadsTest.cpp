// The card clock read from the advise thread and two graph threads while the
// renderer's card index changes: each reader's times never go back, and the
// clock keeps running on whichever card it reads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "filters/videorenderer/CardReferenceClock.h"
#include "platform/com/ComPtr.h"
#include "tests/filters/ScriptedExchange.h"

using qn::com::ComPtr;
using namespace qn::filters::test;

namespace {

TEST(CardClockThreads, GetTimeFromThreeThreadsWhileTheCardChanges) {
    ScriptedTimer timer;
    ScopedScript script(timer);
    timer.Set(0, 1000000);
    timer.StepPerRead(0, 1);
    timer.Set(1, uint64_t{1} << 41);  // far from card 0
    timer.StepPerRead(1, 3);
    ComPtr<CQnRefClk> clock;
    clock.Attach(CQnRefClk::Create(ScriptedExchange(), 0));
    ASSERT_TRUE(clock);

    // An advise far ahead keeps the scheduler thread reading the time.
    const qn::os::Handle event = qn::os::CreateEvent(nullptr, false, false);
    ASSERT_NE(event, qn::os::kNullHandle);
    DWORD_PTR cookie = 0;
    ASSERT_EQ(clock->AdviseTime(REFERENCE_TIME{1} << 60, 0, static_cast<HEVENT>(event), &cookie), S_OK);

    std::atomic<bool> backwards{false};
    std::atomic<int> running{2};
    auto reader = [&] {
        REFERENCE_TIME last = 0;
        for (int i = 0; i < 20000; ++i) {
            REFERENCE_TIME t = 0;
            clock->GetTime(&t);
            if (t < last) backwards = true;
            last = t;
        }
        --running;
    };
    std::vector<std::thread> readers;
    readers.emplace_back(reader);
    readers.emplace_back(reader);
    int changes = 0;
    while (running.load() > 0) {
        clock->SetCardIndex(static_cast<uint32_t>(++changes % 2));
        std::this_thread::yield();
    }
    for (std::thread& t : readers) t.join();

    EXPECT_FALSE(backwards.load());
    EXPECT_GT(changes, 0);
    const int reads = timer.Reads();
    REFERENCE_TIME before = 0;
    REFERENCE_TIME after = 0;
    clock->GetTime(&before);
    clock->GetTime(&after);
    EXPECT_GT(after, before);  // each read moves the scripted timer on
    EXPECT_GE(timer.Reads(), reads + 2);
    EXPECT_EQ(clock->Unadvise(cookie), S_OK);
    qn::os::CloseHandle(event);
}

}  // namespace
