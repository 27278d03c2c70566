// The deadline of the FPGA object's bounded waits for the card.
#pragma once

#include <cstdint>

#include "platform/os/Os.h"

namespace qn::fpga {

// A deadline `ms` milliseconds from now on the monotonic clock.
class Deadline {
public:
    explicit Deadline(uint32_t ms) : end_(qn::os::MonotonicTimeMs() + ms) {}
    bool Passed() const { return qn::os::MonotonicTimeMs() >= end_; }

private:
    uint64_t end_;
};

}  // namespace qn::fpga
