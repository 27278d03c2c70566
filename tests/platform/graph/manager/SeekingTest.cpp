// Seeking a source through the renderer: media time only; a key-frame seek
// arrives once and flushes once; the stop position ends the stream with
// EC_COMPLETE; the position follows what was rendered, is kept by a stop and
// resumed by the next run; a rate of 2 halves the frame times.
#include <gtest/gtest.h>

#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

constexpr LONGLONG kDuration = 75 * kFrame;  // 3 seconds
constexpr REFERENCE_TIME kClockStart = 1000 * kFrame;

class Seeking : public ::testing::Test {
protected:
    void SetUp() override {
        source_.Attach(SeekableSource::Create(kDuration));
        renderer_.Attach(ToyRenderer::Create());
        clock_.Attach(CManualClock::Create());
        clock_->SetTime(kClockStart);
        ASSERT_EQ(graph_.Add(source_->Filter(), L"source"), S_OK);
        ASSERT_EQ(graph_.Add(renderer_->Filter(), L"renderer"), S_OK);
        ASSERT_EQ(graph_.builder->Render(OutputOf(source_.Get())), S_OK);
        ASSERT_EQ(graph_.filter->SetSyncSource(clock_.Get()), S_OK);
    }
    void TearDown() override { graph_.control->Stop(); }
    // Moves the clock to stream time `t` of a run started at the clock's start.
    void AdvanceTo(REFERENCE_TIME runStart, REFERENCE_TIME t) { clock_->SetTime(runStart + kGraphStartLead + t); }
    HRESULT SeekTo(LONGLONG position, DWORD flags) {
        return graph_.seeking->SetPositions(&position, flags, nullptr, AM_SEEKING_NoPositioning);
    }
    LONGLONG Position() {
        LONGLONG position = -1;
        EXPECT_EQ(graph_.seeking->GetCurrentPosition(&position), S_OK);
        return position;
    }

    qn::com::test::TempRegistry registry_;
    Graph graph_;
    ComPtr<SeekableSource> source_;
    ComPtr<ToyRenderer> renderer_;
    ComPtr<CManualClock> clock_;
};

TEST_F(Seeking, OnlyMediaTimeIsSupported) {
    EXPECT_EQ(graph_.seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
    for (const GUID* format : {&TIME_FORMAT_FRAME, &TIME_FORMAT_FIELD, &TIME_FORMAT_BYTE}) {
        EXPECT_EQ(graph_.seeking->IsFormatSupported(format), S_FALSE);
        EXPECT_TRUE(FAILED(graph_.seeking->SetTimeFormat(format)));
    }
    LONGLONG field = 7;
    EXPECT_TRUE(FAILED(graph_.seeking->ConvertTimeFormat(&field, &TIME_FORMAT_FIELD, 3, &TIME_FORMAT_FRAME)));
    LONGLONG duration = 0;
    ASSERT_EQ(graph_.seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, kDuration);
}

TEST_F(Seeking, AKeyFrameSeekArrivesOnceAndShowsItsFrame) {
    ASSERT_EQ(graph_.control->Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return renderer_->FirstSamples().size() == 1; }));
    ASSERT_EQ(SeekTo(15000000, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame), S_OK);
    const std::vector<SeekablePin::Seek> seeks = source_->Pin()->Seeks();
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].current, 15000000);
    EXPECT_EQ(seeks[0].flags, 5u);
    EXPECT_EQ(source_->Pin()->flushes.load(), 1);
    // The paused renderer shows the new first frame (1.5 s lies in frame 37).
    ASSERT_TRUE(WaitUntil([&] { return renderer_->FirstSamples().size() == 2; }));
    EXPECT_EQ(renderer_->FirstSamples().back(), 37);
    EXPECT_TRUE(WaitUntil([&] { return Position() == 37 * kFrame; }));

    ASSERT_EQ(graph_.control->Run(), S_OK);
    AdvanceTo(kClockStart, kFrame);
    ASSERT_TRUE(renderer_->WaitRendered(2));
    EXPECT_EQ(renderer_->Rendered(), (std::vector<int>{37, 38}));
}

