// The card's media graph manager on scripted graphs or on graphs of the graph
// manager, with the test renderers' controls held by its playback graphs as a
// built file graph holds them.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sdk/graphs/CardGraphManager.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"
#include "tests/support/graphs/FilterGraphAccess.h"
#include "tests/support/LogTail.h"
#include "tests/support/TempDir.h"
#include "tests/support/graphs/ManagerAccess.h"

namespace qn::graphs::test {

// The library's log opened in a folder of the test's own; `tail` counts the
// lines written after it was made.
class ManagerLog {
public:
    ManagerLog() : folder_("qn-manager") {
        ::setenv("QN_LOG_DIR", folder_.path().c_str(), 1);
        EXPECT_EQ(GetLogWriter().OpenNamed(L"manager"), 1u);
        tail_ = std::make_unique<qn::test::LogTail>();
    }
    ~ManagerLog() { ::unsetenv("QN_LOG_DIR"); }
    uint32_t Count(const std::string& needle) const { return tail_->Count(needle); }
    std::string Text() const { return tail_->Text(); }

private:
    qn::test::TempDir folder_;
    std::unique_ptr<qn::test::LogTail> tail_;
};

// The two renderers of one playback graph, their calls in one journal.
struct GraphRenderers {
    TestRenderer video = TestRenderer::Make(CLSID_QuarnelVideoRenderer);
    TestRenderer audio = TestRenderer::Make(CLSID_QuarnelAudioRenderer);
    qn::test::CallJournal journal;

    // Gives `graph` both controls and, with `opened`, a 20 s file.
    void Hold(CFilterGraph& graph, bool opened) {
        CFilterGraphTestAccess access(graph);
        ASSERT_EQ(video.filter.As(&access.videoRendererControl()), S_OK);
        ASSERT_EQ(audio.filter.As(&access.audioRendererControl()), S_OK);
        video.probe->ShareJournal(&journal);
        audio.probe->ShareJournal(&journal);
        if (opened) access.SetOpened(20 * kSecond, kFrameTime, CFilterGraph::kMaskVideo | CFilterGraph::kMaskAudio);
    }
    void Release() {
        video.probe->ShareJournal(nullptr);
        audio.probe->ShareJournal(nullptr);
    }
    // The calls beginning with `prefix` ("video SetDestRect"), in order.
    std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : journal.Calls()) {
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        }
        return out;
    }
};

// A manager whose playback graphs run on scripted graphs (not initialised).
class ScriptedManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access.playback(0).Attach(scripted[0].Builder()), 1);
        ASSERT_EQ(access.playback(1).Attach(scripted[1].Builder()), 1);
        renderers[0].Hold(access.playback(0), false);
        renderers[1].Hold(access.playback(1), false);
    }
    void TearDown() override {
        renderers[0].Release();
        renderers[1].Release();
    }
    void Open(int channel) {
        CFilterGraphTestAccess(access.playback(channel))
            .SetOpened(20 * kSecond, kFrameTime, CFilterGraph::kMaskVideo | CFilterGraph::kMaskAudio);
    }

    ScriptedGraph scripted[2];  // outlive the manager
    GraphRenderers renderers[2];
    CCardGraphManager manager;
    CCardGraphManagerTestAccess access{manager};
};

}  // namespace qn::graphs::test
