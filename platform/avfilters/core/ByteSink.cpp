#include "platform/avfilters/core/ByteSink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace qn::av {

std::unique_ptr<FileByteSink> FileByteSink::Create(const std::string& path, int* error) {
    int ignored = 0;
    if (error == nullptr) {
        error = &ignored;
    }
    if (path.empty()) {
        *error = ENOENT;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    *error = 0;
    return std::unique_ptr<FileByteSink>(new FileByteSink(fd, path));
}

FileByteSink::~FileByteSink() { Close(); }

int FileByteSink::Close() {
    if (fd_ < 0) {
        return 0;
    }
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
}

int FileByteSink::WriteAt(int64_t offset, const void* data, size_t size) {
    if (fd_ < 0) {
        return -EBADF;
    }
    if (offset < 0) {
        return -EINVAL;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, in + done, size - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        done += static_cast<size_t>(n);
    }
    size_ = std::max(size_, offset + static_cast<int64_t>(size));
    return 0;
}

int MemoryByteSink::WriteAt(int64_t offset, const void* data, size_t size) {
    if (offset < 0) {
        return -EINVAL;
    }
    const size_t end = static_cast<size_t>(offset) + size;
    if (bytes_.size() < end) {
        bytes_.resize(end);
    }
    std::memcpy(bytes_.data() + offset, data, size);
    return 0;
}

}  // namespace qn::av
