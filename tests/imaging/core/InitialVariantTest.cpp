// Runs in a process of its own: nothing may select a variant before it.
#include <gtest/gtest.h>

#include "imaging/core/ImagePrimitives.h"

namespace qn::imaging {
namespace {

TEST(ImagingInitialVariant, EntriesUseVariantZeroBeforeSelection) {
    EXPECT_EQ(ProcessorVariant.load(), 0);
}

}  // namespace
}  // namespace qn::imaging
