// Loading of outside libraries by absolute path: by name from one folder, or
// as a given file.
#include <dlfcn.h>

#include <string>

#include "platform/os/Os.h"

namespace qn::os {

std::string ModuleFileName(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
        return std::string();
    }
    std::string_view stem = name;
    constexpr std::string_view kDll = ".dll";
    if (stem.size() >= kDll.size()) {
        std::string tail(stem.substr(stem.size() - kDll.size()));
        for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == kDll) stem = stem.substr(0, stem.size() - kDll.size());
    }
    if (stem.empty() || stem == "." || stem == "..") return std::string();
    return "lib" + std::string(stem) + ".so";
}

std::string ModulePath(const std::string& folder, std::string_view name) {
    const std::string file = ModuleFileName(name);
    // Only an absolute folder: a relative one would follow the working directory.
    if (file.empty() || folder.empty() || folder[0] != '/') return std::string();
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

ModuleHandle LoadModule(const std::string& folder, std::string_view name) {
    const std::string path = ModulePath(folder, name);
    if (path.empty()) return nullptr;
    return LoadModuleFile(path);
}

ModuleHandle LoadModuleFile(const std::string& path) {
    // Only an absolute path: a path with a slash is never looked up on the
    // library search path, and one from the root never follows the working
    // directory.
    if (path.empty() || path[0] != '/') return nullptr;
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetModuleExport(ModuleHandle module, const char* exportName) {
    if (module == nullptr || exportName == nullptr) return nullptr;
    return ::dlsym(module, exportName);
}

bool FreeModule(ModuleHandle module) { return module != nullptr && ::dlclose(module) == 0; }

bool IsModuleLoaded(const std::string& folder, std::string_view name) {
    const std::string path = ModulePath(folder, name);
    if (path.empty()) return false;
    ModuleHandle h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    ::dlclose(h);
    return true;
}

}  // namespace qn::os
