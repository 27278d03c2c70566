// The supersampling driver and ResizeBgraImage: argument checks in order, the
// geometry handed to the kernel (fraction cases, source columns and rows, the
// area scale), planes, and end-to-end properties in every variant: constant
// images stay constant, reads stay inside the region and the image, results
// within one of the exact area integral, 16-bit means of large blocks, the
// alpha byte and allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "imaging/core/ResizeBgraDrivers.h"
#include "imaging/core/ResizeBgraSupersample.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"
#include "tests/imaging/supersample/SupersampleTestSupport.h"

namespace qn::imaging {
namespace {

using testing::AreaIntegral;
using testing::GuardedImage;
using testing::GuardSide;
using testing::NextRandom;

// ---------------------------------------------------------------- spy kernels

struct KernelCall {
    // The -1 defaults match no layout, data type or fraction case that a spy records, so a field
    // that was never filled in cannot pass for a real value. The field order matters, because both
    // spies fill the struct by position.
    int layout = -1;  // 1, 3, 4
    int type = -1;
    const void* src = nullptr;
    void* dst = nullptr;
    int32_t srcStep = 0, dstStep = 0, srcColumns = 0, srcRows = 0, dstWidth = 0, dstHeight = 0;
    double xRatio = 0, yRatio = 0, areaScale = 0;
    int32_t pixelStride = 0, fractionCase = -1;
};
// Shared by the spies and the tests. Drive empties it before each call, so references and indexes
// into it hold only until the next Drive.
std::vector<KernelCall> gCalls;
// Zero-based index of the kernel call that reports kStatusNoMemory. At -1 no call fails, since the
// index compared with it is at least 0 once a call has been recorded. Drive does not reset it, so
// a test that sets it must put it back.
int32_t gFailOnCall = -1;

// Stands in for the one- and four-channel kernels: it records its arguments and touches no pixels.
// These kernels take no pixel stride, so that field is recorded as 0.
template <int Layout, int Type>
int32_t Spy(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t fractionCase) {
    gCalls.push_back({Layout, Type, src, dst, srcStep, dstStep, srcColumns, srcRows, dstWidth, dstHeight, xRatio,
                      yRatio, areaScale, 0, fractionCase});
    // The call is recorded before its status is chosen, so a failing call counts too: with
    // gFailOnCall at 1, the second call fails and gCalls holds two entries.
    return static_cast<int32_t>(gCalls.size()) - 1 == gFailOnCall ? kStatusNoMemory : kStatusOk;
}
// Three-channel counterpart of Spy. It has its own signature because this kernel family also
// receives the pixel stride, which lets the tests check that the driver passes it on.
template <int Type>
int32_t SpyC3(QN_SUPERSAMPLE_KERNEL_ARGS, int32_t pixelStride, int32_t fractionCase) {
    gCalls.push_back({3, Type, src, dst, srcStep, dstStep, srcColumns, srcRows, dstWidth, dstHeight, xRatio, yRatio,
                      areaScale, pixelStride, fractionCase});
    return static_cast<int32_t>(gCalls.size()) - 1 == gFailOnCall ? kStatusNoMemory : kStatusOk;
}
// The groups stand in the order one, three and four channels, and within each group the position
// is the data type. The template arguments repeat that position, so a wrong table lookup in the
// driver shows up as a wrong layout or type in gCalls.
const SupersampleKernelSet kSpies = {
    {Spy<1, 0>, Spy<1, 1>, Spy<1, 2>}, {SpyC3<0>, SpyC3<1>, SpyC3<2>}, {Spy<4, 0>, Spy<4, 1>, Spy<4, 2>}};

// One argument list for the driver. The defaults describe a full 720 x 576 frame with four bytes
// per pixel (step 2880) that is halved. The two pointers have no default and must be supplied, as
// With does.
struct Args {
    const void* src;
    int32_t srcWidth = 720, srcHeight = 576, srcStep = 2880, roiX = 0, roiY = 0, roiWidth = 720, roiHeight = 576;
    void* dst;
    // The destination is declared as large as the source, so by default the region times the
    // factor decides the output size, not this limit. The step of 1440 bytes is one halved row,
    // 360 * 4.
    int32_t dstStep = 1440, dstWidth = 720, dstHeight = 576;
    double xFactor = 0.5, yFactor = 0.5;
    int32_t pixelStride = 4, channelMode = 3, dataType = 0, planar = 0;
};

// Runs the driver on the spy table and returns its status; what the kernels were given is then in
// gCalls.
int32_t Drive(const Args& a) {
    gCalls.clear();
    return ResizeImageSupersampleWith(kSpies, a.src, a.srcWidth, a.srcHeight, a.srcStep, a.roiX, a.roiY, a.roiWidth,
                                      a.roiHeight, a.dst, a.dstStep, a.dstWidth, a.dstHeight, a.xFactor, a.yFactor,
                                      a.pixelStride, a.channelMode, a.dataType, a.planar);
}

// The spies read and write nothing through their pointers, so 16 bytes serve as the destination of
// a whole frame. The source has its full size so that the expected origins can be formed as
// offsets into it.
alignas(16) uint8_t gSrc[2880 * 576], gDst[16];

// Starts from a valid call and applies one change, so each case states just what differs. The
// initializer is positional up to dst; the members after it keep their defaults.
Args With(std::function<void(Args&)> change) {
    Args a{gSrc, 720, 576, 2880, 0, 0, 720, 576, gDst};
    change(a);
    return a;
}

TEST(ImagingSupersampleDriver, ChecksInOrderBeforeAnyKernelCall) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        Args args;
        int32_t status;
    };
    // Several cases carry a second, later fault whose status differs from the expected one. The
    // null source also has a negative region origin, yet must report the null pointer. This pins
    // the order of the checks and not merely their presence.
    const Case cases[] = {
        {"null src", With([](Args& a) {
             a.src = nullptr;
             a.roiX = -1;
         }),
         kStatusNullPointer},
        {"null dst", With([](Args& a) { a.dst = nullptr; }), kStatusNullPointer},
        {"source width", With([](Args& a) {
             a.srcWidth = 0;
             a.roiX = 900;
         }),
         kStatusBadSize},
        {"region y", With([](Args& a) { a.roiY = -1; }), kStatusBadSize},
        {"region height", With([](Args& a) { a.roiHeight = 0; }), kStatusBadSize},
        {"origin outside", With([](Args& a) {
             // The zero destination width would give kStatusBadSize, so getting
             // kStatusRegionOutside shows that the region is tested first. Column 720 is the first
             // one outside a source 720 wide.
             a.roiX = 720;
             a.dstWidth = 0;
         }),
         kStatusRegionOutside},
        {"destination", With([](Args& a) {
             a.dstHeight = 0;
             a.xFactor = -1;
         }),
         kStatusBadSize},
        {"factor", With([](Args& a) {
             a.yFactor = 0;
             a.dataType = 7;
         }),
         kStatusBadFactor},
        {"factor NaN", With([&](Args& a) { a.xFactor = nan; }), kStatusBadFactor},
        {"data type", With([](Args& a) { a.dataType = 5; }), kStatusBadSize},
        {"stride of three channels", With([](Args& a) { a.pixelStride = 5; }), kStatusBadSize},
        {"empty width", With([](Args& a) {
             // 3 * 0.1 is 0.3 of a pixel, and 1 * 0.49 in the height case below is still under
             // half, so both count as empty. From half a pixel upwards one pixel is forced
             // instead: see the forced cases of the geometry test, where 3 * 0.2 = 0.6 gives a
             // width of 1.
             a.roiWidth = 3;
             a.xFactor = 0.1;
         }),
         kStatusEmptyDestination},
        {"empty height", With([](Args& a) {
             a.roiHeight = 1;
             a.yFactor = 0.49;
         }),
         kStatusEmptyDestination},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Drive(c.args), c.status);
        // The status alone would not show a check that came too late, after a kernel had already
        // run.
        EXPECT_TRUE(gCalls.empty());
    }
}

