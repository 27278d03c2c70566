// Where a picture file's bytes come from: a file on disk, read piece by piece,
// or bytes in memory (tests and fuzzing). Reads past the end give fewer bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace qn::demo::tga {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Moves the read position to `offset` from the start (it may lie past the end).
    virtual void Seek(uint64_t offset) = 0;
    // Reads up to `size` bytes at the read position and moves past them;
    // the number of bytes read (fewer at the end, 0 past it).
    virtual std::size_t Read(uint8_t* into, std::size_t size) = 0;
};

// A regular file opened for reading (never a link, a FIFO or a device, and
// the open never waits: platform/os/PlainFiles.h); null with the reason in
// *refusal (may be null) when it cannot be opened or is refused.
class FileSource final : public ByteSource {
public:
    static std::unique_ptr<FileSource> Open(const std::string& path, std::string* refusal = nullptr);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    void Seek(uint64_t offset) override { position_ = offset; }
    std::size_t Read(uint8_t* into, std::size_t size) override;

private:
    explicit FileSource(int fd) : fd_(fd) {}
    int fd_;
    uint64_t position_ = 0;
};

// Bytes the caller keeps alive for the source's life.
class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    void Seek(uint64_t offset) override { position_ = offset; }
    std::size_t Read(uint8_t* into, std::size_t size) override;

private:
    const uint8_t* data_;
    std::size_t size_;
    uint64_t position_ = 0;
};

}  // namespace qn::demo::tga
