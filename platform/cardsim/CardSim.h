// The simulated card: a software model of the whole card behind the bridge
// driver interface (platform/plx), for machines without the card.
//
// Every simulated card lives in one registry per user in shared memory
// (Registry.h), so every process of the user sees the same cards. The registry
// is made on first use from the environment: the QN_SIM_* settings (card count,
// namespace, state folder, each card's identity) and their defaults are listed
// in one table in the README (Start here); Settings.cpp reads them.
//
// This header is the card's side of the bridge driver: what the driver stand-in
// calls. Tests and tools use Inspection.h. Results are bridge driver status codes
// (platform/plx/PlxTypes.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/plx/PlxTypes.h"

namespace qn::cardsim {

inline constexpr uint32_t kMaxCards = 16;
inline constexpr uint32_t kCardMemoryBytes = 32u << 20;
inline constexpr uint32_t kFpgaRegisterBytes = 4096;   // BAR 3
inline constexpr uint32_t kPinWindowBytes = 32768;     // BAR 2
inline constexpr uint32_t kBridgeRegisterBytes = 256;  // BAR 0, the bridge's local configuration registers
inline constexpr uint32_t kBridgeEepromBytes = 256;
inline constexpr uint32_t kPciConfigWords = 64;

inline constexpr uint16_t kVendorId = 0x514E;
inline constexpr uint16_t kDevicePlay = 0x2000;
inline constexpr uint16_t kDeviceIo = 0x2200;
inline constexpr uint16_t kDevice2210 = 0x2210;
inline constexpr uint16_t kHostBridgeVendor = 0x8086;

// Identity registers of the FPGA (byte offsets), read only.
inline constexpr uint32_t kRegCardType = 28;
inline constexpr uint32_t kRegSerialNumber = 92;
inline constexpr uint32_t kRegFpgaVersion = 240;
// The general control register and its bits that the card core reads.
inline constexpr uint32_t kRegGeneralControl = 144;
inline constexpr uint32_t kFieldInterruptEnableBit = 1;
inline constexpr uint32_t kNtscTimingBit = 12;

// Bridge local registers.
inline constexpr uint32_t kBridgeRegBusRegion0 = 0x18;  // bit 6: ready-input enable
inline constexpr uint32_t kBridgeRegControl = 0x6C;     // bit 16 general-purpose output, bit 17 input
inline constexpr uint32_t kUserOutputBit = 16;
inline constexpr uint32_t kUserInputBit = 17;

// Field periods in 100-ns units: 20 ms (625 lines) and 1/59.94 s (525 lines).
inline constexpr uint64_t kPalFieldPeriod = 200000;
inline constexpr uint64_t kNtscFieldNumerator = 1001000;  // period = 1,001,000 / 6
inline constexpr uint64_t kNtscFieldDenominator = 6;

struct PciLocation {
    uint8_t bus = 0;
    uint8_t slot = 0;
    uint8_t function = 0;
};

struct CardIdentity {
    uint16_t vendorId;
    uint16_t deviceId;
    uint16_t subVendorId;
    uint16_t subDeviceId;
    uint8_t revision;
    uint8_t driverMajor;
    uint8_t driverMinor;
    uint8_t driverRevision;
    PciLocation location;
    char driverName[plx::kDriverNameSize];  // the driver the card is found through
    uint32_t fpgaVersion;
    uint32_t cardType;
    uint32_t serialNumber;
};

// An injected DMA fault: applies to the next `count` transfers of the channel
// (kFaultForever: until cleared).
enum class DmaFaultKind : uint32_t {
    None = 0,
    Timeout = 1,   // 532: the transfer does not finish; the channel stays busy until aborted
    Busy = 2,      // 538: a transfer is reported still running; busy until aborted
    Status = 3,    // the transfer fails with `status`
    LostDone = 4,  // the transfer completes but raises no DMA-done interrupt
    Delay = 5,     // the transfer takes `delayMs` (a time-out when that exceeds the caller's)
};
inline constexpr uint32_t kFaultForever = 0xFFFFFFFFu;

struct DmaFault {
    DmaFaultKind kind = DmaFaultKind::None;
    uint32_t count = 1;
    uint32_t status = plx::kFailed;
    uint32_t delayMs = 0;
};

// What happened on a DMA channel, in order (Inspection.h reads the log).
enum class DmaEvent : uint8_t {
    Open = 1,
    Close = 2,
    Transfer = 3,  // a transfer was started
    Status = 4,    // the channel's status was read
    Pause = 5,
    PauseImmediate = 6,
    Resume = 7,
    Abort = 8,
    Reset = 9,  // a device reset
};
inline constexpr uint32_t kDmaEventLogSize = 64;

// ------------------------------------------------------------ the card's side of the driver

// Number of simulated cards (0 when the registry cannot be had).
uint32_t CardCount();
bool GetIdentity(uint32_t cardId, CardIdentity* identity);

// PCI configuration space by location: the host bridge at 0/0/0 and the cards.
// false (value 0xFFFFFFFF) when nothing sits there.
bool ReadPciConfig(PciLocation location, uint16_t offset, uint32_t* value);
bool WritePciConfig(PciLocation location, uint16_t offset, uint32_t value);

// A device reset: aborts DMA, clears the interrupt enables.
uint32_t ResetDevice(uint32_t cardId);

// Bridge local registers (byte offsets, multiples of 4 below 256).
uint32_t BridgeRegisterRead(uint32_t cardId, uint32_t offset, uint32_t* value);
uint32_t BridgeRegisterWrite(uint32_t cardId, uint32_t offset, uint32_t value);

// The bridge's serial EEPROM (byte offsets, multiples of 2; 32-bit accesses).
uint32_t BridgeEepromState(uint32_t cardId, plx::EepromState* state);
uint32_t BridgeEepromRead(uint32_t cardId, uint16_t offset, uint32_t* value);
uint32_t BridgeEepromWrite(uint32_t cardId, uint16_t offset, uint32_t value);

// BAR space: 0 the bridge registers, 2 the pin window, 3 the FPGA registers.
// BARs 1, 4 and 5 are absent (kFailed). 32-bit accesses at multiples of 4.
uint32_t BarRead32(uint32_t cardId, uint8_t bar, uint32_t offset, uint32_t* value);
uint32_t BarWrite32(uint32_t cardId, uint8_t bar, uint32_t offset, uint32_t value);
// The memory behind a BAR, for a mapping into the process (nullptr for an absent
// BAR). Accesses through it reach the stored registers directly, without the
// model's side effects.
void* BarWindow(uint32_t cardId, uint8_t bar, std::size_t* size);

// Interrupt enables of the bridge.
uint32_t SetInterrupts(uint32_t cardId, const plx::Interrupt& which, bool enable);
// Whether the card raises DMA-done interrupts of the channel.
bool DmaInterruptEnabled(uint32_t cardId, uint8_t channel);

// DMA channels.
uint32_t DmaOpen(uint32_t cardId, uint8_t channel);
uint32_t DmaClose(uint32_t cardId, uint8_t channel);  // kDmaInProgress while busy
uint32_t DmaStatus(uint32_t cardId, uint8_t channel, plx::DmaState* state);
uint32_t DmaControl(uint32_t cardId, uint8_t channel, plx::DmaCommand command);
// Moves `byteCount` bytes between the host buffer and card memory at
// `localAddress`, bounds-checked against card memory. `raiseDone` tells whether
// the card raised the channel's DMA-done interrupt. Runs on the caller's thread.
uint32_t DmaTransfer(uint32_t cardId, uint8_t channel, void* host, uint32_t localAddress, uint32_t byteCount,
                     bool toCard, uint32_t timeoutMs, bool* raiseDone);

// Local interrupt lines. Line 1 is the field interrupt: raised once per video
// field while the FPGA enables it (general control bit 1) and the bridge has the
// PCI main interrupt and line 1 enabled. Line 2 is never raised.
// The number of field interrupts raised so far (since power-on).
uint64_t FieldInterruptCount(uint32_t cardId);
// Waits up to timeoutMs (real time) for a local interrupt on `line` after the
// one numbered `*seen`; on success `*seen` takes the newest number. kSuccess or
// kWaitTimeout.
uint32_t WaitLocalInterrupt(uint32_t cardId, uint32_t line, uint64_t* seen, uint32_t timeoutMs);

// Card time since power-on: 100-ns units and the card's 10-us ticks.
uint64_t CardTime100ns(uint32_t cardId);
uint64_t CardTicks(uint32_t cardId);

// Where the card's non-volatile memories persist.
const char* StateDirectory();

}  // namespace qn::cardsim
