// The demultiplexer's stream list per fixture (order, ids, descriptions), its
// queues under a consumer that holds its data, its restarts, and files it
// must refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <thread>

#include "platform/avfilters/core/Demuxer.h"
#include "tests/platform/avfilters/core/PlaybackFixture.h"
#include "tests/support/MediaFixtures.h"

extern "C" {
#include <libavutil/macros.h>
}

namespace qn::av {
namespace {

using qn::test::MediaFixture;
using test::OpenFixture;
using test::RunStreams;

// Runs the demultiplexer over fixture files, byte sources in memory and a written playlist.
// Opening a file yields its stream list, which the first tests compare with a table of expected
// descriptions. After Start, each stream is read through Next, which hands out a segment marker,
// then packets, then an end marker; the queue tests call it directly, the others leave that to
// RunStreams. The remaining tests cover stopping and running again, streams left out or disabled,
// container hints, and input that must not open or must not lead to another file.
struct Expected {
    StreamKind kind;
    std::string id;
    AVCodecID codec;
    uint32_t fourcc = 0;     // checked when not 0
    uint16_t formatTag = 0;  // checked when not 0
    int chroma = 0;          // MPEG video: checked when not 0
};

// The streams stand in the order the demultiplexer must list them, since the test compares them
// index by index.
struct ListCase {
    MediaFixture fixture;
    std::vector<Expected> streams;
};

// GoogleTest finds this by argument-dependent lookup and prints the fixture's name for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << qn::test::MediaFixtureInfo(c.fixture).name; }

class StreamListTest : public ::testing::TestWithParam<ListCase> {};

// Checks what the table states for each stream, then properties that hold for a whole kind:
// pictures have the catalogue's size, sound has a rate and channels.
TEST_P(StreamListTest, OrdersAndDescribesTheStreams) {
    const ListCase& c = GetParam();
    const qn::test::FixtureInfo& info = qn::test::MediaFixtureInfo(c.fixture);
    auto d = OpenFixture(c.fixture);
    ASSERT_TRUE(d);
    // Must stop the test on a mismatch, because the loop indexes both lists by the same counter.
    ASSERT_EQ(d->Streams().size(), c.streams.size());
    for (size_t i = 0; i < c.streams.size(); ++i) {
        const DemuxedStream& s = d->Streams()[i];
        const Expected& e = c.streams[i];
        SCOPED_TRACE("stream " + std::to_string(i));
        EXPECT_EQ(s.format.kind, e.kind);
        EXPECT_EQ(s.idText, e.id);
        EXPECT_EQ(s.format.codec, e.codec) << s.format.CodecName();
        if (e.fourcc != 0) {
            // Compared as text so that a mismatch shows the characters and not two large numbers.
            EXPECT_EQ(FourccText(s.format.fourcc), FourccText(e.fourcc));
        }
        if (e.formatTag != 0) {
            EXPECT_EQ(s.format.formatTag, e.formatTag);
        }
        if (s.format.kind == StreamKind::Video) {
            EXPECT_EQ(s.format.width, info.width);
            EXPECT_EQ(s.format.height, info.height);
            // 400,000 units of 100 ns are 40 ms, so every fixture with video runs at 25 pictures a
            // second.
            EXPECT_EQ(s.format.FrameDuration(), 400000);
            EXPECT_GT(s.format.pictureAspect.num, 0);
        }
        if (s.format.codec == AV_CODEC_ID_MPEG2VIDEO) {
            // An MPEG-2 sequence header takes at least 12 bytes, four of start code and eight of
            // fields. The assertion also guards the read of byte 3 below.
            ASSERT_GE(s.format.sequenceHeader.size(), 12u);
            // The last byte of the start code 00 00 01 B3, so the stored header begins at the code
            // itself and not after it.
            EXPECT_EQ(s.format.sequenceHeader[3], 0xB3);
            EXPECT_LE(s.format.sequenceHeader.size(), 512u);
        }
        if (e.chroma != 0) {
            EXPECT_EQ(s.format.chromaFormat, e.chroma);
        }
        if (s.format.kind == StreamKind::Audio) {
            EXPECT_GT(s.format.sampleRate, 0);
            EXPECT_GT(s.format.channels, 0);
        }
    }
    EXPECT_NEAR(static_cast<double>(d->Duration()) / kUnitsPerSecond, info.seconds, 0.2);
}

constexpr StreamKind V = StreamKind::Video;
constexpr StreamKind A = StreamKind::Audio;
constexpr StreamKind S = StreamKind::Subpicture;

// Fields left off the end of a row stay 0 and are not checked. A row such as {V, "000001E0",
// AV_CODEC_ID_MPEG2VIDEO, 0, 0, 1} therefore skips the fourcc and the format tag but does check
// the chroma format.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, StreamListTest,
    ::testing::Values(
        ListCase{MediaFixture::Mpeg2Program420,
                 {{V, "000001E0", AV_CODEC_ID_MPEG2VIDEO, 0, 0, 1}, {A, "000001C0", AV_CODEC_ID_MP2, 0, 0x50}}},
        ListCase{MediaFixture::Mpeg2Program422,
                 {{V, "000001E0", AV_CODEC_ID_MPEG2VIDEO, 0, 0, 2}, {A, "000001C0", AV_CODEC_ID_MP2, 0, 0x50}}},
        ListCase{MediaFixture::Mpeg1System,
                 {{V, "000001E0", AV_CODEC_ID_MPEG1VIDEO}, {A, "000001C0", AV_CODEC_ID_MP2}}},
        ListCase{MediaFixture::Mpeg1Video, {{V, "00000000", AV_CODEC_ID_MPEG1VIDEO}}},
        // The navigation packets of the VOB are no stream to play.
        ListCase{MediaFixture::VobSubpicture,
                 {{V, "000001E0", AV_CODEC_ID_MPEG2VIDEO, 0, 0, 1},
                  {A, "00000080", AV_CODEC_ID_AC3, 0, 0x2000},
                  {S, "00000020", AV_CODEC_ID_DVD_SUBTITLE}}},
        ListCase{MediaFixture::AviDv,
                 {{V, "00000000", AV_CODEC_ID_DVVIDEO, MKTAG('d', 'v', 's', 'd')},
                  {A, "00000001", AV_CODEC_ID_PCM_S16LE, 0, 1}}},
        ListCase{
            MediaFixture::AviMpeg4,
            {{V, "00000000", AV_CODEC_ID_MPEG4, MKTAG('X', 'V', 'I', 'D')}, {A, "00000001", AV_CODEC_ID_MP3, 0, 0x55}}},
        ListCase{
            MediaFixture::Mp4,
            {{V, "00000001", AV_CODEC_ID_H264, MKTAG('a', 'v', 'c', '1')}, {A, "00000002", AV_CODEC_ID_AAC, 0, 0xFF}}},
        ListCase{MediaFixture::Matroska,
                 {{V, "00000000", AV_CODEC_ID_H264, MKTAG('H', '2', '6', '4')},
                  {A, "00000001", AV_CODEC_ID_AC3, 0, 0x2000}}},
        ListCase{MediaFixture::Transport,
                 {{V, "00000100", AV_CODEC_ID_MPEG2VIDEO, 0, 0, 1}, {A, "00000101", AV_CODEC_ID_MP2, 0, 0x50}}},
        // FLV holds its audio first; video is listed first all the same.
        ListCase{MediaFixture::Flv, {{V, "00000001", AV_CODEC_ID_FLV1}, {A, "00000000", AV_CODEC_ID_MP3, 0, 0x55}}},
        ListCase{MediaFixture::Wmv,
                 {{V, "00000001", AV_CODEC_ID_WMV2, MKTAG('W', 'M', 'V', '2')},
                  {A, "00000002", AV_CODEC_ID_WMAV2, 0, 0x161}}},
        ListCase{MediaFixture::Wma, {{A, "00000001", AV_CODEC_ID_WMAV2, 0, 0x161}}},
        ListCase{MediaFixture::RealMedia,
                 {{V, "00000000", AV_CODEC_ID_RV20, MKTAG('R', 'V', '2', '0')},
                  {A, "00000001", AV_CODEC_ID_AC3, MKTAG('d', 'n', 'e', 't'), 0x2000}}},
        ListCase{MediaFixture::Mxf,
                 {{V, "00000002", AV_CODEC_ID_MPEG2VIDEO, 0, 0, 1}, {A, "00000003", AV_CODEC_ID_PCM_S16LE}}},
        ListCase{MediaFixture::Wav, {{A, "00000000", AV_CODEC_ID_PCM_S16LE, 0, 1}}},
        ListCase{MediaFixture::Mp3, {{A, "00000000", AV_CODEC_ID_MP3, 0, 0x55}}},
        ListCase{MediaFixture::Mp2, {{A, "00000000", AV_CODEC_ID_MP2, 0, 0x50}}},
        ListCase{MediaFixture::CompanionMpv, {{V, "00000000", AV_CODEC_ID_MPEG2VIDEO, 0, 0, 1}}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return qn::test::MediaFixtureInfo(info.param.fixture).name; });

// One video stream and twenty of audio make 21, with the video at index 0, so the audio's position
// equals its number from 1 to 20.
TEST(DemuxerTest, TwentyAudioStreamsInIdOrder) {
    auto d = OpenFixture(MediaFixture::ProgramStream20Audio);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->Streams().size(), 21u);
    EXPECT_EQ(d->Streams()[0].format.kind, StreamKind::Video);
    for (size_t i = 1; i < 21; ++i) {
        char id[16];
        // The ids run on from 0x1C0: i = 1 gives 000001C0 and i = 20 gives 000001D3. Eight digits
        // and the closing zero fit the 16 bytes.
        std::snprintf(id, sizeof id, "%08zX", 0x1BF + i);
        EXPECT_EQ(d->Streams()[i].idText, id);
        EXPECT_EQ(d->Streams()[i].format.channels, 1);
    }
}

// Leaves out one kind, then all but one, then every kind the file has.
TEST(DemuxerTest, KindsLeftOutAreNotListed) {
    DemuxerOptions options;
    options.subpictures = false;
    auto d = OpenFixture(MediaFixture::VobSubpicture, options);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->Streams().size(), 2u);
    EXPECT_EQ(d->FirstOf(StreamKind::Subpicture), -1);
    DemuxerOptions only;
    // Subpictures stay at their default here, so this also relies on that default being on.
    only.video = false;
    only.audio = false;
    auto subs = OpenFixture(MediaFixture::VobSubpicture, only);
    ASSERT_TRUE(subs);
    ASSERT_EQ(subs->Streams().size(), 1u);
    EXPECT_EQ(subs->Streams()[0].format.kind, StreamKind::Subpicture);
    // A file with none of the kinds asked for does not open.
    DemuxerOptions videoOnly;
    videoOnly.audio = false;
    videoOnly.subpictures = false;
    // The WAVE file holds sound only, so nothing is left to list and the open fails.
    EXPECT_FALSE(OpenFixture(MediaFixture::Wav, videoOnly));
}

