// The runtime: thread initialisation, creation of classes registered in the
// process, the running-object table, task memory, strings and variants.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/ClassFactory.h"
#include "tests/platform/com/ComTestFixture.h"

using qn::com::ComPtr;
using qn::com::test::RefsOf;

namespace {

// Checks the COM runtime from inside one process, mostly by comparing result codes, reference
// counts and numbers of live blocks before and after a step. Initialisation is tested from tables
// of steps that Perform turns into calls, one thread per table. Creation goes through kTable,
// which ties a class id to InProcessObject: a test registers it, creates objects from several
// threads, then revokes it by its cookie. The remaining tests cover who owns an object, a block or
// a string, and when it is let go.
constexpr CLSID CLSID_InProcess = Guid("{3E920AD3-8749-4F58-8914-F9FE41572A5C}");

// Adds no interface of its own. It hands the outer unknown to its base, so it can be made alone or
// as part of another object.
class InProcessObject final : public CUnknown {
public:
    explicit InProcessObject(IUnknown* outer) : CUnknown(L"in-process object", outer) {}
    static CUnknown* Create(IUnknown* outer, HRESULT*) { return new InProcessObject(outer); }
};

// The null in the last place is where an entry may point to a filter record. Creation by class id
// works without one.
const qn::com::FactoryEntry kTable[] = {{L"In-process object", &CLSID_InProcess, &InProcessObject::Create, nullptr}};

// Each sequence runs on a fresh thread; one row per call and its expected result.
struct InitStep {
    enum Call { Mta, Sta, Ole, Uninit } call;
    HRESULT expected;
};

HRESULT Perform(InitStep::Call call) {
    switch (call) {
        case InitStep::Mta:
            return CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        case InitStep::Sta:
            return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        case InitStep::Ole:
            return OleInitialize(nullptr);
        case InitStep::Uninit:
            // This call returns nothing, so S_OK stands in for a result and rows with Uninit must
            // expect S_OK.
            CoUninitialize();
            return S_OK;
    }
    return E_FAIL;
}

TEST(Initialisation, CountsAndModelPerThread) {
    using S = InitStep;
    // The first call on a thread gives S_OK, a further one with the same model S_FALSE, and one
    // with the other model RPC_E_CHANGED_MODE. OleInitialize counts as single-threaded, so it
    // follows Sta but clashes with Mta. A refused call adds nothing to the count.
    const std::vector<std::vector<InitStep>> sequences = {
        {{S::Sta, S_OK}, {S::Sta, S_FALSE}, {S::Ole, S_FALSE}, {S::Mta, RPC_E_CHANGED_MODE}},
        {{S::Mta, S_OK}, {S::Sta, RPC_E_CHANGED_MODE}, {S::Ole, RPC_E_CHANGED_MODE}, {S::Mta, S_FALSE}},
        // Every successful call needs its uninitialise before the model may change.
        {{S::Sta, S_OK},
         {S::Sta, S_FALSE},
         {S::Uninit, S_OK},
         {S::Mta, RPC_E_CHANGED_MODE},
         {S::Uninit, S_OK},
         {S::Mta, S_OK}},
        // An uninitialise too many is harmless.
        {{S::Uninit, S_OK}, {S::Ole, S_OK}, {S::Uninit, S_OK}, {S::Uninit, S_OK}, {S::Sta, S_OK}},
    };
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        // Joined at once, so the sequences run one after another. Each needs a thread of its own
        // because a sequence may end while its thread is still initialised.
        std::thread([&, i] {
            for (std::size_t s = 0; s < sequences[i].size(); ++s) {
                EXPECT_EQ(Perform(sequences[i][s].call), sequences[i][s].expected) << "sequence " << i << " step " << s;
            }
        }).join();
    }
    // The counts are the thread's own: this thread is still uninitialised.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Undoes the call above, so that later tests on this thread find it uninitialised.
    CoUninitialize();
}

class Creation : public ::testing::Test {
protected:
    // Class ids that are not registered in the process are looked up in the registry, so a
    // temporary one keeps the user's own entries out of the results.
    qn::com::test::TempRegistry registry_;
};

