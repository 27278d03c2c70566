// The audio output thread on the simulated card under a manual clock, with
// the test in the place of the audio capture thread and of the audio renderer
// (it queues the captured and media frames): one frame written per period,
// stamped eight periods ahead, carrying the frame due at that tick; what goes
// out by playback mode, source and mutes; the clock's restarts (behind the
// card, a card clock that went back, a restart of the video thread adopted); a
// playback ring stuck full; with the real capture thread, a card that never
// answers a capture read; and without a card, a tick a period.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "platform/os/Os.h"
#include "sdk/engine/MainFunc.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/sdk/engine/OutOfReachStamps.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("audioout", 1);

namespace {

using namespace qn::cardsim;
using qn::test::TestEngine;
using Clock = std::chrono::steady_clock;

constexpr int64_t kPeriod = static_cast<int64_t>(qn::test::kFramePeriod);
constexpr int kPairs = 1920;

bool WaitFor(const std::function<bool()>& done, uint32_t ms = 5000) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return done();
        qn::os::Sleep(1);
    }
    return true;
}

// A frame the thread wrote to the card: its stamp and its first pair.
struct Written {
    int64_t time;
    int16_t left;
    int16_t right;
    bool silent;  // every sample 0
};

class AudioOutputEngine : public TestEngine {
public:
    using TestEngine::TestEngine;
    // Ends the threads while this class's overrides still exist.
    ~AudioOutputEngine() override { Close(1, 1); }

    // The test queues the captured audio itself unless told otherwise before the open.
    bool realCapture = false;
    uint32_t AudioCaptureThread() override {
        return realCapture ? TestEngine::AudioCaptureThread() : IdleUntilStopped();
    }
    uint32_t VideoCaptureThread() override { return IdleUntilStopped(); }
    uint32_t VideoOutputThread() override { return IdleUntilStopped(); }

    // The stamps lie eight periods and one field ahead of the card's frame
    // clock, so that once running the ring would need a ninth slot: each
    // frame finds room only half a period after its tick, which under the
    // manual clock is the next tick. Unless told otherwise the ring is
    // reported to have room (a write into a full one fails), so that each
    // period's frame is written at its own tick.
    std::atomic<bool> ringHasRoom{true};
    uint32_t GetAudioPlaybackState(uint32_t channel, uint32_t* state) override {
        const uint32_t result = TestEngine::GetAudioPlaybackState(channel, state);
        if (result != 0 && ringHasRoom.load()) *state = 0;
        return result;
    }