// A consumer that holds its stream (a paused renderer with its sample) must
// not stop the others: the audio stream runs to its end while nobody takes
// the video packets, with queues far smaller than the file.
TEST(DemuxerTest, AHeldStreamStarvesNoOther) {
    DemuxerOptions options;
    // The bound that matters here: four packets against the 75 that video will have waiting.
    options.queues.packets = 4;
    options.queues.bytes = 1u << 20;
    auto d = OpenFixture(MediaFixture::Mpeg2Program420, options);
    ASSERT_TRUE(d);
    // FirstOf gives -1 for a kind that is absent, so the casts rely on this fixture holding both
    // video and audio.
    const size_t video = static_cast<size_t>(d->FirstOf(StreamKind::Video));
    const size_t audio = static_cast<size_t>(d->FirstOf(StreamKind::Audio));
    d->Start();
    DemuxItem item;
    ASSERT_TRUE(d->Next(video, &item));  // the segment marker; then video is held
    int packets = 0;
    bool ended = false;
    // The flag is tested before the call, so Next is not asked again once the end marker has come.
    while (!ended && d->Next(audio, &item)) {
        packets += item.type == DemuxItem::Type::Packet ? 1 : 0;
        ended = item.type == DemuxItem::Type::End;
    }
    EXPECT_TRUE(ended);
    EXPECT_GT(packets, 100);
    // Video has all its packets waiting, beyond the soft bound.
    int videoPackets = 0;
    // The segment marker was taken before the hold, so everything counted up to the end marker is
    // a packet.
    while (d->Next(video, &item) && item.type != DemuxItem::Type::End) {
        ++videoPackets;
    }
    // One packet for each picture: 75 at 40 ms are the 3 seconds of the file. Fewer would mean
    // that the full queue dropped data to let the audio go on.
    EXPECT_EQ(videoPackets, 75);
    EXPECT_FALSE(d->Broken());
}

