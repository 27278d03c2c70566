// Runs in a process of its own: nothing may select a variant before it.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/ImagePrimitives.h"

namespace qn::imaging {
namespace {

// Y 41, U 240, V 110 repeated over 8 pixels: B is 255 in the exact form of
// variants 0 and 1 and 254 in the block form of variants 2 to 4.
TEST(ImagingInitialVariant, EntriesUseVariantZeroBeforeSelection) {
    ASSERT_EQ(ProcessorVariant.load(), 0);
    std::vector<uint8_t> yuyv;
    for (int m = 0; m < 4; ++m) yuyv.insert(yuyv.end(), {41, 240, 41, 110});
    std::vector<uint8_t> bgra(32);
    ASSERT_EQ(YuyvToBgra(yuyv.data(), 16, bgra.data(), 32, 8, 1, 255), kStatusOk);
    EXPECT_EQ(bgra[0], 255);

    SelectProcessorVariant();
    const int32_t variant = ProcessorVariant.load();
    ASSERT_EQ(YuyvToBgra(yuyv.data(), 16, bgra.data(), 32, 8, 1, 255), kStatusOk);
    EXPECT_EQ(bgra[0], variant >= 2 ? 254 : 255);
    // Everything but B agrees.
    EXPECT_EQ(bgra[1], 0);
    EXPECT_EQ(bgra[2], 0);
    EXPECT_EQ(bgra[3], 255);
}

}  // namespace
}  // namespace qn::imaging
