// The operating system's major version as the kit's callers read it: this
// platform numbers no version of the kind, so it reports 0 unless a test set
// another.
#include <atomic>

#include "platform/os/SystemVersion.h"

namespace qn::os {

namespace {
std::atomic<uint32_t> g_majorVersion{0};
}

uint32_t SystemMajorVersion() { return g_majorVersion.load(std::memory_order_relaxed); }

void SetSystemMajorVersionForTesting(uint32_t major) { g_majorVersion.store(major, std::memory_order_relaxed); }

}  // namespace qn::os
