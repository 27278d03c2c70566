// Sound and picture on air together, end to end on the simulated card: the
// live input passed through with and without the capture delay (frames in
// order, sixteen periods of lead plus the delay, the sound lagging by as much
// as the picture), also on a busy machine and while the capture threads are
// kept from running; two files through a switch, each picture with its sound;
// audio and video stamps paired across card clock jumps and after the
// video-play lock was held.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "sdk/base/MemOps.h"
#include "tests/sdk/engine/AvPlayoutFixture.h"
#include "tests/support/BusyMachine.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("avplay", 3);

namespace {

using namespace qn::cardsim;
using qn::test::AvPlayoutTest;
using qn::test::kPeriod100ns;
using qn::test::kPeriod10us;

constexpr uint32_t kCounterMark = 0x51464D43u;  // a captured frame's first word: its counter follows

// The capture stamp (10 us) of frame `counter` of a capture ring, or -1.
int64_t CaptureStamp(FpgaRing ring, uint64_t counter) {
    for (const CaptureEntry& e : GetCaptureLog(0, ring, 0)) {
        if (e.counter == counter) return static_cast<int64_t>(e.stamp);
    }
    return -1;
}

// A captured frame on air: its counter, the period it went on air in, its
// presentation time and that minus its capture stamp.
struct OnAir {
    uint64_t counter;
    uint64_t onAir;        // card time, 100 ns
    int64_t presentation;  // 10 us
    int64_t lag;           // 10 us
};

// The captured video frames committed to the card in [from, to) of card time (100 ns).
std::vector<OnAir> VideoOnAir(uint64_t from, uint64_t to) {
    std::vector<OnAir> out;
    for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
        if (e.commitTime100ns < from || e.commitTime100ns >= to) continue;
        uint32_t words[3];
        std::memcpy(words, e.head.data(), sizeof words);
        if (words[0] != kCounterMark) {
            out.push_back(OnAir{~0ull, e.cardTime100ns, static_cast<int64_t>(e.presentationTime), 0});
            continue;
        }
        const uint64_t counter = static_cast<uint64_t>(words[2]) << 32 | words[1];
        const int64_t stamp = CaptureStamp(FpgaRing::VideoCapture, counter);
        out.push_back(OnAir{counter, e.cardTime100ns, static_cast<int64_t>(e.presentationTime),
                            static_cast<int64_t>(e.presentationTime) - stamp});
    }
    return out;
}

// The captured audio frame a played-out frame carries. The card fills capture
// frame j with a ramp of its sample counter, which starts at j * 16875 / 8
// (the card's audio clock); resampled to 1,920 pairs on the way in and back to
// the card's count on the way out, the ramp still runs through the played
// frame. Returns the capture counter near `guess` whose ramp the frame's left
// channel follows best, or -1 when none does.
int64_t CaptureFrameOfRamp(const PlayedAudioFrame& played, int64_t guess) {
    const std::size_t n = played.pairs.size();
    if (n < 100) return -1;
    int64_t best = -1;
    int64_t bestError = 1 << 30;
    for (int64_t j = std::max<int64_t>(0, guess - 3); j <= guess + 3; ++j) {
        const int64_t start = j * 16875 / 8;
        const int64_t pairs = AudioPairsOfPhase(static_cast<uint32_t>(j % 8));
        std::vector<int64_t> errors;
        for (const std::size_t q : {n / 4, n / 2, 3 * n / 4}) {
            const int64_t expected = (start + static_cast<int64_t>(q) * pairs / static_cast<int64_t>(n)) & 0xFFFF;
            const int64_t value = played.pairs[q] & 0xFFFF;
            const int64_t d = (value - expected) & 0xFFFF;
            errors.push_back(std::min<int64_t>(d, 0x10000 - d));
        }
        std::sort(errors.begin(), errors.end());
        if (errors[1] < bestError) {
            bestError = errors[1];
            best = j;
        }
    }
    return bestError <= 64 ? best : -1;
}

