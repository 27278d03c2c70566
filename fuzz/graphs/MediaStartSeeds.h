// Seed inputs of the media-start recognition's fuzz target: the first bytes
// of each format of the open table, made here, and an MP4 of boxes with and
// without its movie box.
#pragma once

#include <vector>

#include "fuzz/FuzzTarget.h"

namespace qn::fuzz {

std::vector<Input> MediaStartSeeds();

}  // namespace qn::fuzz
