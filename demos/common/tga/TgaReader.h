// The TGA picture reader of the demo programs: a Truevision TGA file
// (uncompressed or run-length-encoded true colour, 16, 24 or 32 bits a pixel,
// either origin) into a 32-bit bitmap of 0xAARRGGBB pixels, rows top to
// bottom, in which black pixels are transparent (0). It opens no window: the
// message for a file that does not open and the beep for a short read go
// through hooks the program sets.
//
// Every header field is taken as untrusted: sizes are computed in 64 bits,
// a picture of no area or of more than 8192 x 8192 pixels is refused like an
// unsupported type, bytes the file does not hold stay 0 (transparent), and
// the end of run-length data ends the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demos/common/tga/ByteSource.h"

namespace qn::demo::tga {

// A 32-bit picture: width x height pixels of 0xAARRGGBB, the top row first.
class Bitmap {
public:
    Bitmap() = default;
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    bool Empty() const { return pixels_ == nullptr; }
    const uint32_t* Pixels() const { return pixels_.get(); }
    uint32_t Pixel(uint32_t x, uint32_t y) const { return pixels_.get()[std::size_t{y} * width_ + x]; }

    // A cleared picture of that size; an empty bitmap when the memory is not there.
    static Bitmap Cleared(uint32_t width, uint32_t height);
    uint32_t* MutablePixels() { return pixels_.get(); }

private:
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::unique_ptr<uint32_t, Free> pixels_;
};

// The results of a load.
inline constexpr int kTgaNotOpened = 0;      // the file did not open (or no memory for the picture)
inline constexpr int kTgaLoaded = 1;         // the bitmap holds the picture
inline constexpr int kTgaUnsupported = 255;  // a type other than 2 or 10, or a size refused

// The largest picture taken: 8192 x 8192 pixels.
inline constexpr uint64_t kTgaMaxPixels = uint64_t{8192} * 8192;

// How the program is told of a file that does not open (the path) and of a
// file shorter than its header claims.
struct TgaHooks {
    std::function<void(const std::string& path)> cannotOpen;
    std::function<void()> shortRead;
};

// Destination index tables: entry k is the source column (row) that
// destination column (row) k takes, k x source / destination in integers
// (the identity at equal sizes).
std::vector<uint32_t> IndexTable(uint32_t source, uint32_t destination);

class TgaReader {
public:
    TgaReader() = default;
    explicit TgaReader(TgaHooks hooks) : hooks_(std::move(hooks)) {}

    // Reads the file at `path` into `bitmap`: kTgaLoaded, kTgaUnsupported
    // (bitmap untouched) or kTgaNotOpened (the path goes to the hook).
    int Load(const std::string& path, Bitmap& bitmap) const;
    // The same over bytes in memory.
    int Load(const uint8_t* data, std::size_t size, Bitmap& bitmap) const;
    // The same over any byte source.
    int Load(ByteSource& source, Bitmap& bitmap) const;

private:
    TgaHooks hooks_;
};

}  // namespace qn::demo::tga