// The played-out audio frames that went on air in [from, to] (card time, 100
// ns), with the capture frame whose ramp each carries, guessed `lag` before
// its presentation.
std::vector<OnAir> AudioOnAir(uint64_t from, uint64_t to, int64_t lag) {
    const std::vector<CaptureEntry> captured = GetCaptureLog(0, FpgaRing::AudioCapture, 0);
    std::vector<OnAir> out;
    if (captured.empty()) return out;
    for (const PlayedAudioFrame& f : GetPlayedOutAudio(0, 0)) {
        if (f.cardTime100ns < from || f.cardTime100ns > to) continue;
        const auto p = static_cast<int64_t>(f.presentationTime);
        // The capture counter whose stamp lies `lag` before the presentation.
        const int64_t stamp0 = static_cast<int64_t>(captured.front().stamp);
        const int64_t guess =
            static_cast<int64_t>(captured.front().counter) + (p - lag - stamp0 + kPeriod10us / 2) / kPeriod10us;
        const int64_t j = CaptureFrameOfRamp(f, guess);
        const int64_t stamp = j < 0 ? -1 : CaptureStamp(FpgaRing::AudioCapture, static_cast<uint64_t>(j));
        out.push_back(OnAir{j < 0 ? ~0ull : static_cast<uint64_t>(j), f.cardTime100ns, p, stamp < 0 ? 0 : p - stamp});
    }
    return out;
}

// The live input through the delay's settings, as an operator sets them one
// after another: each row's frames go on air in order, sixteen periods after
// their capture plus the delay, none dropped, the sound with its picture.
class LiveInputTest : public AvPlayoutTest {
protected:
    void ExpectEveryDelayRowOnAir();
};

void LiveInputTest::ExpectEveryDelayRowOnAir() {
    struct Row {
        const char* name;
        bool delayOn;
        uint32_t frames;
    };
    const Row rows[] = {{"delay off", false, 0}, {"delay 0", true, 0}, {"delay 1", true, 1}, {"delay 1 s", true, 25}};
    int64_t videoLagOff = 0;
    int64_t audioLagOff = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.delayOn) {
            ASSERT_EQ(engine->CapturedStreamSetDelayTime(r.frames / 25, r.frames % 25), 1u);
            ASSERT_EQ(engine->CapturedStreamEnableDelay(), 1u);
        }
        // Warm-up: the line fills and the frames of its first periods reach the card.
        Periods(16 + r.frames + 4);
        const uint64_t from = CardTime();
        const uint64_t droppedBefore = engine->Counters().capturedDropped;
        Periods(12);
        const uint64_t to = CardTime();
        Periods(10);  // the frames of the window go on air
        ASSERT_FALSE(HasFatalFailure());
        // The input preview shows the newest frame read from the card, also
        // with the delay on (the ready records hold the lead's frames and the
        // one on show, so the newest frame captured may wait in the card).
        const auto newestRead = [] {
            const RingCounters ring = GetRingCounters(0, FpgaRing::VideoCapture, 0);
            return ring.frames - ring.count - 1;
        };
        EXPECT_TRUE(qn::test::WaitUntil([&] { return engine->InputPreviewCounter() == newestRead(); }, 1000))
            << engine->InputPreviewCounter() << " " << newestRead();

        const std::vector<OnAir> video = VideoOnAir(from, to);
        ASSERT_GE(video.size(), 11u);
        const int64_t lag = video.front().lag;
        for (std::size_t i = 0; i < video.size(); ++i) {
            SCOPED_TRACE("video frame " + std::to_string(i));
            ASSERT_NE(video[i].counter, ~0ull) << "a captured frame";
            EXPECT_EQ(video[i].lag, lag) << "a steady lead";
            if (i > 0) {
                EXPECT_EQ(video[i].counter, video[i - 1].counter + 1) << "in order, none skipped";
                EXPECT_EQ(video[i].presentation - video[i - 1].presentation, kPeriod10us);
            }
        }
        const int64_t periods = static_cast<int64_t>(16 + r.frames);
        EXPECT_GE(lag, (periods - 1) * kPeriod10us);
        EXPECT_LE(lag, (periods + 1) * kPeriod10us);

        const std::vector<OnAir> audio = AudioOnAir(video.front().onAir, video.back().onAir, lag);
        ASSERT_EQ(audio.size(), video.size()) << "a sound frame for each picture";
        for (std::size_t i = 0; i < audio.size(); ++i) {
            SCOPED_TRACE("audio frame " + std::to_string(i));
            ASSERT_NE(audio[i].counter, ~0ull) << "the captured ramp";
            EXPECT_EQ(audio[i].onAir, video[i].onAir) << "on air with its picture";
            EXPECT_EQ(audio[i].lag, audio.front().lag);
            if (i > 0) {
                EXPECT_EQ(audio[i].counter, audio[i - 1].counter + 1);
            }
        }
        EXPECT_GE(audio.front().lag, (periods - 1) * kPeriod10us);
        EXPECT_LE(audio.front().lag, (periods + 1) * kPeriod10us);

        EXPECT_EQ(engine->Counters().capturedDropped, droppedBefore) << "no captured frame dropped";
        if (!r.delayOn) {
            videoLagOff = lag;
            audioLagOff = audio.front().lag;
        } else {
            EXPECT_EQ(lag - videoLagOff, r.frames * kPeriod10us) << "the delay adds its frames to the picture";
            EXPECT_EQ(audio.front().lag - audioLagOff, r.frames * kPeriod10us) << "and as many to the sound";
            ASSERT_EQ(engine->CapturedStreamDisableDelay(), 1u);
        }
    }
}

