// The renderer frame exchange on an owner engine whose output thread idles:
// re-basing per stream, lending the free head, the bounds of a Get, records
// handed back, the capture graph's audio that nobody reads; and the frame
// clock's conversion. A Get's bound is card time (CardTimeBound.h).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/engine/OutputEngineFixture.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/WaitUntil.h"

// Runs the exchange as a renderer does: a Get lends the record at the head of a stream's free
// queue, the caller fills it in, and a RenderOne call moves it to the filled queue with its time
// re-based. The tests stand in for the output, taking the filled head and pushing it back to the
// free queue, so that a pair has its 8 records again for the next round. Gets that find nothing
// free are timed on the wall clock, and two tests put the producer on a second thread.
QN_SIM_TEST_ENVIRONMENT("exchange", 1);

namespace {

using qn::test::OutputEngine;
using Clock = std::chrono::steady_clock;
using Engine = CPlayCardMainFunc;

int64_t ElapsedMs(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class Exchange : public ::testing::Test {
protected:
    void SetUp() override {
        engine.SetOpenMode(1);
        ASSERT_EQ(engine.Open(1, 1), 1u);
    }

    // Declared before the engine, which keeps to its address: members are destroyed in reverse
    // order, so the board outlives the engine.
    qn::test::EngineTestBoard board;
    OutputEngine engine{&board};
};

enum Stream { kR0Video, kR1Audio, kCaptureVideo };

// One hand-over and the time it should come out with. Without setBase, base and start are ignored
// and the last base set stays on offer.
struct Step {
    const char* what;
    Stream stream;
    bool setBase;
    int64_t base, start;
    int64_t time;
    uint32_t rebase;
    int64_t want;
};

// The steps share one engine and depend on their order. A flagged frame comes out at base + time -
// start: 10000000 + 2400000 - 2000000 = 10400000. The second step offers a new base without the
// flag, so the old one still applies and 2800000 gives 10800000. The fourth raises the flag on
// another stream and picks up the newer base: 50000000 + 3000000 = 53000000.
const Step kSteps[] = {
    {"a flagged frame takes the base", kR0Video, true, 10000000, 2000000, 2400000, 1, 10400000},
    {"an unflagged one keeps it across a new base", kR0Video, true, 50000000, 0, 2800000, 0, 10800000},
    {"the first unflagged frame of a stream keeps its time", kR1Audio, false, 0, 0, 1234, 0, 1234},
    {"another stream takes the base of its own flagged frame", kR1Audio, false, 0, 0, 3000000, 1, 53000000},
    {"the capture graph's frames keep their times", kCaptureVideo, true, 90000000, 5, 777, 1, 777},
};

TEST_F(Exchange, EachPlaybackStreamRebasesOnlyOnItsOwnFlaggedFrames) {
    for (const Step& step : kSteps) {
        if (step.setBase) engine.SetTimeBase(step.base, step.start);
        const uint32_t pair = step.stream == kR0Video   ? Engine::kRender0VideoPair
                              : step.stream == kR1Audio ? Engine::kRender1AudioPair
                                                        : Engine::kRenderCaptureVideoPair;
        MediaFrame f{};
        const auto get = step.stream == kR0Video   ? &Engine::Render0GetVideoFrameBuffer
                         : step.stream == kR1Audio ? &Engine::Render1GetAudioFrameBuffer
                                                   : &Engine::RenderCaptureGetVideoFrameBuffer;
        const auto put = step.stream == kR0Video   ? &Engine::Render0RenderOneVideoFrame
                         : step.stream == kR1Audio ? &Engine::Render1RenderOneAudioFrame
                                                   : &Engine::RenderCaptureRenderOneVideoFrame;
        ASSERT_EQ((engine.*get)(&f), 1u) << step.what;
        f.time = step.time;
        f.rebase = step.rebase;
        f.end = 1;
        f.sourceWidth = 352;
        ASSERT_EQ((engine.*put)(f), 1u) << step.what;
        MediaFrame out{};
        ASSERT_EQ(engine.Filled(pair).Peek(&out, 0), 1u) << step.what;
        engine.Filled(pair).RemoveHead();
        EXPECT_EQ(out.time, step.want) << step.what;
        EXPECT_EQ(out.rebase, step.rebase) << step.what << ": the flag stays set";
        EXPECT_EQ(out.end, 1u) << step.what;
        EXPECT_EQ(out.sourceWidth, 352) << step.what;
        engine.Free(pair).Push(out);
    }
    // SetTimeBase was called twice more after this stream's flagged frame, with 50000000 and
    // 90000000, and neither may reach it.
    EXPECT_EQ(engine.StreamBase(0), 10000000) << "the video stream of graph 0 kept its base";
}

// Two Gets with no Render between them show the same buffer and leave the free count at 8: a
// record leaves the free queue when it is handed back, not when it is lent. The millisecond passes
// even though a record is free at once.
TEST_F(Exchange, GetLendsTheFreeHeadWithoutRemovingItAfterAtLeastAMillisecond) {
    MediaFrame a{}, b{};
    for (MediaFrame* f : {&a, &b}) {
        const auto start = Clock::now();
        ASSERT_EQ(engine.Render0GetVideoFrameBuffer(f), 1u);
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count(), 1000);
    }
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(engine.Free(Engine::kRender0VideoPair).GetCount(), 8u);
}

// RenderOne takes the record by value, so a caller can change its data pointer. What gets queued
// must still point at the buffer of the free head, or a foreign address would enter the pair and
// go round with it.
TEST_F(Exchange, AHandedBackRecordKeepsThePoolBufferOfTheHeadItRetires) {
    MediaFrame lent{};
    ASSERT_EQ(engine.Render0GetVideoFrameBuffer(&lent), 1u);
    MediaFrame forged = lent;
    static uint8_t foreign[64];
    forged.data = foreign;
    ASSERT_EQ(engine.Render0RenderOneVideoFrame(forged), 1u);
    MediaFrame out{};
    ASSERT_EQ(engine.Filled(Engine::kRender0VideoPair).Peek(&out, 0), 1u);
    EXPECT_EQ(out.data, lent.data);
    EXPECT_TRUE(engine.PoolHolds(Engine::kRender0VideoPair, out.data));
}

// Eight rounds move the whole pair to the filled queue. The ninth RenderOne finds no free head,
// returns 0 and leaves the filled count at 8.
TEST_F(Exchange, WithNothingToRetireRenderOnePushesNothing) {
    MediaFrame f{};
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(engine.Render1GetVideoFrameBuffer(&f), 1u);
        ASSERT_EQ(engine.Render1RenderOneVideoFrame(f), 1u);
    }
    EXPECT_EQ(engine.Render1RenderOneVideoFrame(f), 0u);
    EXPECT_EQ(engine.Filled(Engine::kRender1VideoPair).GetCount(), 8u);
}