TEST(ImagingSupersampleDriver, FractionCasesAndGeometry) {
    struct Case {
        const char* name;
        Args args;
        // Expected kernel arguments: destination size, then the source columns and rows the kernel
        // may use, then which of the two ratios has a fraction.
        int32_t W, H, columns, rows, fractionCase;
        double areaScale;
    };
    const Case cases[] = {
        {"halving", With([](Args&) {}), 360, 288, 720, 576, kWholeXWholeY, 0.25},
        {"0.4 with 0.5", With([](Args& a) {
             // The ratio 1 / 0.4 = 2.5 is fractional across while 2 is whole down. 100 * 0.4 gives
             // 40 pixels, and the area scale is 0.4 * 0.5 = 0.2.
             a.xFactor = 0.4;
             a.roiWidth = 100;
         }),
         40, 288, 100, 576, kPartXWholeY, 0.2},
        {"1/3 whole", With([](Args& a) { a.xFactor = a.yFactor = 1.0 / 3; }), 240, 192, 720, 576, kWholeXWholeY,
         1.0 / 9},
        {"0.75 fractional", With([](Args& a) {
             a.yFactor = 0.75;
             a.xFactor = 1.0;
         }),
         720, 432, 720, 576, kWholeXPartY, 0.75},
        {"0.75 both", With([](Args& a) { a.xFactor = a.yFactor = 0.75; }), 540, 432, 720, 576, kPartXPartY, 0.5625},
        {"factor one", With([](Args& a) {
             a.xFactor = a.yFactor = 1.0;
             a.roiWidth = 9;
             a.roiHeight = 4;
         }),
         9, 4, 9, 4, kWholeXWholeY, 1.0},
        {"columns reach one past", With([](Args& a) {
             // 101 * 0.5 = 50.5 is cut to 50 pixels, yet all 101 columns are handed over: (50 + 1)
             // * 2 + 1 = 103 is limited by the region. In the next case the destination limits the
             // width to 10, and (10 + 1) * 2 + 1 = 23 columns remain.
             a.xFactor = 0.5;
             a.roiWidth = 101;
         }),
         50, 288, 101, 576, kWholeXWholeY, 0.25},
        {"columns limited by the destination", With([](Args& a) { a.dstWidth = 10; }), 10, 288, 23, 576, kWholeXWholeY,
         0.25},
        {"region clipped", With([](Args& a) {
             // The region runs past both edges and is cut to what the image has: 720 - 700 = 20
             // columns and 576 - 570 = 6 rows, which halve to 10 x 3.
             a.roiX = 700;
             a.roiY = 570;
             a.roiWidth = 100;
             a.roiHeight = 100;
         }),
         10, 3, 20, 6, kWholeXWholeY, 0.25},
        // One pixel forced on a region narrower than its footprint: the mean of the region.
        {"forced width", With([](Args& a) {
             // The footprint is 5 columns wide but the region has 3, so the scale across becomes
             // 1/3 instead of 0.2, giving 0.5 / 3 with the halving down. The ratio handed to the
             // kernel stays 1 / 0.2, so the fraction case is still whole.
             a.roiWidth = 3;
             a.xFactor = 0.2;
         }),
         1, 288, 3, 576, kWholeXWholeY, 0.5 / 3},
        {"forced both", With([](Args& a) {
             // 2 * 0.3 = 0.6 and 3 * 0.25 = 0.75 are both forced to one pixel, so the scale is one
             // over the six pixels of the region. The fraction case still follows the factors: 1 /
             // 0.3 has a fraction, 1 / 0.25 = 4 has none.
             a.roiWidth = 2;
             a.roiHeight = 3;
             a.xFactor = 0.3;
             a.yFactor = 0.25;
         }),
         1, 1, 2, 3, kPartXWholeY, 1.0 / 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Drive(c.args), kStatusOk);
        ASSERT_EQ(gCalls.size(), 1u);
        const KernelCall& k = gCalls[0];
        EXPECT_EQ(k.layout, 3);
        EXPECT_EQ(k.pixelStride, 4);
        EXPECT_EQ(k.dstWidth, c.W);
        EXPECT_EQ(k.dstHeight, c.H);
        EXPECT_EQ(k.srcColumns, c.columns);
        EXPECT_EQ(k.srcRows, c.rows);
        EXPECT_EQ(k.fractionCase, c.fractionCase);
        // The area scale may differ in its last bits depending on how the product is formed, hence
        // the tolerant comparison. The ratios below must be exactly the reciprocals of the
        // factors, even where a pixel was forced.
        EXPECT_DOUBLE_EQ(k.areaScale, c.areaScale);
        EXPECT_EQ(k.xRatio, 1 / c.args.xFactor);
        EXPECT_EQ(k.yRatio, 1 / c.args.yFactor);
        EXPECT_EQ(static_cast<const uint8_t*>(k.src),
                  gSrc + int64_t{c.args.roiY} * c.args.srcStep + int64_t{c.args.roiX} * 4);
    }
}

