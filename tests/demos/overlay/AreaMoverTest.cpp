// The area move's worker over the kit call recorder with a fake card and a
// fake owner: the rows each step sends rebuild the frames the stepper names,
// one update a step; a picture's fill and publish (on the card's worker)
// never mixes its rows with a step's; the close joins the worker, then sends
// one whole-frame step and an update; without an owner it is quick.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "demos/common/OverlayPublish.h"
#include "demos/overlay/AreaMover.h"
#include "tests/demos/common/KitCallRecorder.h"
#include "tests/support/Slowdown.h"

namespace qn::demo::overlay::test {
namespace {

using qn::demo::test::KitCallRecorder;
using Clock = std::chrono::steady_clock;
using D = MoveDirection;

std::vector<uint32_t> NumberedFrame() {
    std::vector<uint32_t> frame(kOverlayPixels);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i + 1);
    return frame;
}

// The card's overlay buffer and its owner. Rows go into the buffer; an
// update hands the buffer to the owner. In gated mode each update waits for
// the test to let it through; an absent owner answers nothing within 1 s.
struct FakeOwner {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> buffer = std::vector<uint32_t>(kOverlayPixels, 0u);
    std::vector<std::vector<uint32_t>> taken;  // what each answered update handed over
    // Who wrote each row and who asked for each update, in order ("row"/"update" and the thread).
    std::vector<std::pair<bool, std::thread::id>> calls;
    bool gated = false;
    bool present = true;
    uint32_t permits = 0;
    uint32_t arrived = 0;  // updates asked for

    void Row(uint32_t y, const uint32_t* pixels) {
        std::lock_guard<std::mutex> lock(mutex);
        std::copy(pixels, pixels + kOverlayWidth, buffer.begin() + std::size_t{y} * kOverlayWidth);
        calls.emplace_back(true, std::this_thread::get_id());
    }
    uint32_t Update() {
        std::unique_lock<std::mutex> lock(mutex);
        calls.emplace_back(false, std::this_thread::get_id());
        ++arrived;
        changed.notify_all();
        if (!present) {
            changed.wait_for(lock, std::chrono::milliseconds(1000), [] { return false; });
            return 0;
        }
        if (gated) {
            changed.wait(lock, [this] { return permits > 0 || !gated; });
            if (permits > 0) --permits;
        }
        taken.push_back(buffer);
        return 1;
    }
    void Let(uint32_t n) {
        std::lock_guard<std::mutex> lock(mutex);
        permits += n;
        changed.notify_all();
    }
    void Ungate() {
        std::lock_guard<std::mutex> lock(mutex);
        gated = false;
        changed.notify_all();
    }
    bool WaitArrived(uint32_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20 * qn::test::kSlowdown), [&] { return arrived >= n; });
    }
    template <typename Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20 * qn::test::kSlowdown), [&] { return pred(); });
    }
};

class AreaMove : public ::testing::Test {
protected:
    AreaMove() : recorder_(KitCalls{}) {
        recorder_.Replace<&KitCalls::Quarnel_CgSetRectangle>(
            [this](uint32_t, uint32_t y, uint32_t, uint32_t, const uint32_t* pixels, uint32_t) {
                owner_.Row(y, pixels);
                return 1u;
            });
        recorder_.Replace<&KitCalls::Quarnel_CgUpdateOneFrame>([this](uint32_t) { return owner_.Update(); });
        recorder_.ReplaceResult<&KitCalls::Quarnel_CloseCard>(1u);
    }
    ~AreaMove() override { cardWorker_.Close(); }

    FakeOwner owner_;
    KitCallRecorder recorder_;
    CWndThread cardWorker_{recorder_.Table(), 0};
};

