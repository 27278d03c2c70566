// The video renderer's picture helpers against plain references written from
// their formulas, over widths of 2 to 18 pixels and 352, 426 and 720, strides
// on and off 16 bytes and odd heights. Each helper and its reference work on
// copies of the same canary-filled destination, which must then be equal
// byte for byte (so nothing outside the picture is written either).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filters/videorenderer/PictureHelpers.h"

namespace {

using namespace qn::filters;
using Bytes = std::vector<uint8_t>;

// Marks destination bytes that nobody has written, so that a stray write shows up in the
// comparison of whole buffers.
constexpr uint8_t kCanary = 0xA5;

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes in each
// run and a failure can be repeated.
Bytes Noise(std::size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (uint8_t& v : b) v = static_cast<uint8_t>(random());
    return b;
}

struct Shape {
    int32_t width;  // pixels
    int32_t height;
    int32_t padding;  // stride = width x 2 + padding
    int32_t Line() const { return width * 2; }
    int32_t Stride() const { return Line() + padding; }
    std::size_t Bytes() const { return std::size_t(Stride()) * height + 32; }  // room past the last line
};

std::string Name(const Shape& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) + " stride " + std::to_string(s.Stride());
}

// Widths 2..18, 352, 426 and 720, each with strides on and off 16 and an odd
// and an even height.
std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    std::vector<int32_t> widths;
    for (int32_t w = 2; w <= 18; ++w) widths.push_back(w);
    for (int32_t w : {352, 426, 720}) widths.push_back(w);
    for (int32_t w : widths) {
        // The padding that brings the stride to a multiple of 16: width 5 has 10 bytes and gets 6.
        // The outer remainder turns 16 into 0 for lines that already fit, such as width 8.
        const int32_t toSixteen = (16 - (w * 2) % 16) % 16;
        // Six more bytes take the stride off 16 again, so the lines start at changing alignments.
        for (int32_t padding : {toSixteen, toSixteen + 6}) {
            for (int32_t height : {5, 6}) shapes.push_back({w, height, padding});
        }
    }
    // One picture of nearly full size with an odd number of lines and no padding at all.
    shapes.push_back({720, 481, 0});
    return shapes;
}

uint8_t* Line(Bytes& b, const Shape& s, int64_t k) { return b.data() + k * s.Stride(); }
const uint8_t* Line(const Bytes& b, const Shape& s, int64_t k) { return b.data() + k * s.Stride(); }

TEST(PictureHelpers, CopyBlocksCopiesTheWholeBlocksOfFourWordsOfAnyCount) {
    // Counts below, at and beside a multiple of four; 207360 words are the 829440 bytes of a
    // 720x576 picture.
    for (uint32_t words : {0u, 1u, 3u, 4u, 5u, 17u, 207360u}) {
        const Bytes source = Noise(words * 4 + 8, words);
        Bytes got(words * 4 + 8, kCanary);
        Bytes want = got;
        // The division drops an incomplete block: 3 words copy nothing, 5 copy 16 of their 20
        // bytes, 17 copy 64 of 68. The rest must keep the canary.
        std::copy(source.begin(), source.begin() + words / 4 * 16, want.begin());
        ASSERT_TRUE(CopyBlocks16(got.data(), source.data(), words));
        EXPECT_EQ(got, want) << words << " words";
    }
    Bytes b(16);
    EXPECT_FALSE(CopyBlocks16(nullptr, b.data(), 4));
    EXPECT_FALSE(CopyBlocks16(b.data(), nullptr, 4));
}

TEST(PictureHelpers, CopyShiftedMovesEveryPixelOfTheLinesOneLineDown) {
    for (const Shape& s : Shapes()) {
        const Bytes source = Noise(s.Bytes(), s.width * 31 + s.height);
        Bytes got(s.Bytes(), kCanary);
        Bytes want = got;
        for (int64_t k = 0; k + 1 < s.height; ++k) {
            std::copy(Line(source, s, k), Line(source, s, k) + s.Line(), Line(want, s, k + 1));
        }
        ASSERT_TRUE(CopyPictureShifted(source.data(), got.data(), s.width, s.height, s.Stride()));
        EXPECT_EQ(got, want) << Name(s);
    }
}

