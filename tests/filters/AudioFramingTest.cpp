// The audio renderer's conversion to 48 kHz stereo and its framing into
// 40 ms card frames, over a scripted exchange that lends audio frames and
// writes down every hand-over with its pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "filters/audiorenderer/AudioFraming.h"
#include "tests/filters/AudioScript.h"

using namespace qn::filters;
using namespace qn::filters::test;

namespace {

constexpr int64_t F = kAudioFrameTime;

class NoStop final : public FramingHost {
public:
    bool StopRequested() override { return stop; }
    bool stop = false;
};

PcmFormat Pcm(int32_t rate, int32_t channels, int32_t bits) {
    return PcmFormat{channels, rate, bits, channels * bits / 8};
}

// All pairs the resampler makes of one sample, as one run.
std::vector<int16_t> Convert(Resampler48k& r, const void* data, int64_t length) {
    std::vector<int16_t> out;
    std::vector<int16_t> chunk(2 * 1000);
    r.Begin(static_cast<const uint8_t*>(data), length);
    for (int32_t n; (n = r.Next(chunk.data(), 1000)) > 0;) out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * n);
    return out;
}

struct Rig {
    AudioScript script;
    ScopedScript scoped{script};
    NoStop host;
    AudioFraming framing{ScriptedExchange(), host};
    FramingSettings settings;

    explicit Rig(PcmFormat format = Pcm(48000, 2, 16)) {
        EXPECT_TRUE(framing.Allocated());
        framing.Resampler().SetFormat(format);
    }
    void Start(int64_t start) { framing.Restart(start); }
    void Feed(const std::vector<int16_t>& samples, int64_t start = 0) {
        AudioSample s;
        s.data = reinterpret_cast<const uint8_t*>(samples.data());
        s.length = static_cast<int64_t>(samples.size() * 2);
        s.start = start;
        framing.CutIntoFrames(s, settings);
    }
};

// Stereo 16-bit input of `pairs` pairs, pair k being (first + k, -(first + k)).
std::vector<int16_t> Ramp(int pairs, int first = 1) {
    std::vector<int16_t> v;
    for (int k = 0; k < pairs; ++k) {
        v.push_back(static_cast<int16_t>(first + k));
        v.push_back(static_cast<int16_t>(-(first + k)));
    }
    return v;
}

TEST(Resampler48k, At48kHzEveryPairPassesOnePositionLaterAfterTheSavedSilence) {
    Resampler48k r;
    r.SetFormat(Pcm(48000, 2, 16));
    const std::vector<int16_t> in = {100, -100, -32768, 32767, -3, 7, 5, -1};
    const std::vector<int16_t> out = Convert(r, in.data(), in.size() * 2);
    const std::vector<int16_t> expected = {0, 0, 100, -100, -32768, 32767, -3, 7};
    EXPECT_EQ(out, expected);
    // The next sample continues: its first pair is the last one kept.
    const std::vector<int16_t> next = {9, 9};
    EXPECT_EQ(Convert(r, next.data(), 4), (std::vector<int16_t>{5, -1}));
    // After a restart the first pair is silence again.
    r.Restart();
    EXPECT_EQ(Convert(r, next.data(), 4), (std::vector<int16_t>{0, 0}));
}

struct EightBitCase {
    uint8_t value;
    int16_t out;
};

TEST(Resampler48k, EightBitValuesScaleAndMonoFillsBothChannels) {
    for (const EightBitCase c : {EightBitCase{128, 0}, EightBitCase{255, 32512}, EightBitCase{0, -32767}}) {
        Resampler48k r;
        r.SetFormat(Pcm(48000, 1, 8));
        const std::vector<uint8_t> in(10, c.value);
        const std::vector<int16_t> out = Convert(r, in.data(), in.size());
        ASSERT_EQ(out.size(), 20u);
        // The first pair comes from silence (128) half-way to nothing: it is 0.
        EXPECT_EQ(out[0], 0);
        for (std::size_t k = 2; k < out.size(); ++k) EXPECT_EQ(out[k], c.out) << int(c.value) << " at " << k;
    }
}

TEST(Resampler48k, LayoutsItCannotConvertGiveNothing) {
    for (const PcmFormat f : {Pcm(48000, 6, 16), Pcm(48000, 2, 24), PcmFormat{2, 0, 16, 4}, PcmFormat{2, 48000, 16, 0},
                              PcmFormat{2, 48000, 16, 2}}) {
        Resampler48k r;
        r.SetFormat(f);
        std::vector<uint8_t> in(4800, 1);
        EXPECT_TRUE(Convert(r, in.data(), in.size()).empty()) << f.channels << " " << f.bits << " " << f.blockAlign;
    }
}

