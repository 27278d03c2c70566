/*
 * Kernels that record their arguments instead of resizing, collected into one table and variant
 * for a driver to run with. The kernels append a KernelCall to one process-wide list, and the
 * weight builder appends its input fractions to another; both lists are unsynchronised, so use
 * them from one thread. Call ResetSpies() before a run, let the driver work with SpyVariant(),
 * then read the lists. Index and weight tables are copied during the call, while image pointers
 * are kept as bare addresses for comparison. The kernels write neither the destination nor the
 * work buffers.
 */
#include "tests/imaging/bgraresize/SpyKernels.h"

#include <utility>

namespace qn::imaging::testing {

// A function-local static is built on first use, so the list is ready whatever the initialisation
// order of other files. References to its elements stop being valid when a later call makes the
// vector grow.
std::vector<KernelCall>& SpyCalls() {
    static std::vector<KernelCall> calls;
    return calls;
}

std::vector<std::vector<float>>& SpyLanczosFractions() {
    static std::vector<std::vector<float>> fractions;
    return fractions;
}

void ResetSpies() {
    SpyCalls().clear();
    SpyLanczosFractions().clear();
}

namespace {

// True for addresses that are multiples of 32 bytes, the width of an AVX register.
bool Aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31) == 0; }

// Copies h row offsets and w column offsets, because the driver's tables may be gone by the time a
// test looks at them. Both pointers must therefore be valid for the full count.
KernelCall Common(int32_t slot, const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t w, int32_t h,
                  const int32_t* rows, const int32_t* cols) {
    KernelCall c;
    c.slot = slot;
    c.src = src;
    c.dst = dst;
    c.srcStep = srcStep;
    c.dstStep = dstStep;
    c.width = w;
    c.height = h;
    c.rowOffsets.assign(rows, rows + h);
    c.colOffsets.assign(cols, cols + w);
    return c;
}

template <int Slot>
void Nearest(const void* src, void* dst, int32_t dstStep, int32_t w, int32_t h, const int32_t* rows,
             const int32_t* cols, int32_t pixelStride) {
    // Nearest kernels receive no source step, so 0 is recorded in its place.
    KernelCall c = Common(Slot, src, dst, 0, dstStep, w, h, rows, cols);
    c.pixelStride = pixelStride;
    SpyCalls().push_back(std::move(c));
}

template <int Slot>
void Linear(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t w, int32_t h, const int32_t* rows,
            const int32_t* cols, const void* rowW, const void* colW, void* b0, void* b1, int32_t pixelStride,
            int32_t channelMode) {
    KernelCall c = Common(Slot, src, dst, srcStep, dstStep, w, h, rows, cols);
    // Slots 11 and 14 take float weights, one per row and one per column. The other linear slots
    // take 16-bit weights, with one per row but a pair per column, hence 2 * w values.
    if (Slot == 11 || Slot == 14) {
        const float* r = static_cast<const float*>(rowW);
        const float* q = static_cast<const float*>(colW);
        c.rowWeightsF.assign(r, r + h);
        c.colWeightsF.assign(q, q + w);
    } else {
        const uint16_t* r = static_cast<const uint16_t*>(rowW);
        const uint16_t* q = static_cast<const uint16_t*>(colW);
        c.rowWeights16.assign(r, r + h);
        c.colWeights16.assign(q, q + 2 * w);
    }
    c.bufferCount = 2;
    // Also requires the two buffers to differ, so a driver that hands over one buffer twice is
    // recorded as false.
    c.buffersAligned = Aligned(b0) && Aligned(b1) && b0 != b1;
    c.pixelStride = pixelStride;
    c.channelMode = channelMode;
    SpyCalls().push_back(std::move(c));
}