    uint32_t WriteOneAudioFrame(int64_t time, void* frame) override {
        const auto* s = static_cast<const int16_t*>(frame);
        bool silent = true;
        for (int i = 0; i < 2 * kPairs && silent; ++i) silent = s[i] == 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            written_.push_back(Written{time, s[0], s[1], silent});
        }
        return TestEngine::WriteOneAudioFrame(time, frame);
    }
    std::vector<Written> Writes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }

    // Queues a frame with card time `time` whose channels alternate between
    // +left and -left, +right and -right (the first pair positive).
    bool QueueCaptured(int64_t time, int16_t left, int16_t right) {
        return Queue(m_qCapturedAudioFree, m_qCapturedAudioFilled, time, left, right, 255, 0);
    }
    bool QueueMedia(int64_t time, int16_t left, int16_t right, uint32_t volume = 255) {
        return Queue(m_qRender0AudioFree, m_qRender0AudioFilled, time, left, right, volume, 0);
    }
    // Queues a 1 kHz tone of RMS `rms` on both channels (40 whole cycles a frame).
    bool QueueTone(bool media, int64_t time, double rms, uint32_t volume = 255) {
        CKxQueue<MediaFrame>& free = media ? m_qRender0AudioFree : m_qCapturedAudioFree;
        CKxQueue<MediaFrame>& filled = media ? m_qRender0AudioFilled : m_qCapturedAudioFilled;
        MediaFrame record;
        if (!free.Peek(&record, 0) || record.data == nullptr) return false;
        auto* s = static_cast<int16_t*>(record.data);
        for (int i = 0; i < kPairs; ++i) {
            const double v = rms * std::sqrt(2.0) * std::sin(2.0 * M_PI * i / 48.0);
            s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(std::lround(v));
        }
        record.time = time;
        record.volume = volume;
        record.channelMode = 0;
        record.rebase = 0;
        free.RemoveHead();
        return filled.Push(record) != 0;
    }
    // What the program meters are given: the levels of what went out.
    std::pair<int32_t, int32_t> ProgramLevels() {
        qn::os::ScopedLock lock(m_csOutputLevels);
        return {m_nProgramLevelLeft, m_nProgramLevelRight};
    }
    // Hands a media frame in through graph 0's audio exchange, as its renderer
    // does: 1 when it was queued, 0 when refused, 2 when no record was lent.
    uint32_t RenderMedia(int64_t time, int16_t left, int16_t right, uint32_t rebase) {
        MediaFrame record{};
        if (Render0GetAudioFrameBuffer(&record) != 1) return 2;
        FillAlternating(record, left, right);
        record.time = time;
        record.volume = 255;
        record.channelMode = 0;
        record.rebase = rebase;
        return Render0RenderOneAudioFrame(record);
    }
    void SetTimeBase(int64_t base, int64_t start) {
        qn::os::ScopedLock lock(m_csState);
        m_rtTimeBase = base;
        m_rtStartPosition = start;
    }
    uint32_t CapturedQueued() { return m_qCapturedAudioFilled.GetCount(); }
    uint32_t MediaQueued() { return m_qRender0AudioFilled.GetCount(); }

    void SetMediaPlayback(bool on) {
        qn::os::ScopedLock lock(m_csState);
        m_bMediaFilePlayback = on ? 1 : 0;
    }
    // As the video output thread does when it restarts its clock.
    void PublishVideoResync(int64_t time) {
        qn::os::ScopedLock lock(m_csOutputClock);
        m_rtResyncTime = time;
        m_bVideoClockResynced = 1;
    }
    bool VideoResyncPending() {
        qn::os::ScopedLock lock(m_csOutputClock);
        return m_bVideoClockResynced != 0;
    }
    std::pair<bool, int64_t> AudioResync() {
        qn::os::ScopedLock lock(m_csOutputClock);
        return {m_bAudioClockResynced != 0, m_rtResyncTime};
    }

private:
    // The record's pairs alternate between +left and -left, +right and -right.
    static void FillAlternating(MediaFrame& record, int16_t left, int16_t right) {
        auto* s = static_cast<int16_t*>(record.data);
        for (int i = 0; i < kPairs; ++i) {
            const int16_t sign = i % 2 == 0 ? 1 : -1;
            s[2 * i] = static_cast<int16_t>(sign * left);
            s[2 * i + 1] = static_cast<int16_t>(sign * right);
        }
    }
    static bool Queue(CKxQueue<MediaFrame>& free, CKxQueue<MediaFrame>& filled, int64_t time, int16_t left,
                      int16_t right, uint32_t volume, uint32_t mode) {
        MediaFrame record;
        if (!free.Peek(&record, 0) || record.data == nullptr) return false;
        FillAlternating(record, left, right);
        record.time = time;
        record.volume = volume;
        record.channelMode = mode;
        record.rebase = 0;
        free.RemoveHead();
        return filled.Push(record) != 0;
    }

    std::mutex mutex_;
    std::vector<Written> written_;
};

class AudioOutputThread : public CardIoTest {
protected:
    void SetUp() override {
        CardIoTest::SetUp();
        engine = std::make_unique<AudioOutputEngine>(board, 0);
        engine->SetOpenMode(1);
    }
    void Open() {
        ASSERT_EQ(engine->Open(1, 1), 1u);
        // Full volume, stereo: a frame goes out as it was queued.
        ASSERT_EQ(engine->CapturedStreamSetBaseAudioVolumn(255), 1u);
        ASSERT_EQ(engine->MediaSetBaseAudioVolumn(255), 1u);
        ASSERT_EQ(engine->CapturedStreamSetAudioChannel(0), 1u);
        // The first tick restarts the clock at the card time.
        Tick();
        next = engine->Writes().back().time - 8 * kPeriod;
        ticks = 0;
    }
    void TearDown() override {
        if (engine) {
            EXPECT_EQ(engine->Close(1, 1), 1u);
        }
        engine.reset();
        CardIoTest::TearDown();
    }

