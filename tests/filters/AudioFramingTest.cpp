// The audio renderer's conversion to 48 kHz stereo and its framing into
// 40 ms card frames, over a scripted exchange that lends audio frames and
// writes down every hand-over with its pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "filters/audiorenderer/AudioFraming.h"
#include "tests/filters/AudioScript.h"

using namespace qn::filters;
using namespace qn::filters::test;

namespace {

constexpr int64_t F = kAudioFrameTime;
// A frame's stamp: a period after the stream time of its first pair.
constexpr int64_t D = kHandOverDelay;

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
    EXPECT_EQ(h[0].record.time, 8 * F + D);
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
    EXPECT_EQ(h[0].record.time, D);
    EXPECT_EQ(rig.framing.WritePosition(), 2400 * F / kPairsPerFrame);
}

// Off the 400,000 grid: frames on the stream's grid, k x 400,000, the first
// one silent up to the start; then every pair once, in order.
TEST(AudioFraming, AnOffGridStartFramesOnTheStreamsGridSilentUpToTheStart) {
    Rig rig;
    rig.Start(5 * F + 3600);
    int next = 1;
    for (int k = 0; k < 40; ++k) {
        const int pairs = 500 + 37 * (k % 5);
        rig.Feed(Ramp(pairs, next));
        next += pairs;
    }
    const auto h = rig.script.HandOvers();
    ASSERT_GE(h.size(), 10u);
    const int silent = 3600 * kPairsPerFrame / F;  // 17 pairs
    int expected = 0;                              // the saved silence, then 1, 2, ...
    for (std::size_t f = 0; f < h.size(); ++f) {
        EXPECT_EQ(h[f].record.time, (5 + int64_t(f)) * F + D);
        EXPECT_EQ(h[f].record.rebase, f == 0 ? 1u : 0u);
        EXPECT_EQ(h[f].record.firstSampleTime, 5 * F + 3600);
        for (int p = f == 0 ? silent : 0; p < kPairsPerFrame; ++p, ++expected) {
            ASSERT_EQ(h[f].pairs[2 * p], static_cast<int16_t>(expected)) << "frame " << f << " pair " << p;
        }
    }
    for (int p = 0; p < silent; ++p) EXPECT_EQ(h[0].pairs[2 * p], 0) << p;
}

TEST(AudioFraming, TwelveSecondsAt8kHzInOneSampleGiveThreeHundredWholeFrames) {
    Rig rig(Pcm(8000, 1, 16));
    rig.Start(0);
    std::vector<int16_t> in(8000 * 12, 1000);
    rig.Feed(in);
    const auto h = rig.script.HandOvers();
    ASSERT_EQ(h.size(), 300u);
    for (std::size_t f = 0; f < h.size(); ++f) EXPECT_EQ(h[f].record.time, int64_t(f) * F + D);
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
    EXPECT_EQ(h[0].record.time, F + D);
    EXPECT_EQ(h[0].record.rebase, 1u);  // the first frame sent carries it
    EXPECT_EQ(h[1].record.time, 2 * F + D);
    EXPECT_EQ(h[0].pairs[0], static_cast<int16_t>(kPairsPerFrame));
}

TEST(AudioFraming, AStopRequestDropsTheFrame) {
    Rig rig;
    rig.Start(0);
    rig.host.stop = true;
    rig.Feed(Ramp(kPairsPerFrame));
    EXPECT_TRUE(rig.script.HandOvers().empty());
}

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// The pair numbers of a stream, left the low half and right the high half;
// 0 is the silence before the first.
uint32_t PairNumber(const int16_t* pair) {
    return static_cast<uint16_t>(pair[0]) | static_cast<uint32_t>(static_cast<uint16_t>(pair[1])) << 16;
}

// A 48 kHz stream of samples of `pairs` pairs, each pair carrying its number
// from 1, whose data runs `drift` ahead of its stamps (below 0: behind), or
// whose stamps lie a steady `offset` off it.
class NumberedStream {
public:
    NumberedStream(int64_t t0, double drift, int64_t offset = 0) : t0_(t0), drift_(drift), offset_(offset) {}
    // The stamp of pair `number` (from 1).
    int64_t StampOf(int64_t number) const {
        return t0_ + offset_ + std::llround(static_cast<double>(number - 1) * F / kPairsPerFrame / (1.0 + drift_));
    }
    // The next sample into the rig: its stamp given to the drift control, then its data.
    void FeedNext(Rig& rig, int pairs) {
        const int64_t start = StampOf(next_);
        data_.clear();
        for (int k = 0; k < pairs; ++k, ++next_) {
            data_.push_back(static_cast<int16_t>(next_ & 0xFFFF));
            data_.push_back(static_cast<int16_t>(next_ >> 16));
        }
        rig.framing.FollowRegularStart(start);
        rig.Feed(data_, start);
    }
    int64_t made() const { return next_ - 1; }

private:
    int64_t t0_;
    double drift_;
    int64_t offset_;
    int64_t next_ = 1;
    std::vector<int16_t> data_;
};

