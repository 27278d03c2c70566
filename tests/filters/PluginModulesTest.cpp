// The three plug-in modules registered by the tool (a process of its own) into
// a registry of the test's own: their classes and filter records, removal,
// their exports, and their four filters created by class id in this process
// with the interfaces each answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/graph/FilterInterfaces.h"
#include "platform/os/Os.h"
#include "tests/support/ModuleProbe.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;

namespace {

// The identities as the plug-ins publish them, typed here on purpose.
constexpr CLSID kVideoRenderer = Guid("{6BF324CC-738F-4805-879C-ABB95CDE472A}");
constexpr CLSID kAudioRenderer = Guid("{11C014E8-14A8-4AD7-862F-99D2633F545E}");
constexpr CLSID kVideoPushSource = Guid("{688875AA-08C0-446C-BC55-05CC19EF657B}");
constexpr CLSID kAudioPushSource = Guid("{2C0C6D68-42DC-4455-9B52-2C021849F007}");
constexpr IID kVideoRendererIid = Guid("{9176BEDC-1BEE-4423-B9DE-ACF742719371}");
constexpr IID kAudioRendererIid = Guid("{12E8C0C3-1623-4BE9-B806-70309477FD12}");
constexpr IID kVideoPushSourceIid = Guid("{37AA472E-98D3-494A-AFEC-E7E8B8712485}");
constexpr IID kAudioPushSourceIid = Guid("{2E1995EB-89FD-4BBB-8AD3-76548B368919}");

// One row for each filter, not for each module: the push source module fills two rows, so a loop
// over the rows visits it twice.
struct Plugin {
    const char* module;
    CLSID clsid;
    IID privateInterface;
    const wchar_t* name;
    const wchar_t* pin;  // the pin the filter has
};

const std::vector<Plugin>& Plugins() {
    static const std::vector<Plugin> plugins = {
        {QN_VIDEO_RENDERER_MODULE, kVideoRenderer, kVideoRendererIid, L"QNVQ8K VideoRenderer", L"In"},
        {QN_AUDIO_RENDERER_MODULE, kAudioRenderer, kAudioRendererIid, L"QNVQ8K AudioRenderer", L"In"},
        {QN_PUSH_SOURCE_MODULE, kVideoPushSource, kVideoPushSourceIid, L"QNVQ8K VideoPushSource Filter", L"Out"},
        {QN_PUSH_SOURCE_MODULE, kAudioPushSource, kAudioPushSourceIid, L"QNVQ8K AudioPushSource Filter", L"Out"},
    };
    return plugins;
}

// One entry for each module file, so registering and unregistering run once a file even where it
// holds two classes.
const std::vector<std::string> kModules = {QN_VIDEO_RENDERER_MODULE, QN_AUDIO_RENDERER_MODULE, QN_PUSH_SOURCE_MODULE};

// Resolves symbolic links and relative parts, the form in which the registry is expected to hold
// the path. A path that cannot be resolved gives "", which then fails the comparison with the
// registered value.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// Gives back the result of the wait, where the tests take 0 as success.
int RegSvr(const std::vector<std::string>& args) {
    qn::test::Subprocess tool(QN_REGSVR, args);
    return tool.Wait(30000);
}

// A value of a key under HKEY_CLASSES_ROOT ("" when it is missing).
std::wstring ClassValue(const std::wstring& subKey, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    // Zeroed first, so a value stored without its terminator still ends properly when it is
    // shorter than the buffer. The size passed in counts bytes, not characters. A value too long
    // for the buffer fails the query and reads as "", just like a missing one.
    wchar_t text[1024] = {};
    DWORD size = sizeof(text);
    const bool ok =
        RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok ? std::wstring(text) : std::wstring();
}

std::wstring ClassKey(const CLSID& clsid) { return L"CLSID\\" + qn::com::GuidToString(clsid); }

class PluginModules : public ::testing::Test {
protected:
    // Each test starts with all three modules registered. The registry member is constructed
    // before this runs, so it is in place when the tool starts, and a failed registration here
    // keeps the test body from running.
    void SetUp() override {
        for (const std::string& module : kModules) ASSERT_EQ(RegSvr({module}), 0) << module;
    }

