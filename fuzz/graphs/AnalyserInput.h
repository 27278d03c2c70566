// How the analyser's fuzz targets read their input: a few settings bytes
// first, then the content of the file, which a file in memory serves; a
// virtual length lets a short input stand for a file of many megabytes
// (zeros or the content again past its end), so sampling and the large-file
// paths run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sdk/graphs/analyser/AnalyserFile.h"

namespace qn::fuzz {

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

// The file the analyse and duration targets read: `content` at 0, `length`
// bytes long (0: the content's own, else at most `largest`); past the
// content, zeros or (repeat) the content again. It holds no copy of the
// content (the input outlives a run) and keeps no log: the targets walk
// files of megabytes in reads of a few bytes, and each read costs only its
// copy.
class InputFile final : public IAnalyserFile {
public:
    InputFile(const uint8_t* content, size_t size, uint32_t length, bool repeat, uint32_t largest)
        : content_(content),
          size_(size),
          length_(length == 0 ? size : length % (uint64_t{largest} + 1)),
          repeat_(repeat && size > 0) {}

    bool Open() override {
        open_ = true;
        return true;
    }
    uint64_t Length() override { return open_ ? length_ : 0; }
    size_t Read(uint64_t position, void* destination, size_t count) override {
        if (!open_ || destination == nullptr || position >= length_) {
            return 0;
        }
        const auto n = static_cast<size_t>(std::min<uint64_t>(count, length_ - position));
        auto* out = static_cast<uint8_t*>(destination);
        for (size_t left = n; left > 0;) {
            size_t run = left;
            if (repeat_) {
                const auto at = static_cast<size_t>(position % size_);
                run = std::min(left, size_ - at);
                std::memcpy(out, content_ + at, run);
            } else if (position < size_) {
                run = std::min<size_t>(left, size_ - static_cast<size_t>(position));
                std::memcpy(out, content_ + position, run);
            } else {
                std::memset(out, 0, run);
            }
            out += run;
            position += run;
            left -= run;
        }
        return n;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const { return open_; }

private:
    const uint8_t* content_;
    size_t size_;
    uint64_t length_;
    bool repeat_;
    bool open_ = false;
};

}  // namespace qn::fuzz
