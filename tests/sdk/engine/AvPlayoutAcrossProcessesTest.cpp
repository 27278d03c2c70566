// Two cards of two processes on one bridge DMA channel, on the registry's
// shared manual card clock: card 0's capture requests are never answered, and
// card 2, held by a helper process, still takes a picture and its sound for
// every period. Card time moves one period at a time once card 2's output has
// taken its frames (within a generous real-time bound), so a busy machine only
// slows the run down; a card 0 that keeps the channel (a read that never gives
// it back, or waits far longer than a field for the answer) starves card 2 for
// good. What it takes in between, a card 0 asking again at once after each
// unanswered read, is seen on card 0's side: its reads are timed, and after
// an unanswered one its thread waits a frame period before the next, a lower
// bound that no busy machine can break.
//
// The exact pace of card 2 (a frame on air in every period, none under-run) is
// not checked: its engine bounds its waits in real time (its DMA lock, its
// other threads' frames), and on a machine with every core taken it still
// gives up a frame now and then.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "tests/sdk/engine/AvPlayoutFixture.h"
#include "tests/support/CardHolder.h"
#include "tests/support/PacedCardClock.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Slowdown.h"

QN_SIM_TEST_ENVIRONMENT("avcross", 3);

namespace {

using namespace qn::cardsim;
using qn::test::kPeriod100ns;
using Clock = std::chrono::steady_clock;

// Card 0's engine, its capture reads timed (each read takes the DMA channel's
// lock, asks the card and waits for its answer).
class TimedCaptureEngine final : public qn::test::AvEngine {
public:
    using AvEngine::AvEngine;
    struct Read {
        Clock::time_point start;
        Clock::time_point end;
        bool ok;
    };
    uint32_t VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) override {
        const auto start = Clock::now();
        const uint32_t result = AvEngine::VideoCaptureReadOneFrame(channel, time, frame);
        Note(video_, start, result != 0);
        return result;
    }
    uint32_t ReadOneAudioFrame(int64_t* time, void* frame) override {
        const auto start = Clock::now();
        const uint32_t result = AvEngine::ReadOneAudioFrame(time, frame);
        Note(audio_, start, result != 0);
        return result;
    }
    std::vector<Read> VideoReads() { return Copy(video_); }
    std::vector<Read> AudioReads() { return Copy(audio_); }

private:
    void Note(std::vector<Read>& to, Clock::time_point start, bool ok) {
        const auto end = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        to.push_back(Read{start, end, ok});
    }
    std::vector<Read> Copy(const std::vector<Read>& from) {
        std::lock_guard<std::mutex> lock(mutex_);
        return from;
    }
    std::mutex mutex_;
    std::vector<Read> video_;
    std::vector<Read> audio_;
};

// After an unanswered read its thread waits a frame period (40 ms) before it
// asks again; a lower bound, which no busy machine can break.
constexpr auto kPause = std::chrono::milliseconds(35);

void ExpectAPauseAfterEachUnansweredRead(const std::vector<TimedCaptureEngine::Read>& reads, const char* what) {
    SCOPED_TRACE(what);
    int failed = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (reads[i].ok) continue;
        ++failed;
        if (i + 1 < reads.size()) {
            EXPECT_GE(reads[i + 1].start - reads[i].end, kPause) << "read " << i + 1 << " asked again at once";
        }
    }
    EXPECT_GE(failed, 3) << "unanswered reads seen";
}

class AvPlayoutAcrossProcesses : public ::testing::Test {
protected:
    // Before the first card call: the registry keeps the shared manual clock.
    void SetUp() override { ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1); }
};