TEST(PictureHelpers, LineDoubleFieldCopiesTheFieldAndAveragesBetweenRoundingUp) {
    for (const Shape& s : Shapes()) {
        for (Field field : {Field::Even, Field::Odd}) {
            const Bytes source = Noise(s.Bytes(), s.width * 7 + s.height);
            Bytes got(s.Bytes(), kCanary);
            Bytes want = got;
            const int64_t parity = field == Field::Even ? 0 : 1;
            for (int64_t k = 0; k < s.height; ++k) {
                const bool between = (k % 2) != parity && k > 0 && k + 1 < s.height;
                for (int32_t i = 0; i < s.Line(); ++i) {
                    Line(want, s, k)[i] =
                        between ? static_cast<uint8_t>((Line(source, s, k - 1)[i] + Line(source, s, k + 1)[i] + 1) / 2)
                                : Line(source, s, k)[i];
                }
            }
            ASSERT_TRUE(LineDoubleField(got.data(), source.data(), s.Stride(), s.Stride(), field, s.Line(), s.height));
            EXPECT_EQ(got, want) << Name(s) << " field " << static_cast<int>(field);
        }
    }
}

TEST(PictureHelpers, LineDoubleFieldKeepsItsFirstAndLastLineRules) {
    // Four lines of one value each: the even field copies line 3 (its last)
    // from the source, the odd field line 0.
    const Shape s{8, 4, 0};
    Bytes source(s.Bytes());
    const uint8_t values[] = {10, 21, 40, 90};
    for (int k = 0; k < 4; ++k) std::fill(Line(source, s, k), Line(source, s, k) + s.Line(), values[k]);
    Bytes even(s.Bytes(), kCanary);
    Bytes odd(s.Bytes(), kCanary);
    ASSERT_TRUE(LineDoubleField(even.data(), source.data(), s.Stride(), s.Stride(), Field::Even, s.Line(), 4));
    ASSERT_TRUE(LineDoubleField(odd.data(), source.data(), s.Stride(), s.Stride(), Field::Odd, s.Line(), 4));
    const uint8_t wantEven[] = {10, 25, 40, 90};  // (10 + 40 + 1) / 2 = 25
    const uint8_t wantOdd[] = {10, 21, 56, 90};   // (21 + 90 + 1) / 2 = 56
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Line(even, s, k)[0], wantEven[k]) << "even field, line " << k;
        // The even field is read at a line's first byte and the odd one at its last, so both ends
        // of a line are covered.
        EXPECT_EQ(Line(odd, s, k)[s.Line() - 1], wantOdd[k]) << "odd field, line " << k;
    }
    // A field value outside the enumeration is refused, as is a null source.
    EXPECT_FALSE(LineDoubleField(even.data(), source.data(), s.Stride(), s.Stride(), Field{3}, s.Line(), 4));
    EXPECT_FALSE(LineDoubleField(even.data(), nullptr, s.Stride(), s.Stride(), Field::Even, s.Line(), 4));
}

