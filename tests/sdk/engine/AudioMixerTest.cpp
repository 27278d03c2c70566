// The audio mixer on one frame: gains of volume and base volume, channel
// modes, the level scale and the levelling; and the audio output thread's
// rules: how its clock moves, when a queued frame plays and which mix goes out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/engine/AudioMixer.h"
#include "sdk/engine/AudioOutputRules.h"

namespace {

using qn::audio::ChooseAudioOutput;
using qn::audio::ClassifyQueuedFrame;
using qn::audio::ClockStep;
using qn::audio::FrameTiming;
using qn::audio::kNoNextFrame;
using qn::audio::OutputChoice;

constexpr int kPairs = 1920;
constexpr float kReference = 5000.0f;
constexpr float kMaxGain = 20.0f;

// A frame whose channels alternate between +amplitude and -amplitude (RMS = amplitude).
std::vector<int16_t> Square(int left, int right) {
    std::vector<int16_t> frame(2 * kPairs);
    for (int i = 0; i < kPairs; ++i) {
        const int sign = i % 2 == 0 ? 1 : -1;
        frame[2 * i] = static_cast<int16_t>(sign * left);
        frame[2 * i + 1] = static_cast<int16_t>(sign * right);
    }
    return frame;
}

// A frame at `decibels` relative to the reference on both channels.
std::vector<int16_t> At(float decibels, float reference = kReference) {
    const int a = static_cast<int>(std::lround(reference * std::pow(10.0, decibels / 20.0)));
    return Square(a, a);
}

double Rms(const std::vector<int16_t>& frame, int channel) {
    double sum = 0;
    for (int i = 0; i < kPairs; ++i) sum += static_cast<double>(frame[2 * i + channel]) * frame[2 * i + channel];
    return std::sqrt(sum / kPairs);
}

uint32_t Mix(std::vector<int16_t>& frame, AudioMixState& state, uint32_t volume = 255, uint32_t base = 255,
             uint32_t mode = 0, uint32_t level = 0) {
    return qn::audio::MixAudioVolume(frame.data(), mode, &state, volume, base, level, kReference, kMaxGain);
}

struct GainRow {
    uint32_t volume;
    uint32_t base;
    double decibels;  // expected change of the RMS
};

TEST(AudioMixer, VolumeAndBaseVolumeAttenuateUpToFiftyDecibelsEach) {
    const GainRow rows[] = {
        {255, 255, 0.0}, {0, 255, -50.0}, {255, 0, -50.0}, {191, 255, -12.549}, {128, 128, -49.804}, {300, 255, 0.0},
    };
    for (const GainRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.volume) + "/" + std::to_string(row.base));
        std::vector<int16_t> frame = Square(30000, 20000);
        AudioMixState state;
        ASSERT_EQ(Mix(frame, state, row.volume, row.base), 1u);
        EXPECT_NEAR(20 * std::log10(Rms(frame, 0) / 30000), row.decibels, 0.1);
        EXPECT_NEAR(20 * std::log10(Rms(frame, 1) / 20000), row.decibels, 0.1);
        EXPECT_EQ(state.nLevelLeft, qn::audio::LevelFromDecibels(20 * std::log10(30000.0f / kReference)))
            << "the level is the input's, before the volumes";
    }
    // Both at 0 take 100 dB off: a 16-bit frame becomes silence.
    std::vector<int16_t> frame = Square(30000, 30000);
    AudioMixState state;
    Mix(frame, state, 0, 0);
    EXPECT_EQ(frame, std::vector<int16_t>(2 * kPairs, 0));
}

TEST(AudioMixer, ChannelModesBeforeTheGain) {
    struct Row {
        uint32_t mode;
        int16_t left;
        int16_t right;
    };
    for (const Row row :
         {Row{0, 1000, 3000}, Row{1, 1000, 1000}, Row{2, 3000, 3000}, Row{3, 2000, 2000}, Row{7, 1000, 3000}}) {
        SCOPED_TRACE(row.mode);
        std::vector<int16_t> frame(2 * kPairs);
        for (int i = 0; i < kPairs; ++i) {
            frame[2 * i] = 1000;
            frame[2 * i + 1] = 3000;
        }
        AudioMixState state;
        Mix(frame, state, 255, 255, row.mode);
        EXPECT_EQ(frame[0], row.left);
        EXPECT_EQ(frame[1], row.right);
        EXPECT_EQ(frame[2 * kPairs - 1], row.right);
    }
}

