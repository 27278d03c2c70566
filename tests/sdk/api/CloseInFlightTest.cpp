// A card closed while other threads are inside its exports, through the
// library on the simulated card, round after round (the sanitizer pass shows
// any use of the closed card): a thread waiting for the owner's answer to an
// overlay update (in this process, opened in mode 0, and in an overlay-client
// process), threads setting preview windows with large drawing areas, and a
// thread waiting for the video-play lock that another thread holds. Each
// close returns 1, every call returns within its bound, and the card opens
// again.
//
// The card clock of this process stands still, so the video output thread
// returns no overlay frame: after the pool's eight snapshots every update
// waits for its answer, here for up to a minute, unless the close ends the
// wait. The video-play lock has no bound of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/cardsim/CardClock.h"
#include "sdk/api/CardTable.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/Vq8800play.h"
#include "tests/sdk/api/QuickSettleFactory.h"
#include "tests/support/CardHolder.h"
#include "tests/support/PreviewTargetFixture.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("closeflight", 1);

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kCard = 0;
// Under the thread checker, whose point is the order of the accesses and which
// slows every round several times over, fewer rounds.
#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 10;
#else
constexpr int kRounds = 50;
#endif
// The answer bound the updates get here: a wait the close did not end would
// outlast every bound below.
constexpr uint32_t kLongAnswerMs = 60000;
// What a busy machine (and a sanitizer) may take for a call the close ends,
// or for one that has no wait in it, and for a close (the board's included).
constexpr long kReturnMs = 20000;
constexpr long kCloseMs = 30000;

long MsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Waits (bounded) until `done` holds.
bool WaitUntil(const std::function<bool()>& done, long ms = 30000) {
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (MsSince(start) > ms) return false;
        std::this_thread::yield();
    }
    return true;
}

bool ACallInside() { return qn::api::CardCallsInside(kCard) != 0; }

// Threads that call `call` again and again until told to stop, each call timed.
class Callers {
public:
    Callers(int threads, std::function<void(int)> call) {
        for (int t = 0; t < threads; ++t) {
            threads_.emplace_back([this, t, call] {
                while (!stop_.load()) {
                    const Clock::time_point start = Clock::now();
                    call(t);
                    const long ms = MsSince(start);
                    long seen = longest_.load();
                    while (ms > seen && !longest_.compare_exchange_weak(seen, ms)) {
                    }
                }
            });
        }
    }
    ~Callers() {
        stop_.store(true);
        for (std::thread& t : threads_) {
            if (t.joinable()) t.join();
        }
    }
    // Stops them; false when one did not return within `ms`.
    bool Stop(long ms = kReturnMs) {
        stop_.store(true);
        std::promise<void> joined;
        std::thread joiner([&] {
            for (std::thread& t : threads_) t.join();
            joined.set_value();
        });
        const bool inTime = joined.get_future().wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
        joiner.join();
        return inTime;
    }
    long LongestMs() const { return longest_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> longest_{0};
    std::vector<std::thread> threads_;
};

class CloseInFlight : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clock_ = new qn::cardsim::ManualTimeSource();
        qn::cardsim::SetTimeSource(clock_);
    }
    static void TearDownTestSuite() {
        qn::cardsim::SetTimeSource(nullptr);
        delete clock_;
        clock_ = nullptr;
    }
    void SetUp() override { SetCardComponentFactory(&factory_); }
    void TearDown() override {
        Quarnel_CloseCard(kCard);
        SetCardComponentFactory(nullptr);
    }

    // Closes the card: its result, and how long it took in *ms.
    static uint32_t TimedClose(long* ms) {
        const Clock::time_point start = Clock::now();
        const uint32_t result = Quarnel_CloseCard(kCard);
        *ms = MsSince(start);
        return result;
    }

    static qn::cardsim::ManualTimeSource* clock_;
    qn::test::QuickSettleFactory factory_;
};

qn::cardsim::ManualTimeSource* CloseInFlight::clock_ = nullptr;

TEST_F(CloseInFlight, AnOverlayUpdateWaitingForItsAnswer) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Quarnel_OpenCard(0, kCard), 1u);
        qn::api::FindOpenedApi(kCard)->GetEngine()->SetCgAnswerTimeout(kLongAnswerMs);
        // The ninth update of a round waits: no overlay frame comes back.
        std::atomic<int> answered{0};
        Callers updater(1, [&](int) { answered += static_cast<int>(Quarnel_CgUpdateOneFrame(kCard)); });
        // Calls that begin while the card closes return 0 at once.
        Callers others(1, [](int) {
            void* address = nullptr;
            Quarnel_EnableCgOverlay(kCard);
            Quarnel_CgGetBufferAddress(&address, kCard);
            std::this_thread::yield();
        });
        ASSERT_TRUE(WaitUntil([&] { return answered.load() == 8; })) << "the pool's eight snapshots";
        ASSERT_TRUE(WaitUntil(&ACallInside));
        long ms = 0;
        EXPECT_EQ(TimedClose(&ms), 1u);
        EXPECT_LE(ms, kCloseMs);
        ASSERT_TRUE(updater.Stop()) << "the close ended the update's wait";
        ASSERT_TRUE(others.Stop());
        EXPECT_LE(updater.LongestMs(), kReturnMs);
        EXPECT_EQ(answered.load(), 8) << "no update was answered after the pool ran out";
    }
    EXPECT_EQ(Quarnel_OpenCard(0, kCard), 1u) << "the next open works";
}

