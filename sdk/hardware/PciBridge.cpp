// The PCI bridge over the bridge driver interface.
#include "sdk/hardware/PciBridge.h"

#include <cstdio>
#include <cstring>

#include "sdk/base/LogWriter.h"
#include "sdk/base/MemOps.h"

namespace {

constexpr char kTraceClass[] = "PlxPciBridge";

void Trace(const char* function, const wchar_t* message) {
    CMemOps::DebugTrace(0, kTraceClass, 0, function, 1, 0, message);
}

// The format must hold exactly one conversion for a 32-bit unsigned value such as %x, since status
// is the sole argument passed on.
void Trace(const char* function, const wchar_t* format, uint32_t status) {
    CMemOps::DebugTrace(0, kTraceClass, 0, function, 1, 0, format, status);
}

}  // namespace

// ------------------------------------------------------------------ CPciBridge: stubs

uint32_t CPciBridge::GetDriverVersion(uint32_t*) { return 1; }
// Reports 0 where the other base stubs report 1. None of them writes through its pointer
// arguments, so a caller working against the base class must initialise its outputs itself.
uint32_t CPciBridge::GetCardCount(uint32_t*) { return 0; }
uint32_t CPciBridge::ProbeDevice(uint32_t, uint32_t) { return 1; }
uint32_t CPciBridge::SelectCard(uint32_t) { return 1; }
uint32_t CPciBridge::OpenDevice() { return 1; }
uint32_t CPciBridge::CloseDevice() { return 1; }
uint32_t CPciBridge::ResetDevice() { return 1; }
uint32_t CPciBridge::EnableLocalInterrupt(uint32_t) { return 1; }
uint32_t CPciBridge::DisableLocalInterrupt(uint32_t) { return 1; }
uint32_t CPciBridge::EnableDmaInterrupt(uint32_t) { return 1; }
uint32_t CPciBridge::DisableDmaInterrupt(uint32_t) { return 1; }
uint32_t CPciBridge::OpenDmaChannel(uint8_t) { return 1; }
uint32_t CPciBridge::CloseDmaChannel(uint8_t) { return 1; }
uint32_t CPciBridge::LockDmaChannel(uint32_t, uint32_t) { return 1; }
uint32_t CPciBridge::UnlockDmaChannel(uint32_t) { return 1; }
uint32_t CPciBridge::DmaTransfer(uint8_t, uintptr_t, uint32_t, uint32_t, uint32_t) { return 1; }
uint32_t CPciBridge::RegisterLocalInterruptNotification(uint32_t) { return 1; }
uint32_t CPciBridge::RegisterAuxLocalInterruptNotification() { return 1; }
uint32_t CPciBridge::RegisterDmaNotification(uint32_t) { return 1; }
uint32_t CPciBridge::WaitLocalInterrupt(uint32_t) { return 1; }
uint32_t CPciBridge::WaitAuxLocalInterrupt() { return 1; }
uint32_t CPciBridge::WaitDmaInterrupt(uint32_t) { return 1; }
uint32_t CPciBridge::CancelDmaNotification(uint32_t) { return 1; }
uint32_t CPciBridge::IsBridgeEepromValid() { return 1; }
uint32_t CPciBridge::ReadBridgeEeprom(uint16_t, uint32_t*) { return 1; }
uint32_t CPciBridge::WriteBridgeEeprom(uint16_t, uint32_t) { return 1; }
uint32_t CPciBridge::MapBar(uint8_t, uintptr_t*) { return 1; }
uint32_t CPciBridge::UnmapBar(uintptr_t*) { return 1; }
uint32_t CPciBridge::MapRegisterWindow() { return 1; }
uint32_t CPciBridge::UnmapRegisterWindow() { return 1; }
uint32_t CPciBridge::ReadBar32(uint8_t, uint32_t, uint32_t*) { return 1; }
uint32_t CPciBridge::WriteBar32(uint8_t, uint32_t, const uint32_t*) { return 1; }
uint32_t CPciBridge::GetChipsetClass(uint32_t*) { return 1; }

// ------------------------------------------------------------------ CPlxPciBridge: construction

CPlxPciBridge::CPlxPciBridge()
    : device_(new qn::plx::Device{}),
      notifyA_(new qn::plx::Notification{}),
      notifyB_(new qn::plx::Notification{}),
      notifyC_(new qn::plx::Notification{}),
      notifyD_(new qn::plx::Notification{}),
      notifyE_(new qn::plx::Notification{}) {
    // 0x10B5 is the PCI vendor ID of PLX. It serves as the default search entry, and the card
    // classes at the end overwrite it with their own IDs.
    vendorIds_[0] = 0x10B5;
}