    // `frames` more frame periods (one by default), and the frame the thread writes then.
    Written Tick(uint64_t frames = 1) {
        const std::size_t before = engine->Writes().size();
        AdvanceFrames(frames);
        ++ticks;
        return NextWrite(before);
    }
    // The first frame written after the `before`th.
    Written NextWrite(std::size_t before) {
        EXPECT_TRUE(WaitFor([&] { return engine->Writes().size() > before; })) << "a frame per period";
        const std::vector<Written> writes = engine->Writes();
        return writes.size() > before ? writes[before] : Written{};
    }
    // The card time of a frame due at the `n`th tick after the first.
    int64_t DueAt(int n, int lead = 8) const { return next + (n - lead) * kPeriod; }

    qn::test::FakeMediaGraphFactory graphs;
    std::unique_ptr<AudioOutputEngine> engine;
    int64_t next = 0;  // the clock at the first tick
    int ticks = 0;
};

TEST_F(AudioOutputThread, EachPeriodWritesTheCapturedFrameDueThenStampedEightPeriodsAhead) {
    qn::test::LogTail log;
    Open();
    EXPECT_TRUE(engine->Writes().back().silent) << "nothing captured yet";
    EXPECT_TRUE(log.Has(" cardnum 0 audiowritecard capture no frame!"));

    // Frame 0 was due at the first tick and is late by the time frame 1 is due too.
    ASSERT_TRUE(engine->QueueCaptured(DueAt(0), 7, 7));
    for (int16_t i = 1; i <= 5; ++i) ASSERT_TRUE(engine->QueueCaptured(DueAt(i), i * 100, i * 100 + 50));
    // Frame 7 is ahead for two ticks and kept for its own.
    ASSERT_TRUE(engine->QueueCaptured(DueAt(7), 700, 750));
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        const Written w = Tick();
        EXPECT_EQ(w.time, next + n * kPeriod + 8 * kPeriod);
        if (n == 6) {
            EXPECT_TRUE(w.silent);
        } else {
            EXPECT_EQ(w.left, n * 100);
            EXPECT_EQ(w.right, n * 100 + 50);
        }
    }
    EXPECT_EQ(log.Count(" cardnum 0 audiowritecard captureframe dropped!"), 1u);
    EXPECT_EQ(log.Count(" cardnum 0  audiowritecard capture frame > card!"), 1u) << "at the sixth tick";
    EXPECT_EQ(engine->CapturedQueued(), 0u);

    // What the card put on air carries the thread's stamps, one period apart.
    ASSERT_TRUE(WaitFor([&] {
        AdvanceFrames(1);
        return GetPlayedOutAudio(0, 0).size() >= 4;
    }));
    const std::vector<PlayedAudioFrame> played = GetPlayedOutAudio(0, 0);
    for (std::size_t i = 1; i < played.size(); ++i) {
        EXPECT_EQ(played[i].presentationTime - played[i - 1].presentationTime, static_cast<uint64_t>(kPeriod / 100));
    }
}