TEST(ImagingSupersampleDriver, LayoutsTypesAndPlanes) {
    // Interleaved: channel mode 1 and 4 select their kernels; element size
    // moves the origin; steps stay in bytes.
    ASSERT_EQ(Drive(With([](Args& a) {
                  // Four channels of four-byte elements: column 3 starts at byte 3 * 4 * 4 = 48,
                  // while the step of 2880 is passed on unscaled.
                  a.channelMode = 4;
                  a.dataType = 2;
                  a.roiX = 3;
              })),
              0);
    EXPECT_EQ(gCalls[0].layout, 4);
    EXPECT_EQ(gCalls[0].type, 2);
    EXPECT_EQ(gCalls[0].src, static_cast<const void*>(gSrc + 3 * 4 * 4));
    EXPECT_EQ(gCalls[0].srcStep, 2880);
    ASSERT_EQ(Drive(With([](Args& a) {
                  a.channelMode = 1;
                  a.pixelStride = 1;
                  a.dataType = 1;
                  a.roiX = 3;
              })),
              0);
    EXPECT_EQ(gCalls[0].layout, 1);
    EXPECT_EQ(gCalls[0].src, static_cast<const void*>(gSrc + 3 * 2));
    // Planar: three planes for channel mode 3, four otherwise, in order; the
    // first failure ends the call and is returned.
    static uint8_t planes[4][3 * 2880];
    // In planar mode the source and destination arguments point to arrays of plane pointers
    // instead of to pixels.
    const void* srcPlanes[4] = {planes[0], planes[1], planes[2], planes[3]};
    // The destinations run in reverse, so a driver that paired the planes wrongly or mixed up the
    // two arrays would not match.
    void* dstPlanes[4] = {planes[3], planes[2], planes[1], planes[0]};
    for (int32_t mode : {3, 4, 1}) {
        Args a = With([&](Args& b) {
            b.src = srcPlanes;
            b.dst = dstPlanes;
            b.planar = 1;
            b.channelMode = mode;
            b.roiY = 2;
            b.roiX = 1;
        });
        ASSERT_EQ(Drive(a), 0);
        ASSERT_EQ(gCalls.size(), mode == 3 ? 3u : 4u);
        for (size_t p = 0; p < gCalls.size(); ++p) {
            EXPECT_EQ(gCalls[p].layout, 1);
            // Each plane has one byte per pixel, so region column 1 adds a single byte to the two
            // rows of 2880, although the pixel stride in the arguments is still 4.
            EXPECT_EQ(gCalls[p].src, static_cast<const void*>(planes[p] + 2 * 2880 + 1));
            EXPECT_EQ(gCalls[p].dst, dstPlanes[p]);
        }
        // Lets the first plane succeed and the second fail; two recorded calls then prove that the
        // remaining planes were skipped.
        gFailOnCall = 1;
        EXPECT_EQ(Drive(a), kStatusNoMemory);
        EXPECT_EQ(gCalls.size(), 2u);
        gFailOnCall = -1;
    }
    // A missing plane is a null pointer.
    const void* partial[3] = {planes[0], nullptr, planes[2]};
    EXPECT_EQ(Drive(With([&](Args& b) {
                  b.src = partial;
                  b.dst = dstPlanes;
                  b.planar = 1;
              })),
              kStatusNullPointer);
    // The first plane is valid, so an empty list shows that the plane pointers are checked before
    // any plane is processed.
    EXPECT_TRUE(gCalls.empty());
}

