/*
 * Tests the YUYV to BGRA and BGRA to YUYV converters of each variant, one parameterised run per
 * variant, with the functions taken straight from the dispatch tables. Two arithmetic forms are
 * expected: variants 0 and 1 use the exact form throughout, while variants 2 and up use a block
 * form for the leading pixels of a row and the exact form for the rest. Small worked examples and
 * argument checks come first, then row layout and bounds against the row models. Exhaustive sweeps
 * follow, which also count how often the block form departs from the exact one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "tests/imaging/core/ColorModels.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using namespace testing;

// Decides which expected values apply throughout the tests, so a variant that changes its
// arithmetic must be moved here as well.
bool UsesBlockForm(int32_t variant) { return variant >= 2; }

std::string VariantName(const ::testing::TestParamInfo<int32_t>& info) { return "V" + std::to_string(info.param); }

class ImagingColorConvert : public ::testing::TestWithParam<int32_t> {
protected:
    // Runs before the test body, so the bodies can call their table slot without checking the
    // processor themselves.
    void SetUp() override { QN_SKIP_UNLESS_VARIANT_RUNS(GetParam()); }
    int32_t variant() const { return GetParam(); }
    YuyvToBgraFn toBgra() const { return kYuyvToBgraTable.slot[variant()]; }
    BgraToYuyvFn toYuyv() const { return kBgraToYuyvTable.slot[variant()]; }
};

// Range excludes its upper end, so the parameters are 0 to kVariantCount - 1, the valid slots of
// both tables.
INSTANTIATE_TEST_SUITE_P(Variants, ImagingColorConvert, ::testing::Range(0, kVariantCount), VariantName);

// ---------------------------------------------------------------- golden values

// Width 8 converts in the block form in variants 2 to 4; width 2 always in the
// exact form.
TEST_P(ImagingColorConvert, YuyvWorkedExamples) {
    struct Case {
        int y, u, v;
        Bgr exact, block;
    };
    // The last row is the one that tells the forms apart: blue is 255 in the exact form and 254 in
    // the block form. In the third row blue and red come out at 0 while green stays at 135.
    const Case cases[] = {
        {16, 128, 128, {0, 0, 0}, {0, 0, 0}},
        {235, 128, 128, {254, 254, 254}, {254, 254, 254}},
        {0, 0, 0, {0, 135, 0}, {0, 135, 0}},
        {41, 240, 110, {255, 0, 0}, {254, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int width : {2, 8}) {
            SCOPED_TRACE(::testing::Message() << "Y " << c.y << " U " << c.u << " V " << c.v << " width " << width);
            std::vector<uint8_t> src;
            // Two pixels share four bytes in the order Y, U, Y, V, so width / 2 groups make a row.
            for (int m = 0; m < width / 2; ++m)
                src.insert(src.end(), {uint8_t(c.y), uint8_t(c.u), uint8_t(c.y), uint8_t(c.v)});
            std::vector<uint8_t> dst(4 * width, 0x11);
            ASSERT_EQ(toBgra()(src.data(), 2 * width, dst.data(), 4 * width, width, 1, 200), kStatusOk);
            // Width 2 is too short for a block, so the exact values apply there even in the block
            // variants.
            const Bgr want = (width == 8 && UsesBlockForm(variant())) ? c.block : c.exact;
            for (int x = 0; x < width; ++x) {
                EXPECT_EQ((Bgr{dst[4 * x], dst[4 * x + 1], dst[4 * x + 2]}), want) << "pixel " << x;
                EXPECT_EQ(dst[4 * x + 3], 200);
            }
        }
    }
}

TEST_P(ImagingColorConvert, BgraWorkedExamples) {
    struct Case {
        int b, g, r;
        int y, u, v;
    };
    // One set of expected values serves both forms, since they agree on black, white and the three
    // primaries.
    const Case cases[] = {
        {0, 0, 0, 16, 128, 128},  {255, 255, 255, 235, 128, 128}, {0, 0, 255, 82, 90, 240},
        {0, 255, 0, 145, 53, 34}, {255, 0, 0, 41, 240, 110},
    };
    for (const Case& c : cases) {
        for (int width : {2, 8}) {
            SCOPED_TRACE(::testing::Message() << "BGR " << c.b << "," << c.g << "," << c.r << " width " << width);
            std::vector<uint8_t> src;
            for (int x = 0; x < width; ++x)
                src.insert(src.end(), {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), uint8_t(x * 37)});
            std::vector<uint8_t> dst(2 * width, 0x11);
            ASSERT_EQ(toYuyv()(src.data(), 4 * width, dst.data(), 2 * width, width, 1), kStatusOk);
            for (int m = 0; m < width / 2; ++m) {
                EXPECT_EQ(dst[4 * m], c.y);
                EXPECT_EQ(dst[4 * m + 1], c.u);
                EXPECT_EQ(dst[4 * m + 2], c.y);
                EXPECT_EQ(dst[4 * m + 3], c.v);
            }
        }
    }
}

// ---------------------------------------------------------------- argument checks

TEST_P(ImagingColorConvert, ChecksPointersBeforeSizesAndWritesNothingOnFailure) {
    CanaryImage dst(1, 64);
    const std::vector<uint8_t> src(64, 100);
    struct Case {
        bool nullSrc, nullDst;
        int width, height;
        int32_t status;
    };
    // The third case has null pointers and zero sizes together and must report the pointer, which
    // fixes the order of the checks. Width 1 is refused because the smallest image is one pair;
    // larger odd widths are valid and are used further down.
    const Case cases[] = {
        {true, false, 1, 1, kStatusNullPointer}, {false, true, 1, 1, kStatusNullPointer},
        {true, true, 0, 0, kStatusNullPointer},  {false, false, 1, 1, kStatusBadSize},
        {false, false, 2, 0, kStatusBadSize},    {false, false, -4, 1, kStatusBadSize},
        {false, false, 2, -1, kStatusBadSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << " height " << c.height);
        const uint8_t* s = c.nullSrc ? nullptr : src.data();
        uint8_t* d = c.nullDst ? nullptr : dst.row(0);
        // Refilled for each case so that a write in one case cannot hide or cause a failure in the
        // next.
        dst.FillRows(kCanaryByte);
        // Both directions share the expected status. The steps are swapped between the calls
        // because a BGRA row takes twice the bytes of a YUYV row.
        EXPECT_EQ(toBgra()(s, 32, d, 64, c.width, c.height, 255), c.status);
        EXPECT_EQ(toYuyv()(s, 64, d, 32, c.width, c.height), c.status);
        EXPECT_TRUE(dst.RowsHold(0, 64, kCanaryByte));
        EXPECT_TRUE(dst.Intact());
    }
    // The smallest valid image: one pair.
    dst.FillRows(0);
    EXPECT_EQ(toBgra()(src.data(), 4, dst.row(0), 8, 2, 1, 255), kStatusOk);
    // Two BGRA pixels fill bytes 0 to 7, so everything from byte 8 on must still be 0.
    EXPECT_TRUE(dst.RowsHold(8, 64, 0));
}

// ---------------------------------------------------------------- row structure and bounds

// Every width from 2 to 40 plus some wider ones, random content, source and
// destination rows against guard pages on either side: the result matches the
// model pixel for pixel (block form inside the blocks of variants 2 to 4) and
// no byte outside the 2w / 4w bytes of a row is touched.
TEST_P(ImagingColorConvert, RowsMatchTheModelAndStayInsideTheirBytes) {
    std::vector<int> widths;
    for (int w = 2; w <= 40; ++w) widths.push_back(w);
    for (int w : {47, 48, 49, 63, 64, 65, 719, 720}) widths.push_back(w);
    for (GuardSide side : {GuardSide::End, GuardSide::Start}) {
        for (int w : widths) {
            SCOPED_TRACE(::testing::Message()
                         << "width " << w << (side == GuardSide::End ? " guard at end" : " guard at start"));
            // The number of leading pixels expected in the block form. The row models use the
            // exact form after it, so the switch between the two is tested at every width in the
            // list.
            const int blocks = UsesBlockForm(variant()) ? BlockPixels(w) : 0;
            const uint8_t alpha = static_cast<uint8_t>(w * 7);
            {
                // Buffers are exactly one row long. An odd width ends in a lone pixel of two
                // bytes, Y and U: at width 3 these are bytes 4 and 5, and fetching a V for it at
                // byte 7 would run past the row.
                GuardedImage src(1, 2 * w, side);
                GuardedImage dst(1, 4 * w, side);
                FillPattern(src.row(0), 2 * w, w);
                std::vector<uint8_t> want(4 * w);
                ModelYuyvRow(src.row(0), want.data(), w, alpha, blocks);
                ASSERT_EQ(toBgra()(src.TopDown(), src.step(), dst.TopDown(), dst.step(), w, 1, alpha), kStatusOk);
                ASSERT_EQ(std::memcmp(dst.row(0), want.data(), want.size()), 0);
            }
            {
                GuardedImage src(1, 4 * w, side);
                GuardedImage dst(1, 2 * w, side);
                // The offset of 1000 gives this direction seeds that the first one does not use.
                FillPattern(src.row(0), 4 * w, w + 1000);
                std::vector<uint8_t> want(2 * w);
                ModelBgraRow(src.row(0), want.data(), w, blocks);
                ASSERT_EQ(toYuyv()(src.TopDown(), src.step(), dst.TopDown(), dst.step(), w, 1), kStatusOk);
                ASSERT_EQ(std::memcmp(dst.row(0), want.data(), want.size()), 0);
            }
        }
    }
}

// Multi-row images with gaps between the destination rows (canaries) and
// every combination of top-down and bottom-up steps.
TEST_P(ImagingColorConvert, StepsMayBeNegativeAndLeaveRowGapsAlone) {
    // 37 is odd, so rows contain pairs and a lone last pixel, and five rows give the steps
    // something to get wrong.
    const int w = 37, h = 5;
    for (bool srcUp : {false, true}) {
        for (bool dstUp : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "source " << (srcUp ? "bottom-up" : "top-down") << ", destination "
                                              << (dstUp ? "bottom-up" : "top-down"));
            const int blocks = UsesBlockForm(variant()) ? BlockPixels(w) : 0;
            GuardedImage ysrc(h, 2 * w, GuardSide::End);
            // Fills all rows in one go, which relies on the guarded image storing them without
            // gaps.
            FillPattern(ysrc.TopDown(), size_t(2 * w) * h, 77);
            CanaryImage bgra(h, 4 * w, 4 * w + 12);
            // A bottom-up side passes the address of its last memory row with a negative step. The
            // destination step is 4 * 37 + 12 = 160, and the 12 spare bytes per row must survive.
            ASSERT_EQ(toBgra()(srcUp ? ysrc.BottomUp() : ysrc.TopDown(), srcUp ? -ysrc.step() : ysrc.step(),
                               dstUp ? bgra.BottomUp() : bgra.TopDown(), dstUp ? -bgra.step() : bgra.step(), w, h, 9),
                      kStatusOk);
            EXPECT_TRUE(bgra.Intact());
            for (int r = 0; r < h; ++r) {
                std::vector<uint8_t> want(4 * w);
                // Row r of the picture is memory row h - 1 - r on a bottom-up side. The two sides
                // are mapped separately, so a mixed call has to flip the picture.
                ModelYuyvRow(ysrc.row(srcUp ? h - 1 - r : r), want.data(), w, 9, blocks);
                EXPECT_EQ(std::memcmp(bgra.row(dstUp ? h - 1 - r : r), want.data(), want.size()), 0) << "row " << r;
            }

            // This direction puts the guard page before the source, so reads ahead of the first
            // row are caught here and reads past the end in the direction above.
            GuardedImage bsrc(h, 4 * w, GuardSide::Start);
            FillPattern(bsrc.TopDown(), size_t(4 * w) * h, 78);
            CanaryImage yuyv(h, 2 * w, 2 * w + 6);
            ASSERT_EQ(toYuyv()(srcUp ? bsrc.BottomUp() : bsrc.TopDown(), srcUp ? -bsrc.step() : bsrc.step(),
                               dstUp ? yuyv.BottomUp() : yuyv.TopDown(), dstUp ? -yuyv.step() : yuyv.step(), w, h),
                      kStatusOk);
            EXPECT_TRUE(yuyv.Intact());
            for (int r = 0; r < h; ++r) {
                std::vector<uint8_t> want(2 * w);
                ModelBgraRow(bsrc.row(srcUp ? h - 1 - r : r), want.data(), w, blocks);
                EXPECT_EQ(std::memcmp(yuyv.row(dstUp ? h - 1 - r : r), want.data(), want.size()), 0) << "row " << r;
            }
        }
    }
}

TEST_P(ImagingColorConvert, AlphaIsWrittenAndTheInputFourthByteIgnored) {
    const int w = 40;
    std::vector<uint8_t> yuyv(2 * w);
    FillPattern(yuyv.data(), yuyv.size(), 5);
    for (int alpha : {0, 1, 128, 255}) {
        std::vector<uint8_t> bgra(4 * w);
        ASSERT_EQ(toBgra()(yuyv.data(), 2 * w, bgra.data(), 4 * w, w, 1, uint8_t(alpha)), kStatusOk);
        for (int x = 0; x < w; ++x) ASSERT_EQ(bgra[4 * x + 3], alpha) << "pixel " << x;
    }
    std::vector<uint8_t> a(4 * w), b;
    FillPattern(a.data(), a.size(), 6);
    b = a;
    // The complement changes every bit of the fourth byte, and the colours stay the same, so any
    // use of that byte would make the two outputs differ.
    for (int x = 0; x < w; ++x) b[4 * x + 3] = static_cast<uint8_t>(~a[4 * x + 3]);
    std::vector<uint8_t> ya(2 * w), yb(2 * w);
    ASSERT_EQ(toYuyv()(a.data(), 4 * w, ya.data(), 2 * w, w, 1), kStatusOk);
    ASSERT_EQ(toYuyv()(b.data(), 4 * w, yb.data(), 2 * w, w, 1), kStatusOk);
    EXPECT_EQ(ya, yb);
}

// ---------------------------------------------------------------- exhaustive sweeps

// All 2^24 (Y, U, V): variants 0 and 1 against the independent exact
// reference, variants 2 to 4 against the emulated block form. Rows of 512
// pixels (256 pairs, Y0 = Y1 = pair index) run entirely in blocks.
TEST_P(ImagingColorConvert, YuyvSweepOfAllInputs) {
    // One call converts all 65536 combinations of V (the row) and Y (the pair) for one U, so 256
    // calls cover every input while the buffers stay small and are reused.
    const int w = 512, h = 256;
    std::vector<uint8_t> src(size_t(2) * w * h), dst(size_t(4) * w * h);
    const bool block = UsesBlockForm(variant());
    int64_t bLower = 0, rLower = 0, gHigher = 0, gLower = 0, mismatches = 0;
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < h; ++v) {
            uint8_t* row = src.data() + size_t(2) * w * v;
            for (int m = 0; m < 256; ++m) {
                row[4 * m] = row[4 * m + 2] = static_cast<uint8_t>(m);
                row[4 * m + 1] = static_cast<uint8_t>(u);
                row[4 * m + 3] = static_cast<uint8_t>(v);
            }
        }
        ASSERT_EQ(toBgra()(src.data(), 2 * w, dst.data(), 4 * w, w, h, 255), kStatusOk);
        for (int v = 0; v < h; ++v) {
            const uint8_t* row = dst.data() + size_t(4) * w * v;
            for (int y = 0; y < 256; ++y) {
                const Bgr exact = ExactYuv(y, u, v);
                const Bgr want = block ? BlockYuv(y, u, v) : exact;
                // Both pixels of a pair carry the same Y and must give the same colour; pair y
                // starts at byte 8 * y of the output.
                for (int k = 0; k < 2; ++k) {
                    const uint8_t* p = row + 8 * y + 4 * k;
                    // Mismatches are counted, not asserted one by one, so a broken kernel gives
                    // one failure instead of millions.
                    if (Bgr{p[0], p[1], p[2]} != want || p[3] != 255) ++mismatches;
                }
                if (block) {
                    // Blue does not depend on V, nor red on U, so they are counted for a single
                    // value of the other input; otherwise the totals would be 256 times too large.
                    // A difference other than one level adds 1000000, which spoils the total and
                    // makes the check below fail.
                    if (v == 0 && want.b != exact.b) bLower += (want.b == exact.b - 1) ? 1 : 1000000;
                    if (u == 0 && want.r != exact.r) rLower += (want.r == exact.r - 1) ? 1 : 1000000;
                    if (want.g == exact.g + 1)
                        ++gHigher;
                    else if (want.g == exact.g - 1)
                        ++gLower;
                    else if (want.g != exact.g)
                        gLower += 1000000;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // These totals describe the two reference forms, not the converter's output, which mismatches
    // covers. Blue is counted over 65536 pairs of Y and U, green over all 16777216 inputs, where
    // the block form is one higher in about 7.7 percent.
    if (block) {
        // The block form against the exact form, as the conversion is documented.
        EXPECT_EQ(bLower, 2584);
        EXPECT_EQ(rLower, 3069);
        EXPECT_EQ(gHigher, 1288841);
        EXPECT_EQ(gLower, 2224);
    }
}

// All 2^24 (B, G, R) for the luma: rows of 256 pixels with R = x.
TEST_P(ImagingColorConvert, BgraLumaSweepOfAllInputs) {
    const int w = 256, h = 256;
    std::vector<uint8_t> src(size_t(4) * w * h), dst(size_t(2) * w * h);
    const bool block = UsesBlockForm(variant());
    int64_t lower = 0, higher = 0, mismatches = 0;
    for (int b = 0; b < 256; ++b) {
        for (int g = 0; g < h; ++g) {
            uint8_t* row = src.data() + size_t(4) * w * g;
            for (int r = 0; r < w; ++r) {
                row[4 * r] = static_cast<uint8_t>(b);
                row[4 * r + 1] = static_cast<uint8_t>(g);
                row[4 * r + 2] = static_cast<uint8_t>(r);
                // Varies with the pixel so that alpha leaking into the luma would be noticed.
                row[4 * r + 3] = static_cast<uint8_t>(r ^ g);
            }
        }
        ASSERT_EQ(toYuyv()(src.data(), 4 * w, dst.data(), 2 * w, w, h), kStatusOk);
        for (int g = 0; g < h; ++g) {
            const uint8_t* row = dst.data() + size_t(2) * w * g;
            for (int r = 0; r < w; ++r) {
                const int exact = ExactLuma(b, g, r);
                const int want = block ? BlockLuma(b, g, r) : exact;
                // Luma sits in the even bytes of a YUYV row, one per pixel, so pixel r is at 2 *
                // r.
                if (row[2 * r] != want) ++mismatches;
                if (want == exact - 1)
                    ++lower;
                else if (want == exact + 1)
                    ++higher;
                else if (want != exact)
                    lower += 1000000;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    if (block) {
        EXPECT_EQ(lower, 68429);
        EXPECT_EQ(higher, 4276);
    }
}

// All 511^3 pair sums (Bs, Gs, Rs) for the chroma: each pair is made of
// (min(S, 255), S - min(S, 255)) per channel; rows of 512 pairs with Rs = pair
// index (the last pair of a row repeats Rs = 510).
TEST_P(ImagingColorConvert, BgraChromaSweepOfAllPairSums) {
    // The reference functions take channel sums of a pair, so one split per sum is enough in place
    // of all pixel pairs. Sums run from 0 to 510; the row is filled up to 512 pairs so that it
    // divides evenly into blocks.
    const int pairs = 512, w = 2 * pairs, h = 511;
    std::vector<uint8_t> src(size_t(4) * w * h), dst(size_t(2) * w * h);
    const bool block = UsesBlockForm(variant());
    int64_t uHigher = 0, vHigher = 0, mismatches = 0;
    // Divides a pair sum into two valid bytes: 300 becomes 255 and 45, and 510 becomes 255 and
    // 255.
    auto split = [](int s, uint8_t* first, uint8_t* second) {
        *first = static_cast<uint8_t>(s < 255 ? s : 255);
        *second = static_cast<uint8_t>(s - *first);
    };
    for (int bs = 0; bs < 511; ++bs) {
        for (int gs = 0; gs < h; ++gs) {
            uint8_t* row = src.data() + size_t(4) * w * gs;
            for (int m = 0; m < pairs; ++m) {
                const int rs = m < 511 ? m : 510;
                uint8_t* p = row + 8 * m;
                split(bs, &p[0], &p[4]);
                split(gs, &p[1], &p[5]);
                split(rs, &p[2], &p[6]);
                p[3] = p[7] = 0;
            }
        }
        ASSERT_EQ(toYuyv()(src.data(), 4 * w, dst.data(), 2 * w, w, h), kStatusOk);
        for (int gs = 0; gs < h; ++gs) {
            const uint8_t* row = dst.data() + size_t(2) * w * gs;
            // Stops at 510, leaving out the padding pair so that its repeated sum is not counted
            // twice in the totals.
            for (int rs = 0; rs < 511; ++rs) {
                const int eu = ExactU(bs, gs, rs), ev = ExactV(bs, gs, rs);
                const int wu = block ? BlockU(bs, gs, rs) : eu;
                const int wv = block ? BlockV(bs, gs, rs) : ev;
                // U and V are bytes 1 and 3 of a pair's four bytes.
                if (row[4 * rs + 1] != wu || row[4 * rs + 3] != wv) ++mismatches;
                if (wu == eu + 1)
                    ++uHigher;
                else if (wu != eu)
                    uHigher += 1000000;
                if (wv == ev + 1)
                    ++vHigher;
                else if (wv != ev)
                    vHigher += 1000000;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    if (block) {
        EXPECT_EQ(uHigher, 2110700);
        EXPECT_EQ(vHigher, 2094665);
    }
}

// The exact form's lone last pixel of an odd width over all (B, G, R).
TEST_P(ImagingColorConvert, LonePixelChromaSweep) {
    const int w = 3;  // one pair and the lone pixel, exact form in every variant
    const int h = 256 * 256;
    std::vector<uint8_t> src(size_t(4) * w * h), dst(size_t(2) * w * h);
    for (int b = 0; b < 256; ++b) {
        for (int i = 0; i < h; ++i) {
            // The lone pixel follows the first pair, at byte 8 of a 12-byte row. Row i carries
            // green in its high byte and red in its low byte, so 65536 rows cover both; row 0x1234
            // has green 0x12 and red 0x34. The pair before it stays zero.
            uint8_t* p = src.data() + size_t(4) * w * i + 8;
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(i >> 8);
            p[2] = static_cast<uint8_t>(i);
        }
        ASSERT_EQ(toYuyv()(src.data(), 4 * w, dst.data(), 2 * w, w, h), kStatusOk);
        for (int i = 0; i < h; ++i) {
            // The pair takes four output bytes, so the lone pixel's Y and U are bytes 4 and 5 of a
            // 6-byte row. There is no V to check.
            const uint8_t* q = dst.data() + size_t(2) * w * i + 4;
            ASSERT_EQ(q[0], ExactLuma(b, i >> 8, i & 255));
            ASSERT_EQ(q[1], ExactLoneU(b, i >> 8, i & 255)) << "B " << b << " G " << (i >> 8) << " R " << (i & 255);
        }
    }
}

}  // namespace
}  // namespace qn::imaging
