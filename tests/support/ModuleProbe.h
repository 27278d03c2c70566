// Looks at a built module from outside: the symbols it exports, and its own
// DllCanUnloadNow once it is loaded.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/com/Result.h"

namespace qn::test {

// The names `nm -D --defined-only` lists for the file; `ok` is false when nm
// could not be run or failed.
inline std::set<std::string> DefinedDynamicSymbols(const std::string& path, bool* ok) {
    std::set<std::string> symbols;
    FILE* nm = ::popen(("nm -D --defined-only '" + path + "'").c_str(), "r");
    if (nm == nullptr) {
        *ok = false;
        return symbols;
    }
    char line[1024];
    while (std::fgets(line, sizeof(line), nm) != nullptr) {
        std::string text(line);
        text.erase(text.find_last_not_of(" \n") + 1);
        symbols.insert(text.substr(text.rfind(' ') + 1));
    }
    *ok = ::pclose(nm) == 0;
    return symbols;
}

// The module's own DllCanUnloadNow; E_UNEXPECTED when it is not loaded.
inline HRESULT ModuleCanUnloadNow(const std::string& path) {
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) {
        return E_UNEXPECTED;
    }
    auto entry = reinterpret_cast<HRESULT (*)()>(::dlsym(module, "DllCanUnloadNow"));
    ::dlclose(module);
    return entry != nullptr ? entry() : E_UNEXPECTED;
}

}  // namespace qn::test
