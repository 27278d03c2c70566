// The PCI configuration fix-up of board initialisation: sets configuration
// word 0x0C (cache-line size and latency timer) of every card of the model in
// the machine, through the PCI configuration library (platform/winring0).
#pragma once

#include <cstdint>

namespace qn::hw {

inline constexpr uint32_t kFixupRegister = 0x0C;
inline constexpr uint32_t kFixupValue = 0x4008;  // a cache line of 8 dwords, latency timer 0x40

// For bus-device index 0 to 7, writes `value` to the configuration word at
// `reg` of the device found with the ids, where its low 16 bits differ. `mask`
// is not used. 0 when the library cannot be initialised (nothing is done), else 1.
uint32_t RewritePciConfigWord(uint32_t vendorId, uint32_t deviceId, uint32_t reg, uint32_t value, uint32_t mask);

// The fix-up for a card type: type 0x2210 fixes the devices 0x514E/0x2210,
// every other type 0x514E/0x2000 and 0x514E/0x2200. Writes its debugger lines.
void FixPciConfiguration(uint32_t cardType);

}  // namespace qn::hw
