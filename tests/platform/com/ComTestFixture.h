// Fixtures of the component-object tests: a registry of the test's own in a
// temporary folder, a log capture, and a counted object.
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

namespace qn::com::test {

// Points QN_COM_REGISTRY at a file in a fresh temporary folder for the life of
// the fixture (child processes inherit it).
class TempRegistry {
public:
    TempRegistry() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qn-com-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            folder_ = pattern;
        }
        path_ = folder_ + "/registry";
        ::setenv("QN_COM_REGISTRY", path_.c_str(), 1);
    }
    ~TempRegistry() {
        ::unsetenv("QN_COM_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

    std::string Contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const std::string& contents) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << contents;
    }

private:
    std::string folder_;
    std::string path_;
};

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