TEST_F(AvPlayoutAcrossProcesses, ASecondCardOnTheSameDmaChannelKeepsItsPaceWhileCardZerosCaptureNeverAnswers) {
    // Card 0 in this process, its capture requests never answered.
    ASSERT_TRUE(qn::test::PowerOnCard(qn::test::kBoardEngineVersion));
    ASSERT_TRUE(SharedClockOn());
    ASSERT_TRUE(AdvanceSharedClock(250 * kPeriod100ns));
    qn::test::BoardRig rig;
    ASSERT_TRUE(rig.Build());
    ASSERT_TRUE(rig.Open());
    qn::test::FakeMediaGraphFactory graphs;
    qn::test::LogTail log;
    auto engine = std::make_unique<TimedCaptureEngine>(rig.board.get(), 0);
    engine->SetOpenMode(1);
    // Card time stands still while the test waits between periods.
    engine->SetPlaybackRoomWait(60000);
    ASSERT_EQ(engine->Open(1, 1), 1u);
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::VideoCapture, 0, true));
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::AudioCapture, 0, true));

    // Until card 2 plays, card time moves on every 20 ms at the latest.
    const auto advance = [](uint64_t delta) { AdvanceSharedClock(delta); };
    qn::test::PacedCardClock loose({2, advance, nullptr, 4, 20});
    loose.Start();
    // Card 2, whose transfers take the same bridge DMA channel, in another process.
    qn::test::CardHolder other(QN_SDK_CARD_HELPER);
    ASSERT_TRUE(other.ready());
    // Its open is slow under the thread checker.
    other.Send("open 1 2");
    ASSERT_EQ(other.Answer(20000 * qn::test::kSlowdown), "open 1");
    ASSERT_EQ(other.Ask("roomwait 60000 2"), "roomwait 1");
    ASSERT_TRUE(qn::test::WaitUntil([] { return GetRingCounters(2, FpgaRing::VideoPlayback, 0).frames >= 10; },
                                    20000 * qn::test::kSlowdown))
        << "card 2 plays out";
    loose.Stop();

    // 25 periods, each moved on once card 2's output has taken its frames.
    qn::test::PacedCardClock paced({2, advance, nullptr, 4, 20000 * qn::test::kSlowdown});
    paced.Step();  // from where the loose clock left card 2
    const uint64_t from = CardTime100ns(2);
    const RingCounters video0 = GetRingCounters(2, FpgaRing::VideoPlayback, 0);
    const RingCounters audio0 = GetRingCounters(2, FpgaRing::AudioPlayback, 0);
    constexpr uint64_t kPeriods = 25;
    for (uint64_t i = 0; i < kPeriods; ++i) {
        ASSERT_TRUE(paced.Step()) << "card 2's output took no frame for period " << i;
    }
    const uint64_t to = CardTime100ns(2);

    int64_t last = -1;
    for (const PlayoutEntry& e : GetPlayoutLog(2, FpgaRing::VideoPlayback, 0)) {
        if (e.cardTime100ns < from || e.cardTime100ns > to) continue;
        EXPECT_GT(static_cast<int64_t>(e.presentationTime), last) << "in order";
        last = static_cast<int64_t>(e.presentationTime);
    }
    EXPECT_EQ((to - from) / kPeriod100ns, kPeriods);
    EXPECT_GT(GetRingCounters(2, FpgaRing::VideoPlayback, 0).frames, video0.frames);
    EXPECT_GT(GetRingCounters(2, FpgaRing::AudioPlayback, 0).frames, audio0.frames);
    EXPECT_TRUE(log.Has(" cardnum 0 audiowritecard capture no frame!"));

    // Card 0 closes within its bound while its card still does not answer.
    loose.Start();
    engine->SetThreadWaitRounds(1, 300);
    const auto start = Clock::now();
    EXPECT_EQ(engine->Close(1, 1), 1u);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5 * qn::test::kSlowdown));
    EXPECT_EQ(engine->RunningThreads(), 0);
    ExpectAPauseAfterEachUnansweredRead(engine->VideoReads(), "card 0's video capture reads");
    ExpectAPauseAfterEachUnansweredRead(engine->AudioReads(), "card 0's audio capture reads");
    engine.reset();
    EXPECT_EQ(other.Close(2), 1u);
    loose.Stop();
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::VideoCapture, 0, false));
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::AudioCapture, 0, false));
}

}  // namespace
