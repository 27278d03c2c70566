// Helpers of the recording graph's tests: a graph object made on the test's
// thread with an output folder, the filters its graph holds by name and
// class, the test push sources' probes, a class taken out of the registry for
// a while, and a recording run to the writer's end.
//
// The test program registers the media filters' module (the writers) and the
// test push sources' module (TestPushSources.h) in a registry of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/Registry.h"
#include "platform/os/Os.h"
#include "sdk/graphs/FilterGraph.h"
#include "tests/support/TempDir.h"
#include "tests/support/graphs/FilterGraphAccess.h"
#include "tests/support/graphs/TestPushSources.h"

namespace qn::graphs::test {

// A filter of the graph: its name there, its class and the object.
struct GraphFilter {
    std::wstring name;
    CLSID clsid{};
    qn::com::ComPtr<IBaseFilter> filter;
};

inline std::vector<GraphFilter> FiltersOf(IGraphBuilder* graph) {
    std::vector<GraphFilter> filters;
    qn::com::ComPtr<IEnumFilters> each;
    if (graph == nullptr || FAILED(graph->EnumFilters(each.Put()))) {
        return filters;
    }
    IBaseFilter* f = nullptr;
    while (each->Next(1, &f, nullptr) == S_OK) {
        GraphFilter entry;
        entry.filter.Attach(f);
        FILTER_INFO info{};
        if (SUCCEEDED(f->QueryFilterInfo(&info))) {
            entry.name = info.achName;
            if (info.pGraph != nullptr) {
                info.pGraph->Release();
            }
        }
        f->GetClassID(&entry.clsid);
        filters.push_back(std::move(entry));
    }
    return filters;
}

// The names of the graph's filters, sorted.
inline std::vector<std::string> NamesOf(IGraphBuilder* graph) {
    std::vector<std::string> names;
    for (const GraphFilter& f : FiltersOf(graph)) {
        names.push_back(qn::os::WideToUtf8(f.name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline qn::com::ComPtr<ITestPushProbe> ProbeOf(const qn::com::ComPtr<IBaseFilter>& source) {
    qn::com::ComPtr<ITestPushProbe> probe;
    if (source) {
        source.As(&probe);
    }
    return probe;
}

inline std::vector<std::string> CallsOf(const qn::com::ComPtr<IBaseFilter>& source) {
    std::vector<std::string> calls;
    if (auto probe = ProbeOf(source)) {
        probe->Calls(&calls);
    }
    return calls;
}

// Takes a class's server out of the registry for the life of the object
// (creation then fails with REGDB_E_CLASSNOTREG) and puts it back after.
class HiddenClass {
public:
    explicit HiddenClass(REFCLSID clsid) : key_(L"CLSID\\" + qn::com::GuidToString(clsid) + L"\\InprocServer32") {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key_.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
            ADD_FAILURE() << "class not registered";
            return;
        }
        DWORD type = REG_NONE;
        DWORD size = 0;
        RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
        server_.resize(size / sizeof(wchar_t));
        RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(server_.data()), &size);
        RegCloseKey(key);
        EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, key_.c_str()), ERROR_SUCCESS);
    }
    ~HiddenClass() {
        HKEY key = nullptr;
        if (server_.empty() || RegCreateKeyExW(HKEY_CLASSES_ROOT, key_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            ADD_FAILURE() << "class not restored";
            return;
        }
        EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server_.data()),
                                 static_cast<DWORD>(server_.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    HiddenClass(const HiddenClass&) = delete;
    HiddenClass& operator=(const HiddenClass&) = delete;

private:
    std::wstring key_;
    std::wstring server_;  // the default value, its terminator included
};

// A graph object of card `card` made on the test's thread, and a folder for
// its recordings.
class RecorderGraph : public ::testing::Test {
protected:
    explicit RecorderGraph(uint32_t card = 0) : card_(card) {}
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        ASSERT_EQ(graph.Init(card_, 0, 0), 1);
    }
    void TearDown() override {
        graph.RecorderClose();
        graph.Close();
    }

    std::string Path(const std::string& name) const { return folder.path() + "/" + name; }
    BOOL Open(const std::string& name, uint32_t kind, uint32_t width = 720, uint32_t height = 576) {
        const std::wstring path = qn::os::Utf8ToWide(Path(name));
        return graph.RecorderOpen(path.c_str(), kind, width, height);
    }
    std::vector<std::string> Names() { return NamesOf(graph.GetGraph()); }

    // Runs a built graph until the writer reports the file complete (the
    // test push sources end after `frames`), then stops it.
    ::testing::AssertionResult RecordToTheEnd(int frames = kTestPushFrames) {
        auto video = ProbeOf(access.videoPushSource());
        auto audio = ProbeOf(access.audioPushSource());
        if (!video || !audio) {
            return ::testing::AssertionFailure() << "no test push sources in the graph";
        }
        video->SetFrames(frames);
        audio->SetFrames(frames);
        if (!graph.Run()) {
            return ::testing::AssertionFailure() << "the graph does not run";
        }
        LONG code = 0;
        const HRESULT hr = graph.GetMediaEvent()->WaitForCompletion(120000, &code);
        graph.CDXGraph::Stop();
        if (hr != S_OK || code != EC_COMPLETE) {
            return ::testing::AssertionFailure() << "completion " << std::hex << hr << " code " << code;
        }
        if (video->Sent() != frames || audio->Sent() != frames) {
            return ::testing::AssertionFailure() << "sent " << video->Sent() << " and " << audio->Sent();
        }
        return ::testing::AssertionSuccess();
    }

    qn::test::TempDir folder{"qn-recgraph"};
    CFilterGraph graph{0, 0};
    CFilterGraphTestAccess access{graph};

private:
    uint32_t card_;
};

}  // namespace qn::graphs::test