// Stops the demultiplexer in the middle of the file while another thread is reading from it, then
// plays the same object again from the start.
TEST(DemuxerTest, StopReleasesConsumersAndStartBeginsTheSegmentAgain) {
    DemuxerOptions options;
    options.queues.packets = 2;
    auto d = OpenFixture(MediaFixture::Mpeg1Video, options);
    ASSERT_TRUE(d);
    d->Start();
    DemuxItem item;
    ASSERT_TRUE(d->Next(0, &item));
    EXPECT_EQ(item.type, DemuxItem::Type::Segment);
    ASSERT_TRUE(d->Next(0, &item));
    ASSERT_TRUE(d->Next(0, &item));  // two pictures taken, the reader waits on the full queue
    bool released = false;
    // Reads until Next returns false, which is the only way out of the loop. Whether Stop finds
    // this thread waiting or taking a packet, the join below returns only if Next gives up.
    std::thread consumer([&] {
        DemuxItem rest;
        while (d->Next(0, &rest)) {
        }
        released = true;
    });
    d->Stop();
    consumer.join();
    // The flag is a plain bool: it may be read here because the join comes first and orders the
    // thread's write before this read.
    EXPECT_TRUE(released);
    EXPECT_FALSE(d->Running());
    // The second run must show one segment and all 75 pictures from its own start. Packets left in
    // the queue by the first run would break the rising numbers.
    const auto runs = RunStreams(*d);
    EXPECT_EQ(runs[0].segments, 1);
    EXPECT_EQ(runs[0].numbers.size(), 75u);
    EXPECT_TRUE(qn::test::RisesByOne(runs[0].numbers));
}

