// The simulated cards of a filters test program on the shared manual card
// clock (QN_SIM_MANUAL_CLOCK): card time moves only when a test advances it.
#pragma once

#include <stdlib.h>

#include "tests/support/SimTestEnv.h"

namespace qn::filters::test {

class ManualClockCards final : public qn::test::SimulatedCardEnvironment {
public:
    ManualClockCards(std::string prefix, unsigned cards) : SimulatedCardEnvironment(std::move(prefix), cards) {}
    void SetUp() override {
        ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1);
        SimulatedCardEnvironment::SetUp();
    }
};

}  // namespace qn::filters::test