// ---------------------------------------------------------------- end to end

int32_t EntryB(int32_t v, const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,
               int32_t roiY, int32_t roiWidth, int32_t roiHeight, uint8_t* dst, int32_t dstStep, int32_t dstWidth,
               int32_t dstHeight, double xFactor, double yFactor) {
    // Calls the public BGRA entry of variant v with supersampling fixed as the interpolation, so
    // the tests can vary geometry alone.
    return kResizeBgraImageTable.slot[v](src, srcWidth, srcHeight, srcStep, roiX, roiY, roiWidth, roiHeight, dst,
                                         dstStep, dstWidth, dstHeight, xFactor, yFactor, kInterpSupersample);
}

using DriverFn = int32_t (*)(const void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, void*, int32_t,
                             int32_t, int32_t, double, double, int32_t, int32_t, int32_t, int32_t);
// Indexed by variant number, like the slots used in EntryB, so one v selects matching code in
// both. These drivers also take stride, channel mode, data type and planar flag, which the 16-bit
// tests need.
constexpr DriverFn kDrivers[kVariantCount] = {ResizeImageSupersample_V0, ResizeImageSupersample_V1,
                                              ResizeImageSupersample_V2, ResizeImageSupersample_V3,
                                              ResizeImageSupersample_V4};

struct Factors {
    double x, y;
};
// Every fraction case, a factor just above 1/3 (1/3 in single precision) and
// factors whose destination size the 1e-7 rounds up.
const Factors kFactors[] = {{0.5, 0.5},
                            {0.4, 0.5},
                            {1.0 / 3, 1.0 / 3},
                            {0.75, 0.75},
                            {1.0, 0.6},
                            {0.3, 1.0},
                            {2.0 / 3, 0.4},
                            {static_cast<float>(1.0 / 3), static_cast<float>(1.0 / 3)},
                            {0.03999999990827135, 0.03999999990827135},
                            {0.123, 0.877},
                            {1.0 / 7, 0.25}};

