#include "tests/support/ThreadsAsleep.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace qn::test {

namespace {

// The state letter of /proc/self/task/<tid>/stat: after the name, which is in
// parentheses and may hold blanks and parentheses itself. '?' when the thread
// has gone; 'S' for a spinning thread (it counts as asleep).
char StateOf(const std::filesystem::path& task) {
    std::ifstream in(task / "stat");
    std::string line;
    if (!std::getline(in, line)) return '?';
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) return '?';
    if (line.compare(open + 1, close - open - 1, kSpinningThreadName) == 0) return 'S';
    return line[close + 2];
}

}  // namespace

bool OtherThreadsAsleep() {
    const std::string self = std::to_string(static_cast<long>(::syscall(SYS_gettid)));
    const std::string main = std::to_string(static_cast<long>(::getpid()));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        if (task.path().filename() == self || task.path().filename() == main) continue;
        if (StateOf(task.path()) == 'R') return false;
    }
    return !error;
}

bool OtherThreadsSettled(int looks) {
    for (int i = 0; i < looks; ++i) {
        if (i != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!OtherThreadsAsleep()) return false;
    }
    return true;
}

}  // namespace qn::test
