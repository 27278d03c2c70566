// Helpers of the open and program-stream graph tests: fixtures copied under
// the names a test needs, the Elecard demultiplexer's sub-picture setting of
// this program, a scripted filter served under a class id, and video
// renderers whose GetMediaType answer and journal are set at their creation.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ClassFactory.h"
#include "platform/com/Registry.h"
#include "platform/com/Runtime.h"
#include "tests/sdk/graphs/BuilderSupport.h"
#include "tests/support/graphs/ScriptedFilter.h"

namespace qn::graphs::test {

// The fixture copied to `name` in a folder of the open tests; its path.
inline std::string FixtureAs(qn::test::MediaFixture fixture, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(qn::test::MediaFixtureFolder()) / "open";
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / name;
    if (!std::filesystem::exists(target)) {
        std::filesystem::copy_file(qn::test::MediaFixturePath(fixture), target);
    }
    return target.string();
}

// Sets the Elecard demultiplexer's "Subpicture support" for this program.
inline void SetElecardSubpictures(DWORD value) {
    const std::string program = ::testing::internal::GetArgvs()[0];
    const std::wstring key = L"Software\\Elecard\\Elecard MPEG Demultiplexer\\" +
                             qn::os::Utf8ToWide(program.substr(program.rfind('/') + 1));
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, L"Subpicture support", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(handle);
}

inline std::wstring FilterName(IBaseFilter* filter) {
    FILTER_INFO info{};
    if (filter == nullptr || FAILED(filter->QueryFilterInfo(&info))) {
        return L"";
    }
    if (info.pGraph != nullptr) {
        info.pGraph->Release();
    }
    return info.achName;
}

// The filters of a graph whose class is `clsid`.
inline int CountOf(IGraphBuilder* graph, REFCLSID clsid) {
    qn::com::ComPtr<IEnumFilters> filters;
    if (graph == nullptr || FAILED(graph->EnumFilters(filters.Put()))) {
        return 0;
    }
    int count = 0;
    qn::com::ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
        count += ClassOf(filter.Get()) == clsid ? 1 : 0;
    }
    return count;
}

// While it lives, the class is served in this process by scripted filters
// with these pins (the latest registration of a class wins).
class ScriptedFilterClass {
public:
    ScriptedFilterClass(REFCLSID clsid, std::vector<PinScript> pins) : clsid_(clsid) {
        Pins() = std::move(pins);
        entry_ = {L"scripted filter", &clsid_, &Make, nullptr};
        if (FAILED(qn::com::RegisterClassesInProcess(&entry_, 1, &cookie_))) {
            cookie_ = 0;
        }
    }
    ~ScriptedFilterClass() {
        if (cookie_ != 0) {
            CoRevokeClassObject(cookie_);
        }
    }
    bool Registered() const { return cookie_ != 0; }

private:
    static std::vector<PinScript>& Pins() {
        static std::vector<PinScript> pins;
        return pins;
    }
    static CUnknown* Make(IUnknown*, HRESULT* result) {
        *result = S_OK;
        return new ScriptedFilter(Pins(), -1);
    }
    CLSID clsid_;
    qn::com::FactoryEntry entry_{};
    DWORD cookie_ = 0;
};

// While it lives, every renderer of the class made (the test renderers'
// module serves it) answers GetMediaType with `type` when that is not null,
// and shares its calls with `journal` when that is not null.
class RendererHook final : public IClassFactory {
public:
    RendererHook(REFCLSID clsid, const CMediaType* type, qn::test::CallJournal* journal) : journal_(journal) {
        if (type != nullptr) {
            type_ = std::make_unique<CMediaType>(*type);
        }
        ok_ = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, inner_.PutVoid()) == S_OK &&
              CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_) == S_OK;
    }
    ~RendererHook() {
        if (cookie_ != 0) {
            CoRevokeClassObject(cookie_);
        }
    }
    RendererHook(const RendererHook&) = delete;
    RendererHook& operator=(const RendererHook&) = delete;
    bool Registered() const { return ok_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The hook lives on the test's stack: references are only counted.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        const HRESULT hr = inner_->CreateInstance(outer, riid, object);
        qn::com::ComPtr<ITestRendererProbe> probe;
        if (SUCCEEDED(hr) &&
            static_cast<IUnknown*>(*object)->QueryInterface(IID_ITestRendererProbe, probe.PutVoid()) == S_OK) {
            if (type_) {
                probe->ScriptMediaType(type_.get());
            }
            if (journal_ != nullptr) {
                probe->ShareJournal(journal_);
            }
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override { return inner_->LockServer(lock); }

private:
    std::unique_ptr<CMediaType> type_;
    qn::test::CallJournal* journal_;
    qn::com::ComPtr<IClassFactory> inner_;
    DWORD cookie_ = 0;
    bool ok_ = false;
    std::atomic<ULONG> refs_{1};
};

// A graph object made as the manager makes a playback graph, for Open.
struct OpenGraph {
    OpenGraph() { ok = graph.Init(0, 0, 0) == 1; }
    ~OpenGraph() { graph.Close(); }
    BOOL Open(const std::string& path) { return graph.Open(qn::os::Utf8ToWide(path).c_str()); }
    uint32_t Word(int word) { return access.fileInfo().cells[word - 1]; }
    std::vector<std::string> VideoCalls() {
        RendererRecord record;
        qn::com::ComPtr<ITestRendererProbe> probe;
        if (access.videoRenderer() && access.videoRenderer().As(&probe) == S_OK) {
            probe->Snapshot(&record);
        }
        return record.calls;
    }

    CFilterGraph graph{0, 0};
    CFilterGraphTestAccess access{graph};
    bool ok = false;
};

}  // namespace qn::graphs::test