// Notifications are released through the driver interface before their memory goes, and device_ is
// deleted last. The destructor does not call DeviceClose, so CloseDevice belongs before it.
CPlxPciBridge::~CPlxPciBridge() {
    for (qn::plx::Notification* n : {notifyA_, notifyB_, notifyC_, notifyD_, notifyE_}) {
        qn::plx::NotificationRelease(n);
        delete n;
    }
    for (qn::os::Handle& m : dmaMutex_) {
        if (m != qn::os::kNullHandle) {
            qn::os::CloseHandle(m);
            m = qn::os::kNullHandle;
        }
    }
    delete device_;
}

// Starts from a fresh key because DeviceFind receives the key by pointer and driverName is read
// back from it afterwards. Values left from an earlier probe would otherwise enter the next
// search. Both IDs are cut to 16 bits, the width of PCI IDs.
void CPlxPciBridge::FillDeviceKey(uint32_t vendorId, uint32_t deviceId) {
    deviceKey_ = qn::plx::DeviceKey{};
    deviceKey_.vendorId = static_cast<uint16_t>(vendorId);
    deviceKey_.deviceId = static_cast<uint16_t>(deviceId);
}

// Meaningful only after a successful DeviceFind on deviceKey_. The comparison is bounded by the
// size of the field, so it never reads past driverName.
bool CPlxPciBridge::FoundThroughPlxDma() const {
    return std::strncmp(deviceKey_.driverName, "PlxDma", sizeof deviceKey_.driverName) == 0;
}

// The name carries the selected vendor and device IDs in decimal but not the card's number, so
// cards with equal IDs and an equal mutexNameNumber_ share one lock per channel. With vendor
// 0x514E and device 0x2200 the IDs appear as _20814_8704_. Every nonzero channel maps to the name
// of channel 1.
std::string CPlxPciBridge::DmaMutexName(uint32_t channel) const {
    char name[96];
    std::snprintf(name, sizeof name, "QuarnelPciBridgeDma%uMutex_%u_%u_%u", channel == 0 ? 0u : 1u, selectedVendorId_,
                  selectedDeviceId_, mutexNameNumber_);
    return name;
}

// ------------------------------------------------------------------ device operations

uint32_t CPlxPciBridge::GetDriverVersion(uint32_t* version) {
    // In no-hardware mode the driver is not called and the method reports success, leaving
    // *version unwritten. Many methods below follow the same pattern, so callers must not rely on
    // outputs in that mode.
    if (noHardware_) {
        return 1;
    }
    // The three parts are packed one byte each, revision lowest: 6, 5 and 2 give 0x060502.
    uint8_t major = 0, minor = 0, revision = 0;
    if (qn::plx::DriverVersion(device_, &major, &minor, &revision) != qn::plx::kSuccess) {
        return 0;
    }
    if (version != nullptr) {
        *version = static_cast<uint32_t>(major) << 16 | static_cast<uint32_t>(minor) << 8 | revision;
    }
    return 1;
}

// Besides counting, this fills cardsFound_, which SelectCard uses to turn a card index into an
// entry and a device number, so it has to run first. Probing also overwrites deviceKey_, so a card
// must be selected again after a count and before OpenDevice. No-hardware mode reports one card
// and leaves cardsFound_ alone.
uint32_t CPlxPciBridge::GetCardCount(uint32_t* count) {
    if (noHardware_) {
        if (count != nullptr) {
            *count = 1;
        }
        return 1;
    }
    uint32_t total = 0;
    // The second bound keeps the index inside the ID arrays even if entryCount_ were larger than
    // they are.
    for (uint32_t entry = 0; entry < entryCount_ && entry < kMaxEntries; ++entry) {
        uint32_t hits = 0;
        for (uint32_t number = 0; number < kMaxCards; ++number) {
            if (ProbeDevice(entry, number) != 0) {
                ++hits;
            }
        }
        cardsFound_[entry] = hits;
        total += hits;
    }
    if (count != nullptr) {
        *count = total;
    }
    return 1;
}

// Searches for device number `number` among those matching the IDs of one entry, and leaves the
// result in deviceKey_.
uint32_t CPlxPciBridge::ProbeDevice(uint32_t entry, uint32_t number) {
    if (noHardware_) {
        // Exactly one simulated card exists, which agrees with the count of 1 that GetCardCount
        // gives in this mode.
        return entry == 0 && number == 0 ? 1 : 0;
    }
    // The entry indexes the ID arrays. The number is passed on as 16 bits, so without this check
    // 0x10000 would wrap and probe device 0.
    if (entry >= kMaxEntries || number > 0xFFFF) {
        return 0;
    }
    FillDeviceKey(vendorIds_[entry], deviceIds_[entry]);
    if (qn::plx::DeviceFind(&deviceKey_, static_cast<uint16_t>(number)) != qn::plx::kSuccess) {
        return 0;
    }
    // A device reached through the PlxDma driver counts as not found, although DeviceFind
    // succeeded.
    return FoundThroughPlxDma() ? 0 : 1;
}