TEST(PictureHelpers, BlendPicturesWeighsTheSelectedLines) {
    for (const Shape& s : Shapes()) {
        for (Lines selection : {Lines::All, Lines::Even, Lines::Odd}) {
            // Weight 0 is no plain copy of the second picture: 255 x 255 / 256 gives 254. Weight
            // 255 does the same to the first.
            for (int32_t weight : {0, 127, 255}) {
                const Bytes a = Noise(s.Bytes(), 1 + s.width);
                const Bytes b = Noise(s.Bytes(), 2 + s.height);
                Bytes got(s.Bytes(), kCanary);
                Bytes want = got;
                for (int64_t k = 0; k < s.height; ++k) {
                    // Lines outside the selection are not copied from either picture; they keep
                    // what the destination held.
                    const bool selected = selection == Lines::All || (k % 2 == 0) == (selection == Lines::Even);
                    for (int32_t i = 0; selected && i < s.Line(); ++i) {
                        Line(want, s, k)[i] =
                            static_cast<uint8_t>((Line(a, s, k)[i] * weight + Line(b, s, k)[i] * (255 - weight)) / 256);
                    }
                }
                ASSERT_TRUE(BlendPictures(got.data(), a.data(), b.data(), selection, weight, s.Stride(), s.Stride(),
                                          s.Line(), s.height));
                EXPECT_EQ(got, want) << Name(s) << " lines " << static_cast<int>(selection) << " weight " << weight;
            }
        }
    }
}

TEST(PictureHelpers, BlendFramesIsTheBlendOfEveryLineAndRefusesWhatItCannotWeigh) {
    const Shape s{426, 5, 6};
    const Bytes a = Noise(s.Bytes(), 11);
    const Bytes b = Noise(s.Bytes(), 12);
    Bytes frames(s.Bytes(), kCanary);
    Bytes pictures(s.Bytes(), kCanary);
    // BlendFrames takes the width in pixels and BlendPictures the line length in bytes, here 426
    // and 852. Mixing them up would halve or double the part that is blended.
    ASSERT_TRUE(BlendFrames(frames.data(), a.data(), b.data(), 200, s.Stride(), s.Stride(), s.width, s.height));
    ASSERT_TRUE(BlendPictures(pictures.data(), a.data(), b.data(), Lines::All, 200, s.Stride(), s.Stride(), s.Line(),
                              s.height));
    EXPECT_EQ(frames, pictures);
    Bytes untouched(s.Bytes(), kCanary);
    Bytes d = untouched;
    // 255 is the largest weight; 256 would leave the second picture 255 - 256 = -1.
    EXPECT_FALSE(BlendFrames(d.data(), a.data(), b.data(), 256, s.Stride(), s.Stride(), s.width, s.height));
    EXPECT_FALSE(BlendFrames(d.data(), nullptr, b.data(), 10, s.Stride(), s.Stride(), s.width, s.height));
    EXPECT_FALSE(BlendPictures(d.data(), a.data(), b.data(), Lines{3}, 10, s.Stride(), s.Stride(), s.Line(), 5));
    // A refused call must not have written part of the picture before it returned false.
    EXPECT_EQ(d, untouched);
}

TEST(PictureHelpers, WeaveTakesEvenLinesFromOneSourceAndOddLinesFromTheOther) {
    for (const Shape& s : Shapes()) {
        const Bytes even = Noise(s.Bytes(), 3 + s.width);
        const Bytes odd = Noise(s.Bytes(), 4 + s.height);
        Bytes got(s.Bytes(), kCanary);
        Bytes want = got;
        for (int64_t k = 0; k < s.height; ++k) {
            // The sources hold different noise, so a line taken from the wrong one shows, and line
            // k always comes from line k of its source.
            const Bytes& from = k % 2 == 0 ? even : odd;
            std::copy(Line(from, s, k), Line(from, s, k) + s.Line(), Line(want, s, k));
        }
        ASSERT_TRUE(WeaveFrames(got.data(), even.data(), odd.data(), s.Stride(), s.Stride(), s.Line(), s.height));
        EXPECT_EQ(got, want) << Name(s);
    }
}

// ------------------------------------------------------------------ placing

struct Placing {
    const char* name;
    QnRect rect;
    int32_t x;
    int32_t y;
    bool result;
    QnRect copied;  // the source rectangle actually copied (empty: nothing)
    int32_t toX;
    int32_t toY;
};

void PrintTo(const Placing& p, std::ostream* out) { *out << p.name; }

class PlacePictureCases : public ::testing::TestWithParam<Placing> {};

