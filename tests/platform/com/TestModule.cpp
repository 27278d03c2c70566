// A module that serves two classes by class id: a plain object with a filter
// record, and an object that can be aggregated.
#include "platform/com/ModuleEntry.h"
#include "tests/platform/com/TestModuleIds.h"

namespace {

// Builds a module whose two classes can be created by class id, for tests that load code from
// outside the program. kFactories links each id to a Create function and is handed to
// QN_COM_MODULE; the entry of TestObject also carries a filter record and file extensions.
// SetLater is the body of the thread that SignalSoon starts: it sleeps briefly, then sets the
// event whose handle travels through the void pointer.
uint32_t SetLater(void* event) {
    qn::os::Sleep(5);
    qn::os::SetEvent(reinterpret_cast<qn::os::Handle>(event));
    return 0;
}

class TestObject final : public CUnknown, public ITestObject {
public:
    TestObject() : CUnknown(L"test object", nullptr) {}
    QN_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_ITestObject) {
            // The cast picks the base that holds this interface, since the object has more than
            // one. Other ids go on to CUnknown.
            return GetInterface(static_cast<ITestObject*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE Value(LONG* value) override {
        *value = kTestObjectValue;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SignalSoon(qn::os::Handle* event) override {
        *event = qn::os::CreateEvent(nullptr, false, false);
        if (*event == qn::os::kNullHandle) {
            return E_FAIL;
        }
        // The thread uses the event after this method has returned, so the caller must keep the
        // handle open until the event is set.
        const qn::os::Handle thread = qn::os::CreateThread(&SetLater, reinterpret_cast<void*>(*event));
        if (thread == qn::os::kNullHandle) {
            return E_FAIL;
        }
        // Closing the handle does not end the thread, which runs on until it has set the event.
        qn::os::CloseHandle(thread);
        return S_OK;
    }

    static CUnknown* Create(IUnknown* outer, HRESULT* result) {
        // An outer object is refused with an error and no object, while TestAggregatable passes it
        // on to its base.
        if (outer != nullptr) {
            *result = CLASS_E_NOAGGREGATION;
            return nullptr;
        }
        return new TestObject();
    }
};

class TestAggregatable final : public CUnknown, public ITestInner {
public:
    explicit TestAggregatable(IUnknown* outer) : CUnknown(L"aggregatable", outer) {}
    QN_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_ITestInner) {
            return GetInterface(static_cast<ITestInner*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE Ping(LONG* value) override {
        *value = kTestInnerValue;
        return S_OK;
    }

    static CUnknown* Create(IUnknown* outer, HRESULT*) { return new TestAggregatable(outer); }
};

// The record of a filter with an output pin of one type and an input pin of any type.
const qn::com::PinTypeSetup kOutputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
// The pair of null pointers stands for any major type and subtype.
const qn::com::PinTypeSetup kInputTypes[] = {{nullptr, nullptr}};
const qn::com::PinSetup kPins[] = {
    {L"Output", false, true, false, false, nullptr, nullptr, 1, kOutputTypes},
    {L"In", true, false, true, true, &CLSID_QuarnelVideoRenderer, L"In", 1, kInputTypes},
};
const qn::com::FilterSetup kTestFilter = {&CLSID_TestObject, L"Test Object", MERIT_DO_NOT_USE, 2, kPins};

// The null entry ends the list, as no count goes with it.
const wchar_t* const kExtensions[] = {L".qntest", L"qnother", nullptr};

const qn::com::FactoryEntry kFactories[] = {
    {L"Test Object", &CLSID_TestObject, &TestObject::Create, &kTestFilter, kExtensions},
    {L"Test Aggregatable", &CLSID_TestAggregatable, &TestAggregatable::Create, nullptr},
};

}  // namespace

QN_COM_MODULE(kFactories);
