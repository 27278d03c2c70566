// A kernel table whose every slot records its call (slot, pointers, sizes and
// copies of the tables), and a Lanczos-3 weight builder that records its
// fractions; for driving the general resize driver without real kernels.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/ResizeBgraDrivers.h"
#include "imaging/interp/KernelTable.h"

namespace qn::imaging::testing {

struct KernelCall {
    int32_t slot = -1;
    const void* src = nullptr;
    void* dst = nullptr;
    int32_t srcStep = 0;
    int32_t dstStep = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> rowOffsets;
    std::vector<int32_t> colOffsets;
    std::vector<uint16_t> rowWeights16;  // linear U8/U16
    std::vector<uint16_t> colWeights16;  // pairs
    std::vector<float> rowWeightsF;      // linear F32, cubic t, Lanczos taps (6 a row)
    std::vector<float> colWeightsF;
    int32_t bufferCount = 0;
    bool buffersAligned = true;
    int32_t roiX = -1, roiY = -1, availWidth = -1, availHeight = -1, verticalEnlarge = -1;
    int32_t pixelStride = -1;
    int32_t channelMode = -1;
};

// Calls recorded since the last Reset (tests run single-threaded).
std::vector<KernelCall>& SpyCalls();
std::vector<std::vector<float>>& SpyLanczosFractions();
void ResetSpies();

// Every slot 0..26 filled with a recording kernel, slots 27..32 empty; the
// builder writes weight k = k + 10 * fraction for each fraction.
const InterpolationVariant& SpyVariant();

}  // namespace qn::imaging::testing