TEST(ImagingSupersampleDriver, ConstantImagesStayConstant) {
    for (int32_t v : testing::RunnableVariants()) {
        for (const Factors& f : kFactors) {
            for (uint8_t value : {uint8_t{255}, uint8_t{77}, uint8_t{1}}) {
                SCOPED_TRACE(::testing::Message()
                             << "variant " << v << " factors " << f.x << " x " << f.y << " value " << int(value));
                const int32_t w = 225, h = 100;
                std::vector<uint8_t> src(size_t(w) * h * 4, value), dst(size_t(w) * h * 4, 0);
                for (size_t k = 3; k < src.size(); k += 4) src[k] = 0;  // alpha never read
                ASSERT_EQ(EntryB(v, src.data(), w, h, w * 4, 0, 0, w, h, dst.data(), w * 4, w, h, f.x, f.y), 0);
                // Must round exactly as the driver does, or the loops would check the wrong
                // pixels. 225 * 0.03999999990827135 is about 8.99999998; adding 1e-7 lifts it past
                // 9, so W is 9 instead of 8. The pixel index uses w because the destination step
                // is a full source row.
                const int32_t W = static_cast<int32_t>(w * f.x + 1e-7), H = static_cast<int32_t>(h * f.y + 1e-7);
                for (int32_t i = 0; i < H; ++i)
                    for (int32_t j = 0; j < W; ++j)
                        for (int32_t c = 0; c < 3; ++c)
                            ASSERT_EQ(dst[(size_t(i) * w + j) * 4 + c], value) << j << "," << i;
            }
            // 16 bits, one channel.
            SCOPED_TRACE(::testing::Message() << "variant " << v << " factors " << f.x << " x " << f.y << " U16");
            const int32_t w = 130, h = 60;
            std::vector<uint16_t> src(size_t(w) * h, 65535), dst(size_t(w) * h, 0);
            // The trailing 1, 1, 1, 0 are pixel stride, channel mode, data type (16-bit) and
            // interleaved. At 65535 there is no room above the value, so a sum rounded upwards
            // must not wrap.
            ASSERT_EQ(kDrivers[v](src.data(), w, h, w * 2, 0, 0, w, h, dst.data(), w * 2, w, h, f.x, f.y, 1, 1, 1, 0),
                      0);
            const int32_t W = static_cast<int32_t>(w * f.x + 1e-7), H = static_cast<int32_t>(h * f.y + 1e-7);
            for (int32_t i = 0; i < H; ++i)
                for (int32_t j = 0; j < W; ++j) ASSERT_EQ(dst[size_t(i) * w + j], 65535) << j << "," << i;
        }
    }
}