// Card indexes run through the entries in order, counting the cards found for each. With
// cardsFound_ {2, 1}, index 2 passes entry 0 (0 + 2 is not above 2, so before becomes 2) and lands
// in entry 1 as device number 0. GetCardCount must have filled the counts.
uint32_t CPlxPciBridge::SelectCard(uint32_t cardIndex) {
    if (noHardware_) {
        return 1;
    }
    if (cardIndex >= kMaxCards) {
        return 0;
    }
    uint32_t before = 0;
    uint32_t chosen = kMaxEntries;
    for (uint32_t entry = 0; entry < kMaxEntries; ++entry) {
        if (cardsFound_[entry] == 0) {
            continue;
        }
        if (before + cardsFound_[entry] > cardIndex) {
            chosen = entry;
            break;
        }
        before += cardsFound_[entry];
    }
    // No entry covers the index: it lies beyond the cards found, or no cards were counted.
    if (chosen == kMaxEntries) {
        return 0;
    }
    // The selection is stored before the device is looked up, so a failure below still leaves the
    // selected fields changed.
    selectedCardKind_ = cardKinds_[chosen];
    selectedVendorId_ = vendorIds_[chosen];
    selectedDeviceId_ = deviceIds_[chosen];
    selectedDeviceNumber_ = cardIndex - before;
    // The key must be rebuilt here because probing leaves it describing the last device searched
    // for. OpenDevice then opens whatever this key names.
    FillDeviceKey(selectedVendorId_, selectedDeviceId_);
    if (qn::plx::DeviceFind(&deviceKey_, static_cast<uint16_t>(selectedDeviceNumber_)) != qn::plx::kSuccess) {
        return 0;
    }
    return FoundThroughPlxDma() ? 0 : 1;
}

// Opens the device that deviceKey_ describes, so SelectCard comes first; the mutex names also use
// the IDs it selected. Success means both the device and its DMA locks are available.
uint32_t CPlxPciBridge::OpenDevice() {
    if (noHardware_) {
        return 1;
    }
    if (qn::plx::DeviceOpen(&deviceKey_, device_) != qn::plx::kSuccess) {
        return 0;
    }
    for (uint32_t channel = 0; channel < 2; ++channel) {
        // A handle that already exists is kept, so opening again does not leak it.
        if (dmaMutex_[channel] == qn::os::kNullHandle) {
            dmaMutex_[channel] = qn::os::CreateMutex(DmaMutexName(channel).c_str(), false);
        }
    }
    if (!HasDmaMutexes()) {
        // Without its channel locks the device must not be used: undo the open.
        for (qn::os::Handle& m : dmaMutex_) {
            if (m != qn::os::kNullHandle) {
                qn::os::CloseHandle(m);
                m = qn::os::kNullHandle;
            }
        }
        qn::plx::DeviceClose(device_);
        return 0;
    }
    return 1;
}

// The mutexes are dropped only once the driver has closed the device. If it refuses, they stay,
// and the channels can still be locked while the caller tries again. Clearing the handles makes
// the next OpenDevice create them afresh, with names for the card selected by then.
uint32_t CPlxPciBridge::CloseDevice() {
    if (noHardware_) {
        return 1;
    }
    if (qn::plx::DeviceClose(device_) != qn::plx::kSuccess) {
        return 0;
    }
    for (qn::os::Handle& m : dmaMutex_) {
        if (m != qn::os::kNullHandle) {
            qn::os::CloseHandle(m);
            m = qn::os::kNullHandle;
        }
    }
    return 1;
}

uint32_t CPlxPciBridge::ResetDevice() {
    if (noHardware_) {
        return 1;
    }
    return qn::plx::DeviceReset(device_) == qn::plx::kSuccess ? 1 : 0;
}

// ------------------------------------------------------------------ interrupts

uint32_t CPlxPciBridge::EnableLocalInterrupt(uint32_t line) {
    // Local lines are numbered 1 and 2, while DMA channels are numbered 0 and 1. The check comes
    // before the no-hardware shortcut, so a wrong line is reported in that mode too.
    if (line != 1 && line != 2) {
        return 0;
    }
    if (noHardware_) {
        return 1;
    }
    qn::plx::Interrupt which;
    // The main PCI interrupt is requested together with the local line in a single driver call.
    which.pciMain = 1;
    which.localLine = line == 1 ? 1 : 2;
    return qn::plx::InterruptEnable(device_, &which) == qn::plx::kSuccess ? 1 : 0;
}

