// A real module in a temporary registry: registration by the tool in its own
// process, creation by class id, unload counts, aggregation and kernel objects
// across modules, and the loader's refusals.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "tests/platform/com/ComTestFixture.h"
#include "tests/platform/com/TestModuleIds.h"
#include "tests/support/ModuleProbe.h"
#include "tests/support/Subprocess.h"

using qn::com::ComPtr;
using qn::com::test::RefsOf;

namespace {

// Runs a real shared module through registration, creation, locking and removal, against a
// registry that lives as long as the Module fixture. RegSvr starts the registration tool as a
// separate process; the entries it writes are read back by ServerPath and ReadRegisteredFilters,
// and CoCreateInstance finds the module through them. Tests that create the module's classes
// therefore register it first, while the refusal test writes entries of its own. CanUnloadNow
// tells whether objects or locks still hold the module, and Outer is the executable's half of the
// aggregation test.
std::string RealPath(const char* path) {
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) != nullptr ? resolved : "";
}

class Module : public ::testing::Test {
protected:
    // Gives the tool's exit code, waiting at most 30 seconds; the tests expect 0 for success and 2
    // for a refusal, which includes a run without arguments.
    static int RegSvr(const std::vector<std::string>& args) {
        qn::test::Subprocess tool(QN_REGSVR, args);
        return tool.Wait(30000);
    }
    // The module's own DllCanUnloadNow (it is loaded once creation needed it).
    static HRESULT CanUnloadNow() { return qn::test::ModuleCanUnloadNow(QN_TEST_MODULE); }
    // Returns the default value of the class's InprocServer32 key. If the key does not open, the
    // result is empty and threadingModel keeps its old text, so after a removal only the returned
    // path means anything.
    static std::wstring ServerPath(const CLSID& clsid, std::wstring* threadingModel) {
        const std::wstring subKey = L"CLSID\\" + qn::com::GuidToString(clsid) + L"\\InprocServer32";
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return {};
        }
        auto read = [&](const wchar_t* name) {
            wchar_t text[1024] = {};
            // The registry counts in bytes, not in characters, so this is the size of the whole
            // array.
            DWORD size = sizeof(text);
            return RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS
                       ? std::wstring(text)
                       : std::wstring();
        };
        const std::wstring path = read(nullptr);
        *threadingModel = read(L"ThreadingModel");
        RegCloseKey(key);
        return path;
    }
    // Registers a class as served by `path`, as a registration would.
    static void RegisterServerPath(const CLSID& clsid, const std::wstring& path) {
        const std::wstring subKey = L"CLSID\\" + qn::com::GuidToString(clsid) + L"\\InprocServer32";
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // An empty path still creates the key but gives it no default value, which is a case of
        // its own in the refusal test.
        if (!path.empty()) {
            // The size is in bytes and takes in the terminating null, hence one character more
            // than the path has.
            ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                     static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }

    // The test framework builds a new fixture for each test, so none of them sees a class that
    // another one registered.
    qn::com::test::TempRegistry registry_;
};

