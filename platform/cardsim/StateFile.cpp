#include "platform/cardsim/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/Os.h"

namespace qn::cardsim {

namespace {

void ReportNotRegular(const std::string& path, bool report) {
    if (report) os::LogLine("simulated card: " + path + " is not a regular file; the card starts fresh");
}

}  // namespace

int OpenStateFile(const std::string& path, int flags, bool report) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ReportNotRegular(path, report);
        return -1;
    }
    // Non-blocking, in case something other than a regular file took the
    // name since: the check below then refuses it without waiting for a peer.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        ReportNotRegular(path, report);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace qn::cardsim
