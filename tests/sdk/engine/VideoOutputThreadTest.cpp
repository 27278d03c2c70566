// The video output thread, tick by tick on the simulated card under its manual
// clock: the clock step and resynchronisation (own, adopted, after the clock
// went back), frame pick-up (due times, drops, one media frame a tick,
// recycling by replacement, a change of source), the switch handshake, the
// ring-full wait and its bound, writing off, the overlay frames while the
// layer is off, the recorder taps, the frame snapshot and media switched off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "sdk/base/MemOps.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/OutOfReachStamps.h"
#include "tests/sdk/engine/OutputEngineFixture.h"
#include "tests/support/SimTestEnv.h"

// Runs the engine's output thread body one tick at a time on the test's own thread, so each
// expectation follows from an exact card time. A test queues records by moving them from a pair's
// free queue to its filled queue, brings the manual clock to the tick's target, ticks, and then
// reads the engine's state, counters, queue counts and log. Frame times are mostly built backwards
// from the next tick's time, because a frame is due when its time plus the lead equals that time.
// Second threads appear only where a tick has to block on a full ring.
QN_SIM_TEST_ENVIRONMENT("vout", 1);

namespace {

using qn::test::OutputEngine;
using Engine = CPlayCardMainFunc;
// One frame period in engine time, whose unit is 100 ns: 400000 units are 40 ms, so the 300 frames
// run in SetUp make 12 s.
constexpr int64_t F = 400000;
// The distance between a tick's time and the stamp its frame gets on the card, 3200000 units or
// 320 ms. The same eight frames are the limit beyond which a late clock resynchronises.
constexpr int64_t kLead = 8 * F;

class OutputThread : public CardIoTest {
protected:
    // The base fixture goes first because the engine is built on its board. Card writing starts
    // off, so a test that needs stamps or written frames must switch it on.
    void SetUp() override {
        CardIoTest::SetUp();
        engine = std::make_unique<OutputEngine>(board);
        engine->SetOpenMode(1);
        ASSERT_EQ(engine->Open(1, 1), 1u);
        engine->SetWriteCard(false);
        // Far more than eight frames, so a test's first tick resynchronises to the card time. It
        // also leaves room for times that lie the lead or more in the past, and for a clock set
        // back by 10 s.
        AdvanceFrames(300);  // 12 s of card time
        ASSERT_TRUE(engine->Begin());
    }
    // The reverse of SetUp: the thread side ends, the engine goes, and only then the board it
    // points to.
    void TearDown() override {
        engine->End();
        engine.reset();
        CardIoTest::TearDown();
    }

    int64_t EngineTime() {
        int64_t t = 0;
        engine->GetCardTime(0, &t);
        return t;
    }
    // Moves forward only. A time already reached leaves the clock alone, and the difference never
    // becomes a huge unsigned step.
    void AdvanceEngineTo(int64_t t) {
        const int64_t now = EngineTime();
        if (t > now) clock_->Advance(static_cast<uint64_t>(t - now));
    }
    // The card time the next tick waits for, worked out from the time base and the frames counted
    // since it was set.
    int64_t Target() { return engine->State().timeBase + engine->FramesToTime(engine->State().frameCounter); }
    // A tick once the card clock has reached its target (and the card has room for its frame).
    void Tick() { ASSERT_TRUE(qn::test::TickOnManualClock(*engine, *clock_)); }
    int64_t Now() { return engine->State().now; }
    int64_t LastStamp() { return engine->GetVideoPlaybackChannel(0)->GetLastFrameTimeStamp(); }

