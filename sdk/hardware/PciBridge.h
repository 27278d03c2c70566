// The card's PCI bridge: finds the cards of one model on the PCI bus, opens the
// selected card's PLX 9054 bridge and offers device, register, BAR, bridge
// EEPROM, general-purpose pin, DMA and interrupt operations.
//
// Class family (each level overrides only what differs):
//   CPciBridge            the interface; every operation is a stub
//   CPlxPciBridge         the operations over the bridge driver (platform/plx)
//   CPlxPci9054           the 9054's general-purpose output and input pins
//   CVq8800ioPciBridge    device ids (0x514E, 0x2200) and (0x514E, 0x2000)
//   CVq8800playPciBridge  device id (0x514E, 0x2000): the bridge the card builds
//
// Every operation returns 1 for success and 0 for failure. While the
// no-hardware flag is set every operation succeeds without touching hardware
// (and leaves its outputs unwritten), except where noted.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/Os.h"
#include "platform/plx/PlxApi.h"
#include "sdk/hardware/PinWindow.h"

class CPciBridge {
public:
    CPciBridge() = default;
    virtual ~CPciBridge() = default;
    CPciBridge(const CPciBridge&) = delete;
    CPciBridge& operator=(const CPciBridge&) = delete;

    // The operation table, in this order.
    virtual uint32_t GetDriverVersion(uint32_t* version);  // major << 16 | minor << 8 | revision
    virtual uint32_t GetCardCount(uint32_t* count);        // base: 0, count unwritten
    virtual uint32_t ProbeDevice(uint32_t entry, uint32_t number);
    virtual uint32_t SelectCard(uint32_t cardIndex);
    virtual uint32_t OpenDevice();
    virtual uint32_t CloseDevice();
    virtual uint32_t ResetDevice();
    virtual uint32_t EnableLocalInterrupt(uint32_t line);
    virtual uint32_t DisableLocalInterrupt(uint32_t line);
    virtual uint32_t EnableDmaInterrupt(uint32_t channel);
    virtual uint32_t DisableDmaInterrupt(uint32_t channel);
    virtual uint32_t OpenDmaChannel(uint8_t channel);
    virtual uint32_t CloseDmaChannel(uint8_t channel);
    // Waits at most timeoutMs (without limit by default) for the channel's
    // system-wide lock; 0 when it was not obtained.
    virtual uint32_t LockDmaChannel(uint32_t channel, uint32_t timeoutMs = qn::os::kInfinite);
    virtual uint32_t UnlockDmaChannel(uint32_t channel);
    // direction 0: host buffer to card memory; any other value: card memory to host buffer.
    // localAddress and byteCount are in bytes.
    virtual uint32_t DmaTransfer(uint8_t channel, uintptr_t userBuffer, uint32_t localAddress, uint32_t byteCount,
                                 uint32_t direction);
    virtual uint32_t RegisterLocalInterruptNotification(uint32_t line);
    virtual uint32_t RegisterAuxLocalInterruptNotification();
    virtual uint32_t RegisterDmaNotification(uint32_t channel);
    virtual uint32_t WaitLocalInterrupt(uint32_t line);  // at most 1,000 ms
    virtual uint32_t WaitAuxLocalInterrupt();            // at most 1,000 ms
    virtual uint32_t WaitDmaInterrupt(uint32_t channel);
    virtual uint32_t CancelDmaNotification(uint32_t channel);
    virtual uint32_t IsBridgeEepromValid();
    virtual uint32_t ReadBridgeEeprom(uint16_t offset, uint32_t* value);
    virtual uint32_t WriteBridgeEeprom(uint16_t offset, uint32_t value);
    virtual uint32_t MapBar(uint8_t bar, uintptr_t* address);
    virtual uint32_t UnmapBar(uintptr_t* address);
    virtual uint32_t MapRegisterWindow();
    virtual uint32_t UnmapRegisterWindow();
    virtual uint32_t ReadBar32(uint8_t bar, uint32_t offset, uint32_t* value);
    virtual uint32_t WriteBar32(uint8_t bar, uint32_t offset, const uint32_t* value);
    virtual uint32_t GetChipsetClass(uint32_t* chipsetClass);
};

