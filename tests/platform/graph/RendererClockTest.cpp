// The renderer on a manual clock, samples pushed by hand: when a sample is
// rendered for each answer of ShouldDrawSampleNow, the pause and its first
// sample, end of stream on the clock, and the aborts of a waiting sample and
// of a render that waits elsewhere.
#include <gtest/gtest.h>

#include <future>

#include "platform/com/ComPtr.h"
#include "tests/platform/graph/ToyFilters.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

// Stops the renderer when it leaves its scope, before the futures of pushes
// declared ahead of it wait for their threads.
struct StopOnExit {
    ToyRenderer* renderer;
    ~StopOnExit() { renderer->Stop(); }
};

class RendererOnClock : public ::testing::Test {
protected:
    void Build(RendererSettings settings, bool withClock = true) {
        source_.Attach(ManualSource::Create());
        renderer_.Attach(ToyRenderer::Create(std::move(settings)));
        clock_.Attach(CManualClock::Create());
        ASSERT_EQ(renderer_->JoinFilterGraph(&graph_, L"renderer"), S_OK);
        ASSERT_EQ(ConnectFilters(source_.Get(), 0, renderer_.Get(), 0), S_OK);
        if (withClock) {
            ASSERT_EQ(renderer_->SetSyncSource(clock_.Get()), S_OK);
        }
    }
    void Run(REFERENCE_TIME start = 0) {
        ASSERT_EQ(renderer_->Run(start), S_OK);
        ASSERT_EQ(source_->Run(start), S_OK);
    }
    void Pause() {
        ASSERT_EQ(renderer_->Pause(), S_OK);
        ASSERT_EQ(source_->Pause(), S_OK);
    }
    std::future<HRESULT> PushLater(int number, REFERENCE_TIME start) {
        return std::async(std::launch::async,
                          [this, number, start] { return source_->Push(number, start, start + kFrame); });
    }
    static bool Returned(std::future<HRESULT>& f, int ms = 5000) {
        return f.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    }
    void TearDown() override {
        if (renderer_) {
            renderer_->Stop();
            source_->Stop();
            static_cast<IPin*>(source_->Pin())->Disconnect();
            static_cast<IPin*>(renderer_->InputPin())->Disconnect();
            renderer_->SetSyncSource(nullptr);
            renderer_->JoinFilterGraph(nullptr, nullptr);
        }
    }

    EventGraph graph_;
    ComPtr<ManualSource> source_;
    ComPtr<ToyRenderer> renderer_;
    ComPtr<CManualClock> clock_;
};

struct WhenCase {
    const char* name;
    HRESULT drawNow;
    bool withClock;
    REFERENCE_TIME clockAtPush;  // the sample starts at stream time 1,000,000
    bool renderedAtOnce;
    bool renderedAfterItsTime;
};

const WhenCase kWhenCases[] = {
    {"DrawNowRendersAtOnce", S_OK, true, 0, true, true},
    {"WaitHoldsUntilTheClockPassesItsTime", S_FALSE, true, 0, false, true},
    {"WaitWhenLateRendersAtOnce", S_FALSE, true, 2000000, true, true},
    {"WaitWithoutAClockRendersAtOnce", S_FALSE, false, 0, true, true},
    {"AnErrorDropsTheSample", E_FAIL, true, 0, false, false},
};

class WhenToRender : public RendererOnClock, public ::testing::WithParamInterface<WhenCase> {};

TEST_P(WhenToRender, FollowsShouldDrawSampleNow) {
    const WhenCase& c = GetParam();
    RendererSettings settings;
    settings.drawNow = c.drawNow;
    Build(settings, c.withClock);
    clock_->SetTime(c.clockAtPush);
    // Stream time 0 at reference time 100: the sample is due at 1,000,100.
    Run(100);
    auto pushed = PushLater(7, 1000000);
    if (c.renderedAtOnce) {
        ASSERT_TRUE(Returned(pushed));
        EXPECT_EQ(renderer_->Rendered(), std::vector<int>{7});
        return;
    }
    if (!c.renderedAfterItsTime) {
        ASSERT_TRUE(Returned(pushed));
        EXPECT_EQ(pushed.get(), S_OK);
        EXPECT_TRUE(renderer_->Rendered().empty());
        return;
    }
    ASSERT_TRUE(WaitUntil([&] { return clock_->PendingAdvises() == 1; }));
    clock_->SetTime(1000099);
    EXPECT_FALSE(Returned(pushed, 30));
    EXPECT_TRUE(renderer_->Rendered().empty());
    clock_->SetTime(1000100);
    ASSERT_TRUE(Returned(pushed));
    EXPECT_EQ(pushed.get(), S_OK);
    EXPECT_EQ(renderer_->Rendered(), std::vector<int>{7});
}