uint32_t CPlxPciBridge::DisableLocalInterrupt(uint32_t line) {
    if (line != 1 && line != 2) {
        return 0;
    }
    if (noHardware_) {
        return 1;
    }
    // Unlike EnableLocalInterrupt, this does not set pciMain: the request names the line alone,
    // because DMA interrupts use the main PCI interrupt as well.
    qn::plx::Interrupt which;
    which.localLine = line == 1 ? 1 : 2;
    return qn::plx::InterruptDisable(device_, &which) == qn::plx::kSuccess ? 1 : 0;
}

uint32_t CPlxPciBridge::EnableDmaInterrupt(uint32_t channel) {
    if (channel > 1) {
        return 0;
    }
    if (noHardware_) {
        return 1;
    }
    qn::plx::Interrupt which;
    which.pciMain = 1;
    // dmaDone is a bit mask with one bit per channel: channel 0 gives 1, channel 1 gives 2.
    which.dmaDone = static_cast<uint8_t>(1u << channel);
    return qn::plx::InterruptEnable(device_, &which) == qn::plx::kSuccess ? 1 : 0;
}

uint32_t CPlxPciBridge::DisableDmaInterrupt(uint32_t channel) {
    if (channel > 1) {
        return 0;
    }
    if (noHardware_) {
        return 1;
    }
    qn::plx::Interrupt which;
    which.pciMain = 1;
    which.dmaDone = static_cast<uint8_t>(1u << channel);
    return qn::plx::InterruptDisable(device_, &which) == qn::plx::kSuccess ? 1 : 0;
}

// Ties the line to the notification object that WaitLocalInterrupt later waits on; both find it
// through LocalNotification with the same line number. Registering does not enable the interrupt,
// which is the job of EnableLocalInterrupt.
uint32_t CPlxPciBridge::RegisterLocalInterruptNotification(uint32_t line) {
    if (line != 1 && line != 2) {
        return 0;
    }
    if (noHardware_) {
        return 1;
    }
    qn::plx::Interrupt which;
    which.localLine = line == 1 ? 1 : 2;
    return qn::plx::NotificationRegister(device_, &which, LocalNotification(line)) == qn::plx::kSuccess ? 1 : 0;
}

uint32_t CPlxPciBridge::RegisterAuxLocalInterruptNotification() {
    if (noHardware_) {
        return 1;
    }
    qn::plx::Interrupt which;
    which.localLine = 1;
    return qn::plx::NotificationRegister(device_, &which, notifyE_) == qn::plx::kSuccess ? 1 : 0;
}

// WaitDmaInterrupt and CancelDmaNotification look up the same object by channel, so this call
// comes before either of them.
uint32_t CPlxPciBridge::RegisterDmaNotification(uint32_t channel) {
    if (channel > 1) {
        return 0;
    }
    if (noHardware_) {
        return 1;
    }
    qn::plx::Interrupt which;
    which.dmaDone = static_cast<uint8_t>(1u << channel);
    return qn::plx::NotificationRegister(device_, &which, DmaNotification(channel)) == qn::plx::kSuccess ? 1 : 0;
}

// Hands back the raw driver status rather than 1 or 0, because WaitDmaInterrupt has to tell a
// timeout from other failures.
uint32_t CPlxPciBridge::WaitNotification(qn::plx::Notification* notification, uint32_t timeoutMs) {
    return qn::plx::NotificationWait(device_, notification, timeoutMs);
}

// A timeout and a driver error both come back as 0, so a polling caller cannot tell them apart.
uint32_t CPlxPciBridge::WaitLocalInterrupt(uint32_t line) {
    if (line != 1 && line != 2) {
        return 0;
    }
    if (noHardware_) {
        return 1;
    }
    return WaitNotification(LocalNotification(line), kInterruptWaitMs) == qn::plx::kSuccess ? 1 : 0;
}

uint32_t CPlxPciBridge::WaitAuxLocalInterrupt() {
    if (noHardware_) {
        return 1;
    }
    return WaitNotification(notifyE_, kInterruptWaitMs) == qn::plx::kSuccess ? 1 : 0;
}

// Waits for the channel's completion interrupt. On a timeout the transfer is aborted and the
// channel's mutex released here; after any other failure the mutex stays with the caller, who
// still has to call UnlockDmaChannel.
uint32_t CPlxPciBridge::WaitDmaInterrupt(uint32_t channel) {
    if (channel > 1) {
        return 0;
    }
    if (noHardware_) {
        return 1;
    }
    // Bounded: the caller holds a DMA mutex that every card of every process
    // shares, so a lost interrupt must not hold it for ever.
    const uint32_t status = WaitNotification(DmaNotification(channel), kDmaDoneWaitMs);
    if (status == qn::plx::kSuccess) {
        return 1;
    }
    Trace("WaitDmaInterrupt", L"Failed");
    if (status == qn::plx::kWaitTimeout) {
        // The abort has to come before the release, or the next holder could take a channel that
        // is still moving data.
        qn::plx::DmaControl(device_, static_cast<uint8_t>(channel), qn::plx::DmaCommand::Abort);
        qn::os::ReleaseMutex(DmaMutex(channel));  // fails harmlessly when this thread does not hold it
    }
    return 0;
}

