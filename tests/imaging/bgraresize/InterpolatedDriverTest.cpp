// The general interpolating resize driver, observed through a kernel table of
// recording kernels: slot selection, fall-backs, check order, the size rule,
// the offset and weight tables, work memory and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ResizeBgraDrivers.h"
#include "imaging/core/WorkMemory.h"
#include "tests/imaging/bgraresize/SpyKernels.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using testing::AllocatorSpy;
using testing::KernelCall;
using testing::ResetSpies;
using testing::SpyCalls;
using testing::SpyVariant;

// Memory the recording kernels never read; big enough to stand for any image.
uint8_t gSource[4096];
uint8_t gTarget[4096];

// The driver's 22 arguments with defaults: a 16x16 interleaved BGRA-like
// image, linear, scale factors 1.
struct Args {
    const void* src = gSource;
    int32_t srcWidth = 16, srcHeight = 16, srcStep = 64;
    int32_t roiX = 0, roiY = 0, roiWidth = 16, roiHeight = 16;
    void* dst = gTarget;
    int32_t dstStep = 256, dstWidth = 64, dstHeight = 64;
    double xFactor = 1.0, yFactor = 1.0, xShift = 0.0, yShift = 0.0;
    int32_t pixelStride = 4, channelMode = 3, dataType = 0, planar = 0, kind = kInterpLinear;
    int32_t factorMode = 1;

    int32_t Run(const InterpolationVariant& v) const {
        return ResizeImageInterpolatedWith(v, src, srcWidth, srcHeight, srcStep, roiX, roiY, roiWidth, roiHeight, dst,
                                           dstStep, dstWidth, dstHeight, xFactor, yFactor, xShift, yShift, pixelStride,
                                           channelMode, dataType, planar, kind, factorMode);
    }
    int32_t Spy() const {
        ResetSpies();
        return Run(SpyVariant());
    }
};

// Plane pointer arrays for planar calls.
uint8_t gPlanes[4][4096];
uint8_t gDstPlanes[4][4096];
const void* gSrcPlaneList[4] = {gPlanes[0], gPlanes[1], gPlanes[2], gPlanes[3]};
void* gDstPlaneList[4] = {gDstPlanes[0], gDstPlanes[1], gDstPlanes[2], gDstPlanes[3]};

Args Planar(Args a) {
    a.planar = 1;
    a.src = gSrcPlaneList;
    a.dst = gDstPlaneList;
    return a;
}

// ---------------------------------------------------------------- slot selection

struct SlotCase {
    int32_t kind, channelMode, planar, dataType;
    int32_t slot, calls;
};

