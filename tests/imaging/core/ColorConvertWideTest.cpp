// Variant 4's colour conversion with its AVX2 block forms forced off and on:
// the same bytes as each other over every input of the block form, and the
// model's bytes at every row structure (blocks taken two at a time, a last
// odd block, the 8-pixel block, the exact tail), inside the rows' bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "tests/imaging/core/ColorModels.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using namespace testing;

class ImagingColorConvertWide : public ::testing::Test {
protected:
    void SetUp() override { QN_SKIP_UNLESS_VARIANT_RUNS(4); }
    static int32_t ToBgra(const std::vector<uint8_t>& src, std::vector<uint8_t>* dst, int w, int h, bool wide) {
        WidePathScope scope(wide);
        return kYuyvToBgraTable.slot[4](src.data(), 2 * w, dst->data(), 4 * w, w, h, 255);
    }
    static int32_t ToYuyv(const std::vector<uint8_t>& src, std::vector<uint8_t>* dst, int w, int h, bool wide) {
        WidePathScope scope(wide);
        return kBgraToYuyvTable.slot[4](src.data(), 4 * w, dst->data(), 2 * w, w, h);
    }
};

// All 2^24 (Y, U, V), laid out as in the sweep of the conversion tests (rows
// of 256 pairs, all in blocks): both forms give the same bytes.
TEST_F(ImagingColorConvertWide, YuyvFormsAgreeOverAllInputs) {
    const int w = 512, h = 256;
    std::vector<uint8_t> src(size_t(2) * w * h), off(size_t(4) * w * h), on(off.size());
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < h; ++v) {
            uint8_t* row = src.data() + size_t(2) * w * v;
            for (int m = 0; m < 256; ++m) {
                row[4 * m] = static_cast<uint8_t>(m);
                row[4 * m + 1] = static_cast<uint8_t>(u);
                row[4 * m + 2] = static_cast<uint8_t>(255 - m);
                row[4 * m + 3] = static_cast<uint8_t>(v);
            }
        }
        for (bool wide : WidePathSettings()) ASSERT_EQ(ToBgra(src, wide ? &on : &off, w, h, wide), kStatusOk);
        if (!HostHasAvx2()) break;
        ASSERT_EQ(std::memcmp(on.data(), off.data(), on.size()), 0) << "U " << u;
    }
    QN_NOTE_IF_NO_AVX2();
}

// All 2^24 (B, G, R) for the luma and all 511^3 pair sums for the chroma,
// laid out as in the sweeps of the conversion tests.
TEST_F(ImagingColorConvertWide, BgraFormsAgreeOverAllLumaInputsAndPairSums) {
    {
        const int w = 256, h = 256;
        std::vector<uint8_t> src(size_t(4) * w * h), off(size_t(2) * w * h), on(off.size());
        for (int b = 0; b < 256; ++b) {
            for (int g = 0; g < h; ++g) {
                uint8_t* row = src.data() + size_t(4) * w * g;
                for (int r = 0; r < w; ++r) {
                    row[4 * r] = static_cast<uint8_t>(b);
                    row[4 * r + 1] = static_cast<uint8_t>(g);
                    row[4 * r + 2] = static_cast<uint8_t>(r);
                    row[4 * r + 3] = static_cast<uint8_t>(r ^ g);
                }
            }
            for (bool wide : WidePathSettings()) ASSERT_EQ(ToYuyv(src, wide ? &on : &off, w, h, wide), kStatusOk);
            if (!HostHasAvx2()) break;
            ASSERT_EQ(std::memcmp(on.data(), off.data(), on.size()), 0) << "B " << b;
        }
    }
    const int pairs = 512, w = 2 * pairs, h = 511;
    std::vector<uint8_t> src(size_t(4) * w * h), off(size_t(2) * w * h), on(off.size());
    auto split = [](int s, uint8_t* first, uint8_t* second) {
        *first = static_cast<uint8_t>(s < 255 ? s : 255);
        *second = static_cast<uint8_t>(s - *first);
    };
    for (int bs = 0; bs < 511; ++bs) {
        for (int gs = 0; gs < h; ++gs) {
            uint8_t* row = src.data() + size_t(4) * w * gs;
            for (int m = 0; m < pairs; ++m) {
                uint8_t* p = row + 8 * m;
                split(bs, &p[0], &p[4]);
                split(gs, &p[1], &p[5]);
                split(m < 511 ? m : 510, &p[2], &p[6]);
                p[3] = p[7] = static_cast<uint8_t>(m);
            }
        }
        for (bool wide : WidePathSettings()) ASSERT_EQ(ToYuyv(src, wide ? &on : &off, w, h, wide), kStatusOk);
        if (!HostHasAvx2()) break;
        ASSERT_EQ(std::memcmp(on.data(), off.data(), on.size()), 0) << "pair sum of B " << bs;
    }
    QN_NOTE_IF_NO_AVX2();
}

// Widths from 2 to 100 and the frame widths, random content, rows against
// guard pages on either side, in both settings: the model's bytes, none
// written or read outside a row.
TEST_F(ImagingColorConvertWide, RowsOfEveryStructureMatchTheModel) {
    std::vector<int> widths;
    for (int w = 2; w <= 100; ++w) widths.push_back(w);
    for (int w : {703, 704, 719, 720, 721, 736, 1440, 1920}) widths.push_back(w);
    for (bool wide : WidePathSettings()) {
        WidePathScope scope(wide);
        for (GuardSide side : {GuardSide::End, GuardSide::Start}) {
            for (int w : widths) {
                SCOPED_TRACE(::testing::Message() << "width " << w << (wide ? ", AVX2" : ", 128-bit")
                                                  << (side == GuardSide::End ? ", guard at end" : ", guard at start"));
                const uint8_t alpha = static_cast<uint8_t>(3 * w);
                {
                    GuardedImage src(1, 2 * w, side);
                    GuardedImage dst(1, 4 * w, side);
                    FillPattern(src.row(0), 2 * w, w + 7);
                    std::vector<uint8_t> want(4 * w);
                    ModelYuyvRow(src.row(0), want.data(), w, alpha, BlockPixels(w));
                    ASSERT_EQ(
                        kYuyvToBgraTable.slot[4](src.TopDown(), src.step(), dst.TopDown(), dst.step(), w, 1, alpha),
                        kStatusOk);
                    ASSERT_EQ(std::memcmp(dst.row(0), want.data(), want.size()), 0);
                }
                {
                    GuardedImage src(1, 4 * w, side);
                    GuardedImage dst(1, 2 * w, side);
                    FillPattern(src.row(0), 4 * w, w + 2000);
                    std::vector<uint8_t> want(2 * w);
                    ModelBgraRow(src.row(0), want.data(), w, BlockPixels(w));
                    ASSERT_EQ(kBgraToYuyvTable.slot[4](src.TopDown(), src.step(), dst.TopDown(), dst.step(), w, 1),
                              kStatusOk);
                    ASSERT_EQ(std::memcmp(dst.row(0), want.data(), want.size()), 0);
                }
            }
        }
    }
    QN_NOTE_IF_NO_AVX2();
}

}  // namespace
}  // namespace qn::imaging
