// Inspection and fault injection of the simulated cards' configuration path:
// the flash behind the configuration pins of the BAR 2 pin window and the
// FPGA reloads the pins caused. A card's flash has the silicon id of
// QN_SIM_FLASH_ID (default the EPCS4's) and keeps its contents in the card's
// file in the state folder.
//
// Functions return false (or 0) for a card id beyond the card count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn::cardsim {

// nCONFIG low-then-high edges since power-on (each reloads the FPGA).
uint64_t FpgaReloads(uint32_t cardId);

uint32_t FlashSiliconId(uint32_t cardId);
uint32_t FlashCapacity(uint32_t cardId);
// Bytes of the flash (false beyond its capacity).
bool ReadFlash(uint32_t cardId, uint32_t offset, void* buffer, std::size_t size);
uint64_t FlashErases(uint32_t cardId);
uint64_t FlashPagesProgrammed(uint32_t cardId);
// Fault: the flash's write-in-progress bit never clears while set.
bool SetFlashStuckBusy(uint32_t cardId, bool on);

}  // namespace qn::cardsim
