// Fixture of the wiring tests: card 0 of the simulated card reset, the card's
// bridge opened and its FPGA object, global variables and IIC master built
// over it (as the SDK builds them). Used by the test executables and their
// helper process.
#pragma once

#include <memory>

#include "platform/cardsim/Inspection.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/IicMaster.h"
#include "sdk/hardware/PciBridge.h"

namespace qn::test {

inline constexpr uint32_t kPinModeVersion = 0x20304;     // IIC by the pins of register 96
inline constexpr uint32_t kEngineModeVersion = 0x20401;  // the FPGA's IIC engine

struct CardObjects {
    CardObjects() : globals(0) {}
    ~CardObjects() { Close(); }

    // Opens card 0; false when some step failed.
    bool Open() {
        uint32_t count = 0;
        if (bridge.GetCardCount(&count) != 1 || count < 1 || bridge.SelectCard(0) != 1 || bridge.OpenDevice() != 1) {
            return false;
        }
        opened = true;
        globals.SetName("QuarnelVq8800play");
        if (globals.CreateMutexes() != 1) {
            return false;
        }
        mutexes = true;
        fpga = std::make_unique<CVq8800playFpga>(&bridge, &globals);
        iic = std::make_unique<CVq8800ioIicMaster>(fpga.get(), &globals);
        return true;
    }

    void Close() {
        iic.reset();
        fpga.reset();
        if (mutexes) {
            globals.ReleaseMutexes();
            mutexes = false;
        }
        if (opened) {
            bridge.CloseDevice();
            opened = false;
        }
    }

    CVq8800playPciBridge bridge;
    CVq8800playGlobalVars globals;
    std::unique_ptr<CVq8800playFpga> fpga;
    std::unique_ptr<CVq8800ioIicMaster> iic;
    bool opened = false;
    bool mutexes = false;
};

}  // namespace qn::test