TEST_F(AudioOutputThread, WhatGoesOutByModeSourceAndMutes) {
    Open();
    const int16_t reference = static_cast<int16_t>(engine->ReferenceLevel());
    enum Heard { kSilence, kCaptured, kMedia };
    struct Row {
        uint32_t mode;
        uint32_t source;
        bool media;  // media playback on
        bool capturedMute;
        bool mediaMute;
        Heard heard;
    };
    const Row rows[] = {
        {1, 1, false, false, false, kCaptured}, {1, 1, true, false, false, kMedia},
        {1, 1, true, false, true, kSilence},  // the captured stream is not heard instead
        {1, 1, false, true, false, kSilence},   {2, 2, true, false, false, kMedia},
        {2, 1, true, false, false, kCaptured},  {2, 0, true, false, false, kSilence},
        {0, 1, false, false, false, kSilence},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + "/" + std::to_string(r.source) + (r.media ? " media" : "") +
                     (r.capturedMute ? " captured muted" : "") + (r.mediaMute ? " media muted" : ""));
        ASSERT_EQ(engine->SetAudioPlayBackMode(r.mode, r.source), 1u);
        engine->SetMediaPlayback(r.media);
        ASSERT_EQ(r.capturedMute ? engine->CapturedStreamEnableAudioMute() : engine->CapturedStreamDisableAudioMute(),
                  1u);
        ASSERT_EQ(r.mediaMute ? engine->MediaEnableAudioMute() : engine->MediaDisableAudioMute(), 1u);
        const int n = ticks + 1;
        ASSERT_TRUE(engine->QueueCaptured(DueAt(n), 1000, 1000));
        ASSERT_TRUE(engine->QueueMedia(DueAt(n), reference, reference));
        const Written w = Tick();
        EXPECT_EQ(engine->CapturedQueued(), 0u);
        EXPECT_EQ(engine->MediaQueued(), 0u) << "consumed, heard or not";
        switch (r.heard) {
            case kSilence:
                EXPECT_TRUE(w.silent);
                break;
            case kCaptured:
                EXPECT_EQ(w.left, 1000);
                break;
            case kMedia:
                EXPECT_EQ(w.left, reference);
                break;
        }
        uint32_t left = 0;
        uint32_t right = 0;
        ASSERT_EQ(engine->MediaGetAudioPlaybackVolumn(&left, &right), 1u);
        const uint32_t mediaLevel = r.media && !r.mediaMute ? 119u : 0u;
        EXPECT_EQ(left, mediaLevel);
        EXPECT_EQ(right, mediaLevel);
        ASSERT_EQ(engine->CapturedStreamGetAudioVolumn(&left, &right), 1u);
        EXPECT_EQ(left == 0, r.capturedMute) << "a muted stream reads no level";
        // The program meters show what went out, silence as 0.
        const auto program = engine->ProgramLevels();
        EXPECT_EQ(program.first, r.heard == kMedia ? 119 : r.heard == kCaptured ? static_cast<int32_t>(left) : 0);
        EXPECT_EQ(program.second, program.first);
    }
}

// The RMS of the left channel of what the card put on air for the frame
// written with stamp `time`, over its middle (away from the frame's edges,
// where the card-side resampling joins frames); -1 when it was not played.
// `firstStamp` is the stamp of the first frame written, which went on air
// first: the card's presentation times follow the stamps at a fixed offset.
double PlayedRms(int64_t time, int64_t firstStamp) {
    const std::vector<PlayedAudioFrame> played = GetPlayedOutAudio(0, 0);
    if (played.empty()) return -1;
    const int64_t offset = static_cast<int64_t>(played.front().presentationTime) * 100 - firstStamp;
    for (const PlayedAudioFrame& f : played) {
        if (static_cast<int64_t>(f.presentationTime) * 100 != time + offset) continue;
        const std::size_t from = f.pairs.size() / 10;
        const std::size_t to = f.pairs.size() - from;
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double v = static_cast<int16_t>(f.pairs[i] & 0xFFFF);
            sum += v * v;
        }
        return std::sqrt(sum / static_cast<double>(to - from));
    }
    return -1;
}

// Stamps at the ends of the 64-bit range, with and without a time base: the
// exchange refuses them, and the media frames before and after are heard in
// their own periods. One that reached the queue some other way waits there.
TEST_F(AudioOutputThread, MediaFramesStampedBeyondTheClocksReachNeverPlayEarly) {
    constexpr int64_t kMax = qn::test::kStampMax;
    constexpr int64_t kBase = qn::test::kStampTimeBase;
    constexpr int64_t kStart = qn::test::kStampStartPosition;
    Open();
    engine->SetMediaPlayback(true);
    int16_t level = 100;
    for (const qn::test::OutOfReachStamp& r : qn::test::kOutOfReachStamps) {
        SCOPED_TRACE(r.name);
        engine->SetTimeBase(r.base ? kBase : 0, r.base ? kStart : 0);
        const auto stream = [&](int64_t card) { return r.base ? card - kBase + kStart : card; };
        const int n = ticks + 1;
        ASSERT_EQ(engine->RenderMedia(stream(DueAt(n)), level, level, 1), 1u);
        EXPECT_EQ(engine->RenderMedia(r.stamp, 9, 9, 0), 0u) << "refused";
        ASSERT_EQ(engine->RenderMedia(stream(DueAt(n + 1)), static_cast<int16_t>(level + 1), level, 0), 1u)
            << "the record stays lent and takes a good time";
        EXPECT_EQ(Tick().left, level);
        EXPECT_EQ(Tick().left, level + 1);
        EXPECT_EQ(engine->MediaQueued(), 0u);
        level = static_cast<int16_t>(level + 100);
    }
    engine->SetTimeBase(0, 0);
    const int n = ticks + 1;
    ASSERT_TRUE(engine->QueueMedia(DueAt(n), 500, 500));
    ASSERT_TRUE(engine->QueueMedia(kMax - 1, 9, 9));
    EXPECT_EQ(Tick().left, 500) << "not dropped for the far-future frame behind it";
    EXPECT_TRUE(Tick().silent);
    EXPECT_EQ(engine->MediaQueued(), 1u) << "held as the far future";
}

