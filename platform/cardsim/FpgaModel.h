// The FPGA behind BAR 3 (its register file) and the pin window behind BAR 2, as
// the card core sees them. Register traffic from the bridge is dispatched here
// synchronously; the card core asks the model the few things it needs to know
// about the FPGA's state (is the field interrupt enabled, which video timing
// runs, the level the FPGA drives on the bridge's general-purpose input).
//
// The model keeps no state of its own: everything lives in the card's state in
// the shared registry (FpgaState), so every process sees the same FPGA. Every
// call runs under the registry lock.
#pragma once

#include <cstdint>

namespace qn::cardsim {

namespace detail {
struct CardState;
}

struct FpgaContext {
    detail::CardState* card;
    uint32_t cardId;
    uint64_t cardTime100ns;  // card time at the access
    uint8_t* memory;         // the card memory (kCardMemoryBytes)
};

class FpgaModel {
public:
    virtual ~FpgaModel() = default;

    // The FPGA's state at power-on (and after a reload): identity registers from
    // the card's identity, everything else cleared.
    virtual void PowerOn(FpgaContext& ctx) = 0;

    // One 32-bit register access at a byte offset of BAR 3. Results are bridge
    // driver status codes: offsets must be multiples of 4 inside the register
    // space. Writes to read-only registers are ignored.
    virtual uint32_t Read(FpgaContext& ctx, uint32_t offset, uint32_t* value) = 0;
    virtual uint32_t Write(FpgaContext& ctx, uint32_t offset, uint32_t value) = 0;

    // One 32-bit access at a byte offset of BAR 2, the pin window of the
    // configuration flash and JTAG paths (the address carries the pin levels).
    virtual uint32_t ReadPinWindow(FpgaContext& ctx, uint32_t offset, uint32_t* value) = 0;
    virtual uint32_t WritePinWindow(FpgaContext& ctx, uint32_t offset, uint32_t value) = 0;

    // What the card core reads of the FPGA.
    virtual bool FieldInterruptEnabled(FpgaContext& ctx) = 0;
    virtual bool NtscTiming(FpgaContext& ctx) = 0;
    // The level on the bridge's general-purpose input (register 0x6C bit 17).
    virtual bool UserInput(FpgaContext& ctx) = 0;
    // The bridge's general-purpose output (register 0x6C bit 16) changed.
    virtual void UserOutputChanged(FpgaContext& ctx, bool level) = 0;
};

// The model every card uses.
FpgaModel& GetFpgaModel();

}  // namespace qn::cardsim
