// The image primitives as the resize and conversion helpers reach them: one
// table of entry points, which tests may replace with recorders of the calls.
#pragma once

#include <cstdint>

#include "imaging/core/ImagePrimitives.h"

namespace qn::engine {

struct ImagePrimitiveCalls {
    int32_t (*selectProcessorVariant)();
    qn::imaging::ResizeImageFn resizeYuyvImage;
    qn::imaging::ResizeImageFn resizeBgraImage;
    qn::imaging::YuyvToBgraFn yuyvToBgra;
    qn::imaging::BgraToYuyvFn bgraToYuyv;
};

// The table in force: the image primitives unless a test replaced it.
const ImagePrimitiveCalls& CurrentImagePrimitives();

// Replaces the table (null restores the image primitives) while `calls` lives;
// for tests, while no helper runs.
void ReplaceImagePrimitives(const ImagePrimitiveCalls* calls);

}  // namespace qn::engine