// The bridge over the driver. It also passes the configuration paths' pin writes
// on to the card in order, since the driver's mapped window is no card bus here.
class CPlxPciBridge : public CPciBridge, public qn::hw::PinWindowSink {
public:
    static constexpr uint32_t kMaxEntries = 16;
    static constexpr uint32_t kMaxCards = 16;
    static constexpr uint32_t kDmaTimeoutMs = 1000;
    static constexpr uint32_t kInterruptWaitMs = 1000;
    // Longest wait for a DMA-done signal while a channel mutex is held.
    static constexpr uint32_t kDmaDoneWaitMs = 1000;
    // The bridge's local configuration space (the register window of BAR 0).
    static constexpr uint32_t kRegisterWindowBytes = 256;

    CPlxPciBridge();
    uint32_t WritePinWindow(uint32_t offset, uint32_t value) override;
    ~CPlxPciBridge() override;

    uint32_t GetDriverVersion(uint32_t* version) override;
    uint32_t GetCardCount(uint32_t* count) override;
    uint32_t ProbeDevice(uint32_t entry, uint32_t number) override;
    uint32_t SelectCard(uint32_t cardIndex) override;
    uint32_t OpenDevice() override;
    uint32_t CloseDevice() override;
    uint32_t ResetDevice() override;
    uint32_t EnableLocalInterrupt(uint32_t line) override;
    uint32_t DisableLocalInterrupt(uint32_t line) override;
    uint32_t EnableDmaInterrupt(uint32_t channel) override;
    uint32_t DisableDmaInterrupt(uint32_t channel) override;
    uint32_t OpenDmaChannel(uint8_t channel) override;
    uint32_t CloseDmaChannel(uint8_t channel) override;
    uint32_t LockDmaChannel(uint32_t channel, uint32_t timeoutMs = qn::os::kInfinite) override;
    uint32_t UnlockDmaChannel(uint32_t channel) override;
    uint32_t DmaTransfer(uint8_t channel, uintptr_t userBuffer, uint32_t localAddress, uint32_t byteCount,
                         uint32_t direction) override;
    uint32_t RegisterLocalInterruptNotification(uint32_t line) override;
    uint32_t RegisterAuxLocalInterruptNotification() override;
    uint32_t RegisterDmaNotification(uint32_t channel) override;
    uint32_t WaitLocalInterrupt(uint32_t line) override;
    uint32_t WaitAuxLocalInterrupt() override;
    uint32_t WaitDmaInterrupt(uint32_t channel) override;
    uint32_t CancelDmaNotification(uint32_t channel) override;
    uint32_t IsBridgeEepromValid() override;
    uint32_t ReadBridgeEeprom(uint16_t offset, uint32_t* value) override;
    uint32_t WriteBridgeEeprom(uint16_t offset, uint32_t value) override;
    uint32_t MapBar(uint8_t bar, uintptr_t* address) override;
    uint32_t UnmapBar(uintptr_t* address) override;
    uint32_t MapRegisterWindow() override;
    uint32_t UnmapRegisterWindow() override;
    uint32_t ReadBar32(uint8_t bar, uint32_t offset, uint32_t* value) override;
    uint32_t WriteBar32(uint8_t bar, uint32_t offset, const uint32_t* value) override;
    uint32_t GetChipsetClass(uint32_t* chipsetClass) override;

    // General-purpose pins (the pin argument is not used) and two reserved operations.
    virtual uint32_t SetUserOutput(uint32_t pin, uint32_t value);
    virtual uint32_t Reserved1(uint32_t value);
    virtual uint32_t Reserved2(uint32_t value);
    virtual uint32_t GetUserInput(uint32_t pin, uint32_t* value);

    // Registers of the bridge's local configuration space (byte offsets, e.g.
    // 0x18, 0x6C): through the mapped register window while it is mapped, else
    // through the driver. No-hardware mode: 1 without access.
    uint32_t ReadPlxRegister(uint32_t offset, uint32_t* value);
    uint32_t WritePlxRegister(uint32_t offset, uint32_t value);
    uint32_t WritePlxRegisterBit(uint32_t offset, uint32_t bit, uint32_t value);  // value 0 clears, 1 sets, else 0
    uint32_t WritePlxRegisterField(uint32_t offset, uint32_t value, uint32_t shift, uint32_t width);
    uint32_t ReadPlxRegisterBit(uint32_t offset, uint32_t bit, uint32_t* set);

