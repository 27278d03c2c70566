// Variant tables, the variant index and the four entry points.
#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ProcessorDetect.h"

namespace qn::imaging {

// Routes each resize and colour-conversion call to one of five builds of the same routine.
// SelectProcessorVariant detects the processor and stores a table index in ProcessorVariant; the
// four entry points load that index on each call and pass their arguments on unchanged. The index
// starts at 0, so calls made before any selection run the _V0 functions. Relaxed ordering is
// enough because the index is the only thing published: the tables are initialised at compile
// time.
constinit std::atomic<int32_t> ProcessorVariant{0};

// Slot i must hold the _Vi function, because the variant number is used directly as the index. The
// same holds for the three tables below.
constinit const VariantTable<ResizeImageFn> kResizeYuyvImageTable = {
    {ResizeYuyvImage_V0, ResizeYuyvImage_V1, ResizeYuyvImage_V2, ResizeYuyvImage_V3, ResizeYuyvImage_V4}};
constinit const VariantTable<ResizeImageFn> kResizeBgraImageTable = {
    {ResizeBgraImage_V0, ResizeBgraImage_V1, ResizeBgraImage_V2, ResizeBgraImage_V3, ResizeBgraImage_V4}};
constinit const VariantTable<YuyvToBgraFn> kYuyvToBgraTable = {
    {YuyvToBgra_V0, YuyvToBgra_V1, YuyvToBgra_V2, YuyvToBgra_V3, YuyvToBgra_V4}};
constinit const VariantTable<BgraToYuyvFn> kBgraToYuyvTable = {
    {BgraToYuyv_V0, BgraToYuyv_V1, BgraToYuyv_V2, BgraToYuyv_V3, BgraToYuyv_V4}};

namespace {

// Detection result on this machine, packed as variant | result << 8; -1 until
// first computed. Only the processor's own source is cached.
std::atomic<int32_t> gCachedSelection{-1};

int32_t Detect() {
    const int32_t variant = VariantForProcessorType(DetectProcessorType());
    // HasCpuid comes first so that the vendor check is skipped on a processor without CPUID.
    const int32_t result = (HasCpuid() && IsGenuineIntel()) ? kSelectGenuineIntel : kSelectOtherProcessor;
    return variant | (result << 8);
}

int32_t CurrentVariant() {
    // Loaded once, so the value that passes the range check is the value used as the index.
    const int32_t v = ProcessorVariant.load(std::memory_order_relaxed);
    // Only SelectProcessorVariant and the test hooks store it, always 0..4.
    return (v >= 0 && v < kVariantCount) ? v : 0;
}

}  // namespace

int32_t SelectProcessorVariant() {
    int32_t selection;
    if (HardwareSourceActive()) {
        selection = gCachedSelection.load(std::memory_order_relaxed);
        // Two threads can both find -1 here; each then runs Detect and stores its own result.
        if (selection < 0) {
            selection = Detect();
            gCachedSelection.store(selection, std::memory_order_relaxed);
        }
    } else {
        selection = Detect();
    }
    const int32_t forced = ForcedProcessorVariant();
    // A forced variant replaces only the table index. The return value still reports the detected
    // processor: a selection of 0x103 stores variant 3 and returns 1, and with variant 0 forced it
    // still returns 1.
    ProcessorVariant.store(forced >= 0 ? forced : (selection & 0xFF), std::memory_order_relaxed);
    return selection >> 8;
}

int32_t ResizeYuyvImage(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,
                        int32_t roiY, int32_t roiWidth, int32_t roiHeight, uint8_t* dst, int32_t dstStep,
                        int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, int32_t kind) {
    return kResizeYuyvImageTable.slot[CurrentVariant()](src, srcWidth, srcHeight, srcStep, roiX, roiY, roiWidth,
                                                        roiHeight, dst, dstStep, dstWidth, dstHeight, xFactor, yFactor,
                                                        kind);
}

int32_t ResizeBgraImage(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,
                        int32_t roiY, int32_t roiWidth, int32_t roiHeight, uint8_t* dst, int32_t dstStep,
                        int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, int32_t kind) {
    return kResizeBgraImageTable.slot[CurrentVariant()](src, srcWidth, srcHeight, srcStep, roiX, roiY, roiWidth,
                                                        roiHeight, dst, dstStep, dstWidth, dstHeight, xFactor, yFactor,
                                                        kind);
}

int32_t YuyvToBgra(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width, int32_t height,
                   uint8_t alpha) {
    return kYuyvToBgraTable.slot[CurrentVariant()](src, srcStep, dst, dstStep, width, height, alpha);
}

int32_t BgraToYuyv(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width, int32_t height) {
    return kBgraToYuyvTable.slot[CurrentVariant()](src, srcStep, dst, dstStep, width, height);
}

}  // namespace qn::imaging
