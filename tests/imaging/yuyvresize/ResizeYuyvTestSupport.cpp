/*
 * Builds source pictures and argument sets for the resize tests, runs one chosen variant and
 * compares the bytes it wrote. A test fills a ResizeArgs with RegionArgs and hands it to
 * ResizeInto, which adds the destination and goes through CallVariant. The results then go to
 * Compare for a tolerance or to SamePicture for exact equality.
 */
#include "tests/imaging/yuyvresize/ResizeYuyvTestSupport.h"

#include <cstdlib>

#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging::testing {

YuyvPicture RandomPicture(int32_t width, int32_t height, uint32_t seed) {
    YuyvPicture p(width, height);
    FillPattern(p.bytes.data(), p.bytes.size(), seed);
    return p;
}

YuyvPicture SmoothPicture(int32_t width, int32_t height, uint32_t seed) {
    YuyvPicture p = RandomPicture(width, height, seed);
    for (int32_t r = 0; r < height; ++r)
        for (int32_t i = 0; i < p.step(); ++i) {
            // The base stays in 40..199 and the noise adds 0..15, so a byte is at most 214. i / 4
            // gives the four bytes of a pixel pair one base: row 2, byte 9 has 40 + 6 + 10 = 56.
            const int32_t base = 40 + ((r * 3 + i / 4 * 5) % 160);
            p.row(r)[i] = static_cast<uint8_t>(base + p.row(r)[i] % 16);
        }
    return p;
}

int32_t CallVariant(int32_t variant, const ResizeArgs& a) {
    return kResizeYuyvImageTable.slot[variant](a.src, a.srcWidth, a.srcHeight, a.srcStep, a.roiX, a.roiY, a.roiWidth,
                                               a.roiHeight, a.dst, a.dstStep, a.dstWidth, a.dstHeight, a.xFactor,
                                               a.yFactor, a.kind);
}

ResizeArgs RegionArgs(const YuyvPicture& src, int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                      int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, int32_t kind) {
    // dst and dstStep keep their null and zero defaults until ResizeInto sets them. src is only
    // pointed to, so the picture must outlive the arguments.
    ResizeArgs a;
    a.src = src.bytes.data();
    a.srcWidth = src.width;
    a.srcHeight = src.height;
    a.srcStep = src.step();
    a.roiX = roiX;
    a.roiY = roiY;
    a.roiWidth = roiWidth;
    a.roiHeight = roiHeight;
    a.dstWidth = dstWidth;
    a.dstHeight = dstHeight;
    a.xFactor = xFactor;
    a.yFactor = yFactor;
    a.kind = kind;
    return a;
}

// Takes the arguments by value, so the caller's copy does not end up pointing at this local
// picture. A bad status is recorded as a failure, but the picture is still returned.
YuyvPicture ResizeInto(int32_t variant, ResizeArgs a) {
    YuyvPicture out(a.dstWidth, a.dstHeight);
    a.dst = out.bytes.data();
    a.dstStep = out.step();
    const int32_t status = CallVariant(variant, a);
    EXPECT_EQ(status, kStatusOk) << "variant " << variant;
    return out;
}

Difference Compare(const YuyvPicture& a, const YuyvPicture& b) {
    Difference d;
    // Only the common length is compared; SamePicture is the one that checks the sizes.
    for (size_t i = 0; i < a.bytes.size() && i < b.bytes.size(); ++i) {
        const int32_t e = std::abs(int32_t{a.bytes[i]} - int32_t{b.bytes[i]});
        if (e != 0) ++d.count;
        if (e > d.largest) d.largest = e;
    }
    return d;
}

::testing::AssertionResult SamePicture(const YuyvPicture& a, const YuyvPicture& b) {
    if (a.width != b.width || a.height != b.height) return ::testing::AssertionFailure() << "sizes differ";
    for (int32_t r = 0; r < a.height; ++r)
        for (int32_t i = 0; i < a.step(); ++i)
            if (a.row(r)[i] != b.row(r)[i])
                return ::testing::AssertionFailure()
                       << "row " << r << " byte " << i << ": " << int{a.row(r)[i]} << " vs " << int{b.row(r)[i]};
    return ::testing::AssertionSuccess();
}

}  // namespace qn::imaging::testing
