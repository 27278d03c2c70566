// The weight and constant blends, the cross-fades and the rectangle copies,
// held to plain references over a table of sizes, with the last row against a
// guard page and canaries around the destinations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/engine/ImageProcess.h"
#include "tests/sdk/engine/ImageProcessFixture.h"

namespace {

using namespace qn::engine::testing;

// Groups the blends work in, as documented.
int32_t Groups(int32_t width, int32_t perGroup, int32_t limit) {
    // A part group counts as one more only below the limit. With 8 pixels a group and limit 713,
    // width 9 gives 1 + 1 = 2 groups, while width 717 gives 89 and its last 5 pixels stay
    // unblended.
    return width / perGroup + (width % perGroup != 0 && width < limit ? 1 : 0);
}

// Writes only the bytes the groups cover and leaves the rest of out as it came. The caller
// therefore passes a copy of the real destination, and the bytes past the groups become part of
// the expectation. One offset serves all four buffers, so they must share the pitch of a.
void ReferenceBlendYuyv(const Image& a, const Image& b, std::vector<uint8_t>& out, const Image& w, int32_t width) {
    const int32_t bytes = Groups(width, 8, 713) * 16;
    for (int32_t r = 0; r < a.rows; ++r)
        for (int32_t i = 0; i < bytes; ++i) {
            const size_t at = static_cast<size_t>(r) * a.pitch + i;
            // Both bytes of a 16-bit pixel share one weight: bytes 2 and 3 each read weight byte
            // 2. Taking the even byte as the low one relies on little-endian words.
            const int weight = w.bytes[static_cast<size_t>(r) * a.pitch + (i / 2) * 2];  // low byte of the word
            out[at] = Weigh(a.bytes[at], b.bytes[at], weight);
        }
}

void ReferenceBlendBgra(const Image& a, const Image& b, std::vector<uint8_t>& out, const Image& w, int32_t width) {
    // A group is 16 bytes here too, but holds 4 pixels, and the limit is 717: width 717 gives 179
    // groups, so its last pixel is left alone.
    const int32_t bytes = Groups(width, 4, 717) * 16;
    for (int32_t r = 0; r < a.rows; ++r)
        for (int32_t i = 0; i < bytes; ++i) {
            const size_t at = static_cast<size_t>(r) * a.pitch + i;
            // The weight words are 32 bits wide, one a pixel, and just their low byte counts:
            // bytes 4 to 7 all read weight byte 4.
            const int weight = w.bytes[static_cast<size_t>(r) * a.pitch + (i / 4) * 4];
            // The fourth byte of each pixel is expected to be 0 whatever the sources or the weight
            // hold, so the blend does not carry that channel over.
            out[at] = i % 4 == 3 ? 0 : Weigh(a.bytes[at], b.bytes[at], weight);
        }
}

TEST(BlendByWeights, YuyvAndBgraEqualThePlainFormulaAtEveryWidthWithinTheBuffers) {
    for (const bool bgra : {false, true}) {
        for (const int32_t width : GroupWidths()) {
            // The second pass adds 16 bytes to each row. The pitch stays acceptable, and stepping
            // by the width instead of the pitch would show up from the second row on.
            for (const int32_t extra : {0, 16}) {
                const int32_t height = 3;
                const int32_t pitch = Pitch16(width * (bgra ? 4 : 2)) + extra;
                SCOPED_TRACE(::testing::Message()
                             << (bgra ? "bgra" : "yuyv") << " width " << width << " pitch " << pitch);
                const Image a(height, pitch, 1), b(height, pitch, 2), w(height, pitch, 3), out(height, pitch, 4);
                // Starting from the destination's own bytes makes the final comparison cover
                // untouched bytes as well: a write past the last group fails the test even where
                // it stays inside the buffer.
                std::vector<uint8_t> expected = out.bytes;
                // Every buffer ends at a guard page: the last row's group stays inside it.
                GuardedCopy ga(a.bytes), gb(b.bytes), gw(w.bytes), go(out.bytes);
                uint32_t result;
                if (bgra) {
                    ReferenceBlendBgra(a, b, expected, w, width);
                    result = CImageProcess::BlendBgraByWeights(ga.data(), gb.data(), go.data(),
                                                               reinterpret_cast<const uint32_t*>(gw.data()), width,
                                                               height, pitch);
                } else {
                    ReferenceBlendYuyv(a, b, expected, w, width);
                    result = CImageProcess::BlendYuyvByWeights(ga.data(), gb.data(), go.data(),
                                                               reinterpret_cast<const uint16_t*>(gw.data()), width,
                                                               height, pitch);
                }
                ASSERT_EQ(result, 1u);
                ASSERT_EQ(go.bytes(), expected);
            }
        }
    }
}

// Full weight is not an identity. With weight 255 a byte of 200 becomes 51000 >> 8 = 199, and with
// weight 0 the 100 of the second image becomes 25500 >> 8 = 99.
TEST(BlendByWeights, FullWeightGivesTheScaledFirstImageAndZeroTheSecond) {
    std::vector<uint8_t> a(16, 200), b(16, 100), out(16);
    std::vector<uint16_t> w(8, 0xFF);  // the high byte is ignored
    // The low byte is still 255 but the high byte is now set, so reading the whole word as the
    // weight would change out[0]. The zero in w[1] governs bytes 2 and 3, the second pixel.
    w[0] = 0x80FF;
    w[1] = 0;
    ASSERT_EQ(CImageProcess::BlendYuyvByWeights(a.data(), b.data(), out.data(), w.data(), 8, 1, 16), 1u);
    EXPECT_EQ(out[0], (200 * 255) >> 8);
    EXPECT_EQ(out[2], (100 * 255) >> 8);  // weight 0: the scaled second image
    EXPECT_EQ(out[3], (100 * 255) >> 8);
}

// A refusal is a return value of 0. One buffer stands in for every image and weight plane, which
// is enough because a single row of 16 bytes fits in its 64.
TEST(BlendByWeights, RefusesNullBuffersAndPitchesThatAreNotPositiveMultiplesOf16) {
    std::vector<uint8_t> buf(64);
    auto* w16 = reinterpret_cast<const uint16_t*>(buf.data());
    auto* w32 = reinterpret_cast<const uint32_t*>(buf.data());
    uint8_t* p = buf.data();
    // Zero and -16 are multiples of 16 but not positive; 24 is positive but not a multiple.
    // Between them they exercise both halves of the rule.
    for (const int32_t pitch : {0, -16, 24}) {
        EXPECT_EQ(CImageProcess::BlendYuyvByWeights(p, p, p, w16, 8, 1, pitch), 0u) << pitch;
        EXPECT_EQ(CImageProcess::BlendBgraByWeights(p, p, p, w32, 4, 1, pitch), 0u) << pitch;
    }
    EXPECT_EQ(CImageProcess::BlendYuyvByWeights(nullptr, p, p, w16, 8, 1, 16), 0u);
    EXPECT_EQ(CImageProcess::BlendYuyvByWeights(p, p, p, nullptr, 8, 1, 16), 0u);
    EXPECT_EQ(CImageProcess::BlendBgraByWeights(p, nullptr, p, w32, 4, 1, 16), 0u);
    EXPECT_EQ(CImageProcess::BlendBgraByWeights(p, p, nullptr, w32, 4, 1, 16), 0u);
}

TEST(BlendConstant, ModesBlendAllEvenOrOddRowsAndLeaveTheOthers) {
    // Only 32 bytes of each row are blended, while the source pitch is 48 and the output pitch 64.
    // Unequal pitches catch a mix-up of the two, and bytes 32 to 63 of each output row must keep
    // their old values.
    const int32_t rows = 6, pitch = 48, outPitch = 64, bytes = 32, weight = 77;
    const Image a(rows, pitch, 5), b(rows, pitch, 6);
    for (const int32_t mode : {0, 1, 2}) {
        Image out(rows, outPitch, 7);
        std::vector<uint8_t> expected = out.bytes;
        for (int32_t r = 0; r < rows; ++r) {
            // Mode 1 blends rows 0, 2 and 4, mode 2 rows 1, 3 and 5. A skipped row keeps the
            // output's earlier content in the expectation; it is neither cleared nor copied from a
            // source.
            if (mode == 1 && r % 2 != 0) continue;
            if (mode == 2 && r % 2 == 0) continue;
            for (int32_t i = 0; i < bytes; ++i)
                expected[static_cast<size_t>(r) * outPitch + i] = Weigh(a.row(r)[i], b.row(r)[i], weight);
        }
        ASSERT_EQ(CImageProcess::BlendYuyvConstant(out.data(), a.bytes.data(), b.bytes.data(), mode, weight, pitch,
                                                   outPitch, bytes, rows),
                  1u);
        EXPECT_EQ(out.bytes, expected) << "mode " << mode;
    }
}

TEST(BlendConstant, RefusesOtherModesUnalignedSizesAndOddHeights) {
    std::vector<uint8_t> buf(256);
    uint8_t* p = buf.data();
    struct Case {
        int32_t mode, weight, pitch, outPitch, bytes, height;
    } cases[] = {
        {3, 10, 32, 32, 32, 2}, {-1, 10, 32, 32, 32, 2}, {0, 10, 24, 32, 16, 2},  {0, 10, 32, 40, 16, 2},
        {0, 10, 32, 32, 20, 2}, {0, 10, 32, 32, 32, 3},  {0, 256, 32, 32, 32, 2}, {0, -1, 32, 32, 32, 2},
    };
    // Each case breaks one rule: a mode outside 0 to 2, a source pitch, output pitch or byte count
    // that is no multiple of 16, an odd height, or a weight outside 0 to 255. Height 3 is refused
    // even in mode 0, where no rows are skipped.
    for (const Case& c : cases) {
        EXPECT_EQ(CImageProcess::BlendYuyvConstant(p, p, p, c.mode, c.weight, c.pitch, c.outPitch, c.bytes, c.height),
                  0u)
            << "mode " << c.mode << " weight " << c.weight << " pitch " << c.pitch << " bytes " << c.bytes;
    }
    // The frame blend has the same upper limit on the weight. The second call uses a valid weight
    // of 1, so the null pointer is what gets it refused.
    EXPECT_EQ(CImageProcess::BlendFrames(p, p, p, 256, 32, 32, 16, 2), 0u);
    EXPECT_EQ(CImageProcess::BlendFrames(nullptr, p, p, 1, 32, 32, 16, 2), 0u);
}

// The expectation is built in two stages that can be checked apart: each frame is turned into a
// full-height picture from one of its fields, then the two pictures are blended with the constant
// weight.
TEST(CrossFadeFields, BlendsTheLineDoubledFieldsOfBothFrames) {
    const int32_t width = 16, height = 6, pitch = 32, weight = 90;
    const Image a(height, pitch, 11), b(height, pitch, 12);
    // The line-doubled field: field rows copied, rows between averaged, edges copied.
    auto doubled = [&](const Image& src, int field) {
        std::vector<uint8_t> f(static_cast<size_t>(height) * pitch);
        for (int32_t r = 0; r < height; ++r)
            for (int32_t i = 0; i < pitch; ++i) {
                // Field 1 is the even rows and field 2 the odd ones. At height 6, field 1 copies
                // rows 0, 2, 4 and the edge row 5 and averages 1 and 3. Copying the edges also
                // keeps the average from reading row -1 or row 6.
                const bool copy = (r % 2) == field - 1 || r == 0 || r == height - 1;
                // The added 1 rounds halves up: neighbours 10 and 13 give 24 >> 1 = 12, not 11.
                f[static_cast<size_t>(r) * pitch + i] =
                    copy ? src.row(r)[i] : static_cast<uint8_t>((src.row(r - 1)[i] + src.row(r + 1)[i] + 1) >> 1);
            }
        return f;
    };
    for (const int32_t parity : {0, 1}) {
        // The two frames always contribute opposite fields. Parity 0 takes the even rows of a and
        // the odd rows of b, and parity 1 swaps them.
        const auto fa = doubled(a, parity == 0 ? 1 : 2);
        const auto fb = doubled(b, parity == 0 ? 2 : 1);
        std::vector<uint8_t> expected(fa.size());
        for (size_t i = 0; i < fa.size(); ++i) expected[i] = Weigh(fa[i], fb[i], weight);
        // The caller supplies two work buffers, each as large as a whole frame. They are no
        // scratch option: the call at the end of the test passes null for the first one and is
        // refused.
        std::vector<uint8_t> out(fa.size()), workA(fa.size()), workB(fa.size());
        ASSERT_EQ(CImageProcess::CrossFadeFields(out.data(), a.bytes.data(), b.bytes.data(), workA.data(), workB.data(),
                                                 parity, weight, pitch, pitch, width, height),
                  1u);
        EXPECT_EQ(out, expected) << "parity " << parity;
    }
    std::vector<uint8_t> buf(256);
    EXPECT_EQ(
        CImageProcess::CrossFadeFields(buf.data(), buf.data(), buf.data(), nullptr, buf.data(), 0, 1, 32, 32, 16, 2),
        0u);
}

// ------------------------------------------------------------------ keyed copy

struct KeyedCase {
    QnRect rect;
    // The place as passed to the call, before any adjustment.
    int32_t dstX, dstY;
    // The effective place after the even adjustments.
    int32_t left, top, width, height, x, y;
};

// No key plane is passed here, so the work frames may be null and the destination pitch is the
// only one with padding.
TEST(CopyYuyvRectKeyed, PlainCopyMovesOddEdgesToEvenValuesAndStaysInsideTheDestination) {
    const int32_t srcW = 40, srcH = 12, dstW = 48, dstH = 14;
    const int32_t srcPitch = srcW * 2, dstPitch = Pitch16(dstW * 2) + 16;
    // In the second case left 5 drops to 4 and width 11 to 10, but top 3 rises to 4 and the height
    // falls from 6 to 5, so the bottom edge stays at row 9. The destination place 7, 5 drops to 6,
    // 4. A height may stay odd; a width may not.
    const KeyedCase cases[] = {
        {Rect(4, 2, 10, 5), 6, 4, 4, 2, 10, 5, 6, 4},    // all even
        {Rect(5, 3, 11, 6), 7, 5, 4, 4, 10, 5, 6, 4},    // odd left, top, width, x, y
        {Rect(0, 0, 40, 12), 8, 2, 0, 0, 40, 12, 8, 2},  // the whole source
        {Rect(1, 0, 1, 12), 0, 0, 0, 0, 0, 12, 0, 0},    // width 1 lowered to 0: nothing to do
    };
    for (const KeyedCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rect " << c.rect.left << "," << c.rect.top);
        const Image src(srcH, srcPitch, 21);
        CanaryImage dst(dstH, dstW * 2, dstPitch);
        // A known fill lets every byte outside the copied rectangle be checked for staying as it
        // was.
        dst.FillRows(0x33);
        GuardedCopy gsrc(src.bytes);
        ASSERT_EQ(CImageProcess::CopyYuyvRectKeyed(gsrc.data(), srcW, srcH, srcPitch, c.rect, nullptr, dst.TopDown(),
                                                   dstPitch, dstW, dstH, c.dstX, c.dstY, nullptr, nullptr),
                  1u);
        for (int32_t r = 0; r < dstH; ++r)
            for (int32_t p = 0; p < dstW * 2; ++p) {
                // Columns are compared in bytes, two a pixel. In the first case x 6 and width 10
                // cover bytes 12 to 31, on rows 4 to 8. The lowered width of 0 leaves no byte
                // inside, yet the call still reports success.
                const bool inside =
                    c.width >= 2 && r >= c.y && r < c.y + c.height && p >= c.x * 2 && p < (c.x + c.width) * 2;
                const uint8_t want = inside ? src.row(c.top + r - c.y)[c.left * 2 + p - c.x * 2] : 0x33;
                ASSERT_EQ(dst.row(r)[p], want) << "row " << r << " byte " << p;
            }
        EXPECT_TRUE(dst.Intact());
    }
}

TEST(CopyYuyvRectKeyed, RefusesRectanglesThatDoNotFitAndUnalignedKeyedPitches) {
    std::vector<uint8_t> src(64 * 16), dst(64 * 16), w1(CImageProcess::kWorkFrameBytes),
        w2(CImageProcess::kWorkFrameBytes);
    std::vector<uint16_t> key(64 * 16);
    struct Case {
        QnRect rect;
        int32_t x, y;
    } cases[] = {
        {Rect(0, 0, 34, 4), 0, 0},  // wider than the source (32)
        {Rect(30, 0, 4, 4), 0, 0},  // past the source's right edge
        {Rect(0, 6, 4, 4), 0, 0},   // past the source's bottom
        {Rect(0, 0, 8, 4), 28, 0},  // past the destination's right edge (32)
        {Rect(0, 0, 8, 4), 0, 6},   // past the destination's bottom (8)
    };
    // Source and destination are both 32 by 8, so each case oversteps one edge: 30 + 4 = 34 and 28
    // + 8 = 36 pass the right edge, 6 + 4 = 10 passes the bottom. Nothing is clipped to fit; the
    // whole copy is refused.
    for (const Case& c : cases) {
        EXPECT_EQ(CImageProcess::CopyYuyvRectKeyed(src.data(), 32, 8, 64, c.rect, nullptr, dst.data(), 64, 32, 8, c.x,
                                                   c.y, nullptr, nullptr),
                  0u)
            << c.rect.left << "," << c.rect.top << " at " << c.x << "," << c.y;
    }
    EXPECT_EQ(CImageProcess::CopyYuyvRectKeyed(nullptr, 32, 8, 64, Rect(0, 0, 8, 4), nullptr, dst.data(), 64, 32, 8, 0,
                                               0, nullptr, nullptr),
              0u);
    // Width 36 needs exactly 72 bytes, and both work frames are given, so the pitch is the one
    // thing left to refuse.
    EXPECT_EQ(CImageProcess::CopyYuyvRectKeyed(src.data(), 32, 8, 64, Rect(0, 0, 8, 4), key.data(), dst.data(), 72, 36,
                                               8, 0, 0, w1.data(), w2.data()),
              0u)
        << "a key plane needs a destination pitch that is a multiple of 16";
}

// The old destination acts as the second image of the blend, so a key of 255 favours the source
// and 0 the destination. On this path the bytes beside the rectangle must stay exactly as they
// were, unlike on the path through the work frames.
TEST(CopyYuyvRectKeyed, AlignedKeysBlendTheSourceOverTheDestinationInPlace) {
    const int32_t srcW = 32, srcH = 6, dstW = 40, dstH = 8, width = 16, height = 4;
    const int32_t srcPitch = 64, dstPitch = 96;
    const Image src(srcH, srcPitch, 31), dst0(dstH, dstPitch, 32);
    // The key plane is packed: a row is width words long, with no padding and no pitch of its own.
    std::vector<uint16_t> key(width * height);
    FillPattern(reinterpret_cast<uint8_t*>(key.data()), key.size() * 2, 33);
    // Left 8 and x 16 start at bytes 16 and 32, and the width is 32 bytes, so all of them are
    // multiples of 16. That is what lets the blend run directly on the images.
    const QnRect rect = Rect(8, 2, width, height);
    const int32_t x = 16, y = 3;  // y 3 is lowered to 2
    std::vector<uint8_t> expected = dst0.bytes;
    for (int32_t r = 0; r < height; ++r)
        for (int32_t p = 0; p < width * 2; ++p) {
            const int k = key[static_cast<size_t>(r) * width + p / 2] & 0xFF;
            // The reference has to read d before it writes it, since the same byte is both input
            // and result; y - 1 is the lowered row 2.
            uint8_t& d = expected[static_cast<size_t>(y - 1 + r) * dstPitch + x * 2 + p];
            d = Weigh(src.row(rect.top + r)[rect.left * 2 + p], d, k);
        }
    Image dst = dst0;
    ASSERT_EQ(CImageProcess::CopyYuyvRectKeyed(src.bytes.data(), srcW, srcH, srcPitch, rect, key.data(), dst.data(),
                                               dstPitch, dstW, dstH, x, y, nullptr, nullptr),
              1u)
        << "aligned: no work frames needed";
    EXPECT_EQ(dst.bytes, expected);
}

TEST(CopyYuyvRectKeyed, UnalignedKeysGoThroughTheWorkFramesAndScaleTheRestOfEachRow) {
    const int32_t srcW = 32, srcH = 6, dstW = 40, dstH = 8, width = 6, height = 3;
    const int32_t srcPitch = 64, dstPitch = 80;
    const Image src(srcH, srcPitch, 41), dst0(dstH, dstPitch, 42);
    std::vector<uint16_t> key(width * height);
    FillPattern(reinterpret_cast<uint8_t*>(key.data()), key.size() * 2, 43);
    const QnRect rect = Rect(2, 1, width, height);  // odd top 1 is raised to 2, height lowered to 2
    const int32_t x = 3, y = 4;                     // x 3 is lowered to 2
    std::vector<uint8_t> expected = dst0.bytes;
    // Only the two rows the rectangle touches, 4 and 5, change. Rows above and below keep their
    // bytes even though they also lie within the destination.
    for (int32_t r = y; r < y + 2; ++r)
        for (int32_t p = 0; p < dstPitch; ++p) {
            uint8_t& d = expected[static_cast<size_t>(r) * dstPitch + p];
            const bool inside = p >= 2 * 2 && p < (2 + width) * 2;
            if (!inside) {
                // Bytes beside the rectangle come out as if blended with key 0, which is not
                // lossless: 200 becomes 199. A caller that repeats such copies darkens the rest of
                // these rows a little each time.
                d = static_cast<uint8_t>((d * 255) >> 8);
                continue;
            }
            // Raising the top does not skip a key row: key row 0 goes with source row 2, the first
            // row really copied. Byte 4 of the destination row is the first pixel, since x is 2.
            const int k = key[static_cast<size_t>(r - y) * width + (p - 4) / 2] & 0xFF;
            d = Weigh(src.row(2 + r - y)[2 * 2 + p - 4], d, k);
        }
    // The work frames end at guard pages.
    GuardedBuffer w1(CImageProcess::kWorkFrameBytes, GuardSide::End),
        w2(CImageProcess::kWorkFrameBytes, GuardSide::End);
    Image dst = dst0;
    EXPECT_EQ(CImageProcess::CopyYuyvRectKeyed(src.bytes.data(), srcW, srcH, srcPitch, rect, key.data(), dst.data(),
                                               dstPitch, dstW, dstH, x, y, nullptr, nullptr),
              0u)
        << "no work frames";
    // The refused call must leave the destination alone, and the next call relies on it, because
    // it starts from the same image.
    EXPECT_EQ(dst.bytes, dst0.bytes);
    ASSERT_EQ(CImageProcess::CopyYuyvRectKeyed(src.bytes.data(), srcW, srcH, srcPitch, rect, key.data(), dst.data(),
                                               dstPitch, dstW, dstH, x, y, w1.data(), w2.data()),
              1u);
    EXPECT_EQ(dst.bytes, expected);
}

TEST(CopyYuyvRectKeyed, RefusesDestinationRowsThatWouldRunPastTheWorkFrames) {
    // A destination pitch of 4,096 bytes: 202 rows fit a work frame (827,392
    // bytes), 204 do not (835,584 > 829,440).
    const int32_t dstPitch = 4096, dstW = 720, dstH = 260;
    std::vector<uint8_t> src(1440 * 8, 9), dst(static_cast<size_t>(dstPitch) * dstH, 7);
    std::vector<uint16_t> key(6 * 2, 200);
    GuardedBuffer w1(CImageProcess::kWorkFrameBytes, GuardSide::End),
        w2(CImageProcess::kWorkFrameBytes, GuardSide::End);
    const std::vector<uint8_t> before = dst;
    // The rectangle has just 2 rows of 12 bytes, but the space is counted from the top of the
    // destination: rows 202 and 203 need 204 full rows. Where the rectangle lies therefore decides
    // whether the copy is possible.
    EXPECT_EQ(CImageProcess::CopyYuyvRectKeyed(src.data(), 720, 8, 1440, Rect(2, 0, 6, 2), key.data(), dst.data(),
                                               dstPitch, dstW, dstH, 2, 202, w1.data(), w2.data()),
              0u);
    EXPECT_EQ(dst, before);
    EXPECT_EQ(CImageProcess::CopyYuyvRectKeyed(src.data(), 720, 8, 1440, Rect(2, 0, 6, 2), key.data(), dst.data(),
                                               dstPitch, dstW, dstH, 2, 200, w1.data(), w2.data()),
              1u)
        << "rows 200 and 201 end within the work frames";
}

// ------------------------------------------------------------------ two-rectangle copies

TEST(CopyTwoRects, BgraCopiesBothRectanglesToTheirPlaces) {
    const Image s1(6, 40, 51), s2(4, 32, 52);
    CanaryImage dst(10, 64, 64);
    dst.FillRows(0);
    // Odd positions are taken as they are here: left 1 and top 1 start at row 1, byte 4 of the
    // source. Three pixels make 12 bytes, landing at byte 8 for x 2. The second rectangle fills
    // bytes 32 to 63 of the last two rows, right up to the destination's corner.
    ASSERT_EQ(CImageProcess::CopyTwoBgraRects(dst.TopDown(), 16, 10, 64, s1.bytes.data(), 10, 6, 40, Rect(1, 1, 3, 4),
                                              2, 0, s2.bytes.data(), 8, 4, 32, Rect(0, 2, 8, 2), 8, 8),
              1u);
    for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(std::memcmp(dst.row(r) + 8, s1.row(1 + r) + 4, 12), 0) << r;
    for (int32_t r = 0; r < 2; ++r) EXPECT_EQ(std::memcmp(dst.row(8 + r) + 32, s2.row(2 + r), 32), 0) << r;
    EXPECT_TRUE(dst.Intact());
    // A source wider than the destination, a rectangle outside its source, a null image.
    EXPECT_EQ(CImageProcess::CopyTwoBgraRects(dst.TopDown(), 8, 10, 64, s1.bytes.data(), 10, 6, 40, Rect(0, 0, 2, 2), 0,
                                              0, s2.bytes.data(), 8, 4, 32, Rect(0, 0, 2, 2), 0, 0),
              0u);
    // Top 4 plus height 3 gives 7, one row more than the first source has.
    EXPECT_EQ(CImageProcess::CopyTwoBgraRects(dst.TopDown(), 16, 10, 64, s1.bytes.data(), 10, 6, 40, Rect(0, 4, 2, 3),
                                              0, 0, s2.bytes.data(), 8, 4, 32, Rect(0, 0, 2, 2), 0, 0),
              0u);
    EXPECT_EQ(CImageProcess::CopyTwoBgraRects(dst.TopDown(), 16, 10, 64, s1.bytes.data(), 10, 6, 40, Rect(0, 0, 2, 2),
                                              0, 0, nullptr, 8, 4, 32, Rect(0, 0, 2, 2), 0, 0),
              0u);
}

TEST(CopyTwoRects, YuyvCopiesGroupsOfEightAndSkipsAnUnalignedCopy) {
    const Image s1(4, 64, 61), s2(4, 64, 62);
    for (const bool firstAligned : {true, false}) {
        Image dst(8, 96, 63);
        const Image before = dst;
        // Left 4 begins at byte 8, which is no multiple of 16, while left 8 begins at byte 16. The
        // 12 pixels are 24 bytes and get rounded up to 32, so 4 pixels beyond the asked width are
        // copied too.
        const QnRect r1 = Rect(firstAligned ? 8 : 4, 0, 12, 2);  // 12 pixels: two groups
        ASSERT_EQ(CImageProcess::CopyTwoYuyvRects(dst.data(), 40, 8, 96, s1.bytes.data(), 32, 4, 64, r1, 0, 0,
                                                  s2.bytes.data(), 32, 4, 64, Rect(16, 1, 8, 3), 16, 4),
                  1u);
        for (int32_t r = 0; r < 2; ++r) {
            // A skipped copy still counts as success, so the return value does not tell a caller
            // that the rows kept their old content. The second copy goes ahead either way.
            const uint8_t* want = firstAligned ? s1.row(r) + 16 : before.row(r);
            EXPECT_EQ(std::memcmp(dst.row(r), want, 32), 0) << "first copy, row " << r;
        }
        for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(std::memcmp(dst.row(4 + r) + 32, s2.row(1 + r) + 32, 16), 0) << r;
    }
    // A second copy with an unaligned pitch is left out with success.
    Image dst(8, 96, 64);
    const Image before = dst;
    EXPECT_EQ(CImageProcess::CopyTwoYuyvRects(dst.data(), 40, 8, 96, s1.bytes.data(), 32, 4, 64, Rect(0, 0, 8, 1), 0, 0,
                                              s2.bytes.data(), 32, 4, 72, Rect(0, 0, 8, 1), 0, 4),
              1u);
    EXPECT_EQ(std::memcmp(dst.row(4), before.row(4), 96), 0);
    // A rectangle whose right edge lies beyond the destination's width.
    EXPECT_EQ(CImageProcess::CopyTwoYuyvRects(dst.data(), 20, 8, 96, s1.bytes.data(), 32, 4, 64, Rect(16, 0, 8, 1), 0,
                                              0, s2.bytes.data(), 32, 4, 64, Rect(0, 0, 8, 1), 0, 4),
              0u);
}

}  // namespace