TEST(DemuxerTest, DisabledStreamsAreReadPast) {
    auto d = OpenFixture(MediaFixture::AviMpeg4);
    ASSERT_TRUE(d);
    // Set before RunStreams begins the run, so the choice covers the whole file.
    d->SetEnabled(static_cast<size_t>(d->FirstOf(StreamKind::Audio)), false);
    const auto runs = RunStreams(*d);
    const auto* video = test::FirstRun(*d, runs, StreamKind::Video);
    const auto* audio = test::FirstRun(*d, runs, StreamKind::Audio);
    EXPECT_EQ(video->numbers.size(), 75u);
    EXPECT_EQ(audio->packets, 0);
    // A disabled stream gets no end marker either, so a consumer must not wait for one.
    EXPECT_FALSE(audio->ended);
}

// The container the file source recognised opens with that container's
// reader and lists what probing lists; when that reader refuses the file (a
// wrong hint), probing opens it. An MP4 file opened by its hint takes its
// streams' descriptions from its header alone: they, and the times its
// pictures and sound then play at, are those of the probed open.
TEST(DemuxerTest, AContainerHintChangesNothingButTheProbe) {
    // Puts the descriptions, the results of playing and the duration into one string, so that a
    // single comparison covers them all. It plays the demultiplexer it is given, which is why each
    // case opens two fresh ones.
    const auto summary = [](Demuxer& d) {
        std::string s;
        for (const DemuxedStream& st : d.Streams()) {
            const StreamFormat& f = st.format;
            s += st.idText + " " + std::to_string(static_cast<int>(f.kind)) + " " +
                 std::to_string(static_cast<int>(f.codec)) + " " + std::to_string(f.width) + "x" +
                 std::to_string(f.height) + " " + std::to_string(st.duration) + " " +
                 std::to_string(f.FrameDuration()) + " " + std::to_string(f.pictureAspect.num) + ":" +
                 std::to_string(f.pictureAspect.den) + " " + std::to_string(f.sampleRate) + "/" +
                 std::to_string(f.channels) + " " + std::to_string(f.bitRate) + " " +
                 std::to_string(f.extradata.size()) + "; ";
        }
        for (const test::StreamRun& r : RunStreams(d)) {
            // A stream without recorded times, such as sound, puts kNoTime here, which keeps the
            // fields of both strings in step.
            s += std::to_string(r.packets) + " " + std::to_string(r.times.empty() ? kNoTime : r.times.front()) + " " +
                 std::to_string(r.samples) + " " + std::to_string(r.firstSample) + "; ";
        }
        return s + std::to_string(d.Duration());
    };
    // The first four hints are right; the last two name the wrong container, so the open has to
    // fall back to probing.
    const struct {
        MediaFixture fixture;
        ContainerType hint;
    } cases[] = {
        {MediaFixture::Mp4, ContainerType::Mp4},
        {MediaFixture::Mpeg2Program420, ContainerType::Mpeg2Program},
        {MediaFixture::Mpeg1System, ContainerType::Mpeg1System},
        {MediaFixture::AviMpeg4, ContainerType::Avi},
        {MediaFixture::Mpeg2Program420, ContainerType::Mp4},
        {MediaFixture::Mp4, ContainerType::Avi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(qn::test::MediaFixtureInfo(c.fixture).name) + " as " + ContainerTypeName(c.hint));
        auto probed = OpenFixture(c.fixture);
        ASSERT_TRUE(probed);
        DemuxerOptions hinted;
        hinted.container = c.hint;
        auto d = OpenFixture(c.fixture, hinted);
        ASSERT_TRUE(d);
        // A difference in any field fails the case, and the two printed strings show which one it
        // is.
        EXPECT_EQ(summary(*d), summary(*probed));
    }
}

