/*
 * Gives tests and tools direct access to a card's stored state, past the register model. Nearly
 * every function passes a lambda to WithCard, whose result tells whether the card was reached;
 * SetHostBridge takes the RegistryLock itself, because the host bridge sits in the registry header
 * and not in a card. Readers copy out through a captured local, so an unreachable card yields that
 * local's starting value. Identity values exist twice, in the identity record and in registers or
 * configuration word 0, and ResetCard, SetReadOnlyRegister and SetDeviceId write both.
 */
#include "platform/cardsim/Inspection.h"

#include <cstdio>
#include <cstring>

#include "platform/cardsim/Registry.h"

namespace qn::cardsim {

using namespace detail;

namespace {

// Registers are indexed by offset / 4, so without the alignment test offset 30 would silently
// reach index 7, the register at offset 28.
bool FpgaOffsetOk(uint32_t offset) { return offset % 4 == 0 && offset < kFpgaRegisterBytes; }

}  // namespace

bool ResetCard(uint32_t cardId) {
    return WithCard(cardId, [&](CardState& c) {
        // Copied by value before power-on, so the presets can be put back whatever PowerOnLocked
        // writes to the identity.
        const CardIdentity id = c.identity;
        PowerOnLocked(&c, cardId);
        c.identity = id;  // presets of the identity survive; registers follow them
        c.config[0] = static_cast<uint32_t>(id.deviceId) << 16 | id.vendorId;
        c.fpga.registers[kRegFpgaVersion / 4] = id.fpgaVersion;
        c.fpga.registers[kRegCardType / 4] = id.cardType;
        c.fpga.registers[kRegSerialNumber / 4] = id.serialNumber;
    });
}

uint32_t PeekFpgaRegister(uint32_t cardId, uint32_t offset) {
    uint32_t v = 0;
    if (FpgaOffsetOk(offset)) {
        WithCard(cardId, [&](CardState& c) { v = c.fpga.registers[offset / 4]; });
    }
    return v;
}

bool PokeFpgaRegister(uint32_t cardId, uint32_t offset, uint32_t value) {
    // The offset is tested first, so a bad one never indexes the array. Poking an identity
    // register leaves c.identity alone, and the next ResetCard therefore brings the old value
    // back.
    return FpgaOffsetOk(offset) && WithCard(cardId, [&](CardState& c) { c.fpga.registers[offset / 4] = value; });
}

bool SetReadOnlyRegister(uint32_t cardId, uint32_t offset, uint32_t value) {
    return FpgaOffsetOk(offset) && WithCard(cardId, [&](CardState& c) {
               const uint32_t index = offset / 4;
               c.fpga.registers[index] = value;
               // One bit per register, 32 to a word: offset 240 is index 60, so bit 28 of word 1.
               c.fpga.readOnly[index / 32] |= 1u << (index % 32);
               // These three registers have a copy in the identity, from which ResetCard refills
               // them; other registers made read only here have none.
               if (offset == kRegFpgaVersion) {
                   c.identity.fpgaVersion = value;
               } else if (offset == kRegCardType) {
                   c.identity.cardType = value;
               } else if (offset == kRegSerialNumber) {
                   c.identity.serialNumber = value;
               }
           });
}

bool SetFpgaVersion(uint32_t cardId, uint32_t version) { return SetReadOnlyRegister(cardId, kRegFpgaVersion, version); }
bool SetCardType(uint32_t cardId, uint32_t type) { return SetReadOnlyRegister(cardId, kRegCardType, type); }
bool SetSerialNumber(uint32_t cardId, uint32_t serial) { return SetReadOnlyRegister(cardId, kRegSerialNumber, serial); }

uint32_t PeekPinWindow(uint32_t cardId, uint32_t offset) {
    uint32_t v = 0;
    if (offset % 4 == 0 && offset < kPinWindowBytes) {
        WithCard(cardId, [&](CardState& c) { v = c.fpga.pinWindow[offset / 4]; });
    }
    return v;
}

uint32_t PinWindowWrites(uint32_t cardId) {
    uint32_t v = 0;
    WithCard(cardId, [&](CardState& c) { v = c.fpga.pinWrites; });
    return v;
}

uint32_t PeekBridgeRegister(uint32_t cardId, uint32_t offset) {
    uint32_t v = 0;
    if (offset % 4 == 0 && offset < kBridgeRegisterBytes) {
        WithCard(cardId, [&](CardState& c) { v = c.bridge.registers[offset / 4]; });
    }
    return v;
}

bool PokeBridgeRegister(uint32_t cardId, uint32_t offset, uint32_t value) {
    return offset % 4 == 0 && offset < kBridgeRegisterBytes &&
           WithCard(cardId, [&](CardState& c) { c.bridge.registers[offset / 4] = value; });
}

bool SetUserInput(uint32_t cardId, bool level) {
    return WithCard(cardId, [&](CardState& c) {
        uint32_t& reg = c.bridge.registers[kBridgeRegControl / 4];
        // Only the input's bit may change, since the same register also holds the output bit that
        // GetUserOutput reads.
        reg = level ? reg | (1u << kUserInputBit) : reg & ~(1u << kUserInputBit);
    });
}

bool GetUserOutput(uint32_t cardId) {
    bool level = false;
    WithCard(cardId, [&](CardState& c) { level = (c.bridge.registers[kBridgeRegControl / 4] >> kUserOutputBit) & 1u; });
    return level;
}

bool SetBridgeEepromState(uint32_t cardId, plx::EepromState state) {
    return WithCard(cardId, [&](CardState& c) { c.bridge.eepromState = static_cast<uint32_t>(state); });
}

uint32_t DeviceResets(uint32_t cardId) {
    uint32_t n = 0;
    WithCard(cardId, [&](CardState& c) { n = c.bridge.resets; });
    return n;
}

InterruptEnables GetInterruptEnables(uint32_t cardId) {
    InterruptEnables e;
    WithCard(cardId, [&](CardState& c) {
        e.pciMain = c.bridge.interruptPciMain != 0;
        e.localLines = c.bridge.interruptLocal;
        e.dmaDone = c.bridge.interruptDma;
    });
    return e;
}

bool DelayFieldInterrupts(uint32_t cardId, uint32_t fields, uint32_t delayMs) {
    return WithCard(cardId, [&](CardState& c) {
        // Both values replace the earlier setting and do not add to it. lateFields is also the
        // count that LateFieldInterruptsLeft reports.
        c.field.lateFields = fields;
        c.field.lateMs = delayMs;
    });
}

uint32_t LateFieldInterruptsLeft(uint32_t cardId) {
    uint32_t n = 0;
    WithCard(cardId, [&](CardState& c) { n = c.field.lateFields; });
    return n;
}

bool SetHostBridge(uint16_t vendorId, uint16_t deviceId) {
    // The lock is taken before the header is looked up and is held until return, so it covers the
    // write below.
    RegistryLock lock;
    RegistryHeader* h = Header();
    if (h == nullptr || !lock.ok()) {
        return false;
    }
    // Device id in the upper half, vendor id in the lower: 0x2200 and 0x1234 give 0x22001234. The
    // cast comes first because a 16-bit value promotes to signed int, where shifting 0x8000 or
    // more by 16 leaves the positive range.
    h->hostBridge.config[0] = static_cast<uint32_t>(deviceId) << 16 | vendorId;
    return true;
}

bool SetDriverName(uint32_t cardId, const char* name) {
    return name != nullptr && WithCard(cardId, [&](CardState& c) {
               // Cuts a long name to the field and still terminates it. The "%s" keeps percent
               // signs in the name from being taken as conversions.
               std::snprintf(c.identity.driverName, sizeof c.identity.driverName, "%s", name);
           });
}

bool SetDeviceId(uint32_t cardId, uint16_t deviceId) {
    return WithCard(cardId, [&](CardState& c) {
        c.identity.deviceId = deviceId;
        c.config[0] = static_cast<uint32_t>(deviceId) << 16 | c.identity.vendorId;
    });
}

uint32_t PciConfigWord(uint32_t cardId, uint16_t offset) {
    // All ones is what a PCI configuration read gives when no device answers, so a bad offset or
    // card looks like that here, not like the zero of the other readers.
    uint32_t v = 0xFFFFFFFFu;
    if (offset % 4 == 0 && offset < kPciConfigWords * 4) {
        WithCard(cardId, [&](CardState& c) { v = c.config[offset / 4]; });
    }
    return v;
}

bool ReadCardMemory(uint32_t cardId, uint32_t offset, void* buffer, std::size_t size) {
    // Summed in 64 bits, as offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 and pass. A range
    // ending exactly at kCardMemoryBytes is accepted.
    if (static_cast<uint64_t>(offset) + size > kCardMemoryBytes) {
        return false;
    }
    return WithCard(cardId, [&](CardState&) { std::memcpy(buffer, CardMemory(cardId) + offset, size); });
}

bool WriteCardMemory(uint32_t cardId, uint32_t offset, const void* buffer, std::size_t size) {
    if (static_cast<uint64_t>(offset) + size > kCardMemoryBytes) {
        return false;
    }
    return WithCard(cardId, [&](CardState&) { std::memcpy(CardMemory(cardId) + offset, buffer, size); });
}

bool InjectDmaFault(uint32_t cardId, uint8_t channel, const DmaFault& fault) {
    return channel < 2 && WithCard(cardId, [&](CardState& c) { c.bridge.dma[channel].fault = fault; });
}

bool FailDmaControl(uint32_t cardId, uint8_t channel, uint32_t commandMask, uint32_t status) {
    return channel < 2 && WithCard(cardId, [&](CardState& c) {
               // Replaces the earlier mask; 5 selects commands 0 and 2. ClearFaults zeroes only
               // the mask, which leaves the status with no command to apply to.
               c.bridge.dma[channel].controlFailMask = commandMask;
               c.bridge.dma[channel].controlFailStatus = status;
           });
}

bool ClearFaults(uint32_t cardId) {
    return WithCard(cardId, [&](CardState& c) {
        for (DmaChannelState& ch : c.bridge.dma) {
            ch.fault = DmaFault{DmaFaultKind::None, 0, 0, 0};
            ch.controlFailMask = 0;
        }
    });
}

DmaChannelInfo GetDmaChannelInfo(uint32_t cardId, uint8_t channel) {
    DmaChannelInfo info;
    if (channel < 2) {
        WithCard(cardId, [&](CardState& c) {
            const DmaChannelState& ch = c.bridge.dma[channel];
            info.state = static_cast<plx::DmaState>(ch.state);
            info.transfers = ch.transfers;
            info.bytes = ch.bytes;
            info.lastStatus = ch.lastStatus;
            // eventCount keeps counting past the ring's size, so the slot is the count modulo that
            // size. If the ring had 8 slots and the count were 10, n would be 8 and i would run
            // from 2 to 9, reading slots 2 to 7, then 0 and 1.
            const uint32_t n = ch.eventCount < kDmaEventLogSize ? ch.eventCount : kDmaEventLogSize;
            for (uint32_t i = ch.eventCount - n; i < ch.eventCount; ++i) {
                info.events.push_back(static_cast<DmaEvent>(ch.events[i % kDmaEventLogSize]));
            }
        });
    }
    return info;
}

bool ClearDmaEvents(uint32_t cardId, uint8_t channel) {
    // Zeroing the count is enough, because GetDmaChannelInfo then reads no slot. The transfer and
    // byte totals stay.
    return channel < 2 && WithCard(cardId, [&](CardState& c) { c.bridge.dma[channel].eventCount = 0; });
}

}  // namespace qn::cardsim
