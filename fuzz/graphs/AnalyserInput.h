// How the analyser's fuzz targets read their input: a few settings bytes
// first, then the content of the file, which a file in memory serves; a
// virtual length lets a short input stand for a file of up to 64 MiB (zeros
// or the content again past its end), so sampling and the large-file paths run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/MemoryFile.h"

namespace qn::fuzz {

inline constexpr uint32_t kLargestFile = 64u << 20;

// Takes the settings from the front of the input; what is missing reads as 0.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(Byte()) << (8 * i);
        }
        return v;
    }
    const uint8_t* Rest() const { return data_ + at_; }
    size_t RestSize() const { return size_ - at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The file: `content` at 0, `length` bytes long (0: the content's own, at
// most `largest`); past the content, zeros or (repeat) the content again.
inline void ShapeFile(test::MemoryFile& file, const uint8_t* content, size_t size, uint32_t length, bool repeat,
                      uint32_t largest = kLargestFile) {
    file.KeepLog(false);
    file.SetLength(length == 0 ? size : length % (largest + 1));
    if (size == 0) {
        return;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(content, content + size);
    if (!repeat) {
        file.Put(0, *bytes);
        return;
    }
    file.SetFill([bytes](uint64_t position, uint8_t* out, size_t count) {
        const size_t n = bytes->size();
        while (count > 0) {
            const size_t at = static_cast<size_t>(position % n);
            const size_t run = std::min(count, n - at);
            std::memcpy(out, bytes->data() + at, run);
            out += run;
            position += run;
            count -= run;
        }
    });
}

}  // namespace qn::fuzz