    // Moves `count` records of a pair from its free to its filled queue with
    // the given times; their buffers are filled with `word`.
    void Deliver(uint32_t pair, std::initializer_list<int64_t> times, uint32_t word = qn::test::kBlackWord) {
        // Each record leaves the free queue before it enters the filled one, so the pool's total
        // stays constant and the tests can account for every record. Times go in unchecked and in
        // the order given, which lets a test queue times the exchange would refuse.
        for (const int64_t time : times) {
            MediaFrame f{};
            ASSERT_EQ(engine->Free(pair).Peek(&f, 0), 1u);
            engine->Free(pair).RemoveHead();
            f.time = time;
            f.sourceWidth = 720;
            f.sourceHeight = 576;
            // 829440 bytes are 720 x 576 pixels at two bytes each, passed as 207360 words of four
            // bytes.
            CMemOps::Fill128(static_cast<uint32_t*>(f.data), word, 829440 / 4);
            ASSERT_EQ(engine->Filled(pair).Push(f), 1u);
        }
    }
    uint32_t FreeCount(uint32_t pair) { return engine->Free(pair).GetCount(); }
    uint32_t FilledCount(uint32_t pair) { return engine->Filled(pair).GetCount(); }

    std::unique_ptr<OutputEngine> engine;
};

// ------------------------------------------------------------------ clock

TEST_F(OutputThread, TheClockResynchronisesOnlyMoreThanEightFramesBehind) {
    // Stamps are observable only while frames are written; with writing off the last stamp stays
    // 0.
    engine->SetWriteCard(true);
    const int64_t first = EngineTime();
    Tick();
    EXPECT_EQ(Now(), first) << "the first tick past eight frames takes the card time";
    EXPECT_EQ(LastStamp(), first + kLead);
    EXPECT_TRUE(engine->VideoResynced());
    EXPECT_EQ(engine->Counters().resyncs, 1u);

    // Exactly 3200000 units behind. The limit itself still counts as in time, so the tick moves on
    // by one period instead of jumping to the card time.
    AdvanceEngineTo(Target() + kLead);
    ASSERT_TRUE(engine->Tick());
    EXPECT_EQ(engine->Counters().resyncs, 1u) << "exactly eight frames behind is kept";
    EXPECT_EQ(Now(), first + F);

    // The card clock steps in 10 µs, which is 100 engine units, so this is the smallest lateness
    // beyond the limit: 3200100.
    AdvanceEngineTo(Target() + kLead + 100);  // one step of the card clock more
    ASSERT_TRUE(engine->Tick());
    EXPECT_EQ(engine->Counters().resyncs, 2u);
    EXPECT_EQ(Now(), EngineTime());
    EXPECT_EQ(LastStamp(), EngineTime() + kLead);
}

TEST_F(OutputThread, AClockThatWentBackResynchronisesAtTheNextTick) {
    engine->SetWriteCard(true);
    Tick();
    Tick();
    const int64_t before = LastStamp();
    ASSERT_TRUE(qn::cardsim::InjectClockJump(0, -1000000));  // 10 s back
    // The engine is ticked directly because the fixture's Tick would first advance the clock to
    // the old target and so undo the jump.
    ASSERT_TRUE(engine->Tick()) << "no wait for the old target";
    EXPECT_EQ(engine->Counters().resyncs, 2u);
    EXPECT_EQ(Now(), EngineTime());
    EXPECT_EQ(LastStamp(), EngineTime() + kLead) << "written at once, not skipped";
    // Stamps may run backwards across a resynchronisation; a rule that they must rise would hold
    // the output for 10 s.
    EXPECT_LT(LastStamp(), before);
}

TEST_F(OutputThread, TheAudioThreadsResynchronisationIsAdopted) {
    Tick();
    // Three periods on, where an ordinary tick would give one, so the result shows which clock was
    // used. The adopted time becomes the new base with the frame count at zero.
    const int64_t at = Now() + 3 * F;
    engine->RaiseAudioResync(at);
    Tick();
    EXPECT_EQ(Now(), at);
    EXPECT_EQ(engine->State().frameCounter, 0u);
    EXPECT_EQ(engine->Counters().resyncsAdopted, 1u);
    Tick();
    EXPECT_EQ(Now(), at + F);
}

// ------------------------------------------------------------------ pick-up

TEST_F(OutputThread, ACapturedHeadWhoseSuccessorIsDueNowIsKeptAMediaHeadIsDropped) {
    Tick();
    // With N as the next tick's time, N - kLead is due exactly then and N - kLead - F is one
    // period late. Both pairs get the same two times, so the different outcome comes from the
    // stream's own rule.
    const int64_t next = Now() + F;  // the next tick's now
    Deliver(Engine::kCapturedVideoPair, {next - kLead - F, next - kLead});
    Deliver(Engine::kRender0VideoPair, {next - kLead - F, next - kLead});
    engine->SetMediaOn(true);
    qn::test::LogTail log;
    Tick();
    EXPECT_TRUE(engine->State().capturedHeld);
    EXPECT_EQ(FilledCount(Engine::kCapturedVideoPair), 1u) << "its successor waits for the next tick";
    EXPECT_EQ(engine->Counters().capturedDropped, 0u);
    EXPECT_EQ(engine->Counters().mediaDropped, 1u);
    EXPECT_EQ(engine->MediaOnAir().time, next - kLead) << "the successor is on air";
    EXPECT_EQ(log.Count("PlayCardMainfun VideoMedia frame Dropped!"), 1u);
}

TEST_F(OutputThread, WithBothStreamsOffEveryDueFrameIsDroppedAndLoggedOnce) {
    Tick();
    const int64_t next = Now() + F;
    engine->SetCapturedOn(false);
    Deliver(Engine::kCapturedVideoPair, {next - kLead - 2 * F, next - kLead - F, next - kLead});
    Deliver(Engine::kRender0VideoPair, {next - kLead - 2 * F, next - kLead - F, next - kLead});
    qn::test::LogTail log;
    Tick();
    // All three media frames go in one tick, including the one due now, since a stream that is off
    // has nothing to show.
    EXPECT_EQ(engine->Counters().mediaDropped, 3u);
    EXPECT_EQ(engine->Counters().capturedDropped, 2u) << "a captured head whose successor is due now waits";
    Tick();
    EXPECT_EQ(engine->Counters().capturedDropped, 3u);
    // Both pools are whole again: a stream that is off must still hand its records back, or its
    // source would run out of buffers.
    EXPECT_EQ(FreeCount(Engine::kCapturedVideoPair), 8u);
    EXPECT_EQ(FreeCount(Engine::kRender0VideoPair), 8u);
    EXPECT_EQ(log.Count("PlayCardMainfun VideoMedia frame Dropped!"), 1u) << "a run is logged once";
    EXPECT_EQ(log.Count(" @@@@  Card 0  @@@ PlayCardMainfun VideoCapture frame Dropped!"), 1u);
}

TEST_F(OutputThread, ACapturedHeadNotYetDueStaysAndIsCounted) {
    Tick();
    // A frame with this time is due when the tick's time reaches Now() + 13 F. The next tick is at
    // Now() + F, twelve periods too early.
    Deliver(Engine::kCapturedVideoPair, {Now() + 5 * F});
    qn::test::LogTail log;
    Tick();
    EXPECT_EQ(FilledCount(Engine::kCapturedVideoPair), 1u);
    EXPECT_EQ(engine->Counters().capturedNotDue, 1u);
    EXPECT_TRUE(log.Has(" @@@ Card 0 @@@  PlayCardMainfun VideoCapture frametime > cardtimes!"));
}

TEST_F(OutputThread, OneMediaFrameATickAndTheShownOneGoesBackWhenReplaced) {
    engine->SetMediaOn(true);
    Tick();
    const int64_t next = Now() + F;
    Deliver(Engine::kRender0VideoPair, {next - kLead, next - kLead + F, next - kLead + 2 * F});
    struct Want {
        uint32_t free, filled;
    };
    // Of eight records three are queued, leaving five free. The first tick puts one on air (5
    // free, 2 filled); each later tick returns the one it replaces (6 and 1, then 7 and 0). The
    // last stays out because nothing has replaced it.
    for (const Want want : {Want{5, 2}, Want{6, 1}, Want{7, 0}}) {
        Tick();
        EXPECT_EQ(FreeCount(Engine::kRender0VideoPair), want.free);
        EXPECT_EQ(FilledCount(Engine::kRender0VideoPair), want.filled);
    }
    EXPECT_EQ(engine->MediaOnAir().time, next - kLead + 2 * F);
}

// Stamps at the ends of the 64-bit range, with and without a time base: the
// exchange refuses them and the record stays lent, and the frames before and
// after go on air in their own periods.
TEST_F(OutputThread, FramesStampedBeyondTheClocksReachAreRefusedAndTheirNeighboursPlayInTime) {
    constexpr int64_t kBase = qn::test::kStampTimeBase;
    constexpr int64_t kStart = qn::test::kStampStartPosition;
    engine->SetMediaOn(true);
    engine->SetTimeBase(kBase, kStart);
    Tick();
    for (const qn::test::OutOfReachStamp& r : qn::test::kOutOfReachStamps) {
        SCOPED_TRACE(r.name);
        // Stream times that leave the exchange as the card times `card`.
        const auto hand = [&](int64_t card, bool rebase, int64_t raw) -> uint32_t {
            // Returns the exchange's answer, 1 for taken and 0 for refused, or 2 when no buffer
            // was lent, so that a missing buffer can't pass for a refusal.
            MediaFrame f{};
            if (engine->Render0GetVideoFrameBuffer(&f) != 1) return 2;
            // A raw stamp goes in unchanged. Otherwise the wanted card time is converted back to
            // stream time: less the base, plus the start position, or as it is for a row without a
            // time base.
            f.time = raw != 0 ? raw : (r.base ? card - kBase + kStart : card);
            f.rebase = rebase ? 1 : 0;
            f.sourceWidth = 720;
            f.sourceHeight = 576;
            return engine->Render0RenderOneVideoFrame(f);
        };
        if (!r.base) engine->SetTimeBase(0, 0);
        const int64_t a = Now() + F - kLead;  // due at the next tick
        ASSERT_EQ(hand(a, true, 0), 1u);
        EXPECT_EQ(hand(0, false, r.stamp), 0u) << "refused";
        EXPECT_EQ(FilledCount(Engine::kRender0VideoPair), 1u) << "nothing queued";
        ASSERT_EQ(hand(a + F, false, 0), 1u) << "the record stays lent and takes a good time";
        // Counted afresh for each row, since the counter runs on through the whole table.
        const uint64_t dropped = engine->Counters().mediaDropped;
        Tick();
        EXPECT_EQ(engine->MediaOnAir().time, a);
        Tick();
        EXPECT_EQ(engine->MediaOnAir().time, a + F);
        EXPECT_EQ(engine->Counters().mediaDropped, dropped) << "both in their periods";
        // Restores the base for the next row, which clears it only if it needs to.
        engine->SetTimeBase(kBase, kStart);
    }
}

// A far-future frame that reached the queue some other way waits there: the
// frame before it goes on air in its period, not dropped for it.
TEST_F(OutputThread, AFarFutureFrameInTheQueueWaitsAndItsPredecessorPlays) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    engine->SetMediaOn(true);
    Tick();
    const int64_t a = Now() + F - kLead;
    // Adding the lead to kMax - 1 would overflow 64 bits, so the successor's due test must not
    // treat the sum as a time in the past and drop the head for it.
    Deliver(Engine::kRender0VideoPair, {a, kMax - 1});
    Tick();
    EXPECT_EQ(engine->MediaOnAir().time, a);
    EXPECT_EQ(engine->Counters().mediaDropped, 0u);
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(engine->MediaOnAir().time, a) << "held as the far future";
    EXPECT_EQ(FilledCount(Engine::kRender0VideoPair), 1u);
    // The times also fall from head to successor, so neither the size of the times nor their order
    // may release the head.
    Deliver(Engine::kCapturedVideoPair, {kMax, kMax - 1});
    Tick();
    EXPECT_EQ(FilledCount(Engine::kCapturedVideoPair), 2u) << "captured frames wait as well";
}

