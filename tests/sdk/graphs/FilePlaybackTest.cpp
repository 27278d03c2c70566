// Playback control on a graph holding the 20 s program stream (176x144, MP2),
// its branch built by hand as opening a file builds it: file source, MPEG
// splitter, the maker's video decoder and an audio decoder into the test
// renderers. A play range moves a running graph, which runs on from the in
// point, and leaves a paused one paused; a renderer that refuses to pause
// makes Play fail.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/os/Os.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/platform/graph/ToyFilters.h"
#include "tests/support/MediaFixtures.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// The branch of the 20 s file in a graph object made on the calling thread.
class FileBranch {
public:
    FileBranch() {
        EXPECT_EQ(graph.Init(0, 0, 0), 1);
        const std::wstring path =
            qn::os::Utf8ToWide(qn::test::MediaFixturePath(qn::test::MediaFixture::ProgramStream20s));
        built = Build(path);
    }
    ~FileBranch() { graph.Close(); }

    ComPtr<ITestRendererProbe> VideoProbe() {
        ComPtr<ITestRendererProbe> probe;
        access.videoRenderer().As(&probe);
        return probe;
    }
    ComPtr<ITestRendererProbe> AudioProbe() {
        ComPtr<ITestRendererProbe> probe;
        access.audioRenderer().As(&probe);
        return probe;
    }

    CFilterGraph graph{0, 0};
    CFilterGraphTestAccess access{graph};
    bool built = false;

private:
    bool Build(const std::wstring& path) {
        CFilterGraphTestAccess& a = access;
        if (graph.AddFilterByCLSID(CLSID_AsyncReader, L"AsyncReader", a.sourceFilter().Put()) != S_OK ||
            a.sourceFilter().As(&a.fileSource()) != S_OK || a.fileSource()->Load(path.c_str(), nullptr) != S_OK) {
            return false;
        }
        if (graph.AddFilterByCLSID(CLSID_MpegSplitter, L"MPEG-Splitter", a.demultiplexer().Put()) != S_OK ||
            graph.ConnectFilters(a.sourceFilter().Get(), a.demultiplexer().Get()) != S_OK) {
            return false;
        }
        if (graph.AddFilterByCLSID(CLSID_QuarnelMpegVideoDecoder, L"Mpeg Video Decoder", a.videoDecoder().Put()) !=
                S_OK ||
            a.videoDecoder().As(&a.decoderControl()) != S_OK ||
            graph.ConnectMainVideo(a.demultiplexer().Get(), a.videoDecoder().Get()) != S_OK) {
            return false;
        }
        if (graph.AddFilterByCLSID(CLSID_QuarnelVideoRenderer, L"QNVQ8K VideoRenderer", a.videoRenderer().Put()) !=
                S_OK ||
            a.videoRenderer().As(&a.videoRendererControl()) != S_OK ||
            graph.ConnectFilters(a.videoDecoder().Get(), a.videoRenderer().Get()) != S_OK) {
            return false;
        }
        if (graph.AddFilterByCLSID(CLSID_ElecardAudioDecoder, L"Audio Decoder", a.audioDecoder().Put()) != S_OK ||
            graph.ConnectFiltersByMajorType(a.demultiplexer().Get(), a.audioDecoder().Get(), MEDIATYPE_Audio) != S_OK) {
            return false;
        }
        if (graph.AddFilterByCLSID(CLSID_QuarnelAudioRenderer, L"QNVQ8K AudioRenderer", a.audioRenderer().Put()) !=
                S_OK ||
            a.audioRenderer().As(&a.audioRendererControl()) != S_OK ||
            graph.ConnectFilters(a.audioDecoder().Get(), a.audioRenderer().Get()) != S_OK) {
            return false;
        }
        LONGLONG duration = 0;
        if (!graph.GetMediaDuration(&duration)) {
            return false;
        }
        a.SetOpened(duration, kFrameTime, CFilterGraph::kMaskVideo | CFilterGraph::kMaskAudio);
        return true;
    }
};

// The first picture after a seek: where the numbers stop following on, or
// the times start again.
int FirstAfterTheSeek(const std::vector<RenderedPicture>& pictures) {
    for (size_t i = 1; i < pictures.size(); ++i) {
        if (pictures[i].number != pictures[i - 1].number + 1 || pictures[i].start < pictures[i - 1].start) {
            return pictures[i].number;
        }
    }
    return -2;
}

TEST(FilterGraphFilePlayback, ARunningGraphRunsOnFromTheInPoint) {
    OnThread([] {
        FileBranch branch;
        ASSERT_TRUE(branch.built);
        EXPECT_GE(branch.access.duration(), 19 * kSecond);
        ComPtr<ITestRendererProbe> video = branch.VideoProbe();

        ASSERT_EQ(branch.graph.Play(), 1);
        ASSERT_TRUE(video->WaitRendered(3, 20000));
        ASSERT_EQ(branch.graph.PlayRange(0, 0, 10, 0, 0, 0, 15, 0), 1);
        EXPECT_EQ(branch.graph.IsRunning(), 1);
        EXPECT_EQ(branch.access.inPoint(), 10 * kSecond);
        EXPECT_EQ(branch.access.outPoint(), 15 * kSecond);

        // Every picture up to the out point comes: 250 .. 374 after those before.
        RendererRecord record;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            video->Snapshot(&record);
        } while (std::chrono::steady_clock::now() < deadline &&
                 (record.pictures.empty() || record.pictures.back().number < 374));
        ASSERT_FALSE(record.pictures.empty());
        EXPECT_EQ(record.pictures.front().number, 0);
        EXPECT_EQ(FirstAfterTheSeek(record.pictures), 250);
        EXPECT_EQ(record.pictures.back().number, 374) << "the stop position holds";
        EXPECT_EQ(branch.graph.IsRunning(), 1);

        LONGLONG position = 0;
        EXPECT_EQ(branch.graph.GetCurrentPosition(&position), 1);
        EXPECT_LE(position, 15 * kSecond);
        EXPECT_EQ(branch.graph.Stop(), 1);
        EXPECT_EQ(branch.graph.IsStopped(), 1);
        EXPECT_EQ(branch.access.inPoint(), 0);
    });
}