// Gated: the worker is held in each update, the direction changes between
// steps, and each answered update must hand over the frame the stepper names.
TEST_F(AreaMove, TheRowsOfEachStepRebuildTheStepperFramesOneUpdateAStep) {
    owner_.gated = true;
    const std::vector<uint32_t> text = NumberedFrame();
    AreaMover mover(recorder_.Table(), 0, "", cardWorker_, text);
    ASSERT_TRUE(mover.Moving());
    mover.SetObject(MoveObject::Text);
    ASSERT_TRUE(owner_.WaitArrived(1));  // the first step (stopped: nothing sent)

    std::vector<uint32_t> model(kOverlayPixels, 0u);
    MoveOffsets offsets;
    D last = D::Stop;
    const struct {
        D direction;
        uint32_t step;
        std::size_t rows;
    } steps[] = {{D::Up, 20, 576}, {D::Up, 20, 576},  {D::Left, 4, 576},   {D::Stop, 4, 576},
                 {D::Stop, 4, 0},  {D::Down, 1, 576}, {D::Right, 20, 576}, {D::Stop, 20, 576}};
    // The first update's step ran before the object was set: it was stopped and sent nothing.
    uint32_t arrived = 1;
    for (const auto& s : steps) {
        mover.SetDirection(s.direction);
        mover.SetStep(s.step);
        std::size_t callsBefore;
        {
            std::lock_guard<std::mutex> lock(owner_.mutex);
            callsBefore = owner_.calls.size();
        }
        owner_.Let(1);  // the previous update returns; the next step runs with the new settings
        ASSERT_TRUE(owner_.WaitArrived(++arrived));
        const StepResult r = MoveStep(text.data(), offsets, s.direction, last, s.step);
        offsets = r.offsets;
        last = r.last;
        for (std::size_t i = 0; i < r.sent.rows.size(); ++i) {
            std::copy(r.sent.Row(i), r.sent.Row(i) + kOverlayWidth,
                      model.begin() + std::size_t{r.sent.rows[i]} * kOverlayWidth);
        }
        std::lock_guard<std::mutex> lock(owner_.mutex);
        ASSERT_EQ(r.sent.rows.size(), s.rows);
        // Exactly the step's rows, then one update.
        ASSERT_EQ(owner_.calls.size() - callsBefore, s.rows + 1);
        ASSERT_FALSE(owner_.calls.back().first);
        ASSERT_TRUE(owner_.buffer == model) << "step " << arrived;
    }
    owner_.Ungate();
    mover.Close();
}

TEST_F(AreaMove, APictureWhileMovingNeverMixesItsRowsWithAStepsAndGetsThrough) {
    std::vector<uint32_t> text(kOverlayPixels, 0x11111111u);
    AreaMover mover(recorder_.Table(), 0, "", cardWorker_, text);
    mover.SetObject(MoveObject::Text);
    mover.SetStep(7);
    mover.SetDirection(D::Up);
    ASSERT_TRUE(owner_.WaitArrived(5));
    // Three pictures while it moves; each is published from the card's worker.
    std::vector<uint32_t> picture(360 * 288, 0x22222222u);
    for (int i = 0; i < 3; ++i) mover.ShowPicture(picture, 360, 288);
    ASSERT_TRUE(owner_.WaitFor([&] {
        std::size_t fromWorker = 0;
        for (const auto& c : owner_.calls) fromWorker += !c.first && c.second != owner_.calls.front().second ? 1 : 0;
        return fromWorker >= 3;
    }));
    mover.SetDirection(D::Left);
    uint32_t arrived;
    {
        std::lock_guard<std::mutex> lock(owner_.mutex);
        arrived = owner_.arrived;
    }
    ASSERT_TRUE(owner_.WaitArrived(arrived + 5));
    mover.Close();

    std::lock_guard<std::mutex> lock(owner_.mutex);
    // Between two updates all rows come from one thread, and they are a whole frame or none.
    std::size_t run = 0;
    std::thread::id writer;
    for (const auto& c : owner_.calls) {
        if (c.first) {
            if (run > 0) {
                ASSERT_EQ(c.second, writer) << "rows of two threads in one frame";
            }
            writer = c.second;
            ++run;
            continue;
        }
        if (run > 0) {
            ASSERT_EQ(c.second, writer) << "an update asked by another thread than the rows' writer";
        }
        ASSERT_TRUE(run == 0 || run == kOverlayHeight) << run;
        run = 0;
    }
    // A published picture frame: the picture centred in black, text never mixed in.
    bool sawPicture = false;
    for (const auto& frame : owner_.taken) {
        if (frame[288 * kOverlayWidth + 360] != 0x22222222u) continue;
        if (frame[0] != 0u) continue;
        sawPicture = true;
        for (const uint32_t v : frame) ASSERT_TRUE(v == 0u || v == 0x22222222u);
    }
    EXPECT_TRUE(sawPicture);
}

