// The DVD sub-picture and audio streams changed at the current position.
// Sub-pictures on the VOB with two sub-picture streams whose boxes lie apart
// (the first in the middle of the lower quarter, the second to its left,
// higher up), its graph built by hand as the program-stream graph builds a
// VOB: file source, MPEG splitter, the maker's decoder, the VOB sub-picture
// branch, the test renderer. Audio on the program stream with two tones
// (440 Hz, then 880 Hz), opened as the manager opens it, and on an MP4 with
// two audio streams, which the program-stream graph did not build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Slowdown.h"
#include "tests/support/graphs/RecordingDecoder.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

constexpr int kFramesAtTwoSeconds = 50;

// The mean luma over grid cells [col0, col1] x [row0, row1].
double CellsLuma(const RenderedPicture& p, int col0, int col1, int row0, int row1) {
    double sum = 0;
    int n = 0;
    for (int r = row0; r <= row1; ++r) {
        for (int c = col0; c <= col1; ++c) {
            sum += p.grid[static_cast<size_t>(r * RenderedPicture::kGrid + c)];
            ++n;
        }
    }
    return sum / n;
}
// Where each stream's box lies on the 16 x 16 grid of a 176 x 144 picture.
double FirstBox(const RenderedPicture& p) { return CellsLuma(p, 7, 8, 12, 13); }
double SecondBox(const RenderedPicture& p) { return CellsLuma(p, 2, 3, 9, 10); }

class VobGraph {
public:
    VobGraph() {
        EXPECT_EQ(graph.Init(0, 0, 0), 1);
        path = qn::os::Utf8ToWide(qn::test::MediaFixturePath(qn::test::MediaFixture::VobTwoSubpictures));
        built = Build();
    }
    ~VobGraph() { graph.Close(); }

    ComPtr<ITestRendererProbe> Probe() {
        ComPtr<ITestRendererProbe> probe;
        if (access.videoRenderer()) {
            access.videoRenderer().As(&probe);
        }
        return probe;
    }
    // Pauses at `seconds` and waits for the graph to report paused.
    bool PauseAt(uint32_t seconds) {
        if (!graph.Pause() || !graph.PlayRange(0, 0, seconds, 0, 0, 0, 0, 0)) {
            return false;
        }
        OAFilterState state = State_Stopped;
        ComPtr<IMediaControl> control;
        graph.GetGraph()->QueryInterface(IID_IMediaControl, control.PutVoid());
        return control && control->GetState(static_cast<LONG>(20000 * qn::test::kSlowdown), &state) == S_OK &&
               state == State_Paused;
    }
    // Runs from where the graph stands to the end; the pictures rendered.
    std::vector<RenderedPicture> RunToEnd() {
        ComPtr<ITestRendererProbe> probe = Probe();
        probe->Clear();
        LONG code = 0;
        if (!graph.Run() ||
            graph.GetMediaEvent()->WaitForCompletion(static_cast<LONG>(60000 * qn::test::kSlowdown), &code) != S_OK) {
            ADD_FAILURE() << "the graph did not run to its end";
        }
        graph.Stop();
        RendererRecord record;
        probe->Snapshot(&record);
        return record.pictures;
    }

