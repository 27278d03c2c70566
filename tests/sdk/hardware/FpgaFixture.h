// Fixture of the FPGA tests: a card's global variables with their named
// mutexes, a fake bridge and the FPGA object the card builds.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sdk/base/GlobalVars.h"
#include "sdk/hardware/Fpga.h"
#include "tests/sdk/hardware/FakeFpgaBridge.h"
#include "tests/support/NamespaceEnvironment.h"

// Named objects of this test process stay apart from those of parallel runs:
// the namespace is set before the first test creates any object.
inline bool SetFpgaTestNamespace() {
    static ::testing::Environment* const environment =
        ::testing::AddGlobalTestEnvironment(new qn::test::NamespaceEnvironment("fpgatest"));
    return environment != nullptr;
}

class FpgaFixture : public ::testing::Test {
protected:
    FpgaFixture() : globals(0) {
        globals.SetName("QuarnelVq8800play");
        EXPECT_EQ(globals.CreateMutexes(), 1u);
        fpga = std::make_unique<CVq8800playFpga>(&bridge, &globals);
    }
    ~FpgaFixture() override {
        fpga.reset();
        globals.ReleaseMutexes();
    }

    uint32_t Reg(uint32_t offset) { return bridge.regs[offset]; }

    FakeFpgaBridge bridge;
    CVq8800playGlobalVars globals;
    std::unique_ptr<CVq8800playFpga> fpga;
};