// What a watcher saw of every pair sent: how far each lay from its stamp, and
// the pairs dropped and repeated on the way.
struct PairsSent {
    const NumberedStream& stream;
    int64_t frames = 0;
    int64_t firstTime = 0;
    int64_t lastTime = 0;
    int64_t timeJumps = 0;          // frames not one period after the one before
    int64_t jump = 0;               // the last such jump beyond a period
    int64_t laterFrom = INT64_MAX;  // the stream time from which `worstLater` is taken
    int64_t worstLater = 0;
    int64_t worst = 0;        // |play time - stamp|, 100 ns
    int64_t dropped = 0;      // single pairs left out
    int64_t runsDropped = 0;  // runs of more than one pair left out
    int64_t repeated = 0;
    int64_t backwards = 0;
    uint32_t last = 0;

    void Take(const MediaFrame& frame, const int16_t* pairs) {
        if (frames > 0 && frame.time != lastTime + F) {
            ++timeJumps;
            jump = frame.time - lastTime - F;
        }
        if (frames == 0) firstTime = frame.time - D;
        lastTime = frame.time;
        ++frames;
        for (int i = 0; i < kPairsPerFrame; ++i) {
            const uint32_t n = PairNumber(pairs + 2 * i);
            if (n == 0) continue;  // the silence before the first pair
            const int64_t at = frame.time - D + int64_t(i) * F / kPairsPerFrame;
            worst = std::max(worst, Abs(at - stream.StampOf(n)));
            if (at >= laterFrom) worstLater = std::max(worstLater, Abs(at - stream.StampOf(n)));
            if (last != 0) {
                if (n == last) ++repeated;
                if (n < last) ++backwards;
                if (n == last + 2) ++dropped;
                if (n > last + 2) ++runsDropped;
            }
            last = n;
        }
    }
};

struct DriftCase {
    const char* name;
    double drift;
};

