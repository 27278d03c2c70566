/*
 * Serves the classes of a module's factory table through four C entry points. A class request
 * looks up one table entry and builds a factory from it, while registering and unregistering both
 * turn the whole table into server records first. Registering also needs the module's own path,
 * and the unload answer rests on the module's object and lock counts.
 */
#include "platform/com/ModuleEntry.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/os/Os.h"

namespace qn::com {

namespace {

std::vector<ServerClass> ServerClasses() {
    std::vector<ServerClass> classes;
    for (std::size_t i = 0; i < kModuleFactoryCount; ++i) {
        const FactoryEntry& e = kModuleFactories[i];
        classes.push_back(ServerClass{e.clsid, e.name, e.filter, e.extensions});
    }
    return classes;
}

}  // namespace

std::wstring ModulePath() {
    Dl_info info{};
    // dladdr maps the address of a function in this module to the file that holds it, so the
    // result is the module's path and not the host program's.
    if (::dladdr(reinterpret_cast<void*>(&DllGetClassObject), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) == nullptr) {
        return {};
    }
    return os::Utf8ToWide(resolved);
}

}  // namespace qn::com

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    const qn::com::FactoryEntry* entry =
        qn::com::FindFactoryEntry(qn::com::kModuleFactories, qn::com::kModuleFactoryCount, clsid);
    if (entry == nullptr) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return qn::com::CreateClassFactory(*entry, riid, object);
}

HRESULT DllCanUnloadNow() {
    return qn::com::ModuleObjectCount() == 0 && qn::com::ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer() {
    const std::wstring path = qn::com::ModulePath();
    // Without a path nothing is written.
    if (path.empty()) {
        return E_FAIL;
    }
    const std::vector<qn::com::ServerClass> classes = qn::com::ServerClasses();
    return qn::com::RegisterServerClasses(path, classes.data(), classes.size());
}

HRESULT DllUnregisterServer() {
    const std::vector<qn::com::ServerClass> classes = qn::com::ServerClasses();
    return qn::com::UnregisterServerClasses(classes.data(), classes.size());
}
