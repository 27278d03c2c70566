// A push source, a transform and a renderer streaming without a clock and
// without a graph manager: samples in order through 0..n outputs each, end of
// stream as EC_COMPLETE to the graph's sink, flushes and segments passed
// down, and stops that must not hang (a worker inside FillBuffer, a renderer
// holding its paused sample).
#include <gtest/gtest.h>

#include <future>

#include "platform/com/ComPtr.h"
#include "tests/platform/graph/ToyFilters.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

int OutputsByRemainder(int number) { return number % 3; }  // 0, 1, 2, 0, ...

// Source, transform and renderer, joined to one event graph and given no clock, so a running
// renderer has no time to wait for. The three filters are driven directly by the tests, which
// therefore take care of the order of state changes themselves.
class Chain : public ::testing::Test {
protected:
    // A null outputsFor gives one output per input with the number unchanged, as the tests
    // expecting 0, 1, 2 show.
    void Build(SourceSettings source, int (*outputsFor)(int), RendererSettings renderer = {}) {
        source_.Attach(ToySource::Create(std::move(source)));
        transform_.Attach(ToyTransform::Create(outputsFor));
        renderer_.Attach(ToyRenderer::Create(std::move(renderer)));
        // The casts give the list one element type; three different pointer types would not
        // deduce.
        for (CBaseFilter* f : {static_cast<CBaseFilter*>(source_.Get()), static_cast<CBaseFilter*>(transform_.Get()),
                               static_cast<CBaseFilter*>(renderer_.Get())}) {
            ASSERT_EQ(f->JoinFilterGraph(&graph_, L"filter"), S_OK);
        }
        ASSERT_EQ(ConnectFilters(source_.Get(), 0, transform_.Get(), 0), S_OK);
        // On the transform, pin 0 is the input and pin 1 the output.
        ASSERT_EQ(ConnectFilters(transform_.Get(), 1, renderer_.Get(), 0), S_OK);
    }
    // Downstream first, as a graph does.
    void StopAll() {
        // The source's Stop waits for its worker, which may be blocked in the renderer's Receive.
        // Stopping the renderer first lets that call return; the other way round the source could
        // wait forever.
        renderer_->Stop();
        transform_->Stop();
        source_->Stop();
    }
    // Downstream first here too, so that the receivers are already running when the source starts
    // to deliver.
    void RunAll() {
        for (CBaseFilter* f : {static_cast<CBaseFilter*>(renderer_.Get()), static_cast<CBaseFilter*>(transform_.Get()),
                               static_cast<CBaseFilter*>(source_.Get())}) {
            ASSERT_EQ(f->Run(0), S_OK);
        }
    }
    void TearDown() override {
        // The source is null if the test never got as far as Build.
        if (source_) {
            StopAll();
            for (CBaseFilter* f :
                 {static_cast<CBaseFilter*>(source_.Get()), static_cast<CBaseFilter*>(transform_.Get()),
                  static_cast<CBaseFilter*>(renderer_.Get())}) {
                // Covers both pins of the transform and both ends of each connection, since a
                // Disconnect breaks one side only. The filters are stopped by now, which
                // disconnecting requires.
                for (int i = 0; i < f->GetPinCount(); ++i) {
                    f->GetPin(i)->Disconnect();
                }
                f->JoinFilterGraph(nullptr, nullptr);
            }
        }
    }

    EventGraph graph_;
    ComPtr<ToySource> source_;
    ComPtr<ToyTransform> transform_;
    ComPtr<ToyRenderer> renderer_;
};

