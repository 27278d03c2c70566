// States and clocks: a pause is intermediate until the renderer cues, a stop
// returns while a sample blocks in the renderer, changes reach filters
// downstream first; the clock is the one chosen, a filter's, or the system's,
// a clock that does not move holds samples, none renders them at once, and
// the clock cannot change while the graph runs.
#include <gtest/gtest.h>

#include <future>

#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

// Exercises the graph's state changes and its choice of clock, mostly with a source whose samples
// the test pushes itself or one that streams numbered frames. Control passes through the graph's
// pause, run and stop calls, and the results are read from the renderer, a journal of state
// changes or the clock held by a filter. Manual clocks make timing exact: a test sets a time,
// waits for the expected frames and then for the renderer's next pending advise. Clocks are set
// while the graph is stopped, since a running graph refuses the change.
class Control : public ::testing::Test {
protected:
    // Joins the manual source to the renderer, leaving the graph stopped with no clock set. It
    // returns void because the ASSERT macros leave the function with a plain return.
    void Chain(RendererSettings settings = {}) {
        source_.Attach(ManualSource::Create());
        renderer_.Attach(ToyRenderer::Create(std::move(settings)));
        ASSERT_EQ(graph_.Add(source_->Filter(), L"source"), S_OK);
        ASSERT_EQ(graph_.Add(renderer_->Filter(), L"renderer"), S_OK);
        ASSERT_EQ(graph_.builder->Connect(OutputOf(source_.Get()), InputOf(renderer_.Get())), S_OK);
    }

    qn::com::test::TempRegistry registry_;
    Graph graph_;
    ComPtr<ManualSource> source_;
    ComPtr<ToyRenderer> renderer_;
};

TEST_F(Control, APauseIsIntermediateUntilTheRendererCuesAndAStopEndsABlockedReceive) {
    Chain();
    ASSERT_EQ(graph_.filter->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(graph_.control->Pause(), S_OK);
    HRESULT hr = S_OK;
    // A timeout of 0 reads the state without waiting. No sample has been pushed yet, so the
    // renderer has nothing to cue on and the pause cannot be complete.
    EXPECT_EQ(graph_.State(0, &hr), State_Paused);
    EXPECT_EQ(hr, VFW_S_STATE_INTERMEDIATE);

    // The first sample cues the renderer; its Receive then blocks while paused.
    auto pushed = std::async(std::launch::async, [&] { return source_->Push(0, 0, kFrame); });
    // This time the call waits, up to five seconds, for the pushed sample to complete the pause.
    EXPECT_EQ(graph_.State(5000, &hr), State_Paused);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(renderer_->FirstSamples(), (std::vector<int>{0}));
    // The push runs on a thread of its own because it stays inside Receive. Still being unfinished
    // after 20 ms shows that it is held there.
    EXPECT_EQ(pushed.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);

    // Has to return although the other thread is inside the renderer, and has to release that
    // thread.
    ASSERT_EQ(graph_.control->Stop(), S_OK);
    ASSERT_EQ(pushed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The released push must not report success, as its sample was cued but not rendered.
    EXPECT_NE(pushed.get(), S_OK);
    EXPECT_EQ(graph_.State(0, &hr), State_Stopped);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(renderer_->Rendered().empty());
}

TEST_F(Control, StateChangesReachFiltersDownstreamFirst) {
    StateJournal journal;
    ComPtr<ManualSource> source;
    source.Attach(ManualSource::Create());
    ComPtr<ToyRenderer> renderer;
    renderer.Attach(ToyRenderer::Create());
    std::vector<ComPtr<Converter>> chain(3);
    // Added upstream first, so that the order of addition is the wrong one.
    ASSERT_EQ(graph_.Add(source->Filter(), L"source"), S_OK);
    for (int i = 0; i < 3; ++i) {
        // Input and output have the same subtype, so the converters can be joined in a row. The
        // names c0 to c2 follow the stream and mark their lines in the journal.
        chain[i].Attach(Converter::Create(MEDIASUBTYPE_YUY2, MEDIASUBTYPE_YUY2, "c" + std::to_string(i), &journal));
        ASSERT_EQ(graph_.Add(chain[i]->Filter(), nullptr), S_OK);
    }
    ASSERT_EQ(graph_.Add(renderer->Filter(), L"renderer"), S_OK);
    ASSERT_EQ(graph_.builder->ConnectDirect(OutputOf(source.Get()), InputOf(chain[0].Get()), nullptr), S_OK);
    ASSERT_EQ(graph_.builder->ConnectDirect(OutputOf(chain[0].Get()), InputOf(chain[1].Get()), nullptr), S_OK);
    ASSERT_EQ(graph_.builder->ConnectDirect(OutputOf(chain[1].Get()), InputOf(chain[2].Get()), nullptr), S_OK);
    ASSERT_EQ(graph_.builder->ConnectDirect(OutputOf(chain[2].Get()), InputOf(renderer.Get()), nullptr), S_OK);
    // Index 1 is the first converter, added with a null name, so the graph supplied this one.
    EXPECT_EQ(graph_.Names()[1], L"Filter");

    ASSERT_EQ(graph_.filter->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(graph_.control->Run(), S_OK);  // from stopped: a pause first
    ASSERT_EQ(graph_.control->Stop(), S_OK);
    // Three changes times three converters give nine lines, with c2 first in each group.
    // Downstream filters must be ready before samples are sent to them, and on a stop must let go
    // of a blocked Receive before the upstream filter waits for its thread.
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"Pause c2", "Pause c1", "Pause c0", "Run c2", "Run c1",
                                                         "Run c0", "Stop c2", "Stop c1", "Stop c0"}));
}