TEST(ImagingInterpolatedDriver, SlotFollowsKindChannelModePlanarAndType) {
    const SlotCase cases[] = {
        {1, 3, 0, 0, 0, 1},  {1, 3, 0, 1, 1, 1},   {1, 3, 0, 2, 2, 1},   {1, 1, 0, 0, 3, 1},   {1, 1, 0, 2, 5, 1},
        {1, 4, 0, 0, 6, 1},  {1, 4, 0, 2, 8, 1},   {1, 3, 1, 0, 3, 3},   {1, 4, 1, 1, 4, 4},   {1, 1, 1, 2, 5, 4},
        {2, 3, 0, 0, 9, 1},  {2, 4, 0, 0, 9, 1},   {2, 4, 0, 1, 10, 1},  {2, 3, 0, 2, 11, 1},  {2, 1, 0, 1, 13, 1},
        {2, 3, 1, 2, 14, 3}, {2, 4, 1, 0, 12, 4},  {4, 3, 0, 0, 15, 1},  {4, 4, 0, 2, 17, 1},  {4, 1, 0, 0, 18, 1},
        {4, 4, 1, 1, 19, 4}, {16, 3, 0, 0, 21, 1}, {16, 4, 0, 1, 22, 1}, {16, 1, 0, 2, 26, 1}, {16, 3, 1, 0, 24, 3},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " mode " << c.channelMode << " planar " << c.planar
                                          << " type " << c.dataType);
        Args a;
        a.kind = c.kind;
        a.channelMode = c.channelMode;
        a.pixelStride = c.channelMode == 1 ? 1 : 4;
        a.dataType = c.dataType;
        a.srcStep = 16 * a.pixelStride << c.dataType;
        if (c.planar) a = Planar(a);
        ASSERT_EQ(a.Spy(), kStatusOk);
        ASSERT_EQ(static_cast<int32_t>(SpyCalls().size()), c.calls);
        for (int32_t p = 0; p < c.calls; ++p) {
            const KernelCall& k = SpyCalls()[p];
            EXPECT_EQ(k.slot, c.slot);
            if (c.planar) {
                // Each plane's own pointers, the same tables, no stride or mode.
                EXPECT_EQ(k.src, gPlanes[p]);
                EXPECT_EQ(k.dst, gDstPlanes[p]);
                EXPECT_EQ(k.pixelStride, 0);
                if (c.kind != kInterpNearest) {
                    EXPECT_EQ(k.channelMode, 0);
                }
                EXPECT_EQ(k.colOffsets, SpyCalls()[0].colOffsets);
            } else {
                EXPECT_EQ(k.pixelStride, a.pixelStride);
            }
        }
    }
}

TEST(ImagingInterpolatedDriver, SmallSourcesFallBackToSimplerKinds) {
    struct Case {
        int32_t kind, srcWidth, srcHeight, slot;
    };
    const Case cases[] = {
        {16, 7, 16, 15},  // Lanczos-3 on a source 7 wide runs as cubic
        {16, 16, 3, 9},   // ... 3 high: linear
        {16, 1, 16, 0},   // ... 1 wide: nearest
        {4, 3, 16, 9},   {4, 16, 1, 0}, {2, 1, 5, 0}, {2, 5, 1, 0}, {16, 8, 8, 21},  // large enough: Lanczos-3 stays
        {4, 4, 4, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " on " << c.srcWidth << "x" << c.srcHeight);
        Args a;
        a.kind = c.kind;
        a.srcWidth = a.roiWidth = c.srcWidth;
        a.srcHeight = a.roiHeight = c.srcHeight;
        ASSERT_EQ(a.Spy(), kStatusOk);
        ASSERT_EQ(SpyCalls().size(), 1u);
        EXPECT_EQ(SpyCalls()[0].slot, c.slot);
    }
    // The full source size counts, not the region.
    Args a;
    a.kind = kInterpLanczos3;
    a.roiX = 5;
    a.roiWidth = 2;
    a.roiHeight = 1;
    ASSERT_EQ(a.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].slot, 21);
}

// ---------------------------------------------------------------- checks

struct CheckCase {
    const char* name;
    Args args;
    int32_t status;
};

Args With(void (*edit)(Args&)) {
    Args a;
    edit(a);
    return a;
}

