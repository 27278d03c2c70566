// Random-access output of the writers: the file writer's input offers this
// interface (write at an offset, size), and a multiplexer writes through an
// AVIOContext over it (SinkIo.h), so headers and indexes are patched in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// A file created (or emptied) for writing.
class FileByteSink final : public ByteSink {
public:
    // Null with `*error` set to the errno value when the file cannot be
    // created; nothing is created then. An empty path gives ENOENT.
    static std::unique_ptr<FileByteSink> Create(const std::string& path, int* error);
    ~FileByteSink() override;
    FileByteSink(const FileByteSink&) = delete;
    FileByteSink& operator=(const FileByteSink&) = delete;

    int WriteAt(int64_t offset, const void* data, size_t size) override;
    int64_t Size() override { return size_; }
    // Closes the file: 0 or the errno value of a failed close.
    int Close();
    const std::string& Path() const { return path_; }

private:
    FileByteSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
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
