// The general interpolating resize driver: argument checks, fall-back to
// simpler kinds for small sources, destination size, per-column and per-row
// offset and weight tables, row buffers, and one call of the variant's kernel
// (one per plane for planar data). All work memory lives for one call.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ResizeBgraDrivers.h"
#include "imaging/core/WorkMemory.h"
#include "imaging/interp/KernelTable.h"

namespace qn::imaging {

constinit const InterpolationVariant kInterpolationVariants[kVariantCount] = {
    {&kKernelTables[0], &kLanczos3WeightBuilders[0], false}, {&kKernelTables[1], &kLanczos3WeightBuilders[1], false},
    {&kKernelTables[2], &kLanczos3WeightBuilders[2], false}, {&kKernelTables[3], &kLanczos3WeightBuilders[3], true},
    {&kKernelTables[4], &kLanczos3WeightBuilders[4], false},
};

namespace {

constexpr double kEpsilon = 0.0000001;

// Truncation toward zero without a library call (the baseline instruction set
// has no rounding instruction); values beyond 2^52 are integral already.
inline double Trunc(double x) {
    if (std::fabs(x) < 4503599627370496.0) return static_cast<double>(static_cast<int64_t>(x));
    return x;
}

// One axis of the mapping: destination extent, first source position and
// step between positions.
struct Axis {
    int32_t count = 0;
    double start = 0.0;
    double step = 0.0;
};

// Destination extent and positions of one axis; 0 or kStatusEmptyDestination.
int32_t MapAxis(int32_t extent, int32_t capacity, double factor, bool nearest, int32_t factorMode, double shift,
                Axis* axis) {
    if (factorMode != 0) {
        // Scale factors: destination pixels per source pixel.
        const double w = extent * factor;
        const double n = Trunc(w + kEpsilon);
        if (n >= capacity) {
            axis->count = capacity;
        } else {
            axis->count = static_cast<int32_t>(n);
            if (axis->count < 1) {
                if (w + kEpsilon < 0.5) return kStatusEmptyDestination;
                axis->count = 1;
            }
        }
        if (nearest) {
            axis->step = 1.0 / factor;
            axis->start = 0.5 * axis->step;  // pixel centres
        } else {
            // Corners: the first column samples column 0, a destination of
            // exactly w columns ends on the region's last column. The step
            // uses the unrounded w, so a capped destination crops.
            axis->step = w > 1.0 ? (extent - 1) / (w - 1.0) : 0.0;
            axis->start = 0.0;
        }
    } else {
        // Source steps: source pixels per destination pixel.
        axis->step = factor;
        if (nearest) {
            const double n = Trunc(extent / factor + kEpsilon);
            axis->count = n < capacity ? static_cast<int32_t>(n) : capacity;
            axis->start = 0.5 * factor;
        } else {
            const double n = Trunc((extent - 1) / factor + kEpsilon);
            axis->count = n < capacity - 1.0 ? static_cast<int32_t>(n) + 1 : capacity;
            axis->start = 0.0;
        }
        if (axis->count < 1) axis->count = 1;
    }
    axis->start += shift;
    return kStatusOk;
}

// trunc(p + 1e-7), limited to 0 .. last.
int32_t IndexAt(double p, int32_t last) {
    const double t = Trunc(p + kEpsilon);
    if (!(t >= 0.0)) return 0;
    if (t > last) return last;
    return static_cast<int32_t>(t);
}

// The work blocks of one call, released together.
class WorkBlocks {
public:
    explicit WorkBlocks(bool prefetch) : prefetch_(prefetch) {}
    ~WorkBlocks() {
        for (int i = 0; i < count_; ++i) FreeAligned(blocks_[i]);
    }
    WorkBlocks(const WorkBlocks&) = delete;
    WorkBlocks& operator=(const WorkBlocks&) = delete;

