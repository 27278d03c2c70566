// The AVI multiplexer and the file writer: inputs that appear as they
// connect, the master stream, an output that connects only to a byte sink,
// and a recording of numbered pictures and a tone read back whole.
#include <gtest/gtest.h>

#include "platform/avfilters/recording/AviMux.h"
#include "platform/avfilters/recording/FileWriter.h"
#include "platform/com/ComPtr.h"
#include "platform/os/Os.h"
#include "tests/platform/avfilters/recording/RecordingFixture.h"
#include "tests/support/MediaInspector.h"

namespace qn::rec::test {
namespace {

using com::ComPtr;

TEST(AviMuxTest, FiftyFramesGiveRawYuy2AndPcmInOrder) {
    const std::string path = OutputPath("fifty.avi");
    Recording rec;
    auto* file = rec.Add(new FileWriter(), L"FileWriter");
    auto* mux = rec.Add(new AviMux(), L"AVI Mux");
    auto* video = rec.Add(new PushSource({true, 720, 576, 50}), L"video");
    auto* audio = rec.Add(new PushSource({false, 0, 0, 50}), L"audio");
    ASSERT_EQ(file->SetFileName(os::Utf8ToWide(path).c_str(), nullptr), S_OK);

    // One free input and the output; an input appears as one connects, up
    // to one of each kind.
    EXPECT_EQ(mux->GetPinCount(), 2);
    ASSERT_EQ(Recording::Connect(video, 0, mux, 0), S_OK);
    EXPECT_EQ(mux->GetPinCount(), 3);
    ASSERT_EQ(Recording::Connect(audio, 0, mux, 1), S_OK);
    EXPECT_EQ(mux->GetPinCount(), 3);
    ASSERT_EQ(Recording::Connect(mux, 2, file, 0), S_OK);

    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(mux->NonDelegatingQueryInterface(IID_IConfigAviMux, config.PutVoid()), S_OK);
    EXPECT_EQ(config->SetMasterStream(1), S_OK);
    LONG master = -1;
    EXPECT_EQ(config->GetMasterStream(&master), S_OK);
    EXPECT_EQ(master, 1);
    EXPECT_EQ(config->SetMasterStream(2), E_INVALIDARG);

    ASSERT_TRUE(rec.RecordToTheEnd());
    EXPECT_EQ(rec.Events().Count(EC_COMPLETE), 1);
    EXPECT_EQ(rec.Events().Param2Of(EC_COMPLETE), reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(file)));

    const auto r = qn::test::InspectMedia(path);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.format, "avi");
    ASSERT_EQ(r.streams.size(), 2u);
    const auto* v = r.First("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, "rawvideo");
    EXPECT_EQ(v->pixelFormat, "yuyv422");
    EXPECT_EQ(v->width, 720);
    EXPECT_EQ(v->height, 576);
    EXPECT_DOUBLE_EQ(v->frameRate, 25.0);
    EXPECT_EQ(v->frames, 50);
    EXPECT_TRUE(qn::test::RisesByOne(v->numbers));
    const auto* a = r.First("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, "pcm_s16le");
    EXPECT_EQ(a->sampleRate, 48000);
    EXPECT_EQ(a->channels, 2);
    EXPECT_EQ(a->samples, 96000);
    EXPECT_EQ(r.decodeErrors, 0);
}

TEST(AviMuxTest, InputsTakeOneStreamOfEachKind) {
    Recording rec;
    auto* mux = rec.Add(new AviMux(), L"AVI Mux");
    auto* first = rec.Add(new PushSource({true, 720, 576, 1}), L"video");
    auto* second = rec.Add(new PushSource({true, 352, 288, 1}), L"second video");
    ASSERT_EQ(Recording::Connect(first, 0, mux, 0), S_OK);
    // The free input refuses a second video stream, and takes audio.
    EXPECT_TRUE(FAILED(Recording::Connect(second, 0, mux, 1)));
    EXPECT_FALSE(mux->GetPin(1)->IsConnected());
    const CMediaType audio = qn::graph::test::AudioType();
    EXPECT_EQ(mux->GetPin(1)->QueryAccept(&audio), S_OK);
}

TEST(AviMuxTest, OutputConnectsOnlyToAByteSink) {
    Recording rec;
    qn::graph::test::RendererSettings any;
    any.acceptedSubtypes.clear();
    auto* renderer = rec.Add(new qn::graph::test::ToyRenderer(any), L"renderer");
    auto* mux = rec.Add(new AviMux(), L"AVI Mux");
    EXPECT_EQ(Recording::Connect(mux, 1, renderer, 0), E_NOINTERFACE);
    EXPECT_FALSE(mux->OutputPin()->IsConnected());
    // Paused without a file writer behind it, the multiplexer has nowhere to write.
    auto* video = rec.Add(new PushSource({true, 720, 576, 1}), L"video");
    ASSERT_EQ(Recording::Connect(video, 0, mux, 0), S_OK);
    EXPECT_EQ(mux->Pause(), VFW_E_NOT_CONNECTED);
}

}  // namespace
}  // namespace qn::rec::test
