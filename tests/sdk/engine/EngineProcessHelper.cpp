// A process that holds cards through the library for the engine's
// cross-process tests. Reads commands from its standard input and answers one
// line each:
//   open <argument> <card>  -> "open <result>"
//   close <card>            -> "close <result>"
//   pixel <index> <card>    -> "pixel <value>" of the card's overlay buffer, in
//                              hex, or "pixel none" without one
//   exit
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "sdk/api/Vq8800play.h"

int main() {
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "open") {
            std::string argument;
            uint32_t card = 0;
            in >> argument >> card;
            const auto arg = static_cast<uint32_t>(std::strtoul(argument.c_str(), nullptr, 0));
            std::printf("open %u\n", Quarnel_OpenCard(arg, card));
        } else if (command == "close") {
            uint32_t card = 0;
            in >> card;
            std::printf("close %u\n", Quarnel_CloseCard(card));
        } else if (command == "pixel") {
            uint32_t index = 0, card = 0;
            in >> index >> card;
            void* address = nullptr;
            if (Quarnel_CgGetBufferAddress(&address, card) && address != nullptr && index < 720 * 576) {
                std::printf("pixel %x\n", static_cast<const uint32_t*>(address)[index]);
            } else {
                std::printf("pixel none\n");
            }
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