TEST(ImagingInterpolatedDriver, ChecksComeInOrderAndTouchNothing) {
    const CheckCase cases[] = {
        {"null source first", With([](Args& a) {
             a.src = nullptr;
             a.srcWidth = 0;
             a.kind = 3;
         }),
         kStatusNullPointer},
        {"null destination", With([](Args& a) {
             a.dst = nullptr;
             a.xFactor = 0;
         }),
         kStatusNullPointer},
        {"data type 3", With([](Args& a) { a.dataType = 3; }), kStatusBadSize},
        {"data type -1", With([](Args& a) { a.dataType = -1; }), kStatusBadSize},
        {"channel mode 2", With([](Args& a) { a.channelMode = 2; }), kStatusBadSize},
        {"channel mode 0", With([](Args& a) {
             a.channelMode = 0;
             a.roiX = 99;
         }),
         kStatusBadSize},
        {"source width 0", With([](Args& a) { a.srcWidth = 0; }), kStatusBadSize},
        {"region x -1", With([](Args& a) { a.roiX = -1; }), kStatusBadSize},
        {"region width 0 before 29", With([](Args& a) {
             a.roiWidth = 0;
             a.roiX = 16;
         }),
         kStatusBadSize},
        {"region x at the width", With([](Args& a) {
             a.roiX = 16;
             a.dstWidth = 0;
         }),
         kStatusRegionOutside},
        {"region y at the height", With([](Args& a) { a.roiY = 16; }), kStatusRegionOutside},
        {"destination width 0 before the factor", With([](Args& a) {
             a.dstWidth = 0;
             a.xFactor = 0;
         }),
         kStatusBadSize},
        {"destination height -1", With([](Args& a) { a.dstHeight = -1; }), kStatusBadSize},
        {"factor 0 before the kind", With([](Args& a) {
             a.xFactor = 0;
             a.kind = 3;
         }),
         kStatusBadFactor},
        {"negative factor", With([](Args& a) { a.yFactor = -2; }), kStatusBadFactor},
        {"NaN factor", With([](Args& a) { a.yFactor = std::nan(""); }), kStatusBadFactor},
        {"kind 3", With([](Args& a) { a.kind = 3; }), kStatusBadKind},
        {"kind 8 (not this driver's)", With([](Args& a) { a.kind = kInterpSupersample; }), kStatusBadKind},
        {"empty destination", With([](Args& a) { a.xFactor = 0.4 / 16; }), kStatusEmptyDestination},
        {"null plane pointer", With([](Args& a) {
             static const void* planes[4] = {gPlanes[0], nullptr, gPlanes[2], gPlanes[3]};
             a.planar = 1;
             a.src = planes;
             a.dst = gDstPlaneList;
         }),
         kStatusNullPointer},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        AllocatorSpy memory;
        EXPECT_EQ(c.args.Spy(), c.status);
        EXPECT_TRUE(SpyCalls().empty());
        EXPECT_EQ(memory.allocations(), 0);
        for (int32_t v = 0; v < kVariantCount; ++v) {
            EXPECT_EQ(c.args.Run(kInterpolationVariants[v]), c.status) << "variant " << v;
        }
    }
}

TEST(ImagingInterpolatedDriver, KindsWithoutKernelsAnswerBadKindBeforeAllocating) {
    const LanczosInteriorKernelSlots noInterior = {};
    const CubicKernelSlots noCubic = {};
    const LanczosKernelSlots noLanczos = {};
    const KernelTable& real = *SpyVariant().kernels;
    const KernelTable partial = {real.nearest, real.linear, &noCubic, &noLanczos, &noInterior};
    const Lanczos3WeightBuilder noBuilder = {};
    const InterpolationVariant variant = {&partial, &noBuilder, false};
    const InterpolationVariant noWeights = {SpyVariant().kernels, &noBuilder, false};
    AllocatorSpy memory;
    Args a;
    a.kind = kInterpCubic;
    EXPECT_EQ(a.Run(variant), kStatusBadKind);
    a.kind = kInterpLanczos3;
    EXPECT_EQ(a.Run(variant), kStatusBadKind);
    EXPECT_EQ(a.Run(noWeights), kStatusBadKind);
    EXPECT_EQ(memory.allocations(), 0);
    a.kind = kInterpLinear;
    EXPECT_EQ(a.Run(variant), kStatusOk);
}

// ---------------------------------------------------------------- size rule and tables

int32_t Index(int32_t offset, int32_t step) { return offset / step; }