TEST_F(LiveInputTest, TheLiveInputGoesOnAirInOrderSixteenPeriodsAfterItsCapturePlusTheDelay) {
    ExpectEveryDelayRowOnAir();
}

TEST_F(LiveInputTest, OnABusyMachineTheDelayAddsExactlyItsFrames) {
    qn::test::BusyMachine load;
    ExpectEveryDelayRowOnAir();
}

// While the capture threads are kept from running, the card holds what they
// have not read in its rings; once they run again, the frames that are not
// due yet still go on air at their time. Held for as long as the video ring's
// eight slots cover (the ready records hold the seven frames after the one on
// show), nothing is lost or late; held longer, the card drops what its ring
// cannot take, the frames read too late are dropped (at the release one of
// them may be shown once, before the frames after it are read), and the input
// comes back at the same delay.
TEST_F(LiveInputTest, KeepsItsDelayWhileTheCaptureThreadsAreKeptFromRunning) {
    Periods(20);
    const uint64_t quietFrom = CardTime();
    Periods(12);
    const uint64_t quietTo = CardTime();
    Periods(10);  // the frames of the window go on air
    const std::vector<OnAir> quiet = VideoOnAir(quietFrom, quietTo);
    ASSERT_GE(quiet.size(), 11u);
    const int64_t lag = quiet.front().lag;
    const std::vector<OnAir> quietSound = AudioOnAir(quiet.front().onAir, quiet.back().onAir, lag);
    ASSERT_FALSE(quietSound.empty());
    const int64_t soundLag = quietSound.front().lag;

    struct Row {
        uint32_t held;  // periods
        bool lost;
    };
    for (const Row& r : {Row{7, false}, Row{12, true}}) {
        SCOPED_TRACE("held for " + std::to_string(r.held) + " periods");
        const uint64_t droppedBefore = engine->Counters().capturedDropped;
        const uint64_t cardDroppedBefore = GetRingCounters(0, FpgaRing::VideoCapture, 0).dropped;
        const uint64_t from = CardTime();
        engine->holdCapture = true;
        Periods(r.held);
        const uint64_t released = CardTime();
        engine->holdCapture = false;
        ASSERT_TRUE(WaitForCaptureRingsReadDown())
            << "the threads run again: video ring " << InCaptureRing(FpgaRing::VideoCapture) << ", audio ring "
            << InCaptureRing(FpgaRing::AudioCapture) << " frames";
        Periods(24);
        ASSERT_FALSE(HasFatalFailure());
        const uint64_t to = CardTime() - 10 * kPeriod100ns;  // the frames of the window went on air
        const std::vector<OnAir> video = VideoOnAir(r.lost ? released + 2 * kPeriod100ns : from, to);
        ASSERT_GE(video.size(), 12u);
        // A frame shown again while nothing newer was due counts once.
        std::vector<OnAir> captured;
        for (const OnAir& f : video) {
            if (f.counter != ~0ull && (captured.empty() || captured.back().counter != f.counter)) captured.push_back(f);
        }
        std::vector<int64_t> lags;
        for (const OnAir& f : captured) lags.push_back(f.lag);
        EXPECT_EQ(lags, std::vector<int64_t>(lags.size(), lag)) << "the picture's delay";
        std::vector<int64_t> soundLags;
        const std::vector<OnAir> sound = AudioOnAir(video.front().onAir, video.back().onAir, lag);
        for (const OnAir& f : sound) {
            if (f.counter != ~0ull) soundLags.push_back(f.lag);
        }
        EXPECT_EQ(soundLags, std::vector<int64_t>(soundLags.size(), soundLag)) << "the sound's delay";
        const uint64_t cardDropped = GetRingCounters(0, FpgaRing::VideoCapture, 0).dropped - cardDroppedBefore;
        if (!r.lost) {
            EXPECT_EQ(captured.size(), video.size()) << "a new frame in every period";
            EXPECT_EQ(soundLags.size(), video.size())
                << "and its sound: of " << sound.size() << " sound frames on air, " << soundLags.size()
                << " carried a captured frame; clock restarts " << engine->Counters().resyncs << " ("
                << engine->Counters().resyncsAdopted << " the audio thread's)";
            for (std::size_t i = 1; i < captured.size(); ++i) {
                EXPECT_EQ(captured[i].counter, captured[i - 1].counter + 1) << "in order, none skipped, " << i;
            }
            EXPECT_EQ(engine->Counters().capturedDropped, droppedBefore) << "none late";
            EXPECT_EQ(cardDropped, 0u) << "none lost in the card";
        } else {
            EXPECT_GT(cardDropped, 0u) << "the card's ring overflowed";
        }
    }
}

