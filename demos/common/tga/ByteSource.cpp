/*
 * Both sources keep a 64-bit position that Seek sets unchecked and Read advances by what it
 * delivered, so a position past the end shows only as a read of 0 bytes.
 */
#include "demos/common/tga/ByteSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/os/PlainFiles.h"

namespace qn::demo::tga {

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, std::string* refusal) {
    const int fd = qn::os::OpenPlainFileToRead(path, refusal);
    if (fd < 0) return nullptr;
    return std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::~FileSource() { ::close(fd_); }

std::size_t FileSource::Read(uint8_t* into, std::size_t size) {
    // pread takes a signed offset: a larger position would turn negative in the cast.
    constexpr auto kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    std::size_t done = 0;
    while (done < size && position_ < kMaxOffset) {
        const ssize_t n = ::pread(fd_, into + done, size - done, static_cast<off_t>(position_));
        // Interrupted before any byte came, so try again; other errors end the read with the bytes
        // so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        position_ += static_cast<uint64_t>(n);
    }
    return done;
}

std::size_t MemorySource::Read(uint8_t* into, std::size_t size) {
    if (position_ >= size_) return 0;
    const std::size_t n = std::min<std::size_t>(size, size_ - static_cast<std::size_t>(position_));
    if (n > 0) std::memcpy(into, data_ + position_, n);
    position_ += n;
    return n;
}

}  // namespace qn::demo::tga
