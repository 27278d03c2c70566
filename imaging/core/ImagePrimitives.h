// Image primitives: the four image operations of the kit and their dispatch.
//
// Every operation exists in five processor variants (0 generic .. 4 SSSE3).
// The entry points forward their arguments unchanged to the variant named by
// ProcessorVariant, which SelectProcessorVariant sets from the processor's
// identification; before the first selection variant 0 serves.
//
// Status codes: 0 success, negative errors, positive warnings.
#pragma once

#include <atomic>
#include <cstdint>

namespace qn::imaging {

// ---------------------------------------------------------------- status codes

inline constexpr int32_t kStatusOk = 0;
inline constexpr int32_t kStatusBadSize = -6;             // size or region argument out of range
inline constexpr int32_t kStatusNullPointer = -8;         // a required pointer is null
inline constexpr int32_t kStatusNoMemory = -9;            // work memory was not obtained
inline constexpr int32_t kStatusBadKind = -22;            // interpolation kind outside the accepted set
inline constexpr int32_t kStatusBadFactor = -23;          // resize factor not allowed
inline constexpr int32_t kStatusEmptyDestination = -201;  // the destination would be empty
inline constexpr int32_t kStatusRegionOutside = 29;       // warning: region origin outside the source

// SelectProcessorVariant's result: 0 for a processor with CPUID and the vendor
// "GenuineIntel", else 20 (informational only).
inline constexpr int32_t kSelectGenuineIntel = 0;
inline constexpr int32_t kSelectOtherProcessor = 20;

// ---------------------------------------------------------------- shared types

enum InterpolationKind : int32_t {
    kInterpNearest = 1,
    kInterpLinear = 2,
    kInterpCubic = 4,
    kInterpSupersample = 8,
    kInterpLanczos3 = 16,  // 8-bit image resize only
};

inline constexpr int32_t kVariantCount = 5;

// ResizeYuyvImage and ResizeBgraImage: source, source width, height, row step (bytes), region x, y,
// width, height, destination, destination row step (bytes), destination width,
// height, x factor, y factor, interpolation kind.
using ResizeImageFn = int32_t (*)(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep,
                                  int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight, uint8_t* dst,
                                  int32_t dstStep, int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor,
                                  int32_t kind);
// YuyvToBgra: YUYV source, its row step, BGRA destination, its row step, width in
// pixels, height in rows, alpha written as the fourth byte of every pixel.
using YuyvToBgraFn = int32_t (*)(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                                 int32_t height, uint8_t alpha);
// BgraToYuyv: BGRA source, its row step, YUYV destination, its row step, width, height.
using BgraToYuyvFn = int32_t (*)(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                                 int32_t height);

// One operation's variants: slot i holds variant i.
template <typename Fn>
struct VariantTable {
    Fn slot[kVariantCount];
};

extern const VariantTable<ResizeImageFn> kResizeYuyvImageTable;
extern const VariantTable<ResizeImageFn> kResizeBgraImageTable;
extern const VariantTable<YuyvToBgraFn> kYuyvToBgraTable;
extern const VariantTable<BgraToYuyvFn> kBgraToYuyvTable;

// ---------------------------------------------------------------- dispatch

// The process-wide variant index, 0..4; written and read with relaxed atomics.
extern std::atomic<int32_t> ProcessorVariant;

// Detects the processor, stores its variant in ProcessorVariant and returns
// kSelectGenuineIntel or kSelectOtherProcessor.
int32_t SelectProcessorVariant();

// ---------------------------------------------------------------- entry points

int32_t ResizeYuyvImage(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,
                        int32_t roiY, int32_t roiWidth, int32_t roiHeight, uint8_t* dst, int32_t dstStep,
                        int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, int32_t kind);
int32_t ResizeBgraImage(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,
                        int32_t roiY, int32_t roiWidth, int32_t roiHeight, uint8_t* dst, int32_t dstStep,
                        int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, int32_t kind);
int32_t YuyvToBgra(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width, int32_t height,
                   uint8_t alpha);
int32_t BgraToYuyv(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width, int32_t height);

// ---------------------------------------------------------------- variants

#define QN_IMAGING_DECLARE_RESIZE(name)                                                                                \
    int32_t name(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX, int32_t roiY, \
                 int32_t roiWidth, int32_t roiHeight, uint8_t* dst, int32_t dstStep, int32_t dstWidth,                 \
                 int32_t dstHeight, double xFactor, double yFactor, int32_t kind)

QN_IMAGING_DECLARE_RESIZE(ResizeYuyvImage_V0);
QN_IMAGING_DECLARE_RESIZE(ResizeYuyvImage_V1);
QN_IMAGING_DECLARE_RESIZE(ResizeYuyvImage_V2);
QN_IMAGING_DECLARE_RESIZE(ResizeYuyvImage_V3);
QN_IMAGING_DECLARE_RESIZE(ResizeYuyvImage_V4);

QN_IMAGING_DECLARE_RESIZE(ResizeBgraImage_V0);
QN_IMAGING_DECLARE_RESIZE(ResizeBgraImage_V1);
QN_IMAGING_DECLARE_RESIZE(ResizeBgraImage_V2);
QN_IMAGING_DECLARE_RESIZE(ResizeBgraImage_V3);
QN_IMAGING_DECLARE_RESIZE(ResizeBgraImage_V4);

#undef QN_IMAGING_DECLARE_RESIZE

#define QN_IMAGING_DECLARE_YUYV_TO_BGRA(name)                                                                       \
    int32_t name(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width, int32_t height, \
                 uint8_t alpha)
#define QN_IMAGING_DECLARE_BGRA_TO_YUYV(name) \
    int32_t name(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width, int32_t height)

QN_IMAGING_DECLARE_YUYV_TO_BGRA(YuyvToBgra_V0);
QN_IMAGING_DECLARE_YUYV_TO_BGRA(YuyvToBgra_V1);
QN_IMAGING_DECLARE_YUYV_TO_BGRA(YuyvToBgra_V2);
QN_IMAGING_DECLARE_YUYV_TO_BGRA(YuyvToBgra_V3);
QN_IMAGING_DECLARE_YUYV_TO_BGRA(YuyvToBgra_V4);

QN_IMAGING_DECLARE_BGRA_TO_YUYV(BgraToYuyv_V0);
QN_IMAGING_DECLARE_BGRA_TO_YUYV(BgraToYuyv_V1);
QN_IMAGING_DECLARE_BGRA_TO_YUYV(BgraToYuyv_V2);
QN_IMAGING_DECLARE_BGRA_TO_YUYV(BgraToYuyv_V3);
QN_IMAGING_DECLARE_BGRA_TO_YUYV(BgraToYuyv_V4);

#undef QN_IMAGING_DECLARE_YUYV_TO_BGRA
#undef QN_IMAGING_DECLARE_BGRA_TO_YUYV

}  // namespace qn::imaging
