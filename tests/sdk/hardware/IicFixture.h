// Fixture of the IIC, EEPROM, video chip and audio codec tests: a bridge whose
// BAR 3 register 96 and 108 accesses go to the simulated card's IIC device
// model (in this process), the FPGA version chosen by the test, and the card's
// FPGA object, global variables and IIC master over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/cardsim/IicSim.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaRegisters.h"
#include "sdk/hardware/IicMaster.h"
#include "sdk/hardware/PciBridge.h"
#include "tests/support/NamespaceEnvironment.h"

inline constexpr uint32_t kPinVersion = 0x20304;     // bit-banged IIC
inline constexpr uint32_t kEngineVersion = 0x20401;  // IIC engine

class IicSimBridge : public CPciBridge {
public:
    IicSimBridge() : state(std::make_unique<qn::cardsim::IicDevicesState>()), model(state.get()) { model.PowerOn(); }

    uint32_t ReadBar32(uint8_t bar, uint32_t offset, uint32_t* value) override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        EXPECT_EQ(bar, 3);
        const uint32_t n = reads[offset]++;
        if (onRead) onRead(offset, n);
        if (offset == qn::fpga::kFpgaVersion) {
            *value = version;
        } else if (offset == qn::fpga::kIic) {
            *value = model.ReadRegister96(qn::cardsim::IicBusModel::EngineMode(version));
        } else {
            *value = regs[offset];
        }
        return 1;
    }

    uint32_t WriteBar32(uint8_t bar, uint32_t offset, const uint32_t* value) override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        EXPECT_EQ(bar, 3);
        if (offset == qn::fpga::kIic) {
            model.WriteRegister96(qn::cardsim::IicBusModel::EngineMode(version), *value);
            ++writes96;
        } else {
            regs[offset] = *value;
            if (offset == qn::fpga::kCodecLines) {
                model.WriteRegister108(*value);
                writes108.push_back(*value);
            }
        }
        return 1;
    }

    uint8_t Peek(uint8_t address, uint8_t reg) { return model.PeekRegister(address, reg); }

    std::recursive_mutex mutex;
    std::unique_ptr<qn::cardsim::IicDevicesState> state;
    qn::cardsim::IicBusModel model;
    uint32_t version = kEngineVersion;
    std::map<uint32_t, uint32_t> regs;
    std::map<uint32_t, uint32_t> reads;
    uint32_t writes96 = 0;
    std::vector<uint32_t> writes108;
    // Called at the start of every read (offset, number of earlier reads of it).
    std::function<void(uint32_t offset, uint32_t n)> onRead;
};

// Named objects of this test process stay apart from those of parallel runs
// (set up before the first test, once however many files ask for it).
inline bool SetIicTestNamespace() {
    static const bool once = (::testing::AddGlobalTestEnvironment(new qn::test::NamespaceEnvironment("iictest")), true);
    return once;
}

class IicFixture : public ::testing::Test {
protected:
    IicFixture() : globals(0) {
        globals.SetName("QuarnelVq8800play");
        EXPECT_EQ(globals.CreateMutexes(), 1u);
        fpga = std::make_unique<CVq8800playFpga>(&bridge, &globals);
        iic = std::make_unique<CVq8800ioIicMaster>(fpga.get(), &globals);
    }
    ~IicFixture() override {
        iic.reset();
        fpga.reset();
        globals.ReleaseMutexes();
    }

    // The bus trace without bit entries and without the path.
    struct Event {
        qn::cardsim::IicTraceKind kind;
        uint8_t value, ack, read;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> Events() {
        std::vector<Event> out;
        for (const auto& e : bridge.model.Trace())
            if (e.kind != qn::cardsim::IicTraceKind::Bit) out.push_back({e.kind, e.value, e.ack, e.read});
        return out;
    }

    IicSimBridge bridge;
    CVq8800playGlobalVars globals;
    std::unique_ptr<CVq8800playFpga> fpga;
    std::unique_ptr<CVq8800ioIicMaster> iic;
};
