// The soak's overlay client: a process of its own that opens the card as an
// overlay client and, once told to run, draws a partly transparent patch and
// sends one overlay frame update every frame period of card time (the shared
// manual clock when the registry keeps one). Commands on standard input, one
// answer line each:
//   open   -> "open <result>" (Quarnel_OpenCard as client of card 0)
//   run    -> "running": the updates start
//   stop   -> "overlay <updates> <failed updates> <slowest update, ms>"
//   close  -> "close <result>"
//   exit
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/CardClock.h"
#include "sdk/api/Vq8800play.h"

namespace {

constexpr uint64_t kPeriod = 400000;  // 100 ns
constexpr uint32_t kPatchW = 96, kPatchH = 48;

struct Updates {
    std::atomic<bool> stop{false};
    uint64_t updates = 0;
    uint64_t failed = 0;
    uint64_t slowestMs = 0;
};

void Run(Updates& u) {
    qn::cardsim::TimeSource& clock = qn::cardsim::GetTimeSource();
    std::vector<uint32_t> patch(kPatchW * kPatchH);
    uint64_t due = clock.Now100ns() + kPeriod;
    uint64_t i = 0;
    while (!u.stop.load()) {
        // Bounded, so that a stop is seen while the clock stands still.
        if (!clock.SleepUntil(due, 50)) continue;
        const uint64_t now = clock.Now100ns();
        due = now - (now - due) % kPeriod + kPeriod;
        const uint32_t level = static_cast<uint32_t>(i % 200) + 40;
        for (uint32_t& p : patch) p = 0x80000000u | level << 16 | level << 8 | level;  // alpha 128
        Quarnel_CgSetRectangle(static_cast<uint32_t>(i * 4 % (720 - kPatchW)), 480, kPatchW, kPatchH, patch.data(), 0);
        const auto start = std::chrono::steady_clock::now();
        const uint32_t r = Quarnel_CgUpdateOneFrame(0);
        const auto ms = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        ++u.updates;
        if (r == 0) ++u.failed;
        if (ms > u.slowestMs) u.slowestMs = ms;
        ++i;
    }
}

}  // namespace

int main() {
    std::printf("ready\n");
    std::fflush(stdout);
    Updates updates;
    std::thread runner;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "open") {
            std::printf("open %u\n", Quarnel_OpenCard(2, 0));
        } else if (line == "run" && !runner.joinable()) {
            runner = std::thread([&] { Run(updates); });
            std::printf("running\n");
        } else if (line == "stop") {
            updates.stop = true;
            if (runner.joinable()) runner.join();
            std::printf("overlay %llu %llu %llu\n", static_cast<unsigned long long>(updates.updates),
                        static_cast<unsigned long long>(updates.failed),
                        static_cast<unsigned long long>(updates.slowestMs));
        } else if (line == "close") {
            std::printf("close %u\n", Quarnel_CloseCard(0));
        } else if (line == "exit") {
            break;
        } else {
            std::printf("unknown\n");
        }
        std::fflush(stdout);
    }
    updates.stop = true;
    if (runner.joinable()) runner.join();
    return 0;
}