TEST(ImagingInterpolatedDriver, SizeRuleGivesEmptyOneColumnOrCroppedDestinations) {
    Args a;
    a.roiWidth = 10;
    a.xFactor = 0.04;  // 0.4 columns
    EXPECT_EQ(a.Spy(), kStatusEmptyDestination);
    a.xFactor = 0.06;  // 0.6 columns: one, sampling the region's first column with step 0
    a.roiX = 3;
    ASSERT_EQ(a.Spy(), kStatusOk);
    ASSERT_EQ(SpyCalls()[0].width, 1);
    EXPECT_EQ(SpyCalls()[0].colOffsets[0], 0);
    EXPECT_EQ(SpyCalls()[0].colWeights16, (std::vector<uint16_t>{16384, 0}));

    // A capacity below the scaled region keeps the step and crops the right part.
    Args c;
    c.srcWidth = c.roiWidth = 100;
    c.srcStep = 400;
    c.xFactor = 2.0;
    c.dstWidth = 50;
    ASSERT_EQ(c.Spy(), kStatusOk);
    const KernelCall& k = SpyCalls()[0];
    ASSERT_EQ(k.width, 50);
    const double step = 99.0 / 199.0;
    double p = 0.0;
    for (int32_t j = 0; j < 50; ++j, p += step) {
        EXPECT_EQ(Index(k.colOffsets[j], 4), static_cast<int32_t>(p + 1e-7)) << j;
    }
    EXPECT_EQ(Index(k.colOffsets[49], 4), 24);

    // Source steps (factor mode 0): never a column past the region.
    Args n;
    n.kind = kInterpNearest;
    n.factorMode = 0;
    n.roiWidth = 10;
    n.dstWidth = 11;
    ASSERT_EQ(n.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].width, 10);
    n.kind = kInterpLinear;
    ASSERT_EQ(n.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].width, 10);
}

TEST(ImagingInterpolatedDriver, LinearTablesEndOnTheLastSourceColumnAndRow) {
    // 720x576 halved: column 359 samples column 719 with all weight on the
    // right tap (pair at 718), row 287 samples row 575 likewise.
    Args a;
    a.srcWidth = a.roiWidth = 720;
    a.srcHeight = a.roiHeight = 576;
    a.srcStep = 2880;
    a.dstWidth = 400;
    a.dstHeight = 300;
    a.xFactor = a.yFactor = 0.5;
    ASSERT_EQ(a.Spy(), kStatusOk);
    const KernelCall& k = SpyCalls()[0];
    ASSERT_EQ(k.width, 360);
    ASSERT_EQ(k.height, 288);
    EXPECT_EQ(k.colOffsets[0], 0);
    EXPECT_EQ(k.colOffsets[359], 718 * 4);
    EXPECT_EQ(k.colWeights16[2 * 359], 0);
    EXPECT_EQ(k.colWeights16[2 * 359 + 1], 16384);
    EXPECT_EQ(k.rowOffsets[287], 574 * 2880);
    EXPECT_EQ(k.rowWeights16[287], 16384);
    EXPECT_EQ(k.srcStep, 2880);
    // Column j samples j * 719/359: the weight is the truncated fraction.
    double p = 0.0;
    for (int32_t j = 0; j < 359; ++j, p += 719.0 / 359.0) {
        const int32_t c = static_cast<int32_t>(p + 1e-7);
        ASSERT_EQ(k.colOffsets[j], c * 4);
        const uint16_t v = static_cast<uint16_t>((p - c) * 16384 + 1e-7);
        ASSERT_EQ(k.colWeights16[2 * j + 1], v);
        ASSERT_EQ(k.colWeights16[2 * j], 16384 - v);
    }
    // F32: the same indices, float fractions, 1.0 at the last column.
    a.dataType = kElementF32;
    a.srcStep = 720 * 16;
    ASSERT_EQ(a.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].slot, 11);
    EXPECT_EQ(SpyCalls()[0].srcStep, 720 * 4);
    EXPECT_EQ(SpyCalls()[0].colOffsets[359], 718 * 4);
    EXPECT_EQ(SpyCalls()[0].colWeightsF[359], 1.0f);
    EXPECT_EQ(SpyCalls()[0].rowWeightsF[287], 1.0f);
}