// One producer a stream: a Render hands back the record the last Get lent,
// once. Each row runs on a fresh pair of every stream kind.
TEST_F(Exchange, ARenderRetiresOnlyTheLentRecordAndOnlyOnce) {
    struct Stream {
        const char* name;
        uint32_t pair;
        uint32_t (Engine::*get)(MediaFrame*);
        uint32_t (Engine::*put)(MediaFrame);
    };
    const Stream streams[] = {
        {"Render0 video", Engine::kRender0VideoPair, &Engine::Render0GetVideoFrameBuffer,
         &Engine::Render0RenderOneVideoFrame},
        {"Render1 audio", Engine::kRender1AudioPair, &Engine::Render1GetAudioFrameBuffer,
         &Engine::Render1RenderOneAudioFrame},
        {"capture video", Engine::kRenderCaptureVideoPair, &Engine::RenderCaptureGetVideoFrameBuffer,
         &Engine::RenderCaptureRenderOneVideoFrame},
    };
    enum Op { kGet, kPut };
    struct Row {
        const char* name;
        std::vector<Op> ops;
        std::vector<uint32_t> results;
        uint32_t filled;
    };
    Row many{"a record handed back 64 times", {kGet}, {1, 1}, 1};
    many.ops.insert(many.ops.end(), 64, kPut);
    many.results.insert(many.results.end(), 63, 0u);
    // The Render without a Get comes first, while nothing of the stream has been lent yet. After
    // two Gets one Render succeeds, since the second Get lent the same head again.
    const Row rows[] = {
        {"a Render without a Get", {kPut}, {0}, 0},
        {"a record handed back twice", {kGet, kPut, kPut}, {1, 1, 0}, 1},
        {"two Gets, then one Render", {kGet, kGet, kPut}, {1, 1, 1}, 1},
        many,
    };
    for (const Stream& st : streams) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(st.name) + ": " + r.name);
            MediaFrame lent{};
            for (std::size_t i = 0; i < r.ops.size(); ++i) {
                const uint32_t got = r.ops[i] == kGet ? (engine.*st.get)(&lent) : (engine.*st.put)(lent);
                EXPECT_EQ(got, r.results[i]) << "step " << i;
            }
            EXPECT_EQ(engine.Filled(st.pair).GetCount(), r.filled) << "one frame queued at most";
            // Every record is still in the pair: nothing lost, nothing doubled.
            MediaFrame out{};
            // Peek returns 0 on an empty queue, which ends the loop. Moving the frames back lets
            // the free count be checked and gives the next row a full free queue.
            while (engine.Filled(st.pair).Peek(&out, 0)) {
                EXPECT_EQ(out.data, lent.data);
                engine.Filled(st.pair).RemoveHead();
                engine.Free(st.pair).Push(out);
            }
            EXPECT_EQ(engine.Free(st.pair).GetCount(), 8u);
        }
    }
}

