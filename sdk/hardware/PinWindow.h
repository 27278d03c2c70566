// The pin window of the configuration-flash and JTAG paths: BAR 2 of the card.
//
// Those paths change the card's configuration pins by writing to an address of
// the mapped BAR 2 window; the pin levels travel on the local address lines and
// the data written does not matter. On a machine with the card a write into the
// mapped window is all it takes. Where the bridge is served by a stand-in, a
// mapped window is plain memory, so the bridge offers a sink that receives every
// pin write, in order, and hands it to the card behind it.
#pragma once

#include <cstdint>

namespace qn::hw {

// Receives the pin writes of the configuration paths, in the order they are
// made: one 32-bit write at a byte offset of the BAR 2 window. A bridge that
// cannot be reached through its mapped window implements it. Returns 1 for
// success, 0 for failure.
class PinWindowSink {
public:
    virtual ~PinWindowSink() = default;
    virtual uint32_t WritePinWindow(uint32_t offset, uint32_t value) = 0;
};

// One pin write. Nothing happens while no window is mapped (window 0, as in
// no-hardware mode); with a sink the write goes to the sink, else into the
// mapped window.
inline void WritePinWindow(PinWindowSink* sink, uintptr_t window, uint32_t offset, uint32_t value) {
    if (window == 0) {
        return;
    }
    if (sink != nullptr) {
        sink->WritePinWindow(offset, value);
        return;
    }
    *reinterpret_cast<volatile uint32_t*>(window + offset) = value;
}

}  // namespace qn::hw
