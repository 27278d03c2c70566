// Where the streams start after a seek: a key-frame seek to a key frame's own
// time starts at that key frame, and sound starts at the seek point, to the
// sample, whether a decoder primes on packets before it (WMA 2) or the PCM
// goes to the renderer as it stands.
#include <gtest/gtest.h>

#include <map>

#include "tests/platform/avfilters/PlaybackHarness.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/TempDir.h"

namespace qn::av::test {
namespace {

using qn::test::MediaFixture;
using qn::test::MediaFixturePath;

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

// A demultiplexer (behind a file source, or loading the file itself).
struct Opened {
    SourceChain chain;
    ComPtr<IBaseFilter> demux;
    Opened(REFCLSID clsid, bool loads, const std::string& path) {
        if (loads) {
            demux = LoadSource(clsid, path);
        } else {
            chain = OpenThrough(clsid, path);
            demux = SUCCEEDED(chain.connected) ? chain.demux : nullptr;
        }
    }
    ~Opened() {
        if (chain.source) {
            for (auto& p : PinsOf(chain.demux.Get(), PINDIR_INPUT)) {
                p.pin->Disconnect();
            }
            for (auto& p : PinsOf(chain.source.Get(), PINDIR_OUTPUT)) {
                p.pin->Disconnect();
            }
        }
    }
};

// One stream of the file (the first of its major type) played into a sink,
// through a decoder unless `decoder` is GUID_NULL, after a seek to `start`
// when it is not negative.
Sink::Record PlayStream(REFCLSID demuxClsid, bool loads, const std::string& path, const GUID& major, REFCLSID decoder,
                        LONGLONG start, DWORD flags) {
    Opened opened(demuxClsid, loads, path);
    EXPECT_TRUE(opened.demux);
    if (!opened.demux) {
        return {};
    }
    Harness h;
    h.Add(opened.demux.Get());
    PinView out;
    for (const PinView& p : PinsOf(opened.demux.Get(), PINDIR_OUTPUT)) {
        if (*p.type.Type() == major && !out.pin) {
            out = p;
        }
    }
    EXPECT_TRUE(out.pin);
    ComPtr<Sink> sink;
    sink.Attach(Sink::Make(major == MEDIATYPE_Video));
    ComPtr<IBaseFilter> dec;
    if (decoder != GUID_NULL) {
        dec = Create(decoder);
        h.Add(dec.Get());
        EXPECT_EQ(Connect(out.pin.Get(), PinsOf(dec.Get(), PINDIR_INPUT)[0].pin.Get()), S_OK);
        h.Add(sink->Filter());
        EXPECT_EQ(ConnectFirst(dec.Get(), sink->Filter()), S_OK);
    } else {
        h.Add(sink->Filter());
        EXPECT_EQ(Connect(out.pin.Get(), sink->In()), S_OK);
    }
    if (start >= 0) {
        ComPtr<IMediaSeeking> seeking;
        EXPECT_EQ(out.pin->QueryInterface(QN_IID_PPV_ARGS(seeking.Put())), S_OK);
        EXPECT_EQ(
            seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning | flags, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
    }
    EXPECT_EQ(h.Pause(), S_OK);
    EXPECT_EQ(h.Run(), S_OK);
    EXPECT_TRUE(h.WaitComplete(1));
    h.Stop();
    return sink->Snapshot();
}

struct VideoCase {
    MediaFixture fixture;
    const GUID* demux;
    bool loads;
    const GUID* decoder;
};

// The key frames are the ones FFmpeg flags; their times are the ones the
// filters give them when the file plays from its start.
TEST(SeekStart, AKeyFrameSeekToAKeyFramesOwnTimeStartsAtThatKeyFrame) {
    const VideoCase cases[] = {
        {MediaFixture::Mpeg2Program420, &CLSID_ElecardMpegDemultiplexer, false, &CLSID_QuarnelMpegVideoDecoder},
        {MediaFixture::ProgramStream20s, &CLSID_MpegSplitter, false, &CLSID_QuarnelMpegVideoDecoder},
        {MediaFixture::Mp4, &CLSID_ContainerSource, true, &CLSID_H264Decoder},
        {MediaFixture::AviMpeg4, &CLSID_AviSplitter, false, &CLSID_AviDecompressor},
        {MediaFixture::Wmv, &CLSID_AsfReader, true, &CLSID_H264Decoder},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(qn::test::MediaFixtureInfo(c.fixture).name);
        const std::string path = MediaFixturePath(c.fixture);
        const qn::test::MediaInspection inspection = qn::test::InspectMedia(path);
        const qn::test::InspectedStream* inspected = inspection.First("video");
        ASSERT_NE(inspected, nullptr);
        const Sink::Record whole = PlayStream(*c.demux, c.loads, path, MEDIATYPE_Video, *c.decoder, -1, 0);
        std::map<int, REFERENCE_TIME> timeOf;
        for (size_t i = 0; i < whole.numbers.size(); ++i) {
            timeOf[whole.numbers[i]] = whole.times[i];
        }
        // The second, third and last key frames.
        const std::vector<int>& keys = inspected->keyFrames;
        ASSERT_GE(keys.size(), 3u);
        for (const size_t k : {size_t{1}, size_t{2}, keys.size() - 1}) {
            const int number = inspected->numbers[static_cast<size_t>(keys[k])];
            ASSERT_EQ(timeOf.count(number), 1u);
            const Sink::Record r = PlayStream(*c.demux, c.loads, path, MEDIATYPE_Video, *c.decoder, timeOf[number],
                                              AM_SEEKING_SeekToKeyFrame);
            ASSERT_FALSE(r.numbers.empty());
            EXPECT_EQ(r.numbers.front(), number);
            EXPECT_EQ(r.times.front(), 0);
            EXPECT_TRUE(qn::test::RisesByOne(r.numbers, number));
        }
    }
}

struct AudioCase {
    const char* name;
    const GUID* demux;
    bool loads;
    const GUID* decoder;  // null: the PCM goes to the sink as it stands
};

std::string PcmInAsf(const std::string& folder) {
    qn::test::MuxRecipe recipe;
    recipe.muxer = "asf";
    qn::test::AudioRecipe pcm;
    pcm.codec = AV_CODEC_ID_PCM_S16LE;
    recipe.audio = {pcm};
    const std::string path = folder + "/pcm.asf";
    std::string error;
    EXPECT_TRUE(qn::test::WriteMuxRecipe(recipe, path, &error)) << error;
    return path;
}

// The seek lies inside a packet in each case (1.51 s).
TEST(SeekStart, SoundStartsAtTheSeekPointAndLinesUpWithTheWholeStream) {
    qn::test::TempDir folder("qn-seek-audio");
    constexpr LONGLONG kSeek = 15100000;
    const struct {
        AudioCase c;
        std::string path;
    } cases[] = {
        {{"WMA 2 in ASF", &CLSID_AsfReader, true, &CLSID_FfdsAudioDecoder}, MediaFixturePath(MediaFixture::Wma)},
        {{"MP3", &CLSID_Mpeg1StreamSplitter, false, &CLSID_ElecardAudioDecoder}, MediaFixturePath(MediaFixture::Mp3)},
        {{"PCM in MXF", &CLSID_MxfDemuxer, false, nullptr}, MediaFixturePath(MediaFixture::Mxf)},
        {{"PCM in AVI", &CLSID_AviSplitter, false, nullptr}, MediaFixturePath(MediaFixture::AviDv)},
        {{"PCM in ASF", &CLSID_AsfReader, true, nullptr}, PcmInAsf(folder.path())},
        {{"PCM in WAVE", &CLSID_WaveParser, false, nullptr}, MediaFixturePath(MediaFixture::Wav)},
    };
    for (const auto& [c, path] : cases) {
        SCOPED_TRACE(c.name);
        const GUID decoder = c.decoder != nullptr ? *c.decoder : GUID_NULL;
        const Sink::Record whole = PlayStream(*c.demux, c.loads, path, MEDIATYPE_Audio, decoder, -1, 0);
        const Sink::Record r = PlayStream(*c.demux, c.loads, path, MEDIATYPE_Audio, decoder, kSeek, 0);
        ASSERT_FALSE(r.times.empty());
        ASSERT_GT(r.rate, 0);
        const REFERENCE_TIME oneSample = kUnitsPerSecond / r.rate + 1;
        EXPECT_GE(r.times.front(), 0);
        EXPECT_LT(r.times.front(), oneSample);
        // The sound from the seek point to the end is the whole stream's from
        // there, to within the millisecond of the coarsest time stamps (ASF's).
        ASSERT_FALSE(whole.times.empty());
        const double end = static_cast<double>(whole.times.front()) +
                           static_cast<double>(whole.samples) * kUnitsPerSecond / whole.rate;
        EXPECT_NEAR(static_cast<double>(r.samples), (end - kSeek) * r.rate / kUnitsPerSecond, r.rate / 1000.0 + 2);
    }
}

}  // namespace
}  // namespace qn::av::test