TEST(ImagingSupersampleDriver, WithinOneOfTheAreaIntegral) {
    uint32_t seed = 7;
    const int32_t w = 97, h = 61;
    std::vector<uint8_t> src(size_t(w) * h * 4);
    for (auto& b : src) b = static_cast<uint8_t>(NextRandom(seed));
    std::vector<uint16_t> src16(size_t(w) * h);
    for (auto& e : src16) e = static_cast<uint16_t>(NextRandom(seed));
    for (int32_t v : testing::RunnableVariants()) {
        for (const Factors& f : kFactors) {
            SCOPED_TRACE(::testing::Message() << "variant " << v << " factors " << f.x << " x " << f.y);
            // A region inside the image: nothing outside it may count.
            const int32_t rx = 3, ry = 2, rw = 90, rh = 55;
            // The fill value lets the loop below see whether the alpha byte was left alone.
            std::vector<uint8_t> dst(size_t(w) * h * 4, 0xEE);
            ASSERT_EQ(EntryB(v, src.data(), w, h, w * 4, rx, ry, rw, rh, dst.data(), w * 4, w, h, f.x, f.y), 0);
            std::vector<uint16_t> dst16(size_t(w) * h, 0);
            ASSERT_EQ(
                kDrivers[v](src16.data(), w, h, w * 2, rx, ry, rw, rh, dst16.data(), w * 2, w, h, f.x, f.y, 1, 1, 1, 0),
                0);
            const int32_t W = std::max(1, static_cast<int32_t>(rw * f.x + 1e-7));
            const int32_t H = std::max(1, static_cast<int32_t>(rh * f.y + 1e-7));
            for (int32_t i = 0; i < H; ++i) {
                for (int32_t j = 0; j < W; ++j) {
                    for (int32_t c = 0; c < 3; ++c) {
                        // The reference works in region coordinates and the sampler adds the
                        // region origin, so its bounds rw and rh keep pixels outside the region
                        // from contributing.
                        const double ref = AreaIntegral(
                            [&](int32_t x, int32_t y) { return src[(size_t(y + ry) * w + x + rx) * 4 + c]; }, rw, rh,
                            1 / f.x, 1 / f.y, f.x * f.y, i, j);
                        ASSERT_NEAR(dst[(size_t(i) * w + j) * 4 + c], ref, 1.0) << j << "," << i << "," << c;
                    }
                    ASSERT_EQ(dst[(size_t(i) * w + j) * 4 + 3], 0xEE);
                    const double ref16 =
                        AreaIntegral([&](int32_t x, int32_t y) { return src16[size_t(y + ry) * w + x + rx]; }, rw, rh,
                                     1 / f.x, 1 / f.y, f.x * f.y, i, j);
                    ASSERT_NEAR(dst16[size_t(i) * w + j], ref16, 1.0) << j << "," << i;
                }
            }
        }
    }
}

