/*
 * Serves reads at explicit offsets from an open file or from bytes in memory. No read position is
 * kept, so one read does not depend on another; pread likewise leaves the descriptor's own offset
 * alone.
 */
#include "platform/avfilters/core/ByteSource.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/PlainFiles.h"

namespace qn::av {

std::unique_ptr<FileByteSource> FileByteSource::Open(const std::string& path, int* error, std::string* reason) {
    int ignored = 0;
    std::string ignoredReason;
    if (error == nullptr) {
        error = &ignored;
    }
    if (reason == nullptr) {
        reason = &ignoredReason;
    }
    // Only a regular file, opened without waiting and not through a link.
    const int fd = qn::os::OpenPlainFileToRead(path, reason);
    if (fd < 0) {
        *error = errno != 0 ? errno : EIO;
        return nullptr;
    }
    *error = 0;
    return std::unique_ptr<FileByteSource>(new FileByteSource(fd, path));
}

FileByteSource::~FileByteSource() { ::close(fd_); }

int64_t FileByteSource::Length() {
    struct stat st {};
    // Asked afresh on each call, so a file that is still growing reports its current size.
    if (::fstat(fd_, &st) != 0) {
        return -errno;
    }
    return st.st_size;
}

int64_t FileByteSource::ReadAt(int64_t offset, void* buffer, int64_t size) {
    if (offset < 0 || size < 0) {
        return -EINVAL;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Bytes already read are returned in place of the error; if the error lasts, a read
            // that starts where these end reports it.
            return done > 0 ? done : -errno;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

int64_t MemoryByteSource::ReadAt(int64_t offset, void* buffer, int64_t size) {
    if (offset < 0 || size < 0) {
        return -EINVAL;
    }
    const auto length = static_cast<int64_t>(bytes_.size());
    // Starting at or past the end is no error. The check also keeps the subtraction below
    // positive: length 100, offset 90 and size 64 give 10 bytes.
    if (offset >= length) {
        return 0;
    }
    const int64_t n = std::min(size, length - offset);
    std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(n));
    return n;
}

}  // namespace qn::av
