// The classes and interfaces of the test module (TestModule.cpp).
#pragma once

#include "platform/com/Unknown.h"
#include "platform/os/Os.h"

inline constexpr CLSID CLSID_TestObject = Guid("{6E2CB37B-3128-48BC-A4D9-614037082826}");
inline constexpr CLSID CLSID_TestAggregatable = Guid("{65906D43-F5AF-4610-B0FA-5D2A9E3A952C}");
inline constexpr IID IID_ITestObject = Guid("{0432DC36-AF72-41E6-89BD-76D9EB296208}");
inline constexpr IID IID_ITestInner = Guid("{5F6AA419-7EB6-4C55-9695-AF01B15E4341}");

struct ITestObject : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Value(LONG* value) = 0;
    // An event made in the module, set by a thread of the module.
    virtual HRESULT STDMETHODCALLTYPE SignalSoon(qn::os::Handle* event) = 0;

protected:
    ~ITestObject() = default;
};
QN_COM_INTERFACE_ID(ITestObject, IID_ITestObject);

struct ITestInner : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Ping(LONG* value) = 0;

protected:
    ~ITestInner() = default;
};
QN_COM_INTERFACE_ID(ITestInner, IID_ITestInner);

inline constexpr LONG kTestObjectValue = 42;
inline constexpr LONG kTestInnerValue = 7;
