// What every fuzz target provides: libFuzzer's entry, and the seed inputs
// its corpus starts from (the replay driver of the regular build runs them
// and mutations of them; `./dev fuzz` writes them out at build time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace qn::fuzz {

using Input = std::vector<uint8_t>;

// Defined by each target's source with QN_FUZZ_SEEDS.
std::vector<Input> TargetSeeds();

}  // namespace qn::fuzz

#define QN_FUZZ_SEEDS(expression) \
    std::vector<::qn::fuzz::Input> qn::fuzz::TargetSeeds() { return expression; }
