// Helper process of the bridge tests: opens card argv[1] through a play-variant
// bridge and runs the commands it reads, one a line:
//   lock <ch>      LockDmaChannel, then prints "locked"
//   transfer <ch>  a 4 KiB transfer to the card and its DMA-done wait, prints "transferred <result>"
//   unlock <ch>    UnlockDmaChannel, then prints "unlocked"
//   exit
// It prints "open" once the device is open (or "failed").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "sdk/hardware/PciBridge.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const uint32_t card = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    CVq8800playPciBridge bridge;
    uint32_t count = 0;
    bridge.GetCardCount(&count);
    const bool open = count > card && bridge.SelectCard(card) != 0 && bridge.OpenDevice() != 0 &&
                      bridge.RegisterDmaNotification(0) != 0 && bridge.RegisterDmaNotification(1) != 0;
    if (open) {
        // Channels of a card nobody opened yet; already open ones stay as they are.
        bridge.OpenDmaChannel(0);
        bridge.OpenDmaChannel(1);
        bridge.EnableDmaInterrupt(0);
        bridge.EnableDmaInterrupt(1);
    }
    std::printf("%s\n", open ? "open" : "failed");
    std::fflush(stdout);
    if (!open) {
        return 1;
    }
    std::vector<uint32_t> buffer(1024, card);
    std::string command;
    uint32_t channel = 0;
    while (std::cin >> command) {
        if (command == "exit") {
            break;
        }
        std::cin >> channel;
        if (command == "lock") {
            bridge.LockDmaChannel(channel);
            std::printf("locked\n");
        } else if (command == "transfer") {
            uint32_t r = bridge.DmaTransfer(static_cast<uint8_t>(channel), reinterpret_cast<uintptr_t>(buffer.data()),
                                            0, 4096, 0);
            if (r != 0) {
                r = bridge.WaitDmaInterrupt(channel);
            }
            std::printf("transferred %u\n", r);
        } else if (command == "unlock") {
            bridge.UnlockDmaChannel(channel);
            std::printf("unlocked\n");
        }
        std::fflush(stdout);
    }
    bridge.CloseDevice();
    return 0;
}
