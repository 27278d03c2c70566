/*
 * Points the process at a simulated card of its own through environment variables, and arranges
 * for the card's folder to be removed at exit.
 */
#include "bench/engine/BenchCardEnvironment.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qn::bench {

namespace {
std::string& Folder() {
    static std::string folder;
    return folder;
}
}  // namespace

void UseOwnSimulatedCard(const char* name, bool manualClock) {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string ns = std::string(name) + "-" + std::to_string(::getpid());
    ::setenv("QN_OS_NAMESPACE", ns.c_str(), 1);
    ::setenv("QN_SIM_NAMESPACE", ns.c_str(), 1);
    ::setenv("QN_SIM_CARDS", "1", 1);
    if (manualClock) ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1);
    // mkdtemp replaces the X's in place, so afterwards `pattern` holds the real path.
    std::string pattern = "/tmp/qn-" + std::string(name) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    // Folder() is first used before atexit, so its string outlives the handler that reads it.
    Folder() = pattern;
    ::setenv("QN_SIM_STATE_DIR", pattern.c_str(), 1);
    ::setenv("QN_LOG_DIR", pattern.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
    });
}

}  // namespace qn::bench
