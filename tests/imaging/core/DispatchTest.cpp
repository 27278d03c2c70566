#include <gtest/gtest.h>

#include "imaging/core/ImagePrimitives.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

TEST(ImagingDispatch, EverySlotOfEveryTableAnswersAStatus) {
    for (int32_t v = 0; v < kVariantCount; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(kResizeYuyvImageTable.slot[v](nullptr, 8, 8, 16, 0, 0, 8, 8, nullptr, 16, 8, 8,
                                                1.0, 1.0, kInterpLinear),
                  kStatusNullPointer);
        EXPECT_EQ(kResizeBgraImageTable.slot[v](nullptr, 8, 8, 32, 0, 0, 8, 8, nullptr, 32, 8, 8,
                                                1.0, 1.0, kInterpLinear),
                  kStatusNullPointer);
        EXPECT_EQ(kYuyvToBgraTable.slot[v](nullptr, 4, nullptr, 8, 2, 1, 255), kStatusNullPointer);
        EXPECT_EQ(kBgraToYuyvTable.slot[v](nullptr, 8, nullptr, 4, 2, 1), kStatusNullPointer);
    }
}

}  // namespace
}  // namespace qn::imaging
