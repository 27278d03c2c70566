// The values that the bridge driver interface (PlxApi.h) and the simulated card
// behind it (platform/cardsim) both use: status codes, sizes, and the records
// and states of the EEPROM, the interrupts and the DMA channels. Plain types
// only, so the card can use them without reaching the driver interface.
#pragma once

#include <cstdint>

namespace qn::plx {

// ---------------------------------------------------------------- status codes

enum Status : uint32_t {
    kSuccess = 512,
    kFailed = 513,  // general failure (also: waiting on an unregistered notification)
    kNullParameter = 514,
    kInvalidArgument = 515,  // a number out of its range (BAR above 5, line, channel, ...)
    kNotFound = 516,         // no device with that key and number
    kAlreadyOpen = 517,      // the device object is open already
    kNotOpen = 518,          // the device object is not open
    kOutOfRange = 519,       // an access outside a BAR, the card memory or the EEPROM
    kNotMapped = 520,        // unmapping an address that was not mapped
    kChannelClosed = 521,    // DMA on a channel that is not open
    kInvalidHandle = 528,
    kWaitTimeout = 532,
    kWaitAbandoned = 533,
    kDmaInProgress = 538,
};

// ---------------------------------------------------------------- devices

// Driver names are at most 15 characters.
inline constexpr int kDriverNameSize = 16;

inline constexpr int kBarCount = 6;

// ---------------------------------------------------------------- bridge serial EEPROM

enum class EepromState : uint8_t {
    Absent = 0,
    Valid = 1,  // present with valid data
    Blank = 2,  // present, blank or invalid
};

// ---------------------------------------------------------------- interrupts

// Which interrupts a call concerns. Fields not set are left alone.
struct Interrupt {
    uint8_t pciMain = 0;    // the bridge's PCI interrupt enable
    uint8_t localLine = 0;  // local-to-PCI interrupt lines: bit 0 line 1, bit 1 line 2
    uint8_t dmaDone = 0;    // DMA done: bit 0 channel 0, bit 1 channel 1
};

// ---------------------------------------------------------------- DMA

enum class DmaState : uint8_t { Closed = 0, Idle = 1, InProgress = 2, Paused = 3 };

enum class DmaCommand : uint8_t { Pause = 0, PauseImmediate = 1, Resume = 2, Abort = 3 };

}  // namespace qn::plx
