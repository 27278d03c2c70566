// Seeking: to the key frame at or before the target, or from the target with
// the pictures before it decoded and dropped; the stop position; the rate;
// seeking while the streams run.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "tests/platform/avfilters/core/PlaybackFixture.h"

namespace qn::av {
namespace {

using qn::test::MediaFixture;

constexpr MediaTime kFrame = 400000;
constexpr MediaTime kTarget = 15000000;  // 1.5 s, picture 37.5

struct SeekCase {
    MediaFixture fixture;
    int gop;  // key frames every `gop` pictures
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << qn::test::MediaFixtureInfo(c.fixture).name; }

class SeekTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekTest, ToTheKeyFrameAtOrBefore) {
    auto d = test::OpenFixture(GetParam().fixture);
    ASSERT_TRUE(d);
    SeekRequest seek;
    seek.start = kTarget;
    const auto runs = test::RunStreams(*d, &seek);
    const test::StreamRun* v = test::FirstRun(*d, runs, StreamKind::Video);
    ASSERT_FALSE(v->numbers.empty());
    const int first = v->numbers.front();
    EXPECT_EQ(first, 37 / GetParam().gop * GetParam().gop) << "not the key frame at or before 1.5 s";
    EXPECT_TRUE(v->keyFrames.front());
    EXPECT_LE(v->times.front(), kTarget);
    EXPECT_TRUE(qn::test::RisesByOne(v->numbers, first));
    EXPECT_EQ(v->numbers.back(), 74);
    // The segment starts at that key frame, to within the container's rounding.
    EXPECT_NEAR(static_cast<double>(v->segment.start), static_cast<double>(v->times.front()), kFrame / 2.0);
    const test::StreamRun* a = test::FirstRun(*d, runs, StreamKind::Audio);
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(static_cast<double>(a->firstSample), static_cast<double>(v->segment.start),
                static_cast<double>(kFrame));
}

TEST_P(SeekTest, FromTheTargetDroppingWhatComesBefore) {
    auto d = test::OpenFixture(GetParam().fixture);
    ASSERT_TRUE(d);
    SeekRequest seek;
    seek.start = kTarget;
    seek.toKeyFrame = false;
    const auto runs = test::RunStreams(*d, &seek);
    const test::StreamRun* v = test::FirstRun(*d, runs, StreamKind::Video);
    ASSERT_FALSE(v->numbers.empty());
    EXPECT_EQ(v->segment.start, kTarget);
    // The first picture shown is the first at or after the target.
    EXPECT_GE(v->times.front(), kTarget);
    EXPECT_LT(v->times.front() - kFrame, kTarget);
    EXPECT_TRUE(qn::test::RisesByOne(v->numbers, v->numbers.front()));
    EXPECT_EQ(v->numbers.back(), 74);
    const test::StreamRun* a = test::FirstRun(*d, runs, StreamKind::Audio);
    // Sound from the target to where it ends when played from the start
    // (a decoder's first output may stand after 0: WMA 2 primes on two
    // packets), to within the millisecond ASF's time stamps are counted in.
    EXPECT_GE(a->firstSample, kTarget);
    EXPECT_LT(a->firstSample - kTarget, kUnitsPerSecond / a->rate + 1);
    auto whole = test::OpenFixture(GetParam().fixture);
    const auto all = test::RunStreams(*whole);
    const test::StreamRun* b = test::FirstRun(*whole, all, StreamKind::Audio);
    const double end =
        static_cast<double>(b->firstSample) + static_cast<double>(b->samples) * kUnitsPerSecond / b->rate;
    EXPECT_NEAR(static_cast<double>(a->samples), (end - kTarget) * a->rate / kUnitsPerSecond, a->rate / 1000.0 + 2);
}

TEST_P(SeekTest, StopsAtTheStopPosition) {
    auto d = test::OpenFixture(GetParam().fixture);
    ASSERT_TRUE(d);
    SeekRequest seek;
    seek.start = 0;
    seek.stop = 20000000;  // 2 s
    const auto runs = test::RunStreams(*d, &seek);
    const test::StreamRun* v = test::FirstRun(*d, runs, StreamKind::Video);
    EXPECT_TRUE(v->ended);
    EXPECT_FALSE(v->failed);
    // Every picture before the stop, none at or after it: by picture 50.
    ASSERT_FALSE(v->times.empty());
    EXPECT_LT(v->times.back(), seek.stop);
    EXPECT_GE(v->times.back() + kFrame, seek.stop);
    EXPECT_LE(v->numbers.back(), 50);
    EXPECT_TRUE(qn::test::RisesByOne(v->numbers));
    const test::StreamRun* a = test::FirstRun(*d, runs, StreamKind::Audio);
    EXPECT_TRUE(a->ended);
    EXPECT_NEAR(static_cast<double>(a->samples),
                static_cast<double>(seek.stop - std::max<MediaTime>(a->firstSample, 0)) * a->rate / kUnitsPerSecond,
                2.0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SeekTest,
                         ::testing::Values(SeekCase{MediaFixture::Mpeg2Program420, 12},
                                           SeekCase{MediaFixture::Transport, 12}, SeekCase{MediaFixture::Mp4, 12},
                                           SeekCase{MediaFixture::AviDv, 1}, SeekCase{MediaFixture::Wmv, 12}),
                         [](const ::testing::TestParamInfo<SeekCase>& info) {
                             return qn::test::MediaFixtureInfo(info.param.fixture).name;
                         });

TEST(SegmentTest, RateScalesStreamTimes) {
    Segment s;
    s.start = 10000000;
    s.rate = 2.0;
    EXPECT_EQ(s.ToStreamTime(14000000), 2000000);
    EXPECT_EQ(s.ToStreamTime(10000000), 0);
    EXPECT_EQ(s.ToStreamTime(kNoTime), kNoTime);
    s.rate = 0.5;
    EXPECT_EQ(s.ToStreamTime(11000000), 2000000);
}

TEST(SeekRequestTest, RateAndStartMustBeUsable) {
    auto d = test::OpenFixture(MediaFixture::Mpeg1Video);
    ASSERT_TRUE(d);
    SeekRequest r;
    r.rate = 0.0;
    EXPECT_FALSE(d->Seek(r));
    r.rate = -1.0;
    EXPECT_FALSE(d->Seek(r));
    r.rate = 2.0;
    r.start = -5;
    EXPECT_FALSE(d->Seek(r));
    r.start = 0;
    MediaTime start = kNoTime;
    EXPECT_TRUE(d->Seek(r, &start));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(d->CurrentSegment().rate, 2.0);
}

// A seek while the streams run: each stream gets the new segment marker and
// goes on from there.
TEST(SeekWhileRunningTest, StreamsGoOnFromTheNewSegment) {
    auto d = test::OpenFixture(MediaFixture::Mpeg2Program420);
    ASSERT_TRUE(d);
    const size_t video = static_cast<size_t>(d->FirstOf(StreamKind::Video));
    d->SetEnabled(static_cast<size_t>(d->FirstOf(StreamKind::Audio)), false);
    d->Start();
    DemuxItem item;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(d->Next(video, &item));
    }
    SeekRequest seek;
    seek.start = 20000000;
    MediaTime start = 0;
    ASSERT_TRUE(d->Seek(seek, &start));
    ASSERT_TRUE(d->Next(video, &item));
    ASSERT_EQ(item.type, DemuxItem::Type::Segment);
    EXPECT_EQ(item.segment.start, start);
    const uint64_t number = item.segment.number;
    EXPECT_EQ(number, d->CurrentSegment().number);
    ASSERT_TRUE(d->Next(video, &item));
    ASSERT_EQ(item.type, DemuxItem::Type::Packet);
    EXPECT_TRUE(item.packet.keyFrame);
    EXPECT_TRUE(item.packet.discontinuity);
    EXPECT_EQ(item.packet.segment, number);
    d->Stop();
}

}  // namespace
}  // namespace qn::av