// Times the card clock can never reach, straight or after a stream's base:
// refused, the record stays lent and the stream's base stays as it was.
TEST_F(Exchange, ATimeBeyondTheClocksReachIsRefusedAndTheRecordStaysLent) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kReach = int64_t{1} << 62;
    struct Row {
        const char* name;
        Stream stream;
        uint32_t rebase;
        int64_t base, start, time;
        uint32_t result;
    };
    // With base 10000000 and start 2000000 a time moves up by 8000000, so kReach - 7999999 lands
    // on kReach + 1 and is refused, though the time as given is in reach. The flagged rows at the
    // ends of the range would overflow 64 bits when re-based, so the refusal can't wait for the
    // finished sum.
    const Row rows[] = {
        {"INT64_MAX", kR0Video, 0, 0, 0, kMax, 0},
        {"INT64_MAX - 1", kR1Audio, 0, 0, 0, kMax - 1, 0},
        {"INT64_MIN", kR0Video, 0, 0, 0, kMin, 0},
        {"INT64_MAX on a base", kR0Video, 1, 10000000, 2000000, kMax, 0},
        {"INT64_MAX - 1 on a base", kR1Audio, 1, 10000000, 2000000, kMax - 1, 0},
        {"INT64_MIN past a start position", kR1Audio, 1, 0, 2000000, kMin, 0},
        {"the last time in reach", kR0Video, 1, 0, 0, kReach, 1},
        {"just past it after the base", kR1Audio, 1, 10000000, 2000000, kReach - 7999999, 0},
        {"the capture graph's INT64_MAX", kCaptureVideo, 0, 0, 0, kMax, 0},
        {"the capture graph's INT64_MIN", kCaptureVideo, 0, 0, 0, kMin, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        engine.SetTimeBase(r.base, r.start);
        const uint32_t pair = r.stream == kR0Video   ? Engine::kRender0VideoPair
                              : r.stream == kR1Audio ? Engine::kRender1AudioPair
                                                     : Engine::kRenderCaptureVideoPair;
        const auto get = r.stream == kR0Video   ? &Engine::Render0GetVideoFrameBuffer
                         : r.stream == kR1Audio ? &Engine::Render1GetAudioFrameBuffer
                                                : &Engine::RenderCaptureGetVideoFrameBuffer;
        const auto put = r.stream == kR0Video   ? &Engine::Render0RenderOneVideoFrame
                         : r.stream == kR1Audio ? &Engine::Render1RenderOneAudioFrame
                                                : &Engine::RenderCaptureRenderOneVideoFrame;
        // Read anew for each row, because the accepted retry of an earlier one may have moved it:
        // after "INT64_MAX - 1 on a base" the Render1 stream holds 10000000, and the INT64_MIN
        // row, which offers base 0, must leave that in place until its own retry.
        const int64_t baseBefore = engine.StreamBase(r.stream == kR0Video ? 0 : 3);
        MediaFrame f{};
        ASSERT_EQ((engine.*get)(&f), 1u);
        f.time = r.time;
        f.rebase = r.rebase;
        EXPECT_EQ((engine.*put)(f), r.result);
        if (r.result == 0) {
            EXPECT_EQ(engine.Filled(pair).GetCount(), 0u);
            if (r.stream != kCaptureVideo) {
                EXPECT_EQ(engine.StreamBase(r.stream == kR0Video ? 0 : 3), baseBefore) << "the base is not taken";
            }
            // The flag is kept, so in the flagged rows this retry does take the base. No second
            // Get is needed, as the refusal did not end the loan.
            f.time = 1000;
            EXPECT_EQ((engine.*put)(f), 1u) << "the same record, handed back with a time in reach";
        }
        MediaFrame out{};
        ASSERT_EQ(engine.Filled(pair).Peek(&out, 0), 1u);
        EXPECT_EQ(out.data, f.data);
        engine.Filled(pair).RemoveHead();
        engine.Free(pair).Push(out);
    }
}

