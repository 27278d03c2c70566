// Helpers of the graph builders' tests: a graph object prepared as opening a
// file prepares it (the test video renderer added under "VideoRenderer" and
// its control held, the file source loaded into the source field), the
// major-type templates, a pin's peer and id, the filters a graph holds by
// class id, and a built graph run unclocked into the test renderers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"
#include "tests/support/MediaFixtures.h"

namespace qn::graphs::test {

inline CMediaType MajorTemplate(const GUID& major) { return CMediaType(&major); }

inline CLSID ClassOf(IBaseFilter* filter) {
    CLSID clsid = CLSID_NULL;
    if (filter != nullptr) {
        filter->GetClassID(&clsid);
    }
    return clsid;
}

inline qn::com::ComPtr<IPin> PeerOf(IPin* pin) {
    qn::com::ComPtr<IPin> peer;
    if (pin != nullptr) {
        pin->ConnectedTo(peer.Put());
    }
    return peer;
}

inline std::wstring IdOf(IPin* pin) {
    LPWSTR id = nullptr;
    if (pin == nullptr || pin->QueryId(&id) != S_OK) {
        return L"";
    }
    std::wstring text(id);
    CoTaskMemFree(id);
    return text;
}

class BuilderGraph {
public:
    using Field = CFilterGraph::FilterField;

    // Made on the calling thread; `source` loads the file into the source
    // field (the builders whose open keeps the file source).
    BuilderGraph(const std::string& path, bool source, uint32_t scheduleMode = 0) : path_(qn::os::Utf8ToWide(path)) {
        ok = graph.Init(0, 0, 0) == 1;
        access.scheduleMode() = scheduleMode;
        ok = ok &&
             graph.AddFilterByCLSID(CLSID_QuarnelVideoRenderer, L"VideoRenderer", access.videoRenderer().Put()) == S_OK;
        ok = ok && access.videoRenderer().As(&access.videoRendererControl()) == S_OK;
        if (ok && source) {
            ok = graph.AddFilterByCLSID(CLSID_AsyncReader, L"AsyncReader", access.sourceFilter().Put()) == S_OK &&
                 access.sourceFilter().As(&access.fileSource()) == S_OK &&
                 access.fileSource()->Load(path_.c_str(), nullptr) == S_OK;
        }
    }
    ~BuilderGraph() { graph.Close(); }

    const wchar_t* Path() const { return path_.c_str(); }

    // Whether a filter of the class is in the graph.
    bool Holds(REFCLSID clsid) {
        qn::com::ComPtr<IEnumFilters> filters;
        if (graph.GetGraph() == nullptr || FAILED(graph.GetGraph()->EnumFilters(filters.Put()))) {
            return false;
        }
        qn::com::ComPtr<IBaseFilter> filter;
        while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
            if (ClassOf(filter.Get()) == clsid) {
                return true;
            }
        }
        return false;
    }

    qn::com::ComPtr<ITestRendererProbe> Probe(Field& renderer) {
        qn::com::ComPtr<ITestRendererProbe> probe;
        if (renderer) {
            renderer.As(&probe);
        }
        return probe;
    }

    // Runs the graph without a clock until it completes; the renderers'
    // records after it.
    bool RunToEnd(RendererRecord* video, RendererRecord* audio) {
        qn::com::ComPtr<IMediaFilter> media;
        if (graph.GetGraph() == nullptr ||
            graph.GetGraph()->QueryInterface(IID_IMediaFilter, media.PutVoid()) != S_OK ||
            media->SetSyncSource(nullptr) != S_OK || !graph.Run()) {
            return false;
        }
        LONG code = 0;
        const HRESULT done = graph.GetMediaEvent()->WaitForCompletion(120000, &code);
        graph.Stop();
        if (auto probe = Probe(access.videoRenderer()); probe && video != nullptr) {
            probe->Snapshot(video);
        }
        if (auto probe = Probe(access.audioRenderer()); probe && audio != nullptr) {
            probe->Snapshot(audio);
        }
        return done == S_OK;
    }

    CFilterGraph graph{0, 0};
    CFilterGraphTestAccess access{graph};
    bool ok = false;

private:
    std::wstring path_;
};

// Every picture of the fixture came once, its numbers rising by one from 0.
inline void ExpectEveryFrameOnce(const RendererRecord& video, int frames) {
    ASSERT_EQ(static_cast<int>(video.pictures.size()), frames);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(video.pictures[i].number, i) << "picture " << i;
    }
}

// The PCM rendered lasts the fixture's time, within one 40 ms frame.
inline void ExpectAudioDuration(const RendererRecord& audio, double seconds) {
    ASSERT_GT(audio.rate, 0);
    const double rendered = static_cast<double>(audio.samples) / audio.rate;
    EXPECT_NEAR(rendered, seconds, 0.04);
}

}  // namespace qn::graphs::test