TEST_F(Module, RegisteredByTheToolCreatedByClassIdAndUnregistered) {
    ASSERT_EQ(RegSvr({QN_TEST_MODULE}), 0);

    std::wstring threading;
    // The registry holds the resolved path, so the path known to the build has to be resolved too
    // before the two can be compared.
    EXPECT_EQ(ServerPath(CLSID_TestObject, &threading), qn::os::Utf8ToWide(RealPath(QN_TEST_MODULE)));
    EXPECT_EQ(threading, L"Both");
    std::vector<qn::com::RegisteredFilter> filters;
    ASSERT_EQ(qn::com::ReadRegisteredFilters(&filters), S_OK);
    ASSERT_EQ(filters.size(), 1u);  // the aggregatable class has no filter record
    const qn::com::RegisteredFilter& filter = filters[0];
    EXPECT_EQ(filter.clsid, CLSID_TestObject);
    EXPECT_EQ(filter.name, L"Test Object");
    EXPECT_EQ(filter.merit, MERIT_DO_NOT_USE);
    ASSERT_EQ(filter.pins.size(), 2u);
    EXPECT_EQ(filter.pins[0].name, L"Output");
    EXPECT_TRUE(filter.pins[0].output);
    EXPECT_FALSE(filter.pins[0].rendered || filter.pins[0].zero || filter.pins[0].many);
    EXPECT_EQ(filter.pins[0].connectsToFilter, CLSID_NULL);
    EXPECT_EQ(filter.pins[0].types, (std::vector<std::pair<GUID, GUID>>{{MEDIATYPE_Video, MEDIASUBTYPE_YUY2}}));
    // This input pin reverses all four flags of the first pin, so each flag is read back both set
    // and clear.
    EXPECT_TRUE(filter.pins[1].rendered && filter.pins[1].zero && filter.pins[1].many && !filter.pins[1].output);
    EXPECT_EQ(filter.pins[1].connectsToFilter, CLSID_QuarnelVideoRenderer);
    EXPECT_EQ(filter.pins[1].connectsToPin, L"In");
    EXPECT_EQ(filter.pins[1].types, (std::vector<std::pair<GUID, GUID>>{{GUID_NULL, GUID_NULL}}));  // any
    CLSID source{};
    // The extension is found without its leading dot here, and with it in the next lookup.
    EXPECT_EQ(qn::com::FindExtensionSource(L"QNTEST", &source), S_OK);
    EXPECT_EQ(source, CLSID_TestObject);
    EXPECT_EQ(qn::com::FindExtensionSource(L".qnother", &source), S_OK);
    EXPECT_EQ(qn::com::FindExtensionSource(L".avi", &source), REGDB_E_CLASSNOTREG);

    ComPtr<ITestObject> object;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, QN_IID_PPV_ARGS(object.Put())), S_OK);
    LONG value = 0;
    EXPECT_EQ(object->Value(&value), S_OK);
    EXPECT_EQ(value, kTestObjectValue);

    // The module stays needed while an object or a lock lives.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    object.Reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, QN_IID_PPV_ARGS(factory.Put())), S_OK);
    // The lock is kept by the module, not by this factory: it outlasts the release below, and a
    // second factory can undo it.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, QN_IID_PPV_ARGS(factory.Put())), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);

    ASSERT_EQ(RegSvr({"-u", QN_TEST_MODULE}), 0);
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, QN_IID_PPV_ARGS(object.Put())),
              REGDB_E_CLASSNOTREG);
    // The vector still holds the record read earlier, so finding it empty also shows that the call
    // drops old contents.
    ASSERT_EQ(qn::com::ReadRegisteredFilters(&filters), S_OK);
    EXPECT_TRUE(filters.empty());
    // This class has no filter record, so its server key is what shows that it was removed too.
    EXPECT_EQ(ServerPath(CLSID_TestAggregatable, &threading), L"");
    EXPECT_EQ(qn::com::FindExtensionSource(L".qntest", &source), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(RegSvr({"-u", QN_TEST_MODULE}), 0);  // removing what is gone succeeds
}

TEST_F(Module, ExportsOnlyItsEntryPoints) {
    bool listed = false;
    const std::set<std::string> symbols = qn::test::DefinedDynamicSymbols(QN_TEST_MODULE, &listed);
    // Without this check, a listing that failed would show up only as a puzzling difference
    // between the two sets.
    ASSERT_TRUE(listed);
    EXPECT_EQ(symbols, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                              "DllUnregisterServer"}));
}

