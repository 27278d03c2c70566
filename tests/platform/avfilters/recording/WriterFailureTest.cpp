// What every writer does with what it cannot record: no file name or a path
// that cannot be created fails the Pause and writes nothing; a type it does
// not take is refused; a Stop before the end of the streams still leaves a
// file that reads back whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/avfilters/recording/AsfWriter.h"
#include "platform/avfilters/recording/AviMux.h"
#include "platform/avfilters/recording/FileSinkName.h"
#include "platform/avfilters/recording/MpegEncoder.h"
#include "platform/com/Runtime.h"
#include "platform/os/Os.h"
#include "tests/platform/avfilters/recording/RecordingFixture.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/TempDir.h"

namespace qn::rec::test {
namespace {

// The HRESULT form of the Win32 error 3, path not found.
constexpr HRESULT kPathNotFound = QnResult(0x80070003u);

class WriterFailureTest : public ::testing::TestWithParam<WriterKind> {};

TEST_P(WriterFailureTest, PathsThatCannotBeWrittenFailThePauseAndLeaveNothing) {
    qn::test::TempDir folder("qn-writer");
    ASSERT_FALSE(folder.path().empty());
    const std::string plainFile = folder.path() + "/plain-file";
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // first case runs.
    std::ofstream(plainFile) << "x";
    struct Case {
        const char* what;
        bool setName;
        std::string path;
        HRESULT result;
    };
    const Case cases[] = {
        {"no file name", false, "", kNoFileName},
        {"an empty name", true, "", kNoFileName},
        {"a missing folder", true, folder.path() + "/missing/out.bin", kPathNotFound},
        {"a folder that is a file", true, plainFile + "/out.bin", kPathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recording rec;
        const Chain chain = MakeChain(rec, GetParam(), {true, 720, 576, 5}, {false, 0, 0, 5});
        if (c.setName) {
            ASSERT_EQ(chain.sink->SetFileName(os::Utf8ToWide(c.path).c_str(), nullptr), S_OK);
        }
        // The filter that opens the file was added first, so its failure ends the Pause before the
        // sources are reached and no sample is pushed.
        EXPECT_EQ(rec.Pause(), c.result);
        rec.Stop();
        // The one entry left is plain-file: neither an output file nor the missing folder may have
        // been created.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    }
}

TEST_P(WriterFailureTest, StopBeforeTheEndOfTheStreamsLeavesAWholeFile) {
    const std::string path = OutputPath("stopped-" + KindName(GetParam()));
    Recording rec;
    // 100,000 frames are over an hour of material at 25 a second, so the Stop below should come
    // well before the sources run out.
    const Chain chain = MakeChain(rec, GetParam(), {true, 720, 576, 100000}, {false, 0, 0, 100000});
    ASSERT_EQ(chain.sink->SetFileName(os::Utf8ToWide(path).c_str(), nullptr), S_OK);
    ASSERT_EQ(rec.Pause(), S_OK);
    ASSERT_EQ(rec.Run(), S_OK);
    // Both streams must have got going, or the file might hold only one of them. The bound keeps a
    // stuck chain from hanging the test.
    ASSERT_TRUE(qn::graph::test::WaitUntil(
        [&] { return chain.video->Pin()->filled >= 30 && chain.audio->Pin()->filled >= 30; }, 60000));
    rec.Stop();
    EXPECT_EQ(rec.Events().Count(EC_COMPLETE), 0);

    const auto r = qn::test::InspectMedia(path);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.decodeErrors, 0);
    const auto* v = r.First("video");
    ASSERT_NE(v, nullptr);
    // The counters run ahead of the writer, since they count samples filled and not samples
    // recorded. Asking for 25 after waiting for 30 leaves room for those still on their way at the
    // Stop.
    EXPECT_GE(v->frames, 25);
    EXPECT_TRUE(qn::test::RisesByOne(v->numbers));
    const auto* a = r.First("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->samples, 0);
}

TEST_P(WriterFailureTest, SamplesShorterThanTheirTypeAbortTheStream) {
    // A picture of half its size, and audio of no whole sample frame.
    for (const bool video : {true, false}) {
        SCOPED_TRACE(video ? "video" : "audio");
        const std::string path = OutputPath("short-" + KindName(GetParam()));
        Recording rec;
        // One stream is cut short in each round while the other stays whole. The picture gets
        // 414,720 of its 829,440 bytes; the audio gets 1001 bytes, which is 250 sample frames of
        // four bytes and one byte over.
        PushSettings v{true, 720, 576, 5};
        PushSettings a{false, 0, 0, 5};
        (video ? v.bytes : a.bytes) = video ? 720 * 576 : 1001;
        const Chain chain = MakeChain(rec, GetParam(), v, a);
        ASSERT_EQ(chain.sink->SetFileName(os::Utf8ToWide(path).c_str(), nullptr), S_OK);
        ASSERT_EQ(rec.Pause(), S_OK);
        ASSERT_EQ(rec.Run(), S_OK);
        ASSERT_TRUE(rec.Events().WaitForEvent(EC_ERRORABORT, 60000));
        // The event's first parameter carries the HRESULT that ended the stream.
        EXPECT_EQ(rec.Events().Param1Of(EC_ERRORABORT), E_INVALIDARG);
        rec.Stop();
        // Counted after the Stop, when no more samples can arrive: all five samples of the stream
        // are short, yet the abort is reported once.
        EXPECT_EQ(rec.Events().Count(EC_ERRORABORT), 1);
    }
}

TEST_P(WriterFailureTest, RecordsAgainAfterAStop) {
    const std::string path = OutputPath("again-" + KindName(GetParam()));
    Recording rec;
    const Chain chain = MakeChain(rec, GetParam(), {true, 352, 288, 5}, {false, 0, 0, 5});
    EXPECT_EQ(chain.sink->SetFileName(nullptr, nullptr), E_POINTER);
    ASSERT_EQ(chain.sink->SetFileName(os::Utf8ToWide(path).c_str(), nullptr), S_OK);
    LPOLESTR name = nullptr;
    // The name comes back as a copy from the COM task allocator, and the caller has to free it.
    ASSERT_EQ(chain.sink->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(os::WideToUtf8(name), path);
    CoTaskMemFree(name);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Without the reset the pins would still stand at 5 in the second round and end their
        // streams at once. It is done while the filters are stopped, as Pause starts the threads
        // that use the counters.
        chain.video->Pin()->filled = 0;
        chain.audio->Pin()->filled = 0;
        ASSERT_EQ(rec.Pause(), S_OK);
        // The name is kept while the writer records.
        EXPECT_EQ(chain.sink->SetFileName(L"/tmp/elsewhere", nullptr), VFW_E_NOT_STOPPED);
        ASSERT_EQ(rec.Run(), S_OK);
        // The event graph lives through both rounds and its count adds up, so the second round
        // waits for 2.
        ASSERT_TRUE(qn::graph::test::WaitUntil([&] { return rec.Events().Count(EC_COMPLETE) == round + 1; }, 60000));
        rec.Stop();
        const auto r = qn::test::InspectMedia(path);
        ASSERT_TRUE(r.opened) << r.error;
        ASSERT_NE(r.First("video"), nullptr);
        // Five and not ten: the second recording replaces the first under the same name instead of
        // adding to it.
        EXPECT_EQ(r.First("video")->frames, 5);
    }
}

// Runs each parameterised test once for each writer, with the kind's name at the end of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Writers, WriterFailureTest,
                         ::testing::Values(WriterKind::Avi, WriterKind::Mpeg, WriterKind::Asf),
                         [](const ::testing::TestParamInfo<WriterKind>& info) { return KindName(info.param); });

// Builds the source only to ask for its type; the type is returned by value and outlives it. With
// another subtype the sizes stay those of YUY2, so the subtype alone differs.
CMediaType WithVideo(int width, int height, const GUID& subtype = MEDIASUBTYPE_YUY2) {
    CMediaType type = PushSource({true, width, height, 1}).Type();
    type.SetSubtype(&subtype);
    return type;
}

CMediaType WithAudio(DWORD rate, WORD bits) {
    CMediaType type = qn::graph::test::AudioType();
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.Format());
    wave->nSamplesPerSec = rate;
    wave->wBitsPerSample = bits;
    // The block size has to follow the sample width, so that a refusal is due to the format and
    // not to fields that disagree: stereo gives 2 * 16 / 8 = 4 bytes, or 2 at 8 bits.
    wave->nBlockAlign = static_cast<WORD>(wave->nChannels * bits / 8);
    return type;
}

TEST(WriterInputTypesTest, InputsTakeYuy2UpTo1080LinesAnd16BitPcm) {
    // The pins in the table belong to these three filters, which must therefore outlive it.
    // Nothing is connected, as CheckMediaType can be asked of a free pin.
    AsfWriter asf;
    MpegEncoder mpeg(false);
    AviMux mux;
    struct Case {
        const char* what;
        CBasePin* pin;
        CMediaType type;
        HRESULT result;
    };
    // The sizes over the limit, 1922 and 1082, are the next even numbers, so those refusals come
    // from the limit and not from an odd size. The multiplexer's pin 0 stands in both video and
    // audio cases because a free input takes either kind.
    const Case cases[] = {
        {"720x576 YUY2", asf.VideoPin(), WithVideo(720, 576), S_OK},
        {"1920x1080 YUY2", mpeg.VideoPin(), WithVideo(1920, 1080), S_OK},
        {"wider than 1920", asf.VideoPin(), WithVideo(1922, 1080), VFW_E_TYPE_NOT_ACCEPTED},
        {"taller than 1080", mux.GetPin(0), WithVideo(1920, 1082), VFW_E_TYPE_NOT_ACCEPTED},
        {"an odd width", asf.VideoPin(), WithVideo(719, 576), VFW_E_TYPE_NOT_ACCEPTED},
        {"UYVY", mux.GetPin(0), WithVideo(720, 576, MEDIASUBTYPE_UYVY), VFW_E_TYPE_NOT_ACCEPTED},
        {"audio on a video input", asf.VideoPin(), qn::graph::test::AudioType(), VFW_E_TYPE_NOT_ACCEPTED},
        {"48 kHz 16-bit", mpeg.AudioPin(), WithAudio(48000, 16), S_OK},
        {"8-bit PCM", asf.AudioPin(), WithAudio(48000, 8), VFW_E_TYPE_NOT_ACCEPTED},
        {"44.1 kHz in an MPEG file", mpeg.AudioPin(), WithAudio(44100, 16), VFW_E_TYPE_NOT_ACCEPTED},
        {"44.1 kHz in an AVI file", mux.GetPin(0), WithAudio(44100, 16), S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pin->CheckMediaType(&c.type), c.result);
    }
}

}  // namespace
}  // namespace qn::rec::test
