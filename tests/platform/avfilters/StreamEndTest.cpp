// Where the streams end: a damaged file is reported broken only once every
// stream has delivered what decodes, so that a caller that stops at the
// graph's completion has it all; an MP3's encoder padding at its end is not
// played.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/com/Runtime.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "tests/platform/avfilters/PlaybackHarness.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/TempDir.h"

namespace qn::av::test {
namespace {

using qn::test::MediaFixture;

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Breaks the link between the file source and the demultiplexer.
void Unplug(SourceChain& chain) {
    if (!chain.source) {
        return;
    }
    for (auto& p : PinsOf(chain.demux.Get(), PINDIR_INPUT)) {
        p.pin->Disconnect();
    }
    for (auto& p : PinsOf(chain.source.Get(), PINDIR_OUTPUT)) {
        p.pin->Disconnect();
    }
}

// The file played through the graph manager without a clock: file source,
// demultiplexer, a decoder and a sink for each stream.
struct ManagedPlay {
    ComPtr<IGraphBuilder> graph;
    SourceChain chain;
    std::vector<ComPtr<IBaseFilter>> decoders;
    ComPtr<Sink> video;
    ComPtr<Sink> audio;

    // `loads`: the demultiplexer loads the file itself.
    ManagedPlay(const std::string& path, REFCLSID demux, bool loads) {
        qn::graph::RegisterManagerClasses();
        EXPECT_EQ(
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid()),
            S_OK);
        if (loads) {
            chain.demux = LoadSource(demux, path, &chain.connected);
        } else {
            chain = OpenThrough(demux, path);
        }
        EXPECT_EQ(chain.connected, S_OK);
        if (!graph || FAILED(chain.connected)) {
            return;
        }
        if (chain.source) {
            graph->AddFilter(chain.source.Get(), L"source");
        }
        graph->AddFilter(chain.demux.Get(), L"demultiplexer");
        for (const PinView& out : PinsOf(chain.demux.Get(), PINDIR_OUTPUT)) {
            const bool isVideo = *out.type.Type() == MEDIATYPE_Video;
            ComPtr<IBaseFilter> decoder = Create(isVideo ? CLSID_QuarnelMpegVideoDecoder : CLSID_ElecardAudioDecoder);
            graph->AddFilter(decoder.Get(), L"decoder");
            ComPtr<Sink>& sink = isVideo ? video : audio;
            sink.Attach(Sink::Make(isVideo));
            graph->AddFilter(sink->Filter(), L"sink");
            EXPECT_EQ(graph->ConnectDirect(out.pin.Get(), PinsOf(decoder.Get(), PINDIR_INPUT)[0].pin.Get(), nullptr),
                      S_OK);
            EXPECT_EQ(graph->ConnectDirect(PinsOf(decoder.Get(), PINDIR_OUTPUT)[0].pin.Get(), sink->In(), nullptr),
                      S_OK);
            decoders.push_back(decoder);
        }
        ComPtr<IMediaFilter> filter;
        graph->QueryInterface(QN_IID_PPV_ARGS(filter.Put()));
        filter->SetSyncSource(nullptr);
    }
    ~ManagedPlay() {
        if (graph) {
            ComPtr<IMediaControl> control;
            graph->QueryInterface(QN_IID_PPV_ARGS(control.Put()));
            control->Stop();
        }
        Unplug(chain);
    }
    size_t Pictures() { return video ? video->Snapshot().numbers.size() : 0; }
    int64_t Samples() { return audio ? audio->Snapshot().samples : 0; }
};

// Each of the two ways a file is found damaged: it ends early (a program
// stream cut at 30 %, which ends inside a packet) or packets inside it are
// broken (a transport stream with 64 bytes of every 4 KiB overwritten from a
// fifth of the file on, which FFmpeg flags as corrupt).
TEST(StreamEnd, ADamagedFileIsReportedBrokenOnlyAfterEveryStreamDeliveredWhatDecodes) {
    qn::test::TempDir folder("qn-damaged");
    struct Damage {
        const char* name;
        MediaFixture fixture;
        const GUID* demux;
        bool loads;
        bool cut;
    };
    const Damage damages[] = {
        {"cut.mpg", MediaFixture::Mpeg2Program420, &CLSID_ElecardMpegDemultiplexer, false, true},
        {"overwritten.ts", MediaFixture::Transport, &CLSID_ContainerSource, true, false},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::vector<char> bytes = ReadAll(qn::test::MediaFixturePath(damage.fixture));
        if (damage.cut) {
            bytes.resize(bytes.size() * 3 / 10);
        } else {
            for (size_t at = bytes.size() / 5; at + 64 < bytes.size() * 4 / 5; at += 4096) {
                for (size_t i = 0; i < 64; ++i) {
                    bytes[at + i] = static_cast<char>(bytes[at + i] ^ (0xA5 + i));
                }
            }
        }
        const std::string path = folder.path() + "/" + damage.name;
        WriteAll(path, bytes);
        const qn::test::MediaInspection inspected = qn::test::InspectMedia(path);
        ASSERT_NE(inspected.First("video"), nullptr);

        ManagedPlay play(path, *damage.demux, damage.loads);
        ASSERT_TRUE(play.video);
        ASSERT_TRUE(play.audio);
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        ASSERT_EQ(play.graph->QueryInterface(QN_IID_PPV_ARGS(control.Put())), S_OK);
        ASSERT_EQ(play.graph->QueryInterface(QN_IID_PPV_ARGS(events.Put())), S_OK);
        ASSERT_EQ(control->Run(), S_OK);
        LONG code = 0;
        ASSERT_EQ(events->WaitForCompletion(30000, &code), S_OK);
        // What the caller has when the graph tells it the play is over.
        const size_t pictures = play.Pictures();
        const int64_t samples = play.Samples();

        // The other event of the two follows; the file is reported broken.
        bool aborted = code == EC_ERRORABORT;
        for (int i = 0; i < 64 && !aborted; ++i) {
            LONG next = 0;
            LONG_PTR p1 = 0;
            LONG_PTR p2 = 0;
            if (FAILED(events->GetEvent(&next, &p1, &p2, 5000))) {
                break;
            }
            aborted = next == EC_ERRORABORT;
        }
        EXPECT_TRUE(aborted);
        EXPECT_EQ(play.Pictures(), pictures) << "pictures delivered after the graph said it was over";
        EXPECT_EQ(play.Samples(), samples);
        // As much as FFmpeg itself decodes from the damaged file, give or
        // take the picture a cut packet may hold.
        EXPECT_GE(static_cast<int>(pictures), inspected.First("video")->frames - 1);
        EXPECT_GT(pictures, 5u);
        ASSERT_NE(inspected.First("audio"), nullptr);
        EXPECT_NEAR(static_cast<double>(samples), static_cast<double>(inspected.First("audio")->samples), 1152 * 2.0);
    }
}

// LAME writes its encoder delay and padding into the file's first frame;
// FFmpeg drops both when it decodes (441,000 samples for 10 s at 44.1 kHz).
TEST(StreamEnd, AnMp3PlaysWithoutItsEncoderPadding) {
    qn::test::TempDir folder("qn-mp3");
    qn::test::MuxRecipe recipe;
    recipe.muxer = "mp3";
    recipe.seconds = 10.0;
    qn::test::AudioRecipe mp3;
    mp3.codec = AV_CODEC_ID_MP3;
    mp3.encoder = "libmp3lame";
    mp3.sampleRate = 44100;
    mp3.bitRate = 128000;
    recipe.audio = {mp3};
    const std::string path = folder.path() + "/ten.mp3";
    std::string error;
    ASSERT_TRUE(qn::test::WriteMuxRecipe(recipe, path, &error)) << error;
    ASSERT_EQ(qn::test::InspectMedia(path).First("audio")->samples, 441000);

    SourceChain chain = OpenThrough(CLSID_Mpeg1StreamSplitter, path);
    ASSERT_EQ(chain.connected, S_OK);
    const Played played = PlayAll(chain.demux.Get(), GUID_NULL, CLSID_ElecardAudioDecoder);
    ASSERT_EQ(played.audio.size(), 1u);
    EXPECT_TRUE(played.complete);
    EXPECT_EQ(played.audio[0].samples, 441000);
    ASSERT_FALSE(played.audio[0].times.empty());
    EXPECT_GE(played.audio[0].times.front(), 0);
    EXPECT_LT(played.audio[0].times.front(), kUnitsPerSecond / 44100 + 1);
    chain.demux->Stop();
    Unplug(chain);
}

}  // namespace
}  // namespace qn::av::test
