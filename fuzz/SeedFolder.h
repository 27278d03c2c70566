// Writes a fuzz target's seed inputs into a folder as seed-00, seed-01, ...
// (the corpus `./dev fuzz` starts from).
#pragma once

#include <filesystem>
#include <vector>

#include "fuzz/FuzzTarget.h"

namespace qn::fuzz {

// False (with a message on standard error) when a file could not be written.
bool WriteSeedFolder(const std::filesystem::path& folder, const std::vector<Input>& seeds);

}  // namespace qn::fuzz
