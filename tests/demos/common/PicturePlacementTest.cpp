// A picture placed in a frame: centred where it is smaller, from the edge
// where it is as large or larger (cut at the right and bottom), the rest 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "demos/common/PicturePlacement.h"

namespace {

using qn::demo::CentredEdge;
using qn::demo::PlaceCentred;

TEST(PicturePlacement, EdgesByTheRule) {
    struct Case {
        uint32_t picture, frame, edge;
    };
    for (const Case c : {Case{360, 720, 180}, Case{288, 576, 144}, Case{719, 720, 0}, Case{718, 720, 1},
                         Case{720, 720, 0}, Case{800, 720, 0}, Case{1, 720, 359}, Case{0, 720, 360}, Case{5, 0, 0}}) {
        EXPECT_EQ(CentredEdge(c.picture, c.frame), c.edge) << c.picture << " in " << c.frame;
    }
}

TEST(PicturePlacement, CentredOrCutTheRestCleared) {
    // Each picture pixel holds its own position, so every placed pixel shows where it came from.
    const auto picture = [](uint32_t w, uint32_t h) {
        std::vector<uint32_t> p(std::size_t{w} * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) p[std::size_t{y} * w + x] = 0xFF000000u | y << 12 | x;
        return p;
    };
    struct Case {
        uint32_t w, h, left, top;
    };
    for (const Case c : {Case{6, 4, 7, 3}, Case{25, 12, 0, 0}, Case{19, 2, 0, 4}, Case{3, 11, 8, 0}}) {
        const std::vector<uint32_t> source = picture(c.w, c.h);
        std::vector<uint32_t> frame(20 * 10, 0xDEADBEEFu);
        PlaceCentred(source.data(), c.w, c.h, frame.data(), 20, 10);
        for (uint32_t y = 0; y < 10; ++y) {
            for (uint32_t x = 0; x < 20; ++x) {
                const bool inside = x >= c.left && x < c.left + c.w && y >= c.top && y < c.top + c.h;
                const uint32_t expected = inside ? 0xFF000000u | (y - c.top) << 12 | (x - c.left) : 0u;
                ASSERT_EQ(frame[y * 20 + x], expected) << c.w << "x" << c.h << " at " << x << ", " << y;
            }
        }
    }
}

}  // namespace
