// The files in which a simulated card keeps its non-volatile memories (the
// EEPROM and the configuration flash) from one run to the next.
#pragma once

#include <string>

namespace qn::cardsim {

// Opens a state file with open(2) flags (O_CLOEXEC is added) only when it is a
// regular file or, with O_CREAT, missing. Anything else (a FIFO, a device, a
// directory) is never opened in a way that can block, and is treated like a
// missing file: -1, and with `report` one log line that says so. -1 as well
// when the open fails.
int OpenStateFile(const std::string& path, int flags, bool report);

}  // namespace qn::cardsim
