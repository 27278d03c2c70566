/*
 * Blends a drawing over a black 4:2:2 frame in integer arithmetic. The frame is first filled with
 * black, then each group of eight pixels that has some alpha is converted and weighed against it,
 * pair by pair. The hash covers the finished bytes, so a change in rounding, even by one, changes
 * the result.
 */
#include "tests/support/OverlayOnBlack.h"

#include <algorithm>

#include "platform/cardsim/InspectionFpga.h"

namespace qn::test {

namespace {

// White gives (220 * 255 >> 8) + 16 = 235, and black gives 16.
int32_t Luma(uint32_t p) {
    return ((66 * static_cast<int32_t>(p >> 16 & 0xFF) + 129 * static_cast<int32_t>(p >> 8 & 0xFF) +
             25 * static_cast<int32_t>(p & 0xFF)) >>
            8) +
           16;
}

// The weights add up to 255 but the shift divides by 256, so results fall slightly low: opaque
// white luma 235 becomes 234, and black 16 under alpha 0 becomes 15.
uint8_t Weigh(int32_t c, int32_t d, uint32_t a) {
    return static_cast<uint8_t>((c * static_cast<int32_t>(a) + d * (255 - static_cast<int32_t>(a))) >> 8);
}

}  // namespace

std::vector<uint8_t> OverlayOnBlack(const std::vector<uint32_t>& pixels) {
    constexpr int32_t kWidth = kOverlayOnBlackWidth;
    constexpr int32_t kHeight = kOverlayOnBlackHeight;
    std::vector<uint8_t> out(std::size_t{kWidth} * kHeight * 2);
    for (size_t i = 0; i < out.size(); i += 2) {
        out[i] = 16;
        out[i + 1] = 128;
    }
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x0 = 0; x0 < kWidth; x0 += 8) {
            const uint32_t* group = &pixels[y * kWidth + x0];
            // Skipping is not the same as blending with alpha 0, which would turn 16 and 128 into
            // 15 and 127. A transparent pixel beside a visible one in its group does get those
            // values.
            if (std::all_of(group, group + 8, [](uint32_t p) { return (p >> 24) == 0; })) continue;
            for (int32_t x = x0; x < x0 + 8; x += 2) {
                uint8_t* d = &out[(y * kWidth + x) * 2];
                const uint32_t even = pixels[y * kWidth + x];
                const uint32_t odd = pixels[y * kWidth + x + 1];
                const int32_t r = even >> 16 & 0xFF, g = even >> 8 & 0xFF, b = even & 0xFF;
                const int32_t u = ((112 * b - 74 * g - 38 * r) >> 8) + 128;
                const int32_t v = ((112 * r - 94 * g - 18 * b) >> 8) + 128;
                d[0] = Weigh(Luma(even), d[0], even >> 24);
                // Both chroma values come from the even pixel's colour, yet U is weighed by the
                // even alpha and V by the odd one.
                d[1] = Weigh(u, d[1], even >> 24);
                d[2] = Weigh(Luma(odd), d[2], odd >> 24);
                d[3] = Weigh(v, d[3], odd >> 24);
            }
        }
    }
    return out;
}

uint64_t OverlayOnBlackHash(const std::vector<uint32_t>& drawing) {
    const std::vector<uint8_t> frame = OverlayOnBlack(drawing);
    return qn::cardsim::HashCardFrame(frame.data(), static_cast<uint32_t>(frame.size()));
}

}  // namespace qn::test
