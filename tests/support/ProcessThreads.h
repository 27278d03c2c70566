// How many threads this process has now (the entries of /proc/self/task):
// for tests that check a close leaves no thread of its own behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <system_error>

namespace qn::test {

inline std::size_t ProcessThreads() {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return n;
}

}  // namespace qn::test
