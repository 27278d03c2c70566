// Seed inputs of the analyser's fuzz targets, from the program-stream writer
// of tests/support: the settings bytes each target reads, then a stream.
#pragma once

#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"

namespace qn::fuzz {

enum class AnalyserTarget { Detect, Analyse, Duration, ReadAt };

std::vector<Input> AnalyserSeeds(AnalyserTarget target);
// The targets' names, as the fuzz executables and corpus folders are named.
const char* AnalyserTargetName(AnalyserTarget target);

}  // namespace qn::fuzz