// With all 8 records filled and nobody freeing one, the Get waits out its 60 ms and returns 0. The
// upper limit shows that the bound set here was used.
TEST_F(Exchange, GetGivesUpAfterItsBoundWhenEveryRecordIsFilled) {
    engine.SetFrameBufferWait(60);
    MediaFrame f{};
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(engine.Render0GetAudioFrameBuffer(&f), 1u);
        ASSERT_EQ(engine.Render0RenderOneAudioFrame(f), 1u);
    }
    const auto start = Clock::now();
    EXPECT_EQ(engine.Render0GetAudioFrameBuffer(&f), 0u);
    EXPECT_GE(ElapsedMs(start), 59);  // whole milliseconds on both sides
    EXPECT_LT(ElapsedMs(start), 1000);
}

// An engine whose look at the card clock holds one thread until the test lets
// it go: as a busy machine keeps a producer from running between its look at
// the free queue and its look at the clock.
class HeldClockLookEngine : public OutputEngine {
public:
    using OutputEngine::OutputEngine;
    // A default thread id matches no running thread, so nobody is held until the producer stores
    // its own.
    std::atomic<std::thread::id> held{};
    std::atomic<bool> inLook{false};
    std::atomic<bool> release{false};
    // The held thread spins first and reads the time after its release, so it sees how late it has
    // become. Other threads pass straight through, and so does the producer once release is set.
    uint32_t GetCardTime(uint32_t channel, int64_t* time) override {
        if (std::this_thread::get_id() == held.load()) {
            inLook = true;
            while (!release.load()) std::this_thread::yield();
        }
        return OutputEngine::GetCardTime(channel, time);
    }
};

// When the clock says that the bound is over, a Get has to look at the free queue once more before
// it gives up. Otherwise a producer that was merely scheduled late would return 0 with a record
// free.
TEST(ExchangeHeldProducer, AGetKeptFromRunningPastItsBoundTakesTheRecordFreedMeanwhile) {
    qn::test::EngineTestBoard board;
    HeldClockLookEngine engine(&board);
    engine.SetOpenMode(1);
    ASSERT_EQ(engine.Open(1, 1), 1u);
    constexpr uint32_t kBoundMs = 20;
    engine.SetFrameBufferWait(kBoundMs);
    const uint32_t pair = Engine::kRender0AudioPair;
    MediaFrame f{};
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(engine.Render0GetAudioFrameBuffer(&f), 1u);
        ASSERT_EQ(engine.Render0RenderOneAudioFrame(f), 1u);
    }
    const Clock::time_point began = Clock::now();
    std::atomic<uint32_t> got{9};
    std::thread producer([&] {
        // Stored inside the thread and ahead of its Get, so that the Get's first look at the clock
        // is the one held.
        engine.held = std::this_thread::get_id();
        MediaFrame g{};
        got = engine.Render0GetAudioFrameBuffer(&g);
    });
    // The producer found every record filled and is held at the clock; the
    // output takes a frame and frees its record, and the bound runs out.
    ASSERT_TRUE(qn::test::WaitUntil([&] { return engine.inLook.load(); }));
    MediaFrame out{};
    ASSERT_EQ(engine.Filled(pair).Peek(&out, 0), 1u);
    engine.Filled(pair).RemoveHead();
    engine.Free(pair).Push(out);
    ASSERT_TRUE(qn::test::WaitUntil([&] { return ElapsedMs(began) > 2 * kBoundMs; }));
    engine.release = true;
    producer.join();
    EXPECT_EQ(got.load(), 1u) << "the record freed while the producer was kept from running is lent";
}