// Over the last `periods` periods the card put a picture and a sound frame on
// air in each, one period apart, and the sound carried the picture's stamp
// (the audio channel sends its stamp one field on).
void ExpectPairedOnAir(uint64_t now, uint32_t periods) {
    const uint64_t from = now - periods * kPeriod100ns;
    std::map<uint64_t, int64_t> video;
    for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
        if (e.cardTime100ns > from) video[e.cardTime100ns] = static_cast<int64_t>(e.presentationTime);
    }
    std::map<uint64_t, int64_t> audio;
    for (const PlayedAudioFrame& f : GetPlayedOutAudio(0, 0)) {
        if (f.cardTime100ns > from) audio[f.cardTime100ns] = static_cast<int64_t>(f.presentationTime);
    }
    ASSERT_EQ(video.size(), periods) << "a picture each period";
    ASSERT_EQ(audio.size(), periods) << "a sound frame each period";
    int64_t last = -1;
    for (const auto& [period, presentation] : video) {
        SCOPED_TRACE("period at " + std::to_string(period));
        ASSERT_EQ(audio.count(period), 1u);
        EXPECT_EQ(audio[period], presentation + kPeriod10us / 2) << "sound and picture of one period";
        if (last >= 0) {
            EXPECT_EQ(presentation - last, kPeriod10us) << "in order, one period apart";
        }
        last = presentation;
    }
}

