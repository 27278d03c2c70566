// A process that opens a card through the library (as owner or overlay
// client) and draws and updates its overlay for the cross-process tests. Reads
// commands from its standard input and answers one line each:
//   open <argument> <card>   -> "open <result>"
//   close <card>             -> "close <result>"
//   patches <card>           -> "patches <result>": four 32x16 white patches of
//                               alpha 0, 64, 128 and 255 on row 100 at x = 40,
//                               104, 168 and 232
//   update <card>            -> "update <result> <milliseconds it took>"
//   sequence <n> <card>      -> "sequence <answered>": n updates, the i-th with
//                               pixel (0, 0) set to i
//   exit
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/api/Vq8800play.h"

namespace {

uint32_t DrawPatches(uint32_t card) {
    const uint32_t alphas[4] = {0, 64, 128, 255};
    for (uint32_t k = 0; k < 4; ++k) {
        const std::vector<uint32_t> patch(32 * 16, (alphas[k] << 24) | 0x00FFFFFFu);
        if (!Quarnel_CgSetRectangle(40 + 64 * k, 100, 32, 16, patch.data(), card)) return 0;
    }
    return 1;
}

}  // namespace

int main() {
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        uint32_t card = 0;
        if (command == "open") {
            std::string argument;
            in >> argument >> card;
            std::printf("open %u\n",
                        Quarnel_OpenCard(static_cast<uint32_t>(std::strtoul(argument.c_str(), nullptr, 0)), card));
        } else if (command == "close") {
            in >> card;
            std::printf("close %u\n", Quarnel_CloseCard(card));
        } else if (command == "patches") {
            in >> card;
            std::printf("patches %u\n", DrawPatches(card));
        } else if (command == "update") {
            in >> card;
            const auto start = std::chrono::steady_clock::now();
            const uint32_t result = Quarnel_CgUpdateOneFrame(card);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            std::printf("update %u %lld\n", result, static_cast<long long>(ms));
        } else if (command == "sequence") {
            uint32_t n = 0;
            in >> n >> card;
            uint32_t answered = 0;
            for (uint32_t i = 0; i < n; ++i) {
                if (Quarnel_CgSetRectangle(0, 0, 1, 1, &i, card) && Quarnel_CgUpdateOneFrame(card)) ++answered;
            }
            std::printf("sequence %u\n", answered);
        } else if (command == "exit") {
            break;
        } else {
            std::printf("unknown\n");
        }
        std::fflush(stdout);
    }
    for (uint32_t card = 0; card < 16; ++card) Quarnel_CloseCard(card);
    return 0;
}
