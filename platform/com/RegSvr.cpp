// qn-regsvr [-u] MODULE: registers (or with -u removes) the classes a module
// serves, by calling its DllRegisterServer (DllUnregisterServer). The module is
// loaded by its absolute path, so the path it registers is absolute too.
// Exit code 0 on success, 1 when the module refuses, 2 for a usage error or a
// module that cannot be loaded.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/Result.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qn-regsvr [-u] MODULE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    const char* module = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0) {
            unregister = true;
        } else if (module == nullptr && argv[i][0] != '-') {
            module = argv[i];
        } else {
            return Usage();
        }
    }
    if (module == nullptr) {
        return Usage();
    }
    char path[PATH_MAX];
    if (::realpath(module, path) == nullptr) {
        std::fprintf(stderr, "qn-regsvr: %s: %s\n", module, std::strerror(errno));
        return 2;
    }
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "qn-regsvr: %s\n", ::dlerror());
        return 2;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using Entry = HRESULT (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, entryName));
    if (entry == nullptr) {
        std::fprintf(stderr, "qn-regsvr: %s has no %s\n", path, entryName);
        return 2;
    }
    const HRESULT hr = entry();
    if (FAILED(hr)) {
        std::fprintf(stderr, "qn-regsvr: %s of %s failed: 0x%08X\n", entryName, path, static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("%s: %s\n", unregister ? "unregistered" : "registered", path);
    return 0;
}
