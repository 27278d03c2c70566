// A process that opens cards and registers field events for the tests of
// application event names. Reads commands from its standard input, answers one
// line each:
//   open <argument> <card>   -> "open <result>"
//   close <card>             -> "close <result>"
//   field <name> <card>      -> "field <result>" (Quarnel_InitialFieldEvent; the
//                               handle is kept under the name)
//   set <name>               -> "set <result>": sets the event kept under the name
//   wait <name> <ms>         -> "wait <1 when set, else 0>"
//   freeze                   -> "freeze 1": the simulated cards' time stands
//                               still in this process, so its field thread sets
//                               no event from then on
//   exit
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "platform/cardsim/CardClock.h"
#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"

int main() {
    static qn::cardsim::ManualTimeSource* frozen = nullptr;
    std::map<std::string, QnHandle> events;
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
            const uint32_t arg = static_cast<uint32_t>(std::strtoul(argument.c_str(), nullptr, 0));
            std::printf("open %u\n", Quarnel_OpenCard(arg, card));
        } else if (command == "close") {
            uint32_t card = 0;
            in >> card;
            std::printf("close %u\n", Quarnel_CloseCard(card));
        } else if (command == "field") {
            std::string name;
            uint32_t card = 0;
            in >> name >> card;
            QnHandle event = 0;
            const uint32_t result = Quarnel_InitialFieldEvent(qn::os::Utf8ToWide(name).c_str(), &event, card);
            if (result != 0) events[name] = event;
            std::printf("field %u\n", result);
        } else if (command == "set") {
            std::string name;
            in >> name;
            std::printf("set %u\n", events.count(name) != 0 && qn::os::SetEvent(events[name]) ? 1u : 0u);
        } else if (command == "wait") {
            std::string name;
            uint32_t ms = 0;
            in >> name >> ms;
            const bool set = events.count(name) != 0 &&
                             qn::os::WaitForSingleObject(events[name], ms) == qn::os::WaitResult::Signaled;
            std::printf("wait %u\n", set ? 1u : 0u);
        } else if (command == "freeze") {
            if (frozen == nullptr) frozen = new qn::cardsim::ManualTimeSource();
            qn::cardsim::SetTimeSource(frozen);
            std::printf("freeze 1\n");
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