TEST_F(AreaMove, ClosingJoinsTheWorkerThenSendsOneWholeFrameStepAndAnUpdate) {
    const std::vector<uint32_t> text = NumberedFrame();
    auto mover = std::make_unique<AreaMover>(recorder_.Table(), 0, "", cardWorker_, text);
    mover->SetObject(MoveObject::Text);
    mover->SetStep(3);
    mover->SetDirection(D::Left);
    ASSERT_TRUE(owner_.WaitArrived(4));
    mover->Close();
    const uint64_t steps = mover->Steps();
    std::vector<std::pair<bool, std::thread::id>> calls;
    {
        std::lock_guard<std::mutex> lock(owner_.mutex);
        calls = owner_.calls;
        ASSERT_GE(calls.size(), kOverlayHeight + 1);
        // The close's step: all 576 rows from the closing thread, then its update.
        const std::size_t n = calls.size();
        ASSERT_FALSE(calls[n - 1].first);
        EXPECT_EQ(calls[n - 1].second, std::this_thread::get_id());
        for (std::size_t i = n - 1 - kOverlayHeight; i < n - 1; ++i) {
            ASSERT_TRUE(calls[i].first);
            ASSERT_EQ(calls[i].second, std::this_thread::get_id());
        }
        ASSERT_FALSE(calls[n - 2 - kOverlayHeight].first);  // after the worker's last update
        // A whole frame rotated left by one h: row 0 tells h, every row agrees.
        const uint32_t h = owner_.buffer[0] - 1;
        ASSERT_EQ(h % 3, 0u);
        for (uint32_t y = 0; y < kOverlayHeight; ++y) {
            ASSERT_EQ(owner_.buffer[std::size_t{y} * kOverlayWidth], y * kOverlayWidth + h + 1) << y;
        }
    }
    mover.reset();  // the frames freed after the join
    std::lock_guard<std::mutex> lock(owner_.mutex);
    EXPECT_EQ(owner_.calls.size(), calls.size());
    EXPECT_GT(steps, 0u);
}

TEST_F(AreaMove, WithTheOwnerGoneTheCloseIsQuickAndAPicturePublishGivesUp) {
    owner_.present = false;
    AreaMover mover(recorder_.Table(), 0, "", cardWorker_, std::vector<uint32_t>(kOverlayPixels, 5u));
    mover.SetObject(MoveObject::Text);
    mover.SetDirection(D::Up);
    ASSERT_TRUE(owner_.WaitArrived(2));
    mover.ShowPicture(std::vector<uint32_t>(4, 1u), 2, 2);
    const auto start = Clock::now();
    mover.Close();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_LT(took, 1500 * qn::test::kSlowdown);
    // The picture's part found the close (or gave up its publish): the card's worker is free again.
    const uint64_t finished = cardWorker_.Finished();
    cardWorker_.Run([] {});
    const auto deadline = Clock::now() + std::chrono::seconds(20 * qn::test::kSlowdown);
    while (cardWorker_.Finished() < finished + 1 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(cardWorker_.Finished(), finished + 1);
}

}  // namespace
}  // namespace qn::demo::overlay::test