TEST_F(OutputThread, AMediaSizeThatDoesNotFitItsBufferIsTakenAsTheRaster) {
    engine->SetMediaOn(true);
    Tick();
    MediaFrame f{};
    ASSERT_EQ(engine->Free(Engine::kRender0VideoPair).Peek(&f, 0), 1u);
    engine->Free(Engine::kRender0VideoPair).RemoveHead();
    f.time = Now() + F - kLead;
    // At two bytes a pixel this claims 32000000 bytes. The record is moved by hand because Deliver
    // always writes the raster size. The frame must still go on air; only its size is replaced.
    f.sourceWidth = 4000;
    f.sourceHeight = 4000;
    engine->Filled(Engine::kRender0VideoPair).Push(f);
    Tick();
    EXPECT_EQ(engine->MediaOnAir().time, f.time);
    EXPECT_EQ(engine->State().mediaSize.cx, 720);
    EXPECT_EQ(engine->State().mediaSize.cy, 576);
}

TEST_F(OutputThread, ASwitchIsTakenOnceTheLeavingGraphIsEmptyWithTheCuedWindowsFromItsFirstFrame) {
    engine->SetMediaOn(true);
    Tick();
    // Graph 0 has frames for N and N + F, graph 1 for N + F and N + 2F. The first two ticks use up
    // graph 0, so the third, at N + 2F, finds it empty and switches. Graph 1's first frame is late
    // by then and is passed over for its second.
    const int64_t next = Now() + F;
    Deliver(Engine::kRender0VideoPair, {next - kLead, next - kLead + F});
    Deliver(Engine::kRender1VideoPair, {next - kLead + F, next - kLead + 2 * F});
    const QnRect dest{8, 0, 360, 288};
    engine->SetNextWindows(QnRect{0, 0, 0, 0}, dest, QnRect{0, 0, 720, 576});
    engine->RaiseSwitch(1);
    Tick();
    Tick();
    EXPECT_TRUE(engine->SwitchPending()) << "graph 0 still had a frame at the second tick";
    EXPECT_EQ(engine->OutputGraph(), 0u);
    // The cued windows must not touch the leaving graph's last frames, so the destination is still
    // the full 720 wide.
    EXPECT_EQ(engine->MediaDveDestNow().right, 720);
    Tick();
    EXPECT_FALSE(engine->SwitchPending());
    EXPECT_EQ(engine->OutputGraph(), 1u);
    EXPECT_EQ(engine->MediaOnAir().time, next - kLead + 2 * F) << "the due frame of graph 1";
    EXPECT_EQ(engine->MediaDveDestNow().right, dest.right);
    // The frame graph 0 had on air goes back to graph 0's pool even though graph 1's frame
    // replaced it.
    EXPECT_EQ(FreeCount(Engine::kRender0VideoPair), 8u);
}

