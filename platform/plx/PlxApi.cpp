// The bridge driver interface served by the simulated card.
#include "platform/plx/PlxApi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/cardsim/CardSim.h"

namespace qn::plx {

// Serves a PCI bridge driver interface from a simulated card: most calls check their arguments,
// pass the card id to the simulator and return its code as a Status. A caller fills a key with
// DeviceFind and opens a Device with it before making the other device calls. This layer itself
// keeps the open flag, the BAR mapping counts and a locked, process-wide list of notifications.
// Finished DMA transfers signal events through that list, while local interrupts are waited for in
// the simulator. Closing a device cancels the notifications registered through it.
const char* const kDriverNames[kDriverCount] = {"VQ8KPLAY", "VQ8KIO", "Plx9030", "Plx9054",
                                                "Plx8311",  "PlxDma", "PlxSvc"};

namespace {

// The notifications registered in this process.
struct Notifications {
    // Guards the list and also the contents of the registered notifications, which waiting,
    // cancelling and DMA completion may touch from different threads.
    std::mutex lock;
    // Plain pointers to structures the callers own. A notification must stay in place until it is
    // cancelled or released or its device is closed.
    std::vector<Notification*> list;
};

Notifications& Registered() {
    static Notifications* n = new Notifications();  // lives to the process's end
    return *n;
}

// The wildcard counts only on the wanted side; a card's own value is compared as it is.
bool Matches8(uint8_t want, uint8_t have) { return want == kAnyU8 || want == have; }
bool Matches16(uint16_t want, uint16_t have) { return want == kAnyU16 || want == have; }

// All eight location and id fields must fit. The key's driverName and cardId are not compared,
// because DeviceFind fills them in as results.
bool KeyMatches(const DeviceKey& key, const cardsim::CardIdentity& id) {
    return Matches8(key.bus, id.location.bus) && Matches8(key.slot, id.location.slot) &&
           Matches8(key.function, id.location.function) && Matches8(key.revision, id.revision) &&
           Matches16(key.vendorId, id.vendorId) && Matches16(key.deviceId, id.deviceId) &&
           Matches16(key.subVendorId, id.subVendorId) && Matches16(key.subDeviceId, id.subDeviceId);
}

// The gate at the start of the device calls. It reads the open field, so a Device must be
// initialised to zero before its first use.
Status CheckOpen(const Device* device) {
    if (device == nullptr) {
        return kNullParameter;
    }
    return device->open != 0 ? kSuccess : kInvalidHandle;
}

// As above, then kNullParameter for a missing argument.
Status CheckOpen(const Device* device, const void* argument) {
    // The device is judged first: a closed device with a null argument gives kInvalidHandle, not
    // kNullParameter.
    const Status s = CheckOpen(device);
    return s == kSuccess && argument == nullptr ? kNullParameter : s;
}

// Cancels one notification; the caller holds the list's lock.
void CancelLocked(Notifications& n, Notification* notification) {
    n.list.erase(std::remove(n.list.begin(), n.list.end(), notification), n.list.end());
    if (notification->event != os::kNullHandle) {
        os::CloseHandle(notification->event);
    }
    notification->event = os::kNullHandle;
    notification->registered = 0;
    notification->device = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- devices

Status DeviceFind(DeviceKey* key, uint16_t deviceNumber) {
    if (key == nullptr) {
        return kNullParameter;
    }
    const uint32_t cards = cardsim::CardCount();
    uint32_t found = 0;
    // Cards are numbered by driver name first and by card index second. If card 0 uses "Plx9054"
    // and card 1 uses "VQ8KIO", an open pattern finds card 1 as number 0 and card 0 as number 1.
    // Reordering kDriverNames would change these numbers.
    for (const char* driver : kDriverNames) {
        for (uint32_t i = 0; i < cards; ++i) {
            cardsim::CardIdentity id{};
            if (!cardsim::GetIdentity(i, &id) || std::strcmp(id.driverName, driver) != 0 || !KeyMatches(*key, id)) {
                continue;
            }
            if (found++ == deviceNumber) {
                key->bus = id.location.bus;
                key->slot = id.location.slot;
                key->function = id.location.function;
                key->revision = id.revision;
                key->vendorId = id.vendorId;
                key->deviceId = id.deviceId;
                key->subVendorId = id.subVendorId;
                key->subDeviceId = id.subDeviceId;
                // Clearing the field and copying at most one byte less than its size ensures a
                // terminating zero.
                std::memset(key->driverName, 0, sizeof key->driverName);
                std::strncpy(key->driverName, driver, sizeof key->driverName - 1);
                key->cardId = i;
                return kSuccess;
            }
        }
    }
    return kNotFound;
}

Status DeviceOpen(const DeviceKey* key, Device* device) {
    if (key == nullptr || device == nullptr) {
        return kNullParameter;
    }
    // Opening again is refused, since the reset below would lose the BAR counts of the open
    // device.
    if (device->open != 0) {
        return kAlreadyOpen;
    }
    cardsim::CardIdentity id{};
    // cardId picks the card, and the vendor and device ids must then match exactly. Wildcards
    // don't work here, so the key should come from a successful DeviceFind.
    if (!cardsim::GetIdentity(key->cardId, &id) || id.vendorId != key->vendorId || id.deviceId != key->deviceId) {
        return kNotFound;
    }
    *device = Device{};
    device->key = *key;
    device->cardId = key->cardId;
    device->open = 1;
    return kSuccess;
}

Status DeviceClose(Device* device) {
    const Status s = CheckOpen(device);
    if (s != kSuccess) {
        return s;
    }
    Notifications& n = Registered();
    {
        std::lock_guard<std::mutex> g(n.lock);
        // The matches are gathered first because CancelLocked erases from n.list, which would
        // invalidate the iterator of a loop running over it.
        std::vector<Notification*> mine;
        for (Notification* x : n.list) {
            // Ownership is decided by the address of the Device, so it must not be moved or copied
            // elsewhere between registration and closing.
            if (x->device == device) {
                mine.push_back(x);
            }
        }
        for (Notification* x : mine) {
            CancelLocked(n, x);
        }
    }
    *device = Device{};
    return kSuccess;
}

Status DeviceReset(Device* device) {
    const Status s = CheckOpen(device);
    return s != kSuccess ? s : static_cast<Status>(cardsim::ResetDevice(device->cardId));
}

Status DriverVersion(Device* device, uint8_t* major, uint8_t* minor, uint8_t* revision) {
    const Status s = CheckOpen(device);
    if (s != kSuccess) {
        return s;
    }
    // All three outputs are required, and none is written unless every check has passed.
    if (major == nullptr || minor == nullptr || revision == nullptr) {
        return kNullParameter;
    }
    cardsim::CardIdentity id{};
    if (!cardsim::GetIdentity(device->cardId, &id)) {
        return kInvalidHandle;
    }
    *major = id.driverMajor;
    *minor = id.driverMinor;
    *revision = id.driverRevision;
    return kSuccess;
}

// ---------------------------------------------------------------- registers and BARs

Status RegisterRead(Device* device, uint32_t offset, uint32_t* value) {
    const Status s = CheckOpen(device, value);
    if (s != kSuccess) {
        return s;
    }
    return static_cast<Status>(cardsim::BridgeRegisterRead(device->cardId, offset, value));
}

Status RegisterWrite(Device* device, uint32_t offset, uint32_t value) {
    const Status s = CheckOpen(device);
    return s != kSuccess ? s : static_cast<Status>(cardsim::BridgeRegisterWrite(device->cardId, offset, value));
}

// Addresses the card by its PCI location, so it needs no open device. The simulator's yes or no
// becomes kSuccess or kFailed.
Status PciConfigRead(uint8_t bus, uint8_t slot, uint8_t function, uint16_t offset, uint32_t* value) {
    if (value == nullptr) {
        return kNullParameter;
    }
    return cardsim::ReadPciConfig(cardsim::PciLocation{bus, slot, function}, offset, value) ? kSuccess : kFailed;
}

Status BarMap(Device* device, uint8_t bar, uintptr_t* address) {
    const Status s = CheckOpen(device, address);
    if (s != kSuccess) {
        return s;
    }
    // Must come before the per-BAR arrays are indexed.
    if (bar >= kBarCount) {
        return kInvalidArgument;
    }
    // Only the first mapping asks the simulator for the window; later ones raise the count and
    // return the same address. After two calls to BarMap, it takes two calls to BarUnmap to drop
    // the address.
    if (device->barMapCount[bar] == 0) {
        std::size_t size = 0;
        void* window = cardsim::BarWindow(device->cardId, bar, &size);
        if (window == nullptr) {
            return kFailed;
        }
        device->barAddress[bar] = reinterpret_cast<uintptr_t>(window);
    }
    ++device->barMapCount[bar];
    *address = device->barAddress[bar];
    return kSuccess;
}

// Finds the BAR by the address BarMap returned and sets the caller's variable to 0. Zero never
// matches, so unmapping the same variable twice gives kNotMapped the second time.
Status BarUnmap(Device* device, uintptr_t* address) {
    const Status s = CheckOpen(device, address);
    if (s != kSuccess) {
        return s;
    }
    for (int bar = 0; bar < kBarCount; ++bar) {
        if (device->barMapCount[bar] != 0 && device->barAddress[bar] == *address && *address != 0) {
            if (--device->barMapCount[bar] == 0) {
                device->barAddress[bar] = 0;
            }
            *address = 0;
            return kSuccess;
        }
    }
    return kNotMapped;
}

// Works by BAR number and offset, so this layer asks for no earlier BarMap.
Status BarRead32(Device* device, uint8_t bar, uint32_t offset, uint32_t* value) {
    const Status s = CheckOpen(device, value);
    if (s != kSuccess) {
        return s;
    }
    return static_cast<Status>(cardsim::BarRead32(device->cardId, bar, offset, value));
}

Status BarWrite32(Device* device, uint8_t bar, uint32_t offset, uint32_t value) {
    const Status s = CheckOpen(device);
    return s != kSuccess ? s : static_cast<Status>(cardsim::BarWrite32(device->cardId, bar, offset, value));
}

// ---------------------------------------------------------------- bridge serial EEPROM

Status EepromProbe(Device* device, EepromState* state) {
    const Status s = CheckOpen(device, state);
    if (s != kSuccess) {
        return s;
    }
    return static_cast<Status>(cardsim::BridgeEepromState(device->cardId, state));
}

// The offset is forwarded unchanged, so the simulator decides which ones are accepted.
Status EepromRead32(Device* device, uint16_t offset, uint32_t* value) {
    const Status s = CheckOpen(device, value);
    if (s != kSuccess) {
        return s;
    }
    return static_cast<Status>(cardsim::BridgeEepromRead(device->cardId, offset, value));
}

Status EepromWrite32(Device* device, uint16_t offset, uint32_t value) {
    const Status s = CheckOpen(device);
    return s != kSuccess ? s : static_cast<Status>(cardsim::BridgeEepromWrite(device->cardId, offset, value));
}

// ---------------------------------------------------------------- interrupts and notifications

Status InterruptEnable(Device* device, const Interrupt* which) {
    const Status s = CheckOpen(device, which);
    if (s != kSuccess) {
        return s;
    }
    return static_cast<Status>(cardsim::SetInterrupts(device->cardId, *which, true));
}

Status InterruptDisable(Device* device, const Interrupt* which) {
    const Status s = CheckOpen(device, which);
    if (s != kSuccess) {
        return s;
    }
    return static_cast<Status>(cardsim::SetInterrupts(device->cardId, *which, false));
}

// Ties an event and a starting interrupt count to the caller's structure. Its registered field is
// read before it is filled in, so a new Notification must start out zeroed.
Status NotificationRegister(Device* device, const Interrupt* which, Notification* notification) {
    const Status s = CheckOpen(device);
    if (s != kSuccess) {
        return s;
    }
    if (which == nullptr || notification == nullptr) {
        return kNullParameter;
    }
    // At least one of the two low bits, in either the local lines or the DMA channels, must be
    // set; otherwise there would be nothing to wait for.
    if ((which->localLine & 3u) == 0 && (which->dmaDone & 3u) == 0) {
        return kInvalidArgument;
    }
    const os::Handle event = os::CreateEvent(nullptr, true, false);
    if (event == os::kNullHandle) {
        return kFailed;
    }
    // Taking the count now means that the first wait looks for interrupts after registration, not
    // older ones.
    const uint64_t fields = cardsim::FieldInterruptCount(device->cardId);
    Notifications& n = Registered();
    std::lock_guard<std::mutex> g(n.lock);
    // Registering anew first drops the old entry and closes its event. This keeps each pointer in
    // the list once and leaks no handle.
    if (notification->registered != 0) {
        CancelLocked(n, notification);
    }
    notification->which = *which;
    notification->cardId = device->cardId;
    notification->fieldsSeen = fields;
    notification->device = device;
    notification->event = event;
    notification->registered = 1;
    n.list.push_back(notification);
    return kSuccess;
}

// Copies what it needs under the lock and waits without it. Holding the lock while waiting would
// block NotificationCancel and also the DMA completion that is meant to end the wait.
Status NotificationWait(Device* device, Notification* notification, uint32_t timeoutMs) {
    const Status s = CheckOpen(device, notification);
    if (s != kSuccess) {
        return s;
    }
    os::Handle event = os::kNullHandle;
    Interrupt which{};
    uint32_t cardId = 0;
    uint64_t seen = 0;
    {
        Notifications& n = Registered();
        std::lock_guard<std::mutex> g(n.lock);
        if (notification->registered == 0 || std::find(n.list.begin(), n.list.end(), notification) == n.list.end()) {
            return kFailed;
        }
        event = notification->event;
        which = notification->which;
        cardId = notification->cardId;
        seen = notification->fieldsSeen;
    }
    // A notification that asks for DMA waits on its event, even if it names a local line as well.
    if ((which.dmaDone & 3u) != 0) {
        switch (os::WaitForSingleObject(event, timeoutMs)) {
            case os::WaitResult::Signaled:
                // The event stays set until this reset, so a transfer that finished before the
                // wait began is still noticed. Several completions before one wait count as one.
                os::ResetEvent(event);
                return kSuccess;
            case os::WaitResult::Timeout:
                return kWaitTimeout;
            case os::WaitResult::Abandoned:
                return kWaitAbandoned;
            default:
                return kInvalidHandle;  // cancelled meanwhile
        }
    }
    const uint32_t line = (which.localLine & 1u) != 0 ? 1 : 2;
    // seen goes in as the last count known to this notification and is stored again below, so the
    // next wait carries on from there.
    const Status result = static_cast<Status>(cardsim::WaitLocalInterrupt(cardId, line, &seen, timeoutMs));
    Notifications& n = Registered();
    std::lock_guard<std::mutex> g(n.lock);
    if (notification->registered != 0 && notification->event == event) {
        notification->fieldsSeen = seen;  // unless it was cancelled or registered anew meanwhile
    }
    return result;
}

Status NotificationCancel(Device* device, Notification* notification) {
    const Status s = CheckOpen(device, notification);
    if (s != kSuccess) {
        return s;
    }
    Notifications& n = Registered();
    std::lock_guard<std::mutex> g(n.lock);
    // An inactive notification is reported as kFailed here, while NotificationRelease passes over
    // it silently.
    if (notification->registered == 0) {
        return kFailed;
    }
    CancelLocked(n, notification);
    return kSuccess;
}

// Needs no open device and accepts null, so it can be called during clean-up in any state. After
// DeviceClose the notification is already inactive and nothing more happens.
void NotificationRelease(Notification* notification) {
    if (notification == nullptr) {
        return;
    }
    Notifications& n = Registered();
    std::lock_guard<std::mutex> g(n.lock);
    if (notification->registered != 0) {
        CancelLocked(n, notification);
    }
}

// ---------------------------------------------------------------- DMA

Status DmaChannelOpen(Device* device, uint8_t channel, const DmaProperties* properties) {
    const Status s = CheckOpen(device, properties);
    if (s != kSuccess) {
        return s;
    }
    // Refused before the simulator is asked, so a rejected request doesn't open the channel.
    if (properties->scatterGather != 0 || properties->demandMode != 0) {
        return kInvalidArgument;  // modes the card does not support
    }
    return static_cast<Status>(cardsim::DmaOpen(device->cardId, channel));
}

Status DmaChannelClose(Device* device, uint8_t channel) {
    const Status s = CheckOpen(device);
    return s != kSuccess ? s : static_cast<Status>(cardsim::DmaClose(device->cardId, channel));
}

Status DmaGetStatus(Device* device, uint8_t channel, DmaState* state) {
    const Status s = CheckOpen(device, state);
    if (s != kSuccess) {
        return s;
    }
    return static_cast<Status>(cardsim::DmaStatus(device->cardId, channel, state));
}

Status DmaControl(Device* device, uint8_t channel, DmaCommand command) {
    const Status s = CheckOpen(device);
    return s != kSuccess ? s : static_cast<Status>(cardsim::DmaControl(device->cardId, channel, command));
}

Status DmaTransferUserBuffer(Device* device, uint8_t channel, const DmaParams* params, uint32_t timeoutMs) {
    const Status s = CheckOpen(device, params);
    if (s != kSuccess) {
        return s;
    }
    // The simulator sets this when the transfer should raise a completion interrupt. It is
    // separate from the returned status, which reaches the caller either way.
    bool raiseDone = false;
    // The parameters carry the buffer address as an integer; going through uintptr_t makes it a
    // pointer of the platform's width.
    void* host = reinterpret_cast<void*>(static_cast<uintptr_t>(params->userAddress));
    const Status result =
        static_cast<Status>(cardsim::DmaTransfer(device->cardId, channel, host, params->localAddress, params->byteCount,
                                                 params->direction == DmaDirection::PciToLocal, timeoutMs, &raiseDone));
    if (raiseDone) {
        Notifications& n = Registered();
        // Taken only after the transfer, so a long one doesn't hold up registration or cancelling.
        // Holding it while signalling keeps CancelLocked from closing an event in the middle.
        std::lock_guard<std::mutex> g(n.lock);
        for (Notification* x : n.list) {
            // Matches by card, not by Device, so a notification made through another Device opened
            // on the same card is signalled too. Bit n of dmaDone stands for channel n: a value of
            // 2 shifted by channel 1 leaves 1 and matches, while channel 0 leaves 2, whose low bit
            // is clear.
            if (x->cardId == device->cardId && ((x->which.dmaDone >> channel) & 1u) != 0) {
                os::SetEvent(x->event);
            }
        }
    }
    return result;
}

}  // namespace qn::plx
