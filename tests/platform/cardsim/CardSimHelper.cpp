// Helper process of the simulated-card tests. Commands (argv[1]):
//   identity        prints "card <n> <device> <driver> <fpga> <type> <serial>" per card, then "end"
//   poke <off> <v>  writes an FPGA register of card 0 through BAR 3, prints "done"
//   holdlock        takes the registry lock, prints "held" and waits to be killed
//   sleepclock <d> <ms>  prints "time <card time of card 0>", then sleeps on the card
//                   clock until it has moved by d (100 ns), for at most ms of real
//                   time, and prints "woke <1 when reached, else 0> <card time>"
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cardsim/CardClock.h"
#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Registry.h"
#include "platform/os/Os.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    using namespace qn::cardsim;
    if (std::strcmp(argv[1], "identity") == 0) {
        for (uint32_t i = 0; i < CardCount(); ++i) {
            CardIdentity id{};
            GetIdentity(i, &id);
            std::printf("card %u %x %s %x %x %x\n", i, id.deviceId, id.driverName, id.fpgaVersion, id.cardType,
                        id.serialNumber);
        }
        std::printf("end\n");
        return 0;
    }
    if (std::strcmp(argv[1], "poke") == 0 && argc == 4) {
        const uint32_t offset = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
        const uint32_t value = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
        std::printf("%s\n", BarWrite32(0, 3, offset, value) == qn::plx::kSuccess ? "done" : "failed");
        return 0;
    }
    if (std::strcmp(argv[1], "sleepclock") == 0 && argc == 4) {
        const uint64_t delta = std::strtoull(argv[2], nullptr, 0);
        const uint32_t ms = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
        const uint64_t start = CardTime100ns(0);
        const uint64_t source = GetTimeSource().Now100ns();
        std::printf("time %llu\n", static_cast<unsigned long long>(start));
        std::fflush(stdout);
        const bool reached = GetTimeSource().SleepUntil(source + delta, ms);
        std::printf("woke %d %llu\n", reached ? 1 : 0, static_cast<unsigned long long>(CardTime100ns(0)));
        return 0;
    }
    if (std::strcmp(argv[1], "holdlock") == 0) {
        detail::RegistryLock lock;
        std::printf("%s\n", lock.ok() ? "held" : "failed");
        std::fflush(stdout);
        for (;;) {
            qn::os::Sleep(1000);
        }
    }
    return 2;
}