    CFilterGraph graph{0, 0};
    CFilterGraphTestAccess access{graph};
    std::wstring path;
    bool built = false;

private:
    bool Build() {
        CFilterGraphTestAccess& a = access;
        if (graph.AddFilterByCLSID(CLSID_AsyncReader, L"AsyncReader", a.sourceFilter().Put()) != S_OK ||
            a.sourceFilter().As(&a.fileSource()) != S_OK || a.fileSource()->Load(path.c_str(), nullptr) != S_OK ||
            graph.AddFilterByCLSID(CLSID_MpegSplitter, L"MPEG-Splitter", a.demultiplexer().Put()) != S_OK ||
            graph.ConnectFilters(a.sourceFilter().Get(), a.demultiplexer().Get()) != S_OK ||
            graph.AddFilterByCLSID(CLSID_QuarnelMpegVideoDecoder, L"Quarnel MPEG Video Decoder",
                                   a.videoDecoder().Put()) != S_OK ||
            a.videoDecoder().As(&a.decoderControl()) != S_OK ||
            graph.ConnectMainVideo(a.demultiplexer().Get(), a.videoDecoder().Get()) != S_OK ||
            !graph.BuildVobGraph(path.c_str(), &a.vobSource(), &a.vobDemultiplexer())) {
            return false;
        }
        IPin* pins[CFilterGraph::kStreamPins] = {};
        int count = 0;
        if (CDXGraph::CollectFreePinsOfMajorType(a.vobDemultiplexer().Get(), PINDIR_OUTPUT, MEDIATYPE_Video, &count,
                                                 pins, CFilterGraph::kStreamPins) != S_OK ||
            count != 2) {
            return false;
        }
        CDXGraph::SortPinsById(pins, count, 1);
        for (int i = 0; i < count; ++i) {
            a.subpicturePin(i).Attach(pins[i]);
        }
        a.subpictureCount() = static_cast<uint32_t>(count);
        if (graph.ConnectPinToFilter(a.subpicturePin(0).Get(), a.videoDecoder().Get()) != S_OK ||
            graph.AddFilterByCLSID(CLSID_QuarnelVideoRenderer, L"VideoRenderer", a.videoRenderer().Put()) != S_OK ||
            a.videoRenderer().As(&a.videoRendererControl()) != S_OK ||
            graph.ConnectFilters(a.videoDecoder().Get(), a.videoRenderer().Get()) != S_OK) {
            return false;
        }
        LONGLONG duration = 0;
        if (!graph.GetMediaDuration(&duration)) {
            return false;
        }
        // On the graph clock, so that the sub-pictures, which come on a
        // thread of their own, keep up with the pictures they belong to.
        a.SetOpened(duration, kFrameTime, CFilterGraph::kMaskVideo);
        return true;
    }
};

// How far a box's luma lies from the grey around it at most, among `pictures`.
double Shown(const std::vector<RenderedPicture>& pictures, double (*box)(const RenderedPicture&)) {
    double most = 0;
    for (const RenderedPicture& p : pictures) {
        most = std::max(most, std::abs(box(p) - 128.0));
    }
    return most;
}

TEST(DvdSubPicture, TheOtherStreamShowsFromTheCurrentPosition) {
    OnThread([] {
        VobGraph vob;
        ASSERT_TRUE(vob.built);
        // Before: the first stream's box, never the second's.
        const std::vector<RenderedPicture> before = vob.RunToEnd();
        ASSERT_GT(before.size(), 100u);
        EXPECT_GT(Shown(before, FirstBox), 40.0);
        EXPECT_LT(Shown(before, SecondBox), 10.0);

        ASSERT_TRUE(vob.PauseAt(2));
        ComPtr<IBaseFilter> oldDecoder = vob.access.videoDecoder();
        EXPECT_EQ(vob.graph.SetDvdSubPictureIndex(1), 1);
        EXPECT_EQ(vob.access.subpictureIndex(), 1u);
        EXPECT_TRUE(vob.graph.IsStopped());
        EXPECT_NE(vob.access.videoDecoder().Get(), oldDecoder.Get());  // a new decoder
        EXPECT_EQ(vob.access.inPoint(), 2 * kSecond);
        EXPECT_EQ(vob.access.outPoint(), 0);

        const std::vector<RenderedPicture> after = vob.RunToEnd();
        ASSERT_FALSE(after.empty());
        EXPECT_NEAR(after.front().number, kFramesAtTwoSeconds, 1);
        EXPECT_GT(Shown(after, SecondBox), 40.0);
        EXPECT_LT(Shown(after, FirstBox), 10.0);
    });
}