TEST(AudioMixer, TheLevelScaleReads119AtTheReferenceAndNothingAtMinus35Decibels) {
    struct Row {
        float reference;
        std::vector<int16_t> frame;
        int32_t level;
    };
    const Row rows[] = {
        {kReference, Square(5000, 5000), 119}, {3000.0f, Square(3000, 3000), 119},  // the reference of a 0x202xx board
        {kReference, Square(0, 0), 0},         {kReference, At(-35.0f), 0},
        {kReference, At(-34.0f), 3},           {kReference, Square(10000, 2500), 139},  // +6 dB left, -6 dB right
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reference);
        int32_t left = -1;
        int32_t right = -1;
        ASSERT_EQ(qn::audio::MeasureAudioLevel(row.frame.data(), &left, &right, row.reference), 1u);
        EXPECT_EQ(left, row.level);
        if (row.frame[1] == row.frame[0]) {
            EXPECT_EQ(right, row.level);
        }
        // The mixer reports the same level for a frame it leaves at full volume.
        std::vector<int16_t> copy = row.frame;
        AudioMixState state;
        qn::audio::MixAudioVolume(copy.data(), 0, &state, 255, 255, 0, row.reference, kMaxGain);
        EXPECT_EQ(state.nLevelLeft, left);
        EXPECT_EQ(state.nLevelRight, right);
    }
    int32_t left = 0;
    int32_t right = 0;
    EXPECT_EQ(qn::audio::MeasureAudioLevel(nullptr, &left, &right, kReference), 0u);
    AudioMixState state;
    EXPECT_EQ(qn::audio::MixAudioVolume(nullptr, 0, &state, 255, 255, 0, kReference, kMaxGain), 0u);
}

// Feeds `frames` frames at `decibels` through the levelling and returns the last mixed frame.
std::vector<int16_t> Level(AudioMixState& state, float decibels, int frames) {
    std::vector<int16_t> frame;
    for (int i = 0; i < frames; ++i) {
        frame = At(decibels);
        Mix(frame, state, 255, 255, 0, 1);
    }
    return frame;
}

TEST(AudioMixer, LevellingBringsQuietProgrammeToTheReferenceBoostingAtMostTwentyDecibels) {
    AudioMixState state;
    std::vector<int16_t> out = Level(state, -20.0f, 300);
    EXPECT_FLOAT_EQ(state.fCorrectionLeft, 20.0f);
    EXPECT_FLOAT_EQ(state.fCorrectionRight, 20.0f);
    EXPECT_NEAR(Rms(out, 0), kReference, kReference * 0.01) << "played at the reference";
    EXPECT_EQ(state.nLevelLeft, 119) << "the level includes the correction";
    EXPECT_EQ(state.nFrames, 250u) << "the average spans 250 frames";

    AudioMixState quieter;
    out = Level(quieter, -30.0f, 300);
    EXPECT_FLOAT_EQ(quieter.fCorrectionLeft, 20.0f) << "capped";
    EXPECT_NEAR(20 * std::log10(Rms(out, 0) / kReference), -10.0, 0.1);
    EXPECT_NEAR(quieter.nLevelLeft, qn::audio::LevelFromDecibels(-10.0f), 1) << "-30 dB + 20 dB";
}

// A stereo programme whose channels stand at different levels: each channel
// is levelled by its own correction, from the first frame on.
TEST(AudioMixer, EachChannelIsLevelledByItsOwnCorrection) {
    const auto amplitude = [](float decibels) {
        return static_cast<int>(std::lround(kReference * std::pow(10.0, decibels / 20.0)));
    };
    AudioMixState state;
    for (int i = 1; i <= 300; ++i) {
        std::vector<int16_t> frame = Square(amplitude(-16.0f), amplitude(-6.0f));
        Mix(frame, state, 255, 255, 0, 1);
        if (i != 1 && i != 300) continue;
        SCOPED_TRACE(i);
        EXPECT_NEAR(state.fCorrectionLeft, 16.0f, 0.01);
        EXPECT_NEAR(state.fCorrectionRight, 6.0f, 0.01);
        EXPECT_NEAR(Rms(frame, 0), kReference, kReference * 0.01) << "left, 16 dB up";
        EXPECT_NEAR(Rms(frame, 1), kReference, kReference * 0.01) << "right, 6 dB up";
        EXPECT_EQ(state.nLevelLeft, 119);
        EXPECT_EQ(state.nLevelRight, 119);
    }
}

TEST(AudioMixer, LevellingIgnoresDriftsBelowThreeDecibelsAndFollowsLargerOnes) {
    AudioMixState state;
    Level(state, -10.0f, 300);
    ASSERT_NEAR(state.fCorrectionLeft, 10.0f, 0.01);
    const float settled = state.fCorrectionLeft;
    Level(state, -12.0f, 2000);  // the average converges on -12 dB: 2 dB away
    EXPECT_EQ(state.fCorrectionLeft, settled);
    Level(state, -14.0f, 2000);  // 4 dB away: followed once 3 dB apart, and held there
    EXPECT_NEAR(state.fCorrectionLeft, 13.0f, 0.1);
}

TEST(AudioMixer, WithoutLevellingTheStateKeepsItsAverageAndANewStreamStartsAfresh) {
    AudioMixState state;
    Level(state, -20.0f, 300);
    const float average = state.fAverageRmsLeft;
    std::vector<int16_t> frame = At(-5.0f);
    Mix(frame, state);
    EXPECT_EQ(state.fAverageRmsLeft, average);
    EXPECT_EQ(state.nFrames, 250u);
    EXPECT_NEAR(20 * std::log10(Rms(frame, 0) / kReference), -5.0, 0.05) << "no correction applied";

    // A long quiet average holds a louder new stream at +20 dB (clipping it)...
    std::vector<int16_t> loud = Level(state, -5.0f, 1);
    EXPECT_FLOAT_EQ(state.fCorrectionLeft, 20.0f);
    // ...unless the levelling starts afresh with the stream.
    state.ResetLevelling(kReference);
    loud = Level(state, -5.0f, 1);
    EXPECT_NEAR(state.fCorrectionLeft, 5.0f, 0.05);
    EXPECT_NEAR(Rms(loud, 0), kReference, kReference * 0.01);
}

