// Every fixture through the demultiplexer and the decoders, as a graph plays
// it unclocked: every picture once, in order, at its size and on the 40 ms
// grid; the sound as long as the file, in at most two channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "platform/avfilters/core/VideoDecoder.h"
#include "tests/platform/avfilters/core/PlaybackFixture.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/MediaInspector.h"

namespace qn::test {
void PrintTo(const FixtureInfo& f, std::ostream* os) { *os << f.name; }
}  // namespace qn::test

namespace qn::av {
namespace {

using qn::test::FixtureInfo;

constexpr MediaTime kFrame = 400000;
// Containers start their streams a little after zero (ASF by up to a few
// frames, after the audio encoder's delay).
constexpr MediaTime kStartSlack = 3 * kFrame;

void ExpectAudio(const test::StreamRun& a, int rate, int channels, double seconds) {
    EXPECT_TRUE(a.ended);
    EXPECT_FALSE(a.failed);
    EXPECT_EQ(a.errors, 0);
    EXPECT_EQ(a.rate, rate);
    EXPECT_EQ(a.channels, std::min(channels, 2));
    // The sound lasts as long as the file, to a frame.
    EXPECT_NEAR(static_cast<double>(a.samples), seconds * rate, rate / 25.0);
    EXPECT_LT(std::llabs(a.firstSample), kStartSlack);
}

class DecodeTest : public ::testing::TestWithParam<FixtureInfo> {};

TEST_P(DecodeTest, PlaysEveryPictureAndTheWholeSound) {
    const FixtureInfo& f = GetParam();
    auto d = test::OpenFixture(f.id);
    ASSERT_TRUE(d);
    const auto runs = test::RunStreams(*d);
    EXPECT_FALSE(d->Broken());
    if (!f.videoCodec.empty()) {
        const test::StreamRun* v = test::FirstRun(*d, runs, StreamKind::Video);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->ended);
        EXPECT_FALSE(v->failed);
        EXPECT_EQ(v->errors, 0);
        EXPECT_EQ(v->segments, 1);
        EXPECT_EQ(v->width, f.width);
        EXPECT_EQ(v->height, f.height);
        EXPECT_EQ(static_cast<int>(v->numbers.size()), f.frames);
        EXPECT_TRUE(qn::test::RisesByOne(v->numbers)) << "pictures missing, repeated or unreadable";
        ASSERT_FALSE(v->times.empty());
        EXPECT_GE(v->times.front(), 0);
        EXPECT_LT(v->times.front(), kStartSlack);
        for (size_t i = 1; i < v->times.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(v->times[i] - v->times[i - 1]), kFrame, 10000.0) << "picture " << i;
        }
    }
    size_t audio = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].kind == StreamKind::Audio) {
            ASSERT_LT(audio, f.audio.size());
            ExpectAudio(runs[i], f.audio[audio].sampleRate, f.audio[audio].channels, f.seconds);
            ++audio;
        }
    }
    EXPECT_EQ(audio, f.audio.size());
    if (f.subpictureStreams > 0) {
        const test::StreamRun* s = test::FirstRun(*d, runs, StreamKind::Subpicture);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->packets, static_cast<int>(f.seconds));
        EXPECT_TRUE(s->ended);
    }
    if (!f.companion.empty()) {
        auto c = test::OpenFile(qn::test::MediaFixtureFolder() + "/" + f.companion);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->Streams().size(), 1u);
        const auto companion = test::RunStreams(*c);
        ExpectAudio(companion[0], f.companionAudio.sampleRate, f.companionAudio.channels, f.seconds);
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, DecodeTest, ::testing::ValuesIn(qn::test::MediaFixtureCatalogue()),
                         [](const ::testing::TestParamInfo<FixtureInfo>& info) { return info.param.name; });

// A decoder opened on one thread takes worker threads while it has had no
// input; once fed it keeps the codec it has (a new one would lose the pictures
// the next ones are predicted from).
// MPEG audio whose data runs 0.1 % ahead of its stamps or behind them, for
// 20 s: each block's start keeps to the stamp of its first sample within 2 ms
// and a block's drift (the blocks between follow on sample for sample).
TEST(DecodeDrift, TheBlocksOfSoundDriftingFromItsStampsKeepToThem) {
    for (const double drift : {0.001, -0.001}) {
        SCOPED_TRACE(drift);
        qn::test::MuxRecipe m;
        m.muxer = "vob";
        m.seconds = 20.0;
        qn::test::AudioRecipe a;
        a.codec = AV_CODEC_ID_MP2;
        a.drift = drift;
        m.audio.push_back(a);
        const std::string path = qn::test::MediaFixtureFolder() + "/drift.mpg";
        std::string error;
        ASSERT_TRUE(qn::test::WriteMuxRecipe(m, path, &error)) << error;
        auto demuxer = test::OpenFile(path);
        ASSERT_TRUE(demuxer);
        const std::vector<test::StreamRun> runs = test::RunStreams(*demuxer);
        const test::StreamRun* run = test::FirstRun(*demuxer, runs, StreamKind::Audio);
        ASSERT_NE(run, nullptr);
        ASSERT_GT(run->blockStarts.size(), 500u);
        MediaTime worst = 0;
        for (std::size_t k = 0; k < run->blockStarts.size(); ++k) {
            const double stamp = static_cast<double>(run->firstSample) +
                                 static_cast<double>(run->samplesBefore[k]) * 1e7 / (run->rate * (1.0 + drift));
            const MediaTime off = run->blockStarts[k] - static_cast<MediaTime>(std::llround(stamp));
            worst = std::max(worst, off < 0 ? -off : off);
        }
        EXPECT_LE(worst, 21000) << "100 ns";
        // Over 20 s the data has drifted 20 ms from its stamps: the blocks took their own times.
        const MediaTime counted = run->firstSample + run->samplesBefore.back() * 10000000LL / run->rate;
        EXPECT_GT(std::llabs(run->blockStarts.back() - counted), 150000);
    }
}

TEST(DecoderThreads, OnlyAnUnfedDecoderChangesItsThreads) {
    auto d = test::OpenFixture(qn::test::MediaFixture::Mp4);
    ASSERT_TRUE(d);
    const int index = d->FirstOf(StreamKind::Video);
    ASSERT_GE(index, 0);
    std::string error;
    auto decoder = VideoDecoder::Open(d->Streams()[static_cast<size_t>(index)].format, &error, 1);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->Threads(), 1);
    EXPECT_TRUE(decoder->UseThreads(2));
    EXPECT_EQ(decoder->Threads(), 2);
    decoder->SendEnd();
    EXPECT_FALSE(decoder->UseThreads(1));
    EXPECT_EQ(decoder->Threads(), 2);
}

}  // namespace
}  // namespace qn::av