TEST_F(AudioOutputThread, VolumeAndBaseVolumeReachTheCardAsTheirGain) {
    engine->ringHasRoom = false;  // every frame must reach the card
    Open();
    // A loud tone: the gain truncates each sample toward zero, which at -50 dB
    // of a tone at the reference level alone would cost about half a decibel.
    const double loud = 15000;
    struct Row {
        bool media;
        uint32_t volume;  // captured: the stream's volume; media: the frame's
        uint32_t base;
    };
    std::vector<Row> rows;
    for (uint32_t v : {255u, 191u, 128u}) {
        for (uint32_t b : {255u, 191u, 128u}) rows.push_back(Row{false, v, b});
    }
    for (uint32_t v : {255u, 191u, 128u, 0u}) rows.push_back(Row{true, v, 255});

    const int64_t firstStamp = engine->Writes().front().time;
    double full = 0;  // the played RMS at 255/255
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.media ? "media" : "captured") + " volume " + std::to_string(r.volume) + " base " +
                     std::to_string(r.base));
        engine->SetMediaPlayback(r.media);
        if (r.media) {
            ASSERT_EQ(engine->MediaSetBaseAudioVolumn(r.base), 1u);
        } else {
            ASSERT_EQ(engine->CapturedStreamSetAudioVolumn(r.volume), 1u);
            ASSERT_EQ(engine->CapturedStreamSetBaseAudioVolumn(r.base), 1u);
        }
        // A frame due two ticks after the latest written one (a tick may wait for ring room).
        const int64_t due = engine->Writes().back().time - 8 * kPeriod + 2 * kPeriod;
        ASSERT_TRUE(engine->QueueTone(r.media, due - 8 * kPeriod, loud, r.volume));
        const int64_t stamp = due + 8 * kPeriod;
        // Period by period, each once the thread has written its frame (a
        // clock far ahead of the thread would restart it past the frame).
        for (int i = 0; i < 20 && PlayedRms(stamp, firstStamp) < 0; ++i) {
            const std::size_t before = engine->Writes().size();
            AdvanceFrames(1);
            WaitFor([&] { return engine->Writes().size() > before; }, 500);
        }
        ASSERT_GE(PlayedRms(stamp, firstStamp), 0) << "played";
        const double rms = PlayedRms(stamp, firstStamp);
        if (!r.media && r.volume == 255 && r.base == 255) {
            full = rms;
            EXPECT_NEAR(rms, loud, loud * 0.02) << "the card's resampling keeps the level";
            continue;
        }
        ASSERT_GT(full, 0);
        const double gain = -50.0 * (510.0 - r.volume - r.base) / 255.0;
        const double measured = 20.0 * std::log10(rms / full);
        EXPECT_NEAR(measured, gain, gain < -40 ? 0.5 : 0.1);
    }
}