    // Settings and results read by the board support and the FPGA layer.
    void SetNoHardwareMode(uint32_t flag) { noHardware_ = flag; }
    uint32_t GetNoHardwareMode() const { return noHardware_; }
    void SetCardName(const std::wstring& name) { cardName_ = name; }
    const std::wstring& GetCardName() const { return cardName_; }
    uint32_t GetSelectedCardKind() const { return selectedCardKind_; }
    uint32_t GetSelectedVendorId() const { return selectedVendorId_; }
    uint32_t GetSelectedDeviceId() const { return selectedDeviceId_; }
    uint32_t GetSelectedDeviceNumber() const { return selectedDeviceNumber_; }
    uint32_t GetEntryCount() const { return entryCount_; }
    uint32_t GetCardsFound(uint32_t entry) const { return entry < kMaxEntries ? cardsFound_[entry] : 0; }
    uint32_t GetRegisterWindowFlag() const { return registerWindowFlag_; }
    uintptr_t GetRegisterWindow() const { return registerWindow_; }
    // The kernel names of the two DMA channel mutexes for the selected ids.
    std::string DmaMutexName(uint32_t channel) const;
    // Whether the two DMA channel mutexes exist (from OpenDevice to CloseDevice).
    bool HasDmaMutexes() const { return dmaMutex_[0] != qn::os::kNullHandle && dmaMutex_[1] != qn::os::kNullHandle; }

protected:
    // Fills the device key: any location and revision, the given ids, any subsystem ids.
    void FillDeviceKey(uint32_t vendorId, uint32_t deviceId);
    // Whether the driver that found the device in the key is "PlxDma".
    bool FoundThroughPlxDma() const;
    qn::os::Handle& DmaMutex(uint32_t channel) { return dmaMutex_[channel == 0 ? 0 : 1]; }
    qn::plx::Notification* LocalNotification(uint32_t line) { return line == 1 ? notifyA_ : notifyB_; }
    qn::plx::Notification* DmaNotification(uint32_t channel) { return channel == 0 ? notifyC_ : notifyD_; }
    uint32_t WaitNotification(qn::plx::Notification* notification, uint32_t timeoutMs);

    uint32_t entryCount_ = 1;
    uint32_t cardKinds_[kMaxEntries] = {};
    uint32_t vendorIds_[kMaxEntries] = {};
    uint32_t deviceIds_[kMaxEntries] = {};
    uint32_t cardsFound_[kMaxEntries] = {};
    uint32_t selectedCardKind_ = 0;
    uint32_t selectedVendorId_ = 0x10B5;
    uint32_t selectedDeviceId_ = 0;
    uint32_t selectedDeviceNumber_ = 0;
    uint32_t noHardware_ = 0;
    uint32_t mutexNameNumber_ = 0;
    std::wstring cardName_;
    qn::os::Handle dmaMutex_[2] = {qn::os::kNullHandle, qn::os::kNullHandle};
    uint32_t registerWindowFlag_ = 0;
    uintptr_t registerWindow_ = 0;
    qn::plx::Device* device_ = nullptr;
    qn::plx::DeviceKey deviceKey_{};
    qn::plx::Notification* notifyA_ = nullptr;  // local interrupt line 1
    qn::plx::Notification* notifyB_ = nullptr;  // local interrupt line 2
    qn::plx::Notification* notifyC_ = nullptr;  // DMA done, channel 0
    qn::plx::Notification* notifyD_ = nullptr;  // DMA done, channel 1
    qn::plx::Notification* notifyE_ = nullptr;  // a second waiter on local interrupt line 1
};

class CPlxPci9054 : public CPlxPciBridge {
public:
    static constexpr uint32_t kControlRegister = 0x6C;
    static constexpr uint32_t kUserOutputBit = 16;
    static constexpr uint32_t kUserInputBit = 17;

    CPlxPci9054();
    uint32_t SetUserOutput(uint32_t pin, uint32_t value) override;
    uint32_t GetUserInput(uint32_t pin, uint32_t* value) override;
};

class CVq8800ioPciBridge : public CPlxPci9054 {
public:
    CVq8800ioPciBridge();
};

class CVq8800playPciBridge : public CVq8800ioPciBridge {
public:
    CVq8800playPciBridge();
};
