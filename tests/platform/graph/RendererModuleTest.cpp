// A renderer made by class id in a module of its own, streaming from the
// test's source on the test's manual clock: samples wait for the clock of
// another module, and end of stream reaches the test's graph on that clock.
#include <gtest/gtest.h>

#include <future>

#include "platform/com/ComPtr.h"
#include "platform/com/Runtime.h"
#include "tests/platform/graph/ToyFilters.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;
using namespace qn::graph::test;

namespace {

TEST(RendererModule, RunsOnAClockOfTheExecutable) {
    qn::com::test::TempRegistry registry;
    qn::test::Subprocess tool(QN_REGSVR, {QN_TOY_MODULE});
    // The tool must have ended with exit code 0 before CoCreateInstance can look the class up.
    ASSERT_EQ(tool.Wait(30000), 0);

    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_ToyRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.PutVoid()),
              S_OK);
    // The renderer lives in another module and is reached through interfaces, so the probe stands
    // in for the direct calls used on a local ToyRenderer.
    ComPtr<IToyRendererProbe> probe;
    ASSERT_EQ(renderer->QueryInterface(QN_IID_PPV_ARGS(probe.Put())), S_OK);
    ComPtr<IPin> in;
    ASSERT_EQ(renderer->FindPin(L"In", in.Put()), S_OK);

    EventGraph graph;
    ComPtr<ManualSource> source;
    source.Attach(ManualSource::Create());
    ComPtr<CManualClock> clock;
    clock.Attach(CManualClock::Create());
    ASSERT_EQ(renderer->JoinFilterGraph(&graph, L"renderer"), S_OK);
    ASSERT_EQ(static_cast<IPin*>(source->Pin())->Connect(in.Get(), nullptr), S_OK);
    ASSERT_EQ(renderer->SetSyncSource(clock.Get()), S_OK);

    ASSERT_EQ(renderer->Run(0), S_OK);
    ASSERT_EQ(source->Run(0), S_OK);
    // Push blocks until the sample's time comes, so it needs a thread of its own while this one
    // moves the clock.
    auto pushed = std::async(std::launch::async, [&] { return source->Push(9, 2 * kFrame, 3 * kFrame); });
    // Without this wait the count of 0 below could just mean that the sample had not arrived yet.
    ASSERT_TRUE(WaitUntil([&] { return clock->PendingAdvises() == 1; }));
    EXPECT_EQ(probe->RenderedCount(), 0);
    clock->SetTime(2 * kFrame);
    ASSERT_EQ(pushed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(pushed.get(), S_OK);
    EXPECT_EQ(probe->RenderedCount(), 1);
    EXPECT_EQ(probe->LastRendered(), 9);

    ASSERT_EQ(in->EndOfStream(), S_OK);
    // The clock stands at 2 frames and the last sample ends at 3, so the completion is still held
    // back.
    EXPECT_FALSE(graph.WaitForEvent(EC_COMPLETE, 30));
    clock->SetTime(3 * kFrame);
    EXPECT_TRUE(graph.WaitForEvent(EC_COMPLETE));
    EXPECT_EQ(graph.Param2Of(EC_COMPLETE), reinterpret_cast<LONG_PTR>(renderer.Get()));

    // Stopping comes first because an active filter's pins refuse to disconnect.
    ASSERT_EQ(renderer->Stop(), S_OK);
    ASSERT_EQ(source->Stop(), S_OK);
    static_cast<IPin*>(source->Pin())->Disconnect();
    in->Disconnect();
    renderer->SetSyncSource(nullptr);
    // The graph is a local declared after the renderer and so destroyed before it; the renderer
    // must leave it while it still exists.
    renderer->JoinFilterGraph(nullptr, nullptr);
}

}  // namespace
