// The PCI bridge driver interface of the card's PLX 9054 bridge.
//
// These are the calls the hardware layer makes on the bridge's user-mode
// driver interface: device search and open, register and BAR access, the
// bridge's serial EEPROM, interrupts and their notifications, and the two DMA
// channels. On machines without the card's driver they are served by the
// simulated card (platform/cardsim).
//
// Every call returns a Status (PlxTypes.h); kSuccess (512) is the only success.
#pragma once

#include <cstdint>

#include "platform/os/Os.h"
#include "platform/plx/PlxTypes.h"

namespace qn::plx {

// ---------------------------------------------------------------- devices

inline constexpr uint8_t kAnyU8 = 0xFF;
inline constexpr uint16_t kAnyU16 = 0xFFFF;

// The search key of a device. Fields set to kAnyU8 / kAnyU16 match every value.
// DeviceFind completes the key with the found device's values and the name of
// the driver through which it was found.
struct DeviceKey {
    uint8_t bus = kAnyU8;
    uint8_t slot = kAnyU8;
    uint8_t function = kAnyU8;
    uint8_t revision = kAnyU8;
    uint16_t vendorId = kAnyU16;
    uint16_t deviceId = kAnyU16;
    uint16_t subVendorId = kAnyU16;
    uint16_t subDeviceId = kAnyU16;
    char driverName[kDriverNameSize] = {};  // filled by DeviceFind
    uint32_t cardId = 0xFFFFFFFFu;          // filled by DeviceFind: the simulated card behind it
};

// A device object. Zero-filled means closed; DeviceOpen fills it.
struct Device {
    uint32_t open = 0;
    uint32_t cardId = 0xFFFFFFFFu;
    DeviceKey key{};
    uint32_t barMapCount[kBarCount] = {};
    uintptr_t barAddress[kBarCount] = {};
};

// The driver list, searched in this order; a device number counts the matching
// devices across the drivers in this order.
inline constexpr int kDriverCount = 7;
extern const char* const
    kDriverNames[kDriverCount];  // "VQ8KPLAY", "VQ8KIO", "Plx9030", "Plx9054", "Plx8311", "PlxDma", "PlxSvc"

// Finds the device with the given number among those that match the key, and
// completes the key. kNotFound when there is none.
Status DeviceFind(DeviceKey* key, uint16_t deviceNumber);
// Opens a device object from a key that DeviceFind completed. kAlreadyOpen for
// a device object that is open.
Status DeviceOpen(const DeviceKey* key, Device* device);
// Closes it: cancels the notifications registered through it and releases its
// BAR mappings. kInvalidHandle for a device object that is not open.
Status DeviceClose(Device* device);
Status DeviceReset(Device* device);
Status DriverVersion(Device* device, uint8_t* major, uint8_t* minor, uint8_t* revision);

// ---------------------------------------------------------------- registers and BARs

// The bridge's local configuration registers (byte offsets, 32-bit access).
Status RegisterRead(Device* device, uint32_t offset, uint32_t* value);
Status RegisterWrite(Device* device, uint32_t offset, uint32_t value);

// The PCI configuration space of any device, by location (bus, slot, function).
Status PciConfigRead(uint8_t bus, uint8_t slot, uint8_t function, uint16_t offset, uint32_t* value);

// Maps a BAR (0 to 5) into the process. Mappings are counted per BAR: a mapped
// BAR mapped again gives the same address.
Status BarMap(Device* device, uint8_t bar, uintptr_t* address);
// Releases one mapping of the BAR mapped at `*address` and writes 0 to it; the
// BAR is unmapped when its count reaches zero. kNotMapped for an unknown address.
Status BarUnmap(Device* device, uintptr_t* address);

// One 32-bit access at a byte offset of a BAR.
Status BarRead32(Device* device, uint8_t bar, uint32_t offset, uint32_t* value);
Status BarWrite32(Device* device, uint8_t bar, uint32_t offset, uint32_t value);

// ---------------------------------------------------------------- bridge serial EEPROM

Status EepromProbe(Device* device, EepromState* state);
Status EepromRead32(Device* device, uint16_t offset, uint32_t* value);
Status EepromWrite32(Device* device, uint16_t offset, uint32_t value);

// ---------------------------------------------------------------- interrupts and notifications

Status InterruptEnable(Device* device, const Interrupt* which);
Status InterruptDisable(Device* device, const Interrupt* which);

// A notification: while registered it owns a manual-reset event that the
// interrupts it waits for set; a successful wait resets it.
struct Notification {
    uint32_t registered = 0;
    os::Handle event = os::kNullHandle;
    Interrupt which{};
    uint32_t cardId = 0xFFFFFFFFu;
    uint64_t fieldsSeen = 0;         // local line 1: the last field interrupt taken
    const Device* device = nullptr;  // the device object it was registered through
};

Status NotificationRegister(Device* device, const Interrupt* which, Notification* notification);
// Waits up to timeoutMs (os::kInfinite: no limit). kSuccess when signalled,
// kWaitTimeout, kFailed when the notification is not registered.
Status NotificationWait(Device* device, Notification* notification, uint32_t timeoutMs);
// Unregisters it and closes its event.
Status NotificationCancel(Device* device, Notification* notification);
// The same without a device (for an owner that goes away after its device was
// closed); nothing for a notification that is not registered.
void NotificationRelease(Notification* notification);

// ---------------------------------------------------------------- DMA

enum class LocalBusWidth : uint8_t { Bits8 = 0, Bits16 = 1, Bits32 = 2 };

struct DmaProperties {
    uint8_t readyInput = 0;
    uint8_t burst = 0;
    uint8_t burstInfinite = 0;
    LocalBusWidth localBusWidth = LocalBusWidth::Bits8;
    uint8_t scatterGather = 0;
    uint8_t constantLocalAddress = 0;
    uint8_t demandMode = 0;
    uint8_t endOfTransferInput = 0;
    uint8_t waitStates = 0;
};

enum class DmaDirection : uint8_t { PciToLocal = 0, LocalToPci = 1 };

struct DmaParams {
    uint64_t userAddress = 0;   // host buffer
    uint32_t localAddress = 0;  // byte address in card memory
    uint32_t byteCount = 0;
    DmaDirection direction = DmaDirection::PciToLocal;
};

Status DmaChannelOpen(Device* device, uint8_t channel, const DmaProperties* properties);
// kDmaInProgress while a transfer runs on the channel.
Status DmaChannelClose(Device* device, uint8_t channel);
Status DmaGetStatus(Device* device, uint8_t channel, DmaState* state);
Status DmaControl(Device* device, uint8_t channel, DmaCommand command);
// Moves a user buffer to or from card memory and waits for the transfer's end,
// at most timeoutMs. Every notification registered for the channel's DMA done
// is signalled when the transfer ends.
Status DmaTransferUserBuffer(Device* device, uint8_t channel, const DmaParams* params, uint32_t timeoutMs);

}  // namespace qn::plx
