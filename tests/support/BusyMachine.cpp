#include "tests/support/BusyMachine.h"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "tests/support/ThreadsAsleep.h"

namespace qn::test {

namespace {

// The busy threads take the normal policy whatever the creating thread runs at.
void RunAtNormalPriority() {
    sched_param sp{};
    sp.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &sp);
}

}  // namespace

BusyMachine::BusyMachine(unsigned threads) {
    unsigned n = threads != 0 ? threads : std::thread::hardware_concurrency();
    if (n == 0) n = 2;
    threads_.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        threads_.emplace_back([this] {
            RunAtNormalPriority();
            // Named, so that a look at whether the process's threads are
            // asleep can leave it out (ThreadsAsleep.h).
            pthread_setname_np(pthread_self(), kSpinningThreadName);
            spinning_.fetch_add(1);
            // A little arithmetic between the looks at the flag, so that the
            // thread keeps its core busy rather than the cache line.
            volatile uint64_t x = 0;
            while (!stop_.load(std::memory_order_relaxed)) {
                for (int k = 0; k < 1000; ++k) x = x * 6364136223846793005ull + 1442695040888963407ull;
            }
        });
    }
}

BusyMachine::~BusyMachine() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
}

bool LoadAskedFor() {
    const char* v = std::getenv("QN_TEST_LOAD");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

void LoadEveryTestWhenAsked() {
    static bool installed = false;
    if (installed || !LoadAskedFor()) return;
    installed = true;
    ::testing::UnitTest::GetInstance()->listeners().Append(new BusyMachineListener);
}

}  // namespace qn::test