TEST_F(OutputThread, AStopWithASwitchPendingAcknowledgesIt) {
    engine->SetMediaOn(true);
    Tick();
    // Frames left in graph 0 rule out an ordinary switch, so only the stop can clear the request.
    Deliver(Engine::kRender0VideoPair, {Now(), Now() + F});
    engine->RaiseSwitch(1);
    engine->Stop();
    ASSERT_TRUE(engine->Tick());
    EXPECT_FALSE(engine->SwitchPending());
}

TEST_F(OutputThread, AChangeOfSourceGivesTheHeldFrameBackToItsOwnPool) {
    Tick();
    Deliver(Engine::kCapturedVideoPair, {Now() + F - kLead});
    Tick();
    ASSERT_EQ(FreeCount(Engine::kCapturedVideoPair), 7u);
    engine->SetVideoSourceWord(0x80000006u, FrameSize{1920, 1080});
    Deliver(Engine::kRenderCaptureVideoPair, {Now() + F - kLead});
    Tick();
    // The total for the two pairs is the same wherever the record goes; 8 and 7 show it went home,
    // where 7 and 8 would mean the wrong pool.
    EXPECT_EQ(FreeCount(Engine::kCapturedVideoPair), 8u);
    EXPECT_EQ(FreeCount(Engine::kRenderCaptureVideoPair), 7u);
    // The record itself says 720 x 576, so the picture size here comes from the source setting.
    EXPECT_EQ(engine->State().capturedSize.cx, 1920);
    Deliver(Engine::kRenderCaptureVideoPair, {Now() + F - kLead});
    Tick();
    EXPECT_EQ(FreeCount(Engine::kRenderCaptureVideoPair), 7u) << "replaced within its pair";
}