TEST_F(AvPlayoutTest, SoundAndPictureStayPairedAcrossCardClockJumps) {
    Periods(20);
    ExpectPairedOnAir(CardTime(), 8);
    for (const int64_t jump : {int64_t{20}, int64_t{-20}}) {
        SCOPED_TRACE("card clock moved by " + std::to_string(jump) + " periods");
        const CPlayCardMainFunc::VideoOutputCounters before = engine->Counters();
        ASSERT_TRUE(InjectClockJump(0, jump * kPeriod10us));
        LoosePeriod();
        LoosePeriod();
        const CPlayCardMainFunc::VideoOutputCounters after = engine->Counters();
        if (jump > 0) {
            EXPECT_GT(after.resyncs + after.resyncsAdopted, before.resyncs + before.resyncsAdopted)
                << "the video clock restarted within two periods";
        }
        // After a jump back the ring still holds the eight frames stamped on
        // the old clock: the card plays them when their time comes again, and
        // the threads' frames find room only then.
        for (int i = 0; i < 40; ++i) LoosePeriod();
        // Both threads stamp from the same clock again.
        const std::vector<int64_t> video = engine->VideoStamps();
        const std::vector<int64_t> audio = engine->AudioStamps();
        ASSERT_GE(video.size(), 8u);
        ASSERT_GE(audio.size(), 8u);
        EXPECT_EQ(std::vector<int64_t>(video.end() - 8, video.end()),
                  std::vector<int64_t>(audio.end() - 8, audio.end()));
        int64_t card = 0;
        ASSERT_EQ(engine->GetCardTime(0, &card), 1u);
        EXPECT_GE(video.back(), card + 7 * kPeriod100ns) << "eight periods ahead of the clock";
        EXPECT_LE(video.back(), card + 8 * kPeriod100ns);
        ExpectPairedOnAir(CardTime(), 8);
    }
}

// An application writes its own frames under the video-play lock while the
// card clock jumps: the video thread restarts the channel's stamps only under
// that lock too (the thread sanitizer sees the two touch them otherwise). The
// application asks for the lock before the clock moves on, and gets it at a
// frame the video thread writes. While the clock stands still the video
// thread holds the lock through its wait for ring room (until the card plays
// a frame), so the clock moves on after the jumps until the application has
// let go.
TEST_F(AvPlayoutTest, AnApplicationWritingUnderTheVideoPlayLockSharesTheStampsOnlyUnderIt) {
    Periods(20);
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<uint32_t> writes{0};
    std::thread application([&] {
        std::vector<uint8_t> frame(720 * 576 * 2, 0x80);
        while (!stop) {
            engine->VideoPlayLock();
            int64_t now = 0;
            if (engine->GetCardTime(0, &now) != 0) {
                engine->VideoPlaybackWriteOneFrame(0, now + 2 * kPeriod100ns, frame.data());
                writes.fetch_add(1);
            }
            engine->VideoPlayUnlock();
            qn::os::Sleep(1);
        }
        done = true;
    });
    EXPECT_TRUE(qn::test::WaitUntil([&] { return engine->VideoPlayWaiting() > 0 || writes.load() > 0; }))
        << "the application asks for the lock";
    for (const int64_t jump : {int64_t{20}, int64_t{-20}}) {
        SCOPED_TRACE("card clock moved by " + std::to_string(jump) + " periods");
        const CPlayCardMainFunc::VideoOutputCounters before = engine->Counters();
        EXPECT_TRUE(InjectClockJump(0, jump * kPeriod10us));
        for (int i = 0; i < 4; ++i) LoosePeriod();
        const CPlayCardMainFunc::VideoOutputCounters after = engine->Counters();
        EXPECT_GT(after.resyncs + after.resyncsAdopted, before.resyncs + before.resyncsAdopted);
    }
    EXPECT_TRUE(qn::test::WaitUntil([&] { return writes.load() > 0; }))
        << "the application had the lock between two frames (frames written " << engine->Counters().framesWritten
        << ")";
    stop = true;
    EXPECT_TRUE(qn::test::WaitUntil([&] {
        if (!done) LoosePeriod();
        return done.load();
    }));
    application.join();
}