// A 1 kHz sine at 44.1 kHz, in samples of 1,000 frames, against a continuous
// linear interpolation of the whole input.
TEST(Resampler48k, A44kSineInShortSamplesMatchesOneContinuousInterpolation) {
    const int total = 44100;
    std::vector<int16_t> in;
    for (int k = 0; k < total; ++k) {
        const auto v = static_cast<int16_t>(std::lround(10000.0 * std::sin(2 * M_PI * 1000.0 * k / 44100.0)));
        in.push_back(v);
        in.push_back(static_cast<int16_t>(-v));
    }
    Resampler48k r;
    r.SetFormat(Pcm(44100, 2, 16));
    std::vector<int16_t> out;
    for (int at = 0; at < total; at += 1000) {
        const int frames = std::min(1000, total - at);
        const std::vector<int16_t> part = Convert(r, in.data() + 2 * at, frames * 4);
        out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_NEAR(static_cast<double>(out.size() / 2), 48000.0, 1.0);
    const double step = 44100.0 / 48000.0;
    auto input = [&](int64_t i, int ch) { return i < 0 ? 0.0 : static_cast<double>(in[2 * i + ch]); };
    for (std::size_t m = 0; m < out.size() / 2; ++m) {
        const double p = static_cast<double>(m) * step;
        const auto i = static_cast<int64_t>(p);
        const double f = p - static_cast<double>(i);
        for (int ch = 0; ch < 2; ++ch) {
            const double expected = input(i - 1, ch) * (1 - f) + input(i, ch) * f;
            ASSERT_NEAR(out[2 * m + ch], expected, 1.0) << "pair " << m;
        }
    }
}

TEST(AudioFraming, APairsFrameOnTheGridGoesStraightOutAndLeavesNothingStaged) {
    Rig rig;
    rig.settings.volume = 200;
    rig.settings.channelMode = 3;
    rig.Start(8 * F);
    rig.Feed(Ramp(kPairsPerFrame), 8 * F);
    const auto h = rig.script.HandOvers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_FALSE(rig.framing.StagingPending());
    EXPECT_EQ(h[0].path, ExchangePath::Render0);
    EXPECT_EQ(h[0].record.time, 8 * F);
    EXPECT_EQ(h[0].record.size, kAudioFrameBytes);
    EXPECT_EQ(h[0].record.rebase, 1u);
    EXPECT_EQ(h[0].record.firstSampleTime, 8 * F);
    EXPECT_EQ(h[0].record.volume, 200u);
    EXPECT_EQ(h[0].record.channelMode, 3u);
    EXPECT_EQ(h[0].pairs[0], 0);  // the saved silence
    EXPECT_EQ(h[0].pairs[2], 1);
    EXPECT_EQ(h[0].pairs[2 * 1919], 1919);
}

TEST(AudioFraming, TenMillisecondsStayStagedUntilASampleCrossesTheFrame) {
    Rig rig;
    rig.settings.channel = 1;
    rig.Start(0);
    rig.Feed(Ramp(480));
    EXPECT_TRUE(rig.script.HandOvers().empty());
    EXPECT_TRUE(rig.framing.StagingPending());
    rig.Feed(Ramp(1920, 481));
    const auto h = rig.script.HandOvers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].path, ExchangePath::Render1);
    EXPECT_EQ(h[0].record.time, 0);
    EXPECT_EQ(rig.framing.WritePosition(), 2400 * F / kPairsPerFrame);
}

// Off the 400,000 grid: frames at start + k x 400,000, every pair once, in order.
TEST(AudioFraming, AnOffGridStartKeepsItsGridAndTheDataContinuous) {
    Rig rig;
    rig.Start(3600);
    int next = 1;
    for (int k = 0; k < 40; ++k) {
        const int pairs = 500 + 37 * (k % 5);
        rig.Feed(Ramp(pairs, next));
        next += pairs;
    }
    const auto h = rig.script.HandOvers();
    ASSERT_GE(h.size(), 10u);
    int expected = 0;  // the saved silence, then 1, 2, ...
    for (std::size_t f = 0; f < h.size(); ++f) {
        EXPECT_EQ(h[f].record.time, 3600 + int64_t(f) * F);
        EXPECT_EQ(h[f].record.rebase, f == 0 ? 1u : 0u);
        for (int p = 0; p < kPairsPerFrame; ++p, ++expected) {
            ASSERT_EQ(h[f].pairs[2 * p], static_cast<int16_t>(expected)) << "frame " << f << " pair " << p;
        }
    }
}

