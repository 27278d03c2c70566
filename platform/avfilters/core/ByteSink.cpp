/*
 * Writes bytes at explicit offsets, either to a replacement file that takes its name on commit or
 * to a growing memory buffer. The file sink leaves creation, commit and close to the replacement
 * object and writes through its descriptor. The reported size is the highest end reached, so
 * patching earlier bytes does not shrink it.
 */
#include "platform/avfilters/core/ByteSink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace qn::av {

std::unique_ptr<FileByteSink> FileByteSink::Create(const std::string& path, int* error, std::string* reason) {
    std::string ignoredReason;
    if (reason == nullptr) {
        reason = &ignoredReason;
    }
    std::unique_ptr<FileByteSink> sink = CreateUncommitted(path, error, reason);
    if (sink && !sink->Commit(reason)) {
        if (error != nullptr) {
            *error = errno != 0 ? errno : EIO;
        }
        return nullptr;
    }
    return sink;
}

std::unique_ptr<FileByteSink> FileByteSink::CreateUncommitted(const std::string& path, int* error,
                                                              std::string* reason) {
    int ignored = 0;
    std::string ignoredReason;
    if (error == nullptr) {
        error = &ignored;
    }
    if (reason == nullptr) {
        reason = &ignoredReason;
    }
    if (path.empty()) {
        *error = ENOENT;
        *reason = "no file name";
        return nullptr;
    }
    auto file = std::make_unique<qn::os::PlainFileReplacement>();
    // Cleared so that an errno left by an earlier call is not taken for the cause; EINVAL is
    // reported if Create fails without setting one.
    errno = 0;
    if (!file->Create(path, reason)) {
        *error = errno != 0 ? errno : EINVAL;
        return nullptr;
    }
    *error = 0;
    return std::unique_ptr<FileByteSink>(new FileByteSink(std::move(file), path));
}

FileByteSink::~FileByteSink() { Close(); }

bool FileByteSink::Commit(std::string* error) { return file_->Commit(error); }

int FileByteSink::Close() { return file_->Close(); }

int FileByteSink::WriteAt(int64_t offset, const void* data, size_t size) {
    const int fd = file_->Descriptor();
    if (fd < 0) {
        return -EBADF;
    }
    if (offset < 0) {
        return -EINVAL;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    size_t done = 0;
    // pwrite may take fewer bytes than asked: if 4 of 10 are written, the next call writes the
    // other 6 at offset + 4.
    while (done < size) {
        const ssize_t n = ::pwrite(fd, in + done, size - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        done += static_cast<size_t>(n);
    }
    // Reached once all bytes are written, so a failed write leaves the size unchanged. With a size
    // of 500, rewriting 8 bytes at 0 keeps 500.
    size_ = std::max(size_, offset + static_cast<int64_t>(size));
    return 0;
}

int MemoryByteSink::WriteAt(int64_t offset, const void* data, size_t size) {
    if (offset < 0) {
        return -EINVAL;
    }
    const size_t end = static_cast<size_t>(offset) + size;
    // resize fills a gap with zeros: 4 bytes written at offset 10 of an empty sink make 14, the
    // first ten zero.
    if (bytes_.size() < end) {
        bytes_.resize(end);
    }
    std::memcpy(bytes_.data() + offset, data, size);
    return 0;
}

}  // namespace qn::av
