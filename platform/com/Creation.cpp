// Object creation by class id: the classes registered in the process, then the
// registry's in-process servers.
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/com/Registry.h"
#include "platform/com/Runtime.h"
#include "platform/com/ServerRegistration.h"
#include "platform/os/Os.h"

namespace {

// ------------------------------------------------------------------ classes of the process

struct ClassEntry {
    CLSID clsid;
    IUnknown* classObject;  // one reference, held until revoked
};

struct ClassTable {
    std::mutex lock;
    DWORD lastCookie = 0;
    std::map<DWORD, ClassEntry> entries;  // by cookie; the latest registration of a class wins
};

// Never destroyed: modules register their classes from static constructors and
// may revoke them from static destructors in any order.
ClassTable& TheClasses() {
    static auto* table = new ClassTable();
    return *table;
}

// The class object registered for the class, with a reference, or null.
IUnknown* FindClassObject(REFCLSID clsid) {
    ClassTable& table = TheClasses();
    std::lock_guard<std::mutex> g(table.lock);
    for (auto it = table.entries.rbegin(); it != table.entries.rend(); ++it) {
        if (it->second.clsid == clsid) {
            it->second.classObject->AddRef();
            return it->second.classObject;
        }
    }
    return nullptr;
}

// ------------------------------------------------------------------ in-process servers

using GetClassObjectEntry = HRESULT (*)(REFCLSID, REFIID, void**);

struct LoadedModules {
    std::mutex lock;
    std::unordered_map<std::string, GetClassObjectEntry> entries;  // by path; modules stay loaded
};

LoadedModules& TheModules() {
    static auto* modules = new LoadedModules();
    return *modules;
}

// The module path registered for the class; REGDB_E_CLASSNOTREG when there is none.
HRESULT RegisteredServer(REFCLSID clsid, std::string* path) {
    std::wstring text;
    if (const HRESULT hr = qn::com::FindClassServer(clsid, &text); FAILED(hr)) {
        return hr;
    }
    *path = qn::os::WideToUtf8(text);
    return S_OK;
}

// Loads a module once, by its absolute path only (never the loader's search path
// or the working folder), and finds its class-object entry point.
HRESULT LoadServer(REFCLSID clsid, const std::string& path, GetClassObjectEntry* entry) {
    const std::string what = "class " + qn::com::GuidToUtf8(clsid) + ": module '" + path + "'";
    if (path.empty() || path[0] != '/') {
        qn::os::LogLine("COM: " + what + " is not registered by an absolute path; not loaded");
        return CO_E_DLLNOTFOUND;
    }
    LoadedModules& modules = TheModules();
    {
        std::lock_guard<std::mutex> g(modules.lock);
        if (const auto it = modules.entries.find(path); it != modules.entries.end()) {
            *entry = it->second;
            return S_OK;
        }
    }
    // Not under the lock: the module's static constructors may create objects.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        const char* error = ::dlerror();
        qn::os::LogLine("COM: " + what + " does not load: " + (error != nullptr ? error : "unknown error"));
        return CO_E_DLLNOTFOUND;
    }
    auto found = reinterpret_cast<GetClassObjectEntry>(::dlsym(module, "DllGetClassObject"));
    if (found == nullptr) {
        qn::os::LogLine("COM: " + what + " has no DllGetClassObject");
        return CO_E_ERRORINDLL;
    }
    std::lock_guard<std::mutex> g(modules.lock);
    modules.entries.emplace(path, found);
    *entry = found;
    return S_OK;
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, DWORD* cookie) {
    if (cookie == nullptr) {
        return E_POINTER;
    }
    *cookie = 0;
    if (classObject == nullptr) {
        return E_INVALIDARG;
    }
    classObject->AddRef();
    ClassTable& table = TheClasses();
    std::lock_guard<std::mutex> g(table.lock);
    *cookie = ++table.lastCookie;
    table.entries.emplace(*cookie, ClassEntry{clsid, classObject});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    IUnknown* classObject = nullptr;
    {
        ClassTable& table = TheClasses();
        std::lock_guard<std::mutex> g(table.lock);
        const auto it = table.entries.find(cookie);
        if (it == table.entries.end()) {
            return E_INVALIDARG;
        }
        classObject = it->second.classObject;
        table.entries.erase(it);
    }
    classObject->Release();
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if ((context & CLSCTX_INPROC) == 0) {
        return REGDB_E_CLASSNOTREG;  // no servers outside the process
    }
    if (IUnknown* classObject = FindClassObject(clsid)) {
        const HRESULT hr = classObject->QueryInterface(riid, object);
        classObject->Release();
        return hr;
    }
    std::string path;
    if (const HRESULT hr = RegisteredServer(clsid, &path); FAILED(hr)) {
        return hr;
    }
    GetClassObjectEntry entry = nullptr;
    if (const HRESULT hr = LoadServer(clsid, path, &entry); FAILED(hr)) {
        return hr;
    }
    return entry(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (outer != nullptr && riid != IID_IUnknown) {
        return CLASS_E_NOAGGREGATION;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) {
        return hr;
    }
    hr = factory->CreateInstance(outer, riid, object);
    factory->Release();
    return hr;
}