// ---------------------------------------------------------------- output rules

constexpr int64_t kPeriod = 400000;

TEST(AudioOutputRules, TheClockWaitsForEachTickAndRestartsWhenEightPeriodsAwayFromTheCard) {
    const int64_t next = 1000 * kPeriod;
    struct Row {
        int64_t card;
        bool waits;
        ClockStep step;  // with a card, nothing published by the other thread
    };
    const Row rows[] = {
        {next + kPeriod - 1, true, ClockStep::Advance},
        {next + kPeriod, false, ClockStep::Advance},
        {next + 8 * kPeriod, false, ClockStep::Advance},
        {next + 8 * kPeriod + 1, false, ClockStep::Resync},  // fell behind
        {next - 8 * kPeriod, true, ClockStep::Advance},
        {next - 8 * kPeriod - 1, false, ClockStep::Resync},  // the card clock went back
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.card - next) / static_cast<double>(kPeriod));
        EXPECT_EQ(qn::audio::OutputClockWaits(next, r.card, kPeriod), r.waits);
        EXPECT_EQ(qn::audio::StepOutputClock(false, next, r.card, kPeriod, false, false), r.step);
    }
    // The first tick always restarts; a restart of the other thread is adopted
    // unless this one restarts itself; without a card (not paced) a clock ahead
    // of the card time is no clock that went back.
    EXPECT_EQ(qn::audio::StepOutputClock(true, 0, 0, kPeriod, false, false), ClockStep::Resync);
    EXPECT_EQ(qn::audio::StepOutputClock(false, next, next + kPeriod, kPeriod, false, true), ClockStep::Adopt);
    EXPECT_EQ(qn::audio::StepOutputClock(false, next, next + 9 * kPeriod, kPeriod, false, true), ClockStep::Resync);
    EXPECT_EQ(qn::audio::StepOutputClock(false, next, next - 20 * kPeriod, kPeriod, true, false), ClockStep::Advance);
}

TEST(AudioOutputRules, AQueuedFramePlaysAtTheTickItIsDueUntilItsSuccessorIs) {
    const int64_t time = 100 * kPeriod;
    const int64_t due = qn::audio::CapturedFrameDue(time, 8, false, 50, kPeriod);
    EXPECT_EQ(due, time + 8 * kPeriod);
    EXPECT_EQ(qn::audio::CapturedFrameDue(time, 8, true, 25, kPeriod), time + 33 * kPeriod) << "plus the delay";
    EXPECT_EQ(qn::audio::CapturedFrameDue(time, 0, true, 0, kPeriod), time);

    struct Row {
        int64_t now;
        int64_t nextDue;
        FrameTiming timing;
    };
    for (const Row row :
         {Row{due - 1, kNoNextFrame, FrameTiming::Ahead}, Row{due, kNoNextFrame, FrameTiming::Due},
          Row{due + kPeriod - 1, due + kPeriod, FrameTiming::Due}, Row{due + kPeriod, due + kPeriod, FrameTiming::Late},
          Row{due + 10 * kPeriod, kNoNextFrame, FrameTiming::Due}}) {
        SCOPED_TRACE(row.now - due);
        EXPECT_EQ(ClassifyQueuedFrame(due, row.nextDue, row.now), row.timing);
    }
}

TEST(AudioOutputRules, OutputChoiceByModeAndSource) {
    struct Row {
        uint32_t mode;
        uint32_t source;
        bool media;  // media playback on
        bool mediaMixed;
        bool capturedMixed;
        OutputChoice choice;
    };
    const Row rows[] = {
        {1, 1, true, true, true, OutputChoice::Media},
        {1, 2, true, false, true, OutputChoice::Silence},  // the captured stream is never heard then
        {1, 1, false, true, true, OutputChoice::Captured},
        {1, 1, false, true, false, OutputChoice::Silence},
        {2, 2, false, true, true, OutputChoice::Media},
        {2, 2, true, false, true, OutputChoice::Silence},
        {2, 1, true, true, true, OutputChoice::Captured},
        {2, 1, true, true, false, OutputChoice::Silence},
        {2, 0, true, true, true, OutputChoice::Silence},
        {0, 1, true, true, true, OutputChoice::Silence},
        {0, 2, false, true, true, OutputChoice::Silence},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + "/" + std::to_string(r.source) + (r.media ? " media" : ""));
        EXPECT_EQ(ChooseAudioOutput(r.mode, r.source, r.media, r.mediaMixed, r.capturedMixed), r.choice);
    }
}

}  // namespace