// A seek or a new rate of a running graph pauses the renderer only for the
// change (what comes before the graph runs again belongs to that run, not to
// a paused picture); of a paused graph, it leaves the pause as it is.
TEST_F(Seeking, ARunningGraphIsPausedOnlyForTheChangeOfItsPositionOrRate) {
    ASSERT_EQ(graph_.control->Run(), S_OK);
    AdvanceTo(kClockStart, 2 * kFrame);
    ASSERT_TRUE(renderer_->WaitRendered(3));
    // The run from stopped passes through a pause, in which the first frame
    // shows as the paused picture only if it reached the renderer before the
    // run began: what was shown so by now stays all there is until the
    // paused seek below.
    const std::vector<int> shownBefore = renderer_->FirstSamples();
    ASSERT_LE(shownBefore.size(), 1u);
    ASSERT_EQ(SeekTo(15000000, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame), S_OK);
    EXPECT_EQ(renderer_->pausesForChange.load(), 1);
    ASSERT_EQ(graph_.seeking->SetRate(2.0), S_OK);
    EXPECT_EQ(renderer_->pausesForChange.load(), 2);
    ASSERT_EQ(graph_.control->Pause(), S_OK);
    ASSERT_EQ(SeekTo(0, AM_SEEKING_AbsolutePositioning), S_OK);
    EXPECT_EQ(renderer_->pausesForChange.load(), 2);
    // The paused graph's seek shows its first frame as the paused picture;
    // nothing of the running graph's changes was shown so.
    ASSERT_TRUE(WaitUntil([&] { return renderer_->FirstSamples().size() > shownBefore.size(); }));
    std::vector<int> expected = shownBefore;
    expected.push_back(0);
    EXPECT_EQ(renderer_->FirstSamples(), expected);
}

TEST_F(Seeking, TheStopPositionEndsTheStreamWithCompletion) {
    LONGLONG start = 2 * kFrame;
    LONGLONG stop = 5 * kFrame;
    ASSERT_EQ(
        graph_.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
        S_OK);
    LONGLONG reported = 0;
    ASSERT_EQ(graph_.seeking->GetStopPosition(&reported), S_OK);
    EXPECT_EQ(reported, stop);
    ASSERT_EQ(graph_.filter->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(graph_.control->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(graph_.events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(renderer_->Rendered(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Position(), 4 * kFrame);
}

TEST_F(Seeking, ThePositionFollowsRenderingAndAStopKeepsItForTheNextRun) {
    ASSERT_EQ(graph_.control->Run(), S_OK);
    AdvanceTo(kClockStart, 4 * kFrame);
    ASSERT_TRUE(renderer_->WaitRendered(5));
    ASSERT_TRUE(WaitUntil([&] { return Position() == 4 * kFrame; }));

    ASSERT_EQ(graph_.control->Stop(), S_OK);
    EXPECT_EQ(Position(), 4 * kFrame);
    // The next run starts there: its first frame is the one last rendered.
    const REFERENCE_TIME restart = clock_->PrivateTime();
    ASSERT_EQ(graph_.control->Run(), S_OK);
    AdvanceTo(restart, kFrame);
    ASSERT_TRUE(renderer_->WaitRendered(7));
    EXPECT_EQ(renderer_->Rendered(), (std::vector<int>{0, 1, 2, 3, 4, 4, 5}));
    // The renderer registers a frame's media time just after drawing it.
    EXPECT_TRUE(WaitUntil([&] { return Position() == 5 * kFrame; }));
}

TEST_F(Seeking, ARateOfTwoHalvesTheFrameTimesAndNoRateIsRefused) {
    EXPECT_EQ(graph_.seeking->SetRate(0.0), E_INVALIDARG);
    EXPECT_EQ(graph_.seeking->SetRate(-1.0), E_INVALIDARG);
    ASSERT_EQ(graph_.seeking->SetRate(2.0), S_OK);
    double rate = 0;
    ASSERT_EQ(graph_.seeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 2.0);
    ASSERT_EQ(graph_.control->Run(), S_OK);
    // Two frame times of the clock hold four frames of the file and a half.
    AdvanceTo(kClockStart, 2 * kFrame);
    ASSERT_TRUE(renderer_->WaitRendered(5));
    ASSERT_TRUE(WaitUntil([&] { return clock_->PendingAdvises() == 1; }));
    EXPECT_EQ(renderer_->Rendered(), (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