TEST(ImagingInterpolatedDriver, LinearRegionsInsideTheImageMayReadTheNextRowWithWeightZero) {
    // A region ending one row above the image's last row: its bottom row is
    // paired with the image's last row, weight 0.
    Args a;
    a.roiHeight = 15;
    a.srcHeight = 16;
    ASSERT_EQ(a.Spy(), kStatusOk);
    const KernelCall& k = SpyCalls()[0];
    ASSERT_EQ(k.height, 15);
    EXPECT_EQ(k.rowOffsets[14], 14 * 64);
    EXPECT_EQ(k.rowWeights16[14], 0);
    // A region ending at the image's last row never pairs it with a row below.
    a.roiHeight = 16;
    ASSERT_EQ(a.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].rowOffsets[15], 14 * 64);
    EXPECT_EQ(SpyCalls()[0].rowWeights16[15], 16384);
    // A one-row region at the bottom pairs the row above it (still inside the image).
    a.roiY = 15;
    a.roiHeight = 1;
    ASSERT_EQ(a.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].rowOffsets[0], -64);
    EXPECT_EQ(SpyCalls()[0].rowWeights16[0], 16384);
}

TEST(ImagingInterpolatedDriver, CubicTablesKeepFourTapsInsideTheImage) {
    Args a;
    a.kind = kInterpCubic;
    a.srcHeight = a.roiHeight = 10;
    ASSERT_EQ(a.Spy(), kStatusOk);
    const KernelCall& k = SpyCalls()[0];
    ASSERT_EQ(k.height, 10);
    // Row 0: base 1, t = -1; rows 1..7: base i, t = 0; row 8: base 7, t = 1;
    // row 9: base 7, t = 2.
    EXPECT_EQ(k.rowOffsets[0], 1 * 64);
    EXPECT_EQ(k.rowWeightsF[0], -1.0f);
    EXPECT_EQ(k.rowOffsets[4], 4 * 64);
    EXPECT_EQ(k.rowWeightsF[4], 0.0f);
    EXPECT_EQ(k.rowOffsets[8], 7 * 64);
    EXPECT_EQ(k.rowWeightsF[8], 1.0f);
    EXPECT_EQ(k.rowOffsets[9], 7 * 64);
    EXPECT_EQ(k.rowWeightsF[9], 2.0f);
    // The absolute row decides: a region starting at row 2 treats its row 6
    // (absolute 8) as the second-to-last.
    a.roiY = 2;
    a.roiHeight = 8;
    ASSERT_EQ(a.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].rowOffsets[0], 0);
    EXPECT_EQ(SpyCalls()[0].rowWeightsF[0], 0.0f);
    EXPECT_EQ(SpyCalls()[0].rowOffsets[6], 5 * 64);
    EXPECT_EQ(SpyCalls()[0].rowWeightsF[6], 1.0f);
    // Between rows: t is the position relative to the base.
    Args h;
    h.kind = kInterpCubic;
    h.srcHeight = h.roiHeight = 10;
    h.yFactor = 1.9;  // step 9 / 18
    ASSERT_EQ(h.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].rowOffsets[1], 1 * 64);
    EXPECT_FLOAT_EQ(SpyCalls()[0].rowWeightsF[1], 0.5f - 1.0f);
    EXPECT_TRUE(SpyCalls()[0].buffersAligned);
}