// ------------------------------------------------------------------ the card write

TEST_F(OutputThread, WithWritingOnEveryTicksFrameGoesOnAirOnePeriodApart) {
    engine->SetWriteCard(true);
    std::vector<int64_t> stamps;
    for (int i = 0; i < 20; ++i) {
        Tick();
        stamps.push_back(LastStamp());
    }
    EXPECT_EQ(engine->Counters().framesWritten, 20u);
    EXPECT_EQ(engine->Counters().writesAbandoned, 0u);
    // A stamp lies eight frames after its tick, so twelve more frames are enough to play the last
    // one.
    AdvanceFrames(12);  // the last frame's stamp passes
    std::vector<int64_t> played;
    for (const qn::cardsim::PlayoutEntry& e : qn::cardsim::GetPlayoutLog(0, qn::cardsim::FpgaRing::VideoPlayback, 0)) {
        played.push_back(static_cast<int64_t>(e.presentationTime) * 100);
    }
    // Comparing whole lists catches a missing, repeated or reordered frame as well as a wrong
    // stamp.
    EXPECT_EQ(played, stamps) << "every tick's frame on air, in order";
    for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_EQ(stamps[i] - stamps[i - 1], F) << i;
}

TEST_F(OutputThread, ARingFullForAFewFramesIsWaitedForAndTheClockThenResynchronises) {
    engine->SetWriteCard(true);
    Tick();
    // Twelve frames are longer than the eight the clock may fall behind, so the wait ends in a
    // write but leaves the next tick too late to keep its time base.
    ASSERT_TRUE(qn::cardsim::SetStuckFull(0, qn::cardsim::FpgaRing::VideoPlayback, 0, 12));
    AdvanceEngineTo(Target());
    std::atomic<bool> done{false};
    // The tick blocks this thread and the clock moves only when told to, so another thread has to
    // play the card. Its 40 steps cover the 12 needed and still end if the tick never returns.
    std::thread card([&] {
        for (int i = 0; i < 40 && !done.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            AdvanceFrames(1);
        }
    });
    ASSERT_TRUE(engine->Tick());
    done = true;
    card.join();
    EXPECT_EQ(engine->Counters().writesAbandoned, 0u);
    EXPECT_EQ(engine->Counters().framesWritten, 2u);
    Tick();
    EXPECT_EQ(engine->Counters().resyncs, 2u) << "the clock had moved on by more than eight frames";
}

