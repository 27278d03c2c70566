// A file in memory for the stream analyser's tests and fuzz targets: segments
// of bytes over a procedural fill (so a file of any length costs only its
// segments), a length that changes after given reads, a log of every read,
// and a watchdog that ends a reader that never stops.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "sdk/graphs/analyser/AnalyserFile.h"

namespace qn::test {

// Thrown by a read past the limit set with LimitReads.
class ReadLimitExceeded : public std::runtime_error {
public:
    ReadLimitExceeded() : std::runtime_error("the reader went on past its read limit") {}
};

class MemoryFile : public IAnalyserFile {
public:
    // Bytes of the file at a position; what the segments do not cover.
    using Fill = std::function<void(uint64_t position, uint8_t* out, size_t count)>;

    struct ReadRecord {
        uint64_t position;
        size_t asked;
        size_t got;
    };

    MemoryFile() = default;
    // A file of exactly these bytes.
    explicit MemoryFile(std::vector<uint8_t> bytes);

    void SetLength(uint64_t length) { length_ = length; }
    uint64_t CurrentLength() const { return length_; }
    // Bytes outside the segments (zeros when no fill is set).
    void SetFill(Fill fill) { fill_ = std::move(fill); }
    // Bytes at a position; a later segment covers an earlier one.
    void Put(uint64_t position, std::vector<uint8_t> bytes);
    // After the read of this number (the first read is 1) the file's length
    // becomes `length`.
    void ChangeLengthAfterRead(uint64_t readNumber, uint64_t length);
    // Open fails (a missing or locked file).
    void RefuseOpen(bool refuse) { refuseOpen_ = refuse; }
    // Keeps a record of every read (on at first; fuzz targets turn it off).
    void KeepLog(bool keep) { keepLog_ = keep; }
    // A read after this many throws ReadLimitExceeded.
    void LimitReads(uint64_t reads) { readLimit_ = reads; }

    const std::vector<ReadRecord>& Reads() const { return log_; }
    void ClearLog() { log_.clear(); }
    uint64_t ReadCount() const { return reads_; }
    bool IsOpen() const { return open_; }

    bool Open() override;
    uint64_t Length() override { return open_ ? length_ : 0; }
    size_t Read(uint64_t position, void* destination, size_t count) override;
    void Close() override { open_ = false; }

private:
    uint64_t length_ = 0;
    Fill fill_;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> segments_;
    std::vector<std::pair<uint64_t, uint64_t>> lengthChanges_;  // read number, new length
    std::vector<ReadRecord> log_;
    uint64_t reads_ = 0;
    uint64_t readLimit_ = 0;  // 0: none
    bool keepLog_ = true;
    bool refuseOpen_ = false;
    bool open_ = false;
};

}  // namespace qn::test
