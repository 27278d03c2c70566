/*
 * Answers each read from a sparse picture of the file: the background is laid down first, then the
 * overlapping part of each segment is copied over it in the order of the Put calls, so the last
 * one wins. The length, the read count and the scheduled length changes carry over from one read
 * to the next.
 */
#include "tests/support/MemoryFile.h"

#include <algorithm>
#include <cstring>

namespace qn::test {

MemoryFile::MemoryFile(std::vector<uint8_t> bytes) : length_(bytes.size()) { Put(0, std::move(bytes)); }

void MemoryFile::Put(uint64_t position, std::vector<uint8_t> bytes) {
    segments_.emplace_back(position, std::move(bytes));
}

void MemoryFile::ChangeLengthAfterRead(uint64_t readNumber, uint64_t length) {
    lengthChanges_.emplace_back(readNumber, length);
}

bool MemoryFile::Open() {
    if (refuseOpen_) {
        return false;
    }
    open_ = true;
    return true;
}

size_t MemoryFile::Read(uint64_t position, void* destination, size_t count) {
    if (readLimit_ != 0 && reads_ >= readLimit_) {
        throw ReadLimitExceeded();
    }
    // Reads that get nothing count too (closed file, null destination, position past the end).
    ++reads_;
    size_t n = 0;
    if (open_ && destination != nullptr && position < length_) {
        // The check above keeps this subtraction from wrapping: 8 bytes asked at 6 of a 10-byte
        // file give 4.
        n = static_cast<size_t>(std::min<uint64_t>(count, length_ - position));
        auto* out = static_cast<uint8_t*>(destination);
        if (fill_) {
            fill_(position, out, n);
        } else {
            std::memset(out, 0, n);
        }
        const uint64_t end = position + n;
        for (const auto& [at, bytes] : segments_) {
            const uint64_t from = std::max(at, position);
            // A 4-byte segment at 10 and an 8-byte read at 12 share 12 to 14: two bytes, from the
            // segment's offset 2.
            const uint64_t to = std::min<uint64_t>(at + bytes.size(), end);
            if (from < to) {
                std::memcpy(out + (from - position), bytes.data() + (from - at), static_cast<size_t>(to - from));
            }
        }
    }
    if (keepLog_) {
        log_.push_back({position, count, n});
    }
    // Applied once `n` is settled, so the next read is the first to meet the new length.
    for (const auto& [number, length] : lengthChanges_) {
        if (number == reads_) {
            length_ = length;
        }
    }
    return n;
}

}  // namespace qn::test