TEST(DvdSubPicture, TheSameIndexOrOneBeyondTheCountChangesNothing) {
    OnThread([] {
        VobGraph vob;
        ASSERT_TRUE(vob.built);
        ASSERT_TRUE(vob.PauseAt(1));
        ComPtr<IBaseFilter> decoder = vob.access.videoDecoder();
        EXPECT_EQ(vob.graph.SetDvdSubPictureIndex(0), 1);
        EXPECT_EQ(vob.graph.SetDvdSubPictureIndex(2), 0);
        EXPECT_EQ(vob.graph.SetDvdSubPictureIndex(7), 0);
        EXPECT_TRUE(vob.graph.IsPaused());  // never stopped
        EXPECT_EQ(vob.access.videoDecoder().Get(), decoder.Get());
        EXPECT_EQ(vob.access.subpictureIndex(), 0u);
    });
}

TEST(DvdSubPicture, ANewDecoderThatCannotBeAddedLeavesTheGraphStopped) {
    OnThread([] {
        VobGraph vob;
        ASSERT_TRUE(vob.built);
        ASSERT_TRUE(vob.PauseAt(1));
        RefusedClasses refused{CLSID_QuarnelMpegVideoDecoder};
        ASSERT_TRUE(refused.Registered());
        EXPECT_EQ(vob.graph.SetDvdSubPictureIndex(1), 0);
        EXPECT_TRUE(vob.graph.IsStopped());
        EXPECT_EQ(vob.access.subpictureIndex(), 0u);
        EXPECT_FALSE(vob.access.videoDecoder());
    });
}

TEST(DvdSubPicture, AGraphWithoutAFileStoresTheIndex) {
    OnThread([] {
        CFilterGraph graph{0, 0};
        CFilterGraphTestAccess access{graph};
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        EXPECT_EQ(graph.SetDvdSubPictureIndex(5), 1);
        EXPECT_EQ(access.subpictureIndex(), 5u);
        graph.Close();
    });
}

// ------------------------------------------------------------------ DVD audio
//
// Files opened as the manager opens them, played on the graph clock into the
// test renderers.

// The tone the audio renderer received, from the sign changes of its first
// channel; 0 when nothing came.
double ToneOf(const RendererRecord& audio) {
    if (audio.rate <= 0 || audio.samples <= 0) {
        return 0.0;
    }
    return static_cast<double>(audio.crossings) / 2.0 / (static_cast<double>(audio.samples) / audio.rate);
}

class OpenedFile {
public:
    explicit OpenedFile(qn::test::MediaFixture fixture) {
        EXPECT_EQ(graph.Init(0, 0, 0), 1);
        path = qn::os::Utf8ToWide(qn::test::MediaFixturePath(fixture));
        opened = graph.Open(path.c_str()) == 1;
        if (opened) {
            access.videoRenderer().As(&video);
            access.audioRenderer().As(&audio);
        }
    }
    ~OpenedFile() { graph.Close(); }

    // Runs until about a second of sound (and some pictures) came since the
    // renderers' records were cleared.
    bool RunAWhile() {
        video->Clear();
        audio->Clear();
        const auto bound = static_cast<uint32_t>(20000 * qn::test::kSlowdown);
        return graph.Run() && audio->WaitRendered(40, bound) && video->WaitRendered(5, bound);
    }
    RendererRecord Audio() {
        RendererRecord r;
        audio->Snapshot(&r);
        return r;
    }
    RendererRecord Video() {
        RendererRecord r;
        video->Snapshot(&r);
        return r;
    }

    CFilterGraph graph{0, 0};
    CFilterGraphTestAccess access{graph};
    std::wstring path;
    bool opened = false;
    ComPtr<ITestRendererProbe> video;
    ComPtr<ITestRendererProbe> audio;
};

