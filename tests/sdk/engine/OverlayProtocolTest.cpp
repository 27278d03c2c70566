// The overlay protocol inside one process (open mode 0: owner and client): a
// frame update queues a snapshot equal to the buffer, field updates copy the
// back buffer's even rows and then its odd rows and send once, the clearing
// sends a transparent frame; without client events (owner-only mode) nothing
// is sent and the calls say so at once; an update gives up within its bound
// when no free overlay frame is left, and the late answer to it does not
// release the next update. Also the overlay switches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/engine/MainFunc.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("ovlproto", 1);

namespace {

using qn::test::EngineTestBoard;
using qn::test::EngineWithoutOutput;
using qn::test::FakeMediaGraphFactory;
using qn::test::kCgGiveUpEarliest;
using qn::test::kCgGiveUpLatest;
using qn::test::TestEngine;
using qn::test::WaitForSnapshots;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 720;
constexpr uint32_t kHeight = 576;
constexpr uint32_t kPixels = kWidth * kHeight;
constexpr uint32_t kPool = 8;

class OverlayEngine {
public:
    explicit OverlayEngine(uint32_t mode) {
        engine_.SetOpenMode(mode);
        opened_ = engine_.Open(1, 1) == 1;
        Answered();
    }
    // Updates that are to be answered wait longer than the engine's own
    // second under a sanitizer, whose snapshot thread a busy machine can keep
    // from running that long; those that are to give up wait the second.
    void Answered() { engine_.SetCgAnswerTimeout(qn::test::kCgAnsweredWaitMs); }
    void GivingUp() { engine_.SetCgAnswerTimeout(CPlayCardMainFunc::kCgAnswerTimeoutMs); }
    bool opened() const { return opened_; }
    TestEngine& engine() { return engine_; }
    uint32_t* pixels() { return static_cast<uint32_t*>(engine_.View()); }
    // Takes the oldest queued overlay frame, as the output thread would.
    MediaFrame Take() {
        MediaFrame frame{};
        EXPECT_EQ(engine_.CgFilled().Peek(&frame, 0), 1u);
        engine_.CgFilled().RemoveHead();
        return frame;
    }
    // Gives a frame back to the free queue.
    void Return(const MediaFrame& frame) { engine_.CgFree().Push(frame); }

private:
    FakeMediaGraphFactory graphs_;
    EngineTestBoard board_;
    // The protocol alone: only the test takes queued overlay frames and gives them back.
    EngineWithoutOutput engine_{&board_, 0};
    bool opened_ = false;
};

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(OverlayProtocol, AFrameUpdateQueuesASnapshotEqualToTheBuffer) {
    OverlayEngine overlay(0);
    ASSERT_TRUE(overlay.opened());
    TestEngine& e = overlay.engine();
    for (uint32_t i = 0; i < kPixels; ++i) overlay.pixels()[i] = i * 2654435761u;
    ASSERT_EQ(e.CgUpdateOneFrame(), 1u);
    ASSERT_EQ(e.CgFilled().GetCount(), 1u) << "queued before the answer";
    MediaFrame first = overlay.Take();
    EXPECT_EQ(std::memcmp(first.data, overlay.pixels(), kPixels * 4), 0);
    EXPECT_EQ(first.size, kPixels * 4);
    EXPECT_EQ(first.time, 0);
    EXPECT_EQ(first.rebase, 0u);
    EXPECT_EQ(first.end, 0u);

    // The next drawing goes into a frame of its own; the first stays as it was taken.
    const std::vector<uint32_t> before(static_cast<uint32_t*>(first.data),
                                       static_cast<uint32_t*>(first.data) + kPixels);
    ASSERT_EQ(e.CgSetPixel(3, 4, 0xFF00FF00), 1u);
    ASSERT_EQ(e.CgUpdateOneFrame(), 1u);
    MediaFrame second = overlay.Take();
    EXPECT_NE(second.data, first.data);
    EXPECT_EQ(static_cast<uint32_t*>(second.data)[4 * kWidth + 3], 0xFF00FF00u);
    EXPECT_EQ(std::memcmp(first.data, before.data(), kPixels * 4), 0);
    overlay.Return(first);
    overlay.Return(second);
}

TEST(OverlayProtocol, FieldUpdatesCopyTheEvenRowsThenTheOddRowsAndSendOnce) {
    OverlayEngine overlay(0);
    ASSERT_TRUE(overlay.opened());
    TestEngine& e = overlay.engine();
    ASSERT_EQ(e.EnableCGUpdateField(), 1u);
    void* address = nullptr;
    ASSERT_EQ(e.CgGetBufferAddress(&address), 1u);
    ASSERT_EQ(address, e.BackBuffer()) << "the application draws into the back buffer";
    for (uint32_t y = 0; y < kHeight; ++y) std::fill_n(e.BackBuffer() + y * kWidth, kWidth, 0xFF000000 | y);

    ASSERT_EQ(e.CgUpdateOneField(), 1u);
    for (uint32_t y = 0; y < kHeight; ++y) {
        ASSERT_EQ(overlay.pixels()[y * kWidth + 719], y % 2 == 0 ? (0xFF000000 | y) : 0u) << "row " << y;
    }
    EXPECT_EQ(e.CgFilled().GetCount(), 0u) << "no snapshot after the even field";

    ASSERT_EQ(e.CgUpdateOneField(), 1u);
    EXPECT_EQ(std::memcmp(overlay.pixels(), e.BackBuffer(), kPixels * 4), 0);
    ASSERT_EQ(e.CgFilled().GetCount(), 1u) << "one snapshot after the odd field";
    EXPECT_EQ(std::memcmp(overlay.Take().data, e.BackBuffer(), kPixels * 4), 0);

    ASSERT_EQ(e.DisableCGUpdateField(), 1u);
    ASSERT_EQ(e.CgGetBufferAddress(&address), 1u);
    EXPECT_EQ(address, e.View());
}

TEST(OverlayProtocol, ClearingMakesTheBufferTransparentAndSendsIt) {
    OverlayEngine overlay(0);
    ASSERT_TRUE(overlay.opened());
    std::fill_n(overlay.pixels(), kPixels, 0xFFFFFFFFu);
    ASSERT_EQ(overlay.engine().CgClearScreen(), 1u);
    const std::vector<uint32_t> zero(kPixels, 0);
    EXPECT_EQ(std::memcmp(overlay.pixels(), zero.data(), kPixels * 4), 0);
    EXPECT_EQ(std::memcmp(overlay.Take().data, zero.data(), kPixels * 4), 0);
}

TEST(OverlayProtocol, WithoutClientEventsTheBufferWorkIsDoneAndNothingIsSent) {
    OverlayEngine overlay(1);  // owner only: no client handles
    ASSERT_TRUE(overlay.opened());
    TestEngine& e = overlay.engine();
    ASSERT_EQ(e.ClientRequestEvent(), qn::os::kNullHandle);
    std::fill_n(overlay.pixels(), kPixels, 0x12345678u);
    std::fill_n(e.BackBuffer(), kPixels, 0x9ABCDEF0u);
    const auto start = Clock::now();
    EXPECT_EQ(e.CgUpdateOneFrame(), 0u);
    EXPECT_EQ(e.CgUpdateOneField(), 0u);
    EXPECT_EQ(overlay.pixels()[0], 0x9ABCDEF0u) << "the even field is copied";
    EXPECT_EQ(overlay.pixels()[kWidth], 0x12345678u);
    EXPECT_EQ(e.CgUpdateOneField(), 0u);
    EXPECT_EQ(overlay.pixels()[kWidth], 0x9ABCDEF0u) << "and the odd one";
    EXPECT_EQ(e.CgClearScreen(), 0u);
    EXPECT_EQ(overlay.pixels()[kPixels - 1], 0u) << "the buffer is cleared";
    EXPECT_LT(SecondsSince(start), 0.5) << "nobody is waited for";
    EXPECT_FALSE(WaitForSnapshots(e, 1, 100)) << "no snapshot is taken";
}

TEST(OverlayProtocol, AnUpdateGivesUpWithoutAFreeFrameAndItsLateAnswerDoesNotReleaseTheNext) {
    OverlayEngine overlay(0);
    ASSERT_TRUE(overlay.opened());
    TestEngine& e = overlay.engine();
    // Nobody consumes: the pool runs dry after eight snapshots.
    for (uint32_t i = 0; i < kPool; ++i) ASSERT_EQ(e.CgUpdateOneFrame(), 1u) << "update " << i;
    overlay.GivingUp();
    auto start = Clock::now();
    EXPECT_EQ(e.CgUpdateOneFrame(), 0u);
    EXPECT_GE(SecondsSince(start), kCgGiveUpEarliest);
    EXPECT_LT(SecondsSince(start), kCgGiveUpLatest);

    // A frame comes back, and the snapshot thread answers the request that gave
    // up whenever it gets to it: first while the next update already waits, then
    // (once the snapshot is queued) before or while it waits. Either way that
    // answer is no answer to the next update, which finds no free frame again.
    for (const bool snapshotQueuedFirst : {false, true}) {
        SCOPED_TRACE(snapshotQueuedFirst ? "asked once the snapshot was queued" : "asked at once");
        overlay.Return(overlay.Take());
        if (snapshotQueuedFirst) {
            ASSERT_TRUE(WaitForSnapshots(e, kPool));
        }
        start = Clock::now();
        EXPECT_EQ(e.CgUpdateOneFrame(), 0u) << "released by the stale answer";
        EXPECT_GE(SecondsSince(start), kCgGiveUpEarliest) << "released by the stale answer";
        ASSERT_TRUE(WaitForSnapshots(e, kPool)) << "the late answer's snapshot is queued";
    }

    // With frames returned, updates are answered again.
    overlay.Answered();
    overlay.Return(overlay.Take());
    ASSERT_TRUE(WaitForSnapshots(e, kPool));
    overlay.Return(overlay.Take());
    EXPECT_EQ(e.CgUpdateOneFrame(), 1u);
}

TEST(OverlayProtocol, SwitchesAndTheModePairAnswerOne) {
    OverlayEngine overlay(1);
    ASSERT_TRUE(overlay.opened());
    TestEngine& e = overlay.engine();
    ASSERT_TRUE(e.Overlay()) << "on after the owner's open";
    EXPECT_EQ(e.DisableCgOverlay(), 1u);
    EXPECT_FALSE(e.Overlay());
    EXPECT_EQ(e.EnableCgOverlay(), 1u);
    EXPECT_TRUE(e.Overlay());
    uint32_t mode = 77;
    EXPECT_EQ(e.CgSetOverlayMode(3), 1u);
    EXPECT_EQ(e.CgGetOverlayMode(&mode), 1u);
    EXPECT_EQ(mode, 77u) << "the mode is not read back";
}

}  // namespace