TEST_F(CloseInFlight, AnOverlayClientProcessUpdatingWhileItsCardCloses) {
    ASSERT_EQ(Quarnel_OpenCard(1, kCard), 1u);  // this process owns the card; its clock stands still
    qn::test::CardHolder client(QN_SDK_CARD_HELPER);
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.Ask("quick"), "quick 1");
    const std::string answer =
        client.Ask("closerounds " + std::to_string(kRounds) + " " + std::to_string(kLongAnswerMs) + " 0", 240000);
    std::istringstream in(answer);
    std::string word;
    int rounds = -1;
    long longestCall = -1, longestClose = -1;
    in >> word >> rounds >> longestCall >> longestClose;
    ASSERT_EQ(word, "closerounds") << answer;
    EXPECT_EQ(rounds, kRounds) << "every open and close gave 1";
    EXPECT_GE(longestCall, 0);
    EXPECT_LE(longestCall, kReturnMs) << "the close ended the wait for the answer";
    EXPECT_LE(longestClose, kCloseMs);
    // An overlay client has no preview thread: its preview and bar setters refuse.
    ASSERT_EQ(client.Open(2, kCard), 1u);
    EXPECT_EQ(client.Ask("clientexports 0"), "clientexports 0 0 0");
    EXPECT_EQ(client.Close(kCard), 1u);
}

TEST_F(CloseInFlight, PreviewWindowsSetWithLargeAreas) {
    // Areas far larger than the window (the largest a window may have, and
    // "all of it"): each call makes the buffers of the whole client area. The
    // window is the size of an output frame, so that the buffers and the
    // drawing stay cheap under a sanitizer on a busy machine.
    qn::test::RecordingTarget target(720, 576);
    const int32_t areas[2][2] = {{3000, 2000}, {-1, -1}};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Quarnel_OpenCard(1, kCard), 1u);
        std::atomic<int> set{0};
        // A little apart, so that the rounds do not churn the machine's memory.
        Callers setters(2, [&](int t) {
            set += static_cast<int>(Quarnel_VideoPreviewWindowSet(static_cast<uint32_t>(t), target.window(), 0, 0,
                                                                  areas[t][0], areas[t][1], kCard));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        ASSERT_TRUE(WaitUntil([&] { return set.load() > 0; }));
        ASSERT_TRUE(WaitUntil(&ACallInside));
        long ms = 0;
        EXPECT_EQ(TimedClose(&ms), 1u);
        EXPECT_LE(ms, kCloseMs);
        ASSERT_TRUE(setters.Stop());
        EXPECT_LE(setters.LongestMs(), kReturnMs);
    }
    EXPECT_EQ(Quarnel_OpenCard(1, kCard), 1u) << "the next open works";
}

TEST_F(CloseInFlight, AThreadWaitingForTheVideoPlayLockThatAnotherHolds) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Quarnel_OpenCard(1, kCard), 1u);
        std::promise<void> release;
        std::promise<uint32_t> locked;
        std::thread holder([&] {
            locked.set_value(Quarnel_VideoPlayLock(kCard));
            release.get_future().wait();
            EXPECT_EQ(Quarnel_VideoPlayUnlock(kCard), 0u) << "the card is closed: nothing to release";
        });
        ASSERT_EQ(locked.get_future().get(), 1u);
        auto waiter = std::async(std::launch::async, [] { return Quarnel_VideoPlayLock(kCard); });
        ASSERT_TRUE(WaitUntil(&ACallInside));
        long ms = 0;
        EXPECT_EQ(TimedClose(&ms), 1u) << "the holder does not hold the close up";
        EXPECT_LE(ms, kCloseMs);
        ASSERT_EQ(waiter.wait_for(std::chrono::milliseconds(kReturnMs)), std::future_status::ready);
        EXPECT_EQ(waiter.get(), 0u) << "the close ended the wait";
        release.set_value();
        holder.join();
    }
    ASSERT_EQ(Quarnel_OpenCard(1, kCard), 1u) << "the next open works";
    EXPECT_EQ(Quarnel_VideoPlayLock(kCard), 1u);
    EXPECT_EQ(Quarnel_VideoPlayUnlock(kCard), 1u);
}

}  // namespace