// The pair is full, so the producer is waiting in its Get when Stop is called. Stop must end that
// wait with 0 well before the bound would.
TEST_F(Exchange, GetOnAStoppingEngineReturnsWithinAFewMilliseconds) {
    MediaFrame f{};
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(engine.RenderCaptureGetVideoFrameBuffer(&f), 1u);
        ASSERT_EQ(engine.RenderCaptureRenderOneVideoFrame(f), 1u);
    }
    std::atomic<int64_t> returnedAfterStopMs{-1};
    std::atomic<bool> stopped{false};
    // A plain variable shared by two threads: it is written before stopped is set and read after
    // stopped is seen, and that atomic store and load order the accesses.
    Clock::time_point stopAt;
    std::thread producer([&] {
        MediaFrame g{};
        EXPECT_EQ(engine.RenderCaptureGetVideoFrameBuffer(&g), 0u);
        while (!stopped.load()) std::this_thread::yield();
        returnedAfterStopMs = ElapsedMs(stopAt);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stopAt = Clock::now();
    stopped = true;
    engine.Stop();
    producer.join();
    EXPECT_LT(returnedAfterStopMs.load(), 50);
}

// The client is in open mode 2 and Open is not called, so there is no record to wait for: both
// Gets have to return 0 instead of waiting out their bound.
TEST(ExchangeClient, GetOnAnEngineWithoutPoolsReturnsAtOnce) {
    qn::test::EngineTestBoard board;
    OutputEngine client(&board);
    client.SetOpenMode(2);
    MediaFrame f{};
    const auto start = Clock::now();
    EXPECT_EQ(client.Render0GetVideoFrameBuffer(&f), 0u);
    EXPECT_EQ(client.RenderCaptureGetAudioFrameBuffer(&f), 0u);
    // At once: nowhere near the second a Get waits for a free frame.
    EXPECT_LT(ElapsedMs(start), 500);
}

// A hundred rounds on a pair of 8 records with nobody taking frames out: from the ninth on, a Get
// can succeed only if filled records come back to the free side. The closing count of 8 shows that
// none is lost or doubled.
TEST_F(Exchange, TheCaptureGraphsAudioNeverRunsDry) {
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) {
        MediaFrame f{};
        ASSERT_EQ(engine.RenderCaptureGetAudioFrameBuffer(&f), 1u) << i;
        f.time = i;
        ASSERT_EQ(engine.RenderCaptureRenderOneAudioFrame(f), 1u) << i;
    }
    EXPECT_LT(ElapsedMs(start), 900) << "no call waited for its bound";
    EXPECT_EQ(engine.Free(Engine::kRenderCaptureAudioPair).GetCount() +
                  engine.Filled(Engine::kRenderCaptureAudioPair).GetCount(),
              8u);
}

// A mode 0 frame lasts 9009000 / 27 units of 100 ns, about 333666.67, so the product has to be
// formed before the division: three frames give 1001000, while three times the truncated 333666
// would give 1000998. The last row is the largest 32-bit count, whose product needs 64 bits.
TEST(FramesToTime, ByVideoMode) {
    qn::test::EngineTestBoard board;
    OutputEngine engine(&board);
    struct Row {
        uint32_t mode, frames;
        int64_t want;
    };
    for (const Row& r : {Row{1, 1, 400000}, Row{1, 8, 3200000}, Row{0, 1, 333666}, Row{0, 3, 1001000},
                         Row{0, 0xFFFFFFFFu, 0xFFFFFFFFll * 9009000 / 27}}) {
        engine.SetVideoMode(r.mode);
        EXPECT_EQ(engine.FramesToTime(r.frames), r.want) << "mode " << r.mode << " frames " << r.frames;
    }
}

}  // namespace
