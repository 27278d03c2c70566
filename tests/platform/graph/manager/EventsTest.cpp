// Events: the renderers' completions fold into one EC_COMPLETE a run, after
// the last of them (a renderer that completes again counts once; a seek
// starts the count anew); a completion left unread when the graph stops is
// gone, so the next run is not taken for ended; other events pass in order;
// an empty queue fails at once; a flood keeps only the newest events.
#include <gtest/gtest.h>

#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

class Events : public ::testing::Test {
protected:
    // Two sources, each into its own renderer, unclocked.
    void TwoStreams(LONGLONG duration) {
        for (int i = 0; i < 2; ++i) {
            sources_[i].Attach(SeekableSource::Create(duration));
            renderers_[i].Attach(ToyRenderer::Create());
            const std::wstring n = std::to_wstring(i);
            ASSERT_EQ(graph_.Add(sources_[i]->Filter(), (L"source " + n).c_str()), S_OK);
            ASSERT_EQ(graph_.Add(renderers_[i]->Filter(), (L"renderer " + n).c_str()), S_OK);
            ASSERT_EQ(graph_.builder->ConnectDirect(OutputOf(sources_[i].Get()), InputOf(renderers_[i].Get()), nullptr),
                      S_OK);
        }
        ASSERT_EQ(graph_.filter->SetSyncSource(nullptr), S_OK);
    }
    LONG_PTR Sender(int i) { return reinterpret_cast<LONG_PTR>(renderers_[i]->Filter()); }

    qn::com::test::TempRegistry registry_;
    Graph graph_;
    ComPtr<SeekableSource> sources_[2];
    ComPtr<ToyRenderer> renderers_[2];
};

TEST_F(Events, TwoRenderersGiveOneCompletionAfterBothAndASeekRearmsIt) {
    TwoStreams(3 * kFrame);
    ASSERT_EQ(graph_.control->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(graph_.events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(renderers_[0]->Rendered().size(), 3u);
    EXPECT_EQ(renderers_[1]->Rendered().size(), 3u);
    EXPECT_TRUE(graph_.Drain().empty());

    LONGLONG start = 0;
    ASSERT_EQ(graph_.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_EQ(graph_.events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_TRUE(graph_.Drain().empty());
    ASSERT_EQ(graph_.control->Stop(), S_OK);
}

TEST_F(Events, ACompletionLeftUnreadAtTheStopIsNotTheNextRunsOwn) {
    TwoStreams(3 * kFrame);
    ComPtr<IMediaEventSink> sink;
    ASSERT_EQ(graph_.builder.As(&sink), S_OK);
    OAEVENT handle = 0;
    ASSERT_EQ(graph_.events->GetEventHandle(&handle), S_OK);
    const auto ready = static_cast<qn::os::Handle>(handle);
    ASSERT_EQ(graph_.control->Run(), S_OK);
    // Both renderers complete and the run's EC_COMPLETE waits, unread, when
    // the graph stops (a graph switched off air at its file's very end).
    ASSERT_EQ(qn::os::WaitForSingleObject(ready, 5000), qn::os::WaitResult::Signaled);
    ASSERT_EQ(sink->Notify(EC_ERRORABORT, E_FAIL, 0), S_OK);
    ASSERT_EQ(graph_.control->Stop(), S_OK);
    // The other events stay; the completion went with its run.
    EXPECT_EQ(graph_.Drain(), (std::vector<LONG>{EC_ERRORABORT}));

    // The next run (from the held position: its end) completes once of its own.
    LONGLONG start = 0;
    ASSERT_EQ(graph_.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_EQ(graph_.control->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(graph_.events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_TRUE(graph_.Drain().empty());
    ASSERT_EQ(graph_.control->Stop(), S_OK);
}

TEST_F(Events, RepeatedCompletionsOfOneRendererCountOnce) {
    TwoStreams(1000 * kFrame);
    ComPtr<IMediaEventSink> sink;
    ASSERT_EQ(graph_.builder.As(&sink), S_OK);
    ASSERT_EQ(graph_.control->Pause(), S_OK);
    // A renderer that notifies for every late sample.
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(sink->Notify(EC_COMPLETE, S_OK, Sender(0)), S_OK);
    }
    EXPECT_TRUE(graph_.Drain().empty());
    ASSERT_EQ(sink->Notify(EC_COMPLETE, S_OK, Sender(1)), S_OK);
    ASSERT_EQ(sink->Notify(EC_COMPLETE, S_OK, Sender(1)), S_OK);
    EXPECT_EQ(graph_.Drain(), (std::vector<LONG>{EC_COMPLETE}));
    // Other events pass as they come.
    ASSERT_EQ(sink->Notify(EC_ERRORABORT, E_FAIL, 0), S_OK);
    ASSERT_EQ(sink->Notify(0x8001, 1, 2), S_OK);
    EXPECT_EQ(graph_.Drain(), (std::vector<LONG>{EC_ERRORABORT, 0x8001}));
    ASSERT_EQ(graph_.control->Stop(), S_OK);
}

TEST_F(Events, AnEmptyQueueFailsAtOnceAndAFloodKeepsTheNewest) {
    LONG code = 0;
    LONG_PTR p1 = 0;
    LONG_PTR p2 = 0;
    EXPECT_TRUE(FAILED(graph_.events->GetEvent(&code, &p1, &p2, 0)));
    OAEVENT handle = 0;
    ASSERT_EQ(graph_.events->GetEventHandle(&handle), S_OK);
    EXPECT_EQ(qn::os::WaitForSingleObject(static_cast<qn::os::Handle>(handle), 0), qn::os::WaitResult::Timeout);

    ComPtr<IMediaEventSink> sink;
    ASSERT_EQ(graph_.builder.As(&sink), S_OK);
    constexpr int kFlood = 10000;
    for (int i = 0; i < kFlood; ++i) {
        sink->Notify(0x8000, i, 0);
    }
    EXPECT_EQ(qn::os::WaitForSingleObject(static_cast<qn::os::Handle>(handle), 0), qn::os::WaitResult::Signaled);
    std::vector<LONG_PTR> kept;
    while (SUCCEEDED(graph_.events->GetEvent(&code, &p1, &p2, 0))) {
        kept.push_back(p1);
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), static_cast<std::size_t>(kFlood));
    EXPECT_EQ(kept.back(), kFlood - 1);
    EXPECT_EQ(kept.front(), static_cast<LONG_PTR>(kFlood - kept.size()));
    EXPECT_EQ(qn::os::WaitForSingleObject(static_cast<qn::os::Handle>(handle), 0), qn::os::WaitResult::Timeout);
    // The window is kept, and nothing is posted to it.
    EXPECT_EQ(graph_.events->SetNotifyWindow(0x1234, 1044, 0), S_OK);
}

}  // namespace
