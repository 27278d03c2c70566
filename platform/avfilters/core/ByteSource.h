// Random-access input of the parsers: the file source's output offers this
// pull interface (length, read at an offset), and the demultiplexer reads it
// through an AVIOContext (SourceIo.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qn::av {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Total length in bytes; negative when it is not known.
    virtual int64_t Length() = 0;
    // Reads up to `size` bytes at `offset` into `buffer`: the count read (less
    // than `size` only at the end, 0 at or past it) or a negative errno value.
    // Safe to call from several threads at once.
    virtual int64_t ReadAt(int64_t offset, void* buffer, int64_t size) = 0;
    // False for a stream read once in order (StreamPipe.h): libavformat never
    // asks it to seek.
    virtual bool Seekable() const { return true; }
};

// A regular file opened for reading (platform/os/PlainFiles.h: never a
// link, a FIFO or a device, and the open never waits).
class FileByteSource final : public ByteSource {
public:
    // Null with `*error` set to the errno value and `*reason` (may be null)
    // to a text when the file cannot be opened or is refused (a missing file
    // gives ENOENT, a folder EISDIR, a symbolic link ELOOP, a FIFO or a
    // device EINVAL).
    static std::unique_ptr<FileByteSource> Open(const std::string& path, int* error, std::string* reason = nullptr);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    int64_t Length() override;
    int64_t ReadAt(int64_t offset, void* buffer, int64_t size) override;
    const std::string& Path() const { return path_; }

private:
    FileByteSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// Bytes held in memory.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int64_t Length() override { return static_cast<int64_t>(bytes_.size()); }
    int64_t ReadAt(int64_t offset, void* buffer, int64_t size) override;

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace qn::av