TEST_F(AvPlayoutTest, WhileTheVideoPlayLockIsHeldTheSoundKeepsItsPaceAndThePictureResumesAfter) {
    Periods(20);
    // An application takes the lock; the video thread lets it go between
    // two frames, once the card has room for its frame (the clock moves on).
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread application([&] {
        engine->VideoPlayLock();
        locked = true;
        while (!release) qn::os::Sleep(1);
        engine->VideoPlayUnlock();
    });
    while (!locked && !HasFailure()) LoosePeriod();
    const uint64_t heldFrom = CardTime();
    const uint64_t resyncs = engine->Counters().resyncs;
    const std::size_t videoBefore = engine->VideoWrites();
    // Held for 500 ms, while twelve periods of card time pass.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 12; ++i) {
        const std::size_t audio = engine->AudioWrites();
        AdvanceFrames(1);
        EXPECT_TRUE(qn::test::WaitUntil([&] { return engine->AudioWrites() > audio; })) << "the sound goes on";
        std::this_thread::sleep_until(start + (i + 1) * std::chrono::milliseconds(500) / 12);
    }
    EXPECT_EQ(engine->VideoWrites(), videoBefore) << "no picture while held";
    release = true;
    application.join();
    const uint64_t heldTo = CardTime();
    for (int i = 0; i < 30; ++i) LoosePeriod();
    ASSERT_FALSE(HasFatalFailure());

    // The sound kept its pace: a frame each period, one period apart.
    std::vector<int64_t> sound;
    for (const PlayedAudioFrame& f : GetPlayedOutAudio(0, 0)) {
        if (f.cardTime100ns > heldFrom && f.cardTime100ns <= heldTo)
            sound.push_back(static_cast<int64_t>(f.presentationTime));
    }
    ASSERT_EQ(sound.size(), 12u);
    for (std::size_t i = 1; i < sound.size(); ++i) EXPECT_EQ(sound[i] - sound[i - 1], kPeriod10us) << i;
    // The picture: nothing out of order, the clock restarted after the hold,
    // and sound and picture paired again.
    int64_t last = -1;
    for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
        if (e.cardTime100ns <= heldFrom) continue;
        EXPECT_GT(static_cast<int64_t>(e.presentationTime), last) << "at " << e.cardTime100ns;
        last = static_cast<int64_t>(e.presentationTime);
    }
    EXPECT_EQ(engine->Counters().resyncs, resyncs + 1) << "the video clock restarts once";
    ExpectPairedOnAir(CardTime(), 8);
}

// Two files through two switches, on the card: each graph's renderer hands in
// a picture and its sound for every frame, both marked with the file and the
// frame, and card time waits for the renderer as for the capture threads.
// From the first period with a new file's picture on, every period's sound is
// the sound of that period's picture (the frames of the file leaving that are
// still queued go out first).
class MediaSwitchOnAirTest : public AvPlayoutTest {
protected:
    using File = qn::test::FakeMediaGraphManager::File;
    static uint32_t Code(const File& file, uint32_t k) { return (file.tag == "A" ? 0 : 100) + k % 100; }
    // A picture of one grey level, the code in its luma (never black).
    static uint32_t PictureWord(uint32_t code) {
        const uint32_t y = 32 + code;
        return y | 0x8000u | y << 16 | 0x80000000u;
    }
    static int16_t SoundSample(uint32_t code) { return static_cast<int16_t>(1000 + 50 * code); }
    // The code a played picture or sound carries, or -1.
    static int32_t CodeOfPicture(const PlayoutEntry& e) {
        uint32_t word = 0;
        std::memcpy(&word, e.head.data(), sizeof word);
        for (uint32_t code = 0; code < 200; ++code) {
            if (PictureWord(code) == word) return static_cast<int32_t>(code);
        }
        return -1;
    }
    static int32_t CodeOfSound(const PlayedAudioFrame& f) {
        if (f.pairs.empty()) return -1;
        const auto left = static_cast<int16_t>(f.pairs[f.pairs.size() / 2] & 0xFFFF);
        for (uint32_t code = 0; code < 200; ++code) {
            if (SoundSample(code) == left) return static_cast<int32_t>(code);
        }
        return -1;
    }