    qn::com::test::TempRegistry registry_;
};

TEST_F(PluginModules, RegisterTheirClassesAndFilterRecords) {
    for (const Plugin& p : Plugins()) {
        const std::wstring key = ClassKey(p.clsid);
        EXPECT_EQ(ClassValue(key, nullptr), p.name);
        EXPECT_EQ(ClassValue(key + L"\\InprocServer32", nullptr), qn::os::Utf8ToWide(RealPath(p.module))) << p.module;
        EXPECT_EQ(ClassValue(key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    }

    std::vector<qn::com::RegisteredFilter> filters;
    ASSERT_EQ(qn::com::ReadRegisteredFilters(&filters), S_OK);
    // The exact count, together with finding each of four different class ids below, rules out
    // extra and duplicate records.
    ASSERT_EQ(filters.size(), 4u);
    struct Record {
        CLSID clsid;
        const wchar_t* name;
        std::vector<std::pair<GUID, GUID>> pinTypes;  // empty: no registered pin
    };
    const std::vector<Record> expected = {
        {kVideoRenderer, L"QNVQ8K VideoRenderer", {}},
        {kAudioRenderer, L"QNVQ8K AudioRenderer", {}},
        {kVideoPushSource, L"QNVQ8K VideoPushSource Filter", {{MEDIATYPE_Video, MEDIASUBTYPE_YUY2}}},
        {kAudioPushSource, L"QNVQ8K AudioPushSource Filter", {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}},
    };
    for (const Record& r : expected) {
        // Looked up by class id, so the order in which the records are read does not matter.
        const auto it = std::find_if(filters.begin(), filters.end(),
                                     [&](const qn::com::RegisteredFilter& f) { return f.clsid == r.clsid; });
        ASSERT_NE(it, filters.end()) << qn::os::WideToUtf8(r.name);
        SCOPED_TRACE(qn::os::WideToUtf8(r.name));
        EXPECT_EQ(it->name, r.name);
        EXPECT_EQ(it->merit, 0x200000u);
        if (r.pinTypes.empty()) {
            EXPECT_TRUE(it->pins.empty());
            continue;
        }
        // Must stop the test on failure, since the first pin is read next.
        ASSERT_EQ(it->pins.size(), 1u);
        const qn::com::RegisteredPin& pin = it->pins[0];
        // The registered pin name is "Output", while the live filter's pin is found as "Out"; the
        // two are separate strings.
        EXPECT_EQ(pin.name, L"Output");
        EXPECT_FALSE(pin.rendered);
        EXPECT_TRUE(pin.output);
        EXPECT_FALSE(pin.zero);
        EXPECT_FALSE(pin.many);
        EXPECT_EQ(pin.connectsToFilter, CLSID_NULL);
        EXPECT_EQ(pin.connectsToPin, L"");
        // Compares the whole list, so an additional type or another order fails too.
        EXPECT_EQ(pin.types, r.pinTypes);
    }
}

// Checks removal from three sides: the server path is no longer readable, creation by class id is
// refused, and the filter list reads successfully but is empty. The last matters because a failed
// read would also leave the list empty.
TEST_F(PluginModules, UnregisteringRemovesClassesAndFilters) {
    for (const std::string& module : kModules) ASSERT_EQ(RegSvr({"-u", module}), 0) << module;
    for (const Plugin& p : Plugins()) {
        EXPECT_EQ(ClassValue(ClassKey(p.clsid) + L"\\InprocServer32", nullptr), L"");
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(CoCreateInstance(p.clsid, nullptr, CLSCTX_INPROC_SERVER, QN_IID_PPV_ARGS(filter.Put())),
                  REGDB_E_CLASSNOTREG);
    }
    std::vector<qn::com::RegisteredFilter> filters;
    ASSERT_EQ(qn::com::ReadRegisteredFilters(&filters), S_OK);
    EXPECT_TRUE(filters.empty());
}

TEST_F(PluginModules, ExportOnlyTheirFourEntryPoints) {
    for (const std::string& module : kModules) {
        bool listed = false;
        // The flag tells a failed listing from a module that exports nothing.
        const std::set<std::string> symbols = qn::test::DefinedDynamicSymbols(module, &listed);
        ASSERT_TRUE(listed) << module;
        // Equality of sets works both ways: a missing entry point fails, and so does any further
        // symbol that becomes visible.
        EXPECT_EQ(symbols, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                                  "DllUnregisterServer"}))
            << module;
    }
}

TEST_F(PluginModules, EachFilterAnswersItsOwnInterfaceOnly) {
    for (const Plugin& p : Plugins()) {
        SCOPED_TRACE(qn::os::WideToUtf8(p.name));
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(CoCreateInstance(p.clsid, nullptr, CLSCTX_INPROC_SERVER, QN_IID_PPV_ARGS(filter.Put())), S_OK);
        CLSID clsid{};
        EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, p.clsid);
        ComPtr<IPin> pin;
        EXPECT_EQ(filter->FindPin(p.pin, pin.Put()), S_OK);
        // Every filter is asked for all four private interfaces, 16 queries in all, and only the
        // four for its own may succeed. This also keeps apart the two sources that share a module.
        for (const Plugin& other : Plugins()) {
            ComPtr<IUnknown> itf;
            EXPECT_EQ(filter->QueryInterface(other.privateInterface, itf.PutVoid()),
                      other.clsid == p.clsid ? S_OK : E_NOINTERFACE)
                << qn::os::WideToUtf8(other.name);
        }
        ComPtr<IReferenceClock> clock;
        const HRESULT hr = filter->QueryInterface(QN_IID_PPV_ARGS(clock.Put()));
        // Only the video renderer doubles as a reference clock; for the other three the refusal is
        // the whole check.
        if (p.clsid != kVideoRenderer) {
            EXPECT_EQ(hr, E_NOINTERFACE);
            continue;
        }
        // The card clock is part of the renderer: the same object.
        ASSERT_EQ(hr, S_OK);
        // COM identity is defined on IUnknown alone: pointers to different interfaces of one
        // object may differ, so both sides are asked for IUnknown before comparing.
        ComPtr<IUnknown> fromClock;
        ComPtr<IUnknown> fromFilter;
        ASSERT_EQ(clock->QueryInterface(QN_IID_PPV_ARGS(fromClock.Put())), S_OK);
        ASSERT_EQ(filter->QueryInterface(QN_IID_PPV_ARGS(fromFilter.Put())), S_OK);
        EXPECT_EQ(fromClock.Get(), fromFilter.Get());
        // The way back must work as well: from the clock, a query for the filter interface leads
        // to the very pointer the test started with.
        ComPtr<IBaseFilter> back;
        ASSERT_EQ(clock->QueryInterface(QN_IID_PPV_ARGS(back.Put())), S_OK);
        EXPECT_EQ(back.Get(), filter.Get());
    }
}

// Asks the module itself whether it may be unloaded, once with a live filter and once without. The
// push source module is asked for both its classes in turn, so the first filter must be fully gone
// before the second row starts.
TEST_F(PluginModules, StayNeededWhileAFilterLives) {
    for (const Plugin& p : Plugins()) {
        SCOPED_TRACE(qn::os::WideToUtf8(p.name));
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(CoCreateInstance(p.clsid, nullptr, CLSCTX_INPROC_SERVER, QN_IID_PPV_ARGS(filter.Put())), S_OK);
        EXPECT_EQ(qn::test::ModuleCanUnloadNow(p.module), S_FALSE);
        // Drops the only reference the test holds; any reference left inside the filter would keep
        // the module needed and fail the next check.
        filter.Reset();
        EXPECT_EQ(qn::test::ModuleCanUnloadNow(p.module), S_OK);
    }
}

}  // namespace
