// Sleeping and yielding the processor.
#include "platform/os/Os.h"

#include <cerrno>

#include <sched.h>
#include <time.h>

namespace qn::os {

// Zero milliseconds only yields the processor; a longer sleep goes on with the time left after a
// signal interrupts it.
void Sleep(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

}  // namespace qn::os
