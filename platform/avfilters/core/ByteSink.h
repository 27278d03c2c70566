// Random-access output of the writers: the file writer's input offers this
// interface (write at an offset, size), and a multiplexer writes through an
// AVIOContext over it (SinkIo.h), so headers and indexes are patched in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/PlainFiles.h"

namespace qn::av {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes `size` bytes at `offset` (past the end extends the file): 0 or a
    // negative errno value.
    virtual int WriteAt(int64_t offset, const void* data, size_t size) = 0;
    // The size written so far (the highest offset reached).
    virtual int64_t Size() = 0;
};

// A file written for a name: only a new name or a regular file is written,
// never through a link, into a FIFO or onto a device (platform/os/PlainFiles.h).
// The file is made beside the name and takes it at once (Create) or at Commit
// (CreateUncommitted); one let go before it took the name takes nothing: the
// name keeps what it held and the new file is removed.
class FileByteSink final : public ByteSink {
public:
    // Null with `*error` set to the errno value (EINVAL, ELOOP or EISDIR for
    // a name of the wrong kind, EACCES for a read-only file) and `*reason`
    // (may be null) to a text when the file cannot be made; nothing is made
    // then. An empty path gives ENOENT.
    static std::unique_ptr<FileByteSink> Create(const std::string& path, int* error, std::string* reason = nullptr);
    static std::unique_ptr<FileByteSink> CreateUncommitted(const std::string& path, int* error,
                                                           std::string* reason = nullptr);
    ~FileByteSink() override;
    FileByteSink(const FileByteSink&) = delete;
    FileByteSink& operator=(const FileByteSink&) = delete;

    int WriteAt(int64_t offset, const void* data, size_t size) override;
    int64_t Size() override { return size_; }
    // Gives the file the name (once): false with the reason when the name
    // may not be written any more (the file is removed then).
    bool Commit(std::string* error);
    // Closes the file: 0 or the errno value of a failed close.
    int Close();
    const std::string& Path() const { return path_; }

private:
    FileByteSink(std::unique_ptr<qn::os::PlainFileReplacement> file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}
    std::unique_ptr<qn::os::PlainFileReplacement> file_;
    std::string path_;
    int64_t size_ = 0;
};

// Bytes collected in memory.
class MemoryByteSink final : public ByteSink {
public:
    int WriteAt(int64_t offset, const void* data, size_t size) override;
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace qn::av
