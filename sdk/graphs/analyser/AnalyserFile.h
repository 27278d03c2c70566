// The file an MPEG stream analyser reads: opened read-only, its length asked
// at any time (another program may still be writing it), bytes read at a
// 64-bit position. Reads never move a shared file position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IAnalyserFile {
public:
    virtual ~IAnalyserFile() = default;

    // Opens the file for reading; false when it cannot be opened. Opening an
    // open file keeps it open and succeeds.
    virtual bool Open() = 0;
    // The file's length now; 0 when it is not open.
    virtual uint64_t Length() = 0;
    // Copies up to `count` bytes at `position` to `destination`; the number of
    // bytes copied, fewer at the end of the file, 0 past it or when not open.
    virtual size_t Read(uint64_t position, void* destination, size_t count) = 0;
    virtual void Close() = 0;
};

// A file on disk by its UTF-8 path, opened read-only without keeping others
// from writing it. Small reads are served from a read-ahead buffer of its own.
std::unique_ptr<IAnalyserFile> MakeDiskAnalyserFile(std::string utf8Path);
