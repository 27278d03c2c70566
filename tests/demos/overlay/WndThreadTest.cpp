// A card window's worker alone (no toolkit) over the kit call recorder with
// a fake card: work runs in order (each publish its 576 rows, then the
// update until the owner answers), a picture is copied into the overlay
// buffer and published, the speed test only writes the buffer, and a close while a publish waits for an absent owner
// ends it at once, with publish, clear and close interleaved from threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

#include "demos/common/OverlayPublish.h"
#include "demos/overlay/WndThread.h"
#include "tests/demos/common/KitCallRecorder.h"

namespace qn::demo::overlay::test {
namespace {

using qn::demo::test::KitCallRecorder;
using Clock = std::chrono::steady_clock;

// The fake card: an owner that answers updates while present; without it an
// update waits for the answer until its bound or the card's close.
struct FakeCard {
    std::mutex mutex;
    std::condition_variable changed;
    bool ownerPresent = true;
    bool closed = false;
    // The fill differs from the zeros and the picture colours the tests look for, so a pixel the
    // worker never wrote shows up.
    std::vector<uint32_t> buffer = std::vector<uint32_t>(kOverlayPixels, 0xEEEEEEEEu);
    // Atomic because the test polls it without taking the mutex.
    std::atomic<int> updatesWaiting{0};

    // Gives 1 only for a present owner on an open card. A timeout gives 0, and so does a close,
    // even with the owner present. The wait releases the mutex, so Set can change the flags
    // meanwhile.
    uint32_t Update(int boundMs) {
        std::unique_lock<std::mutex> lock(mutex);
        ++updatesWaiting;
        changed.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return ownerPresent || closed; });
        --updatesWaiting;
        return ownerPresent && !closed ? 1u : 0u;
    }
    // Both flags change under one lock, so a waiting update never sees half of the change. The
    // notification follows the unlock, so the woken thread can take the mutex at once.
    void Set(bool owner, bool close) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ownerPresent = owner;
            closed = close;
        }
        changed.notify_all();
    }
};

class Worker : public ::testing::Test {
protected:
    // The recorder starts from an empty call table, and the fixture fills in the five calls these
    // tests need.
    Worker() : recorder_(KitCalls{}) {
        recorder_.ReplaceResult<&KitCalls::Quarnel_CgSetRectangle>(1u);
        // The 1000 ms bound is longer than the 900 ms allowed for a close further down, so that
        // test cannot pass by an update merely timing out.
        recorder_.Replace<&KitCalls::Quarnel_CgUpdateOneFrame>([this](uint32_t) { return card_.Update(1000); });
        recorder_.ReplaceResult<&KitCalls::Quarnel_CgClearScreen>(1u);
        recorder_.Replace<&KitCalls::Quarnel_CgGetBufferAddress>([this](void** address, uint32_t) {
            *address = card_.buffer.data();
            return 1u;
        });
        recorder_.Replace<&KitCalls::Quarnel_CloseCard>([this](uint32_t) {
            // Leaves the owner as it is and marks the card closed, which is what releases an
            // update still waiting.
            card_.Set(card_.ownerPresent, true);
            return 1u;
        });
    }
    static bool Within(int ms, const std::function<bool()>& done) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            // One last look after the deadline, so a condition met during the final sleep still
            // counts.
            if (Clock::now() > deadline) return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    FakeCard card_;
    KitCallRecorder recorder_;
};

TEST_F(Worker, RunsTheWorkInOrder) {
    CWndThread worker(recorder_.Table(), 3);
    worker.Publish(std::vector<uint32_t>(kOverlayPixels, 0xFF112233u));
    worker.Clear();
    std::vector<uint32_t> picture(2 * 2, 0xFF445566u);
    worker.ShowPicture(picture, 2, 2);
    // The start value stands for "not called yet"; the callback replaces it with the measured
    // milliseconds.
    std::atomic<uint32_t> measured{0xFFFFFFFFu};
    worker.SpeedTest([&](uint32_t ms) { measured = ms; });
    ASSERT_TRUE(Within(120000, [&] { return worker.Finished() == 4; }));
    // Four pieces of work finish but only two count as published: the frame and the picture.
    // Clearing and the speed test do not.
    EXPECT_EQ(worker.Published(), 2u);
    EXPECT_NE(measured.load(), 0xFFFFFFFFu);
    worker.Close();
    EXPECT_TRUE(worker.Closed());

    const std::vector<std::string> calls = recorder_.Journal().Calls();
    // 576 row calls, then update, clear, buffer address, update, buffer address and close: 582 in
    // all.
    ASSERT_EQ(calls.size(), 576u + 6u);
    EXPECT_EQ(calls[0], "Quarnel_CgSetRectangle(0, 0, 720, 1, in, 3)");
    EXPECT_EQ(calls[575], "Quarnel_CgSetRectangle(0, 575, 720, 1, in, 3)");
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 576, calls.end()),
              (std::vector<std::string>{"Quarnel_CgUpdateOneFrame(3)", "Quarnel_CgClearScreen(3)",
                                        "Quarnel_CgGetBufferAddress(out, 3)", "Quarnel_CgUpdateOneFrame(3)",
                                        "Quarnel_CgGetBufferAddress(out, 3)", "Quarnel_CloseCard(3)"}));
    // The speed test copied the cleared work frame over the placed picture.
    EXPECT_EQ(card_.buffer[287 * 720 + 359], 0u);
    worker.Close();
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CloseCard("), 1u) << "a second close does nothing";
}

