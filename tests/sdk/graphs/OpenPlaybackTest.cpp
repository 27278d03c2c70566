// Opened files played to their end without a clock into the test renderers
// (every picture once in order, the sound of the file's length, one
// completion), and cut or damaged files that open or fail cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sdk/graphs/OpenSupport.h"

using qn::com::ComPtr;
using qn::test::MediaFixture;
using qn::test::MediaFixtureInfo;
using qn::test::MediaFixturePath;
using namespace qn::graphs::test;

namespace {

// Runs the graph without a clock; the completions it reported by the time
// the first one came (bounded) and the graph was stopped.
int RunCountingCompletions(CFilterGraph& graph) {
    ComPtr<IMediaFilter> media;
    if (graph.GetGraph()->QueryInterface(IID_IMediaFilter, media.PutVoid()) != S_OK ||
        media->SetSyncSource(nullptr) != S_OK || !graph.Run()) {
        return -1;
    }
    IMediaEventEx* events = graph.GetMediaEvent();
    int completions = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (completions == 0 && std::chrono::steady_clock::now() < deadline) {
        LONG code = 0;
        LONG_PTR p1 = 0;
        LONG_PTR p2 = 0;
        if (events->GetEvent(&code, &p1, &p2, 100) == S_OK) {
            completions += code == EC_COMPLETE ? 1 : 0;
            events->FreeEventParams(code, p1, p2);
        }
    }
    graph.Stop();
    // Nothing more completes once the first completion came.
    LONG code = 0;
    LONG_PTR p1 = 0;
    LONG_PTR p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        completions += code == EC_COMPLETE ? 1 : 0;
        events->FreeEventParams(code, p1, p2);
    }
    return completions;
}

TEST(OpenPlayback, OpenedFilesPlayToTheirEnd) {
    for (MediaFixture fixture : {MediaFixture::Mpeg2Program420, MediaFixture::Mp4, MediaFixture::AviDv}) {
        const qn::test::FixtureInfo& info = MediaFixtureInfo(fixture);
        SCOPED_TRACE(info.name);
        OpenGraph g;
        ASSERT_TRUE(g.ok);
        ASSERT_EQ(g.Open(MediaFixturePath(fixture)), 1);
        EXPECT_EQ(RunCountingCompletions(g.graph), 1);
        RendererRecord video;
        RendererRecord audio;
        ComPtr<ITestRendererProbe> probe;
        ASSERT_EQ(g.access.videoRenderer().As(&probe), S_OK);
        probe->Snapshot(&video);
        ASSERT_EQ(g.access.audioRenderer().As(&probe), S_OK);
        probe->Snapshot(&audio);
        ExpectEveryFrameOnce(video, info.frames);
        ExpectAudioDuration(audio, info.seconds);
    }
}

// Copies of `source`: cut to `keep` bytes, or with every `stride`-th byte
// of its first 64 KiB inverted.
std::string Damaged(const std::string& source, const std::string& name, size_t keep, size_t stride) {
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (keep < bytes.size()) {
        bytes.resize(keep);
    }
    for (size_t i = stride; stride > 0 && i < bytes.size() && i < 65536; i += stride) {
        bytes[i] = static_cast<char>(~bytes[i]);
    }
    const std::string path = qn::test::MediaFixtureFolder() + "/open/" + name;
    std::filesystem::create_directories(qn::test::MediaFixtureFolder() + "/open");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(OpenPlayback, CutAndDamagedFilesOpenOrFailCleanly) {
    SetElecardSubpictures(1);
    const MediaFixture fixtures[] = {MediaFixture::Mpeg2Program420, MediaFixture::VobSubpicture,
                                     MediaFixture::Mpeg1System,     MediaFixture::Mp4,
                                     MediaFixture::AviDv,           MediaFixture::Mp3};
    for (MediaFixture fixture : fixtures) {
        const qn::test::FixtureInfo& info = MediaFixtureInfo(fixture);
        const std::string source = MediaFixturePath(fixture);
        const size_t size = std::filesystem::file_size(source);
        struct Cut {
            const char* name;
            size_t keep;
            size_t stride;
        };
        const Cut cuts[] = {{"half", size / 2, 0}, {"head", 2048, 0}, {"empty", 0, 0}, {"flipped", size, 97}};
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(info.name + " " + cut.name);
            const std::string path = Damaged(source, std::string(cut.name) + "-" + info.fileName, cut.keep, cut.stride);
            OpenGraph g;
            ASSERT_TRUE(g.ok);
            const BOOL opened = g.Open(path);
            EXPECT_EQ(g.access.opened(), static_cast<uint32_t>(opened));
            if (!opened) {
                EXPECT_EQ(g.Word(6), 0u);
                EXPECT_FALSE(g.access.videoRenderer());
            }
        }
    }
}

}  // namespace