TEST_P(PlacePictureCases, CopiesTheRoundedRectangleOrNothing) {
    const Placing& p = GetParam();
    const Shape from{40, 21, 6};  // 40x21 source, stride 86
    const Shape to{64, 30, 0};    // 64x30 destination
    const Bytes source = Noise(from.Bytes(), 99);
    Bytes got(to.Bytes(), kCanary);
    Bytes want = got;
    // An empty `copied` runs no lines, so `want` stays all canary. That covers the refused rows
    // and the accepted ones that copy nothing.
    for (int32_t k = 0; k < p.copied.bottom - p.copied.top; ++k) {
        // Pixels have 2 bytes, hence the factor on the columns but not on the lines.
        const uint8_t* line = Line(source, from, p.copied.top + k) + p.copied.left * 2;
        std::copy(line, line + (p.copied.right - p.copied.left) * 2, Line(want, to, p.toY + k) + p.toX * 2);
    }
    EXPECT_EQ(PlacePicture(source.data(), from.width, from.height, from.Stride(), p.rect, got.data(), to.Stride(),
                           to.width, to.height, p.x, p.y),
              p.result);
    EXPECT_EQ(got, want);
}

// Left, width and place round down to even: {5, 2, 16, 8} at 7, 9 is 11 wide, becomes 10 wide from
// column 4 and goes to 6, 8. An odd top moves down the picture by one line while the bottom stays,
// so 3 to 11 copies the 7 lines from 4. From 3 to 4 nothing is left, which still succeeds. The
// refused rows cross an edge: 42 > 40, 50 + 20 > 64, 22 + 10 > 30, and -2.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacePictureCases,
    ::testing::Values(Placing{"Whole", {0, 0, 40, 21}, 0, 0, true, {0, 0, 40, 21}, 0, 0},
                      Placing{"OddTopGoesUpWithOneLineLess", {4, 3, 20, 11}, 2, 2, true, {4, 4, 20, 11}, 2, 2},
                      Placing{
                          "OddTopBelowTheSourceStopsAtItsLastLine", {4, 21, 20, 23}, 2, 2, true, {4, 20, 20, 21}, 2, 2},
                      Placing{"OddLeftWidthAndPlaceGoDown", {5, 2, 16, 8}, 7, 9, true, {4, 2, 14, 8}, 6, 8},
                      Placing{"WidthOneCopiesNothing", {4, 2, 5, 8}, 0, 0, true, {0, 0, 0, 0}, 0, 0},
                      Placing{"NoLinesCopiesNothing", {4, 3, 10, 4}, 0, 0, true, {0, 0, 0, 0}, 0, 0},
                      Placing{"PastTheSourceIsRefused", {30, 0, 42, 4}, 0, 0, false, {0, 0, 0, 0}, 0, 0},
                      Placing{"PastTheDestinationIsRefused", {0, 0, 20, 10}, 50, 0, false, {0, 0, 0, 0}, 0, 0},
                      Placing{"BelowTheDestinationIsRefused", {0, 0, 20, 10}, 0, 22, false, {0, 0, 0, 0}, 0, 0},
                      Placing{"NegativeLeftIsRefused", {-2, 0, 20, 10}, 0, 0, false, {0, 0, 0, 0}, 0, 0}),
    [](const ::testing::TestParamInfo<Placing>& info) { return std::string(info.param.name); });

TEST(PictureHelpers, PlacePictureRefusesANullPicture) {
    // Large enough for the 8 lines of 16 bytes, so the null pointer is the only ground for
    // refusal.
    Bytes b(4096);
    EXPECT_FALSE(PlacePicture(nullptr, 8, 8, 16, QnRect{0, 0, 8, 8}, b.data(), 16, 8, 8, 0, 0));
    EXPECT_FALSE(PlacePicture(b.data(), 8, 8, 16, QnRect{0, 0, 8, 8}, nullptr, 16, 8, 8, 0, 0));
}

}  // namespace
