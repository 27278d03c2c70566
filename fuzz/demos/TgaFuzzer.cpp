// Fuzz target: the TGA reader's load from memory. The result is 0, 1 or 255;
// a refused file leaves the earlier picture; a loaded one has the header's
// size and every pixel either 0 or not black.
#include <cstring>

#include "demos/common/tga/TgaReader.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/demos/TgaSeeds.h"

namespace {

uint16_t HeaderWord(const uint8_t* data, size_t size, size_t at) {
    const uint8_t low = at < size ? data[at] : 0;
    const uint8_t high = at + 1 < size ? data[at + 1] : 0;
    return static_cast<uint16_t>(low | high << 8);
}

// The pixels checked of a large picture (its first rows).
constexpr size_t kCheckedPixels = size_t{1} << 16;
// Pictures of more pixels are left to the reader's tests: under the address
// checker their buffers are fresh mappings whose shadow is written anew at
// each run, and the fuzzer would spend its time there (sizes above what the
// reader takes are refused before any allocation, and stay in).
constexpr uint64_t kLargestFuzzedPixels = uint64_t{1} << 14;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qn::demo::tga;
    static const uint8_t kEarlier[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20, 1, 2, 3};
    Bitmap bitmap;
    const TgaReader reader;
    if (reader.Load(kEarlier, sizeof kEarlier, bitmap) != kTgaLoaded || bitmap.Pixel(0, 0) != 0xFF030201u) {
        __builtin_trap();
    }
    const uint64_t area = uint64_t{HeaderWord(data, size, 12)} * HeaderWord(data, size, 14);
    if (area > kLargestFuzzedPixels && area <= kTgaMaxPixels) return 0;
    // Bytes of exactly the input's size, so that a read past them is seen.
    const int result = reader.Load(data, size, bitmap);
    if (result == kTgaLoaded) {
        if (bitmap.Width() != HeaderWord(data, size, 12) || bitmap.Height() != HeaderWord(data, size, 14)) {
            __builtin_trap();
        }
        const size_t pixels = size_t{bitmap.Width()} * bitmap.Height();
        const uint32_t* p = bitmap.Pixels();
        for (size_t i = 0; i < pixels && i < kCheckedPixels; ++i) {
            if (p[i] != 0 && (p[i] & 0x00FFFFFFu) == 0) __builtin_trap();
        }
    } else if (result == kTgaUnsupported || result == kTgaNotOpened) {
        if (bitmap.Width() != 1 || bitmap.Height() != 1 || bitmap.Pixel(0, 0) != 0xFF030201u) __builtin_trap();
    } else {
        __builtin_trap();
    }
    return 0;
}

QN_FUZZ_SEEDS(TgaSeeds())