// Default and None differ in that None sets a null clock explicitly, which the graph must respect
// instead of choosing one itself.
enum class ClockChoice { Default, FilterClock, Given, None };

struct ClockCase {
    const char* name;
    ClockChoice choice;
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside the one from Control.
class ClockSelection : public Control, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockSelection, EveryFilterRunsOnTheGraphsClock) {
    Chain();
    ComPtr<ClockFilter> clockFilter;
    ComPtr<CManualClock> given;
    // Made in all four cases, because the refused change near the end needs a clock to offer.
    given.Attach(CManualClock::Create());
    switch (GetParam().choice) {
        case ClockChoice::FilterClock:
            clockFilter.Attach(ClockFilter::Create());
            // Joins before the pause, so that its clock is there to be found when the graph picks
            // one.
            ASSERT_EQ(graph_.Add(clockFilter->Filter(), L"clock"), S_OK);
            break;
        case ClockChoice::Given:
            ASSERT_EQ(graph_.filter->SetSyncSource(given.Get()), S_OK);
            break;
        case ClockChoice::None:
            ASSERT_EQ(graph_.filter->SetSyncSource(nullptr), S_OK);
            break;
        case ClockChoice::Default:
            break;
    }
    ASSERT_EQ(graph_.control->Pause(), S_OK);
    ComPtr<IReferenceClock> clock;
    // Having no clock is not an error: the call still returns S_OK and leaves a null pointer.
    ASSERT_EQ(graph_.filter->GetSyncSource(clock.Put()), S_OK);
    switch (GetParam().choice) {
        case ClockChoice::Default: {
            ASSERT_TRUE(clock);
            REFERENCE_TIME a = 0;
            REFERENCE_TIME b = 0;
            // GetTime may answer S_FALSE when the time has not advanced since the last reading, so
            // success is tested rather than S_OK.
            ASSERT_TRUE(SUCCEEDED(clock->GetTime(&a)));
            qn::os::Sleep(2);
            ASSERT_TRUE(SUCCEEDED(clock->GetTime(&b)));
            EXPECT_GT(b, a);  // the system clock moves by itself
            break;
        }
        case ClockChoice::FilterClock:
            EXPECT_EQ(clock.Get(), clockFilter->Clock());
            break;
        case ClockChoice::Given:
            EXPECT_EQ(clock.Get(), static_cast<IReferenceClock*>(given.Get()));
            break;
        case ClockChoice::None:
            EXPECT_FALSE(clock);
            break;
    }
    // Holds for the None case too, where both sides are null.
    EXPECT_EQ(renderer_->Clock(), clock.Get());
    EXPECT_EQ(source_->Clock(), clock.Get());

