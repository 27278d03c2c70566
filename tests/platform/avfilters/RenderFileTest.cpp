// A file rendered by the graph manager through the module's filters: the
// source registered for the extension, then a decoder chosen by merit, into
// the renderer already in the graph.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/Runtime.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "tests/platform/avfilters/PlaybackHarness.h"

namespace {

using qn::av::test::Sink;
using qn::com::ComPtr;
using qn::test::MediaFixture;
using qn::test::MediaFixturePath;

// Widens byte by byte, which keeps the text only while the path is plain ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(RenderFile, AWmaFileReachesTheRendererPresent) {
    // Registration comes first, since CoCreateInstance finds the filter graph's class through it.
    ASSERT_EQ(qn::graph::RegisterManagerClasses(), S_OK);
    ComPtr<IGraphBuilder> builder;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, builder.PutVoid()),
              S_OK);
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaFilter> filter;
    ASSERT_EQ(builder.As(&control), S_OK);
    ASSERT_EQ(builder.As(&events), S_OK);
    ASSERT_EQ(builder.As(&filter), S_OK);

    ComPtr<Sink> sink;
    // Attach takes over the reference that Make hands out; false asks for a sound sink.
    sink.Attach(Sink::Make(false));
    // The sink has to be in the graph before RenderFile, which tries filters already present
    // before it adds a renderer of its own.
    ASSERT_EQ(builder->AddFilter(sink->Filter(), L"Audio Renderer"), S_OK);
    ASSERT_EQ(builder->RenderFile(Wide(MediaFixturePath(MediaFixture::Wma)).c_str(), nullptr), S_OK);
    ComPtr<IPin> upstream;
    EXPECT_EQ(sink->In()->ConnectedTo(upstream.Put()), S_OK) << "the renderer present takes the sound";

    // With no clock, samples are not held back until their presentation time, so the file plays as
    // fast as it decodes. It is set before Run, while the graph is still stopped.
    ASSERT_EQ(filter->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(control->Stop(), S_OK);
    // Read after Stop, when no more sound can arrive to change the counts.
    const Sink::Record heard = sink->Snapshot();
    EXPECT_EQ(heard.rate, 48000);
    EXPECT_EQ(heard.channels, 2);
    EXPECT_GT(heard.samples, 0);
}

}  // namespace