uint32_t CPlxPciBridge::CancelDmaNotification(uint32_t channel) {
    if (channel > 1) {
        return 0;
    }
    if (noHardware_) {
        return 1;
    }
    return qn::plx::NotificationCancel(device_, DmaNotification(channel)) == qn::plx::kSuccess ? 1 : 0;
}

// ------------------------------------------------------------------ DMA

uint32_t CPlxPciBridge::OpenDmaChannel(uint8_t channel) {
    if (noHardware_) {
        return 1;
    }
    // Properties not set here keep the defaults of DmaProperties.
    qn::plx::DmaProperties properties;
    properties.readyInput = 1;
    properties.burst = 1;
    properties.burstInfinite = 1;
    properties.localBusWidth = qn::plx::LocalBusWidth::Bits32;
    return qn::plx::DmaChannelOpen(device_, channel, &properties) == qn::plx::kSuccess ? 1 : 0;
}

// Closes a channel even while it is busy, at the price of a device reset.
uint32_t CPlxPciBridge::CloseDmaChannel(uint8_t channel) {
    if (noHardware_) {
        return 1;
    }
    const uint32_t status = qn::plx::DmaChannelClose(device_, channel);
    if (status == qn::plx::kSuccess) {
        return 1;
    }
    // Only a running transfer justifies the reset, which reaches beyond this channel to the whole
    // device. Other errors are reported at once.
    if (status != qn::plx::kDmaInProgress) {
        return 0;
    }
    // A transfer is still running: reset the device, then close again.
    if (qn::plx::DeviceReset(device_) != qn::plx::kSuccess) {
        return 0;
    }
    return qn::plx::DmaChannelClose(device_, channel) == qn::plx::kSuccess ? 1 : 0;
}

// Takes the channel's named mutex, waiting up to timeoutMs. Result 1 means the caller owns the
// channel and must give it back with UnlockDmaChannel; 0 means it was not acquired.
uint32_t CPlxPciBridge::LockDmaChannel(uint32_t channel, uint32_t timeoutMs) {
    if (noHardware_) {
        return 1;
    }
    const qn::os::Handle mutex = DmaMutex(channel);
    if (mutex == qn::os::kNullHandle) {
        return 0;  // the device was never opened: there is no lock to take
    }
    switch (qn::os::WaitForSingleObject(mutex, timeoutMs)) {
        case qn::os::WaitResult::Signaled:
            return 1;
        // An abandoned wait still grants ownership, so this reports success like a normal one. The
        // result of the abort is logged and does not change the return value.
        case qn::os::WaitResult::Abandoned: {
            // Its holder died, maybe in the middle of a transfer: stop whatever the
            // channel still does before this caller uses it.
            const uint8_t ch = channel == 0 ? 0 : 1;
            const uint32_t status = qn::plx::DmaControl(device_, ch, qn::plx::DmaCommand::Abort);
            GetLogWriter().WriteFormat(
                "PlxPciBridge: DMA channel %u lock abandoned by its holder, channel aborted (%x)",
                static_cast<unsigned>(ch), status);
            return 1;
        }
        default:
            return 0;
    }
}

// Must run on the thread that locked the channel, since a mutex belongs to its thread.
uint32_t CPlxPciBridge::UnlockDmaChannel(uint32_t channel) {
    if (noHardware_) {
        return 1;
    }
    const qn::os::Handle mutex = DmaMutex(channel);
    if (mutex == qn::os::kNullHandle) {
        return 0;
    }
    // The result of the release is ignored: 1 says only that the mutex exists, not that this
    // thread held it.
    qn::os::ReleaseMutex(mutex);
    return 1;
}

