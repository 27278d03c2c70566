// The PCI configuration-space driver library that the PCI configuration
// fix-up imports by ordinal. This stand-in serves the simulated cards' PCI
// configuration space (platform/cardsim) and never touches real hardware.
//
// Ordinals and what they do:
//   7   Initialize       -> nonzero when the library is ready
//   8   Deinitialize
//   83  ReadPciConfigWord  (pci address, register) -> the 16-bit word
//   86  WritePciConfigWord (pci address, register, value)
//   87  FindPciDeviceById  (vendor, device, index) -> pci address, 0xFFFFFFFF: none
// A pci address is bus << 8 | device << 3 | function. Calls other than
// Initialize fail (0xFFFFFFFF, 0xFFFF, no write) while the library is not ready.
#pragma once

#include <cstdint>

namespace qn::winring0 {

enum Ordinal : uint32_t {
    kOrdinalInitialize = 7,
    kOrdinalDeinitialize = 8,
    kOrdinalReadPciConfigWord = 83,
    kOrdinalWritePciConfigWord = 86,
    kOrdinalFindPciDeviceById = 87,
};

inline constexpr uint32_t kNoDevice = 0xFFFFFFFFu;

using InitializeProc = int32_t (*)();
using DeinitializeProc = void (*)();
using ReadPciConfigWordProc = uint16_t (*)(uint32_t pciAddress, uint8_t regAddress);
using WritePciConfigWordProc = void (*)(uint32_t pciAddress, uint8_t regAddress, uint16_t value);
using FindPciDeviceByIdProc = uint32_t (*)(uint16_t vendorId, uint16_t deviceId, uint8_t index);

// The function of an ordinal (as a loaded library gives it); nullptr for an
// ordinal the library does not export.
void* ProcByOrdinal(uint32_t ordinal);

// For tests: make Initialize fail, and count what was done.
struct Counters {
    uint32_t initializes = 0;
    uint32_t deinitializes = 0;
    uint32_t reads = 0;
    uint32_t writes = 0;
};
void FailInitializeForTesting(bool fail);
Counters GetCounters();
void ResetCounters();

}  // namespace qn::winring0