TEST_F(OutputThread, ARingStuckBeyondTheBoundGivesTheFrameUpAndLetsTheLockThrough) {
    engine->SetWriteCard(true);
    // Must stay well above the other thread's 30 ms sleep, so that the lock is asked for while the
    // tick is still waiting for room.
    engine->SetPlaybackRoomWait(100);
    Tick();
    ASSERT_TRUE(qn::cardsim::SetStuckFull(0, qn::cardsim::FpgaRing::VideoPlayback, 0, 1000000));
    qn::test::LogTail log;
    AdvanceEngineTo(Target());
    std::atomic<bool> locked{false};
    std::thread app([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        engine->VideoPlayLock();
        locked = true;
        engine->VideoPlayUnlock();
    });
    ASSERT_TRUE(engine->Tick());
    // Returns only once the other thread has had the lock, so a tick that kept it for good would
    // hang here.
    app.join();
    EXPECT_TRUE(locked.load());
    Tick();
    EXPECT_EQ(engine->Counters().writesAbandoned, 2u);
    EXPECT_EQ(log.Count("Video write card FAILED!"), 1u) << "once for the episode";
    ASSERT_TRUE(qn::cardsim::SetStuckFull(0, qn::cardsim::FpgaRing::VideoPlayback, 0, 0));
    Tick();
    // The first tick and this one; the two frames given up in between are not counted as written.
    EXPECT_EQ(engine->Counters().framesWritten, 2u) << "writes resume";
}

