// The running executable's folder and title.
#include "platform/os/Os.h"

#include <string>

#include <unistd.h>

namespace qn::os {

namespace {
std::string ExecutablePath() {
    char buf[4096];
    // readlink adds no terminating zero, so n alone sets the length of the string.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        return std::string();
    }
    return std::string(buf, static_cast<std::size_t>(n));
}
}  // namespace

std::string HostProgramFolder() {
    const std::string path = ExecutablePath();
    const std::size_t slash = path.find_last_of('/');
    // "/opt/kit/play" gives "/opt/kit". A failed readlink leaves an empty path, which has no slash
    // and stays empty.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string HostProgramFileName() {
    const std::string path = ExecutablePath();
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HostProgramTitle() {
    std::string path = HostProgramFileName();
    const std::size_t dot = path.find_last_of('.');
    // A dot at index 0 belongs to the name: ".tool" stays whole, while "play.x86.bin" becomes
    // "play.x86".
    if (dot != std::string::npos && dot > 0) {
        path = path.substr(0, dot);
    }
    return path;
}

}  // namespace qn::os
