// The video renderer over a scripted exchange (FrameScript), in a graph that
// records its events, with a picture source to connect and push from.
#pragma once

#include <gtest/gtest.h>

#include "filters/videorenderer/VideoRenderer.h"
#include "platform/com/ComPtr.h"
#include "tests/filters/FrameScript.h"
#include "tests/filters/PictureSource.h"
#include "tests/platform/graph/ToyFilters.h"

namespace qn::filters::test {

// Puts the renderer, built on the scripted exchange, into an event graph and feeds it from a
// picture source. Connect creates and joins the source, so it must come before Run or Pause, which
// use the source unchecked. The destructor stops both filters, breaks the connection and takes
// them out of the graph while the members still exist.
class RendererRig {
public:
    RendererRig() {
        HRESULT hr = S_OK;
        CUnknown* made = CQuarnelVideoRenderer::CreateInstance(nullptr, &hr, ScriptedExchange());
        EXPECT_EQ(hr, S_OK);
        if (made == nullptr) {
            ADD_FAILURE() << "no renderer";
            return;
        }
        renderer = static_cast<CQuarnelVideoRenderer*>(made);
        EXPECT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
        control = renderer;
        renderer->JoinFilterGraph(&graph, L"video renderer");
    }
    ~RendererRig() {
        if (renderer == nullptr) {
            return;
        }
        // Runs even if the test has already stopped the filters; the source is skipped when
        // Connect was never called.
        Stop();
        if (source) {
            source->Pin()->Disconnect();
            source->JoinFilterGraph(nullptr, nullptr);
        }
        renderer->InputPin()->Disconnect();
        renderer->JoinFilterGraph(nullptr, nullptr);
    }
    RendererRig(const RendererRig&) = delete;
    RendererRig& operator=(const RendererRig&) = delete;

    HRESULT Connect(CMediaType type, bool failBufferSize = false) {
        source.Attach(PictureSource::Create(std::move(type), failBufferSize));
        source->JoinFilterGraph(&graph, L"source");
        return qn::graph::test::ConnectFilters(source.Get(), 0, renderer, 0);
    }
    // Downstream first, as a graph does.
    void Run() {
        // The renderer runs before the source, so it is already running when the first picture is
        // pushed.
        ASSERT_EQ(renderer->Run(0), S_OK);
        ASSERT_EQ(source->Run(0), S_OK);
    }
    void Pause() {
        ASSERT_EQ(renderer->Pause(), S_OK);
        ASSERT_EQ(source->Pause(), S_OK);
    }
    void Stop() {
        renderer->Stop();
        if (source) {
            source->Stop();
        }
    }

    // Member order matters: the script is installed before the constructor body creates the
    // renderer, and `graph`, declared before `filter` and `source`, is destroyed after both.
    FrameScript script;
    ScopedScript scoped{script};
    qn::graph::test::EventGraph graph;
    com::ComPtr<IBaseFilter> filter;
    CQuarnelVideoRenderer* renderer = nullptr;  // held through `filter`
    IQuarnelVideoRenderer* control = nullptr;
    com::ComPtr<PictureSource> source;
};

}  // namespace qn::filters::test