// A range to the end after a range with an out point: the earlier out point
// no longer holds, and the file plays on past it from the new in point.
TEST(FilterGraphFilePlayback, ASeekToTheEndAfterARangeWithAnOutPointPlaysOnPastIt) {
    OnThread([] {
        FileBranch branch;
        ASSERT_TRUE(branch.built);
        ComPtr<ITestRendererProbe> video = branch.VideoProbe();
        ASSERT_EQ(branch.graph.PlayRange(0, 0, 1, 0, 0, 0, 2, 0), 1);
        ASSERT_EQ(branch.graph.Play(), 1);
        RendererRecord record;
        const auto until = [&](int number) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            do {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                video->Snapshot(&record);
            } while (std::chrono::steady_clock::now() < deadline &&
                     (record.pictures.empty() || record.pictures.back().number < number));
        };
        until(49);  // the last picture before 2 s
        ASSERT_FALSE(record.pictures.empty());
        ASSERT_EQ(record.pictures.back().number, 49);

        ASSERT_EQ(branch.graph.PlayRange(0, 0, 5, 0, 0, 0, 0, 0), 1);
        EXPECT_EQ(branch.access.outPoint(), 0);
        until(5 * 25 + 25);  // a second past the new in point
        EXPECT_GE(record.pictures.back().number, 150) << "the file ended at the new in point";
        // From the key picture at or before 5 s.
        const int first = FirstAfterTheSeek(record.pictures);
        EXPECT_GT(first, 100);
        EXPECT_LE(first, 125);
        EXPECT_EQ(branch.graph.Stop(), 1);
    });
}

TEST(FilterGraphFilePlayback, APausedGraphStaysPaused) {
    OnThread([] {
        FileBranch branch;
        ASSERT_TRUE(branch.built);
        ASSERT_EQ(branch.graph.Pause(), 1);
        ASSERT_EQ(branch.graph.PlayRange(0, 0, 4, 0, 0, 0, 0, 0), 1);
        EXPECT_EQ(branch.graph.IsPaused(), 1);
        LONGLONG position = 0;
        EXPECT_EQ(branch.graph.GetCurrentPosition(&position), 1);
        // Where the cued picture stands: the in point, within a frame.
        EXPECT_NEAR(position, 4 * kSecond, kFrameTime);
    });
}

TEST(FilterGraphFilePlayback, PlayFailsWhenARendererRefusesToPause) {
    OnThread([] {
        FileBranch branch;
        ASSERT_TRUE(branch.built);
        branch.VideoProbe()->ScriptRefusePause(TRUE);
        EXPECT_EQ(branch.graph.Play(), 0);
        EXPECT_EQ(branch.graph.IsRunning(), 0);
        branch.VideoProbe()->ScriptRefusePause(FALSE);
        EXPECT_EQ(branch.graph.Play(), 1);
        EXPECT_EQ(branch.graph.Play(), 1) << "running already";
        RendererRecord record;
        branch.AudioProbe()->Snapshot(&record);
        const std::vector<std::string> eachPlay{"SetTimeBase 0 0", "SetVolume 255"};
        std::vector<std::string> expected;
        for (int play = 0; play < 3; ++play) expected.insert(expected.end(), eachPlay.begin(), eachPlay.end());
        EXPECT_EQ(record.calls, expected);
    });
}

// The test renderers answer as scripted and keep nothing while suspended.
TEST(FilterGraphFilePlayback, TheTestRenderersAnswerAsScriptedAndKeepNothingSuspended) {
    OnThread([] {
        FileBranch branch;
        ASSERT_TRUE(branch.built);
        IQuarnelVideoRenderer* video = branch.access.videoRendererControl().Get();
        AM_MEDIA_TYPE type{};
        ASSERT_EQ(video->GetMediaType(&type), qn::filters::kSettingAccepted);
        EXPECT_EQ(type.subtype, MEDIASUBTYPE_YUY2);
        FreeMediaType(type);
        const CMediaType scripted = qn::graph::test::VideoType(MEDIASUBTYPE_UYVY);
        branch.VideoProbe()->ScriptMediaType(&scripted);
        ASSERT_EQ(video->GetMediaType(&type), qn::filters::kSettingAccepted);
        EXPECT_EQ(type.subtype, MEDIASUBTYPE_UYVY);
        FreeMediaType(type);

        int32_t busy = -1;
        EXPECT_EQ(video->GetRenderBusy(&busy), 1u);
        EXPECT_EQ(busy, 0);
        branch.VideoProbe()->ScriptBusy(TRUE);
        EXPECT_EQ(video->GetRenderBusy(&busy), 1u);
        EXPECT_EQ(busy, 1);

        EXPECT_EQ(video->SetRenderSuspended(1), 1u);
        EXPECT_EQ(branch.access.audioRendererControl()->SetRenderSuspended(1), 1u);
        ASSERT_EQ(branch.graph.Play(), 1);
        RendererRecord record;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            branch.VideoProbe()->Snapshot(&record);
        } while (std::chrono::steady_clock::now() < deadline && record.suspendedSamples < 3);
        EXPECT_GE(record.suspendedSamples, 3);
        EXPECT_TRUE(record.pictures.empty());
        EXPECT_EQ(record.width, 176);
        EXPECT_EQ(record.height, 144);
    });
}

}  // namespace
