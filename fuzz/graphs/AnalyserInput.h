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

// Keeps the harness's own code out of libFuzzer's coverage and comparison
// tracing (clang; the replay build has none).
#if defined(__clang__)
#define QN_FUZZ_HARNESS __attribute__((no_sanitize("coverage")))
#else
#define QN_FUZZ_HARNESS
#endif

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

// Where a file in repeat mode holds its content again: over its first
// `head` bytes, and in islands of `island` bytes centred on every multiple of
// `stride`, each island starting with the content's first byte; zeros
// elsewhere. A walk of a stream of tiny packets costs its length in reads of
// a few bytes, so a file of many megabytes holds a stream only where the
// analyser's paths for large files look (the first chunk, the sample, window
// and search positions, reads across a window's end), and zeros, which end a
// walk or a search at once, between.
struct RepeatSpans {
    uint64_t head;
    uint64_t stride;
    uint64_t island;

    // Where island k (from 1) starts.
    uint64_t IslandStart(uint64_t k) const { return k * stride - island / 2; }
};

// The file the analyse and duration targets read: `content` at 0, `length`
// bytes long (0: the content's own, else at most `largest`); past the
// content, zeros or (repeat) the content again within `spans`. It holds no
// copy of the content (the input outlives a run) and keeps no log: each read
// costs only its copy.
class InputFile final : public IAnalyserFile {
public:
    InputFile(const uint8_t* content, size_t size, uint32_t length, bool repeat, uint32_t largest,
              const RepeatSpans& spans)
        : content_(content),
          size_(size),
          length_(length == 0 ? size : length % (uint64_t{largest} + 1)),
          repeat_(repeat && size > 0),
          spans_(spans) {}

    bool Open() override {
        open_ = true;
        return true;
    }
    uint64_t Length() override { return open_ ? length_ : 0; }
    QN_FUZZ_HARNESS size_t Read(uint64_t position, void* destination, size_t count) override {
        if (!open_ || destination == nullptr || position >= length_) {
            return 0;
        }
        const auto n = static_cast<size_t>(std::min<uint64_t>(count, length_ - position));
        auto* out = static_cast<uint8_t*>(destination);
        for (size_t done = 0; done < n;) {
            const uint64_t at = position + done;
            uint64_t base = 0;
            bool content = false;
            const uint64_t end = std::min<uint64_t>(RunEnd(at, &base, &content), position + n);
            const auto run = static_cast<size_t>(end - at);
            if (content) {
                Repeat(at - base, out + done, run);
            } else {
                std::memset(out + done, 0, run);
            }
            done += run;
        }
        return n;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const { return open_; }

private:
    // Where the run of content (*content, repeated from *base) or zeros that
    // holds `at` ends.
    QN_FUZZ_HARNESS uint64_t RunEnd(uint64_t at, uint64_t* base, bool* content) const {
        *content = true;
        if (at < size_) {
            return size_;
        }
        if (repeat_ && at < spans_.head) {
            return spans_.head;
        }
        if (!repeat_ || spans_.stride == 0) {
            *content = false;
            return length_;
        }
        // The island whose start is the last one at or before `at`.
        const uint64_t k = (at + spans_.island / 2) / spans_.stride;
        if (k > 0 && at < spans_.IslandStart(k) + spans_.island) {
            *base = spans_.IslandStart(k);
            return *base + spans_.island;
        }
        *content = false;
        return spans_.IslandStart(k + 1);
    }

    // `count` bytes of the content repeated, from its byte `at` on: one
    // period from the content, then the bytes written so far copied behind
    // themselves (each byte equals the one a period before), so a long run of
    // a short content costs a few copies, not one a period.
    QN_FUZZ_HARNESS void Repeat(uint64_t at, uint8_t* out, size_t count) const {
        const auto from = static_cast<size_t>(at % size_);
        size_t done = std::min(count, size_ - from);
        std::memcpy(out, content_ + from, done);
        if (done < count) {
            const size_t more = std::min(count - done, from);
            std::memcpy(out + done, content_, more);
            done += more;
        }
        while (done < count) {
            const size_t more = std::min(count - done, done - done % size_);
            std::memcpy(out + done, out, more);
            done += more;
        }
    }

    const uint8_t* content_;
    size_t size_;
    uint64_t length_;
    bool repeat_;
    RepeatSpans spans_;
    bool open_ = false;
};

}  // namespace qn::fuzz