TEST(ImagingSupersampleDriver, ReadsStayInsideTheImageAndTheRegion) {
    // The image ends at a guard page (and, bottom-up, starts at one): spans
    // that reach past the last row or column read nothing there.
    struct Case {
        int32_t w, h;
        double x, y;
    };
    // Here 9 pixels of ratio 25.0000000573 end at about 225.0000005, just past the last of 225
    // columns, so a walk that trusted its span end would step onto the guard page.
    const Case cases[] = {{225, 225, 0.03999999990827135, 0.03999999990827135},  // the 1e-7 widening
                          {5, 1, 0.5, 0.5},                                      // one row forced to one
                          {3, 2, 0.2, 0.3},                                      // both forced
                          {31, 17, 0.75, 0.45}};
    for (int32_t v : testing::RunnableVariants()) {
        for (const Case& c : cases) {
            for (GuardSide side : {GuardSide::End, GuardSide::Start}) {
                SCOPED_TRACE(::testing::Message()
                             << "variant " << v << " " << c.w << "x" << c.h << " " << c.x << " " << c.y);
                GuardedImage img(c.h, c.w * 4, side);
                uint32_t seed = 11;
                for (int32_t r = 0; r < c.h; ++r)
                    for (int32_t k = 0; k < c.w * 4; ++k) img.row(r)[k] = static_cast<uint8_t>(NextRandom(seed));
                const bool up = side == GuardSide::Start;
                // Bottom-up, the origin is the first logical row and the negative step leads
                // towards the start of the buffer, so reading a row too many meets the guard page
                // there.
                const uint8_t* origin = up ? img.BottomUp() : img.TopDown();
                const int32_t step = up ? -img.step() : img.step();
                std::vector<uint8_t> dst(size_t(c.w) * c.h * 4, 0);
                ASSERT_EQ(EntryB(v, origin, c.w, c.h, step, 0, 0, c.w, c.h, dst.data(), c.w * 4, c.w, c.h, c.x, c.y),
                          0);
                // The pixel covering the last column and row averages what exists.
                const int32_t W = std::max(1, static_cast<int32_t>(c.w * c.x + 1e-7));
                const int32_t H = std::max(1, static_cast<int32_t>(c.h * c.y + 1e-7));
                // A forced pixel is scaled by the real extent: width 3 at factor 0.2 gives W = 1,
                // and 1 * 5 exceeds 3.5, so the scale is 1/3. The half-pixel margin keeps the tiny
                // overshoot of the 225-wide case from counting as forced, so that one keeps its
                // factor.
                const double ax = W * (1 / c.x) > c.w + 0.5 ? 1.0 / c.w : c.x;
                const double ay = H * (1 / c.y) > c.h + 0.5 ? 1.0 / c.h : c.y;
                for (int32_t ch = 0; ch < 3; ++ch) {
                    const double ref =
                        AreaIntegral([&](int32_t x, int32_t y) { return origin[int64_t{y} * step + x * 4 + ch]; }, c.w,
                                     c.h, 1 / c.x, 1 / c.y, ax * ay, H - 1, W - 1);
                    EXPECT_NEAR(dst[(size_t(H - 1) * c.w + W - 1) * 4 + ch], ref, 1.0);
                }
            }
        }
    }
}

TEST(ImagingSupersampleDriver, ForcedOnePixelAveragesTheRegionOnly) {
    // A 3 x 2 region in a 6 x 4 image whose other pixels hold 255: factors 0.2
    // and 0.3 force one destination pixel with a 5 x 3.33 footprint, which is
    // the mean of the region's six pixels (21 + 0.5, truncated); nothing outside counts.
    const int32_t w = 6, h = 4;
    std::vector<uint8_t> src(size_t(w) * h * 4, 255);
    const uint8_t values[2][3] = {{10, 20, 30}, {20, 25, 21}};  // sum 126, mean 21
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            for (int32_t c = 0; c < 4; ++c) src[(size_t(y + 1) * w + x + 2) * 4 + c] = values[y][x];
    for (int32_t v : testing::RunnableVariants()) {
        SCOPED_TRACE(v);
        uint8_t dst[4] = {0, 0, 0, 99};
        // Region origin (2, 1), size 3 x 2, into a single pixel. With the plain scale 0.2 * 0.3 =
        // 0.06 the sum of 126 would give 7.56 and store 8; the mean needs 1/6.
        ASSERT_EQ(EntryB(v, src.data(), w, h, w * 4, 2, 1, 3, 2, dst, 4, 1, 1, 0.2, 0.3), 0);
        EXPECT_EQ(dst[0], 21);
        EXPECT_EQ(dst[1], 21);
        EXPECT_EQ(dst[2], 21);
        EXPECT_EQ(dst[3], 99);
    }
}

TEST(ImagingSupersampleDriver, SixteenBitMeansOfAWholeFrame) {
    // 720 x 576 to one pixel sums 414,720 samples: beyond 32 bits for 16-bit data.
    const int32_t w = 720, h = 576;
    std::vector<uint16_t> src(size_t(w) * h);
    uint32_t seed = 23;
    uint64_t sum = 0;
    for (auto& e : src) {
        // Values from 65000 to 65535 bring the sum to at least 414,720 * 65000, about 2.7e10, well
        // past the 4.29e9 that 32 bits hold.
        e = static_cast<uint16_t>(65000 + NextRandom(seed) % 536);
        sum += e;
    }
    // Adding half the count before dividing, with both sides doubled to stay in integers, gives
    // the rounded mean without any floating-point error in the reference.
    const uint16_t mean = static_cast<uint16_t>((2 * sum + size_t(w) * h) / (2 * size_t(w) * h));  // half up
    for (int32_t v : testing::RunnableVariants()) {
        SCOPED_TRACE(v);
        uint16_t out[4] = {0, 0, 0, 0};
        ASSERT_EQ(kDrivers[v](src.data(), w, h, w * 2, 0, 0, w, h, out, 8, 1, 1, 1.0 / w, 1.0 / h, 1, 1, 1, 0), 0);
        EXPECT_EQ(out[0], mean);
        std::vector<uint16_t> top(size_t(w) * h, 65535);
        ASSERT_EQ(kDrivers[v](top.data(), w, h, w * 2, 0, 0, w, h, out, 8, 1, 1, 1.0 / w, 1.0 / h, 1, 1, 1, 0), 0);
        EXPECT_EQ(out[0], 65535);
    }
}

