// The folder of the named objects of this user and namespace, and the file
// names object names are escaped to.
#include "platform/os/Os.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace qn::os {

std::string EscapeObjectName(std::string_view name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        }
    }
    if (out.size() > 200) {
        // Long names keep a readable head and a hash of the whole.
        uint64_t h = 1469598103934665603ull;
        for (char c : name) {
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        char tail[24];
        std::snprintf(tail, sizeof(tail), "~%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 180) + tail;
    }
    return "o_" + out;
}

std::wstring ApplicationObjectName(std::wstring_view name) {
    if (name.empty()) return std::wstring();
    std::wstring scoped(kApplicationNamePrefix);
    scoped.append(name);
    return scoped;
}

std::string ObjectDirectory() {
    static std::mutex lock;
    static std::string cachedFor;
    static std::string cached;
    const char* nsEnv = std::getenv("QN_OS_NAMESPACE");
    const std::string ns = nsEnv != nullptr ? nsEnv : "";
    std::lock_guard<std::mutex> g(lock);
    if (!cached.empty() && cachedFor == ns) {
        return cached;
    }
    struct stat sb {};
    const char* base =
        (::stat("/dev/shm", &sb) == 0 && S_ISDIR(sb.st_mode) && ::access("/dev/shm", W_OK) == 0) ? "/dev/shm" : "/tmp";
    std::string dir = std::string(base) + "/quarnel-" + std::to_string(::getuid());
    if (!ns.empty()) {
        dir += "-" + EscapeObjectName(ns).substr(2);
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::string();
    }
    // The folder must be ours and private, never a link planted by someone else.
    if (::lstat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode) || sb.st_uid != ::getuid() || (sb.st_mode & 0077) != 0) {
        return std::string();
    }
    cachedFor = ns;
    cached = dir;
    return dir;
}

}  // namespace qn::os