    // n 32-bit or 16-bit elements; null when the allocator refuses or n is
    // beyond what one block can hold.
    template <typename T>
    T* Get32(int64_t n) {
        static_assert(sizeof(T) == 4);
        return static_cast<T*>(Get(n, 4));
    }
    template <typename T>
    T* Get16(int64_t n) {
        static_assert(sizeof(T) == 2);
        return static_cast<T*>(Get(n, 2));
    }

private:
    void* Get(int64_t n, int64_t width) {
        if (n < 1 || n * width > kMaxAlignedBytes || count_ == kMaxBlocks) return nullptr;
        const int32_t count = static_cast<int32_t>(n);
        void* p = width == 4 ? (prefetch_ ? AllocAligned32Prefetch(count) : AllocAligned32(count))
                             : (prefetch_ ? AllocAligned16Prefetch(count) : AllocAligned16(count));
        if (p != nullptr) blocks_[count_++] = p;
        return p;
    }

    static constexpr int kMaxBlocks = 12;
    bool prefetch_;
    int count_ = 0;
    void* blocks_[kMaxBlocks] = {};
};

// Linear edge rule and 14-bit weight of one position (U8, U16).
struct LinearTap {
    int32_t index;
    uint16_t weight;  // of the second (lower / right) tap
    float fraction;   // the same as a float (F32)
};

// Inlined: returned through memory, its three fields would be stored in
// pieces and read back whole, which stalls on every call.
inline __attribute__((always_inline)) LinearTap LinearTapAt(double p, int32_t last) {
    const int32_t i = IndexAt(p, last);
    if (i == last) return {i - 1, 16384, 1.0f};
    const double v = Trunc((p - i) * 16384.0 + kEpsilon);
    const uint16_t w = static_cast<uint16_t>(v < 0.0 ? 0.0 : (v > 16384.0 ? 16384.0 : v));
    return {i, w, static_cast<float>(p - i)};
}

// Cubic base tap and t of one position; `origin` is the region origin on this
// axis and `extent` the source's full extent.
void CubicTapAt(double p, int32_t origin, int32_t extent, int32_t* base, float* t) {
    const int32_t r = IndexAt(p, extent - origin - 1);
    const int32_t a = origin + r;
    if (a == extent - 1) {
        *base = r - 2;
        *t = 2.0f;
        return;
    }
    int32_t b = r;
    if (a == 0) {
        b = r + 1;
    } else if (a == extent - 2) {
        b = r - 1;
    }
    *base = b;
    *t = static_cast<float>(p - b);
}

bool ValidChannelMode(int32_t channelMode) { return channelMode == 1 || channelMode == 3 || channelMode == 4; }

}  // namespace

int32_t ResizeImageInterpolatedWith(const InterpolationVariant& variant, const void* src, int32_t srcWidth,
                                    int32_t srcHeight, int32_t srcStep, int32_t roiX, int32_t roiY, int32_t roiWidth,
                                    int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                                    double xFactor, double yFactor, double xShift, double yShift, int32_t pixelStride,
                                    int32_t channelMode, int32_t dataType, int32_t planar, int32_t kind,
                                    int32_t factorMode) {
    // 1. Checks, each returning at once, before anything is allocated or written.
    if (src == nullptr || dst == nullptr) return kStatusNullPointer;
    // The type and channel mode index the kernel table: only the accepted values pass.
    if (dataType < kElementU8 || dataType > kElementF32 || !ValidChannelMode(channelMode)) {
        return kStatusBadSize;
    }
    const bool isPlanar = planar != 0;
    const int32_t planeCount = channelMode == 3 ? 3 : 4;
    if (isPlanar) {
        const void* const* srcPlanes = static_cast<const void* const*>(src);
        void* const* dstPlanes = static_cast<void* const*>(dst);
        for (int32_t p = 0; p < planeCount; ++p) {
            if (srcPlanes[p] == nullptr || dstPlanes[p] == nullptr) return kStatusNullPointer;
        }
    }
    if (srcWidth <= 0 || srcHeight <= 0 || roiX < 0 || roiY < 0 || roiWidth <= 0 || roiHeight <= 0) {
        return kStatusBadSize;
    }
    if (roiX >= srcWidth || roiY >= srcHeight) return kStatusRegionOutside;
    if (dstWidth <= 0 || dstHeight <= 0) return kStatusBadSize;
    if (!(xFactor > 0.0) || !(yFactor > 0.0)) return kStatusBadFactor;
    if (kind != kInterpNearest && kind != kInterpLinear && kind != kInterpCubic && kind != kInterpLanczos3) {
        return kStatusBadKind;
    }

    // 2. Small sources fall back to simpler kinds (on the full source size).
    if (kind == kInterpLanczos3 && (srcWidth < 8 || srcHeight < 8)) kind = kInterpCubic;
    if (kind == kInterpCubic && (srcWidth < 4 || srcHeight < 4)) kind = kInterpLinear;
    if (srcWidth < 2 || srcHeight < 2) kind = kInterpNearest;

    // 3. Clip the region to the source.
    if (int64_t{roiX} + roiWidth > srcWidth) roiWidth = srcWidth - roiX;
    if (int64_t{roiY} + roiHeight > srcHeight) roiHeight = srcHeight - roiY;

    // 4. Destination size and positions.
    const bool nearest = kind == kInterpNearest;
    Axis cols, rows;
    int32_t status = MapAxis(roiWidth, dstWidth, xFactor, nearest, factorMode, xShift, &cols);
    if (status != kStatusOk) return status;
    status = MapAxis(roiHeight, dstHeight, yFactor, nearest, factorMode, yShift, &rows);
    if (status != kStatusOk) return status;
    const int32_t W = cols.count;
    const int32_t H = rows.count;

    // Kernel slot, and whether this variant has it.
    int32_t group = nearest                 ? kGroupNearestC3
                    : kind == kInterpLinear ? kGroupLinearCn
                    : kind == kInterpCubic  ? kGroupCubicCn
                                            : kGroupLanczosCn;
    if (isPlanar || channelMode == 1) {
        ++group;
    } else if (nearest && channelMode == 4) {
        group = kGroupNearestC4;
    }
    const int32_t slot = group * 3 + dataType;
    const KernelTable& table = *variant.kernels;
    if (KernelSlotAddress(table, slot) == nullptr) return kStatusBadKind;
    const Lanczos3WeightBuilder* builder = variant.lanczosWeights;
    if (kind == kInterpLanczos3 &&
        (builder == nullptr || (builder->withTable == nullptr && builder->direct == nullptr))) {
        return kStatusBadKind;
    }

    // 5. Element steps. Offsets are int32 element counts: refuse sources whose
    // offsets (with the few rows and columns the kernels read beyond the
    // region) would not fit.
    const int32_t elementShift = dataType;  // element size 1, 2 or 4 bytes
    const int32_t srcStepE = srcStep >> elementShift;
    const int32_t dstStepE = dstStep >> elementShift;
    const int32_t colScale = (isPlanar || channelMode == 1) ? 1 : pixelStride;
    if ((int64_t{srcHeight} + 3) * std::llabs(srcStepE) > INT32_MAX ||
        (int64_t{srcWidth} + 3) * std::llabs(colScale) > INT32_MAX) {
        return kStatusBadSize;
    }
    const int32_t availWidth = srcWidth - roiX;
    const int32_t availHeight = srcHeight - roiY;

    // 6-8. Offset and weight tables: allocated first, rows filled before columns.
    WorkBlocks blocks(variant.prefetchingAllocators);
    int32_t* rowOffsets = blocks.Get32<int32_t>(H);
    if (rowOffsets == nullptr) return kStatusNoMemory;
    int32_t* colOffsets = blocks.Get32<int32_t>(W);
    if (colOffsets == nullptr) return kStatusNoMemory;

    const bool integerLinear = kind == kInterpLinear && dataType != kElementF32;
    void* rowWeights = nullptr;
    void* colWeights = nullptr;
    if (integerLinear) {
        rowWeights = blocks.Get16<uint16_t>(H);
        if (rowWeights == nullptr) return kStatusNoMemory;
        colWeights = blocks.Get16<uint16_t>(int64_t{2} * W);
        if (colWeights == nullptr) return kStatusNoMemory;
    } else if (!nearest) {
        // Linear F32, cubic: float weights; Lanczos-3: the fractions.
        rowWeights = blocks.Get32<float>(H);
        if (rowWeights == nullptr) return kStatusNoMemory;
        colWeights = blocks.Get32<float>(W);
        if (colWeights == nullptr) return kStatusNoMemory;
    }

    double py = rows.start;
    for (int32_t i = 0; i < H; ++i, py += rows.step) {
        int32_t r = 0;
        switch (kind) {
            case kInterpNearest:
                r = IndexAt(py, roiHeight - 1);  // never a row past the region
                break;
            case kInterpLinear: {
                const LinearTap tap = LinearTapAt(py, availHeight - 1);
                r = tap.index;
                if (integerLinear) {
                    static_cast<uint16_t*>(rowWeights)[i] = tap.weight;
                } else {
                    static_cast<float*>(rowWeights)[i] = tap.fraction;
                }
                break;
            }
            case kInterpCubic:
                CubicTapAt(py, roiY, srcHeight, &r, &static_cast<float*>(rowWeights)[i]);
                break;
            default:  // Lanczos-3: the kernel replicates edge rows itself
                r = IndexAt(py, availHeight - 1);
                static_cast<float*>(rowWeights)[i] = static_cast<float>(py - r);
                break;
        }
        rowOffsets[i] = static_cast<int32_t>(int64_t{r} * srcStepE);
    }
    double px = cols.start;
    for (int32_t j = 0; j < W; ++j, px += cols.step) {
        int32_t c = 0;
        switch (kind) {
            case kInterpNearest:
                c = IndexAt(px, roiWidth - 1);  // never a column past the region
                break;
            case kInterpLinear: {
                const LinearTap tap = LinearTapAt(px, availWidth - 1);
                c = tap.index;
                if (integerLinear) {
                    uint16_t* pair = static_cast<uint16_t*>(colWeights) + 2 * int64_t{j};
                    pair[0] = static_cast<uint16_t>(16384 - tap.weight);
                    pair[1] = tap.weight;
                } else {
                    static_cast<float*>(colWeights)[j] = tap.fraction;
                }
                break;
            }
            case kInterpCubic:
                CubicTapAt(px, roiX, srcWidth, &c, &static_cast<float*>(colWeights)[j]);
                break;
            default:
                c = IndexAt(px, availWidth - 1);
                static_cast<float*>(colWeights)[j] = static_cast<float>(px - c);
                break;
        }
        colOffsets[j] = static_cast<int32_t>(int64_t{c} * colScale);
    }

    float* colTaps = nullptr;
    float* rowTaps = nullptr;
    if (kind == kInterpLanczos3) {
        colTaps = blocks.Get32<float>(int64_t{6} * W);
        if (colTaps == nullptr) return kStatusNoMemory;
        rowTaps = blocks.Get32<float>(int64_t{6} * H);
        if (rowTaps == nullptr) return kStatusNoMemory;
        const float* colFractions = static_cast<const float*>(colWeights);
        const float* rowFractions = static_cast<const float*>(rowWeights);
        if (builder->withTable != nullptr) {
            builder->withTable(colFractions, W, colTaps, builder->table);
            builder->withTable(rowFractions, H, rowTaps, builder->table);
        } else {
            builder->direct(colFractions, W, colTaps);
            builder->direct(rowFractions, H, rowTaps);
        }
    }

    // 9. Row buffers: (W + 4) pixels of the processed channels each.
    const int32_t bufferCount = kind == kInterpLinear ? 2 : kind == kInterpCubic ? 4 : nearest ? 0 : 6;
    const int64_t channels = (isPlanar || channelMode == 1) ? 1 : channelMode;
    const int64_t bufferElements = (int64_t{W} + 4) * channels;
    void* buffers[6] = {};
    for (int32_t b = 0; b < bufferCount; ++b) {
        buffers[b] = integerLinear ? static_cast<void*>(blocks.Get16<uint16_t>(bufferElements))
                                   : static_cast<void*>(blocks.Get32<float>(bufferElements));
        if (buffers[b] == nullptr) return kStatusNoMemory;
    }
    float* fb[6];
    for (int32_t b = 0; b < 6; ++b) fb[b] = static_cast<float*>(buffers[b]);

    // 10. Lanczos-3 kernels may rely on rows advancing by at most one when enlarging.
    const int32_t verticalEnlarge = factorMode != 0 ? (yFactor >= 1.0 ? 1 : 0) : (yFactor < 1.0 ? 1 : 0);

    // 11. One kernel call (one per plane).
    const int64_t elementSize = int64_t{1} << elementShift;
    const int32_t callStride = isPlanar ? 0 : pixelStride;
    const int32_t callMode = isPlanar ? 0 : channelMode;
    auto run = [&](const void* origin, void* target) {
        switch (group) {
            case kGroupNearestC3:
            case kGroupNearestC1:
            case kGroupNearestC4:
                table.nearest->slot[slot](origin, target, dstStepE, W, H, rowOffsets, colOffsets, callStride);
                break;
            case kGroupLinearCn:
            case kGroupLinearC1:
                table.linear->slot[slot - 9](origin, target, srcStepE, dstStepE, W, H, rowOffsets, colOffsets,
                                             rowWeights, colWeights, buffers[0], buffers[1], callStride, callMode);
                break;
            case kGroupCubicCn:
            case kGroupCubicC1:
                table.cubic->slot[slot - 15](origin, target, srcStepE, dstStepE, W, H, rowOffsets, colOffsets,
                                             static_cast<const float*>(rowWeights),
                                             static_cast<const float*>(colWeights), fb[0], fb[1], fb[2], fb[3],
                                             callStride, callMode);
                break;
            default:
                table.lanczos->slot[slot - 21](origin, target, srcStepE, dstStepE, W, H, rowOffsets, colOffsets,
                                               rowTaps, colTaps, fb[0], fb[1], fb[2], fb[3], fb[4], fb[5], roiX, roiY,
                                               availWidth, availHeight, verticalEnlarge, callStride, callMode);
                break;
        }
    };
    if (isPlanar) {
        const int64_t planeOffset = int64_t{roiY} * srcStep + int64_t{roiX} * elementSize;
        const void* const* srcPlanes = static_cast<const void* const*>(src);
        void* const* dstPlanes = static_cast<void* const*>(dst);
        for (int32_t p = 0; p < planeCount; ++p) {
            run(static_cast<const uint8_t*>(srcPlanes[p]) + planeOffset, dstPlanes[p]);
        }
    } else {
        const int64_t originOffset = int64_t{roiY} * srcStep + int64_t{roiX} * pixelStride * elementSize;
        run(static_cast<const uint8_t*>(src) + originOffset, dst);
    }
    // 12. The blocks are released on return.
    return kStatusOk;
}

#define QN_INTERPOLATED_VARIANT(name, v)                                                                               \
    int32_t name(const void* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX, int32_t roiY,    \
                 int32_t roiWidth, int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight, \
                 double xFactor, double yFactor, double xShift, double yShift, int32_t pixelStride,                    \
                 int32_t channelMode, int32_t dataType, int32_t planar, int32_t kind, int32_t factorMode) {            \
        return ResizeImageInterpolatedWith(kInterpolationVariants[v], src, srcWidth, srcHeight, srcStep, roiX, roiY,   \
                                           roiWidth, roiHeight, dst, dstStep, dstWidth, dstHeight, xFactor, yFactor,   \
                                           xShift, yShift, pixelStride, channelMode, dataType, planar, kind,           \
                                           factorMode);                                                                \
    }

QN_INTERPOLATED_VARIANT(ResizeImageInterpolated_V0, 0)
QN_INTERPOLATED_VARIANT(ResizeImageInterpolated_V1, 1)
QN_INTERPOLATED_VARIANT(ResizeImageInterpolated_V2, 2)
QN_INTERPOLATED_VARIANT(ResizeImageInterpolated_V3, 3)
QN_INTERPOLATED_VARIANT(ResizeImageInterpolated_V4, 4)

#undef QN_INTERPOLATED_VARIANT

}  // namespace qn::imaging