TEST(ImagingInterpolatedDriver, LanczosReceivesFractionsWeightsAndTheImageExtent) {
    Args a;
    a.kind = kInterpLanczos3;
    a.srcWidth = 16;
    a.roiX = 2;
    a.roiY = 3;
    a.roiWidth = 10;
    a.roiHeight = 10;
    a.xFactor = 2.0;
    a.yFactor = 0.5;
    ASSERT_EQ(a.Spy(), kStatusOk);
    const KernelCall& k = SpyCalls()[0];
    EXPECT_EQ(k.roiX, 2);
    EXPECT_EQ(k.roiY, 3);
    EXPECT_EQ(k.availWidth, 14);
    EXPECT_EQ(k.availHeight, 13);
    EXPECT_EQ(k.verticalEnlarge, 0);
    // Columns first, then rows; fractions px - c.
    ASSERT_EQ(testing::SpyLanczosFractions().size(), 2u);
    const std::vector<float>& cols = testing::SpyLanczosFractions()[0];
    ASSERT_EQ(static_cast<int32_t>(cols.size()), k.width);
    double p = 0.0;
    for (int32_t j = 0; j < k.width; ++j, p += 9.0 / 19.0) {
        const int32_t c = static_cast<int32_t>(p + 1e-7);
        EXPECT_EQ(k.colOffsets[j], c * 4);
        EXPECT_EQ(cols[j], static_cast<float>(p - c));
        EXPECT_EQ(k.colWeightsF[6 * j + 5], 5.0f + 10.0f * cols[j]);
    }
    EXPECT_EQ(testing::SpyLanczosFractions()[1].size(), static_cast<size_t>(k.height));
    a.yFactor = 1.0;
    ASSERT_EQ(a.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].verticalEnlarge, 1);
    a.factorMode = 0;
    a.yFactor = 0.5;
    ASSERT_EQ(a.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].verticalEnlarge, 1);
}

TEST(ImagingInterpolatedDriver, NearestIndicesNeverPassTheRegion) {
    // roiWidth * xFactor just below one half forces one column whose centre
    // lies past the region: it samples the region's last column.
    Args a;
    a.kind = kInterpNearest;
    a.roiX = 12;
    a.roiWidth = 4;
    a.xFactor = (0.5 - 5e-8) / 4;
    a.roiY = 8;
    a.roiHeight = 2;
    a.yFactor = (0.5 - 5e-8) / 2;
    ASSERT_EQ(a.Spy(), kStatusOk);
    const KernelCall& k = SpyCalls()[0];
    ASSERT_EQ(k.width, 1);
    ASSERT_EQ(k.height, 1);
    EXPECT_EQ(k.colOffsets[0], 3 * 4);
    EXPECT_EQ(k.rowOffsets[0], 1 * 64);
    // Pixel centres otherwise: halving samples 2j + 1.
    a.roiX = a.roiY = 0;
    a.roiWidth = a.roiHeight = 16;
    a.xFactor = a.yFactor = 0.5;
    ASSERT_EQ(a.Spy(), kStatusOk);
    for (int32_t j = 0; j < 8; ++j) EXPECT_EQ(SpyCalls()[0].colOffsets[j], (2 * j + 1) * 4);
}

TEST(ImagingInterpolatedDriver, StepsBecomeElementStepsKeepingTheirSign) {
    Args a;
    a.dataType = kElementU16;
    a.srcStep = -2880;
    a.dstStep = 2880;
    ASSERT_EQ(a.Spy(), kStatusOk);
    EXPECT_EQ(SpyCalls()[0].srcStep, -1440);
    EXPECT_EQ(SpyCalls()[0].dstStep, 1440);
    EXPECT_EQ(SpyCalls()[0].rowOffsets[3], 3 * -1440);
    // The origin moves by roiY rows (upward for a negative step) and roiX pixels.
    a.roiX = 2;
    a.roiY = 3;
    a.roiWidth = a.roiHeight = 4;
    ASSERT_EQ(a.Spy(), kStatusOk);
    EXPECT_EQ(reinterpret_cast<intptr_t>(SpyCalls()[0].src), reinterpret_cast<intptr_t>(a.src) + 3 * -2880 + 2 * 4 * 2);
}

// ---------------------------------------------------------------- work memory