// An object of the executable that aggregates the module's member.
class Outer final : public CUnknown {
public:
    Outer() : CUnknown(L"outer", nullptr) {}
    ~Outer() override {
        // Aggregate stores the member's inner unknown, so this Release counts on the member itself
        // and ends it. A delegating interface would count on the outer object, which is already
        // being destroyed here.
        if (inner_ != nullptr) {
            inner_->Release();
        }
    }
    HRESULT Aggregate(REFIID riid) {
        // GetOwner makes this object the one that the member's interfaces count on. A refused
        // creation has to leave inner_ null, because the destructor and the query both test it.
        return CoCreateInstance(CLSID_TestAggregatable, GetOwner(), CLSCTX_INPROC, riid,
                                reinterpret_cast<void**>(&inner_));
    }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_ITestInner && inner_ != nullptr) {
            return inner_->QueryInterface(riid, object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

private:
    IUnknown* inner_ = nullptr;
};

TEST_F(Module, MemberOfAnotherModuleAnswersForTheOuterObject) {
    ASSERT_EQ(RegSvr({QN_TEST_MODULE}), 0);
    auto* outer = new Outer();
    // The count starts at 0, so this takes the reference that self->Release() gives up at the end;
    // GetInner adds none.
    outer->NonDelegatingAddRef();
    IUnknown* self = outer->GetInner();
    // Aggregated, only the member's inner unknown may be asked for; a class that
    // cannot be aggregated refuses.
    EXPECT_EQ(outer->Aggregate(IID_ITestInner), CLASS_E_NOAGGREGATION);
    ComPtr<IUnknown> refused;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, self, CLSCTX_INPROC_SERVER, IID_IUnknown, refused.PutVoid()),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(outer->Aggregate(IID_IUnknown), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);  // the member lives in the module

    ComPtr<ITestInner> inner;
    // The query reaches Outer, which passes it on to the member. The interface that comes back
    // adds a second reference to the outer object, beside the one taken at creation.
    ASSERT_EQ(self->QueryInterface(QN_IID_PPV_ARGS(inner.Put())), S_OK);
    LONG value = 0;
    EXPECT_EQ(inner->Ping(&value), S_OK);
    EXPECT_EQ(value, kTestInnerValue);
    // The member's interface counts on the outer object and has its identity.
    EXPECT_EQ(RefsOf(self), 2u);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    EXPECT_EQ(identity.Get(), self);
    identity.Reset();

    // It dies with the outer object.
    inner.Reset();
    // Drops the last reference, as inner and identity are already empty. The destructor then
    // releases the member, and only after that can the module report that it is free to unload.
    self->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(Module, AnEventMadeInTheModuleIsWaitedOnHere) {
    ASSERT_EQ(RegSvr({QN_TEST_MODULE}), 0);
    ComPtr<ITestObject> object;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, QN_IID_PPV_ARGS(object.Put())), S_OK);
    qn::os::Handle event = qn::os::kNullHandle;
    // The module makes and signals the event while the executable waits on it and closes it, so a
    // handle has to mean the same object on both sides.
    ASSERT_EQ(object->SignalSoon(&event), S_OK);
    EXPECT_EQ(qn::os::WaitForSingleObject(event, 10000), qn::os::WaitResult::Signaled);
    EXPECT_TRUE(qn::os::CloseHandle(event));
}

TEST_F(Module, ServersThatCannotBeLoadedFail) {
    const CLSID clsid = Guid("{0E9D2F5C-6B1A-4C3E-9F27-8A4D1B6C5E30}");
    struct Row {
        const char* what;
        std::wstring path;
        HRESULT expected;
        const char* logged;
    } rows[] = {
        {"relative path", L"TestModule.so", CO_E_DLLNOTFOUND, "absolute path"},
        {"missing file", L"/nonexistent/TestModule.so", CO_E_DLLNOTFOUND, "does not load"},
        {"no entry point", qn::os::Utf8ToWide(QN_LIBRARY_WITHOUT_ENTRY), CO_E_ERRORINDLL, "has no DllGetClassObject"},
        {"no path", L"", REGDB_E_CLASSNOTREG, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RegisterServerPath(clsid, row.path);
        // Capture starts after the entry is written, so the text searched below comes from the
        // creation alone.
        qn::com::test::LogCapture log;
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()), row.expected);
        EXPECT_FALSE(object);
        const std::string logged = log.Stop();
        // The row without a path is judged by its error code only.
        if (row.logged != nullptr) {
            EXPECT_NE(logged.find(row.logged), std::string::npos) << logged;
        }
        // The key has to go before the next row: the row without a path writes no default value,
        // so it would otherwise find the path the row before it left behind.
        ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + qn::com::GuidToString(clsid)).c_str()),
                  ERROR_SUCCESS);
    }
    // Registration by the tool fails the same way.
    EXPECT_EQ(RegSvr({QN_LIBRARY_WITHOUT_ENTRY}), 2);
    EXPECT_EQ(RegSvr({"/nonexistent/TestModule.so"}), 2);
    EXPECT_EQ(RegSvr({}), 2);
}

}  // namespace