    bool RenderPictureAndSound(uint32_t graph, const File& file, uint32_t k) {
        MediaFrame video{};
        MediaFrame audio{};
        const bool lent =
            graph == 0 ? engine->Render0GetVideoFrameBuffer(&video) && engine->Render0GetAudioFrameBuffer(&audio)
                       : engine->Render1GetVideoFrameBuffer(&video) && engine->Render1GetAudioFrameBuffer(&audio);
        if (!lent) return false;
        const uint32_t code = Code(file, k);
        CMemOps::Fill128(static_cast<uint32_t*>(video.data), PictureWord(code), 829440 / 4);
        video.time = static_cast<int64_t>(k) * kPeriod100ns;
        video.rebase = k == 0 ? 1 : 0;
        video.sourceWidth = 720;
        video.sourceHeight = 576;
        auto* samples = static_cast<int16_t*>(audio.data);
        for (int i = 0; i < 2 * 1920; ++i) samples[i] = SoundSample(code);
        audio.time = video.time;
        audio.rebase = video.rebase;
        audio.volume = 255;
        audio.channelMode = 0;
        return graph == 0 ? engine->Render0RenderOneVideoFrame(video) && engine->Render0RenderOneAudioFrame(audio)
                          : engine->Render1RenderOneVideoFrame(video) && engine->Render1RenderOneAudioFrame(audio);
    }
    // Puts the cued file on air while the card clock moves on (the switch
    // waits until both output threads have taken it).
    void SwitchWhilePlaying() {
        auto switched = std::async(std::launch::async, [this] { return engine->SwitchToNextMedia(); });
        for (int i = 0; i < 40 && switched.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i) {
            LoosePeriod();
        }
        EXPECT_EQ(switched.get(), 1u) << "both output threads took the switch";
    }
};

TEST_F(MediaSwitchOnAirTest, FromTheFirstPeriodWithTheNewFilesPictureTheSoundIsTheNewFiles) {
    qn::test::FakeMediaGraphManager* fake = graphs.lastManager;
    ASSERT_NE(fake, nullptr);
    fake->ScriptFile(L"A.mpg", File{"A", 1000, {}, {}, false});
    fake->ScriptFile(L"B.mpg", File{"B", 1000, {}, {}, false});
    fake->SetRenderer(
        [this](uint32_t graph, const File& file, uint32_t k) { return RenderPictureAndSound(graph, file, k); });
    // Card time waits for the renderer of the file on air as for the capture threads.
    keepUp = [this, fake] { return engine->MediaRendererAhead(fake->OnAirIndex()); };
    // The file's picture over the whole output, its sound what goes out.
    ASSERT_EQ(engine->DisableCapturedStreamPlayback(), 1u);
    ASSERT_EQ(engine->EnableMediaFilePlayback(), 1u);
    ASSERT_EQ(engine->MediaNextOpen(L"A.mpg"), 1u);
    const uint64_t from = CardTime();
    SwitchWhilePlaying();
    Periods(20);
    ASSERT_EQ(engine->MediaNextOpen(L"B.mpg"), 1u);
    SwitchWhilePlaying();
    Periods(30);
    ASSERT_FALSE(HasFatalFailure());

    std::map<uint64_t, int32_t> sound;  // by the period it went on air in
    for (const PlayedAudioFrame& f : GetPlayedOutAudio(0, 0)) {
        if (f.cardTime100ns > from) sound[f.cardTime100ns] = CodeOfSound(f);
    }
    std::vector<std::pair<uint64_t, int32_t>> pictures;  // period, code
    for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
        if (e.cardTime100ns > from) pictures.emplace_back(e.cardTime100ns, CodeOfPicture(e));
    }
    // Both switches: from nothing to A, from A to B.
    const auto firstA = std::find_if(pictures.begin(), pictures.end(), [](const auto& p) { return p.second >= 0; });
    const auto firstB = std::find_if(firstA, pictures.end(), [](const auto& p) { return p.second >= 100; });
    ASSERT_NE(firstA, pictures.end()) << "the first file went on air";
    ASSERT_LT(firstA->second, 100);
    ASSERT_NE(firstB, pictures.end()) << "the second file followed";
    ASSERT_GE(std::distance(firstA, firstB), 20);
    for (auto p = firstA; p != pictures.end(); ++p) {
        SCOPED_TRACE("period at " + std::to_string(p->first) + (p < firstB ? ", file A" : ", file B"));
        EXPECT_EQ(p->second >= 100, p >= firstB) << "one file after the other";
        EXPECT_EQ(sound[p->first], p->second) << "the sound of the picture on air";
    }
}

}  // namespace