template <int Slot>
void Cubic(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t w, int32_t h, const int32_t* rows,
           const int32_t* cols, const float* rowW, const float* colW, float* b0, float* b1, float* b2, float* b3,
           int32_t pixelStride, int32_t channelMode) {
    KernelCall c = Common(Slot, src, dst, srcStep, dstStep, w, h, rows, cols);
    c.rowWeightsF.assign(rowW, rowW + h);
    c.colWeightsF.assign(colW, colW + w);
    c.bufferCount = 4;
    c.buffersAligned = Aligned(b0) && Aligned(b1) && Aligned(b2) && Aligned(b3);
    c.pixelStride = pixelStride;
    c.channelMode = channelMode;
    SpyCalls().push_back(std::move(c));
}

template <int Slot>
void Lanczos(const void* src, void* dst, int32_t srcStep, int32_t dstStep, int32_t w, int32_t h, const int32_t* rows,
             const int32_t* cols, const float* rowW6, const float* colW6, float* b0, float* b1, float* b2, float* b3,
             float* b4, float* b5, int32_t roiX, int32_t roiY, int32_t availWidth, int32_t availHeight,
             int32_t verticalEnlarge, int32_t pixelStride, int32_t channelMode) {
    KernelCall c = Common(Slot, src, dst, srcStep, dstStep, w, h, rows, cols);
    // Six taps per row and per column, so a call with h = 4 copies 24 row weights.
    c.rowWeightsF.assign(rowW6, rowW6 + 6 * h);
    c.colWeightsF.assign(colW6, colW6 + 6 * w);
    c.bufferCount = 6;
    c.buffersAligned = Aligned(b0) && Aligned(b1) && Aligned(b2) && Aligned(b3) && Aligned(b4) && Aligned(b5);
    c.roiX = roiX;
    c.roiY = roiY;
    c.availWidth = availWidth;
    c.availHeight = availHeight;
    c.verticalEnlarge = verticalEnlarge;
    c.pixelStride = pixelStride;
    c.channelMode = channelMode;
    SpyCalls().push_back(std::move(c));
}

void Weights(const float* fractions, int32_t count, float* weights, const float* table) {
    SpyLanczosFractions().emplace_back(fractions, fractions + count);
    // Makes weights that reveal both tap and fraction: a fraction of 0.25 gives 2.5, 3.5 and so on
    // up to 7.5. A test can then tell from a recorded kernel call which fraction went to which row
    // or column. The table argument plays no part.
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = 0; k < 6; ++k) weights[6 * i + k] = k + 10.0f * fractions[i];
    }
    (void)table;
}

// The template argument has to equal the slot's position in the whole table, as it is what the
// recorded call reports. It also makes each slot a function of its own, so a wrong choice by the
// driver is visible.
const NearestKernelSlots kSpyNearest = {
    {Nearest<0>, Nearest<1>, Nearest<2>, Nearest<3>, Nearest<4>, Nearest<5>, Nearest<6>, Nearest<7>, Nearest<8>}};
const LinearKernelSlots kSpyLinear = {{Linear<9>, Linear<10>, Linear<11>, Linear<12>, Linear<13>, Linear<14>}};
const CubicKernelSlots kSpyCubic = {{Cubic<15>, Cubic<16>, Cubic<17>, Cubic<18>, Cubic<19>, Cubic<20>}};
const LanczosKernelSlots kSpyLanczos = {{Lanczos<21>, Lanczos<22>, Lanczos<23>, Lanczos<24>, Lanczos<25>, Lanczos<26>}};
// Empty braces leave these slots null, so a driver must cope with a table that has no interior
// kernels.
const LanczosInteriorKernelSlots kSpyInterior = {};
const KernelTable kSpyTable = {&kSpyNearest, &kSpyLinear, &kSpyCubic, &kSpyLanczos, &kSpyInterior};
const Lanczos3WeightBuilder kSpyBuilder = {Weights, nullptr, nullptr};
const InterpolationVariant kSpyVariant = {&kSpyTable, &kSpyBuilder, false};

}  // namespace

const InterpolationVariant& SpyVariant() { return kSpyVariant; }

}  // namespace qn::imaging::testing
