// Helpers of the graph object's tests: the test renderers made by the card
// renderers' class ids (the test program registers their module with the
// playback filters' one), and a graph object on a scripted graph with both
// renderers' controls held, as a built file graph holds them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/Runtime.h"
#include "sdk/graphs/FilterGraph.h"
#include "tests/support/graphs/FilterGraphAccess.h"
#include "tests/support/graphs/ScriptedGraph.h"
#include "tests/support/graphs/TestRenderers.h"

namespace qn::graphs::test {

inline constexpr int64_t kSecond = 10000000;
inline constexpr int64_t kFrameTime = 400000;

// A test renderer made by class id, with its probe.
struct TestRenderer {
    qn::com::ComPtr<IBaseFilter> filter;
    qn::com::ComPtr<ITestRendererProbe> probe;

    static TestRenderer Make(REFCLSID clsid) {
        TestRenderer r;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, r.filter.PutVoid()), S_OK);
        if (r.filter) {
            EXPECT_EQ(r.filter.As(&r.probe), S_OK);
        }
        return r;
    }
    std::vector<std::string> Calls() {
        RendererRecord record;
        probe->Snapshot(&record);
        return record.calls;
    }
};

// A graph object of render channel 0 on a scripted graph, holding a file of
// `duration` with the two test renderers' controls.
class ScriptedFileGraph : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(graph.Attach(scripted.Builder()), 1);
        access.SetOpened(20 * kSecond, kFrameTime, CFilterGraph::kMaskVideo | CFilterGraph::kMaskAudio);
        video = TestRenderer::Make(CLSID_QuarnelVideoRenderer);
        audio = TestRenderer::Make(CLSID_QuarnelAudioRenderer);
        ASSERT_TRUE(video.probe && audio.probe);
        ASSERT_EQ(video.filter.As(&access.videoRendererControl()), S_OK);
        ASSERT_EQ(audio.filter.As(&access.audioRendererControl()), S_OK);
        video.probe->ShareJournal(&scripted.journal);
        audio.probe->ShareJournal(&scripted.journal);
        scripted.script.stop = 123;  // a stop position a seek must leave alone
    }
    void TearDown() override {
        video.probe->ShareJournal(nullptr);
        audio.probe->ShareJournal(nullptr);
    }
    // The renderers' calls and the graph's state changes, in order.
    std::vector<std::string> Order() {
        std::vector<std::string> order;
        for (const std::string& call : scripted.journal.Take()) {
            if (call.rfind("video ", 0) == 0 || call.rfind("audio ", 0) == 0 || call == "Run" || call == "Pause" ||
                call == "Stop" || call.rfind("SetPositions", 0) == 0) {
                order.push_back(call);
            }
        }
        return order;
    }

    ScriptedGraph scripted;  // outlives the graph object
    CFilterGraph graph{0, 0};
    CFilterGraphTestAccess access{graph};
    TestRenderer video;
    TestRenderer audio;
};

}  // namespace qn::graphs::test
