// The class factory entries of the recording writers (AVI multiplexer, file
// writer, the two MPEG encoders, ASF writer), for the table of the module
// that serves them by class id.
#pragma once

#include <cstddef>

#include "platform/com/ClassFactory.h"

namespace qn::rec {

// The entries, `*count` of them.
const com::FactoryEntry* RecordingFactoryEntries(std::size_t* count);

}  // namespace qn::rec
