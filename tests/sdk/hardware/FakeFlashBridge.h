// A bridge for the configuration-path tests: device, register and BAR calls are
// logged, and the pin window is routed, write by write, to the simulated
// configuration pins (flash, JTAG port, nCONFIG) in this process; the bridge's
// general-purpose input is what those pins drive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cardsim/EpcsPins.h"
#include "platform/os/Os.h"
#include "sdk/hardware/PciBridge.h"
#include "sdk/hardware/PinWindow.h"

// Replaces the card under the configuration code with state held in this object. Device calls are
// logged, even when refused, and answered from the open, mapped and fail flags, which a test can
// set beforehand. Each pin write updates the simulated pins, and GetUserInput returns the level
// they drive in response. As on a card, the device must be open before MapBar succeeds.
class FakeFlashBridge : public CVq8800playPciBridge {
public:
    explicit FakeFlashBridge(uint32_t siliconId = qn::cardsim::kEpcs1Id, uint32_t idcode = 0x020A10DD)
        : pins(std::make_unique<qn::cardsim::ConfigPinsState>()) {
        qn::cardsim::ConfigPinsPowerOn(*pins, siliconId, idcode, nullptr);
        // Points the base class's register window at regs, so register access through the window
        // lands in this array.
        registerWindow_ = reinterpret_cast<uintptr_t>(regs);
        registerWindowFlag_ = 1;
        regs[0x18 / 4] = 1u << 6;
        host.onFpgaReload = [](void* self) { ++static_cast<FakeFlashBridge*>(self)->reloads; };
        // The callback and the window hold addresses inside this object, so it must stay where it
        // was built.
        host.context = this;
    }

    uint32_t GetCardCount(uint32_t* count) override {
        calls.push_back("GetCardCount");
        if (count) *count = cards;
        return 1;
    }
    uint32_t SelectCard(uint32_t index) override {
        calls.push_back("SelectCard " + std::to_string(index));
        return index < cards ? 1 : 0;
    }
    uint32_t OpenDevice() override {
        calls.push_back("OpenDevice");
        if (open || failOpen) return 0;
        open = true;
        return 1;
    }
    uint32_t CloseDevice() override {
        calls.push_back("CloseDevice");
        if (!open) return 0;
        // Leaves mapped as it is, so only UnmapBar ends a mapping.
        open = false;
        return 1;
    }
    uint32_t ResetDevice() override {
        calls.push_back("ResetDevice");
        return open ? 1 : 0;
    }
    uint32_t MapBar(uint8_t bar, uintptr_t* address) override {
        calls.push_back("MapBar " + std::to_string(bar));
        // Any BAR number gets the same window. The mapping is a single flag, not a count, so one
        // UnmapBar undoes several MapBar calls.
        if (failMap || !open) return 0;
        *address = reinterpret_cast<uintptr_t>(window);
        mapped = true;
        return 1;
    }
    uint32_t UnmapBar(uintptr_t* address) override {
        calls.push_back("UnmapBar");
        if (!mapped || *address != reinterpret_cast<uintptr_t>(window)) return 0;
        mapped = false;
        *address = 0;
        return 1;
    }
    uint32_t SetUserOutput(uint32_t, uint32_t value) override {
        calls.push_back("SetUserOutput " + std::to_string(value));
        if (failUserOutput) return 0;
        userOutput = value;
        return 1;
    }
    uint32_t GetUserInput(uint32_t, uint32_t* value) override {
        if (value) *value = pins->input;
        return 1;
    }

    uint32_t WritePinWindow(uint32_t offset, uint32_t value) override {
        // A write without a mapping is counted but still carried out, so a test can check the
        // count at the end.
        if (!mapped) {
            ++writesWhileUnmapped;
        }
        // The simulated pins take the time from host, so it must be current before the write
        // reaches them.
        host.now100ns = qn::os::MonotonicTime100ns();
        qn::cardsim::ConfigPinsWrite(*pins, offset, host);
        // The pin levels travel in the address, not in the value: offset 0x4EB0 is logged as pin
        // word 0x13AC.
        if (recordPins) pinWords.push_back(offset / 4);
        (void)value;
        // Runs after the write has taken effect, so the hook sees the new pin state.
        if (onPinWrite) onPinWrite();
        return 1;
    }

    bool ReadyInputEnabled() const { return (regs[0x18 / 4] >> 6) & 1u; }
    qn::cardsim::EpcsState& epcs() { return pins->epcs; }

    std::unique_ptr<qn::cardsim::ConfigPinsState> pins;
    qn::cardsim::ConfigPinsHost host;
    uint32_t regs[64] = {};
    // 8192 words cover every pin word of 13 bits, 0 to 0x1FFF.
    uint32_t window[8192] = {};
    uint32_t cards = 1;
    bool open = false;
    bool mapped = false;
    bool failOpen = false;
    bool failMap = false;
    bool failUserOutput = false;
    // Holds the last value accepted; a refused SetUserOutput leaves it unchanged.
    uint32_t userOutput = 1;
    uint32_t reloads = 0;
    uint32_t writesWhileUnmapped = 0;
    bool recordPins = false;
    std::vector<uint32_t> pinWords;
    std::vector<std::string> calls;
    std::function<void()> onPinWrite;
};
