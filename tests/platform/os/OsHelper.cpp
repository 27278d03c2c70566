// A process that tests script to use the kernel-object layer from outside.
//   mutex-hold NAME           take the mutex, print "locked", release when a line arrives (or die holding it)
//   mutex-take NAME MS        wait up to MS for the mutex; print "signaled", "abandoned" or "timeout"
//   event-set NAME            open the event and set it; exit 1 when it does not exist
//   event-wait NAME MS        create an auto-reset event, print "ready", wait; exit 0 signaled, 2 timed out
//   section-open NAME SIZE    create the section, print "created" or "existed" and its first byte,
//                             write 0xAB to it, then hold it until a line arrives
#include "platform/os/Os.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

using namespace qn::os;

namespace {
void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}
void AwaitLine() {
    std::string line;
    std::getline(std::cin, line);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 64;
    }
    const std::string cmd = argv[1];
    const char* name = argv[2];
    if (cmd == "mutex-hold") {
        Handle m = CreateMutex(name, false);
        if (WaitForSingleObject(m, kInfinite) == WaitResult::Failed) {
            return 3;
        }
        Say("locked");
        AwaitLine();
        ReleaseMutex(m);
        Say("released");
        CloseHandle(m);
        return 0;
    }
    if (cmd == "mutex-take" && argc >= 4) {
        Handle m = CreateMutex(name, false);
        const WaitResult r = WaitForSingleObject(m, static_cast<uint32_t>(std::atoi(argv[3])));
        Say(r == WaitResult::Signaled ? "signaled" : r == WaitResult::Abandoned ? "abandoned" : "timeout");
        if (r == WaitResult::Signaled || r == WaitResult::Abandoned) {
            ReleaseMutex(m);
        }
        CloseHandle(m);
        return 0;
    }
    if (cmd == "event-set") {
        Handle e = OpenEvent(name);
        if (e == kNullHandle) {
            return 1;
        }
        SetEvent(e);
        CloseHandle(e);
        return 0;
    }
    if (cmd == "event-wait" && argc >= 4) {
        Handle e = CreateEvent(name, false, false);
        Say("ready");
        const WaitResult r = WaitForSingleObject(e, static_cast<uint32_t>(std::atoi(argv[3])));
        CloseHandle(e);
        return r == WaitResult::Signaled ? 0 : 2;
    }
    if (cmd == "section-open" && argc >= 4) {
        bool existed = false;
        Handle s = CreateSection(name, static_cast<std::size_t>(std::atoll(argv[3])), &existed);
        auto* view = static_cast<unsigned char*>(MapView(s));
        if (view == nullptr) {
            return 3;
        }
        char line[64];
        std::snprintf(line, sizeof(line), "%s %u", existed ? "existed" : "created", view[0]);
        Say(line);
        view[0] = 0xAB;
        AwaitLine();
        UnmapView(view);
        CloseHandle(s);
        return 0;
    }
    return 64;
}