// Covers bytes of no known format, a source with no bytes and no source at all. Each gives an
// empty result, and the first is also checked for an error text.
TEST(DemuxerTest, RefusesDataThatIsNoMedia) {
    std::vector<uint8_t> text(4096, 'x');
    std::string error;
    EXPECT_FALSE(Demuxer::Open(std::make_shared<MemoryByteSource>(text), {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Demuxer::Open(std::make_shared<MemoryByteSource>(std::vector<uint8_t>{}), {}, &error));
    EXPECT_FALSE(Demuxer::Open(nullptr, {}, &error));
}

// A playlist that names another media file must not make the demultiplexer
// read that file: nested opens are refused.
TEST(DemuxerTest, AFileCannotOpenAnother) {
    const std::string target = qn::test::MediaFixturePath(MediaFixture::Transport);
    const std::string playlist = qn::test::MediaFixtureFolder() + "/list.m3u8";
    {
        // The inner scope closes the stream, so the playlist is completely on disk before it is
        // opened.
        std::ofstream out(playlist);
        out << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:3.0,\n"
            << "file:" << target << "\n"
            << target << "\n#EXT-X-ENDLIST\n";
    }
    auto d = test::OpenFile(playlist);
    // Both outcomes pass: the playlist is refused outright, or it opens and delivers no packet
    // from the file it names.
    if (d) {
        const auto runs = RunStreams(*d);
        for (const auto& r : runs) {
            EXPECT_EQ(r.packets, 0);
        }
    }
}

}  // namespace
}  // namespace qn::av
