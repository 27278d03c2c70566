// Seed inputs of the transport-stream demultiplexer's fuzz target: short
// streams made by the test muxer, of two programs and of one, whole and cut
// inside a packet.
#pragma once

#include <vector>

#include "fuzz/FuzzTarget.h"

namespace qn::fuzz {

std::vector<Input> TsSeeds();

}  // namespace qn::fuzz
