// Creating directories with their parents.
#include "platform/os/Os.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>

namespace qn::os {

bool MakeDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::string partial;
    std::size_t pos = 0;
    // Makes each prefix in turn: "/a/b" gives an empty one, which is skipped, then "/a" and
    // "/a/b". Directories already made stay when a later one fails.
    while (pos <= path.size()) {
        const std::size_t next = path.find('/', pos);
        const std::size_t end = next == std::string::npos ? path.size() : next;
        partial = path.substr(0, end);
        if (!partial.empty()) {
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
        if (next == std::string::npos) {
            break;
        }
        pos = next + 1;
    }
    struct stat sb {};
    // EEXIST is also reported for a plain file, so the final path is checked to be a directory.
    return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

}  // namespace qn::os