TEST_F(Chain, SamplesArriveInOrderThenTheStreamCompletes) {
    SourceSettings source;
    source.samples = 7;
    Build(source, &OutputsByRemainder, {});
    RunAll();
    ASSERT_TRUE(graph_.WaitForEvent(EC_COMPLETE));
    // Inputs 0..6 give 0, 1, 2, 0, 1, 2, 0 outputs numbered input * 100 + k.
    EXPECT_EQ(renderer_->Rendered(), (std::vector<int>{100, 200, 201, 400, 500, 501}));
    EXPECT_EQ(graph_.Count(EC_COMPLETE), 1);
    // The event's second parameter identifies the filter that completed.
    EXPECT_EQ(graph_.Param2Of(EC_COMPLETE), reinterpret_cast<LONG_PTR>(renderer_->Filter()));
    EXPECT_EQ(renderer_->startStreaming.load(), 1);
    // The filters hold no reference to their graph.
    EXPECT_EQ(graph_.Refs(), 0u);
    StopAll();
    // Checked after an explicit stop, because TearDown would come too late for these counts. One
    // run must make exactly one worker and end it.
    EXPECT_EQ(renderer_->stopStreaming.load(), 1);
    EXPECT_EQ(source_->Pin()->threadsCreated.load(), 1);
    EXPECT_EQ(source_->Pin()->threadsDestroyed.load(), 1);
    EXPECT_FALSE(source_->Pin()->WorkerExists());
}

TEST_F(Chain, AFailingFillEndsTheStreamWithAnErrorEvent) {
    SourceSettings source;
    source.samples = 2;
    // Takes effect once the 2 samples are used up: samples 0 and 1 are filled normally and the
    // next fill returns this error.
    source.endWith = E_UNEXPECTED;
    Build(source, nullptr);
    RunAll();
    ASSERT_TRUE(graph_.WaitForEvent(EC_ERRORABORT));
    EXPECT_EQ(graph_.Param1Of(EC_ERRORABORT), E_UNEXPECTED);
    // The samples before it and the end of stream still arrive.
    ASSERT_TRUE(graph_.WaitForEvent(EC_COMPLETE));
    EXPECT_EQ(renderer_->Rendered(), (std::vector<int>{0, 1}));
}