TEST(DvdAudio, TheOtherStreamPlaysOnFromTheCurrentPosition) {
    OnThread([] {
        OpenedFile file(qn::test::MediaFixture::ProgramStreamTwoTones);
        ASSERT_TRUE(file.opened);
        ASSERT_EQ(file.access.audioCount(), 2u);
        ASSERT_EQ(file.graph.PlayRange(0, 0, 0, 0, 0, 0, 8, 0), 1);  // an out point, to be dropped
        ASSERT_TRUE(file.RunAWhile());
        EXPECT_NEAR(ToneOf(file.Audio()), 440.0, 22.0);

        // The same index: nothing stops.
        EXPECT_EQ(file.graph.SetDvdAudioIndex(0), 1);
        EXPECT_TRUE(file.graph.IsRunning());
        // No third stream: untouched.
        ComPtr<IBaseFilter> demultiplexer = file.access.demultiplexer();
        EXPECT_EQ(file.graph.SetDvdAudioIndex(2), 0);
        EXPECT_TRUE(file.graph.IsRunning());
        EXPECT_EQ(file.access.demultiplexer().Get(), demultiplexer.Get());

        EXPECT_EQ(file.graph.SetDvdAudioIndex(1), 1);
        EXPECT_EQ(file.access.audioIndex(), 1u);
        EXPECT_TRUE(file.graph.IsStopped());  // the caller runs it again
        EXPECT_NE(file.access.demultiplexer().Get(), demultiplexer.Get());
        EXPECT_EQ(file.access.outPoint(), 0);
        const int64_t in = file.access.inPoint();
        EXPECT_GT(in, 0);

        ASSERT_TRUE(file.RunAWhile());
        file.graph.Stop();
        EXPECT_NEAR(ToneOf(file.Audio()), 880.0, 44.0);
        const RendererRecord video = file.Video();
        ASSERT_FALSE(video.pictures.empty());
        // Within a frame on the plain build; the sanitizer builds have been
        // seen two frames on (a late first picture), so they get two.
        EXPECT_NEAR(video.pictures.front().number, static_cast<double>(in / kFrameTime),
                    qn::test::kSlowdown > 1 ? 2.0 : 1.0);
    });
}

TEST(DvdAudio, AFileNotBuiltAsAProgramStreamKeepsPlaying) {
    OnThread([] {
        OpenedFile file(qn::test::MediaFixture::Mp4TwoAudio);
        ASSERT_TRUE(file.opened);
        ASSERT_EQ(file.access.audioCount(), 2u);
        ASSERT_TRUE(file.RunAWhile());
        ComPtr<IBaseFilter> decoder = file.access.audioDecoder();
        ComPtr<IBaseFilter> source = file.access.sourceFilter();
        EXPECT_EQ(file.graph.SetDvdAudioIndex(1), 0);
        EXPECT_TRUE(file.graph.IsRunning());
        EXPECT_EQ(file.access.audioIndex(), 0u);
        EXPECT_EQ(file.access.audioDecoder().Get(), decoder.Get());
        EXPECT_EQ(file.access.sourceFilter().Get(), source.Get());
        // Still on air: pictures and sound keep coming.
        file.video->Clear();
        EXPECT_TRUE(file.video->WaitRendered(3, static_cast<uint32_t>(20000 * qn::test::kSlowdown)));
    });
}

TEST(DvdAudio, ARebuildThatFailsKeepsTheIndex) {
    OnThread([] {
        OpenedFile file(qn::test::MediaFixture::ProgramStreamTwoTones);
        ASSERT_TRUE(file.opened);
        ASSERT_TRUE(file.RunAWhile());
        RefusedClasses refused{CLSID_ElecardMpegDemultiplexer, CLSID_MpegSplitter, CLSID_QuarnelMpegDemultiplexer};
        ASSERT_TRUE(refused.Registered());
        EXPECT_EQ(file.graph.SetDvdAudioIndex(1), 0);
        EXPECT_EQ(file.access.audioIndex(), 0u);
        EXPECT_TRUE(file.graph.IsStopped());
    });
}

TEST(DvdAudio, AGraphWithoutAFileStoresTheIndex) {
    OnThread([] {
        CFilterGraph graph{0, 0};
        CFilterGraphTestAccess access{graph};
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        EXPECT_EQ(graph.SetDvdAudioIndex(3), 1);
        EXPECT_EQ(access.audioIndex(), 3u);
        graph.Close();
    });
}

}  // namespace