TEST_F(Creation, InProcessClassesServeAnyThreadInitialisedOrNot) {
    DWORD cookie = 0;
    ASSERT_EQ(qn::com::RegisterClassesInProcess(kTable, 1, &cookie), S_OK);
    std::vector<std::thread> threads;
    std::atomic<int> made{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Threads 1 and 3 initialise and threads 0 and 2 do not. Creation in the process must
            // work for both kinds.
            if (t % 2 == 1) {
                CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            }
            for (int i = 0; i < 50; ++i) {
                // Released at the end of each round, so no object is still held when the thread
                // uninitialises.
                ComPtr<IUnknown> object;
                if (CoCreateInstance(CLSID_InProcess, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()) ==
                    S_OK) {
                    ++made;
                }
            }
            if (t % 2 == 1) {
                CoUninitialize();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Four threads with 50 rounds each; a single failed creation lowers the count.
    EXPECT_EQ(made.load(), 200);

    ComPtr<IUnknown> object;
    // Aggregation may ask only for the inner unknown; no server outside the process.
    ComPtr<IUnknown> outer(new qn::com::test::CountedUnknown());
    // A new CountedUnknown starts with one reference and the pointer adds its own. Dropping the
    // first leaves the pointer as sole owner.
    outer->Release();
    EXPECT_EQ(CoCreateInstance(CLSID_InProcess, outer.Get(), CLSCTX_INPROC_SERVER, IID_IClassFactory, object.PutVoid()),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_InProcess, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.PutVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_InProcess, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(CLSID_InProcess, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // The same pointer was passed to each of the failing calls above, and none of them may leave
    // an object in it.
    EXPECT_FALSE(object);
}

TEST_F(Creation, TableHoldsItsClassObjectAndTheLatestRegistrationServes) {
    bool firstGone = false;
    auto* first = new qn::com::test::CountedUnknown(&firstGone);
    auto* second = new qn::com::test::CountedUnknown();
    DWORD cookies[2] = {};
    ASSERT_EQ(CoRegisterClassObject(CLSID_InProcess, first, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[0]),
              S_OK);
    ASSERT_EQ(CoRegisterClassObject(CLSID_InProcess, second, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[1]),
              S_OK);
    // One reference is the test's own and the other belongs to the table.
    EXPECT_EQ(first->refs(), 2u);
    ComPtr<IUnknown> served;
    ASSERT_EQ(CoGetClassObject(CLSID_InProcess, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, served.PutVoid()), S_OK);
    EXPECT_EQ(served.Get(), second);
    // Gives back the reference obtained from the table. Otherwise the count of the second object
    // would not return to 1 below.
    served.Reset();

    // From here only the table keeps the first object alive, although the later registration is
    // the one that serves. Revoking its cookie must therefore destroy it.
    first->Release();
    EXPECT_FALSE(firstGone);
    EXPECT_EQ(CoRevokeClassObject(cookies[0]), S_OK);
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(CoRevokeClassObject(cookies[1]), S_OK);
    EXPECT_EQ(second->refs(), 1u);
    second->Release();
}

TEST(RunningObjects, RegistrationHoldsAReferenceUntilRevoked) {
    ComPtr<IRunningObjectTable> table;
    ASSERT_EQ(GetRunningObjectTable(0, table.Put()), S_OK);
    ComPtr<IMoniker> name;
    // The display name is the delimiter followed by the item, so it starts with "!".
    ASSERT_EQ(CreateItemMoniker(L"!", L"FilterGraph 0000abcd pid 00000042", name.Put()), S_OK);
    LPOLESTR text = nullptr;
    ASSERT_EQ(name->GetDisplayName(nullptr, nullptr, &text), S_OK);
    EXPECT_STREQ(text, L"!FilterGraph 0000abcd pid 00000042");
    // The text was allocated for the caller, who has to free it with the task allocator.
    CoTaskMemFree(text);

    bool destroyed = false;
    auto* object = new qn::com::test::CountedUnknown(&destroyed);
    DWORD cookie = 0;
    ASSERT_EQ(table->Register(0, object, name.Get(), &cookie), S_OK);
    EXPECT_EQ(object->refs(), 2u);

    // Another moniker of the same name finds it, whatever the ASCII case.
    ComPtr<IMoniker> same;
    ASSERT_EQ(CreateItemMoniker(L"!", L"FILTERGRAPH 0000ABCD PID 00000042", same.Put()), S_OK);
    EXPECT_EQ(name->IsEqual(same.Get()), S_OK);
    EXPECT_EQ(table->IsRunning(same.Get()), S_OK);
    ComPtr<IUnknown> found;
    EXPECT_EQ(table->GetObject(same.Get(), found.Put()), S_OK);
    EXPECT_EQ(found.Get(), object);
    // Without this the reference from GetObject would keep the object alive past Revoke, and
    // destroyed would stay false.
    found.Reset();

    object->Release();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(table->Revoke(cookie), S_OK);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(table->IsRunning(name.Get()), S_FALSE);
    EXPECT_EQ(table->GetObject(name.Get(), found.Put()), MK_E_UNAVAILABLE);
    // A cookie is good for one revoke. The second is refused and does not release the object
    // again.
    EXPECT_EQ(table->Revoke(cookie), E_INVALIDARG);
}

TEST(TaskMemory, AllocationsAndStringsBalance) {
    // Both counts cover the whole process, so the test compares with their starting values and
    // does not expect zero.
    const std::size_t blocks = qn::com::TaskMemoryBlocksInUse();
    const std::size_t strings = qn::com::StringsInUse();

    void* block = CoTaskMemAlloc(16);
    ASSERT_NE(block, nullptr);
    block = CoTaskMemRealloc(block, 4096);
    ASSERT_NE(block, nullptr);
    // Resizing replaces the block and does not add one, so the count is one above the start
    // whether or not the memory moved.
    EXPECT_EQ(qn::com::TaskMemoryBlocksInUse(), blocks + 1);
    EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr);  // frees
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(CLSID_AsyncReader, &text), S_OK);
    EXPECT_STREQ(text, L"{E436EBB5-524F-11CE-9F53-0020AF0BA770}");
    CoTaskMemFree(text);
    CoTaskMemFree(nullptr);
    EXPECT_EQ(qn::com::TaskMemoryBlocksInUse(), blocks);

    const wchar_t withNull[] = {L'a', L'\0', L'b'};
    // The length is given, so the zero in the middle is copied like any other character and a
    // terminator is added behind the third.
    BSTR counted = SysAllocStringLen(withNull, 3);
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(SysStringLen(counted), 3u);  // the count, not the first terminator
    EXPECT_EQ(counted[3], L'\0');
    // Without a source text the call still reserves the given length.
    BSTR zeros = SysAllocStringLen(nullptr, 2);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(zeros[0], L'\0');
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(counted);
    SysFreeString(zeros);
    SysFreeString(nullptr);

    // A variant owns its string: clearing frees it.
    VARIANT name;
    VariantInit(&name);
    EXPECT_EQ(name.vt, VT_EMPTY);
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(L"PCIe HD Capture Device");
    EXPECT_EQ(SysStringLen(name.bstrVal), 22u);
    EXPECT_EQ(VariantClear(&name), S_OK);
    EXPECT_EQ(name.vt, VT_EMPTY);
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 5;
    EXPECT_EQ(VariantClear(&number), S_OK);
    // 77 is not a type the variant code accepts, so clearing must report an error instead of
    // guessing what the variant owns.
    number.vt = 77;
    EXPECT_EQ(VariantClear(&number), E_INVALIDARG);
    EXPECT_EQ(qn::com::StringsInUse(), strings);
}

TEST(PropertyFrame, ShowsNothing) {
    IUnknown* objects[1] = {nullptr};
    const CLSID pages[1] = {CLSID_NULL};
    // The counts match the two arrays of one entry each, and the answer is still E_NOTIMPL.
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 500, 400, L"Mpeg Encoder", 1, objects, 1, pages, 0, 0, nullptr),
              E_NOTIMPL);
}

}  // namespace