TEST_F(Chain, PausedTheFirstSampleIsShownOnceAndRunResumes) {
    SourceSettings source;
    source.samples = 3;
    Build(source, nullptr);
    ASSERT_EQ(renderer_->Pause(), S_OK);
    ASSERT_EQ(transform_->Pause(), S_OK);
    ASSERT_EQ(source_->Pause(), S_OK);
    FILTER_STATE state = State_Stopped;
    // Waits up to 5 seconds for the first sample to reach the renderer, which is what completes
    // the pause.
    EXPECT_EQ(renderer_->GetState(5000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(renderer_->FirstSamples(), std::vector<int>{0});
    EXPECT_TRUE(renderer_->Rendered().empty());
    RunAll();
    ASSERT_TRUE(graph_.WaitForEvent(EC_COMPLETE));
    // Sample 0 is in both lists: shown once as the still picture of the pause, then rendered when
    // the filters run. Running again must not add it to FirstSamples a second time.
    EXPECT_EQ(renderer_->Rendered(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(renderer_->FirstSamples(), std::vector<int>{0});
}

TEST_F(Chain, RunDoesNotWaitForAFillAndStopEndsTheWorkerOnceItReturns) {
    // Manual reset and closed at first: the fill waits on it, and once set it stays open, so a
    // later fill would not block again.
    const qn::os::Handle gate = qn::os::CreateEvent(nullptr, true, false);
    SourceSettings source;
    source.gate = gate;
    Build(source, nullptr);
    ASSERT_EQ(renderer_->Pause(), S_OK);
    ASSERT_EQ(transform_->Pause(), S_OK);
    ASSERT_EQ(source_->Pause(), S_OK);
    // The worker must be inside the fill before Run is tried, or the test would not show that Run
    // does without it.
    ASSERT_TRUE(source_->Pin()->signal.WaitFor([&] { return source_->Pin()->inFill.load(); }));
    // Running does not wait for the fill.
    auto running = std::async(std::launch::async, [&] { RunAll(); });
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    renderer_->Stop();
    transform_->Stop();
    auto stopping = std::async(std::launch::async, [&] { return source_->Stop(); });
    // A timeout is the expected result: the worker is still in the fill, so Stop cannot have
    // finished.
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_TRUE(source_->Pin()->WorkerExists());
    qn::os::SetEvent(gate);
    ASSERT_EQ(stopping.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(stopping.get(), S_OK);
    EXPECT_FALSE(source_->Pin()->WorkerExists());
    EXPECT_EQ(source_->Pin()->threadsDestroyed.load(), 1);
    // Closed last, after the worker that waits on it has ended.
    qn::os::CloseHandle(gate);
}

TEST_F(Chain, StopWhileAPausedSampleIsHeldReturnsAtOnce) {
    Build({}, nullptr);
    renderer_->Pause();
    transform_->Pause();
    source_->Pause();
    FILTER_STATE state = State_Stopped;
    ASSERT_EQ(renderer_->GetState(5000, &state), S_OK);
    // The source's worker is blocked in the renderer's Receive now.
    auto stopping = std::async(std::launch::async, [&] {
        renderer_->Stop();
        transform_->Stop();
        return source_->Stop();
    });
    // The bound turns a hang into a failed check; a plain get() would block with it.
    ASSERT_EQ(stopping.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(stopping.get(), S_OK);
    EXPECT_TRUE(renderer_->Rendered().empty());
    // The renderer keeps refusing samples after the stop, not just while Stop is running.
    EXPECT_TRUE(renderer_->IsStoppingOrFlushing());
}

TEST_F(Chain, FlushAndSegmentsReachTheRendererThroughTheTransform) {
    Build({}, nullptr);
    // The source is left stopped, so no worker delivers and the calls on the transform's input
    // below are the only traffic.
    renderer_->Pause();
    transform_->Pause();
    IPin* transformIn = static_cast<IPin*>(transform_->InputPin());
    EXPECT_EQ(transformIn->NewSegment(5 * kFrame, 9 * kFrame, 2.0), S_OK);
    EXPECT_EQ(renderer_->InputPin()->SegmentStart(), 5 * kFrame);
    EXPECT_EQ(renderer_->InputPin()->SegmentRate(), 2.0);
    EXPECT_EQ(transformIn->BeginFlush(), S_OK);
    EXPECT_TRUE(renderer_->IsStoppingOrFlushing());
    // BeginFlush sets the state of both the renderer and its pin, and EndFlush must clear both, or
    // later samples would still be refused.
    EXPECT_TRUE(renderer_->InputPin()->IsFlushing());
    EXPECT_EQ(transformIn->EndFlush(), S_OK);
    EXPECT_FALSE(renderer_->IsStoppingOrFlushing());
    EXPECT_FALSE(renderer_->InputPin()->IsFlushing());
    // End of stream passes down too and completes the renderer's pause.
    EXPECT_EQ(transformIn->EndOfStream(), S_OK);
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(renderer_->GetState(0, &state), S_OK);
    EXPECT_TRUE(renderer_->IsEndOfStream());
}

TEST_F(Chain, SeekingOnTheRendererGoesUpstream) {
    Build({}, nullptr);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(renderer_->QueryInterface(QN_IID_PPV_ARGS(seeking.Put())), S_OK);
    // The toy source cannot seek: the answer comes from there.
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL);
    ComPtr<IMediaSeeking> transformSeeking;
    // The transform's output pin offers seeking as well; it is the step through which the
    // renderer's requests pass on towards the source.
    ASSERT_EQ(static_cast<IPin*>(transform_->OutputPin())->QueryInterface(QN_IID_PPV_ARGS(transformSeeking.Put())),
              S_OK);
    // The seeking interface answers for the object it belongs to.
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(seeking->QueryInterface(QN_IID_PPV_ARGS(filter.Put())), S_OK);
    EXPECT_EQ(filter.Get(), renderer_->Filter());
}

}  // namespace