TEST(AudioFraming, TwelveSecondsAt8kHzInOneSampleGiveThreeHundredWholeFrames) {
    Rig rig(Pcm(8000, 1, 16));
    rig.Start(0);
    std::vector<int16_t> in(8000 * 12, 1000);
    rig.Feed(in);
    const auto h = rig.script.HandOvers();
    ASSERT_EQ(h.size(), 300u);
    for (std::size_t f = 0; f < h.size(); ++f) EXPECT_EQ(h[f].record.time, int64_t(f) * F);
    EXPECT_EQ(h.back().pairs[2 * 1919], 1000);
    EXPECT_EQ(h.back().pairs[2 * 1919 + 1], 1000);
}

TEST(AudioFraming, NoFreeFrameLosesThatFrameOnly) {
    Rig rig;
    rig.Start(0);
    rig.script.Withhold(1);
    rig.Feed(Ramp(3 * kPairsPerFrame));
    const auto h = rig.script.HandOvers();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].record.time, F);
    EXPECT_EQ(h[0].record.rebase, 1u);  // the first frame sent carries it
    EXPECT_EQ(h[1].record.time, 2 * F);
    EXPECT_EQ(h[0].pairs[0], static_cast<int16_t>(kPairsPerFrame));
}

TEST(AudioFraming, AStopRequestDropsTheFrame) {
    Rig rig;
    rig.Start(0);
    rig.host.stop = true;
    rig.Feed(Ramp(kPairsPerFrame));
    EXPECT_TRUE(rig.script.HandOvers().empty());
}

// Sample times 500 ms ahead of the data for over 3 s of stream: the write
// position moves once onto them, frame times never go back, and every frame
// holds only pairs that were produced.
TEST(AudioFraming, TimesAheadOfTheDataMoveTheWritePositionOnce) {
    Rig rig;
    rig.Start(0);
    int next = 1;
    for (int k = 0; k < 100; ++k) {
        const int64_t start = int64_t(k) * F + 5000000;  // 500 ms ahead
        rig.framing.FollowRegularStart(start, rig.settings);
        rig.Feed(Ramp(kPairsPerFrame, next));
        next += kPairsPerFrame;
    }
    const auto h = rig.script.HandOvers();
    ASSERT_EQ(h.size(), 100u);
    int moves = 0;
    for (std::size_t f = 1; f < h.size(); ++f) {
        ASSERT_GT(h[f].record.time, h[f - 1].record.time);
        if (h[f].record.time != h[f - 1].record.time + F) ++moves;
        // Each frame continues the one before it.
        EXPECT_EQ(h[f].pairs[0], static_cast<int16_t>(h[f - 1].pairs[2 * 1919] + 1)) << f;
    }
    EXPECT_EQ(moves, 1);
    EXPECT_NEAR(static_cast<double>(h.back().record.time), 99.0 * F + 5000000, 2.0 * F);
}

// Sample times 500 ms behind the data for over 3 s: the move may not take
// the frames back, so the new grid starts where the last frame sent ended,
// and the frames go on one period apart with every pair once.
TEST(AudioFraming, TimesBehindTheDataNeverTakeTheFramesBack) {
    Rig rig;
    const int64_t t0 = 10 * 10000000LL;
    rig.Start(t0);
    int next = 1;
    for (int k = 0; k < 100; ++k) {
        rig.framing.FollowRegularStart(t0 + int64_t(k) * F - 5000000, rig.settings);  // 500 ms behind
        rig.Feed(Ramp(kPairsPerFrame, next));
        next += kPairsPerFrame;
    }
    const auto h = rig.script.HandOvers();
    ASSERT_EQ(h.size(), 100u);
    for (std::size_t f = 0; f < h.size(); ++f) {
        EXPECT_EQ(h[f].record.time, t0 + int64_t(f) * F) << f;
        if (f > 0) {
            EXPECT_EQ(h[f].pairs[0], static_cast<int16_t>(h[f - 1].pairs[2 * 1919] + 1)) << f;
        }
    }
}

}  // namespace
