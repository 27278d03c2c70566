// Opening and giving back the card for a period of pin work on its BAR 2 window,
// shared by the configuration-flash and the JTAG paths.
#pragma once

#include <cstdint>

class CVq8800playPciBridge;

namespace qn::hw {

// Selects and opens the card, takes the bridge's ready input off (0x18 bit 6)
// and maps BAR 2 into *pinWindow. A failure gives back what was taken and
// returns 0.
uint32_t OpenPinWindow(CVq8800playPciBridge* bridge, uint32_t cardIndex, uintptr_t* pinWindow);

// The bridge's side of the end of a pin period, after the pins are at rest:
// the ready input back on, BAR 2 unmapped and the device closed (or reset).
// Every step runs even when an earlier one fails; returns 1 when all did.
uint32_t ClosePinWindow(CVq8800playPciBridge* bridge, uintptr_t* pinWindow, bool reset);

}  // namespace qn::hw