    // A filter added later is given the same clock; none may change it while running.
    ComPtr<ToyRenderer> late;
    late.Attach(ToyRenderer::Create());
    ASSERT_EQ(graph_.Add(late->Filter(), L"late"), S_OK);
    EXPECT_EQ(late->Clock(), clock.Get());
    ASSERT_EQ(graph_.control->Run(), S_OK);
    // Refused even in the Given case, where the clock offered is the one already in use.
    EXPECT_EQ(graph_.filter->SetSyncSource(given.Get()), VFW_E_NOT_STOPPED);
    ASSERT_EQ(graph_.control->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Choices, ClockSelection,
                         ::testing::Values(ClockCase{"SystemByDefault", ClockChoice::Default},
                                           ClockCase{"AFiltersOwn", ClockChoice::FilterClock},
                                           ClockCase{"Given", ClockChoice::Given},
                                           ClockCase{"NoneRunsUnclocked", ClockChoice::None}),
                         [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST_F(Control, ARunAfterAPauseKeepsTheStreamTime) {
    ComPtr<SeekableSource> source;
    // Fifty frames are far more than the test consumes, so the stream does not end while it is
    // being checked.
    source.Attach(SeekableSource::Create(50 * kFrame));
    ComPtr<ToyRenderer> renderer;
    renderer.Attach(ToyRenderer::Create());
    ASSERT_EQ(graph_.Add(source->Filter(), L"source"), S_OK);
    ASSERT_EQ(graph_.Add(renderer->Filter(), L"renderer"), S_OK);
    ASSERT_EQ(graph_.builder->Render(OutputOf(source.Get())), S_OK);
    ComPtr<CManualClock> clock;
    clock.Attach(CManualClock::Create());
    ASSERT_EQ(graph_.filter->SetSyncSource(clock.Get()), S_OK);

    ASSERT_EQ(graph_.control->Run(), S_OK);
    const REFERENCE_TIME start = kGraphStartLead;
    clock->SetTime(start + kFrame);
    // The clock stands one frame past the start, so frames 0 and 1 are due and frame 2 is not.
    ASSERT_TRUE(renderer->WaitRendered(2));
    ASSERT_EQ(graph_.control->Pause(), S_OK);
    // Time passes while paused; the run goes on from stream time kFrame.
    const REFERENCE_TIME resumed = start + 100 * kFrame;
    clock->SetTime(resumed);
    ASSERT_EQ(graph_.control->Run(), S_OK);
    // The renderer is waiting again, now for frame 2. Had the 100 frames of paused time counted as
    // stream time, that frame would already have been shown.
    ASSERT_TRUE(WaitUntil([&] { return clock->PendingAdvises() == 1; }));
    EXPECT_EQ(renderer->Rendered(), (std::vector<int>{0, 1}));
    // Stream time kFrame resumes at resumed + kGraphStartLead. Frame 2 is due at stream time 2 *
    // kFrame, hence one more frame on the clock.
    clock->SetTime(resumed + kGraphStartLead + kFrame);
    ASSERT_TRUE(renderer->WaitRendered(3));
    // Waiting for the advise of frame 3 ensures that nothing further is on its way when the list
    // is compared.
    ASSERT_TRUE(WaitUntil([&] { return clock->PendingAdvises() == 1; }));
    EXPECT_EQ(renderer->Rendered(), (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(graph_.control->Stop(), S_OK);
}

TEST_F(Control, AClockChosenByDefaultIsChosenAgainAfterTheFiltersChange) {
    Chain();
    // No clock was set, so the graph chooses one for this pause and keeps it after the stop.
    ASSERT_EQ(graph_.control->Pause(), S_OK);
    ASSERT_EQ(graph_.control->Stop(), S_OK);
    ComPtr<IReferenceClock> first;
    ASSERT_EQ(graph_.filter->GetSyncSource(first.Put()), S_OK);
    ASSERT_TRUE(first);
    // A renderer with a clock of its own joins the graph for the next file.
    ComPtr<ClockFilter> clockFilter;
    clockFilter.Attach(ClockFilter::Create());
    ASSERT_EQ(graph_.Add(clockFilter->Filter(), L"clock"), S_OK);
    // The filters have changed since the last choice, so this pause must choose afresh and find
    // the new filter's clock.
    ASSERT_EQ(graph_.control->Pause(), S_OK);
    ComPtr<IReferenceClock> second;
    ASSERT_EQ(graph_.filter->GetSyncSource(second.Put()), S_OK);
    EXPECT_EQ(second.Get(), clockFilter->Clock());
    EXPECT_EQ(renderer_->Clock(), clockFilter->Clock());
    // Its removal takes its clock away from every filter.
    ASSERT_EQ(graph_.builder->RemoveFilter(clockFilter->Filter()), S_OK);
    // Requires just that the removed clock is gone; whether another takes its place at once is
    // left open.
    EXPECT_NE(renderer_->Clock(), clockFilter->Clock());
}

TEST_F(Control, AClockThatDoesNotMoveHoldsSamplesAndNoClockRendersThem) {
    ComPtr<SeekableSource> source;
    source.Attach(SeekableSource::Create(5 * kFrame));
    ComPtr<ToyRenderer> renderer;
    renderer.Attach(ToyRenderer::Create());
    ASSERT_EQ(graph_.Add(source->Filter(), L"source"), S_OK);
    ASSERT_EQ(graph_.Add(renderer->Filter(), L"renderer"), S_OK);
    ASSERT_EQ(graph_.builder->Render(OutputOf(source.Get())), S_OK);

    ComPtr<CManualClock> clock;
    clock.Attach(CManualClock::Create());
    // Starting far from zero shows that samples are timed from the run and not from the clock's
    // absolute value.
    clock->SetTime(1000 * kFrame);
    ASSERT_EQ(graph_.filter->SetSyncSource(clock.Get()), S_OK);
    ASSERT_EQ(graph_.control->Run(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return clock->PendingAdvises() == 1; }));
    // Even frame 0 waits, since its time lies one start lead ahead of a clock that stands still.
    EXPECT_TRUE(renderer->Rendered().empty());
    // Stream time 0 is the run's start: a lead after the clock's time.
    clock->SetTime(1000 * kFrame + kGraphStartLead + kFrame);
    // The clock is now at stream time kFrame, so frames 0 and 1 are due.
    ASSERT_TRUE(renderer->WaitRendered(2));
    EXPECT_EQ(renderer->Rendered(), (std::vector<int>{0, 1}));
    ASSERT_EQ(graph_.control->Stop(), S_OK);

    // Without a clock the rest renders at once and the stream completes.
    ASSERT_EQ(graph_.filter->SetSyncSource(nullptr), S_OK);
    // The clock could be taken away only because the graph was stopped just before.
    ASSERT_EQ(graph_.control->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(graph_.events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // Frames run from 0 to 4. Checking the last one proves the stream reached its end without
    // fixing the frame at which the second run began.
    EXPECT_EQ(renderer->Rendered().back(), 4);
    ASSERT_EQ(graph_.control->Stop(), S_OK);
}

}  // namespace