TEST(ImagingSupersampleDriver, HalvingAFrameThroughEntryB) {
    // 720 x 576 BGRA at 0.5: trunc(sum of four * 0.25 + 0.5) in B, G, R; alpha kept.
    const int32_t w = 720, h = 576;
    std::vector<uint8_t> src(size_t(w) * h * 4);
    uint32_t seed = 31;
    for (auto& b : src) b = static_cast<uint8_t>(NextRandom(seed));
    for (int32_t v : testing::RunnableVariants()) {
        SCOPED_TRACE(v);
        // The step is 1452 bytes for 1440 bytes of pixels, so a kernel that assumed packed rows
        // would put them in the wrong place.
        testing::CanaryImage dst(288, 360 * 4, 360 * 4 + 12);
        dst.FillRows(0x42);
        ASSERT_EQ(EntryB(v, src.data(), w, h, w * 4, 0, 0, w, h, dst.TopDown(), dst.step(), 360, 288, 0.5, 0.5), 0);
        EXPECT_TRUE(dst.Intact());
        for (int32_t i = 0; i < 288; ++i) {
            for (int32_t j = 0; j < 360; ++j) {
                for (int32_t c = 0; c < 3; ++c) {
                    const auto at = [&](int32_t x, int32_t y) { return src[(size_t(y) * w + x) * 4 + c]; };
                    const int32_t s =
                        at(2 * j, 2 * i) + at(2 * j + 1, 2 * i) + at(2 * j, 2 * i + 1) + at(2 * j + 1, 2 * i + 1);
                    // Equality can be exact because a quarter of an integer sum has no rounding
                    // error: a sum of 9 gives 2.75 and stores 2, a sum of 10 gives 3.0 and stores
                    // 3.
                    ASSERT_EQ(dst.row(i)[4 * j + c], static_cast<uint8_t>(s * 0.25 + 0.5)) << j << "," << i;
                }
                ASSERT_EQ(dst.row(i)[4 * j + 3], 0x42);
            }
        }
    }
}

TEST(ImagingSupersampleDriver, AllocationFailuresLeaveTheDestinationUntouched) {
    const int32_t w = 40, h = 30;
    std::vector<uint8_t> src(size_t(w) * h * 4, 9);
    for (int32_t v : testing::RunnableVariants()) {
        // One pair with whole ratios and one with fractional ratios both ways, so the failures are
        // tried on different fraction cases.
        for (const Factors& f : {Factors{0.5, 0.5}, Factors{0.75, 0.6}}) {
            SCOPED_TRACE(::testing::Message() << v << " " << f.x);
            std::vector<uint8_t> dst(size_t(w) * h * 4, 0x11);
            // The three callbacks make the call, restore the fill and check that it survived. The
            // source holds 9 throughout, so a colour average written to the destination would
            // differ from 0x11 and be noticed.
            EXPECT_TRUE(testing::ExpectCleanAllocationFailures(
                [&] { return EntryB(v, src.data(), w, h, w * 4, 0, 0, w, h, dst.data(), w * 4, w, h, f.x, f.y); },
                [&] { std::fill(dst.begin(), dst.end(), 0x11); },
                [&]() -> ::testing::AssertionResult {
                    for (uint8_t b : dst)
                        if (b != 0x11) return ::testing::AssertionFailure() << "destination written";
                    return ::testing::AssertionSuccess();
                }));
        }
    }
}

}  // namespace
}  // namespace qn::imaging
