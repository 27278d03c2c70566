// Fuzz target: the recognition of a media file's first bytes, on a file of
// the input's bytes (the MP4 box walk reads beyond the start through it).
#include <algorithm>

#include "fuzz/FuzzTarget.h"
#include "fuzz/graphs/MediaStartSeeds.h"
#include "sdk/graphs/MediaStart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto readAt = [data, size](uint64_t offset, uint8_t* into, size_t count) -> size_t {
        if (offset >= size) return 0;
        const size_t n = std::min<size_t>(count, size - static_cast<size_t>(offset));
        std::copy_n(data + offset, n, into);
        return n;
    };
    const size_t head = std::min(size, qn::graphs::kMediaStartBytes);
    const qn::graphs::MediaStart start = qn::graphs::RecogniseMediaStart({data, head}, size, readAt);
    if (size == 0 && start != qn::graphs::MediaStart::None) {
        __builtin_trap();
    }
    // The same bytes give the same answer, and the name of every answer reads.
    if (qn::graphs::RecogniseMediaStart({data, head}, size, readAt) != start ||
        qn::graphs::MediaStartName(start) == nullptr) {
        __builtin_trap();
    }
    return 0;
}

QN_FUZZ_SEEDS(qn::fuzz::MediaStartSeeds())
