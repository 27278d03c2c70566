// Seed inputs of the TGA reader's fuzz target: small pictures stored by the
// test writer in each storage the reader supports (and a few it refuses).
#pragma once

#include <vector>

#include "fuzz/FuzzTarget.h"

namespace qn::fuzz {

std::vector<Input> TgaSeeds();

}  // namespace qn::fuzz