// Ten minutes of samples of 1,152 pairs (as MPEG audio decodes) whose data
// runs 0.1 % ahead of its stamps or behind them: the sound keeps to the
// stamps within a frame, and within a few milliseconds in fact; ahead, only
// the surplus pairs are left out, one at a time; behind, none is, and the
// missing time is made up by repeating single pairs. The frames go on one
// period apart all the way.
TEST(AudioFraming, TenMinutesOfDataDriftingFromItsStampsKeepToThem) {
    for (const DriftCase c : {DriftCase{"ahead", 0.001}, DriftCase{"behind", -0.001}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int64_t t0 = 2 * 10000000LL;
        NumberedStream stream(t0, c.drift);
        PairsSent sent{stream};
        rig.script.Watch([&](const MediaFrame& f, const int16_t* p) { sent.Take(f, p); });
        rig.Start(t0);
        const int64_t pairs = 600LL * kOutputRate;
        while (stream.made() < pairs) stream.FeedNext(rig, 1152);

        std::printf(
            "10 minutes of data 0.1 %% %s: the worst pair %.1f ms off its stamp, %lld pairs dropped, "
            "%lld repeated\n",
            c.name, static_cast<double>(sent.worst) / 10000.0, static_cast<long long>(sent.dropped),
            static_cast<long long>(sent.repeated));
        EXPECT_EQ(sent.timeJumps, 0);
        EXPECT_EQ(sent.backwards, 0);
        EXPECT_EQ(sent.runsDropped, 0);
        EXPECT_LE(sent.worst, F) << "a pair a frame or more off its stamp";
        EXPECT_LE(sent.worst, 100000) << "10 ms";
        // The surplus: the data's pairs less the pairs of the time its stamps span.
        const double spanned = static_cast<double>(stream.made()) / (1.0 + c.drift);
        const double surplus = static_cast<double>(stream.made()) - spanned;
        const double sentPairs = static_cast<double>(sent.frames) * kPairsPerFrame;
        if (c.drift > 0) {
            EXPECT_NEAR(static_cast<double>(sent.dropped), surplus, 2.0 * kPairsPerFrame);
            EXPECT_EQ(sent.repeated, 0);
        } else {
            EXPECT_EQ(sent.dropped, 0);
            EXPECT_NEAR(static_cast<double>(sent.repeated), -surplus, 2.0 * kPairsPerFrame);
        }
        // The frames cover the time the stamps span.
        EXPECT_NEAR(sentPairs, spanned, 2.0 * kPairsPerFrame);
    }
}

struct OffsetCase {
    const char* name;
    int64_t offset;  // sample times against the data
};

// Sample times a steady 100 ms off the data for 4 s of stream (ahead of it or
// behind it): within the window of 200 ms the write position is in step, so
// nothing moves: the frames go on one period apart with every pair once.
TEST(AudioFraming, TimesASteadyHundredMillisecondsOffTheDataMoveNothing) {
    for (const OffsetCase c : {OffsetCase{"ahead", 1000000}, OffsetCase{"behind", -1000000}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int64_t t0 = 10 * 10000000LL;
        NumberedStream stream(t0, 0.0, c.offset);
        PairsSent sent{stream};
        rig.script.Watch([&](const MediaFrame& f, const int16_t* p) { sent.Take(f, p); });
        rig.Start(t0);
        for (int k = 0; k < 100; ++k) stream.FeedNext(rig, kPairsPerFrame);
        EXPECT_EQ(sent.frames, 100);
        EXPECT_EQ(sent.firstTime, t0);
        EXPECT_EQ(sent.timeJumps, 0);
        EXPECT_EQ(sent.dropped + sent.runsDropped + sent.repeated + sent.backwards, 0);
        EXPECT_EQ(rig.framing.PendingAdjustment(), 0);
        // (Each pair plays one pair after its stamp: the conversion's first pair is the saved one.)
        EXPECT_NEAR(static_cast<double>(sent.worst), Abs(c.offset), 2.0 * F / kPairsPerFrame);
    }
}

// Sample times 500 ms behind the data (the data runs ahead of them) for more
// than 3 s: the surplus 500 ms of pairs are dropped at once; the frames go on
// one period apart, never back, with no gap; afterwards each pair is on its
// stamp.
TEST(AudioFraming, TimesFarBehindTheDataDropTheSurplusPairsOnce) {
    Rig rig;
    const int64_t t0 = 10 * 10000000LL;
    NumberedStream stream(t0, 0.0, -5000000);
    PairsSent sent{stream};
    sent.laterFrom = t0 + 100 * F;
    rig.script.Watch([&](const MediaFrame& f, const int16_t* p) { sent.Take(f, p); });
    rig.Start(t0);
    for (int k = 0; k < 150; ++k) stream.FeedNext(rig, kPairsPerFrame);
    EXPECT_EQ(sent.firstTime, t0);
    EXPECT_EQ(sent.timeJumps, 0);
    EXPECT_EQ(sent.backwards, 0);
    EXPECT_EQ(sent.repeated, 0);
    EXPECT_EQ(sent.dropped, 0);
    EXPECT_EQ(sent.runsDropped, 1) << "the surplus, once";
    EXPECT_EQ(sent.frames, 150 - 1 - 500 / 40);
    EXPECT_LE(sent.worstLater, 2 * F / kPairsPerFrame);
}

// Sample times 500 ms ahead of the data (a hole in the stamps) for more than
// 3 s: the frames move on once by whole periods (nothing is sent for the
// periods between), never back; no pair is left out but the few that bring
// the rest of the way; afterwards each pair is on its stamp.
TEST(AudioFraming, TimesFarAheadOfTheDataMoveTheFramesOnOnce) {
    Rig rig;
    const int64_t t0 = 10 * 10000000LL;
    NumberedStream stream(t0, 0.0, 5000000);
    PairsSent sent{stream};
    sent.laterFrom = t0 + 200 * F;
    rig.script.Watch([&](const MediaFrame& f, const int16_t* p) { sent.Take(f, p); });
    rig.Start(t0);
    for (int k = 0; k < 250; ++k) stream.FeedNext(rig, kPairsPerFrame);
    EXPECT_EQ(sent.firstTime, t0);
    EXPECT_EQ(sent.timeJumps, 1);
    EXPECT_EQ(sent.jump % F, 0);
    EXPECT_NEAR(static_cast<double>(sent.jump), 5000000.0, F / 2.0);
    EXPECT_EQ(sent.backwards, 0);
    EXPECT_EQ(sent.runsDropped, 0);
    EXPECT_LE(sent.dropped + sent.repeated, F / 2 * kPairsPerFrame / F + 1);
    EXPECT_LE(sent.worstLater, 2 * F / kPairsPerFrame);
}

}  // namespace
