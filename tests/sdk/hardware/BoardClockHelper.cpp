// Helper process of the card-clock test: opens card 0 as a second process does
// (no bridge reset) and reads the card clock in a loop. Usage:
// board_clock_helper <milliseconds>. Prints "ready", starts on the line "go" and
// prints "done <times the clock went back> <reads>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/sdk/hardware/BoardRigFixture.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const long ms = std::strtol(argv[1], nullptr, 10);
    qn::test::BoardRig rig;
    if (!rig.Build() || !rig.Open(0)) {
        std::cout << "open failed" << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    if (!std::getline(std::cin, line) || line != "go") return 3;
    uint64_t reads = 0, backwards = 0;
    int64_t last = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        int64_t t = 0;
        rig.board->GetDirectShowTimer(&t);
        if (t < last) ++backwards;
        last = t;
        ++reads;
    }
    std::cout << "done " << backwards << " " << reads << std::endl;
    rig.Destroy();
    return 0;
}