TEST_F(OutputThread, WithWritingOffPreviewsTapsAndSnapshotsGoOn) {
    engine->SetRecordOutput(true, 0);
    ASSERT_EQ(engine->RequestSnapshot(L"off.bmp"), 1u);
    Tick();
    Tick();
    EXPECT_EQ(engine->Counters().framesWritten, 0u);
    EXPECT_EQ(LastStamp(), 0);
    // One tap for each tick, but one snapshot for the one request.
    EXPECT_EQ(engine->Taps().size(), 2u);
    EXPECT_EQ(engine->Snapshots().size(), 1u);
    EXPECT_EQ(qn::os::WaitForSingleObject(engine->PreviewEvent(), 0), qn::os::WaitResult::Signaled);
    EXPECT_EQ(engine->PreviewFrame(0)[0], qn::test::kBlackWord);
}

// ------------------------------------------------------------------ taps, snapshot, media off

TEST_F(OutputThread, TheTapTakesTheOverlayGraphicsOnlyWhenRecordingThem) {
    engine->SetOverlay(true);
    MediaFrame overlay{};
    ASSERT_EQ(engine->Free(Engine::kCgPair).Peek(&overlay, 0), 1u);
    engine->Free(Engine::kCgPair).RemoveHead();
    // The overlay has four bytes a pixel, 720 x 576 x 4 = 1658880, twice the size of a video
    // frame.
    CMemOps::Fill128(static_cast<uint32_t*>(overlay.data), 0xFFFFFFFFu, 1658880 / 4);
    engine->Filled(Engine::kCgPair).Push(overlay);
    // Not a multiple of a frame period, so a tap time that left out the start offset would show.
    const int64_t start = 123;
    engine->SetRecordOutput(true, start);
    struct Row {
        bool recordCg;
        bool white;
    };
    // No second overlay frame is delivered: the one taken in the first row stays shown and is laid
    // again in the second, so only the recording flag differs.
    for (const Row row : {Row{false, false}, Row{true, true}}) {
        engine->SetRecordCg(row.recordCg);
        Tick();
        const auto taps = engine->Taps();
        ASSERT_FALSE(taps.empty());
        EXPECT_EQ(taps.back().firstWord != qn::test::kBlackWord, row.white) << "recordCg " << row.recordCg;
        EXPECT_EQ(taps.back().time, Now() + kLead - start);
        EXPECT_EQ(taps.back().size, 829440u);
    }
    EXPECT_EQ(FilledCount(Engine::kCgPair), 0u);
}

