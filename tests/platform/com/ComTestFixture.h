// Fixtures of the component-object tests: a registry of the test's own in a
// temporary folder (TempRegistry.h), a log capture, and a counted object.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/com/Com.h"
#include "platform/com/ObjectBase.h"
#include "platform/os/Os.h"
#include "tests/support/TempRegistry.h"

namespace qn::com::test {

// What the layer logs while it lives.
class LogCapture {
public:
    LogCapture() { os::StartDebugCapture(); }
    ~LogCapture() {
        if (!stopped_) {
            os::StopDebugCapture();
        }
    }
    std::string Stop() {
        stopped_ = true;
        return os::StopDebugCapture();
    }

private:
    bool stopped_ = false;
};

// A plain object that counts its references and tells when it is gone.
class CountedUnknown final : public IUnknown {
public:
    explicit CountedUnknown(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            if (destroyed_ != nullptr) {
                *destroyed_ = true;
            }
            delete this;
        }
        return left;
    }
    ULONG refs() const { return refs_; }

private:
    std::atomic<ULONG> refs_{1};
    bool* destroyed_;
};

// The references an interface holds, read by one AddRef and Release.
inline ULONG RefsOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

}  // namespace qn::com::test