// Moves byteCount bytes between a user buffer and a local address on the card. It takes no lock
// itself, so the caller brackets it with LockDmaChannel and UnlockDmaChannel. Each failure path
// reports 0, including those where the channel was successfully aborted, and nothing is retried.
uint32_t CPlxPciBridge::DmaTransfer(uint8_t channel, uintptr_t userBuffer, uint32_t localAddress, uint32_t byteCount,
                                    uint32_t direction) {
    if (noHardware_) {
        return 1;
    }
    qn::plx::DmaParams params;
    params.userAddress = static_cast<uint64_t>(userBuffer);
    params.localAddress = localAddress;
    params.byteCount = byteCount;
    // Zero sends host memory to the card; any other value brings card data to the host.
    params.direction = direction != 0 ? qn::plx::DmaDirection::LocalToPci : qn::plx::DmaDirection::PciToLocal;
    const uint32_t status = qn::plx::DmaTransferUserBuffer(device_, channel, &params, kDmaTimeoutMs);
    if (status == qn::plx::kSuccess) {
        return 1;
    }
    qn::plx::DmaState state{};
    if (status == qn::plx::kWaitTimeout) {
        Trace("DmaTransfer", L"Failed - ApiWaitTimeout");
        struct Step {
            qn::plx::DmaCommand command;
            const wchar_t* failure;
        };
        static constexpr Step kRecovery[] = {
            {qn::plx::DmaCommand::Pause, L"Failed - DmaStart - %x"},
            {qn::plx::DmaCommand::Pause, L"Failed - DmaPause - %x"},
            {qn::plx::DmaCommand::Resume, L"Failed - DmaResume - %x"},
            {qn::plx::DmaCommand::Abort, L"Failed - DmaAbort - %x"},
        };
        // Each command is issued even if the one before it failed, and failures are only traced.
        // Abort comes last, so the sequence finishes by asking the channel to stop.
        for (const Step& step : kRecovery) {
            qn::plx::DmaGetStatus(device_, channel, &state);
            const uint32_t s = qn::plx::DmaControl(device_, channel, step.command);
            if (s != qn::plx::kSuccess) {
                Trace("PlxPci_DmaControl", step.failure, s);
            }
        }
        qn::plx::DmaGetStatus(device_, channel, &state);
        return 0;
    }
    // The channel was still busy with a transfer. It is aborted, but the requested transfer is not
    // started again; the caller has to repeat it.
    if (status == qn::plx::kDmaInProgress) {
        qn::plx::DmaGetStatus(device_, channel, &state);
        const uint32_t s = qn::plx::DmaControl(device_, channel, qn::plx::DmaCommand::Abort);
        if (s != qn::plx::kSuccess) {
            Trace("PlxPci_DmaControl", L"Failed - DmaAbort - %x", s);
        }
        qn::plx::DmaGetStatus(device_, channel, &state);
        return 0;
    }
    Trace("DmaTransfer", L"Failed - %x", status);
    return 0;
}

// ------------------------------------------------------------------ bridge EEPROM, BARs, chipset

uint32_t CPlxPciBridge::IsBridgeEepromValid() {
    if (noHardware_) {
        return 1;
    }
    // Starts as Absent, so only a successful probe that finds the EEPROM valid gives 1. Absent,
    // invalid and unreadable all give 0.
    qn::plx::EepromState state = qn::plx::EepromState::Absent;
    return qn::plx::EepromProbe(device_, &state) == qn::plx::kSuccess && state == qn::plx::EepromState::Valid ? 1 : 0;
}

// A failed read stores 0xFFFFFFFF, the value a PCI read gives when no device answers. Since that
// can also be real content, the return value decides, not the data.
uint32_t CPlxPciBridge::ReadBridgeEeprom(uint16_t offset, uint32_t* value) {
    if (noHardware_) {
        return 1;
    }
    if (value == nullptr) {
        return 0;
    }
    if (qn::plx::EepromRead32(device_, offset, value) != qn::plx::kSuccess) {
        *value = 0xFFFFFFFFu;
        return 0;
    }
    return 1;
}

uint32_t CPlxPciBridge::WriteBridgeEeprom(uint16_t offset, uint32_t value) {
    if (noHardware_) {
        return 1;
    }
    return qn::plx::EepromWrite32(device_, offset, value) == qn::plx::kSuccess ? 1 : 0;
}

// Stores the mapped address in *address; UnmapBar takes a pointer to that address to undo the
// mapping.
uint32_t CPlxPciBridge::MapBar(uint8_t bar, uintptr_t* address) {
    if (noHardware_) {
        return 1;
    }
    if (address == nullptr) {
        return 0;
    }
    return qn::plx::BarMap(device_, bar, address) == qn::plx::kSuccess ? 1 : 0;
}

uint32_t CPlxPciBridge::UnmapBar(uintptr_t* address) {
    if (noHardware_) {
        return 1;
    }
    if (address == nullptr) {
        return 0;
    }
    return qn::plx::BarUnmap(device_, address) == qn::plx::kSuccess ? 1 : 0;
}

// Maps BAR 0 and thereby switches ReadPlxRegister and WritePlxRegister from driver calls to direct
// memory access.
uint32_t CPlxPciBridge::MapRegisterWindow() {
    if (noHardware_) {
        return 1;
    }
    if (MapBar(0, &registerWindow_) == 0) {
        return 0;
    }
    // Set only after the mapping succeeded, because the register helpers dereference
    // registerWindow_ whenever this flag is set.
    registerWindowFlag_ = 1;
    return 1;
}