TEST_F(OutputThread, WithTheOverlayOffOnlyTheNewestWaitingFrameIsKeptAndTheShownOneStays) {
    // Reads the engine's state at each call, so it follows the shown frame when that is replaced.
    const auto shownWord = [&] { return *static_cast<const uint32_t*>(engine->State().overlay.data); };
    engine->SetOverlay(false);
    // Eight records: three queued leave five free. The tick shows one, keeps the newest of the
    // other two and returns the third, giving 6 free, 1 filled and 1 shown.
    Deliver(Engine::kCgPair, {0, 0, 0}, 0xA);
    Tick();  // the first tick still takes a frame, then the layer is off
    EXPECT_EQ(shownWord(), 0xAu);
    EXPECT_EQ(FilledCount(Engine::kCgPair), 1u);
    EXPECT_EQ(FreeCount(Engine::kCgPair), 6u);
    // Now 4 are free and 3 filled. The tick returns the two older ones, the 0xA left waiting and
    // the first 0xB, so the counts are back at 6 and 1.
    Deliver(Engine::kCgPair, {0, 0}, 0xB);
    Tick();
    EXPECT_EQ(shownWord(), 0xAu) << "no new frame is taken while off";
    EXPECT_EQ(FilledCount(Engine::kCgPair), 1u);
    EXPECT_EQ(FreeCount(Engine::kCgPair), 6u) << "the snapshot side never runs dry";
    MediaFrame newest{};
    ASSERT_EQ(engine->Filled(Engine::kCgPair).Peek(&newest, 0), 1u);
    EXPECT_EQ(*static_cast<const uint32_t*>(newest.data), 0xBu);

    engine->SetOverlay(true);
    // This tick still shows 0xA; the waiting 0xB is on show only after the next.
    Tick();  // lays the held frame and asks for the next
    Tick();
    EXPECT_EQ(shownWord(), 0xBu);
    EXPECT_EQ(FilledCount(Engine::kCgPair), 0u);
    EXPECT_EQ(FreeCount(Engine::kCgPair), 7u) << "the pool is whole: seven free, one shown";
}

TEST_F(OutputThread, TheSnapshotHasItsOwnFrameAndIsWrittenOutsideTheLocks) {
    ASSERT_EQ(engine->RequestSnapshot(L"frame.bmp"), 1u);
    // The second tick shows that the first used the request up.
    Tick();
    Tick();
    const auto shots = engine->Snapshots();
    ASSERT_EQ(shots.size(), 1u) << "one request, one file";
    EXPECT_EQ(shots[0].file, L"frame.bmp");
    EXPECT_TRUE(shots[0].locksFree);
    EXPECT_TRUE(shots[0].ownBuffer);
    EXPECT_EQ(shots[0].width, 720);
    EXPECT_EQ(shots[0].pixels[3], 255) << "opaque";
}

TEST_F(OutputThread, MediaSwitchedOffBlackensThePictureOnAirAtTheNextComposition) {
    engine->SetMediaOn(true);
    Tick();
    Deliver(Engine::kRender0VideoPair, {Now() + F - kLead}, 0x80EB80EBu);
    Tick();
    // The copied record points at the same buffer, so later reads through it see what the engine
    // does to the picture.
    const MediaFrame onAir = engine->MediaOnAir();
    ASSERT_EQ(static_cast<uint32_t*>(onAir.data)[0], 0x80EB80EBu);
    EXPECT_EQ(engine->DisableMediaFilePlayback(), 1u);
    // The output thread may be reading this buffer, so switching off only leaves word and the next
    // tick does the blackening.
    EXPECT_EQ(static_cast<uint32_t*>(onAir.data)[0], 0x80EB80EBu) << "not from the caller's thread";
    Tick();
    EXPECT_EQ(static_cast<uint32_t*>(onAir.data)[0], qn::test::kBlackWord);
}

// The engine is neither opened nor begun, so there is no picture on air to blacken and both calls
// must still succeed.
TEST(MediaSwitch, WithoutAThreadOnlyTheFlagChanges) {
    qn::test::EngineTestBoard board;
    OutputEngine engine(&board);
    EXPECT_EQ(engine.EnableMediaFilePlayback(), 1u);
    EXPECT_EQ(engine.DisableMediaFilePlayback(), 1u);
    EXPECT_EQ(engine.MediaOnAir().data, nullptr);
}

}  // namespace