INSTANTIATE_TEST_SUITE_P(Table, WhenToRender, ::testing::ValuesIn(kWhenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RendererOnClock, PauseIsIntermediateUntilTheFirstSampleWhichShowsOnce) {
    Build({});
    Pause();
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(renderer_->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(state, State_Paused);
    auto pushed = PushLater(3, 0);
    EXPECT_EQ(renderer_->GetState(5000, &state), S_OK);
    EXPECT_EQ(renderer_->FirstSamples(), std::vector<int>{3});
    EXPECT_FALSE(Returned(pushed, 30));  // held until the filter runs
    EXPECT_TRUE(renderer_->Rendered().empty());
    EXPECT_EQ(renderer_->LastRenderedMediaTime(), std::optional<REFERENCE_TIME>(0));
    Run(0);
    ASSERT_TRUE(Returned(pushed));
    EXPECT_EQ(renderer_->Rendered(), std::vector<int>{3});
    EXPECT_EQ(renderer_->FirstSamples(), std::vector<int>{3});
}

// A running renderer paused while a sample waits for its time (as a seek of a
// running graph does): the pause is complete at once, the waiting sample is
// not shown as a paused first sample, and it renders at its time in the next
// run; a flush in the pause drops it unrendered, and a sample arriving after
// the flush is the paused first sample.
TEST_F(RendererOnClock, ASampleWaitingWhenTheRunPausesWaitsForTheNextRun) {
    for (const bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "flushed in the pause" : "run again");
        Build({});
        Run(0);
        auto pushed = PushLater(1, 5 * kFrame);
        // A failed check leaves through a stop, so that the push returns.
        const StopOnExit stop{renderer_.Get()};
        ASSERT_TRUE(WaitUntil([&] { return clock_->PendingAdvises() == 1; }));
        Pause();
        FILTER_STATE state = State_Stopped;
        EXPECT_EQ(renderer_->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Paused);
        EXPECT_FALSE(Returned(pushed, 30));
        EXPECT_TRUE(renderer_->FirstSamples().empty()) << "shown ahead of its time";
        if (flush) {
            IPin* in = static_cast<IPin*>(renderer_->InputPin());
            ASSERT_EQ(in->BeginFlush(), S_OK);
            ASSERT_TRUE(Returned(pushed));
            EXPECT_EQ(pushed.get(), S_FALSE);
            ASSERT_EQ(in->EndFlush(), S_OK);
            auto next = PushLater(2, 0);
            const StopOnExit stopNext{renderer_.Get()};
            ASSERT_TRUE(WaitUntil([&] { return renderer_->FirstSamples() == std::vector<int>{2}; }));
            Run(0);
            ASSERT_TRUE(Returned(next));
            EXPECT_EQ(renderer_->Rendered(), std::vector<int>{2});
        } else {
            Run(0);
            ASSERT_TRUE(WaitUntil([&] { return clock_->PendingAdvises() == 1; }));
            EXPECT_TRUE(renderer_->Rendered().empty());
            clock_->SetTime(5 * kFrame);
            ASSERT_TRUE(Returned(pushed));
            EXPECT_EQ(pushed.get(), S_OK);
            EXPECT_EQ(renderer_->Rendered(), std::vector<int>{1});
            EXPECT_TRUE(renderer_->FirstSamples().empty());
        }
        TearDown();
    }
}

// A sample that reaches a renderer paused from a run: before a flush it is
// still the run's, and after one it is a new stream's first picture (a seek
// while paused), unless the graph paused only to change the running stream
// and runs it again at once. Shown or not, the pause completes with it and
// it renders at its time in the next run.
struct PausedArrival {
    const char* name;
    bool forChange;
    bool flushed;
    bool shown;
};
const PausedArrival kPausedArrivals[] = {
    {"paused", false, false, false},
    {"paused, then flushed", false, true, true},
    {"paused for a change", true, false, false},
    {"paused for a change, then flushed", true, true, false},
};

TEST_F(RendererOnClock, ASampleComingInAPauseOfARunIsShownOnlyAsANewStreamsFirst) {
    for (const PausedArrival& c : kPausedArrivals) {
        SCOPED_TRACE(c.name);
        Build({});
        Run(0);
        if (c.forChange) {
            ASSERT_EQ(renderer_->PauseForChange(), S_OK);
            ASSERT_EQ(source_->Pause(), S_OK);
        } else {
            Pause();
        }
        if (c.flushed) {
            IPin* in = static_cast<IPin*>(renderer_->InputPin());
            ASSERT_EQ(in->BeginFlush(), S_OK);
            ASSERT_EQ(in->EndFlush(), S_OK);
        }
        auto pushed = PushLater(1, 5 * kFrame);
        const StopOnExit stop{renderer_.Get()};
        FILTER_STATE state = State_Stopped;
        EXPECT_EQ(renderer_->GetState(5000, &state), S_OK);
        EXPECT_EQ(state, State_Paused);
        EXPECT_EQ(renderer_->FirstSamples(), c.shown ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_FALSE(Returned(pushed, 30));
        Run(0);
        ASSERT_TRUE(WaitUntil([&] { return clock_->PendingAdvises() == 1; }));
        EXPECT_TRUE(renderer_->Rendered().empty()) << "rendered ahead of its time";
        clock_->SetTime(5 * kFrame);
        ASSERT_TRUE(Returned(pushed));
        EXPECT_EQ(pushed.get(), S_OK);
        EXPECT_EQ(renderer_->Rendered(), std::vector<int>{1});
        TearDown();
    }
}

TEST_F(RendererOnClock, AnUnconnectedRendererIsCuedAtOnce) {
    ComPtr<ToyRenderer> lone;
    lone.Attach(ToyRenderer::Create());
    lone->Pause();
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(lone->GetState(0, &state), S_OK);
    lone->Stop();
}

TEST_F(RendererOnClock, EndOfStreamCompletesAPauseAndCompletesOnTheClock) {
    Build({});
    Pause();
    ASSERT_EQ(static_cast<IPin*>(renderer_->InputPin())->EndOfStream(), S_OK);
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(renderer_->GetState(0, &state), S_OK);
    EXPECT_EQ(graph_.Count(EC_COMPLETE), 0);  // not while paused
    renderer_->Stop();
    source_->Stop();

    // Running: EC_COMPLETE once the clock reaches the last sample's end.
    RendererSettings now;
    now.drawNow = S_OK;
    TearDown();
    Build(now);
    Run(0);
    ASSERT_EQ(source_->Push(1, 0, 2 * kFrame), S_OK);
    ASSERT_EQ(static_cast<IPin*>(renderer_->InputPin())->EndOfStream(), S_OK);
    EXPECT_TRUE(renderer_->IsEndOfStreamTimerPending());
    EXPECT_FALSE(graph_.WaitForEvent(EC_COMPLETE, 30));
    clock_->SetTime(2 * kFrame);
    EXPECT_TRUE(graph_.WaitForEvent(EC_COMPLETE));
    EXPECT_EQ(graph_.Count(EC_COMPLETE), 1);
    // No sample after the end.
    EXPECT_EQ(source_->Push(2, 3 * kFrame, 4 * kFrame), VFW_E_SAMPLE_REJECTED_EOS);
}

TEST_F(RendererOnClock, FlushAndStopAbortAWaitingSample) {
    Build({});
    Run(0);
    auto pushed = PushLater(1, 5 * kFrame);
    ASSERT_TRUE(WaitUntil([&] { return clock_->PendingAdvises() == 1; }));
    IPin* in = static_cast<IPin*>(renderer_->InputPin());
    ASSERT_EQ(in->BeginFlush(), S_OK);
    ASSERT_TRUE(Returned(pushed));
    EXPECT_EQ(pushed.get(), S_FALSE);
    EXPECT_EQ(clock_->PendingAdvises(), 0);
    EXPECT_EQ(source_->Push(2, 0, kFrame), S_FALSE);  // refused while flushing
    ASSERT_EQ(in->EndFlush(), S_OK);

    pushed = PushLater(3, 5 * kFrame);
    ASSERT_TRUE(WaitUntil([&] { return clock_->PendingAdvises() == 1; }));
    renderer_->Stop();
    ASSERT_TRUE(Returned(pushed));
    EXPECT_EQ(pushed.get(), VFW_E_WRONG_STATE);
    clock_->SetTime(10 * kFrame);
    EXPECT_TRUE(renderer_->Rendered().empty());
}

TEST_F(RendererOnClock, ARenderThatWaitsElsewhereSeesTheStopAndLeaves) {
    RendererSettings waiting;
    waiting.drawNow = S_OK;
    waiting.renderWaitsForAbort = true;
    Build(waiting);
    Run(0);
    auto pushed = PushLater(1, 0);
    ASSERT_TRUE(renderer_->signal.WaitFor([&] { return renderer_->inRender.load(); }));
    auto stopping = std::async(std::launch::async, [&] { return renderer_->Stop(); });
    ASSERT_TRUE(Returned(stopping));
    EXPECT_EQ(stopping.get(), S_OK);
    ASSERT_TRUE(Returned(pushed));
    EXPECT_TRUE(renderer_->renderSawAbort.load());

    // And a flush, the same way.
    source_->Stop();
    Run(0);
    pushed = PushLater(2, 0);
    ASSERT_TRUE(renderer_->signal.WaitFor([&] { return renderer_->inRender.load(); }));
    renderer_->renderSawAbort = false;
    auto flushing =
        std::async(std::launch::async, [&] { return static_cast<IPin*>(renderer_->InputPin())->BeginFlush(); });
    ASSERT_TRUE(Returned(flushing));
    ASSERT_TRUE(Returned(pushed));
    EXPECT_TRUE(renderer_->renderSawAbort.load());
    static_cast<IPin*>(renderer_->InputPin())->EndFlush();
}

TEST_F(RendererOnClock, ASampleOfARefusedTypeStopsTheStreamUntilAFlush) {
    RendererSettings now;
    now.drawNow = S_OK;
    now.acceptedSubtypes = {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY};
    Build(now);
    Run(0);
    const CMediaType uyvy = VideoType(MEDIASUBTYPE_UYVY);
    ASSERT_EQ(source_->Push(1, 0, kFrame, &uyvy), S_OK);
    EXPECT_EQ(renderer_->InputPin()->CurrentMediaType().subtype, MEDIASUBTYPE_UYVY);
    const CMediaType rgb = VideoType(MEDIASUBTYPE_RGB24);
    EXPECT_EQ(source_->Push(2, kFrame, 2 * kFrame, &rgb), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(graph_.Param1Of(EC_ERRORABORT), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(source_->Push(3, 2 * kFrame, 3 * kFrame), VFW_E_RUNTIME_ERROR);
    static_cast<IPin*>(renderer_->InputPin())->BeginFlush();
    static_cast<IPin*>(renderer_->InputPin())->EndFlush();
    EXPECT_EQ(source_->Push(4, 3 * kFrame, 4 * kFrame), S_OK);
    EXPECT_EQ(renderer_->Rendered(), (std::vector<int>{1, 4}));
}

TEST_F(RendererOnClock, TheLastRenderedMediaTimeFollowsTheSegment) {
    RendererSettings now;
    now.drawNow = S_OK;
    Build(now);
    Run(0);
    ASSERT_EQ(source_->Pin()->DeliverNewSegment(10 * kFrame, 20 * kFrame, 1.0), S_OK);
    ASSERT_EQ(source_->Push(1, 2 * kFrame, 3 * kFrame), S_OK);
    EXPECT_EQ(renderer_->LastRenderedMediaTime(), std::optional<REFERENCE_TIME>(12 * kFrame));
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(renderer_->QueryInterface(QN_IID_PPV_ARGS(seeking.Put())), S_OK);
    LONGLONG position = 0;
    EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
    EXPECT_EQ(position, 12 * kFrame);
    // A flush forgets it: the position comes from upstream again.
    static_cast<IPin*>(renderer_->InputPin())->BeginFlush();
    static_cast<IPin*>(renderer_->InputPin())->EndFlush();
    EXPECT_EQ(seeking->GetCurrentPosition(&position), E_NOTIMPL);
}

}  // namespace
