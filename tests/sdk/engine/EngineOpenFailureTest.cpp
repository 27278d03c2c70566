// An owner's open on the simulated card that fails at any one of its steps,
// followed by the close the card then runs: every thread that started has
// ended, every frame is freed (the page-allocation counter is back where it
// was), no named object and no channel object is left, and the next open
// succeeds. Also many rounds of open and close, and a close whose threads do
// not end.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/Os.h"
#include "sdk/engine/MainFunc.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/engine/MediaGraphFakes.h"

QN_SIM_TEST_ENVIRONMENT("engfail", 1);

namespace {

using qn::os::kNullHandle;
using qn::test::EngineTestBoard;
using qn::test::FakeMediaGraphFactory;
using qn::test::NamedObjectExists;
using qn::test::TestEngine;
using Step = CCardMainFunc::OpenStep;

constexpr uint32_t kCard = 5;

struct Injection {
    std::string name;
    Step step;
    uint32_t index;
    // Threads started before the failure.
    int threads;
    // The media graph manager's Init fails instead of a step.
    bool failInit = false;
};

std::vector<Injection> Injections() {
    std::vector<Injection> list = {
        {"section", Step::Section, 0, 0},
        {"view", Step::View, 0, 0},
        {"exit event", Step::ExitEvent, 0, 0},
        {"request event", Step::OwnerEvent, 0, 0},
        {"answer event", Step::OwnerEvent, 1, 0},
        {"the manager's Init", Step::Section, 0, 6, true},
        {"audio capture start", Step::CaptureStart, 0, 0},
        {"video capture start", Step::CaptureStart, 1, 0},
    };
    for (uint32_t pair = 0; pair < CPlayCardMainFunc::kOpenedFramePairs; ++pair) {
        list.push_back({"a frame of pair " + std::to_string(pair), Step::PoolFrame, pair, 0});
    }
    for (uint32_t thread = 0; thread < CPlayCardMainFunc::kWorkerThreads; ++thread) {
        list.push_back({"thread " + std::to_string(thread), Step::Thread, thread, static_cast<int>(thread)});
    }
    return list;
}

// The engine on the simulated card: its open clears the card's video rings and
// builds the channel objects, starting capture.
using EngineOpenFailureOnTheCard = CardIoTest;

TEST_F(EngineOpenFailureOnTheCard, EveryStepFailedIsUndoneByTheClose) {
    FakeMediaGraphFactory graphs;
    for (const Injection& injection : Injections()) {
        SCOPED_TRACE(injection.name);
        TestEngine engine(board, 0);
        engine.SetOpenMode(0);
        const std::size_t pages = qn::os::PageAllocationCount();
        int framesSeen = 0;
        engine.failAt = [&](Step step, uint32_t index) {
            if (injection.failInit || step != injection.step || index != injection.index) return false;
            // The third frame of a pool, so that some are allocated before.
            return step != Step::PoolFrame || ++framesSeen == 3;
        };
        graphs.failInit = injection.failInit;
        EXPECT_EQ(engine.Open(1, 1), 0u);
        int started = 0;
        for (uint32_t t = 0; t < CPlayCardMainFunc::kWorkerThreads; ++t) {
            started += engine.Thread(t) != kNullHandle ? 1 : 0;
        }
        EXPECT_EQ(started, injection.threads);

        EXPECT_EQ(engine.Close(1, 1), 1u);
        EXPECT_EQ(engine.RunningThreads(), 0);
        EXPECT_EQ(qn::test::ChannelObjectCount(engine), 0u);
        EXPECT_EQ(qn::os::PageAllocationCount(), pages) << "every frame freed once";
        EXPECT_FALSE(NamedObjectExists(engine.ObjectName(L"MainFuncCgBufferObject"), true));
        EXPECT_FALSE(NamedObjectExists(engine.ObjectName(L"FirstUpdateCgEvent"), false));
        EXPECT_FALSE(NamedObjectExists(engine.ObjectName(L"SecondUpdateCgEvent"), false));

        // Nothing left over keeps the next open from succeeding.
        engine.failAt = nullptr;
        graphs.failInit = false;
        EXPECT_EQ(engine.Open(1, 1), 1u);
        EXPECT_EQ(qn::test::ChannelObjectCount(engine), 4u);
        EXPECT_EQ(engine.Close(1, 1), 1u);
        EXPECT_EQ(qn::os::PageAllocationCount(), pages);
    }
}

TEST(EngineOpenFailure, FiftyRoundsOfOpenAndCloseLeaveNothingBehind) {
    FakeMediaGraphFactory graphs;
    EngineTestBoard board;
    const std::size_t pages = qn::os::PageAllocationCount();
    for (int round = 0; round < 50; ++round) {
        TestEngine engine(&board, kCard);
        engine.SetOpenMode(round % 2);
        ASSERT_EQ(engine.Open(1, 1), 1u) << round;
        ASSERT_EQ(engine.Close(1, 1), 1u) << round;
        ASSERT_EQ(engine.RunningThreads(), 0);
    }
    EXPECT_EQ(qn::os::PageAllocationCount(), pages);
    EXPECT_EQ(graphs.journal.Count("manager.created"), graphs.journal.Count("manager.deleted"));
    EXPECT_EQ(graphs.journal.Count("encoder.created"), graphs.journal.Count("encoder.deleted"));
}

// A close that finds its worker threads still running after its rounds gives
// up at once and releases nothing; a later close finishes the work.
class EngineWithAStuckThread : public TestEngine {
public:
    using TestEngine::TestEngine;
    std::atomic<bool> release{false};
    uint32_t PreviewThread() override {
        while (!release.load()) qn::os::Sleep(1);
        return 0;
    }
};

TEST(EngineOpenFailure, ACloseThatCannotEndItsThreadsKeepsEverything) {
    FakeMediaGraphFactory graphs;
    EngineTestBoard board;
    const std::size_t pages = qn::os::PageAllocationCount();
    EngineWithAStuckThread engine(&board, kCard);
    engine.SetOpenMode(1);
    engine.SetThreadWaitRounds(2, 50);
    ASSERT_EQ(engine.Open(1, 1), 1u);
    EXPECT_EQ(engine.Close(1, 1), 0u);
    EXPECT_TRUE(engine.Stopping());
    EXPECT_NE(engine.View(), nullptr) << "nothing released while a thread may use it";
    EXPECT_NE(engine.Manager(), nullptr);
    EXPECT_GT(qn::os::PageAllocationCount(), pages);
    engine.release = true;
    // The other threads end at their own pace, which a loaded machine slows.
    engine.SetThreadWaitRounds(100, 100);
    EXPECT_EQ(engine.Close(1, 1), 1u);
    EXPECT_EQ(qn::os::PageAllocationCount(), pages);
}

}  // namespace
