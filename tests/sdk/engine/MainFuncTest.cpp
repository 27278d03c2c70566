// The engine's class family as far as it stands: open and close by role, the
// bounded wait for worker threads, the video-play lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/os/Os.h"
#include "sdk/engine/MainFunc.h"

namespace {

TEST(EngineStubs, OpensAndClosesTheThreeRolesOnly) {
    for (uint32_t mode : {0u, 1u, 2u, 3u, 255u}) {
        CVq8800playMainFunc engine(0, nullptr, nullptr);
        engine.SetOpenMode(mode);
        EXPECT_EQ(engine.Open(1, 1), mode <= 2 ? 1u : 0u) << mode;
        EXPECT_EQ(engine.Close(1, 1), 1u) << mode;
    }
    CVq8800playMainFunc engine(0, nullptr, nullptr);
    MediaFrame frame{};
    EXPECT_EQ(engine.MediaPlay(), 0u);  // not there yet: fails cleanly
    EXPECT_EQ(engine.Render0GetVideoFrameBuffer(&frame), 0u);
    EXPECT_EQ(engine.EnableSimulationMode(), 1u);
    EXPECT_TRUE(engine.IsSimulation());
}

uint32_t EndAt(void* arg) {
    auto* stop = static_cast<std::atomic<bool>*>(arg);
    while (!stop->load()) qn::os::Sleep(1);
    return 0;
}

TEST(EngineThreadWait, GivesUpOnAHungThreadAfterItsRounds) {
    std::atomic<bool> stopQuick{true}, stopHung{false};
    qn::os::Handle threads[3] = {qn::os::CreateThread(&EndAt, &stopQuick), qn::os::kNullHandle,
                                 qn::os::CreateThread(&EndAt, &stopHung)};
    ASSERT_NE(threads[0], qn::os::kNullHandle);
    ASSERT_NE(threads[2], qn::os::kNullHandle);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CPlayCardMainFunc::WaitForThreadsBounded(threads, 3, 3, 20));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    stopHung = true;
    EXPECT_TRUE(CPlayCardMainFunc::WaitForThreadsBounded(threads, 3, 500, 20));
    EXPECT_TRUE(CPlayCardMainFunc::WaitForThreadsBounded(nullptr, 0, 1));  // nothing was started
    qn::os::CloseHandle(threads[0]);
    qn::os::CloseHandle(threads[2]);
}

// An owner's close waits for its worker threads only so long, then fails and
// leaves them; once they end, the close succeeds.
class EngineWithAThread : public CVq8800playMainFunc {
public:
    EngineWithAThread() : CVq8800playMainFunc(0, nullptr, nullptr) {}
    void StartPreview(std::atomic<bool>* stop) { m_hPreviewThread = qn::os::CreateThread(&EndAt, stop); }
    bool StopRequested() const { return m_bStop != 0; }
};

TEST(EngineThreadWait, CloseIsBoundedByItsRounds) {
    std::atomic<bool> stop{false};
    EngineWithAThread engine;
    engine.SetOpenMode(1);
    engine.SetThreadWaitRounds(2);
    ASSERT_EQ(engine.Open(1, 1), 1u);
    engine.StartPreview(&stop);
    EXPECT_EQ(engine.Close(1, 1), 0u);  // the thread did not end within two rounds
    EXPECT_TRUE(engine.StopRequested());
    stop = true;
    EXPECT_EQ(engine.Close(1, 1), 1u);
}

TEST(EngineVideoPlayLock, OnlyItsHolderUnlocks) {
    CVq8800playMainFunc engine(0, nullptr, nullptr);
    ASSERT_EQ(engine.VideoPlayLock(), 1u);
    ASSERT_EQ(engine.VideoPlayLock(), 1u);  // recursive for its holder
    EXPECT_EQ(std::async(std::launch::async, [&] { return engine.VideoPlayUnlock(); }).get(), 0u);
    auto other = std::async(std::launch::async, [&] {
        engine.VideoPlayLock();
        return engine.VideoPlayUnlock();
    });
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(engine.VideoPlayUnlock(), 1u);
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(engine.VideoPlayUnlock(), 1u);
    EXPECT_EQ(other.get(), 1u);
    EXPECT_EQ(engine.VideoPlayUnlock(), 0u);  // not held at all
}

}  // namespace