TEST(ImagingInterpolatedDriver, WorkBlocksComeInOrderWithTheirSizes) {
    // Linear U8, 10 x 6 destination, three channels: row offsets, column
    // offsets, row weights, column weight pairs, two 16-bit row buffers.
    Args a;
    a.roiWidth = 10;
    a.roiHeight = 6;
    AllocatorSpy memory;
    ASSERT_EQ(a.Spy(), kStatusOk);
    const int64_t head = kAlignedBlockOverhead;
    std::vector<size_t> expect = {6 * 4 + head,  10 * 4 + head,     6 * 2 + head,
                                  20 * 2 + head, 14 * 3 * 2 + head, 14 * 3 * 2 + head};
    EXPECT_EQ(memory.requestedBytes(), expect);
    EXPECT_EQ(memory.outstanding(), 0);
    EXPECT_TRUE(SpyCalls()[0].buffersAligned);
    // Lanczos-3, one channel: offsets, fractions, column taps, row taps, six float buffers.
    memory.Reset();
    a.kind = kInterpLanczos3;
    a.channelMode = 1;
    a.pixelStride = 1;
    ASSERT_EQ(a.Spy(), kStatusOk);
    expect = {6 * 4 + head, 10 * 4 + head, 6 * 4 + head, 10 * 4 + head, 60 * 4 + head, 36 * 4 + head};
    for (int i = 0; i < 6; ++i) expect.push_back(14 * 4 + head);
    EXPECT_EQ(memory.requestedBytes(), expect);
    EXPECT_EQ(memory.outstanding(), 0);
}

TEST(ImagingInterpolatedDriver, EveryAllocationFailureLeavesNothingBehind) {
    struct Case {
        const char* name;
        Args args;
    };
    const Case cases[] = {
        {"nearest", With([](Args& a) { a.kind = kInterpNearest; })},
        {"linear U8", With([](Args& a) { a.kind = kInterpLinear; })},
        {"linear F32", With([](Args& a) { a.dataType = kElementF32; })},
        {"cubic", With([](Args& a) { a.kind = kInterpCubic; })},
        {"Lanczos-3", With([](Args& a) { a.kind = kInterpLanczos3; })},
        {"planar linear", Planar(Args{})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(testing::ExpectCleanAllocationFailures(
            [&] { return c.args.Run(SpyVariant()); }, [] { ResetSpies(); },
            [] {
                return SpyCalls().empty() ? ::testing::AssertionSuccess()
                                          : ::testing::AssertionFailure() << "a kernel ran";
            }));
    }
}

TEST(ImagingInterpolatedDriver, SizesBeyondThirtyTwoBitsFailCleanly) {
    // A destination whose column table alone exceeds one block: -9, nothing kept.
    AllocatorSpy memory;
    Args a;
    a.kind = kInterpNearest;
    a.roiWidth = 1000;
    a.srcWidth = 1000;
    a.roiHeight = 2;
    a.dstWidth = 600000000;
    a.dstHeight = 2;
    a.xFactor = 1e6;
    EXPECT_EQ(a.Spy(), kStatusNoMemory);
    EXPECT_EQ(memory.outstanding(), 0);
    EXPECT_EQ(memory.allocations(), 1);  // the row table only
    a.kind = kInterpLinear;
    a.dstWidth = 300000000;  // column weight pairs: 2W 16-bit elements fit, the buffers do not
    memory.Reset();
    memory.FailFrom(1);  // keep the test from taking gigabytes
    EXPECT_EQ(a.Spy(), kStatusNoMemory);
    EXPECT_EQ(memory.outstanding(), 0);
    // A source whose row offsets do not fit 32 bits is refused before any work.
    memory.Reset();
    Args b;
    b.srcHeight = b.roiHeight = 600000;
    b.srcStep = 4000;
    b.yFactor = 1e-5;
    EXPECT_EQ(b.Spy(), kStatusBadSize);
    EXPECT_EQ(memory.allocations(), 0);
}

}  // namespace
}  // namespace qn::imaging