// The levelling of the media audio: a quiet file's frame is boosted to the
// reference; the next frame, 2 dB louder, keeps that correction while the file
// plays on (a change of less than 3 dB is not followed), but is levelled as a
// new stream's first frame once media playback was switched off and on.
TEST_F(AudioOutputThread, MediaPlaybackSwitchedOffAndOnStartsTheLevellingAfresh) {
    Open();
    ASSERT_EQ(engine->EnableMediaFilePlayback(), 1u);
    ASSERT_EQ(engine->MediaEnableAudioVolumnAutoAdjust(), 1u);
    const double reference = engine->ReferenceLevel();
    const auto mediaLevel = [&] {
        uint32_t left = 0;
        uint32_t right = 0;
        EXPECT_EQ(engine->MediaGetAudioPlaybackVolumn(&left, &right), 1u);
        EXPECT_EQ(left, right);
        return left;
    };
    struct Row {
        const char* name;
        bool switchedOffAndOn;
        uint32_t level;  // of the louder frame, with its correction
    };
    for (const Row& r : {Row{"playing on", false, 125}, Row{"switched off and on", true, 119}}) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(engine->QueueTone(true, DueAt(ticks + 1), reference * std::pow(10.0, -19.0 / 20)));
        Tick();
        EXPECT_EQ(mediaLevel(), 119u) << "19 dB below the reference, boosted by 19 dB";
        if (r.switchedOffAndOn) {
            ASSERT_EQ(engine->DisableMediaFilePlayback(), 1u);
            ASSERT_EQ(engine->EnableMediaFilePlayback(), 1u);
        }
        ASSERT_TRUE(engine->QueueTone(true, DueAt(ticks + 1), reference * std::pow(10.0, -17.0 / 20)));
        Tick();
        EXPECT_EQ(mediaLevel(), r.level);
    }
}

TEST_F(AudioOutputThread, TheClockRestartsBehindTheCardOrAfterItWentBackAndAdoptsTheVideoThreadsRestart) {
    Open();
    Tick();
    // Twenty periods without a tick: the clock restarts at the card time and says so.
    Written w = Tick(20);
    const std::pair<bool, int64_t> resync = engine->AudioResync();
    EXPECT_TRUE(resync.first);
    EXPECT_EQ(w.time, resync.second + 8 * kPeriod);
    EXPECT_EQ(Tick().time, w.time + kPeriod) << "and runs on from there";

    // The video thread restarted its clock a period after this one (at the
    // card time of its own tick): the next tick takes that time instead of
    // moving on by a period.
    const int64_t videoTime = w.time - 8 * kPeriod + kPeriod;
    engine->PublishVideoResync(videoTime);
    Written adopted = Tick();
    if (adopted.time == w.time + 2 * kPeriod) {
        // The thread had read the handshake for this tick before the restart
        // was published: it adopts it at the next one.
        adopted = Tick();
    }
    EXPECT_EQ(adopted.time, videoTime + 8 * kPeriod);
    EXPECT_FALSE(engine->VideoResyncPending());
    // The adopted time may lie a period behind the card, so the thread can
    // write the next period before the clock moves: it is the write after the
    // adopted one (the last of that time; the period was written once before).
    Tick();
    const std::vector<Written> runOn = engine->Writes();
    std::size_t at = runOn.size();
    for (std::size_t i = 0; i < runOn.size(); ++i)
        if (runOn[i].time == adopted.time) at = i;
    ASSERT_LT(at + 1, runOn.size());
    EXPECT_EQ(runOn[at + 1].time, videoTime + 9 * kPeriod) << "and runs on from there";

    // The card clock goes back 20 periods: the thread does not wait for it to
    // come back, and its frames, stamped from the new time, reach the ring.
    // The frames already in the ring are stamped far ahead of the new time and stay there.
    // The jump comes once the thread has written the current period and waits
    // for the next (a tick under way when the clock jumps still writes the
    // frame it has stamped).
    ASSERT_TRUE(WaitFor([&] {
        int64_t now = 0;
        return engine->GetCardTime(0, &now) == 1u && engine->Writes().back().time >= now + 8 * kPeriod;
    })) << "the thread caught up with the card";
    const uint32_t inRing = GetRingCounters(0, FpgaRing::AudioPlayback, 0).count;
    ASSERT_LE(inRing, 6u);
    const std::size_t before = engine->Writes().size();
    ASSERT_TRUE(InjectClockJump(0, -20 * kPeriod / 100));
    int64_t card = 0;  // as the thread reads it
    ASSERT_EQ(engine->GetCardTime(0, &card), 1u);
    const Written back = NextWrite(before);
    EXPECT_EQ(back.time, card + 8 * kPeriod) << "restarted at once at the card time";
    EXPECT_EQ(Tick().time, back.time + kPeriod);
    // The two frames stamped from the new time reach the ring (their transfer
    // may end a little after the write is seen); stamps skipped as older than
    // the last would never arrive.
    EXPECT_TRUE(WaitFor([&] { return GetRingCounters(0, FpgaRing::AudioPlayback, 0).count >= inRing + 2; }, 2000))
        << "the new stamps were written, not skipped as older than the last";
}