uint32_t CPlxPciBridge::UnmapRegisterWindow() {
    if (noHardware_) {
        return 1;
    }
    // Unmapping works on a copy, so registerWindow_ keeps its old address afterwards. The flag
    // alone tells whether that address may be used.
    uintptr_t copy = registerWindow_;
    if (UnmapBar(&copy) == 0) {
        return 0;
    }
    registerWindowFlag_ = 0;
    return 1;
}

uint32_t CPlxPciBridge::ReadBar32(uint8_t bar, uint32_t offset, uint32_t* value) {
    if (noHardware_) {
        return 1;
    }
    if (value == nullptr) {
        return 0;
    }
    return qn::plx::BarRead32(device_, bar, offset, value) == qn::plx::kSuccess ? 1 : 0;
}

// The value comes by pointer and is read here, which is why null is refused before the driver
// call.
uint32_t CPlxPciBridge::WriteBar32(uint8_t bar, uint32_t offset, const uint32_t* value) {
    if (noHardware_) {
        return 1;
    }
    if (value == nullptr) {
        return 0;
    }
    return qn::plx::BarWrite32(device_, bar, offset, *value) == qn::plx::kSuccess ? 1 : 0;
}

// Classifies the host's chipset from the PCI device at bus 0, device 0, function 0. It asks about
// the host and not the card, so it has no no-hardware shortcut. The return value is 1 in each
// case; a failed read, a vendor other than Intel or an unknown device shows up as class 0.
uint32_t CPlxPciBridge::GetChipsetClass(uint32_t* chipsetClass) {
    uint32_t word = 0;
    uint32_t result = 0;
    if (qn::plx::PciConfigRead(0, 0, 0, 0, &word) == qn::plx::kSuccess && (word & 0xFFFF) == 0x8086) {
        // The first configuration word holds the vendor in its low half and the device in its high
        // half: 0x25708086 is Intel device 0x2570, class 2000.
        const uint32_t device = word >> 16;
        switch (device) {
            case 0x2560:
            case 0x1A30:
                result = 1000;
                break;
            case 0x2570:
                result = 2000;
                break;
            case 0x2580:
                result = 3000;
                break;
            case 0x2770:
                result = 4000;
                break;
            case 0x2980:
            case 0x2990:
            case 0x29A0:
                result = 5000;
                break;
            default:
                // Unlisted devices are split by ID: 0x2550 gives 100, 0x2600 gives 0. 0x1A30 also
                // lies below the limit, so without its own case it would fall to 100 instead of
                // 1000.
                result = device < 0x2560 ? 100 : 0;
                break;
        }
    }
    if (chipsetClass != nullptr) {
        *chipsetClass = result;
    }
    return 1;
}

// ------------------------------------------------------------------ general-purpose pins

uint32_t CPlxPciBridge::SetUserOutput(uint32_t, uint32_t) { return 1; }
uint32_t CPlxPciBridge::Reserved1(uint32_t) { return 1; }
uint32_t CPlxPciBridge::Reserved2(uint32_t) { return 1; }
// Reports success without writing the value. CPlxPci9054 supplies the version that reads a pin.
uint32_t CPlxPciBridge::GetUserInput(uint32_t, uint32_t*) { return 1; }

// ------------------------------------------------------------------ local register helpers

uint32_t CPlxPciBridge::ReadPlxRegister(uint32_t offset, uint32_t* value) {
    if (noHardware_) {
        return 1;
    }
    if (value == nullptr) {
        return 0;
    }
    if (registerWindowFlag_) {
        // The window is indexed in 32-bit words, so offset 0x6C is element 27. An unaligned offset
        // would silently round down to another register, and one past the end would leave the
        // mapping. On the driver path below, the offset is passed on unchecked.
        if (offset % 4 != 0 || offset >= kRegisterWindowBytes) {
            return 0;
        }
        *value = reinterpret_cast<const volatile uint32_t*>(registerWindow_)[offset / 4];
        return 1;
    }
    return qn::plx::RegisterRead(device_, offset, value) == qn::plx::kSuccess ? 1 : 0;
}

uint32_t CPlxPciBridge::WritePlxRegister(uint32_t offset, uint32_t value) {
    if (noHardware_) {
        return 1;
    }
    if (registerWindowFlag_) {
        if (offset % 4 != 0 || offset >= kRegisterWindowBytes) {
            return 0;
        }
        // volatile keeps the compiler from dropping or merging register writes.
        reinterpret_cast<volatile uint32_t*>(registerWindow_)[offset / 4] = value;
        return 1;
    }
    return qn::plx::RegisterWrite(device_, offset, value) == qn::plx::kSuccess ? 1 : 0;
}

