// ResizeYuyvImage: the order of its checks, the size of the area written and
// the small-source fall-backs, in every variant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/imaging/fixtures/ImagingFixtures.h"
#include "tests/imaging/yuyvresize/ResizeYuyvTestSupport.h"

namespace qn::imaging {
namespace {

using testing::CallVariant;
using testing::CanaryImage;
using testing::ResizeArgs;
using testing::RunnableVariants;
using testing::YuyvPicture;

// A valid call on a 16x8 source into a 16x8 destination; each case changes a
// few arguments.
ResizeArgs ValidArgs(const YuyvPicture& src, CanaryImage& dst) {
    // The region is the whole source at factors of 1 with the linear kind, so a case fails just
    // through the arguments it changes.
    ResizeArgs a = testing::RegionArgs(src, 0, 0, 16, 8, 16, 8, 1.0, 1.0, kInterpLinear);
    // The arguments point into dst, so the caller must keep that image alive until the call is
    // done.
    a.dst = dst.row(0);
    a.dstStep = dst.step();
    return a;
}

// One refused call. The change is a plain function pointer, so the lambdas in the table capture
// nothing; kNaN sits at namespace scope for that reason.
struct CheckCase {
    const char* what;
    void (*change)(ResizeArgs&);
    int32_t expected;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Many cases break a later check as well as the one they name, so the expected status pins the
// order of the checks and not just their presence.
const CheckCase kCheckCases[] = {
    // Null pointers come first, whatever else is wrong.
    {"null source",
     [](ResizeArgs& a) {
         // The zero width and the far origin would each give another status, so the null test has
         // to run before both.
         a.src = nullptr;
         a.srcWidth = 0;
         a.roiY = 99;
     },
     kStatusNullPointer},
    {"null destination",
     [](ResizeArgs& a) {
         a.dst = nullptr;
         a.kind = 3;
         a.xFactor = 0;
     },
     kStatusNullPointer},
    // Sizes and origin signs before the origin test.
    {"source width 0",
     [](ResizeArgs& a) {
         a.srcWidth = 0;
         a.roiY = 99;
     },
     kStatusBadSize},
    {"source height 0", [](ResizeArgs& a) { a.srcHeight = 0; }, kStatusBadSize},
    {"region width 0",
     [](ResizeArgs& a) {
         a.roiWidth = 0;
         a.roiY = 99;
     },
     kStatusBadSize},
    {"region height -1", [](ResizeArgs& a) { a.roiHeight = -1; }, kStatusBadSize},
    {"region x -2",
     [](ResizeArgs& a) {
         // The row origin 8 is already outside the 8-row source, yet the negative x must be
         // reported first, as a bad size.
         a.roiX = -2;
         a.roiY = 8;
     },
     kStatusBadSize},
    {"region y -1", [](ResizeArgs& a) { a.roiY = -1; }, kStatusBadSize},
    // The origin test: 29 before every later -6, -23 and -22.
    {"region y at the height, later checks failing too",
     [](ResizeArgs& a) {
         // Row 8 is the first one past an 8-row source. The destination width, odd source width,
         // zero factor and unknown kind are wrong too, and all must lose to the origin test.
         a.roiY = 8;
         a.dstWidth = 1;
         a.srcWidth = 15;
         a.xFactor = 0;
         a.kind = 3;
     },
     kStatusRegionOutside},
    {"region x (pairs) at the source width",
     [](ResizeArgs& a) {
         a.roiX = 16;
         a.roiWidth = 2;
     },
     kStatusRegionOutside},
    {"region origin (pixel 2x) at the right edge",
     [](ResizeArgs& a) {
         // x counts pairs, so 8 is pixel 16, the first one past a 16-pixel row. Compared as a
         // pixel number, 8 would wrongly pass.
         a.roiX = 8;
         a.roiWidth = 2;
     },
     kStatusRegionOutside},
    // Later sizes.
    {"destination width 1",
     [](ResizeArgs& a) {
         // A single column cannot hold a pair of pixels, which is a size error and is reported
         // before the factor and the kind.
         a.dstWidth = 1;
         a.xFactor = 0;
         a.kind = 3;
     },
     kStatusBadSize},
    {"destination width 0", [](ResizeArgs& a) { a.dstWidth = 0; }, kStatusBadSize},
    {"destination height 0", [](ResizeArgs& a) { a.dstHeight = 0; }, kStatusBadSize},
    {"odd source width",
     [](ResizeArgs& a) {
         // The region width is set to an even 14 that fits, so the odd source width is the fault
         // being tested.
         a.srcWidth = 15;
         a.roiWidth = 14;
     },
     kStatusBadSize},
    {"odd region width", [](ResizeArgs& a) { a.roiWidth = 7; }, kStatusBadSize},
    {"odd region x",
     [](ResizeArgs& a) {
         // Pair 1 with a width of 4 covers pixels 2 to 5, well inside the source, so the refusal
         // comes from the odd x itself.
         a.roiX = 1;
         a.roiWidth = 4;
     },
     kStatusBadSize},
    // Factors, NaN included, before the kind.
    {"x factor 0",
     [](ResizeArgs& a) {
         a.xFactor = 0;
         a.kind = 3;
     },
     kStatusBadFactor},
    {"y factor -1", [](ResizeArgs& a) { a.yFactor = -1; }, kStatusBadFactor},
    {"x factor NaN", [](ResizeArgs& a) { a.xFactor = kNaN; }, kStatusBadFactor},
    {"y factor NaN",
     [](ResizeArgs& a) {
         a.yFactor = kNaN;
         a.kind = kInterpSupersample;
     },
     kStatusBadFactor},
    {"kind 3", [](ResizeArgs& a) { a.kind = 3; }, kStatusBadKind},
    {"kind 16", [](ResizeArgs& a) { a.kind = kInterpLanczos3; }, kStatusBadKind},
    {"kind 0", [](ResizeArgs& a) { a.kind = 0; }, kStatusBadKind},
    // Empty destinations.
    {"region width 2 at x factor 0.7",
     [](ResizeArgs& a) {
         // 2 * 0.7 is 1.4 pixels, too few for a pair. The table of written areas holds the other
         // side of this limit: 2 * 0.75 = 1.5 is raised to one pair.
         a.roiWidth = 2;
         a.xFactor = 0.7;
     },
     kStatusEmptyDestination},
    {"region height 1 at y factor 0.4",
     [](ResizeArgs& a) {
         // 0.4 of a row gives nothing, while 0.5 of a row is raised to one row in the table of
         // written areas.
         a.roiHeight = 1;
         a.yFactor = 0.4;
     },
     kStatusEmptyDestination},
    {"tiny factor", [](ResizeArgs& a) { a.xFactor = 1e-300; }, kStatusEmptyDestination},
    // Supersampling refuses factors above 1, after the size computation.
    {"supersampling x factor 1.01",
     [](ResizeArgs& a) {
         // 16 * 1.01 leaves a destination that is not empty, so the call gets as far as the
         // supersampling limit.
         a.kind = kInterpSupersample;
         a.xFactor = 1.01;
     },
     kStatusBadFactor},
    {"supersampling y factor 2",
     [](ResizeArgs& a) {
         a.kind = kInterpSupersample;
         a.yFactor = 2;
     },
     kStatusBadFactor},
    {"supersampling empty before its factor test",
     [](ResizeArgs& a) {
         // The x factor is over the supersampling limit, but 1 * 0.4 rows is empty, and that
         // status must win because the size is computed first.
         a.kind = kInterpSupersample;
         a.xFactor = 1.01;
         a.roiHeight = 1;
         a.yFactor = 0.4;
     },
     kStatusEmptyDestination},
};

// Runs every refused call in every runnable variant and requires both the status and an untouched
// destination.
TEST(ImagingResizeYuyvChecks, StatusOrderAndNothingWritten) {
    const YuyvPicture src = testing::RandomPicture(16, 8, 1);
    for (const int32_t v : RunnableVariants()) {
        for (const CheckCase& c : kCheckCases) {
            SCOPED_TRACE(std::string(c.what) + ", variant " + std::to_string(v));
            // Eight rows of 32 bytes hold the 16x8 destination at 2 bytes per pixel. Image and
            // arguments are rebuilt for each case, so neither a stray write nor a changed argument
            // carries over into the next one.
            CanaryImage dst(8, 32);
            dst.FillRows(0x3C);
            ResizeArgs a = ValidArgs(src, dst);
            c.change(a);
            EXPECT_EQ(CallVariant(v, a), c.expected);
            EXPECT_TRUE(dst.Intact());
            EXPECT_TRUE(dst.RowsHold(0, 32, 0x3C));
        }
    }
}

TEST(ImagingResizeYuyvChecks, AcceptedEdgesOfTheChecks) {
    const YuyvPicture src = testing::RandomPicture(16, 8, 2);
    for (const int32_t v : RunnableVariants()) {
        SCOPED_TRACE(v);
        CanaryImage dst(8, 32);
        ResizeArgs a = ValidArgs(src, dst);
        // The calls share one argument set, so each change stays in force for those after it.
        a.kind = kInterpSupersample;  // factors of exactly 1 are accepted
        EXPECT_EQ(CallVariant(v, a), kStatusOk);
        // The kind must leave supersampling before the factors grow, as that kind refuses anything
        // above 1.
        a.kind = kInterpNearest;
        a.xFactor = std::numeric_limits<double>::infinity();  // fills the destination width
        EXPECT_EQ(CallVariant(v, a), kStatusOk);
        a.xFactor = 1e300;
        EXPECT_EQ(CallVariant(v, a), kStatusOk);
        EXPECT_TRUE(dst.Intact());
    }
}

// The area written: `pairs` pairs of `rows` rows from the destination start;
// a source without the fill value shows every written byte.
struct WrittenCase {
    const char* what;
    // roiX is in pixel pairs; the widths are in pixels.
    int32_t srcWidth, srcHeight, roiX, roiY, roiWidth, roiHeight, dstWidth, dstHeight;
    double xFactor, yFactor;
    // A pair is two pixels, or 4 bytes of a destination row.
    int32_t pairs, rows;
};

// The smallest of region times factor, clipped source times factor and destination size decides
// the area. Halving 720 pixels gives 360, or 180 pairs. Region x 50 starts at pixel 100, leaving
// 620 of 720 pixels, or 310 pairs; region y 10 leaves 6 of 16 rows. A result of 7 pixels keeps 3
// whole pairs.
const WrittenCase kWrittenCases[] = {
    {"frame halved", 720, 576, 0, 0, 720, 576, 360, 288, 0.5, 0.5, 180, 288},
    {"width raised to one pair at t = 1.5000001", 16, 8, 0, 0, 2, 8, 16, 8, 0.75, 1.0, 1, 8},
    {"height raised to one row at t = 0.5000001", 16, 8, 0, 0, 16, 1, 16, 8, 1.0, 0.5, 8, 1},
    {"capped by the destination", 16, 8, 0, 0, 16, 8, 20, 10, 2.0, 2.0, 10, 10},
    {"odd destination width loses its last column", 16, 8, 0, 0, 14, 8, 7, 8, 0.5, 1.0, 3, 8},
    {"factors dst/src fill the destination", 720, 576, 0, 0, 720, 576, 704, 480, 704.0 / 720, 480.0 / 576, 352, 480},
    {"region wider than the source is clipped", 720, 16, 50, 0, 700, 16, 720, 16, 1.0, 1.0, 310, 16},
    {"region taller than the source is clipped", 16, 16, 0, 10, 16, 20, 16, 16, 1.0, 1.0, 8, 6},
};

TEST(ImagingResizeYuyvChecks, WrittenAreaFollowsRegionAndFactors) {
    for (const WrittenCase& c : kWrittenCases) {
        YuyvPicture src = testing::RandomPicture(c.srcWidth, c.srcHeight, 3);
        // Source bytes become 50 to 149, far from the 0xFF fill, so a written byte can be told
        // from an untouched one.
        for (uint8_t& b : src.bytes) b = static_cast<uint8_t>(50 + b % 100);  // no overshoot reaches 0xFF
        for (const int32_t v : RunnableVariants()) {
            for (const int32_t kind : {kInterpNearest, kInterpLinear, kInterpCubic, kInterpSupersample}) {
                // Supersampling refuses enlargement, which here leaves out the case with factors
                // of 2.
                if (kind == kInterpSupersample && (c.xFactor > 1 || c.yFactor > 1)) continue;
                SCOPED_TRACE(std::string(c.what) + ", variant " + std::to_string(v) + ", kind " + std::to_string(kind));
                CanaryImage dst(c.dstHeight, 2 * c.dstWidth);
                dst.FillRows(0xFF);
                ResizeArgs a = testing::RegionArgs(src, c.roiX, c.roiY, c.roiWidth, c.roiHeight, c.dstWidth,
                                                   c.dstHeight, c.xFactor, c.yFactor, kind);
                a.dst = dst.row(0);
                a.dstStep = dst.step();
                ASSERT_EQ(CallVariant(v, a), kStatusOk);
                EXPECT_TRUE(dst.Intact());
                int32_t rowsWritten = 0, widest = 0;
                for (int32_t r = 0; r < c.dstHeight; ++r) {
                    // The last byte that differs from the fill gives the written width of the row;
                    // -1 means the row was not touched.
                    int32_t last = -1;
                    for (int32_t i = 0; i < 2 * c.dstWidth; ++i)
                        if (dst.row(r)[i] != 0xFF) last = i;
                    if (last >= 0) {
                        ++rowsWritten;
                        // Every touched row must end exactly on its last pair: 180 pairs end at
                        // byte 719.
                        EXPECT_EQ(last, 4 * c.pairs - 1) << "row " << r;
                        widest = std::max(widest, last + 1);
                    }
                }
                // Rows past the expected height must still hold the fill, or this count comes out
                // too high.
                EXPECT_EQ(rowsWritten, c.rows);
                EXPECT_EQ(widest, 4 * c.pairs);
            }
        }
    }
}

// At factors of 1 the output must be a byte copy of the region, so a wrong origin shows directly,
// with no filtering to allow for.
TEST(ImagingResizeYuyvChecks, RegionXCountsPixelPairs) {
    // x = 2 on an 8-pixel source: the origin is pixel 4 (byte 8).
    const YuyvPicture src = testing::RandomPicture(8, 4, 4);
    for (const int32_t v : RunnableVariants()) {
        for (const int32_t kind : {kInterpNearest, kInterpLinear, kInterpSupersample}) {
            // Variant and kind share one number: variant 2 with kind 1 would show as 201.
            SCOPED_TRACE(v * 100 + kind);
            const YuyvPicture out = testing::ResizeInto(v, testing::RegionArgs(src, 2, 1, 4, 3, 4, 3, 1.0, 1.0, kind));
            // The region starts at row 1, hence r + 1. Four pixels are 8 bytes, which is the rest
            // of the 16-byte source row from byte 8.
            for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(std::memcmp(out.row(r), src.row(r + 1) + 8, 8), 0) << "row " << r;
        }
    }
}

// Below 8x4 source pixels cubic runs linear, below 4x2 every kind runs nearest.
TEST(ImagingResizeYuyvChecks, SmallSourcesFallBackToSimplerKinds) {
    // For each size, the kind whose picture cubic and linear must reproduce.
    struct Size {
        int32_t width, height, cubicBecomes, linearBecomes;
    };
    // One short side is enough for a fall-back: 6x8 is too narrow and 8x3 too low for cubic. 8x4
    // and 4x2 sit exactly on the limits and keep cubic and linear.
    const Size sizes[] = {{6, 8, kInterpLinear, kInterpLinear},   {8, 3, kInterpLinear, kInterpLinear},
                          {8, 4, kInterpCubic, kInterpLinear},    {2, 8, kInterpNearest, kInterpNearest},
                          {8, 1, kInterpNearest, kInterpNearest}, {4, 2, kInterpLinear, kInterpLinear}};
    for (const Size& s : sizes) {
        const YuyvPicture src = testing::RandomPicture(s.width, s.height, 5);
        for (const int32_t v : RunnableVariants()) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " variant " + std::to_string(v));
            // Enlarges the whole source by fractional factors into a destination three times its
            // size, so the factors set the area: 6 * 2.7 is 16.2 of 18 columns. Supersampling is
            // left out because it refuses these factors.
            const auto run = [&](int32_t kind) {
                return testing::ResizeInto(
                    v, testing::RegionArgs(src, 0, 0, s.width, s.height, 3 * s.width, 3 * s.height, 2.7, 2.9, kind));
            };
            const YuyvPicture cubic = run(kInterpCubic);
            const YuyvPicture linear = run(kInterpLinear);
            const YuyvPicture nearest = run(kInterpNearest);
            // Where cubic stays cubic this compares the picture with itself; the inequality with
            // linear further down does the real check for that size.
            EXPECT_TRUE(testing::SamePicture(cubic, s.cubicBecomes == kInterpLinear    ? linear
                                                    : s.cubicBecomes == kInterpNearest ? nearest
                                                                                       : cubic));
            if (s.linearBecomes == kInterpNearest) {
                EXPECT_TRUE(testing::SamePicture(linear, nearest));
            }
            if (s.cubicBecomes == kInterpCubic) {
                // Without this, a variant that always ran linear in place of cubic would pass.
                EXPECT_FALSE(testing::SamePicture(cubic, linear));
            }
            if (s.linearBecomes == kInterpLinear) {
                // Likewise, equality alone would accept a variant that ran nearest for every kind.
                EXPECT_FALSE(testing::SamePicture(linear, nearest));
            }
        }
    }
}

}  // namespace
}  // namespace qn::imaging