TEST_F(Worker, APictureIsPlacedCentredInTheBufferAndPublished) {
    CWndThread worker(recorder_.Table(), 0);
    // A 4 x 2 picture centred in 720 x 576 starts at x = (720 - 4) / 2 = 358 and y = (576 - 2) / 2
    // = 287, so it covers columns 358 to 361 and rows 287 and 288.
    worker.ShowPicture(std::vector<uint32_t>(4 * 2, 0xFF445566u), 4, 2);
    ASSERT_TRUE(Within(20000, [&] { return worker.Finished() == 1; }));
    // The range takes in a row above and below and two columns to the left. Those must be 0 and
    // not the buffer's first fill, so the copy also overwrites the surroundings.
    for (uint32_t y = 286; y < 290; ++y)
        for (uint32_t x = 356; x < 362; ++x)
            EXPECT_EQ(card_.buffer[y * 720 + x], (y == 287 || y == 288) && x >= 358 && x < 362 ? 0xFF445566u : 0u);
    EXPECT_EQ(worker.Published(), 1u);
    EXPECT_EQ(recorder_.Journal().Calls(),
              (std::vector<std::string>{"Quarnel_CgGetBufferAddress(out, 0)", "Quarnel_CgUpdateOneFrame(0)"}))
        << "the rows are in the buffer: the update alone publishes them";
}

TEST_F(Worker, AWaitingPublishRetriesUntilTheOwnerComesBack) {
    card_.Set(false, false);
    CWndThread worker(recorder_.Table(), 0);
    // With a 50 ms bound three tries take about 150 ms instead of three seconds. It is replaced
    // before the publish is posted, so the first try already uses it.
    recorder_.Replace<&KitCalls::Quarnel_CgUpdateOneFrame>([this](uint32_t) { return card_.Update(50); });
    worker.Publish(std::vector<uint32_t>(kOverlayPixels, 1u));
    // A third call means that at least two tries came back unanswered and the frame was kept.
    ASSERT_TRUE(Within(20000, [&] { return recorder_.Journal().Count("Quarnel_CgUpdateOneFrame(0)") >= 3; }));
    EXPECT_EQ(worker.Published(), 0u);
    card_.Set(true, false);
    EXPECT_TRUE(Within(20000, [&] { return worker.Published() == 1; }));
}

TEST_F(Worker, CloseEndsAWaitingPublishWhileOthersPostWork) {
    for (int round = 0; round < 20; ++round) {
        // Also clears the closed flag that the previous round's close left set.
        card_.Set(false, false);
        auto worker = std::make_unique<CWndThread>(recorder_.Table(), 0);
        std::atomic<bool> posting{true};
        // The poster runs on through the close, so work is posted before, during and after it.
        std::thread poster([&] {
            while (posting.load()) {
                worker->Publish(std::vector<uint32_t>(kOverlayPixels, 2u));
                worker->Clear();
                worker->ShowPicture(std::vector<uint32_t>(2 * 2, 4u), 2, 2);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Even rounds close while an update is known to be waiting; odd rounds close wherever the
        // worker happens to be, possibly before its first piece of work.
        if (round % 2 == 0) {
            ASSERT_TRUE(Within(20000, [&] { return card_.updatesWaiting.load() > 0; }));
        }
        const auto start = Clock::now();
        worker->Close();
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900)) << "the close ends the wait";
        posting = false;
        // The poster uses the worker through the pointer, so it must have stopped before reset()
        // destroys the object.
        poster.join();
        EXPECT_TRUE(worker->Closed());
        worker->Publish(std::vector<uint32_t>(kOverlayPixels, 3u));  // after the close: dropped
        worker.reset();
    }
    // One close a round: destroying a worker that is already closed adds no second call.
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CloseCard(0)"), 20u);
}

}  // namespace
}  // namespace qn::demo::overlay::test