TEST_F(AudioOutputThread, ARingStuckFullHoldsTheFrameUntilThereIsRoomAndTheCloseStillEnds) {
    engine->ringHasRoom = false;
    Open();
    for (int i = 0; i < 3; ++i) Tick();
    ASSERT_TRUE(SetStuckFull(0, FpgaRing::AudioPlayback, 0, 20));
    const std::size_t before = engine->Writes().size();
    AdvanceFrames(10);
    qn::os::Sleep(30);
    EXPECT_EQ(engine->Writes().size(), before) << "no room: nothing written";
    AdvanceFrames(11);
    ASSERT_TRUE(WaitFor([&] { return engine->Writes().size() > before; })) << "flow resumes";
    // The clock fell behind meanwhile and restarts; from there a frame a period.
    const int64_t resumed = Tick().time;
    EXPECT_EQ(Tick().time, resumed + kPeriod);

    // Stuck for good: the close ends within one short round.
    ASSERT_TRUE(SetStuckFull(0, FpgaRing::AudioPlayback, 0, 100000));
    AdvanceFrames(2);
    engine->SetThreadWaitRounds(1, 300);
    EXPECT_EQ(engine->Close(1, 1), 1u);
    EXPECT_EQ(engine->RunningThreads(), 0);
    ASSERT_TRUE(SetStuckFull(0, FpgaRing::AudioPlayback, 0, 0));
}

TEST_F(AudioOutputThread, ACaptureCardThatNeverAnswersLeavesSilenceAndTheLogLineAndTheCloseEnds) {
    engine->realCapture = true;
    qn::test::LogTail log;
    Open();
    // Captured sound flows: the thread plays it.
    ASSERT_TRUE(WaitFor([&] {
        Tick();
        return !engine->Writes().back().silent;
    }));
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::AudioCapture, 0, true));
    for (int i = 0; i < 16; ++i) Tick();
    EXPECT_TRUE(engine->Writes().back().silent) << "nothing captured: silence";
    EXPECT_TRUE(log.Has(" cardnum 0 audiowritecard capture no frame!"));
    engine->SetThreadWaitRounds(1, 300);
    EXPECT_EQ(engine->Close(1, 1), 1u);
    EXPECT_EQ(engine->RunningThreads(), 0);
    ASSERT_TRUE(SetNeverAcknowledge(0, FpgaRing::AudioCapture, 0, false));
}

TEST(AudioOutputWithoutCard, TicksOncePerPeriodWithoutAPlaybackChannel) {
    // No hardware and no bridge: no card clock paces the thread and no ring
    // takes its frames; it still ticks at the frame rate, not every millisecond.
    qn::test::EngineTestBoard board;
    TestEngine engine(&board, 0);
    engine.SetOpenMode(1);
    engine.EnableSimulationMode();
    qn::test::LogTail log;
    const uint64_t start = qn::os::MonotonicTimeMs();
    ASSERT_EQ(engine.Open(1, 1), 1u);
    qn::os::Sleep(400);
    EXPECT_EQ(engine.Close(1, 1), 1u);
    const uint64_t elapsed = qn::os::MonotonicTimeMs() - start;
    const uint32_t ticks = log.Count(" cardnum 0 audiowritecard capture no frame!");
    EXPECT_GE(ticks, 1u);
    // About one tick in 40 ms however long the run took; a thread that does
    // not wait ticks every millisecond.
    EXPECT_LT(ticks * 10u, elapsed) << ticks << " ticks in " << elapsed << " ms";
}

}  // namespace
