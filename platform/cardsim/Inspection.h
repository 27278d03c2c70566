// Inspection and fault injection of the simulated cards, for tests and tools.
//
// Everything here acts on the shared registry, so what one process presets
// another process's bridge sees. Functions return false (or 0) for a card id
// beyond the card count. The time source for tests is in CardClock.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cardsim/CardSim.h"

namespace qn::cardsim {

// Powers the card on afresh: every register, the memory's first use aside
// (card memory is left as it is), channels closed, faults cleared, card time 0.
bool ResetCard(uint32_t cardId);

// ------------------------------------------------------------ FPGA registers (BAR 3) and pin window (BAR 2)

uint32_t PeekFpgaRegister(uint32_t cardId, uint32_t offset);
// Writes a register, read-only ones included, without the model's side effects.
bool PokeFpgaRegister(uint32_t cardId, uint32_t offset, uint32_t value);
// Makes a register read only with the given value (as the identity registers are).
bool SetReadOnlyRegister(uint32_t cardId, uint32_t offset, uint32_t value);
bool SetFpgaVersion(uint32_t cardId, uint32_t version);  // register 240
bool SetCardType(uint32_t cardId, uint32_t type);        // register 28
bool SetSerialNumber(uint32_t cardId, uint32_t serial);  // register 92
uint32_t PeekPinWindow(uint32_t cardId, uint32_t offset);
uint32_t PinWindowWrites(uint32_t cardId);

// ------------------------------------------------------------ bridge

uint32_t PeekBridgeRegister(uint32_t cardId, uint32_t offset);
bool PokeBridgeRegister(uint32_t cardId, uint32_t offset, uint32_t value);
// The level the card drives on the bridge's general-purpose input.
bool SetUserInput(uint32_t cardId, bool level);
bool GetUserOutput(uint32_t cardId);
bool SetBridgeEepromState(uint32_t cardId, plx::EepromState state);
uint32_t DeviceResets(uint32_t cardId);

struct InterruptEnables {
    bool pciMain = false;
    uint32_t localLines = 0;  // bit 0 line 1, bit 1 line 2
    uint32_t dmaDone = 0;     // bit 0 channel 0, bit 1 channel 1
};
InterruptEnables GetInterruptEnables(uint32_t cardId);

// Fault: the next `fields` field interrupts reach the waiters `delayMs` of card
// time after their edge (0 fields clears the fault).
bool DelayFieldInterrupts(uint32_t cardId, uint32_t fields, uint32_t delayMs);
// Late field interrupts still to deliver.
uint32_t LateFieldInterruptsLeft(uint32_t cardId);

// ------------------------------------------------------------ PCI

// The host bridge at bus 0, device 0, function 0.
bool SetHostBridge(uint16_t vendorId, uint16_t deviceId);
// The driver the card is found through ("PlxDma" makes the bridge refuse it).
bool SetDriverName(uint32_t cardId, const char* name);
// The card's PCI device id (0x2000, 0x2200, 0x2210, ...).
bool SetDeviceId(uint32_t cardId, uint16_t deviceId);
uint32_t PciConfigWord(uint32_t cardId, uint16_t offset);

// ------------------------------------------------------------ card memory

bool ReadCardMemory(uint32_t cardId, uint32_t offset, void* buffer, std::size_t size);
bool WriteCardMemory(uint32_t cardId, uint32_t offset, const void* buffer, std::size_t size);

// ------------------------------------------------------------ DMA

// Faults of the channel's next transfers (replaces any fault set before).
bool InjectDmaFault(uint32_t cardId, uint8_t channel, const DmaFault& fault);
// Makes the channel's control commands in `commandMask` (bit n: plx::DmaCommand n)
// fail with `status` until cleared (mask 0).
bool FailDmaControl(uint32_t cardId, uint8_t channel, uint32_t commandMask, uint32_t status);
// Clears every DMA fault of the card.
bool ClearFaults(uint32_t cardId);

struct DmaChannelInfo {
    plx::DmaState state = plx::DmaState::Closed;
    uint64_t transfers = 0;  // completed transfers
    uint64_t bytes = 0;
    uint32_t lastStatus = 0;
    std::vector<DmaEvent> events;  // the last events, oldest first (at most kDmaEventLogSize)
};
DmaChannelInfo GetDmaChannelInfo(uint32_t cardId, uint8_t channel);
bool ClearDmaEvents(uint32_t cardId, uint8_t channel);

}  // namespace qn::cardsim
