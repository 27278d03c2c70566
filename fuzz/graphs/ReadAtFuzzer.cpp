// Fuzz target: sequences of windowed reads and window loads on a file that
// shrinks or grows between them. The file's bytes tell their position, so
// every byte a read returns is checked against the file.
#include <algorithm>
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/graphs/AnalyserInput.h"
#include "fuzz/graphs/AnalyserSeeds.h"
#include "tests/support/MemoryFile.h"
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"

namespace {

// The file's bytes repeat every 65,521 bytes (a prime: no window or block
// size is a multiple of it, so a byte from the wrong place shows).
constexpr uint32_t kPeriod = 65521;

const std::vector<uint8_t>& Pattern() {
    static const std::vector<uint8_t> pattern = [] {
        std::vector<uint8_t> p(kPeriod);
        for (uint32_t i = 0; i < kPeriod; ++i) {
            p[i] = static_cast<uint8_t>((i * 131) ^ (i >> 7) ^ (i >> 13));
        }
        return p;
    }();
    return pattern;
}

constexpr uint32_t kLongest = 16u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> out(0x7FFF * 128 + 16);
    qn::fuzz::InputReader in(data, size);
    const uint32_t length = in.Word() % (kLongest + 1);
    const uint32_t changeAfter = in.Byte() | (static_cast<uint32_t>(in.Byte()) << 8);
    const uint32_t newLength = in.Word() % (kLongest + 1);
    qn::test::MemoryFile file;
    file.KeepLog(false);
    file.SetLength(length);
    file.SetFill([](uint64_t position, uint8_t* bytes, size_t count) {
        while (count > 0) {
            const size_t at = static_cast<size_t>(position % kPeriod);
            const size_t run = std::min<size_t>(count, kPeriod - at);
            std::memcpy(bytes, Pattern().data() + at, run);
            bytes += run;
            position += run;
            count -= run;
        }
    });
    if (changeAfter != 0) {
        file.ChangeLengthAfterRead(changeAfter, newLength);
    }
    CMpegStreamAnalyser a(file);
    if (!a.OpenFile()) {
        __builtin_trap();
    }
    while (in.RestSize() >= 7) {
        const uint8_t kind = in.Byte();
        const uint64_t position = in.Word() % (uint64_t{kLongest} + 8 * 1048576);
        const uint32_t raw = in.Byte() | (static_cast<uint32_t>(in.Byte()) << 8);
        const uint32_t count = (raw & 0x8000) != 0 ? (raw & 0x7FFF) * 128 : raw;
        if ((kind & 3) == 3) {
            a.LoadNextWindow();
            continue;
        }
        const uint32_t got = a.ReadAt(out.data(), position, count);
        if (got > count) {
            __builtin_trap();
        }
        // Whole periods at once, the ragged ends byte by byte.
        for (uint32_t i = 0; i < got;) {
            const size_t at = static_cast<size_t>((position + i) % kPeriod);
            const uint32_t run = static_cast<uint32_t>(std::min<size_t>(got - i, kPeriod - at));
            if (std::memcmp(out.data() + i, Pattern().data() + at, run) != 0) {
                __builtin_trap();
            }
            i += run;
        }
    }
    a.CloseFile();
    return 0;
}

QN_FUZZ_SEEDS(AnalyserSeeds(AnalyserTarget::ReadAt))