// Reads the register, changes one bit and writes the whole word back, so the other bits keep the
// values just read. Nothing locks the sequence: callers must not change the same register at the
// same time, or one update is lost.
uint32_t CPlxPciBridge::WritePlxRegisterBit(uint32_t offset, uint32_t bit, uint32_t value) {
    if (value > 1) {
        return 0;
    }
    if (noHardware_) {
        return 1;
    }
    uint32_t reg = 0;
    if (ReadPlxRegister(offset, &reg) == 0) {
        return 0;
    }
    // The remainder keeps the shift below the word size, so bit 35 addresses bit 3.
    const uint32_t mask = 1u << (bit % 32);
    return WritePlxRegister(offset, value != 0 ? reg | mask : reg & ~mask);
}

// Replaces a field of width bits starting at shift and keeps the rest, with the same unlocked read
// and write as WritePlxRegisterBit. Value 5, shift 4, width 3 on 0x0000FFFF: the mask is 7,
// clearing 0x70 leaves 0xFF8F, and adding 0x50 gives 0xFFDF. Value bits beyond the width are
// dropped.
uint32_t CPlxPciBridge::WritePlxRegisterField(uint32_t offset, uint32_t value, uint32_t shift, uint32_t width) {
    if (noHardware_) {
        return 1;
    }
    // Shifting a 32-bit one by 32 is undefined, so full width gets its own mask. Width 0 gives an
    // empty mask, and the register is written back as read.
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
    const uint32_t s = shift % 32;
    uint32_t reg = 0;
    if (ReadPlxRegister(offset, &reg) == 0) {
        return 0;
    }
    return WritePlxRegister(offset, (reg & ~(mask << s)) | ((value & mask) << s));
}

uint32_t CPlxPciBridge::ReadPlxRegisterBit(uint32_t offset, uint32_t bit, uint32_t* set) {
    if (noHardware_) {
        return 1;
    }
    uint32_t reg = 0;
    // The null test comes first, so a call without an output does not touch the register.
    if (set == nullptr || ReadPlxRegister(offset, &reg) == 0) {
        return 0;
    }
    *set = (reg >> (bit % 32)) & 1u;
    return 1;
}

// ------------------------------------------------------------------ the 9054 and the card's variants

CPlxPci9054::CPlxPci9054() { selectedDeviceId_ = 0x9054; }

// The pin number is ignored: each call drives the single output bit in the control register.
uint32_t CPlxPci9054::SetUserOutput(uint32_t, uint32_t value) {
    if (value > 1) {
        return 0;
    }
    return WritePlxRegisterBit(kControlRegister, kUserOutputBit, value);
}

// Has no no-hardware test of its own. In that mode ReadPlxRegister succeeds without writing reg,
// so the pin reads as 0. As with SetUserOutput, the pin number is ignored.
uint32_t CPlxPci9054::GetUserInput(uint32_t, uint32_t* value) {
    uint32_t reg = 0;
    if (ReadPlxRegister(kControlRegister, &reg) == 0) {
        return 0;
    }
    if (value != nullptr) {
        *value = (reg >> kUserInputBit) & 1u;
    }
    return 1;
}

CVq8800ioPciBridge::CVq8800ioPciBridge() {
    // Both entries are searched, and their order fixes the card numbering: SelectCard counts the
    // 0x2200 cards before the 0x2000 ones.
    entryCount_ = 2;
    vendorIds_[0] = 0x514E;
    deviceIds_[0] = 0x2200;
    vendorIds_[1] = 0x514E;
    deviceIds_[1] = 0x2000;
}

CVq8800playPciBridge::CVq8800playPciBridge() {
    // Only entry 0 takes part in the count; entry 1 is cleared. The selected IDs are preset to the
    // one supported device, so they are valid even before SelectCard runs.
    entryCount_ = 1;
    vendorIds_[0] = 0x514E;
    deviceIds_[0] = 0x2000;
    vendorIds_[1] = 0;
    deviceIds_[1] = 0;
    selectedVendorId_ = 0x514E;
    selectedDeviceId_ = 0x2000;
}

// Writes one word at an offset in BAR 2. In no-hardware mode this reports 0, where WriteBar32
// reports 1, so callers must not treat 0 as a bus error there.
uint32_t CPlxPciBridge::WritePinWindow(uint32_t offset, uint32_t value) {
    if (noHardware_ != 0 || device_ == nullptr) {
        return 0;
    }
    return qn::plx::BarWrite32(device_, 2, offset, value) == qn::plx::kSuccess ? 1 : 0;
}
